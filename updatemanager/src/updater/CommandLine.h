#pragma once
// The updater's command line and how the product is started again.

#include <string>
#include <vector>

namespace Updater
{
extern const char* const kUsage;  // "Usage: updater --product-sku SKU [-- RELAUNCH_ARG [RELAUNCH_ARG ...]]"

enum ExitStatus : int
{
    kExitSuccess = 0,
    kExitUsageOrStart = 1,  // usage error, nothing to update at start, failed relaunch
    kExitUpdateFailed = 2   // the download or the install failed
};

struct CommandLine
{
    bool valid = false;  // a usable SKU was given
    std::string sku;
    // Every argument after "--", each wrapped in double quotes.
    std::vector<std::string> relaunch;
};

// The arguments after the program path.
CommandLine ParseCommandLine(const std::vector<std::string>& parameters);

// A quote before the text unless it begins with one, and after it unless it ends with one.
std::string WrapInQuotes(const std::string& text);

// The program to run: the first relaunch element with one leading and one trailing quote removed.
std::string RelaunchPath(const std::string& first);
}  // namespace Updater
