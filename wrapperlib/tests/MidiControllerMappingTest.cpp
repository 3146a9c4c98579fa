// Channel filter, bank select and scaling of MIDI controller values.

#include "Params/ParamValue.h"
#include "VST3/MidiControllerMapping.h"

#include <gtest/gtest.h>

namespace
{
using namespace Velmara::WrapperLib;
namespace mapping = Velmara::WrapperLib::MidiControllerMapping;

TEST(MidiControllerMapping, SelectedChannelItem)
{
    struct Case
    {
        float value;
        int items;
        int expected;
    };
    // The value is spread over the items and limited to the last one: 0.999 * 17 is 16.98 and
    // gives 16, while 1.0 would give 17 and is limited to 16. No items, a negative value and one
    // above 1 must also give a usable index.
    Case const cases[] = {
        {0.0f, 17, 0},       {3.0f / 17.0f, 17, 3}, {0.999f, 17, 16}, {1.0f, 17, 16},  // 1.0 is the last item
        {0.5f, 0, 0},        {0.7f, 1, 0},          {-0.2f, 17, 0},   {5.0f, 17, 16},
    };
    for (Case const& c : cases)
        EXPECT_EQ(mapping::SelectedChannelItem(c.value, c.items), c.expected) << c.value << " of " << c.items;
}

// Item 0 lets each channel through; any other item n stands for channel n - 1 only, so item 3
// passes channel index 2.
TEST(MidiControllerMapping, ChannelFilter)
{
    for (int channel = 0; channel < 16; ++channel)
    {
        EXPECT_TRUE(mapping::ChannelEnabled(0, channel));
        EXPECT_EQ(mapping::ChannelEnabled(3, channel), channel == 2) << channel;
        EXPECT_EQ(mapping::ChannelEnabled(16, channel), channel == 15) << channel;
    }
}

TEST(MidiControllerMapping, BankSelectControllers)
{
    // The range goes past the 128 ordinary controllers to take in aftertouch (128) and pitch bend
    // (129), which must not count as bank select.
    for (int cc = 0; cc < 130; ++cc)
        EXPECT_EQ(mapping::IsBankSelect(cc), cc == 0 || cc == 32) << cc;
}

TEST(MidiControllerMapping, Scaling)
{
    struct Case
    {
        char const* what;
        int relative, min, max;
        double value;
        float current;
        float expected;
    };
    // An absolute value runs from min to max: 0.5 in 0 to 64 gives 32 / 127, and with min above
    // max 0.3 becomes 0.7. A relative one moves the current value by its distance from 0.5, so
    // 0.75 turns 0.4 into 0.65, or 0.5 into 0.25 when inverted. The result is then limited to the
    // range, even if nothing moved: 0.1 is lifted to 64 / 127.
    Case const cases[] = {
        {"absolute full range", 0, 0, 127, 0.3, 0.9f, 0.3f},
        {"absolute full range top", 0, 0, 127, 1.0, 0.0f, 1.0f},
        {"absolute inverted", 0, 127, 0, 0.3, 0.0f, 0.7f},
        {"absolute inverted bottom", 0, 127, 0, 0.0, 0.5f, 1.0f},
        {"absolute part", 0, 0, 64, 0.5, 0.0f, 32.0f / 127.0f},
        {"relative centre keeps", 1, 0, 127, 0.5, 0.4f, 0.4f},
        {"relative adds a quarter", 1, 0, 127, 0.75, 0.4f, 0.65f},
        {"relative takes a quarter", 1, 0, 127, 0.25, 0.4f, 0.15f},
        {"relative clamped high", 1, 0, 127, 1.0, 0.8f, 1.0f},
        {"relative clamped low", 1, 0, 127, 0.0, 0.2f, 0.0f},
        {"relative clamped to part", 1, 0, 64, 1.0, 0.45f, 64.0f / 127.0f},
        {"relative below part minimum", 1, 64, 127, 0.5, 0.1f, 64.0f / 127.0f},
        {"relative inverted moves down", 1, 127, 0, 0.75, 0.5f, 0.25f},
        {"relative inverted clamped", 1, 127, 0, 0.0, 0.9f, 1.0f},
    };
    for (Case const& c : cases)
    {
        MidiAssignment entry;
        entry.mInUse = 1;
        entry.mParamId = 3;
        entry.mRelative = c.relative;
        entry.mMin = c.min;
        entry.mMax = c.max;
        // Lies outside the results expected here, so a call that returns true without writing is
        // caught.
        float result = -7.0f;
        ASSERT_TRUE(mapping::ScaledValue(entry, c.value, ParamValue(c.current), result)) << c.what;
        EXPECT_NEAR(result, c.expected, 1e-6) << c.what;
    }
}

TEST(MidiControllerMapping, RelativeNeedsAFloatTarget)
{
    MidiAssignment entry;
    entry.mInUse = 1;
    entry.mRelative = 1;
    // mMin keeps its default; with it the absolute 0.75 further down comes out unchanged.
    entry.mMax = 127;
    float result = -7.0f;
    // A relative move needs a number to start from, and a block of bytes has none. The absolute
    // case below never needs the current value, so the same target is accepted.
    EXPECT_FALSE(mapping::ScaledValue(entry, 0.75, ParamValue::ZeroedData(4), result));
    entry.mRelative = 0;
    EXPECT_TRUE(mapping::ScaledValue(entry, 0.75, ParamValue::ZeroedData(4), result));
    EXPECT_FLOAT_EQ(result, 0.75f);
}
}  // namespace
