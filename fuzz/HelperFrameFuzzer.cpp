// Reads arbitrary bytes as what the privileged helper sends on its connection: frame after
// frame until the stream ends or a frame is refused. Every dictionary read must survive its
// own encoding unchanged.
#include "linux/MessageFrame.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

using namespace Velmara::IPC;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The same bytes as a bare payload.
    MessageDictionary payload;
    DecodePayload(std::string(reinterpret_cast<const char*>(data), size), payload);

    const int fd = memfd_create("tavrin-frame-fuzz", MFD_CLOEXEC);
    if (fd < 0)
        return 0;
    if (size > 0 && write(fd, data, size) != static_cast<ssize_t>(size))
    {
        close(fd);
        return 0;
    }
    lseek(fd, 0, SEEK_SET);
    for (int frames = 0; frames < 64; ++frames)
    {
        MessageDictionary dictionary;
        const FrameResult result = ReadFrame(fd, dictionary);
        if (result != FrameResult::kOk)
            break;
        const std::string frame = EncodeFrame(dictionary);
        MessageDictionary again;
        if (frame.size() < 8 || !DecodePayload(frame.substr(8), again) || again.size() != dictionary.size())
            std::abort();
        for (const auto& [key, value] : dictionary)
        {
            const auto it = again.find(key);
            if (it == again.end() || it->second.type != value.type || it->second.bytes != value.bytes)
                std::abort();
        }
    }
    close(fd);
    return 0;
}
