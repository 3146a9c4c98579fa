/*
 * Turns result codes into text by using the enum value as a table index, then appends the object's
 * own detail.
 */
#include "IPCErrorCode.h"

#include <utility>

namespace Velmara::IPC
{
const char* const IPCErrorCodeMessages[7] = {
    "No error.",
    "Unknown error.",
    "Connection to server process failed. ",
    "Timeout while waiting for a reply.",
    "Another operation is in progress.",
    "Tried to receive a reply but not message was sent.",
    "The received message is malformed.",
};

const IPCErrorCode IPCErrorCode::ok{kIPCNoError, ""};

IPCErrorCode::IPCErrorCode(IPCErrorCodeEnum code, std::string detail) : mCode(code), mDetail(std::move(detail)) {}

std::string IPCErrorCode::GetErrorMessage(IPCErrorCodeEnum code)
{
    const int index = static_cast<int>(code);
    // Values cast from outside the enum, such as 9 or -1, give an empty text, leaving just the
    // detail in the member overload.
    if (index < 0 || index > 6)
        return std::string();
    return IPCErrorCodeMessages[index];
}

std::string IPCErrorCode::GetErrorMessage() const
{
    return GetErrorMessage(mCode) + mDetail;
}
}  // namespace Velmara::IPC
