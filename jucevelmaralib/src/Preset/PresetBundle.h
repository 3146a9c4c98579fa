#pragma once
// Preset bundles: stored ZIP archives with one preset archive per entry ("<bank>/<name>").

#include "PresetList.h"

#include <istream>
#include <string>

namespace Velmara::JuceVelmaraLib
{
// The presets of the bundle at `path`, sorted by id; empty when the file is not a readable
// bundle, is larger than the archive bound, or holds any entry that is not a valid preset
// whose bank, name and part ids can be file names.
PresetList Import(const std::string& path);

// Reads a bundle from a seekable stream; false (and `list` emptied) when it is refused.
bool ReadBundle(std::istream& input, PresetList& list);

// Writes the presets of `list` (the first of each bank and name) as a bundle at `path`,
// replacing what is there only once the new bundle is written and checked.
bool Export(const std::string& path, const PresetList& list);
}  // namespace Velmara::JuceVelmaraLib
