// Reads arbitrary bytes as the updater's settings file. Whatever the file holds, a setting
// is either read or keeps its default.
#include "FuzzSupport.h"
#include "Settings.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

using namespace UpdateManager;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    tavrin::fuzz::QuietStdout();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = tavrin::fuzz::InputPath("settings", ".json");
    if (!tavrin::fuzz::WriteInput(path, data, size))
        return 0;
    const Settings settings = LoadSettings(path);
    SetSettings(settings);
    (void)GetSettings();
    return 0;
}
