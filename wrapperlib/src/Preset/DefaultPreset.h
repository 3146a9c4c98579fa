#pragma once
// The default preset that the layout file names ("default_preset" with "bank" and "preset").

#include "Preset/PresetData.h"
#include "VelmaraProcessor/IParametersModifier.h"

#include <string>

namespace Velmara
{
namespace WrapperLib
{
// Applies the default preset to every parameter saved in state and gives its identity, or the
// empty identity when none was applied. `presetRoot` is the factory preset folder. Throws
// CException when the element lacks an attribute or names a multi-linked preset.
JuceVelmaraLib::PresetDataId InitFromPreset(IParametersModifier& modifier, std::string const& guiXmlPath,
                                            std::string const& presetRoot);
}  // namespace WrapperLib
}  // namespace Velmara
