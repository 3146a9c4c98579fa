#pragma once
// Preset archives through VST3 streams (the host state of processor and controller).

#include "Preset/PresetData.h"

#include <pluginterfaces/base/ibstream.h>

namespace Velmara
{
namespace WrapperLib
{
// Writes the archive of `preset` in one write.
Steinberg::IBStream& operator<<(Steinberg::IBStream& stream, JuceVelmaraLib::PresetData const& preset);
// Reads everything from the stream's position to its end and parses it as one archive into
// `preset`; throws CException when the bytes are not an archive or the stream holds more than
// the archive bound.
JuceVelmaraLib::PresetData& operator<<(JuceVelmaraLib::PresetData& preset, Steinberg::IBStream const& stream);

// True when the stream holds at least one byte at its position, which is kept.
bool HasStateBytes(Steinberg::IBStream& stream);
// Writes the archive of `preset` as one host state, as the operator does; false when the stream
// took fewer bytes. While "state" is logged at debug level the archive is also copied to
// `debugFile` in the resources folder.
bool WriteHostState(Steinberg::IBStream& stream, JuceVelmaraLib::PresetData const& preset, char const* debugFile);
}  // namespace WrapperLib
}  // namespace Velmara
