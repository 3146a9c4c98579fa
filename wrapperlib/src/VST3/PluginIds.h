#pragma once
// Class ids of the plug-in's two VST3 classes: four big-endian words "Velm", "KEWN", "Tavr"
// and "Proc" or "Ctrl".

#include <pluginterfaces/base/funknown.h>

namespace Velmara
{
namespace WrapperLib
{
static const Steinberg::FUID kProcessorUID(0x56656C6D, 0x4B45574E, 0x54617672, 0x50726F63);
static const Steinberg::FUID kControllerUID(0x56656C6D, 0x4B45574E, 0x54617672, 0x4374726C);
}  // namespace WrapperLib
}  // namespace Velmara
