/*
 * Runs installers one after another on a single worker thread. ScheduleInstall puts a pointer in
 * the input ring, Run takes it out, executes it and puts it in the output ring for
 * PopOutputCommand. The rings carry bare pointers, so an installer must stay alive until it has
 * been popped. Each ring allows one producer and one consumer thread.
 */
#include "resources/InstallThread.h"

#include "UpdateManagerLog.h"
#include "resources/Installer.h"

#include <boost/filesystem/path.hpp>

#include <chrono>

namespace UpdateManager
{
namespace
{
// An installer queued while the worker is idle may wait this long before it starts.
constexpr auto kIdlePoll = std::chrono::milliseconds(500);
}  // namespace

InstallThread::InstallThread()
{
    UPDATE_LOG(install, info) << "Request for installer thread to start";
    // Started in the body, when both rings and the exit flag already exist.
    mThread = std::thread([this] { Run(); });
}

InstallThread::~InstallThread()
{
    ExitAndJoin();
    UPDATE_LOG(install, info) << "Exit installer thread";
}

void InstallThread::ScheduleInstall(Installer* installer)
{
    if (installer)
        mInput.push(installer);
}

bool InstallThread::HasOutputCommand()
{
    return mOutput.read_available() > 0;
}

Installer* InstallThread::PopOutputCommand()
{
    Installer* installer = nullptr;
    return mOutput.pop(installer) ? installer : nullptr;
}

void InstallThread::ExitAndJoin()
{
    mExit = true;
    // A thread cannot join itself, and after the first join joinable is false, so a repeated call,
    // such as the destructor's, does nothing.
    if (mThread.joinable() && mThread.get_id() != std::this_thread::get_id())
        mThread.join();
}

void InstallThread::Run()
{
    UPDATE_LOG(install, info) << "Start install thread";
    if (mExit)
        return;
    for (;;)
    {
        Installer* installer = nullptr;
        if (!mInput.pop(installer))
        {
            std::this_thread::sleep_for(kIdlePoll);
            // An installer queued during the pause still runs before the thread ends.
            if (mExit && mInput.read_available() == 0)
                return;
            continue;
        }
        if (!installer)
            continue;
        UPDATE_LOG(install, info) << "run " << boost::filesystem::path(installer->GetFile());
        installer->Run();
        mOutput.push(installer);
    }
}
}  // namespace UpdateManager
