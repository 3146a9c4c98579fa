/*
 * Runs the JUCE application and carries its outcome past the end of the message loop. initialise
 * parses the arguments and opens the window, and shutdown copies the window's result into static
 * members. RunUpdater reads those once JUCE's main has returned, then either replaces the process
 * with the relaunched program or returns the exit status.
 */
#include "updater/JUCEUpdaterApplication.h"

#include "Log.h"
#include "Settings.h"
#include "UpdateManagerLog.h"
#include "updater/CommandLine.h"

#include <boost/log/core.hpp>

#include <unistd.h>

#include <cstdio>
#include <iostream>

juce::JUCEApplicationBase* juce_CreateApplication();

namespace Updater
{
bool JUCEUpdaterApplication::sShouldRelaunch = false;
std::vector<std::string> JUCEUpdaterApplication::sRelaunchCommandLine;
int JUCEUpdaterApplication::sExitStatus = kExitSuccess;

JUCEUpdaterApplication::~JUCEUpdaterApplication()
{
    // The window goes first, since its components may still refer to the look and feel.
    mWindow.reset();
    mLookAndFeel.reset();
}

void JUCEUpdaterApplication::initialise(const juce::String&)
{
    std::vector<std::string> parameters;
    for (const juce::String& parameter : getCommandLineParameterArray())
        parameters.push_back(parameter.toStdString());
    const CommandLine commandLine = ParseCommandLine(parameters);
    sRelaunchCommandLine = commandLine.relaunch;
    if (!commandLine.valid)
    {
        std::cout << kUsage << std::endl;
        sExitStatus = kExitUsageOrStart;
        quit();
        return;
    }
    mLookAndFeel = std::make_unique<UpdaterLookAndFeel>();
    juce::LookAndFeel::setDefaultLookAndFeel(mLookAndFeel.get());
    mWindow = std::make_unique<UpdaterWindow>(commandLine.sku);
    if (!mWindow->Init())
    {
        sExitStatus = kExitUsageOrStart;
        // Without a window, shutdown keeps the status set above instead of overwriting it with the
        // window's own.
        mWindow.reset();
        quit();
    }
}

void JUCEUpdaterApplication::shutdown()
{
    if (mWindow)
    {
        sShouldRelaunch = mWindow->ShouldRelaunch();
        sExitStatus = mWindow->GetExitStatus();
    }
    mWindow.reset();
    // Clears JUCE's default while the object it points to still exists; mLookAndFeel is only
    // destroyed in the destructor.
    juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
}

namespace
{
// Writes out what the loggers still hold.
void EndLoggers()
{
    CSingleton<CLog>::destroyInstance();
    boost::log::core::get()->flush();
    std::cout.flush();
    std::fflush(nullptr);
}
}  // namespace

int RunUpdater(int argc, char** argv)
{
    UpdateManager::SetSettings(UpdateManager::LoadSettings(UpdateManager::DefaultSettingsPath()));
    // JUCE creates the application through this pointer, so it must be set before main is called.
    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    juce::JUCEApplicationBase::main(argc, const_cast<const char**>(argv));

    const auto& stored = JUCEUpdaterApplication::sRelaunchCommandLine;
    if (JUCEUpdaterApplication::sShouldRelaunch && !stored.empty())
    {
        // Each argument keeps its double quotes; no shell is involved.
        std::vector<char*> arguments;
        for (const std::string& argument : stored)
            arguments.push_back(const_cast<char*>(argument.c_str()));
        // execv finds the end of the argument list by this null pointer.
        arguments.push_back(nullptr);
        const std::string path = RelaunchPath(stored.front());
        UPDATE_LOG(app, info) << "Relaunch " << path;
        // Must come before execv: a successful call replaces the process, and buffered output
        // would be lost.
        EndLoggers();
        ::execv(path.c_str(), arguments.data());
        // Reached only when execv fails; _Exit ends the process without running static destructors
        // or exit handlers.
        std::_Exit(kExitUsageOrStart);
    }
    EndLoggers();
    return JUCEUpdaterApplication::sExitStatus;
}
}  // namespace Updater
