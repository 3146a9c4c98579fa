/*
 * Renders SmartComponent objects into off-screen images and compares single pixels or areas with
 * the expected look. The tests set public look fields on a small component, paint it and read the
 * picture back, so no window is needed. The points are chosen so that one layer hides or reveals
 * the one below it: image and border over background, foreground over all. An expected value of 0
 * stands for a pixel that stayed fully transparent.
 */
#include "DeclarativeUI/SmartComponent.h"
#include "GuiTestSupport.h"

#include <gtest/gtest.h>

using namespace Velmara::JuceVelmaraLib::DeclarativeUI;
using tavrin::test::AnyOpaquePixel;
using tavrin::test::PaintOffscreen;
using tavrin::test::PixelAt;

namespace
{
constexpr juce::uint32 kRed = 0xffff0000;
constexpr juce::uint32 kGreen = 0xff00ff00;
constexpr juce::uint32 kBlue = 0xff0000ff;
constexpr juce::uint32 kYellow = 0xffffff00;

// A 40 x 20 component on a red background.
struct Painted : SmartComponent
{
    explicit Painted(const std::string& name = "c") : SmartComponent(name)
    {
        setSize(40, 20);
        mBgColour = juce::Colour(kRed);
    }
};

// Only the size of a sets the range, so both images need the same size; here both come from 40 x
// 20 components.
bool SameImage(const juce::Image& a, const juce::Image& b)
{
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                return false;
    return true;
}
}  // namespace

TEST(SmartComponentPaint, DrawBufferReplacesTheLookUntilReset)
{
    Painted c;
    juce::Graphics* g = c.GetGraphicsForPaint();
    ASSERT_NE(g, nullptr);
    g->fillAll(juce::Colour(kBlue));
    EXPECT_EQ(PixelAt(PaintOffscreen(c), 20, 10), kBlue);
    // Every call starts from a clear buffer.
    c.GetGraphicsForPaint();
    // The empty buffer still stands in for the normal look: 0 and not red shows that the
    // background is left out.
    EXPECT_EQ(PixelAt(PaintOffscreen(c), 20, 10), 0u);
    c.ResetDrawBuffers();
    EXPECT_EQ(PixelAt(PaintOffscreen(c), 20, 10), kRed);
}

TEST(SmartComponentPaint, BackgroundPlainAndRounded)
{
    Painted c;
    juce::Image plain = PaintOffscreen(c);
    EXPECT_EQ(PixelAt(plain, 0, 0), kRed);
    EXPECT_EQ(PixelAt(plain, 39, 19), kRed);
    c.mRoundedCorners = true;
    c.mRoundedCornersSize = 8.f;
    juce::Image rounded = PaintOffscreen(c);
    // With corners of 8, the middle of pixel (0, 0) lies about 10.6 from the arc's centre at (8,
    // 8), so it stays outside the shape.
    EXPECT_EQ(PixelAt(rounded, 0, 0), 0u);
    EXPECT_EQ(PixelAt(rounded, 20, 10), kRed);
}

TEST(SmartComponentPaint, ImageIsStretchedOverTheBackground)
{
    Painted c;
    // The source is 2 x 2 and the points read lie in opposite quarters, so both are green only if
    // the image is scaled up to the component.
    c.mBgImage = juce::Image(juce::Image::ARGB, 2, 2, true);
    c.mBgImage.clear(c.mBgImage.getBounds(), juce::Colour(kGreen));
    const juce::Image image = PaintOffscreen(c);
    EXPECT_EQ(PixelAt(image, 5, 5), kGreen);
    EXPECT_EQ(PixelAt(image, 34, 14), kGreen);
}

TEST(SmartComponentPaint, BorderOnTheEdges)
{
    Painted c;
    c.mBorder = true;
    c.mBorderColour = juce::Colour(kYellow);
    const juce::Image image = PaintOffscreen(c);
    EXPECT_EQ(PixelAt(image, 0, 0), kYellow);
    EXPECT_EQ(PixelAt(image, 39, 19), kYellow);
    EXPECT_EQ(PixelAt(image, 1, 1), kRed);
    // A transparent border colour draws nothing visible.
    c.mBorderColour = juce::Colours::transparentWhite;
    EXPECT_EQ(PixelAt(PaintOffscreen(c), 0, 0), kRed);
}

TEST(SmartComponentPaint, LayoutInfoOutlinesAllButTheRoot)
{
    for (const auto& [name, outlined] : {std::pair{"c", true}, {"RootWindow", false}})
    {
        Painted c(name);
        c.mBgColour = juce::Colours::transparentWhite;
        c.mOptions = kOptionShowLayoutInfo;
        const juce::Image image = PaintOffscreen(c);
        // The background is transparent here, so an opaque corner can only come from the layout
        // outline.
        EXPECT_EQ(image.getPixelAt(0, 0).getAlpha() == 0xff, outlined) << name;
        EXPECT_EQ(AnyOpaquePixel(image, {10, 4, 20, 12}), outlined) << name;  // the name in the middle
    }
}

TEST(SmartComponentPaint, TextUpperCaseReachesTheRightEdge)
{
    auto draw = [](const char* text, int uppercase) {
        Painted c;
        c.mBgColour = juce::Colours::transparentWhite;
        c.mText = text;
        c.mUppercase = uppercase;
        c.mTextX = 20;
        c.mTextColour = juce::Colours::black;
        c.mTextJustification = juce::Justification::centredRight;
        return PaintOffscreen(c);
    };
    const juce::Image upper = draw("abc", 1);
    EXPECT_TRUE(SameImage(upper, draw("ABC", 0)));
    // Guards the comparison above: equal pictures would also come out if the flag, or the text
    // itself, changed nothing.
    EXPECT_FALSE(SameImage(upper, draw("abc", 0)));
    // x from 20 to the component's right edge: the right-justified text ends near 40.
    EXPECT_TRUE(AnyOpaquePixel(upper, {34, 0, 6, 20}));
    EXPECT_FALSE(AnyOpaquePixel(upper, {0, 0, 20, 20}, 0));

    Painted hidden;
    hidden.mBgColour = juce::Colours::transparentWhite;
    hidden.mText = "abc";
    hidden.mTextDisplay = false;
    EXPECT_FALSE(AnyOpaquePixel(PaintOffscreen(hidden), {0, 0, 40, 20}, 0));
}

TEST(SmartComponentPaint, ForegroundCoversEverything)
{
    Painted c;
    c.mText = "abc";
    c.mFgColour = juce::Colour(kBlue).withAlpha(0.5f);
    const juce::Image image = PaintOffscreen(c);
    // Blue at half alpha over red gives about 0x80 in each of the two channels; the limit 0x60
    // leaves room for rounding.
    const juce::Colour pixel = image.getPixelAt(2, 2);
    EXPECT_GT(pixel.getRed(), 0x60);
    EXPECT_GT(pixel.getBlue(), 0x60);
    c.mFgColour = juce::Colour(kBlue);
    c.mRoundedCorners = true;
    c.mRoundedCornersSize = 8.f;
    const juce::Image rounded = PaintOffscreen(c);
    EXPECT_EQ(PixelAt(rounded, 20, 10), kBlue);
    EXPECT_EQ(PixelAt(rounded, 0, 0), 0u);
}
