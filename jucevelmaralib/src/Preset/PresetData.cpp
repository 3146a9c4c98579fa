/*
 * Gives presets their identity, ordering and comparison, and stores each one as a file. SaveToFile
 * and DeleteFile both get their location from FilePath, whose empty result means the preset must
 * not touch the disk. A save writes the archive to a temporary file, decodes it again with the
 * stream operators, compares it with the original and only then renames it into place. The
 * equality operators are thus part of the save, and a field left out of them would go unverified.
 */
#include "PresetData.h"

#include "Exception.h"
#include "Log.h"
#include "PresetArchive.h"
#include "PresetFolder.h"

#include <boost/filesystem.hpp>

#include <fstream>

namespace fs = boost::filesystem;

namespace Velmara::JuceVelmaraLib
{
// FilePath builds folder names from these two texts, so changing one makes saves and deletes miss
// the files already stored under the old name.
const char* const kPresetFactoryFolder = "Factory";
const char* const kPresetUserFolder = "User";
const char* const PresetData::kSingle = "Single";
const char* const PresetData::kMulti = "Multi";

namespace
{
const char* const kCategory = "preset";

std::string Quoted(const fs::path& path)
{
    return "\"" + path.string() + "\"";
}

// True when `path` lies below `root` after lexical normalisation.
bool IsBelow(const fs::path& path, const fs::path& root)
{
    // Compares whole path components, not text: "/a/User" is below "/a", but "/ab" is not, since
    // "ab" differs from "a".
    const fs::path normalRoot = root.lexically_normal();
    const fs::path normalPath = path.lexically_normal();
    auto r = normalRoot.begin();
    auto p = normalPath.begin();
    for (; r != normalRoot.end(); ++r, ++p)
    {
        if (r->empty() || *r == ".")  // trailing separator of the root
            continue;
        if (p == normalPath.end() || *p != *r)
            return false;
    }
    // Something must remain after the root's components, so the root itself does not count as
    // below itself.
    return p != normalPath.end();
}

// Returns false only when the file cannot be opened; a malformed archive throws instead, which
// SaveToFile handles in its catch.
bool ReadBack(const fs::path& path, PresetData& preset)
{
    std::ifstream in(path.string(), std::ios::binary);
    if (!in)
        return false;
    preset << in;
    return true;
}
}  // namespace

// For example, user preset "Pad" in bank "Lead" with the default type gives "p : Pad b : Lead t :
// Unknown (User)".
std::string PresetDataId::ToString() const
{
    return "p : " + mName + " b : " + mBank + " t : " + mType + " (" +
           (mIsFactory ? kPresetFactoryFolder : kPresetUserFolder) + ")";
}

bool operator==(const PresetDataId& a, const PresetDataId& b)
{
    return a.mIsFactory == b.mIsFactory && a.mName == b.mName && a.mBank == b.mBank && a.mType == b.mType;
}

bool operator!=(const PresetDataId& a, const PresetDataId& b)
{
    return !(a == b);
}

// Uses the same four fields as operator==, so a std::set of ids merges two ids exactly when they
// are equal. With differing flags, the result is true when b is the factory one, which puts user
// presets first.
bool operator<(const PresetDataId& a, const PresetDataId& b)
{
    // std::string compares through char_traits<char>, which orders as unsigned bytes.
    if (a.mIsFactory != b.mIsFactory)
        return b.mIsFactory;
    if (const int c = a.mBank.compare(b.mBank))
        return c < 0;
    if (const int c = a.mType.compare(b.mType))
        return c < 0;
    return a.mName.compare(b.mName) < 0;
}

// The explicit length 3 keeps the NUL in the set of forbidden characters; a plain literal would
// end before it. "My.Pad" passes, while ".Pad", "a/b" and an empty part fail.
bool IsSafePresetPathPart(const std::string& part)
{
    // A leading '.' covers "." and "..", and keeps names clear of the save's own temporary files.
    return !part.empty() && part[0] != '.' && part.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

std::string PresetData::ToStringVerbose() const
{
    std::string text = mId.ToString();
    for (const auto& child : mChildren)
        text += "\n Single - " + child.ToString();
    return text;
}

bool operator==(const PresetData& a, const PresetData& b)
{
    return a.mExtraFlag == b.mExtraFlag && a.mMode == b.mMode && a.mId == b.mId && a.mExtra1 == b.mExtra1 &&
           a.mExtra2 == b.mExtra2 && a.mExtra3 == b.mExtra3 && a.mVstValues == b.mVstValues &&
           a.mInternalValues == b.mInternalValues && a.mChildren == b.mChildren;
}

bool operator!=(const PresetData& a, const PresetData& b)
{
    return !(a == b);
}

// Orders by id alone, while operator== compares every field. Two presets with one id and different
// values are therefore neither less nor equal.
bool operator<(const PresetData& a, const PresetData& b)
{
    return a.mId < b.mId;
}

std::ostream& operator<<(std::ostream& out, const PresetData& preset)
{
    WritePresetArchive(out, preset);
    return out;
}

// Reads straight from the buffer, which a const stream still gives out. The read position
// advances, but the stream's own state flags are not updated, so errors show up only as
// exceptions.
PresetData& operator<<(PresetData& preset, const std::istream& in)
{
    if (in.fail() || !in.rdbuf())
        THROW_CEXCEPTION("invalid preset archive: the stream has failed");
    ReadPresetArchive(*in.rdbuf(), preset);
    return preset;
}

// With root "/presets", user preset "Pad" in bank "Lead" gives "/presets/User/Lead/Pad". Callers
// must test for an empty result before using it as a path.
std::string PresetData::FilePath(const std::string& root) const
{
    if (root.empty() || !IsSafePresetPathPart(mId.mBank) || !IsSafePresetPathPart(mId.mName))
        return {};
    const fs::path file =
        fs::path(root) / (mId.mIsFactory ? kPresetFactoryFolder : kPresetUserFolder) / mId.mBank / mId.mName;
    if (!IsBelow(file, root))
        return {};
    return file.string();
}

bool PresetData::SaveToFile(const std::string& root) const
{
    // FilePath would refuse empty parts as well; testing them first gives the log a more exact
    // reason.
    if (mId.mBank.empty() || mId.mName.empty())
    {
        VLOG_ERROR(kCategory, "can not save a preset that has no bank nor preset name : ", mId.ToString());
        return false;
    }
    const std::string filePath = FilePath(root);
    if (filePath.empty())
    {
        VLOG_ERROR(kCategory, "can not save a preset whose bank or name is not a file name : ", mId.ToString());
        return false;
    }
    const fs::path file(filePath);
    const fs::path folder = file.parent_path();
    // Declared outside the try block so that the catch can remove the file. It stays empty until
    // the folder exists and a temporary name has been chosen.
    fs::path temp;
    try
    {
        boost::system::error_code ec;
        if (fs::exists(fs::symlink_status(file, ec)))
            VLOG_ERROR(kCategory, "The file exist but will be erased ", Quoted(file));
        fs::create_directories(folder);

        // The old file is replaced only by a copy that was written completely and reads back equal.
        temp = folder / fs::unique_path(std::string(kPresetTempPrefix) + "%%%%-%%%%-%%%%.tmp");
        {
            std::ofstream out(temp.string(), std::ios::binary | std::ios::trunc);
            if (!out)
            {
                VLOG_ERROR(kCategory, "could not reopen preset for save for error checking permissions: ", Quoted(file));
                return false;
            }
            VLOG_NOTICE(kCategory, "save preset to file : ", Quoted(file));
            out << *this;
            // The file must be closed before ReadBack opens it, or buffered text could be missing
            // from the copy. Closing also brings out late write errors for the test that follows.
            out.close();
            if (!out)
            {
                VLOG_ERROR(kCategory, "could not write preset file ", Quoted(temp));
                fs::remove(temp, ec);
                return false;
            }
        }
        PresetData check;
        if (!ReadBack(temp, check))
        {
            VLOG_ERROR(kCategory, "could not reopen preset after save for error checking: ", Quoted(file));
            fs::remove(temp, ec);
            return false;
        }
        // A NaN never equals itself, so a preset holding one always fails here and the old file
        // stays.
        if (check != *this)
        {
            VLOG_ERROR(kCategory, "error while writing preset ", mId.ToString());
            fs::remove(temp, ec);
            return false;
        }
        // Both paths are in the same folder, so this is a plain rename that replaces the old file
        // in one step.
        fs::rename(temp, file);
        return true;
    }
    catch (const std::exception& e)
    {
        VLOG_ERROR(kCategory, "could not save preset ", mId.ToString(), " : ", e.what());
        if (!temp.empty())
        {
            boost::system::error_code ec;
            fs::remove(temp, ec);
        }
        return false;
    }
}

bool PresetData::DeleteFile(const std::string& root) const
{
    if (mId.mBank.empty() || mId.mName.empty())
    {
        VLOG_ERROR(kCategory, "can not delete a preset that has no bank nor preset name : ", mId.ToString());
        return false;
    }
    const std::string filePath = FilePath(root);
    if (filePath.empty())
    {
        VLOG_ERROR(kCategory, "can not delete a preset whose bank or name is not a file name : ", mId.ToString());
        return false;
    }
    const fs::path file(filePath);
    try
    {
        // symlink_status looks at the link itself, so a link whose target is gone still counts as
        // existing and can be deleted.
        if (!fs::exists(fs::symlink_status(file)))
        {
            VLOG_ERROR(kCategory, "The file does not exist : ", mId.ToString());
            return false;
        }
        fs::remove(file);
        VLOG_ERROR(kCategory, "File deleted : ", Quoted(file));
        return true;
    }
    catch (const std::exception& e)
    {
        VLOG_ERROR(kCategory, "could not delete preset ", mId.ToString(), " : ", e.what());
        return false;
    }
}
}  // namespace Velmara::JuceVelmaraLib
