// Reads arbitrary bytes as the installed-product scanner's definition file, then scans for
// every product it defines (the file rules look at paths that do not exist here).
#include "FuzzSupport.h"
#include "scanner/Scanner.h"

#include <boost/log/core.hpp>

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
    static const std::string path = tavrin::fuzz::InputPath("scanner", ".json");
    if (!tavrin::fuzz::WriteInput(path, data, size))
        return 0;
    Scanner scanner(path);
    if (scanner.IsInitialized())
        scanner.Scan();
    return 0;
}
