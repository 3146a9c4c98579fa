#pragma once
// What a MIDI controller value does once the host has delivered it on a helper parameter:
// the channel filter, bank select, and the scaling into an assignment's range.

#include "VST3/MidiConfigManager.h"

namespace Velmara
{
namespace WrapperLib
{
class ParamValue;

namespace MidiControllerMapping
{
// The item chosen by the "MIDI Channel" list value v (0..1) among n items: min(int(v * n), n - 1);
// 0 (every channel) when the list has no item.
int SelectedChannelItem(float value, int itemCount);

// Item 0 lets every channel through, item k only channel k - 1 (channels counted from 0).
bool ChannelEnabled(int item, int channel);

// Bank select (controllers 0 and 32) is never routed nor learnt.
bool IsBankSelect(int controller);

// The target's new normalised value for the controller value (0..1). Absolute:
// min + (max - min) * value. Relative: (max - min) * (value - 0.5) added to the target's
// current value and kept between the two ends. False for a relative entry whose target holds
// no float.
bool ScaledValue(MidiAssignment const& entry, double value, ParamValue const& current, float& result);
}  // namespace MidiControllerMapping
}  // namespace WrapperLib
}  // namespace Velmara
