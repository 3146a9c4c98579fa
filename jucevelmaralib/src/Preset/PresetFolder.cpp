/*
 * Scans the preset folder tree into a list and extracts sets of names from preset ids.
 * GetPresetList walks two folder levels through ListEntries, loads each file with ReadPresetFile
 * and decodes it from memory. A file that fails is logged and skipped, so one bad preset does not
 * stop the scan. Presets are appended in directory order, and sorting is left to the caller.
 */
#include "PresetFolder.h"

#include "Exception.h"
#include "Log.h"
#include "PresetArchive.h"

#include <boost/filesystem.hpp>

#include <cstring>
#include <fstream>

namespace fs = boost::filesystem;

namespace Velmara::JuceVelmaraLib
{
const char* const kPresetTempPrefix = ".tavrin-save-";

namespace
{
const char* const kCategory = "preset";

// Entries directly in `folder` that are folders (or regular files); a folder that cannot be
// listed gives what was listed before the error.
std::vector<fs::path> ListEntries(const fs::path& folder, bool folders)
{
    std::vector<fs::path> entries;
    boost::system::error_code ec;
    fs::directory_iterator it(folder, ec), end;
    while (!ec && it != end)
    {
        const fs::file_status status = it->status(ec);  // follows symbolic links
        if (!ec && (folders ? fs::is_directory(status) : fs::is_regular_file(status)))
            entries.push_back(it->path());
        // A successful increment clears the error code, so a failed status skips just that entry,
        // while a failed increment ends the loop and is logged.
        it.increment(ec);
    }
    if (ec)
        VLOG_ERROR(kCategory, "could not list the preset folder \"", folder.string(), "\" : ", ec.message());
    return entries;
}

// The whole file, at most one byte more than the archive bound (which the reader then refuses).
void ReadPresetFile(const fs::path& file, std::string& content)
{
    content.clear();
    std::ifstream in(file.string(), std::ios::binary);
    if (!in)
        THROW_CEXCEPTION("could not open " + file.string());
    char slice[1 << 14];
    // The test is <= so that a file of exactly the bound (4096 slices of 16384 bytes) gets one
    // more read. Any further bytes push the content over the bound, where the reader can refuse
    // it.
    while (content.size() <= kMaxArchiveBytes)
    {
        const std::streamsize got = in.rdbuf()->sgetn(slice, sizeof slice);
        if (got <= 0)
            break;
        content.append(slice, static_cast<std::size_t>(got));
    }
}

// The field is a pointer to a member of PresetDataId, so one loop serves banks, types and names.
// The set removes duplicates and sorts the values.
template <class Field>
std::set<std::string> Collect(const std::vector<PresetDataId>& ids, bool userOnly, Field field)
{
    std::set<std::string> values;
    for (const auto& id : ids)
        if (!userOnly || !id.mIsFactory)
            values.insert(id.*field);
    return values;
}
}  // namespace

void GetPresetList(const std::string& root, PresetList& list)
{
    boost::system::error_code ec;
    // A missing root is not an error: the list is left as it was.
    if (!fs::is_directory(root, ec))
        return;
    // Shared by all files so its capacity is reused; ReadPresetFile clears it before each read.
    std::string content;
    for (const fs::path& top : ListEntries(root, true))
        for (const fs::path& bankFolder : ListEntries(top, true))
        {
            const std::string bank = bankFolder.filename().string();
            for (const fs::path& file : ListEntries(bankFolder, false))
            {
                // Files with the temporary prefix can be left behind by an interrupted save, or
                // belong to one still running.
                const std::string name = file.filename().string();
                if (name.compare(0, std::strlen(kPresetTempPrefix), kPresetTempPrefix) == 0)
                    continue;
                PresetData preset;
                try
                {
                    ReadPresetFile(file, content);
                    ReadPresetArchive(content.data(), content.size(), preset);
                }
                catch (const std::exception& e)
                {
                    VLOG_ERROR(kCategory, "Invalid preset : could not read data ", bank, " ", name);
                    VLOG_DEBUG(kCategory, e.what());
                    continue;
                }
                // The path overrides the name and bank stored in the archive, so a file renamed or
                // moved to another bank folder appears under its new place, where FilePath will
                // look for it.
                preset.mId.mName = name;
                preset.mId.mBank = bank;
                VLOG_INFO(kCategory, "+ preset ", name, " in bank ", bank, " from file ", file.string());
                list.mPresets.push_back(std::move(preset));
            }
        }
}

std::set<std::string> GetBanksFromList(const std::vector<PresetDataId>& ids, bool userOnly)
{
    return Collect(ids, userOnly, &PresetDataId::mBank);
}

std::set<std::string> GetTypesFromList(const std::vector<PresetDataId>& ids, bool userOnly)
{
    return Collect(ids, userOnly, &PresetDataId::mType);
}

std::set<std::string> GetPresetsFromList(const std::vector<PresetDataId>& ids, bool userOnly)
{
    return Collect(ids, userOnly, &PresetDataId::mName);
}

// Text order differs from order by path component: "a-b/x" comes before "a/x" here because '-'
// (45) is below '/' (47), whereas by component "a" comes before "a-b".
bool operator<(const fs::path& a, const fs::path& b)
{
    return a.string() < b.string();
}
}  // namespace Velmara::JuceVelmaraLib
