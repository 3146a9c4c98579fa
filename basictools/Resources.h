#pragma once
// The resource folders around the running module, searched in a fixed order.

#include "Singleton.h"

#include <mutex>
#include <string>
#include <vector>

namespace Velmara
{
class Resources : public CSingleton<Resources>
{
public:
    ~Resources() override = default;

    // The first folder + `relative` that opens for reading; false (and a warning listing every
    // candidate) when none does.
    bool GetAbsolutePath(const std::string& relative, std::string& out);

    // Builds the folder list from the running module's path; false when a location is unknown.
    bool FillResourcesFolderList();

    // The folder list (empty until the first look-up or fill).
    std::vector<std::string> GetFolders() const;

    // The folder of the content file, set once by the edit controller.
    std::string GetResourcesFolder() const;
    void SetResourcesFolder(const std::string& folder);

    // The nine folders for a module file and the program-data folder, in search order.
    static std::vector<std::string> MakeFolderList(const std::string& modulePath, const std::string& programData);

    // The first folder of `folders` + `relative` that opens for reading.
    static bool FindInFolders(const std::vector<std::string>& folders, const std::string& relative,
                              std::string& out);

    // True for a non-empty relative name without ".." segments: a name that cannot
    // leave the resource folders (names coming from layout files are checked with it).
    static bool IsPlainRelativePath(const std::string& name);

private:
    friend class CSingleton<Resources>;
    Resources() = default;
    bool FillLocked();

    mutable std::mutex mLock;
    std::vector<std::string> mFolders;
    std::string mResourcesFolder;
};
}  // namespace Velmara
