// Feeds arbitrary bytes to the logger as its configuration file, then records in every
// category the reading configured. Console lines go to /dev/null; an input that names an
// output file is only parsed (opening it would let the fuzzer write files anywhere).
#include "FuzzSupport.h"
#include "Log.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace
{
bool Contains(const uint8_t* data, size_t size, const char* word)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    return text.find(word) != std::string_view::npos;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    tavrin::fuzz::QuietStdout();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = tavrin::fuzz::InputPath("logconf", ".conf");
    if (!tavrin::fuzz::WriteInput(path, data, size))
        return 0;

    CLog* log = CSingleton<CLog>::getInstance();
    if (Contains(data, size, "OutputFile"))
    {
        log->reloadConf(std::string());
        log->parseConfFile(path);
        // The name read is kept for later reloads, which would open it: end this logger.
        CSingleton<CLog>::destroyInstance();
        log = CSingleton<CLog>::getInstance();
    }
    else
    {
        log->reloadConf(path);
    }
    // Every word of the input as a category, at every level: a configured one is recorded.
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::size_t start = 0;
    for (int words = 0; words < 16 && start < text.size(); ++words)
    {
        const std::size_t end = std::min(text.find_first_of(" \t\r\n", start), text.size());
        if (end > start)
        {
            const std::string word = text.substr(start, end - start);
            for (int level = 0; level < 7; ++level)
                VLOG(word.c_str(), static_cast<ELogLevel>(level), "fuzz ", level);
        }
        start = end + 1;
    }
    return 0;
}
