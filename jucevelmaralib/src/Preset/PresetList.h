#pragma once
// The preset library held in memory: lookups, filters, order and free names.

#include "PresetData.h"

#include <boost/filesystem/path.hpp>

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace Velmara::JuceVelmaraLib
{
// The name without a trailing "_<number>" part: "Pad_2" gives "Pad", "Pad_x" stays.
std::string GetNameBase(std::string name);

class PresetList
{
public:
    // Lookups; the first preset in list order wins.
    bool FindPresetInBank(const std::string& bank, const std::string& name, PresetData& out) const;
    bool FindPresetIdInBank(const std::string& bank, const std::string& name, PresetDataId& out) const;
    bool Find(const std::string& name) const;
    bool Find(const PresetData& preset) const;
    bool Find(const PresetDataId& id) const;
    bool FindBank(const std::string& bank) const;
    bool FindInUser(const PresetDataId& id) const;
    bool FindInFactory(const PresetDataId& id) const;
    std::vector<PresetDataId> GetListIds() const;
    // Multi-part presets with a part named `name` (any bank); appends "<name> on bank <bank>\n"
    // to `text` for each one found.
    std::set<PresetDataId> GetMultiContainingASingle(const std::string& name, std::string& text) const;
    std::optional<PresetData> GetNext(const PresetData& preset) const;
    std::optional<PresetData> GetPrevious(const PresetData& preset) const;

    // Filters: an empty bank or type matches all; exactly one wish set restricts to it.
    static std::vector<PresetData> Filter(bool factory, bool user, const std::string& bank, const std::string& type,
                                          const std::vector<PresetData>& presets);
    static std::vector<PresetDataId> FilterId(bool factory, bool user, const std::string& bank,
                                              const std::string& type, const std::vector<PresetDataId>& ids);
    std::vector<PresetDataId> FilterMode(PresetData::Mode mode) const;

    void Insert(const PresetData& preset);
    bool Replace(const PresetData& preset);
    void Delete(const PresetData& preset);
    void Clear();
    PresetDataId DuplicatePreset(const PresetDataId& id);
    void Sort(bool byName);

    // A name no preset has: the base of `name`, else name_1, name_2, ...; never empty, and a
    // file name whenever a numbered form of `name` can be one.
    std::string GetNewPresetName(std::string name) const;
    // The same, also avoiding the names in `reserved`.
    std::string GetNewPresetName(std::string name, const std::set<std::string>& reserved) const;
    std::string GetNewBankName(std::string bank) const;

    void Print() const;

    // Regular files directly in `folder` whose extension (with its dot) is `extension`,
    // or all regular files when it is empty.
    static std::vector<boost::filesystem::path> ListFiles(const std::string& folder, const std::string& extension);

    std::vector<PresetData> mPresets;
};

bool operator==(const PresetList& a, const PresetList& b);
}  // namespace Velmara::JuceVelmaraLib
