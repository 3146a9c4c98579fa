#pragma once
// Preset records: identity, values, order and the preset file on disk.

#include <cstdint>
#include <istream>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace Velmara::JuceVelmaraLib
{
extern const char* const kPresetFactoryFolder;  // "Factory"
extern const char* const kPresetUserFolder;     // "User"

// Identity of a preset: name (file name), bank (folder), type and factory flag.
struct PresetDataId
{
    std::string mName;
    std::string mBank;
    std::string mType = "Unknown";
    bool mIsFactory = false;

    PresetDataId() = default;
    PresetDataId(std::string name, std::string bank, std::string type, bool isFactory)
        : mName(std::move(name)), mBank(std::move(bank)), mType(std::move(type)), mIsFactory(isFactory)
    {
    }

    std::string ToString() const;
};

bool operator==(const PresetDataId& a, const PresetDataId& b);
bool operator!=(const PresetDataId& a, const PresetDataId& b);
// User presets first, then bank, type and name, byte-wise.
bool operator<(const PresetDataId& a, const PresetDataId& b);

// True when `part` can be used as one path component under the preset folder:
// not empty, not beginning with '.' (hidden, "." and "..", the save's temporary files), and
// free of '/', '\\' and NUL.
bool IsSafePresetPathPart(const std::string& part);

struct PresetData
{
    enum Mode : int32_t
    {
        kModeSingle = 0,
        kModeMultiLinked = 1,
        kModeMultiEmbedded = 2,
        kModeAll = 3  // filter value only, never stored
    };

    static constexpr int kNameMaxLength = 64;
    static const char* const kSingle;  // "Single"
    static const char* const kMulti;   // "Multi"

    std::map<std::string, float> mVstValues;
    std::map<std::string, std::string> mInternalValues;
    PresetDataId mId;
    bool mExtraFlag = false;
    uint8_t mExtra1 = 0;
    uint8_t mExtra2 = 0;
    uint8_t mExtra3 = 0;
    Mode mMode = kModeSingle;
    std::vector<PresetDataId> mChildren;

    std::string ToStringVerbose() const;

    // Writes the preset file <root>/<Factory|User>/<bank>/<name> through a temporary file,
    // reads it back and replaces the old file only when the copy reads back equal.
    bool SaveToFile(const std::string& root) const;
    // Removes the preset file under `root`; the bank folder stays.
    bool DeleteFile(const std::string& root) const;

    // <root>/<Factory|User>/<bank>/<name>; empty when the root is empty or bank or name
    // cannot be a path component.
    std::string FilePath(const std::string& root) const;
};

// Exact comparison: floats bit-for-value (a NaN never equals), maps and children in order.
bool operator==(const PresetData& a, const PresetData& b);
bool operator!=(const PresetData& a, const PresetData& b);
bool operator<(const PresetData& a, const PresetData& b);

// Writes one preset archive.
std::ostream& operator<<(std::ostream& out, const PresetData& preset);
// Reads one preset archive from the stream's buffer at its current position, replacing every
// field; throws CException on a malformed archive (the preset is then partly filled).
PresetData& operator<<(PresetData& preset, const std::istream& in);
}  // namespace Velmara::JuceVelmaraLib
