#pragma once
// The "Auto Update" window: drives one product's update from a 50 ms timer.

#include "UpdateManager.h"
#include "updater/CommandLine.h"
#include "updater/UpdaterPanel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <string>

namespace Updater
{
class UpdaterWindow : public juce::DocumentWindow,
                      public UpdateManager::IEventListener<UpdateManager::ProductChangedEvent>,
                      public juce::Timer
{
public:
    // Never shown.
    class SecondaryWindow : public juce::DocumentWindow
    {
    public:
        SecondaryWindow();
        void closeButtonPressed() override { setVisible(false); }
    };

    explicit UpdaterWindow(const std::string& sku);
    ~UpdaterWindow() override;

    void closeButtonPressed() override;
    // Starts the update and shows the window; false when there is nothing to update.
    virtual bool Init();
    virtual void Terminate();
    void notify(const UpdateManager::ProductChangedEvent& event) override;
    void timerCallback() override;
    void LaunchManualInstall();

    bool ShouldRelaunch() const { return mShouldRelaunch; }
    // 0 after a completed update or a user's quit, 2 after a failed download or install.
    int GetExitStatus() const { return mFailed && !mShouldRelaunch ? kExitUpdateFailed : kExitSuccess; }

    // How the window asks the application to quit (JUCEApplicationBase::quit by default).
    void SetQuitFunction(std::function<void()> quit) { mQuit = std::move(quit); }

    UpdaterPanel& GetPanel() { return mPanel; }
    UpdateManager::UpdateManager& GetUpdateManager() { return mUpdateManager; }

private:
    void ShowMessage(const std::string& message);
    void ShowInstallFailed();

    UpdaterPanel mPanel;
    SecondaryWindow mLogWindow;
    UpdateManager::UpdateManager mUpdateManager;
    bool mCloseRequested = false;
    std::string mSku;
    bool mShouldRelaunch = false;
    bool mInstallLaunched = false;
    bool mFailed = false;
    bool mListening = false;
    std::string mShownMessage;
    std::function<void()> mQuit;
};
}  // namespace Updater
