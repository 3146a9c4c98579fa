// The range selector from layout fragments: handle order, the grab distance, the hand-over
// between handles, values a host may hold out of order, and its picture over a child.

#include "GuiTestSupport.h"
#include "WidgetHarness.h"
#include "widgets/RangeSelector.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace Velmara::JuceVelmaraLib;
using namespace Velmara::JuceVelmaraLib::DeclarativeUI;
using namespace tavrin::test;

namespace
{
// Parameters 1 (Low) and 2 (High) over a child 200 wide at y 10.
struct Zone
{
    // Both parameters are filled in before the fragment is built, because the selector resolves
    // them by name and checks their values while it opens. Passing a different `extra` swaps the
    // order of the names, leaves them to the caller, or adds image attributes.
    explicit Zone(float low, float high, std::string const& extra = "param-id-start='Low' param-id-stop='High'")
    {
        model.Param(1).name = "Low";
        model.Param(1).value = low;
        model.Param(2).name = "High";
        model.Param(2).value = high;
        // The child's title has to be the selector's own title plus `_Child`, otherwise the build
        // fails. The child covers y 10 to 40, so samples taken at y 30 fall on it.
        layout = std::make_unique<LayoutFragment>(
            "<rangeselector title='Z' x='0' y='0' w='200' h='40' " + extra +
                "><smartcomponent title='Z_Child' x='0' y='10' w='200' h='30' bg-color='ffe0e0e0'/></rangeselector>",
            model, LayoutFragment::Options{200, 40, "", false});
    }
    RangeSelector& Z() const { return layout->Get<RangeSelector>("Z"); }

    // Member order matters here: log and model exist before the constructor body builds the
    // layout, so lines logged during the build are caught, and the layout is the first of the
    // three to be destroyed.
    WidgetLog log;
    FakeParameterModel model;
    std::unique_ptr<LayoutFragment> layout;
};
}  // namespace

// The grab distance is exclusive. With handles at 50 and 150, a press at 59 or 141 is 9 pixels
// away and grabs, while a press at 40 is exactly 10 away and does not. In the fourth row the
// handles stand at 100 and 104, so a press at 102 is equally far from both, and the lower one must
// win.
TEST(RangeSelector, PressPicksTheHandleWithinTenPixels)
{
    struct Row
    {
        float low, high;
        int x;
        bool dragging;
        unsigned id;
    };
    // Handles at x = 200 * value.
    const Row rows[] = {{0.25f, 0.75f, 100, false, 0}, {0.25f, 0.75f, 59, true, 1}, {0.25f, 0.75f, 141, true, 2},
                        {0.5f, 0.52f, 102, true, 1},   {0.25f, 0.75f, 40, false, 0}};
    for (Row const& row : rows)
    {
        SCOPED_TRACE(row.x);
        Zone zone(row.low, row.high);
        ASSERT_TRUE(zone.layout->Built()) << zone.layout->BuildError(zone.log);
        ScreenWindow window(zone.layout->Root());
        window.Press(zone.Z(), {row.x, 20});
        EXPECT_EQ(zone.Z().IsDragging(), row.dragging);
        // The dragged id is compared only while a drag is on; the 0 in the other rows is just a
        // filler.
        if (row.dragging)
            EXPECT_EQ(zone.Z().GetDraggedId(), row.id);
        window.Release(zone.Z(), {row.x, 20});
    }
}

// One mouse gesture has to become two separate parameter gestures once the low handle is pulled
// across the high one, which stands at x 100.
TEST(RangeSelector, LowPastHighHandsTheDragOver)
{
    Zone zone(0.25f, 0.5f);
    ASSERT_TRUE(zone.layout->Built()) << zone.layout->BuildError(zone.log);
    ScreenWindow window(zone.layout->Root());
    // Drops whatever was recorded while opening, since the call list is later compared as a whole.
    zone.model.ClearCalls();
    window.Press(zone.Z(), {50, 20});
    window.Move(zone.Z(), {80, 20});   // low to 0.4
    window.Move(zone.Z(), {140, 20});  // past high: high to 0.7, low keeps 0.4
    window.Release(zone.Z(), {140, 20});
    EXPECT_FLOAT_EQ(zone.model.Param(1).value, 0.4f);
    EXPECT_FLOAT_EQ(zone.model.Param(2).value, 0.7f);
    // Parameter 1 must be stopped before parameter 2 is started, and the crossing move sends no
    // further value for parameter 1. That is why low stays at 0.4 (80 / 200) while high takes 0.7
    // (140 / 200).
    EXPECT_EQ(zone.model.Calls(), (std::vector<std::string>{"start 1", "notify 1 0.400000", "stop 1", "start 2",
                                                            "notify 2 0.700000", "stop 2"}));
    EXPECT_TRUE(zone.log.Contains("Drag (Z: val = 0.7 for param 2")) << zone.log.Text();
}

// The attributes are given in reverse here, yet index 0 still belongs to the lower parameter id.
TEST(RangeSelector, HandlesFollowIdOrder)
{
    Zone zone(0.3f, 0.6f, "param-id-start='High' param-id-stop='Low'");
    ASSERT_TRUE(zone.layout->Built()) << zone.layout->BuildError(zone.log);
    EXPECT_EQ(zone.Z().GetParamIdFromIdx(0), 1u);  // the stop parameter has the lower id
    // The argument is a parameter id, not a handle index: id 1 holds 0.3, which gives 0.3 * 200 =
    // 60, whereas handle index 1 would give 120.
    EXPECT_FLOAT_EQ(zone.Z().ConvertParamValueToPositionX(1), 60.f);
}

// Bad host values do not stop the build. They are logged, and the handles open at corrected
// values.
TEST(RangeSelector, DescendingHostValuesOpenClampedAndLogged)
{
    Zone zone(0.8f, 0.3f);
    ASSERT_TRUE(zone.layout->Built()) << zone.layout->BuildError(zone.log);
    EXPECT_TRUE(zone.log.Contains("Value param 2 is lower than value param 1")) << zone.log.Text();
    // Handle 1 belongs to parameter 2, whose 0.3 is lifted to the 0.8 of the handle below it.
    EXPECT_FLOAT_EQ(zone.Z().HandleValue(1), 0.8f);
    Zone outside(-0.5f, 0.3f);
    ASSERT_TRUE(outside.layout->Built());
    EXPECT_TRUE(outside.log.Contains("Param Value should be normalized -0.500000")) << outside.log.Text();
    EXPECT_FLOAT_EQ(outside.Z().HandleValue(0), 0.f);
}

// The second row has no child either, but the text must still name the missing attribute. Errors
// are matched as substrings, so extra text around them does no harm.
TEST(RangeSelector, MissingChildOrAttributeFails)
{
    struct Row
    {
        std::string fragment;
        std::string error;
    };
    const Row rows[] = {
        {"<rangeselector title='Z' x='0' y='0' w='200' h='40' param-id-start='Low' param-id-stop='High'/>",
         "Midi Zone should have a keyboard child name Z_Child"},
        {"<rangeselector title='Z' x='0' y='0' w='200' h='40' param-id-start='Low'/>",
         "Attribute (param-id-stop) required not defined"},
    };
    for (Row const& row : rows)
    {
        WidgetLog log;
        FakeParameterModel model;
        model.Param(1).name = "Low";
        model.Param(2).name = "High";
        LayoutFragment layout(row.fragment, model);
        EXPECT_FALSE(layout.Built());
        EXPECT_NE(layout.BuildError(log).find(row.error), std::string::npos) << layout.BuildError(log);
    }
}

// The handles stand at x 50 and x 150, so x 20 lies outside the range and must be darkened, while
// x 100 lies inside it and must keep the child's own grey (0xe0 / 255, about 0.88 brightness).
TEST(RangeSelector, ShadingAndArrowsOverTheChild)
{
    Zone zone(0.25f, 0.75f);
    ASSERT_TRUE(zone.layout->Built()) << zone.layout->BuildError(zone.log);
    ScreenWindow window(zone.layout->Root());
    const juce::Image shot = window.Capture();
    EXPECT_FALSE(SavePngArtefact(shot, "range_selector").empty());
    const juce::Colour shaded = shot.getPixelAt(20, 30);
    const juce::Colour open = shot.getPixelAt(100, 30);
    EXPECT_LT(shaded.getBrightness(), open.getBrightness() - 0.1f);
    EXPECT_GT(open.getBrightness(), 0.8f);
    // The child is a neutral grey with equal red and blue, so a clear surplus of blue can only
    // come from the handle line.
    const juce::Colour line = shot.getPixelAt(50, 30);
    EXPECT_GT(line.getBlue(), line.getRed() + 60);  // the blue handle line
}

TEST(RangeSelector, HandleImagesOneOrTwo)
{
    // The frame fixtures are solid 24 x 24 images: f1 for handle 0, f2 for handle 1.
    const std::string one = std::string("selector-img-path1='") + fixture::kFramePrefix + "1.png'";
    const std::string two = one + " selector-img-path2='" + fixture::kFramePrefix + "2.png'";
    // Marks a column where the blue line is expected instead of an image colour. It has to differ
    // from the fixture colours, because the check branches on equality.
    const juce::uint32 kBlueLine = 0;
    struct Row
    {
        std::string images;
        float low, high;
        std::vector<std::pair<int, juce::uint32>> columns;  // x at y 30 -> colour (kBlueLine: the arrow's line)
    };
    // The samples sit one or two pixels inside the image edges, so a shifted image is noticed. An
    // image 24 wide hanging right of 50 covers 50 to 73, and one hanging left of 150 covers 126 to
    // 149.
    const Row rows[] = {
        // Handle 0's image hangs right of x 50; handle 1 is the blue arrow at x 150.
        {one, 0.25f, 0.75f, {{52, fixture::FrameColour(1)}, {72, fixture::FrameColour(1)}, {150, kBlueLine}}},
        // Handle 1's image hangs left of x 150, and no line is drawn.
        {two, 0.25f, 0.75f, {{52, fixture::FrameColour(1)}, {127, fixture::FrameColour(2)}, {148, fixture::FrameColour(2)}}},
        // At the right edge the image is kept inside: 176..199 rather than 190..213.
        {one, 0.95f, 1.f, {{177, fixture::FrameColour(1)}, {198, fixture::FrameColour(1)}}},
    };
    for (Row const& row : rows)
    {
        SCOPED_TRACE(row.images + " " + std::to_string(row.low));
        Zone zone(row.low, row.high, "param-id-start='Low' param-id-stop='High' " + row.images);
        ASSERT_TRUE(zone.layout->Built()) << zone.layout->BuildError(zone.log);
        ScreenWindow window(zone.layout->Root());
        const juce::Image shot = window.Capture();
        // The row index is computed from the address of `row`, so the loop must iterate by
        // reference; a copy would break the subtraction. It gives each row its own picture name.
        EXPECT_FALSE(SavePngArtefact(shot, "range_selector_images_" + std::to_string(&row - rows)).empty());
        for (auto const& [x, colour] : row.columns)
        {
            const juce::Colour seen = shot.getPixelAt(x, 30);
            if (colour == kBlueLine)
            {
                EXPECT_GT(seen.getBlue(), seen.getRed() + 60) << x << " " << seen.toDisplayString(true);
                continue;
            }
            // Each channel may be off by up to 8, which allows for small rendering differences but
            // still tells the fixtures apart from the grey child.
            const juce::Colour expected(colour);
            EXPECT_NEAR(seen.getRed(), expected.getRed(), 8) << x << " " << seen.toDisplayString(true);
            EXPECT_NEAR(seen.getGreen(), expected.getGreen(), 8) << x;
            EXPECT_NEAR(seen.getBlue(), expected.getBlue(), 8) << x;
        }
        // With two images no blue line stands at handle 1.
        if (row.images == two)
        {
            // This is the same point where the first row demands the blue line, so the two rows
            // together show that the second image replaces it.
            const juce::Colour at = shot.getPixelAt(150, 30);
            EXPECT_LE(at.getBlue(), at.getRed() + 20) << at.toDisplayString(true);
        }
    }
}
