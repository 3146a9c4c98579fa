#pragma once
// Shared by the fuzz harnesses: the input as a private file, and a quiet standard output.

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace tavrin::fuzz
{
// Sends standard output to /dev/null: readers that print would slow every run.
inline void QuietStdout()
{
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0)
        dup2(null, STDOUT_FILENO);
}

// "<dir>/tavrin-<name>-fuzz-<pid><suffix>": a file of this process only, in memory
// (/dev/shm) where the machine has it, else in /tmp. A file on disk per input costs
// more than most readers.
inline std::string InputPath(const char* name, const char* suffix)
{
    const char* dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    return std::string(dir) + "/tavrin-" + name + "-fuzz-" + std::to_string(getpid()) + suffix;
}

// Writes the input into `path`; false when the file cannot be written.
inline bool WriteInput(const std::string& path, const uint8_t* data, size_t size)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool written = std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && written;
}
}  // namespace tavrin::fuzz
