#pragma once
// The preset archive: a space-separated token text (the preset file, each bundle entry and
// the host state). Locale-free; floats at 9 significant digits so every value reads back.

#include "PresetData.h"

#include <cstddef>
#include <istream>
#include <ostream>
#include <streambuf>
#include <vector>

namespace Velmara::JuceVelmaraLib
{
// Largest archive (host state, preset file) or bundle accepted, in bytes.
constexpr std::size_t kMaxArchiveBytes = std::size_t(64) << 20;
// Highest library version token read.
constexpr unsigned kArchiveLibraryVersion = 10;

// One preset with its modified mark, as the preset manager stores it.
struct PresetArchiveState
{
    PresetData mData;
    bool mModified = false;
};

bool operator==(const PresetArchiveState& a, const PresetArchiveState& b);

void WritePresetArchive(std::ostream& out, const PresetData& preset);
std::string PresetArchiveText(const PresetData& preset);
// Throws CException on a malformed or oversized archive.
void ReadPresetArchive(std::streambuf& in, PresetData& preset);
void ReadPresetArchive(const char* data, std::size_t size, PresetData& preset);

// Manager archive: the current state, then the part states.
void WriteManagerArchive(std::ostream& out, const PresetArchiveState& current,
                         const std::vector<PresetArchiveState>& parts);
void ReadManagerArchive(std::streambuf& in, PresetArchiveState& current, std::vector<PresetArchiveState>& parts);
}  // namespace Velmara::JuceVelmaraLib
