/*
 * Moves values between the plug-in's live parameters and preset data, both for a single preset and
 * for a preset with children. The parameter loops start from GetParamList, so the flags set
 * beforehand decide which parameters are touched. The derived class copies one value at a time by
 * name, while this code picks the parameters and carries values from the names of one part to
 * those of another. A library single is first spread over the names of all parts, so that a
 * parameter of part k finds its value under its own name.
 */
#include "IPresetParamWrapper.h"

#include "IPresetManager.h"
#include "Log.h"

namespace Velmara::JuceVelmaraLib
{
namespace
{
const char* const kCategory = "preset";
constexpr unsigned kMaxParts = 10000;

// Needs a source at least as long as the destination, because only the destination's end is
// tested; TransfertParameters compares the sizes first. With source {a: 0.2, b: 0.7} and
// destination {c, d}, c gets 0.2 and d gets 0.7.
template <class Map>
void CopyByPosition(const Map& source, Map& destination)
{
    auto from = source.begin();
    for (auto to = destination.begin(); to != destination.end(); ++to, ++from)
        to->second = from->second;
}

// Lowers the manager's single-state flag at the end of the scope.
class SingleStateScope
{
public:
    explicit SingleStateScope(IPresetManager& manager) : mManager(manager) { mManager.SetSingleState(true); }
    ~SingleStateScope() { mManager.SetSingleState(false); }

private:
    IPresetManager& mManager;
};
}  // namespace

PresetData IPresetParamWrapper::LoadAllParametersIntoPreset()
{
    // Works on a copy, so the manager's current state is left as it was.
    PresetData preset = mPresetManager.mCurrentState.mData;
    for (unsigned index : GetParamList())
        CopyValue_ParamToPreset(preset, index);
    return preset;
}

bool IPresetParamWrapper::LoadAllParametersFromPreset(const PresetData& preset)
{
    mPresetManager.SetLoadingPreset(true);
    // Lowering the flag in a destructor also covers an exception thrown by one of the copies.
    struct Lower
    {
        IPresetManager& manager;
        ~Lower() { manager.SetLoadingPreset(false); }
    } lower{mPresetManager};
    bool applied = true;
    // The copy stands left of &&, so one failure does not keep the remaining parameters from being
    // set.
    for (unsigned index : GetParamList())
        applied = CopyValue_PresetToParam(preset, index) && applied;
    return applied;
}

IPresetParamWrapper::ParamList IPresetParamWrapper::FilterParamsAssignedToSingle(unsigned part) const
{
    ParamList result;
    // The sign is tested before the cast, since -1 as an unsigned value would be a huge part
    // number.
    for (unsigned index : GetParamList())
        if (GetParamSingleId(index) >= 0 && static_cast<unsigned>(GetParamSingleId(index)) == part)
            result.push_back(index);
    return result;
}

PresetData IPresetParamWrapper::GetDataFromOneChild(unsigned part, bool live, const PresetData& from)
{
    // This pass runs even when live is false: it finds the part's names and puts them in the right
    // map. The values are then replaced below.
    PresetData data;
    for (unsigned index : FilterParamsAssignedToSingle(part))
        CopyValue_ParamToPreset(data, index);
    if (!live)
    {
        for (auto& [name, value] : data.mVstValues)
        {
            const auto found = from.mVstValues.find(name);
            value = found == from.mVstValues.end() ? 0.f : found->second;
        }
        for (auto& [name, value] : data.mInternalValues)
        {
            const auto found = from.mInternalValues.find(name);
            value = found == from.mInternalValues.end() ? std::string() : found->second;
        }
    }
    return data;
}

// Names are not compared, only sizes, and the destination stays untouched unless both maps match.
bool IPresetParamWrapper::TransfertParameters(const PresetData& source, PresetData& destination)
{
    if (source.mVstValues.size() != destination.mVstValues.size())
    {
        VLOG_ERROR(kCategory, "Src and Dest single should have the same number of VST parameters", "\n[LOG] ## ",
                   "inSrc.mVstValues.size()", " = ", source.mVstValues.size(), "\n[LOG] ## ",
                   "outDest.mVstValues.size()", " = ", destination.mVstValues.size());
        return false;
    }
    if (source.mInternalValues.size() != destination.mInternalValues.size())
    {
        VLOG_ERROR(kCategory, "Src and Dest single should have the same number of Internal parameters", "\n[LOG] ## ",
                   "inSrc.mInternalValues.size()", " = ", source.mInternalValues.size(), "\n[LOG] ## ",
                   "outDest.mInternalValues.size()", " = ", destination.mInternalValues.size());
        return false;
    }
    CopyByPosition(source.mVstValues, destination.mVstValues);
    CopyByPosition(source.mInternalValues, destination.mInternalValues);
    return true;
}

bool IPresetParamWrapper::CopyDataFromOneChildIntoAllChildren(PresetData& preset, unsigned part, bool live)
{
    // Taken before the loop, which overwrites the same preset, the source part's own names
    // included.
    const PresetData source = GetDataFromOneChild(part, live, preset);
    for (unsigned i = 0; i < kMaxParts; ++i)
    {
        // Fetched for the names alone; the live values are overwritten by position.
        PresetData names = GetDataFromOneChild(i, true, PresetData());
        // The first part without listed parameters ends the loop, so parts must be numbered
        // without gaps: with parts 0, 1 and 3, part 3 is not reached.
        if (names.mVstValues.empty() && names.mInternalValues.empty())
            return true;
        if (!TransfertParameters(source, names))
            return false;
        for (const auto& [name, value] : names.mVstValues)
            preset.mVstValues[name] = value;
        for (const auto& [name, value] : names.mInternalValues)
            preset.mInternalValues[name] = value;
    }
    return true;
}

std::vector<IPresetParamWrapper::PresetAndParams> IPresetParamWrapper::ParsePresetAndParams(const PresetData& preset)
{
    std::vector<PresetAndParams> pairs;
    pairs.reserve(preset.mChildren.size() + 1);
    pairs.emplace_back(preset, ParamList());
    for (std::size_t k = 0; k < preset.mChildren.size(); ++k)
    {
        const PresetDataId& child = preset.mChildren[k];
        PresetData single;
        if (!mPresetManager.FindPartPreset(child, single))
        {
            VLOG_WARNING(kCategory, "part preset not found, part ", k, " of ", preset.mId.ToString(),
                         " gets empty values : ", child.ToString());
            single = PresetData();
        }
        // The single's values are looked up under part 0's names and copied to the other parts'
        // names. An empty single thus yields 0 and empty strings for every name.
        CopyDataFromOneChildIntoAllChildren(single, 0, false);
        pairs.emplace_back(std::move(single), ParamList());
    }
    const int parts = static_cast<int>(preset.mChildren.size());
    for (unsigned index : GetParamList())
    {
        // Part k goes to pair k + 1, as pair 0 is the preset itself. With two children, part 1
        // lands in pairs[2], and a parameter of part 2 is left out.
        const int part = GetParamSingleId(index);
        if (part == -1)
            pairs[0].second.push_back(index);
        else if (part >= 0 && part < parts)
            pairs[part + 1].second.push_back(index);
    }
    return pairs;
}

bool IPresetParamWrapper::FillCurrentStateFromPreset(const PresetData& preset)
{
    if (preset.mMode == PresetData::kModeSingle)
    {
        // Lives until the return value has been computed, so the flag stays raised during the
        // whole load.
        SingleStateScope single(mPresetManager);
        return LoadAllParametersFromPreset(preset);
    }
    bool applied = true;
    for (const auto& [part, params] : ParsePresetAndParams(preset))
        for (unsigned index : params)
            applied = CopyValue_PresetToParam(part, index) && applied;
    return applied;
}

PresetData IPresetParamWrapper::UpdatePresetListFromParamValue()
{
    if (mPresetManager.mCurrentState.mData.mMode == PresetData::kModeSingle)
    {
        SingleStateScope single(mPresetManager);
        return LoadAllParametersIntoPreset();
    }
    // The pairs are copies: live values go into them first, and the manager receives them
    // afterwards. Each single is refreshed only under its own part's names.
    auto pairs = ParsePresetAndParams(mPresetManager.mCurrentState.mData);
    for (auto& [part, params] : pairs)
        for (unsigned index : params)
            CopyValue_ParamToPreset(part, index);
    mPresetManager.UpdateCurrentPresetInfo(pairs[0].first, false);
    for (std::size_t k = 1; k < pairs.size(); ++k)
        mPresetManager.UpdateCurrentChildrenInfo(static_cast<int>(k - 1), pairs[k].first, false);
    return mPresetManager.mCurrentState.mData;
}

bool IPresetParamWrapper::LoadSingleOnCurrentState(const PresetDataId& id, unsigned part)
{
    PresetData single;
    if (!mPresetManager.FindPartPreset(id, single))
    {
        VLOG_WARNING(kCategory, "single preset not found, part ", part, " gets empty values : ", id.ToString());
        single = PresetData();
    }
    CopyDataFromOneChildIntoAllChildren(single, 0, false);
    for (unsigned index : FilterParamsAssignedToSingle(part))
        CopyValue_PresetToParam(single, index);
    return true;
}

bool IPresetParamWrapper::CopyDataFromOneChildToAnotherChild(int from, int to)
{
    // Negative parts are refused before the casts below could turn them into large numbers.
    if (from < 0 || to < 0)
        return false;
    const PresetData source = GetDataFromOneChild(static_cast<unsigned>(from), true, PresetData());
    // Supplies the target part's names; its live values are replaced by position and then written
    // back to the parameters.
    PresetData destination = GetDataFromOneChild(static_cast<unsigned>(to), true, PresetData());
    if (!TransfertParameters(source, destination))
        return false;
    for (unsigned index : FilterParamsAssignedToSingle(static_cast<unsigned>(to)))
        CopyValue_PresetToParam(destination, index);
    return true;
}
}  // namespace Velmara::JuceVelmaraLib
