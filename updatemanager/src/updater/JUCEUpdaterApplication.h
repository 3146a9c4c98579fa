#pragma once
// The updater application: command line, window, and what main does once the loop has ended.

#include "updater/UpdaterLookAndFeel.h"
#include "updater/UpdaterWindow.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <string>
#include <vector>

namespace Updater
{
class JUCEUpdaterApplication : public juce::JUCEApplication
{
public:
    JUCEUpdaterApplication() = default;
    ~JUCEUpdaterApplication() override;

    const juce::String getApplicationName() override { return "Updater"; }
    const juce::String getApplicationVersion() override { return "1.0.3.412"; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void initialise(const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted(const juce::String&) override {}

    static bool sShouldRelaunch;
    static std::vector<std::string> sRelaunchCommandLine;
    // The process's exit status when no relaunch happens.
    static int sExitStatus;

private:
    std::unique_ptr<UpdaterLookAndFeel> mLookAndFeel;
    std::unique_ptr<UpdaterWindow> mWindow;
};

// Runs the application and then relaunches the product or returns the exit status.
int RunUpdater(int argc, char** argv);
}  // namespace Updater
