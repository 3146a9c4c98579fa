/*
 * Turns Location values into folder names, cuts paths at slashes and dots, and finds the file this
 * code was loaded from. The cutting functions work on the text alone and do not look at the disk.
 * GetFolder returns its folder without a trailing slash, whereas the non-empty folders of
 * GetLocation end in one.
 */
#include "PathUtils.h"
#include "StringUtils.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace Velmara
{
bool GetLocation(Location location, std::string& out)
{
    // Indexed by the Location value, so the order must follow the enum; an empty entry still
    // counts as found.
    static const char* const kFolders[] = {"/Library/", "", "", "~/Desktop/", "~/Downloads/", "~/", "/"};
    const int index = static_cast<int>(location);
    if (index < 0 || index > static_cast<int>(Location::kRoot))
        return false;
    std::string folder = kFolders[index];
    if (!folder.empty() && folder[0] == '~')
    {
        if (const char* home = std::getenv("HOME"))
            folder = std::string(home) + folder.substr(1);
    }
    out = folder;
    return true;
}

std::string GetFolder(const std::string& path)
{
    std::string::size_type end = path.find_last_not_of("/\\");
    if (end == std::string::npos)
        return std::string();
    // Trailing separators go first, so "/a/b/" gives "/a"; a single component such as "/a" gives
    // an empty string.
    const std::string trimmed = path.substr(0, end + 1);
    const std::string::size_type slash = trimmed.rfind('/');
    if (slash == std::string::npos)
        return std::string();
    return trimmed.substr(0, slash);
}

std::string RemoveExt(const std::string& path)
{
    const std::string::size_type dot = path.rfind('.');
    if (dot == std::string::npos)
        return path;
    const std::string::size_type slash = path.rfind('/');
    // A dot before the last slash belongs to a folder name, so "a.b/c" comes back whole.
    if (slash != std::string::npos && dot < slash)
        return path;
    return path.substr(0, dot);
}

std::string RemovePath(const std::string& path)
{
    const std::string::size_type slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string GetDyLibFullPath()
{
    Dl_info info{};
    // The function's own address tells dladdr which loaded module to name.
    if (dladdr(reinterpret_cast<void*>(&GetDyLibFullPath), &info) == 0 || info.dli_fname == nullptr)
    {
        std::fprintf(stderr, "dladdr failed\n");
        return std::string();
    }
    std::string path = info.dli_fname;
    if (!path.empty() && path[0] != '/')
    {
        // The main program is named as it was started; make that absolute.
        if (char* resolved = realpath(path.c_str(), nullptr))
        {
            // If realpath fails, the relative name is kept; on success its buffer came from malloc
            // and has to be freed.
            path = resolved;
            std::free(resolved);
        }
    }
    return stlutils::replace_all(path, "/./", "/");
}
}  // namespace Velmara
