#pragma once
// Encoding of the dictionaries exchanged with the privileged helper (see FRAME.md).

#include <cstdint>
#include <map>
#include <string>

namespace Velmara::IPC
{
struct MessageValue
{
    enum Type : uint8_t
    {
        kString = 1,
        kData = 2
    };
    Type type = kData;
    std::string bytes;
};

using MessageDictionary = std::map<std::string, MessageValue>;

constexpr uint32_t kMaxFramePayload = 1u << 20;
constexpr uint32_t kMaxFrameEntries = 64;
constexpr uint32_t kMaxFrameKey = 256;

// The whole frame, header included.
std::string EncodeFrame(const MessageDictionary& dictionary);
// Decodes a payload (without header); false when it is malformed.
bool DecodePayload(const std::string& payload, MessageDictionary& out);

enum class FrameResult
{
    kOk,
    kClosed,     // the peer closed the connection before a whole frame
    kError,      // the socket failed
    kMalformed   // the bytes do not form a frame
};

// Blocking socket I/O of one frame; EINTR is retried.
bool WriteFrame(int fd, const MessageDictionary& dictionary);
FrameResult ReadFrame(int fd, MessageDictionary& out);
}  // namespace Velmara::IPC
