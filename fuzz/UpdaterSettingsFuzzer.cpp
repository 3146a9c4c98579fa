// Reads arbitrary bytes as the updater's settings file. Whatever the file holds, a setting
// is either read or keeps its default.
#include "Settings.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

using namespace UpdateManager;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0)
        dup2(null, STDOUT_FILENO);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = "/tmp/tavrin-settings-fuzz-" + std::to_string(getpid()) + ".json";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    const Settings settings = LoadSettings(path);
    SetSettings(settings);
    (void)GetSettings();
    return 0;
}
