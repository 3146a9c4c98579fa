/*
 * Moves presets in and out of ZIP bundles. Import checks the file's kind and size, then hands the
 * stream to ReadBundle, which decodes each entry, checks its names and accepts either the whole
 * bundle or none of it. Export goes the other way: it fills a bundle in memory, writes it to a
 * temporary file through WriteChecked and renames that over the target last. A failed export
 * therefore leaves an earlier file at the target as it was.
 */
#include "PresetBundle.h"

#include "Log.h"
#include "PresetArchive.h"
#include "ZipFile.h"

#include <boost/filesystem.hpp>

#include <fstream>
#include <sstream>

namespace fs = boost::filesystem;

namespace Velmara::JuceVelmaraLib
{
namespace
{
const char* const kCategory = "preset";

// A preset from outside may only carry names that stay one path component.
bool HasSafeNames(const PresetData& preset)
{
    // Bank and name must both be present, because the check also rejects an empty part.
    if (!IsSafePresetPathPart(preset.mId.mBank) || !IsSafePresetPathPart(preset.mId.mName))
        return false;
    // A child may have an empty bank but not an empty name.
    for (const auto& child : preset.mChildren)
        if (!IsSafePresetPathPart(child.mName) || (!child.mBank.empty() && !IsSafePresetPathPart(child.mBank)))
            return false;
    return true;
}

// Returns false when the file cannot be written or decodes to other entries. An exception from
// decoding passes to Export, whose catch removes the temporary file.
bool WriteChecked(const fs::path& temp, const std::string& bytes, const zip::ZipFile& expected)
{
    {
        std::ofstream out(temp.string(), std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Closing flushes the last buffered bytes, so the state is tested only afterwards; an
        // earlier test would miss a failure in that flush.
        out.close();
        if (!out)
            return false;
    }
    std::ifstream in(temp.string(), std::ios::binary);
    zip::ZipFile check;
    check << in;
    return check.GetDatas() == expected.GetDatas();
}
}  // namespace

bool ReadBundle(std::istream& input, PresetList& list)
{
    list.Clear();
    try
    {
        zip::ZipFile bundle;
        bundle << input;
        // The entry name serves only the log. A preset's identity comes from its archive text,
        // which is why the names inside it are checked.
        for (const auto& [entry, content] : bundle.GetDatas())
        {
            std::istringstream in(content);
            PresetData preset;
            // A malformed archive throws here, and the catch below then drops the presets already
            // read too.
            preset << in;
            if (!HasSafeNames(preset))
            {
                VLOG_ERROR(kCategory, "the bundle entry ", entry, " names a preset that can not be a file : ",
                           preset.ToStringVerbose());
                list.Clear();
                return false;
            }
            list.mPresets.push_back(std::move(preset));
        }
    }
    catch (const std::exception& e)
    {
        VLOG_ERROR(kCategory, "invalid preset bundle : ", e.what());
        list.Clear();
        return false;
    }
    list.Sort(false);
    return true;
}

PresetList Import(const std::string& path)
{
    PresetList list;
    boost::system::error_code ec;
    if (!fs::is_regular_file(path, ec))
    {
        VLOG_ERROR(kCategory, "can only import regular files : ", path);
        return list;
    }
    const uintmax_t size = fs::file_size(path, ec);
    // The size is checked before anything is loaded. A file of exactly 67108864 bytes (64 << 20)
    // still passes.
    if (ec || size > kMaxArchiveBytes)
    {
        VLOG_ERROR(kCategory, "refused to import a bundle of ", size, " bytes : ", path);
        return list;
    }
    std::ifstream input(path, std::ios::binary);
    if (!input)
    {
        VLOG_ERROR(kCategory, "could not open the bundle : ", path);
        return list;
    }
    // The result can be ignored because ReadBundle empties the list when it refuses the bundle.
    ReadBundle(input, list);
    return list;
}

bool Export(const std::string& path, const PresetList& list)
{
    fs::path temp;
    try
    {
        zip::ZipFile bundle;
        for (const auto& preset : list.mPresets)
        {
            // The key leaves out the factory flag, so a user and a factory preset with the same
            // bank and name share one entry. In a list sorted by id the user preset comes first
            // and is the one kept.
            const std::string entry = preset.mId.mBank + "/" + preset.mId.mName;
            if (bundle.GetContent(entry))
                continue;  // the first preset of a bank and name wins
            std::stringstream archive;
            archive << preset;
            if (!bundle.AddFile(entry, archive))
            {
                VLOG_ERROR(kCategory, "could not add the preset ", preset.mId.ToString(), " to the bundle ", path);
                return false;
            }
        }
        std::ostringstream bytes;
        bytes << bundle;

        const fs::path target(path);
        if (fs::exists(fs::symlink_status(target)))
            VLOG_ERROR(kCategory, "This file is already existing, delete it before exporting: ", path);
        // The temporary file goes beside the target so that the rename stays within one folder. A
        // bare file name has no parent path, hence ".".
        const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
        temp = folder / fs::unique_path(".tavrin-export-%%%%-%%%%-%%%%.tmp");
        if (!WriteChecked(temp, bytes.str(), bundle))
        {
            VLOG_ERROR(kCategory, "could not write the bundle ", path);
            boost::system::error_code ec;
            fs::remove(temp, ec);
            return false;
        }
        fs::rename(temp, target);
        return true;
    }
    catch (const std::exception& e)
    {
        VLOG_ERROR(kCategory, "could not export the bundle ", path, " : ", e.what());
        // The path is still empty if the failure came before it was chosen, and then there is
        // nothing to remove.
        if (!temp.empty())
        {
            boost::system::error_code ec;
            fs::remove(temp, ec);
        }
        return false;
    }
}
}  // namespace Velmara::JuceVelmaraLib
