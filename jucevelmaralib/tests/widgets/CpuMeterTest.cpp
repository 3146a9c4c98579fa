// The CPU meter as the layout makes it: its parameter read as a percentage, both bars and
// their gradients, the text, and a screenshot in a real window.

#include "DeclarativeUI/CpuMeter.h"
#include "GuiTestSupport.h"
#include "WidgetHarness.h"

#include <gtest/gtest.h>

#include <string>

using namespace Velmara::JuceVelmaraLib;
using namespace Velmara::JuceVelmaraLib::DeclarativeUI;
using namespace tavrin::test;

namespace
{
constexpr unsigned kCpu = 7;

// The 60 x 30 box fixes the positions checked below: the text in the left 28 columns, the bars in
// columns 32 to 41 and the image from column 30 on.
std::string MeterElement(std::string const& extra = "")
{
    return "<cpumeter title='Cpu' x='10' y='5' w='60' h='30' param='CPU' internal='1' " + extra + "/>";
}

// Whether the pixel is close to `expected` on every channel.
bool Near(juce::Colour actual, juce::Colour expected, int tolerance = 24)
{
    // The channels are widened to int before the subtraction, so a darker actual value gives a
    // negative difference and not a wrapped one. The tolerance covers colour only; alpha must be
    // fully opaque.
    return std::abs(actual.getRed() - expected.getRed()) <= tolerance &&
           std::abs(actual.getGreen() - expected.getGreen()) <= tolerance &&
           std::abs(actual.getBlue() - expected.getBlue()) <= tolerance && actual.getAlpha() == 0xff;
}
}  // namespace

TEST(CpuMeter, ValueAsPercentAndBars)
{
    FakeParameterModel model;
    model.Param(kCpu).name = "CPU";
    model.Param(kCpu).value = 0.f;
    LayoutFragment layout(MeterElement(), model);
    ASSERT_TRUE(layout.Built());
    CpuMeter& meter = layout.Get<CpuMeter>("Cpu");
    EXPECT_EQ(meter.getBounds(), juce::Rectangle<int>(10, 5, 60, 30));
    EXPECT_EQ(meter.GetShownValue(), 0);

    struct Row
    {
        float value;
        int shown;
        int bar;
    };
    // The percentage is cut, not rounded, and not clamped: 0.456 shows 45, 0.049 shows 4 and 1.5
    // shows 150. Only the bar is limited, to 0 to 22 rows; 45 percent of 22 is 9.9 and gives 9,
    // and 4 percent is 0.88 and gives 0.
    const Row rows[] = {{0.456f, 45, 9}, {1.f, 100, 22}, {-0.1f, -10, 0}, {1.5f, 150, 22}, {0.f, 0, 0},
                        {0.049f, 4, 0}};
    for (Row const& row : rows)
    {
        model.SetFromHost(kCpu, row.value);
        EXPECT_EQ(meter.GetShownValue(), row.shown) << row.value;
        EXPECT_EQ(CpuMeter::BarHeight(meter.GetShownValue()), row.bar) << row.value;
        const juce::Image image = PaintOffscreen(meter);
        // Both bars fill exactly rows 25 - bar to 24, nothing above.
        for (int x : {32, 36, 37, 41})
        {
            // A bar of 9 covers rows 16 to 24, so row 15 must be clear. With no bar at all the row
            // checked is 24, the lowest one.
            EXPECT_EQ(image.getPixelAt(x, 25 - row.bar - 1).getAlpha(), 0) << row.value << " x " << x;
            if (row.bar > 0)
            {
                EXPECT_EQ(image.getPixelAt(x, 25 - row.bar).getAlpha(), 0xff) << row.value << " x " << x;
            }
        }
        EXPECT_EQ(image.getPixelAt(42, 24).getAlpha(), 0) << row.value;
        // The text is drawn left of the bars.
        EXPECT_TRUE(AnyOpaquePixel(image, {0, 0, 28, 30})) << row.value;
    }
    // The model was only read: a meter never edits its parameter.
    EXPECT_TRUE(model.Calls().empty());
}

TEST(CpuMeter, GradientsRunFromTopToBottomOfFullBars)
{
    FakeParameterModel model;
    model.Param(kCpu).name = "CPU";
    LayoutFragment layout(MeterElement(), model);
    ASSERT_TRUE(layout.Built());
    CpuMeter& meter = layout.Get<CpuMeter>("Cpu");
    // The full value is needed so that row 3, the topmost row of a 22-row bar, is painted and
    // shows the upper end of the gradient.
    model.SetFromHost(kCpu, 1.f);
    const juce::Image image = PaintOffscreen(meter);
    // The sampled rows are the first and last of the bar, where a gradient may already be slightly
    // off its end colours, so the comparison allows a tolerance. Columns 34 and 39 are the middles
    // of the two bars.
    EXPECT_TRUE(Near(image.getPixelAt(34, 3), juce::Colour(255, 127, 39)));
    EXPECT_TRUE(Near(image.getPixelAt(34, 24), juce::Colour(145, 224, 250)));
    EXPECT_TRUE(Near(image.getPixelAt(39, 3), juce::Colour(255, 0, 0)));
    EXPECT_TRUE(Near(image.getPixelAt(39, 24), juce::Colour(19, 178, 230)));
}

TEST(CpuMeter, ImageRightOfTheText)
{
    FakeParameterModel model;
    model.Param(kCpu).name = "CPU";
    // At 0 both bars are empty. A higher bar could cover the image at (38, 15), which lies in a
    // column of the second bar.
    model.Param(kCpu).value = 0.f;
    LayoutFragment layout(MeterElement("bg-image='bitmap/button/Off.png'"), model);
    ASSERT_TRUE(layout.Built());
    CpuMeter& meter = layout.Get<CpuMeter>("Cpu");
    const juce::Image image = PaintOffscreen(meter);
    // The 24 x 24 disc stretched over (30, 0, 30, 30): its centre row is the off colour, the
    // text column stays clear of it.
    EXPECT_EQ(image.getPixelAt(38, 15).getARGB(), fixture::kOff);
    EXPECT_EQ(image.getPixelAt(2, 2).getAlpha(), 0);
}

TEST(CpuMeter, UnreadableParameterIsLoggedNotThrown)
{
    // A generator that has no controller to give stands in for a parameter that cannot be read. It
    // is declared before the meter, which is handed its address, and so outlives it.
    struct NoControllers : IParameterControllerGenerator
    {
        IParameterController* CreateParameterController(unsigned, SmartComponent*, IViewControlled*) const override
        {
            return nullptr;
        }
    } generator;
    WidgetLog log;
    CpuMeter meter("Cpu", &generator, kCpu);
    EXPECT_EQ(meter.getWidth(), 30);
    EXPECT_EQ(meter.getHeight(), 0);
    // The missing controller must not escape as an exception: the update leaves the shown value at
    // 0 and writes to the log.
    EXPECT_NO_THROW(meter.UpdateViewFromModel(kCpu));
    EXPECT_EQ(meter.GetShownValue(), 0);
    EXPECT_NE(log.Text().find("CpuMeter update failed"), std::string::npos);
}

TEST(CpuMeter, Screenshot)
{
    FakeParameterModel model;
    model.Param(kCpu).name = "CPU";
    LayoutFragment layout(MeterElement("bg-image='bitmap/button/Off.png'"), model, {120, 40, "", false});
    ASSERT_TRUE(layout.Built());
    layout.Root().mBgColour = juce::Colour(0xff202020);
    model.SetFromHost(kCpu, 0.456f);
    ScreenWindow window(layout.Root());
    const juce::Image shot = window.Capture();
    // The meter sits at (10, 5) in the window, hence the offsets. At 45 percent the bar covers
    // rows 16 to 24, so rows 17 and 24 are both inside it and row 15 is the first one above.
    EXPECT_EQ(shot.getPixelAt(10 + 34, 5 + 24).getARGB(), shot.getPixelAt(10 + 34, 5 + 17).getARGB());
    EXPECT_NE(shot.getPixelAt(10 + 34, 5 + 15).getARGB(), shot.getPixelAt(10 + 34, 5 + 17).getARGB());
    EXPECT_FALSE(window.Screenshot("cpumeter").empty());
}
