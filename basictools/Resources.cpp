/*
 * Finds resource files by trying a fixed list of folders derived from the running module's path
 * and the program-data folder. The list is built on the first look-up and then kept, with an empty
 * mFolders meaning that it has not been built yet. mLock guards both the list and the separately
 * set content folder, which the search does not use. Earlier folders win, so their order decides
 * which of two files with the same name is used.
 */
#include "Resources.h"
#include "Log.h"
#include "PathUtils.h"

#include <fcntl.h>
#include <unistd.h>

namespace Velmara
{
namespace
{
const char* const kCategory = "description";

bool OpensForReading(const std::string& path)
{
    // Opening the file tests existence and permission in one step; O_CLOEXEC keeps the descriptor
    // out of a program that another thread starts meanwhile.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}
}  // namespace

// For the module "/p/X.b/Contents/a/X.so" and "/Library/", entry 0 is "/p/X.b/Contents/a/", entry
// 2 leads to "/p/", entry 4 leads to "/p/X.b/Contents/Resources/" and entry 7 is
// "/Library/Velmara/X/". Later pushes and the log lines in FillLocked use these indices, so a new
// folder in the middle would shift them.
std::vector<std::string> Resources::MakeFolderList(const std::string& modulePath, const std::string& programData)
{
    const std::string product = RemoveExt(RemovePath(modulePath));
    const std::string binary = GetFolder(modulePath);
    std::vector<std::string> folders;
    folders.push_back(binary + "/");
    folders.push_back(folders[0] + "resources/");
    folders.push_back(binary + "/../../../");
    folders.push_back(folders[2] + "resources/");
    folders.push_back(binary + "/" + ".." + "/" + "Resources" + "/");
    folders.push_back(folders[4] + "resources/");
    // With this empty folder the name is tried just as given, so a relative one starts from the
    // current directory.
    folders.push_back(std::string());
    folders.push_back(programData + "Velmara/" + product + "/");
    folders.push_back(folders[7] + "resources/");
    return folders;
}

// The caller must hold mLock. mFolders is assigned only after both locations are known, so a
// failure leaves it empty and the next call tries again.
bool Resources::FillLocked()
{
    std::string programData;
    const bool located = GetLocation(Location::kProgramData, programData);
    VLOG_INFO(kCategory, "[CONF] ProgramData Path : ", programData);
    if (!located)
    {
        VLOG_ERROR(kCategory, "[CONF] ProgramData not found - Path : ", programData);
        return false;
    }

    const std::string module = GetDyLibFullPath();
    VLOG_NOTICE(kCategory, "[CONF] GetDyLibFullPath filename:", module);
    if (module.empty())
    {
        VLOG_NOTICE(kCategory, "[CONF] DyLibFullPath not found - Path : ", module);
        return false;
    }
    VLOG_NOTICE(kCategory, "[CONF] productname:", RemoveExt(RemovePath(module)));

    std::vector<std::string> folders = MakeFolderList(module, programData);
    VLOG_NOTICE(kCategory, "[CONF] Get Current Binary Folder absolute path:", folders[0]);
    VLOG_NOTICE(kCategory, "[CONF] Get Current Bundle absolute path:", folders[2]);
    VLOG_NOTICE(kCategory, "[CONF] Get Current Bundle Resources path:", folders[4]);
    VLOG_NOTICE(kCategory, "[CONF] Get Program Data Product Absolute path:", folders[7]);
    mFolders = std::move(folders);
    return true;
}

bool Resources::FillResourcesFolderList()
{
    std::lock_guard<std::mutex> lock(mLock);
    if (!mFolders.empty())
        return true;
    return FillLocked();
}

std::vector<std::string> Resources::GetFolders() const
{
    std::lock_guard<std::mutex> lock(mLock);
    return mFolders;
}

std::string Resources::GetResourcesFolder() const
{
    std::lock_guard<std::mutex> lock(mLock);
    return mResourcesFolder;
}

void Resources::SetResourcesFolder(const std::string& folder)
{
    std::lock_guard<std::mutex> lock(mLock);
    mResourcesFolder = folder;
}

bool Resources::FindInFolders(const std::vector<std::string>& folders, const std::string& relative,
                              std::string& out)
{
    std::string tried;
    for (const std::string& folder : folders)
    {
        const std::string candidate = folder + relative;
        if (OpensForReading(candidate))
        {
            out = candidate;
            VLOG_INFO(kCategory, "[CONF] File found on ", candidate);
            return true;
        }
        tried += candidate + "\n";
    }
    // Reached when no candidate opened; out keeps its previous value.
    VLOG_WARNING(kCategory, "[CONF] File not found on ", tried);
    return false;
}

bool Resources::IsPlainRelativePath(const std::string& name)
{
    // A NUL is refused because open() stops reading the name there, so the name checked would
    // differ from the name opened.
    if (name.empty() || name[0] == '/' || name.find('\0') != std::string::npos)
        return false;
    std::string::size_type start = 0;
    // Whole segments are compared, so "a/../b" is refused while "a..b" passes. After the last
    // segment start becomes size() + 1, which ends the loop.
    while (start <= name.size())
    {
        std::string::size_type end = name.find('/', start);
        if (end == std::string::npos)
            end = name.size();
        const std::string segment = name.substr(start, end - start);
        if (segment == "..")
            return false;
        start = end + 1;
    }
    return true;
}

bool Resources::GetAbsolutePath(const std::string& relative, std::string& out)
{
    // Without a list, the empty search still logs the warning and returns false. Otherwise the
    // search runs on a copy, so mLock is not held during file access.
    if (!FillResourcesFolderList())
        return FindInFolders({}, relative, out);
    return FindInFolders(GetFolders(), relative, out);
}
}  // namespace Velmara
