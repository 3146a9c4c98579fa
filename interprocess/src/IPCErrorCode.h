/*
 * Couples a code, which alone decides success and equality, with a free text that only lengthens
 * the message.
 */
#pragma once
// Result of every call to the privileged helper's messaging client.

#include <string>

namespace Velmara::IPC
{
// The values are indexes into IPCErrorCodeMessages, so a new code needs a text at the same
// position and a wider range check in GetErrorMessage.
enum IPCErrorCodeEnum : int
{
    kIPCNoError = 0,
    kIPCUnknownError = 1,
    kIPCConnectionFailed = 2,
    kIPCReplyTimeout = 3,
    kIPCOperationInProgress = 4,
    kIPCNoMessageSent = 5,
    kIPCMalformedMessage = 6
};

extern const char* const IPCErrorCodeMessages[7];

class IPCErrorCode
{
public:
    IPCErrorCode(IPCErrorCodeEnum code = kIPCNoError, std::string detail = std::string());
    virtual ~IPCErrorCode() = default;

    // True when this is an error.
    explicit operator bool() const { return mCode != kIPCNoError; }
    // The detail is ignored: kIPCUnknownError with "a" equals kIPCUnknownError with "b".
    bool operator==(const IPCErrorCode& other) const { return mCode == other.mCode; }
    bool operator!=(const IPCErrorCode& other) const { return !(*this == other); }

    IPCErrorCodeEnum GetValue() const { return mCode; }
    std::string GetErrorMessage() const;
    static std::string GetErrorMessage(IPCErrorCodeEnum code);

    static const IPCErrorCode ok;

    IPCErrorCodeEnum mCode;
    std::string mDetail;
};
}  // namespace Velmara::IPC
