// Reads arbitrary bytes as a preset archive and as a manager archive. A refused archive must
// end in a CException; an accepted one must write back to a text that reads to the same text.
#include "Exception.h"
#include "Preset/PresetArchive.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

using namespace Velmara::JuceVelmaraLib;

namespace
{
void CheckPreset(const std::string& bytes)
{
    std::istringstream input(bytes);
    PresetData preset;
    try
    {
        ReadPresetArchive(*input.rdbuf(), preset);
    }
    catch (const CException&)
    {
        return;
    }
    const std::string text = PresetArchiveText(preset);
    std::istringstream again(text);
    PresetData copy;
    ReadPresetArchive(*again.rdbuf(), copy);
    if (PresetArchiveText(copy) != text)
        std::abort();
}

void CheckManager(const std::string& bytes)
{
    std::istringstream input(bytes);
    PresetArchiveState current;
    std::vector<PresetArchiveState> parts;
    try
    {
        ReadManagerArchive(*input.rdbuf(), current, parts);
    }
    catch (const CException&)
    {
        return;
    }
    std::ostringstream out;
    WriteManagerArchive(out, current, parts);
    std::istringstream again(out.str());
    PresetArchiveState currentCopy;
    std::vector<PresetArchiveState> partsCopy;
    ReadManagerArchive(*again.rdbuf(), currentCopy, partsCopy);
    std::ostringstream outCopy;
    WriteManagerArchive(outCopy, currentCopy, partsCopy);
    if (outCopy.str() != out.str())
        std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    CheckPreset(bytes);
    CheckManager(bytes);
    return 0;
}
