#pragma once
// Messaging client of the privileged helper over a Unix-domain socket.
// The helper listens at <socket folder>/<service name>; before anything is sent the
// client checks that the folder is not writable by others and that the peer runs
// as the expected user.

#include "IMessageClient.h"

#include <sys/types.h>

#include <memory>
#include <string>

namespace Velmara::IPC
{
extern const char* const kMacDomainName;    // "com.Velmara."
extern const char* const kPropertySource;   // "source"
extern const char* const kPropertyMessage;  // "message"

struct IPCEndpoint
{
    std::string socketFolder = "/run";
    uid_t expectedOwner = 0;  // uid the helper must run as when the service is privileged
};

class IPCClient : public IMessageClient
{
public:
    // timeoutMs: how long ReceiveReply waits for a reply; 0 waits without limit.
    IPCClient(const std::string& clientName, const std::string& serverName, unsigned timeoutMs, bool privileged,
              IPCEndpoint endpoint = IPCEndpoint());
    ~IPCClient() override;

    IPCErrorCode Send(const std::string& message) override;
    IPCErrorCode AsyncSendWithReply(const std::string& message) override;
    IPCErrorCode ReceiveReply(std::string& reply) override;
    virtual IPCErrorCode ReconnectIfNeeded();

    // <socket folder>/com.Velmara.<server name>
    std::string SocketPath() const;

    class Implementation;

private:
    std::unique_ptr<Implementation> mImpl;
};
}  // namespace Velmara::IPC
