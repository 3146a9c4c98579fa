#pragma once
// The link between presets and the plug-in's parameters, with the part logic of multi-part
// presets. Parameters are named by index; a parameter belongs to part k (0, 1, ...) or to
// no part (-1). Values move between parts by position in the key order of the preset maps.

#include "PresetData.h"

#include <string>
#include <utility>
#include <vector>

namespace Velmara::JuceVelmaraLib
{
class IPresetManager;

class IPresetParamWrapper
{
public:
    using ParamList = std::vector<unsigned>;
    using PresetAndParams = std::pair<PresetData, ParamList>;

    explicit IPresetParamWrapper(IPresetManager& manager) : mPresetManager(manager) {}
    virtual ~IPresetParamWrapper() = default;

    virtual void ResetFlags() = 0;
    virtual void UpdateFlagsToLoadState() = 0;
    virtual void UpdateFlagsToLoadPreset() = 0;
    virtual void UpdateFlagsToSaveInPreset() = 0;
    // Sets the live parameter from the preset's value under the parameter's name; false when
    // the value could not be applied.
    virtual bool CopyValue_PresetToParam(const PresetData& preset, unsigned index) = 0;
    // Stores the live value into the preset under the parameter's name.
    virtual void CopyValue_ParamToPreset(PresetData& preset, unsigned index) = 0;
    virtual std::string GetParamName(unsigned index) const = 0;
    virtual int GetParamSingleId(unsigned index) const = 0;
    // The parameters chosen by the last flag operation.
    virtual ParamList GetParamList() const = 0;

    // The current preset with every listed parameter's live value.
    PresetData LoadAllParametersIntoPreset();
    // The live values taken for a save; refreshes the part states of a multi-part preset.
    PresetData UpdatePresetListFromParamValue();
    // Both set every parameter they can; false when some value could not be applied.
    bool LoadAllParametersFromPreset(const PresetData& preset);
    bool FillCurrentStateFromPreset(const PresetData& preset);
    // The preset itself with the parameters of no part, then one library single per child with
    // the parameters of that part.
    std::vector<PresetAndParams> ParsePresetAndParams(const PresetData& preset);
    ParamList FilterParamsAssignedToSingle(unsigned part) const;
    // The parameters of one part under their names: live values, or those of `from` (0 or
    // empty when `from` lacks a name).
    PresetData GetDataFromOneChild(unsigned part, bool live, const PresetData& from);
    static bool TransfertParameters(const PresetData& source, PresetData& destination);
    // Writes the values of one part under the names of every part.
    bool CopyDataFromOneChildIntoAllChildren(PresetData& preset, unsigned part, bool live);
    bool CopyDataFromOneChildToAnotherChild(int from, int to);
    bool LoadSingleOnCurrentState(const PresetDataId& id, unsigned part);

protected:
    IPresetManager& mPresetManager;
};
}  // namespace Velmara::JuceVelmaraLib
