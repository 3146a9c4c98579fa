#pragma once
// Ids and names of the internal parameters the plug-in itself relies on.

#include <cstdint>

namespace Velmara
{
namespace WrapperLib
{
namespace InternalParamIds
{
constexpr uint32_t kInternalParamBit = 0x80000000u;

// Mandatory: the first six internal ids, in this order.
constexpr uint32_t kParamIdPluginEnabled = 0x80000000u;
constexpr uint32_t kParamIdMidiAssign = 0x80000001u;
constexpr uint32_t kParamIdSelectedForMidiCCAssignment = 0x80000002u;
constexpr uint32_t kParamIdMidiChannel = 0x80000003u;
constexpr uint32_t kParamIdMidiAssignmentChanged = 0x80000004u;
constexpr uint32_t kParamIdCpu = 0x80000005u;
constexpr uint32_t kMandatoryCount = 6;

constexpr char const* kMandatoryNames[kMandatoryCount] = {
    "PluginEnabled",      "MIDI Assign", "CurrentParamIdSelectedForMidiCCAssignment",
    "MIDI Channel", "ParamIdMidiAssignmentChanged", "CPU"};

// Optional, found by name.
constexpr char const* kParamPresetLoading = "PresetLoading";
constexpr char const* kParamBuildNumber = "BuildNumber";
constexpr char const* kParamPresetMode = "PresetMode";

constexpr bool IsInternalParam(uint32_t id)
{
    return (id & kInternalParamBit) != 0;
}

constexpr uint32_t InternalIndex(uint32_t id)
{
    return id & ~kInternalParamBit;
}

constexpr uint32_t InternalId(uint32_t index)
{
    return index | kInternalParamBit;
}
}  // namespace InternalParamIds
}  // namespace WrapperLib
}  // namespace Velmara
