/*
 * Converts dictionaries to and from length-prefixed frames and moves them over a stream socket. A
 * frame is a four-byte magic, the payload length and the payload, with all integers in big-endian
 * order. WriteFrame encodes and sends; ReadFrame reads the fixed header first, learns the length
 * from it, then reads exactly that much and passes it to DecodePayload.
 */
#include "MessageFrame.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace Velmara::IPC
{
namespace
{
const char kMagic[4] = {'H', 'L', 'V', 'K'};

void PutU32(std::string& out, uint32_t v)
{
    out.push_back(static_cast<char>(v >> 24));
    out.push_back(static_cast<char>(v >> 16));
    out.push_back(static_cast<char>(v >> 8));
    out.push_back(static_cast<char>(v));
}

// Each byte is widened to unsigned before the shift, since a value of 128 or more shifted by 24
// would overflow a signed int.
uint32_t GetU32(const unsigned char* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// 1 read whole, 0 closed before the first byte or mid-way, -1 error.
int ReadAll(int fd, char* data, size_t size)
{
    // A stream may deliver fewer bytes than asked for, so reading goes on until size is reached. A
    // size of 0 returns 1 without touching the socket.
    size_t done = 0;
    while (done < size)
    {
        const ssize_t n = ::recv(fd, data + done, size - done, 0);
        if (n > 0)
            done += static_cast<size_t>(n);
        else if (n == 0)
            return 0;
        else if (errno != EINTR)
            return -1;
    }
    return 1;
}
}  // namespace

// For one data entry "message" with value "hi" the payload is 4 + 1 + 4 + 7 + 4 + 2 = 22 bytes,
// and the frame with its 8-byte header is 30.
std::string EncodeFrame(const MessageDictionary& dictionary)
{
    std::string payload;
    PutU32(payload, static_cast<uint32_t>(dictionary.size()));
    for (const auto& [key, value] : dictionary)
    {
        payload.push_back(static_cast<char>(value.type));
        PutU32(payload, static_cast<uint32_t>(key.size()));
        payload += key;
        PutU32(payload, static_cast<uint32_t>(value.bytes.size()));
        payload += value.bytes;
    }
    std::string frame(kMagic, sizeof kMagic);
    PutU32(frame, static_cast<uint32_t>(payload.size()));
    return frame + payload;
}

bool DecodePayload(const std::string& payload, MessageDictionary& out)
{
    const auto* p = reinterpret_cast<const unsigned char*>(payload.data());
    size_t left = payload.size();
    // Every read is checked against left before it is subtracted, because left is unsigned and
    // would wrap round to a huge value.
    auto take32 = [&](uint32_t& v) {
        if (left < 4)
            return false;
        v = GetU32(p);
        p += 4;
        left -= 4;
        return true;
    };
    uint32_t count = 0;
    if (!take32(count) || count > kMaxFrameEntries)
        return false;
    MessageDictionary result;
    for (uint32_t i = 0; i < count; ++i)
    {
        if (left < 1)
            return false;
        const uint8_t type = *p++;
        --left;
        if (type != MessageValue::kString && type != MessageValue::kData)
            return false;
        uint32_t keyLength = 0;
        if (!take32(keyLength) || keyLength == 0 || keyLength > kMaxFrameKey || keyLength > left)
            return false;
        std::string key(reinterpret_cast<const char*>(p), keyLength);
        p += keyLength;
        left -= keyLength;
        uint32_t valueLength = 0;
        if (!take32(valueLength) || valueLength > left)
            return false;
        MessageValue value{static_cast<MessageValue::Type>(type),
                           std::string(reinterpret_cast<const char*>(p), valueLength)};
        p += valueLength;
        left -= valueLength;
        // emplace does not insert an existing key, so a payload that repeats one is refused.
        if (!result.emplace(std::move(key), std::move(value)).second)
            return false;
    }
    // Bytes after the last announced entry make the payload malformed.
    if (left != 0)
        return false;
    // Assigned only at the end, so the caller's dictionary is unchanged after a failure.
    out = std::move(result);
    return true;
}

bool WriteFrame(int fd, const MessageDictionary& dictionary)
{
    const std::string frame = EncodeFrame(dictionary);
    size_t done = 0;
    while (done < frame.size())
    {
        // MSG_NOSIGNAL turns a connection closed by the peer into an error return instead of a
        // SIGPIPE, which would end the process by default.
        const ssize_t n = ::send(fd, frame.data() + done, frame.size() - done, MSG_NOSIGNAL);
        if (n > 0)
            done += static_cast<size_t>(n);
        else if (n < 0 && errno == EINTR)
            continue;
        else
            return false;
    }
    return true;
}

FrameResult ReadFrame(int fd, MessageDictionary& out)
{
    char header[8];
    const int h = ReadAll(fd, header, sizeof header);
    if (h <= 0)
        return h == 0 ? FrameResult::kClosed : FrameResult::kError;
    if (std::string(header, 4) != std::string(kMagic, 4))
        return FrameResult::kMalformed;
    const uint32_t length = GetU32(reinterpret_cast<const unsigned char*>(header + 4));
    // Checked before the allocation, as the header could announce almost 4 GiB.
    if (length > kMaxFramePayload)
        return FrameResult::kMalformed;
    std::string payload(length, '\0');
    const int b = ReadAll(fd, payload.data(), length);
    if (b <= 0)
        return b == 0 ? FrameResult::kClosed : FrameResult::kError;
    return DecodePayload(payload, out) ? FrameResult::kOk : FrameResult::kMalformed;
}
}  // namespace Velmara::IPC
