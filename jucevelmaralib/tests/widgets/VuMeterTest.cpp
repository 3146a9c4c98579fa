// The level meter from layout fragments: its scale, the peak mode's jump and fall (and its
// silence once resting), the plain mode, the unscaled image from the bottom or from the
// left, the required image, and its picture.

#include "GuiTestSupport.h"
#include "WidgetHarness.h"
#include "widgets/VuMeter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace Velmara::JuceVelmaraLib;
using namespace Velmara::JuceVelmaraLib::DeclarativeUI;
using namespace tavrin::test;

namespace
{
constexpr unsigned kLevel = 3;

// A meter "M" bound to the parameter "Level" (id kLevel) at `value`, 10 x 100 over the
// fixture's row-coded image, with `attributes` added.
struct Meter
{
    // Does not check the build, so that the error tests can construct a meter that fails and read
    // its message. The other tests must assert Built() before they call M().
    explicit Meter(std::string const& attributes, float value = 0.f)
    {
        model.Param(kLevel).name = "Level";
        model.Param(kLevel).value = value;
        layout = std::make_unique<LayoutFragment>("<vumeter title='M' param='Level' x='0' y='0' w='10' h='100' " +
                                                      attributes + "/>",
                                                  model, LayoutFragment::Options{10, 100, "", false});
    }
    VuMeter& M() const { return layout->Get<VuMeter>("M"); }

    WidgetLog log;
    FakeParameterModel model;
    std::unique_ptr<LayoutFragment> layout;
};

// Which image row each meter row shows: the row index, or -1 for the black background.
std::vector<int> RowsShown(juce::Image const& image, int x)
{
    // The image is drawn unscaled, so meter row y can show only image row y or the background. Any
    // other colour becomes -2, which no expectation contains, so a shifted or blended row fails.
    std::vector<int> rows;
    for (int y = 0; y < image.getHeight(); ++y)
    {
        const juce::uint32 pixel = PixelAt(image, x, y);
        rows.push_back(pixel == 0xff000000u ? -1 : pixel == fixture::MeterRowColour(y) ? y : -2);
    }
    return rows;
}
}  // namespace

TEST(VuMeter, CubeRootDecibelScale)
{
    struct Row
    {
        float amplitude;
        float level;
    };
    // The ends matter as much as the curve: zero, negative, tiny and NaN input must all give 0,
    // and anything too loud is held at 1. A NaN passed through would fail the comparison, as it is
    // near to nothing.
    const Row rows[] = {{0.001f, 0.1508f}, {0.01f, 0.2241f}, {0.1f, 0.3286f}, {0.5f, 0.4612f},
                        {1.f, 0.7308f},    {1.5f, 0.9562f},  {0.f, 0.f},      {1e-7f, 0.f},
                        {-1.f, 0.f},       {2.5f, 1.f},      {1e9f, 1.f},     {std::numeric_limits<float>::quiet_NaN(), 0.f}};
    for (Row const& row : rows)
        EXPECT_NEAR(VuMeter::MapSignalToVumeter(row.amplitude), row.level, 1e-4f) << row.amplitude;
}

TEST(VuMeter, PeakModeJumpsFallsInTenStepsAndThenRests)
{
    struct Row
    {
        const char* what;
        std::vector<float> samples;  // the parameter at each tick
        std::vector<float> levels;   // the level after it
        // One past the tick that reaches 0: after a peak the level is 0 at index 9, the tick at
        // index 10 still asks for a repaint, and from index 11 on the meter rests.
        int lastRepaint;             // ticks after this index ask for no repaint
    };
    const std::vector<float> silence(12, 0.f);
    std::vector<float> peak{1.f};
    peak.insert(peak.end(), silence.begin(), silence.end());
    // The tick that takes a peak already falls by one of ten steps: 1 maps to 0.7308, and nine
    // tenths of it is 0.6577, then eight tenths 0.5846. A steady 1 restarts each time and so stays
    // at 0.6577. A 0.5 maps to 0.4612, below the 0.5846 still shown, so the fall from 1 goes on to
    // seven tenths, 0.5116.
    const Row rows[] = {
        {"one peak of 1", peak,
         {0.6577f, 0.5846f, 0.5116f, 0.4385f, 0.3654f, 0.2923f, 0.2192f, 0.1462f, 0.0731f, 0.f, 0.f, 0.f, 0.f}, 10},
        {"steady 1", {1.f, 1.f, 1.f, 1.f, 1.f}, {0.6577f, 0.6577f, 0.6577f, 0.6577f, 0.6577f}, 4},
        {"a higher sample restarts the fall", {0.5f, 0.f, 1.f, 0.f}, {0.4151f, 0.3690f, 0.6577f, 0.5846f}, 3},
        {"a lower sample does not", {1.f, 0.f, 0.5f}, {0.6577f, 0.5846f, 0.5116f}, 2},
        {"silence from the start", {0.f, 0.f, 0.f}, {0.f, 0.f, 0.f}, 0},  // the counter starts at 0: one step
    };
    for (Row const& row : rows)
    {
        SCOPED_TRACE(row.what);
        Meter built(std::string("fg-image='") + fixture::kMeterImage + "'");
        ASSERT_TRUE(built.layout->Built()) << built.layout->BuildError(built.log);
        VuMeter& m = built.M();
        for (size_t tick = 0; tick < row.samples.size(); ++tick)
        {
            // The value is set without notifying, and the tick is made by hand. No messages are
            // pumped in this loop, so the meter's own timer cannot add ticks between the steps.
            built.model.Param(kLevel).value = row.samples[tick];
            const bool repainted = m.RepaintMeterIfNeeded();
            EXPECT_NEAR(m.GetLevel(), row.levels[tick], 1e-4f) << "tick " << tick;
            EXPECT_EQ(repainted, static_cast<int>(tick) <= row.lastRepaint) << "tick " << tick;
            if (static_cast<int>(tick) >= 10)
            {
                // The tolerance above would accept a small remainder; here the level must have
                // come to a true zero.
                EXPECT_EQ(m.GetLevel(), 0.f) << "tick " << tick;  // exactly
            }
        }
    }
}

TEST(VuMeter, PlainModeShowsTheNormalisedValue)
{
    Meter meter(std::string("fg-image='") + fixture::kMeterImage + "' go-back-to-zero='0'");
    ASSERT_TRUE(meter.layout->Built()) << meter.layout->BuildError(meter.log);
    VuMeter& m = meter.M();
    EXPECT_FALSE(m.IsGoingBackToZero());
    // The parameter's own value is the level in this mode; the decibel curve of the peak mode
    // would give a different number.
    meter.model.SetFromHost(kLevel, 0.25f);
    EXPECT_FLOAT_EQ(m.GetLevel(), 0.25f);  // no curve
    meter.model.SetFromHost(kLevel, 0.25f);
    PumpMessages(100);  // no timer: nothing decays
    EXPECT_FLOAT_EQ(m.GetLevel(), 0.25f);
    // A level of 0.25 on 100 rows shows the bottom 25, rows 75 to 99, with 75 background rows
    // above.
    std::vector<int> quarter(75, -1);
    for (int y = 75; y < 100; ++y)
        quarter.push_back(y);
    EXPECT_EQ(RowsShown(PaintOffscreen(m), 5), quarter);
}

TEST(VuMeter, DrawsTheUnscaledImageFromTheBottomOrTheLeft)
{
    struct Row
    {
        const char* attributes;
        float value;
        int firstRow;     // vertical: the first image row shown
        int columns;      // horizontal: the columns shown
    };
    // A partly covered row is drawn whole: 0.4612 of 100 rows is 46.12, so 47 rows show, the first
    // being 100 - 47 = 53. Vertical rows are judged by firstRow alone and horizontal ones by
    // columns alone, where 0.5 of 10 gives 5.
    const Row rows[] = {
        {"", 0.4612f, 53, 10},  // the bottom 47 rows
        {"", 1.f, 0, 10},
        {"", 0.f, 100, 0},
        {"horizontal='1'", 0.5f, 0, 5},
        {"horizontal='1'", 0.f, 100, 0},
    };
    for (Row const& row : rows)
    {
        SCOPED_TRACE(std::string(row.attributes) + " " + std::to_string(row.value));
        Meter meter(std::string("fg-image='") + fixture::kMeterImage + "' go-back-to-zero='0' " + row.attributes);
        ASSERT_TRUE(meter.layout->Built()) << meter.layout->BuildError(meter.log);
        meter.model.SetFromHost(kLevel, row.value);
        const juce::Image shot = PaintOffscreen(meter.M());
        for (int x = 0; x < 10; ++x)
        {
            const std::vector<int> shown = RowsShown(shot, x);
            for (int y = 0; y < 100; ++y)
            {
                // Every pixel is checked, so the image must neither spill over its edge nor leave
                // gaps before it.
                const bool drawn = meter.M().IsVertical() ? y >= row.firstRow : x < row.columns;
                ASSERT_EQ(shown[static_cast<size_t>(y)], drawn ? y : -1) << "x " << x << " y " << y;
            }
        }
    }
}

TEST(VuMeter, AttributesAndTheirErrors)
{
    {
        Meter meter("fg-image='bitmap/meter/meter.png'");
        ASSERT_TRUE(meter.layout->Built()) << meter.layout->BuildError(meter.log);
        EXPECT_TRUE(meter.M().IsVertical());
        EXPECT_TRUE(meter.M().IsGoingBackToZero());
        // An opaque component promises JUCE to fill its whole area, as nothing behind it is
        // painted; the black pixels found by RowsShown are the meter's own background.
        EXPECT_TRUE(meter.M().isOpaque());
    }
    struct Row
    {
        std::string attributes;
        std::string error;  // the whole message before the source tail
    };
    const Row rows[] = {
        {"", "Attribute (fg-image) required not defined"},
        {"fg-image='bitmap/meter/meter.png' horizontal='yes'",
         "Invalid argument for attribute horizontal in node vumeter: required 0 or 1"},
    };
    for (Row const& row : rows)
    {
        Meter meter(row.attributes);
        EXPECT_FALSE(meter.layout->Built());
        // The opening bracket belongs to the source tail that follows the message, so it pins the
        // end of the message as well as its start.
        EXPECT_EQ(meter.layout->BuildError(meter.log).rfind(row.error + "(", 0), 0u) << meter.layout->BuildError(meter.log);
    }
}

TEST(VuMeter, AMultiParameterBindingShowsItsFirstParameter)
{
    WidgetLog log;
    FakeParameterModel model;
    // PARAM_IDX runs from 2 to 3, so the binding finds its parameters by the names amp2 and amp3;
    // ids 20 and 30 differ from these numbers to keep index and id apart.
    model.Param(20).name = "amp2";
    model.Param(30).name = "amp3";
    LayoutFragment layout(std::string("<vumeter title='M' x='0' y='0' w='10' h='100' fg-image='") +
                              fixture::kMeterImage +
                              "' go-back-to-zero='0' multi-param='ampPARAM_IDX' param-idx-min='2' param-idx-max='3'/>",
                          model, {10, 100, "<constants><string name='PARAM_IDX' value='0'/></constants>", false});
    ASSERT_TRUE(layout.Built()) << layout.BuildError(log);
    VuMeter& m = layout.Get<VuMeter>("M");
    // The range names two parameters, yet the meter binds just one, so the later change of
    // parameter 30 must leave its level alone.
    EXPECT_EQ(m.GetParamCount(), 1u);
    model.SetFromHost(20, 0.75f);
    EXPECT_FLOAT_EQ(m.GetLevel(), 0.75f);
    model.SetFromHost(30, 0.1f);
    EXPECT_FLOAT_EQ(m.GetLevel(), 0.75f);
}

TEST(VuMeter, PictureOfThreeMeters)
{
    FakeParameterModel model;
    WidgetLog log;
    model.Param(1).name = "A";
    model.Param(1).value = 0.5f;  // peak mode: 0.4612 at the peak
    model.Param(2).name = "B";
    model.Param(2).value = 0.4612f;
    model.Param(3).name = "C";
    model.Param(3).value = 0.6f;
    const std::string image = std::string("fg-image='") + fixture::kMeterImage + "'";
    LayoutFragment layout("<vumeter title='A' param='A' x='10' y='10' w='10' h='100' " + image + "/>"
                          "<vumeter title='B' param='B' x='30' y='10' w='10' h='100' go-back-to-zero='0' " + image +
                              "/>"
                          "<vumeter title='C' param='C' x='50' y='45' w='100' h='10' horizontal='1' "
                          "go-back-to-zero='0' " + image + "/>",
                          model, LayoutFragment::Options{160, 120, "", false});
    ASSERT_TRUE(layout.Built()) << layout.BuildError(log);
    model.SetFromHost(2, 0.4612f);
    model.SetFromHost(3, 0.6f);
    ScreenWindow window(layout.Root());
    // A is in peak mode and its level comes from timer ticks, so it rises above 0 only once the
    // window is up and messages are pumped.
    ASSERT_TRUE(PumpUntil([&] { return layout.Get<VuMeter>("A").GetLevel() > 0.f; }, 2000));
    juce::Image shot;
    // Captured again on each try, since the first pictures may be taken before the meters are
    // painted. B starts at y 10 and shows rows from 53 on, so row 60 is coloured and row 50 black.
    // C is 100 wide, but 0.6 counts against the image's 10 columns, so column 1 is drawn and
    // column 8 is not.
    auto shows = [&] {
        shot = window.Capture();
        return PixelAt(shot, 35, 10 + 60) == fixture::MeterRowColour(60) &&  // B: the bottom 47 rows
               PixelAt(shot, 35, 10 + 50) == 0xff000000u &&
               PixelAt(shot, 51, 45 + 5) == fixture::MeterRowColour(5) &&  // C: 6 of the 10 columns
               PixelAt(shot, 50 + 8, 45 + 5) == 0xff000000u;
    };
    EXPECT_TRUE(PumpUntil(shows, 3000));
    EXPECT_FALSE(window.Screenshot("vumeter").empty());
}
