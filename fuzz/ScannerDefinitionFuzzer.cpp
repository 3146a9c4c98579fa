// Reads arbitrary bytes as the installed-product scanner's definition file, then scans for
// every product it defines (the file rules look at paths that do not exist here).
#include "scanner/Scanner.h"

#include <boost/log/core.hpp>

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

using namespace UpdateManager;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    boost::log::core::get()->set_logging_enabled(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = "/tmp/tavrin-scanner-fuzz-" + std::to_string(getpid()) + ".json";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    Scanner scanner(path);
    if (scanner.IsInitialized())
        scanner.Scan();
    return 0;
}
