/*
 * Keeps the two endpoint names and builds a blocking exchange from the send and receive steps that
 * a subclass supplies.
 */
#include "IMessageClient.h"

#include <utility>

namespace Velmara::IPC
{
IMessageClient::IMessageClient(std::string clientName, std::string serverName)
    : mClientName(std::move(clientName)), mServerName(std::move(serverName))
{
}

void IMessageClient::SetClientName(const std::string& name)
{
    mClientName = name;
}

IPCErrorCode IMessageClient::SyncSendWithReply(const std::string& message, std::string& reply)
{
    IPCErrorCode result = AsyncSendWithReply(message);
    // A refused send returns here, so it cannot collect the reply of an earlier send.
    if (result)
        return result;
    return ReceiveReply(reply);
}
}  // namespace Velmara::IPC
