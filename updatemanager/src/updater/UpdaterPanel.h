/*
 * Declares a panel that its owner steers through setters for the message, the progress and the
 * manual-install mode, and that reports clicks back through two callbacks.
 */
#pragma once
// The window's content: a message line, a progress bar, and the manual-install buttons.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <string>

namespace Updater
{
class UpdaterPanel : public juce::Component, public juce::Button::Listener
{
public:
    static constexpr int sProgressBarHeight = 30;

    UpdaterPanel(const juce::String& name, std::function<void()> onLaunchInstaller, std::function<void()> onQuit);
    ~UpdaterPanel() override;

    void SetMessage(const std::string& message);
    // Storing the number is enough: JUCE's ProgressBar polls the value it refers to from its own
    // timer.
    void SetProgress(double progress) { mProgress = progress; }
    void ShowManualInstall(bool show);

    void resized() override;
    void buttonClicked(juce::Button* button) override;

    juce::Label& GetMessageLabel() { return mMessageLabel; }
    juce::ProgressBar& GetProgressBar() { return mProgressBar; }
    juce::TextButton& GetLaunchInstallerButton() { return mLaunchInstallerButton; }
    juce::TextButton& GetQuitButton() { return mQuitButton; }
    double GetProgress() const { return mProgress; }

private:
    juce::Label mMessageLabel;
    // mProgressBar keeps a reference to this value, so it must stay declared before the bar, which
    // makes it outlive the bar.
    double mProgress = 0.0;
    juce::ProgressBar mProgressBar;
    juce::TextButton mLaunchInstallerButton;
    juce::TextButton mQuitButton;
    std::function<void()> mOnLaunchInstaller;
    std::function<void()> mOnQuit;
};
}  // namespace Updater
