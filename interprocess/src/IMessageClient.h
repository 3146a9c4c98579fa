#pragma once
// Abstract messaging client of the privileged helper.

#include "IPCErrorCode.h"

#include <string>

namespace Velmara::IPC
{
class IMessageClient
{
public:
    IMessageClient(std::string clientName, std::string serverName);
    virtual ~IMessageClient() = default;

    virtual void SetClientName(const std::string& name);
    // One-way message.
    virtual IPCErrorCode Send(const std::string& message) = 0;
    // Sends a message whose reply is collected by exactly one ReceiveReply.
    virtual IPCErrorCode AsyncSendWithReply(const std::string& message) = 0;
    virtual IPCErrorCode ReceiveReply(std::string& reply) = 0;

    IPCErrorCode SyncSendWithReply(const std::string& message, std::string& reply);

protected:
    std::string mClientName;
    std::string mServerName;
};
}  // namespace Velmara::IPC
