#pragma once
// The preset folder tree (<root>/<Factory|User>/<bank>/<preset>), its scan into the library,
// and the bank, type and name sets of a list of ids.

#include "PresetList.h"

#include <boost/filesystem/path.hpp>

#include <set>
#include <string>
#include <vector>

namespace Velmara::JuceVelmaraLib
{
// Prefix of the temporary files a save writes beside the preset; the scan skips them.
extern const char* const kPresetTempPrefix;

// Appends every readable preset of the tree under `root` to `list`.
void GetPresetList(const std::string& root, PresetList& list);

std::set<std::string> GetBanksFromList(const std::vector<PresetDataId>& ids, bool userOnly);
std::set<std::string> GetTypesFromList(const std::vector<PresetDataId>& ids, bool userOnly);
std::set<std::string> GetPresetsFromList(const std::vector<PresetDataId>& ids, bool userOnly);

// Orders paths by their text, byte-wise.
bool operator<(const boost::filesystem::path& a, const boost::filesystem::path& b);
}  // namespace Velmara::JuceVelmaraLib
