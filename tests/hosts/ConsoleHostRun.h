#pragma once
// Running the console host (or any program) from a test, and reading the WAV files it writes.

#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace tavrin::test::host
{
struct RunResult
{
    int status = -1;
    std::string output;
};

// Runs program with the (shell-quoted) arguments; its exit status and all it printed.
inline RunResult RunProgram(const std::string& program, const std::string& arguments)
{
    RunResult result;
    const std::string command = "'" + program + "' " + arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return result;
    char buffer[4096];
    size_t count = 0;
    while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        result.output.append(buffer, count);
    const int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

struct Wav
{
    uint16_t format = 0;
    uint16_t channels = 0;
    uint32_t sampleRate = 0;
    uint16_t bits = 0;
    std::vector<float> samples;  // interleaved
};

inline uint32_t U32(const std::string& s, size_t at)
{
    uint32_t v = 0;
    std::memcpy(&v, s.data() + at, 4);
    return v;
}
inline uint16_t U16(const std::string& s, size_t at)
{
    uint16_t v = 0;
    std::memcpy(&v, s.data() + at, 2);
    return v;
}

// Reads a RIFF/WAVE file of 32-bit float samples (format 3, or extensible 0xFFFE).
inline bool ReadWav(const std::string& bytes, Wav& wav)
{
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0)
        return false;
    for (size_t at = 12; at + 8 <= bytes.size();)
    {
        const std::string id = bytes.substr(at, 4);
        const uint32_t size = U32(bytes, at + 4);
        const size_t body = at + 8;
        if (body + size > bytes.size())
            return false;
        if (id == "fmt " && size >= 16)
        {
            wav.format = U16(bytes, body);
            wav.channels = U16(bytes, body + 2);
            wav.sampleRate = U32(bytes, body + 4);
            wav.bits = U16(bytes, body + 14);
        }
        else if (id == "data")
        {
            wav.samples.resize(size / 4);
            std::memcpy(wav.samples.data(), bytes.data() + body, wav.samples.size() * 4);
        }
        at = body + size + (size & 1);
    }
    return (wav.format == 3 || wav.format == 0xFFFE) && wav.bits == 32 && !wav.samples.empty();
}
}  // namespace tavrin::test::host
