// Silent installs through the privileged helper, and the install thread's hand-over.

#include "resources/Installer.h"

#include "Settings.h"
#include "UpdateManagerLog.h"
#include "linux/IPCClient_linux.h"
#include "resources/InstallThread.h"

#include <chrono>
#include <thread>

namespace UpdateManager
{
namespace
{
const char* const kHelperName = "Halvek";
const char* const kClientName = "updater";
const char* const kSuccessReply = "ok";
constexpr int kMaxTries = 5;
constexpr auto kPauseAfterTry = std::chrono::milliseconds(100);

// Stands for asking the user's authorisation and blessing the helper.
bool AuthorizeAndBlessHelper(const Settings& settings)
{
    if (!settings.helperAuthorizationGranted)
    {
        UPDATE_LOG(install, info) << "Authorization to install the helper " << Velmara::IPC::kMacDomainName
                                  << kHelperName << " refused";
        return false;
    }
    UPDATE_LOG(install, info) << "Helper " << Velmara::IPC::kMacDomainName << kHelperName << " authorized";
    return true;
}
}  // namespace

void Installer::StartInstall()
{
    InstallThread::getInstance()->ScheduleInstall(this);
}

void Installer::ExitInstall()
{
    // A null pointer means there is no thread to join, so the call simply returns.
    if (InstallThread* thread = InstallThread::peekInstance())
        thread->ExitAndJoin();
}

bool Installer::ExecuteWithPriviledges(const std::string& command)
{
    // One copy of the settings serves the authorization check and the client, so every try uses
    // the same timeout, folder and owner.
    const Settings settings = GetSettings();
    if (!AuthorizeAndBlessHelper(settings))
        return false;

    using namespace Velmara::IPC;
    IPCClient client(kClientName, kHelperName, settings.helperReplyTimeoutMs, true,
                     IPCEndpoint{settings.helperSocketFolder, settings.helperExpectedOwner});
    // An error code converts to true on failure, so starting with an error lets the loop make its
    // first try.
    IPCErrorCode result(kIPCUnknownError);
    std::string reply;
    // Only a failed exchange is repeated. Any reply that arrives ends the loop, even a refusal,
    // which is judged afterwards.
    for (int tries = 0; result && tries < kMaxTries;)
    {
        if (tries > 0)
            // The helper may have run the command although its reply was lost.
            UPDATE_LOG(install, info) << "Retrying the helper exchange (try " << tries + 1 << " of " << kMaxTries
                                      << ") after: " << result.GetErrorMessage();
        result = client.SyncSendWithReply("run " + command, reply);
        ++tries;
        // The pause also follows a successful try, so a run costs at least 100 ms and five
        // failures cost 500 ms on top of the exchanges themselves.
        std::this_thread::sleep_for(kPauseAfterTry);
    }
    if (result)
    {
        UPDATE_LOG(install, info) << "The helper exchange failed: " << result.GetErrorMessage();
        return false;
    }
    // The match is exact: "OK" or "ok" followed by a line break counts as failure.
    if (reply != kSuccessReply)
    {
        UPDATE_LOG(install, info) << "The helper answered '" << reply << "'";
        return false;
    }
    UPDATE_LOG(install, info) << "The helper ran the install";
    return true;
}
}  // namespace UpdateManager
