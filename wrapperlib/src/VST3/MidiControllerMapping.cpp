/*
 * Pure functions that decide whether a controller value passes the channel filter and what it
 * becomes within an assignment's range. They keep no state; the caller supplies the entry and the
 * target's current value.
 */
#include "VST3/MidiControllerMapping.h"

#include "MIDIUtils.h"
#include "Params/ParamValue.h"

#include <algorithm>
#include <cmath>

namespace Velmara
{
namespace WrapperLib
{
namespace MidiControllerMapping
{
namespace
{
float Normalized(int32_t midiValue)
{
    // Clamped before the cast, since 300 would otherwise wrap to 44.
    return MIDIUtils::NormalizeMIDINote(static_cast<uint8_t>(std::clamp<int32_t>(midiValue, 0, 127)));
}
}  // namespace

int SelectedChannelItem(float value, int itemCount)
{
    // Written as a negated comparison so that NaN also selects item 0.
    if (itemCount < 1 || !(value > 0.0f))
        return 0;
    // With 17 items, 0.5 gives 8.5 and so item 8, while 1.0 would give 17 and is held at 16.
    double const scaled = static_cast<double>(value) * itemCount;
    if (scaled >= itemCount - 1)
        return itemCount - 1;
    return static_cast<int>(scaled);
}

bool ChannelEnabled(int item, int channel)
{
    return item == 0 || item - 1 == channel;
}

bool IsBankSelect(int controller)
{
    return controller == 0 || controller == 32;
}

bool ScaledValue(MidiAssignment const& entry, double value, ParamValue const& current, float& result)
{
    double const minimum = Normalized(entry.mMin);
    double const maximum = Normalized(entry.mMax);
    if (entry.mRelative != 1)
    {
        result = static_cast<float>(minimum + (maximum - minimum) * value);
        return true;
    }
    if (!current.IsFloat())
        return false;
    // The middle position 0.5 adds nothing; with ends 0 and 1, a value of 0.75 adds 0.25.
    double const moved = (maximum - minimum) * (value - 0.5) + current.GetFloat();
    // An inverted range (minimum above maximum) is kept between its two ends as well.
    double const low = std::min(minimum, maximum);
    // std::clamp needs its bounds in order, and NaN would pass through it, hence the separate
    // test.
    double const high = std::max(minimum, maximum);
    result = static_cast<float>(std::isnan(moved) ? low : std::clamp(moved, low, high));
    return true;
}
}  // namespace MidiControllerMapping
}  // namespace WrapperLib
}  // namespace Velmara
