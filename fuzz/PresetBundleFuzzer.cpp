// Reads arbitrary bytes as a preset bundle. A refused bundle gives an empty list; every
// preset of an accepted one has names that are single path components.
#include "Preset/PresetArchive.h"
#include "Preset/PresetBundle.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

using namespace Velmara::JuceVelmaraLib;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::istringstream input(std::string(reinterpret_cast<const char*>(data), size));
    PresetList list;
    if (!ReadBundle(input, list))
    {
        if (!list.mPresets.empty())
            std::abort();
        return 0;
    }
    for (const auto& preset : list.mPresets)
    {
        if (!IsSafePresetPathPart(preset.mId.mBank) || !IsSafePresetPathPart(preset.mId.mName))
            std::abort();
        if (preset.FilePath("/presets").empty())
            std::abort();
    }
    return 0;
}
