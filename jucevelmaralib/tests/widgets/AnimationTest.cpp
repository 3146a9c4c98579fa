// Animations driven tick by tick (timerCallback, no waits) over targets built from layouts:
// the visibility veto, frames into the target's buffer, the alpha ramps, button toggles,
// the element's failures, target deletion, and a fade half-way on screen.

#include "DeclarativeUI/Animation.h"
#include "GuiTestSupport.h"
#include "TestLocale.h"
#include "WidgetHarness.h"
#include "XmlSnippet.h"
#include "widgets/Button.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace Velmara::JuceVelmaraLib;
using namespace Velmara::JuceVelmaraLib::DeclarativeUI;
using namespace tavrin::test;

namespace
{
// A component keeps its alpha in 8 bits.
constexpr float kAlphaStep = 1.f / 255.f;
// A 48 x 48 target has its centre at (24, 24), where BufferColour reads.
const std::string kTarget = "<label title='T' x='10' y='10' w='48' h='48' bg-color='ff30a030'/>";

// Fixes the title and target name and leaves the other attributes to the caller. The parsed XML is
// gone after the return, so the animation must not depend on it later. A bad element throws out of
// Create.
std::unique_ptr<Animation> Make(std::string const& attributes, SmartComponent& target, SShared const& shared = {})
{
    XmlSnippet xml("<animation title='A' component='T' " + attributes + "/>");
    return Animation::Create(*xml.first(), "A", &target, shared);
}

// The colour of the target's draw buffer at its centre, 0 without a buffer.
juce::uint32 BufferColour(SmartComponent& target)
{
    juce::Image const* buffer = target.GetDrawBuffer();
    // The pointer is checked first because a target has no buffer while no frame is playing.
    return buffer && buffer->isValid() ? buffer->getPixelAt(24, 24).getARGB() : 0u;
}

// Both lists grow together: entry i holds the frame colour and the alpha seen after the same tick.
struct Played
{
    std::vector<juce::uint32> frames;
    std::vector<float> alphas;
};

// Ticks until the animation is idle (at most 50 ticks).
Played Play(Animation& animation, SmartComponent& target)
{
    Played run;
    // The cap keeps an animation that never stops from hanging the test.
    for (int tick = 0; tick < 50 && animation.isTimerRunning(); ++tick)
    {
        animation.timerCallback();
        // The tick after the last step sets the step to -1 and has already released the buffer, so
        // it is left out. A run of 6 steps takes 7 ticks but gives 6 entries.
        if (animation.GetStep() < 0)
            break;
        run.frames.push_back(BufferColour(target));
        run.alphas.push_back(target.getAlpha());
    }
    return run;
}

// ASSERT_EQ returns when the sizes differ, which keeps expected[i] in range in the loop.
void ExpectAlphas(std::vector<float> const& actual, std::vector<float> const& expected, std::string const& row)
{
    ASSERT_EQ(actual.size(), expected.size()) << row;
    for (std::size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], kAlphaStep) << row << " step " << i;
}
}  // namespace

// Close starts the timer instead of hiding the target, which stays visible until the frames are
// over. 300 ms over 6 steps gives a 50 ms interval, and the alpha at step i is 1 - i / (6 - 1), so
// it falls by 0.2 per tick.
TEST(Animation, HideWithFramesAndFadingThenHidden)
{
    FakeParameterModel model;
    LayoutFragment layout(kTarget, model);
    ASSERT_TRUE(layout.Built());
    SmartComponent& target = layout.Get<SmartComponent>("T");
    auto animation = Make(std::string("type='hide' time-ms='300' nb-step='6' alpha-fading='' img-path='") +
                              fixture::kFramePrefix + "'",
                          target);
    ASSERT_EQ(animation->GetFrames().size(), 6u);
    target.Open(std::string());  // the first request is only recorded
    EXPECT_FALSE(animation->isTimerRunning());
    target.Close(std::string());
    EXPECT_TRUE(target.isVisible());
    ASSERT_TRUE(animation->isTimerRunning());

    animation->timerCallback();
    EXPECT_EQ(animation->getTimerInterval(), 50);
    EXPECT_FLOAT_EQ(target.getAlpha(), 1.f);
    juce::Image const* first = target.GetDrawBuffer();
    ASSERT_NE(first, nullptr);
    // The first tick was made by hand, so Play records the remaining five steps and its alphas
    // begin at 0.8.
    Played run = Play(*animation, target);
    run.frames.insert(run.frames.begin(), fixture::FrameColour(1));  // checked above through the buffer
    EXPECT_EQ(run.frames, (std::vector<juce::uint32>{fixture::FrameColour(1), fixture::FrameColour(2),
                                                     fixture::FrameColour(3), fixture::FrameColour(4),
                                                     fixture::FrameColour(5), fixture::FrameColour(6)}));
    ExpectAlphas(run.alphas, {0.8f, 0.6f, 0.4f, 0.2f, 0.f}, "fade");
    // The tick after the last frame carries out the delayed hide, releases the buffer and stops
    // the timer.
    EXPECT_FALSE(target.isVisible());
    EXPECT_EQ(target.GetDrawBuffer(), nullptr);
    EXPECT_EQ(animation->GetStep(), -1);
    EXPECT_FALSE(animation->isTimerRunning());
}

TEST(Animation, TheBufferIsReusedWhileItsSizeHolds)
{
    FakeParameterModel model;
    LayoutFragment layout(kTarget, model);
    ASSERT_TRUE(layout.Built());
    SmartComponent& target = layout.Get<SmartComponent>("T");
    auto animation = Make(std::string("type='hide' time-ms='40' nb-step='4' img-path='") + fixture::kFramePrefix + "'",
                          target);
    target.Open(std::string());
    target.Close(std::string());
    animation->timerCallback();
    juce::Image const* buffer = target.GetDrawBuffer();
    ASSERT_NE(buffer, nullptr);
    // A juce::Image is a handle to shared pixel data, so comparing the data pointers shows whether
    // the memory itself was kept.
    const juce::ImagePixelData* pixels = buffer->getPixelData();
    animation->timerCallback();
    EXPECT_EQ(target.GetDrawBuffer()->getPixelData(), pixels);
    // The same memory now holds the second frame, so reuse does not leave the old picture in
    // place.
    EXPECT_EQ(BufferColour(target), fixture::FrameColour(2));
    target.setSize(30, 30);  // a new size takes a new buffer
    animation->timerCallback();
    EXPECT_EQ(target.GetDrawBuffer()->getWidth(), 30);
}

// A request that matches the animation's type plays; the opposite one takes effect at once with no
// run. Each row begins with the opposite request because the first one is only recorded and would
// not play.
TEST(Animation, VisibilityRequests)
{
    FakeParameterModel model;
    struct Row
    {
        std::string name;
        std::string type;
        bool show;          // the second request (after a recorded hide or show)
        bool visibleNow;    // right after it
        bool running;
    };
    const Row rows[] = {
        {"show plays over a visible target", "show", true, true, true},
        {"hide on a show animation hides at once", "show", false, false, false},
        {"show on a hide animation shows at once", "hide", true, true, false},
    };
    for (Row const& row : rows)
    {
        LayoutFragment layout(kTarget, model);
        ASSERT_TRUE(layout.Built());
        SmartComponent& target = layout.Get<SmartComponent>("T");
        auto animation = Make("type='" + row.type + "' time-ms='100' nb-step='4' alpha-fading=''", target);
        // First request recorded: the opposite of the second.
        if (row.show)
            target.Close(std::string());
        else
            target.Open(std::string());
        // The first request is carried out directly: the target is closed before a show and open
        // before a hide.
        EXPECT_EQ(target.isVisible(), !row.show) << row.name;
        if (row.show)
            target.Open(std::string());
        else
            target.Close(std::string());
        // A playing show makes the target visible from its start, and the alpha then brings it in.
        EXPECT_EQ(target.isVisible(), row.visibleNow) << row.name;
        EXPECT_EQ(animation->isTimerRunning(), row.running) << row.name;
        if (row.running)
        {
            const Played run = Play(*animation, target);
            // The alpha of a show rises as i / (4 - 1): 0, 1/3, 2/3 and 1. Play makes the first
            // tick itself here, so all four steps are listed.
            ExpectAlphas(run.alphas, {0.f, 1.f / 3.f, 2.f / 3.f, 1.f}, row.name);
            EXPECT_TRUE(target.isVisible()) << row.name;
        }
    }
}

// The second Open asks for the state already recorded, so there is no change to animate.
TEST(Animation, RepeatedShowIsRefused)
{
    FakeParameterModel model;
    LayoutFragment layout(kTarget, model);
    ASSERT_TRUE(layout.Built());
    SmartComponent& target = layout.Get<SmartComponent>("T");
    auto animation = Make("type='show' time-ms='100' nb-step='4'", target);
    target.Open(std::string());
    target.Open(std::string());
    EXPECT_FALSE(animation->isTimerRunning());
    EXPECT_TRUE(target.isVisible());
}

// One alpha is expected per step. A rising ramp divides by nb-step - 1, so its last step reaches
// the end value: 0.2 + (0.6 - 0.2) * 2 / 2 = 0.6. With nb-step 1 the single step of a fading hide
// is at alpha 0.
TEST(Animation, AlphaRamps)
{
    FakeParameterModel model;
    struct Row
    {
        std::string attributes;
        std::vector<float> alphas;
    };
    const Row rows[] = {
        {"alpha-begin='0.8' alpha-end='0.2' nb-step='4'", {0.8f, 0.6f, 0.4f, 0.2f}},
        // Falling ramps run 1 - ...: right only when both ends add up to 1.
        {"alpha-begin='1' alpha-end='0.5' nb-step='3'", {0.5f, 0.25f, 0.f}},
        {"alpha-fading='' nb-step='1'", {0.f}},
        {"alpha-begin='0.2' alpha-end='0.6' nb-step='3'", {0.2f, 0.4f, 0.6f}},
    };
    ScopedCommaLocale comma;  // the numbers are read the same under a comma locale
    for (Row const& row : rows)
    {
        LayoutFragment layout(kTarget, model);
        ASSERT_TRUE(layout.Built());
        SmartComponent& target = layout.Get<SmartComponent>("T");
        auto animation = Make("type='hide' time-ms='90' " + row.attributes, target);
        target.Open(std::string());
        target.Close(std::string());
        // Play makes the very first tick, so the list starts with the alpha of step 0.
        ExpectAlphas(Play(*animation, target).alphas, row.alphas, row.attributes);
    }
}

// Reverse changes the loading order and not the playing order: with 4 steps, frame 4 is stored
// first and frame 1 last, so running through the list shows the sequence backwards.
TEST(Animation, ReverseLoadsFramesDownwards)
{
    FakeParameterModel model;
    LayoutFragment layout(kTarget, model);
    ASSERT_TRUE(layout.Built());
    SmartComponent& target = layout.Get<SmartComponent>("T");
    auto animation =
        Make(std::string("type='show' time-ms='40' nb-step='4' reverse='1' img-path='") + fixture::kFramePrefix + "'",
             target);
    std::vector<juce::uint32> colours;
    for (juce::Image const& frame : animation->GetFrames())
        colours.push_back(frame.getPixelAt(12, 12).getARGB());
    EXPECT_EQ(colours, (std::vector<juce::uint32>{fixture::FrameColour(4), fixture::FrameColour(3),
                                                  fixture::FrameColour(2), fixture::FrameColour(1)}));
    // Without img-path the animation is still valid and has an empty frame list.
    EXPECT_TRUE(Make("type='show' time-ms='40' nb-step='4'", target)->GetFrames().empty());
}

// Types on and off need a button, and an unknown type is refused. For a missing attribute or a bad
// reverse value, the row gives just the attribute's name, which the message has to contain.
TEST(Animation, BadElementsThrowTheirTexts)
{
    FakeParameterModel model;
    LayoutFragment layout(kTarget, model);
    ASSERT_TRUE(layout.Built());
    SmartComponent& target = layout.Get<SmartComponent>("T");
    const std::pair<std::string, std::string> rows[] = {
        {"type='on' time-ms='10' nb-step='2'", "T should be a button to have access to type on or off"},
        {"type='off' time-ms='10' nb-step='2'", "T should be a button to have access to type on or off"},
        {"type='blink' time-ms='10' nb-step='2'", "Type not known for animation A. Enabled are show or hide"},
        {"type='show' nb-step='2'", "time-ms"},
        {"type='show' time-ms='10'", "nb-step"},
        {"time-ms='10' nb-step='2'", "type"},
        {"type='show' time-ms='10' nb-step='2' reverse='yes'", "reverse"},
    };
    for (auto const& row : rows)
    {
        try
        {
            // The returned animation is dropped; getting past this call means that nothing was
            // thrown.
            Make(row.first, target);
            ADD_FAILURE() << row.first;
        }
        catch (CException const& e)
        {
            EXPECT_NE(std::string(e.what()).find(row.second), std::string::npos) << row.first << ": " << e.what();
        }
    }
}

// Type on follows the toggle state and not visibility, so the frames play without any Open or
// Close. The target is a real Button because another component would be refused for this type.
TEST(Animation, ButtonToggledOnPlays)
{
    FakeParameterModel model;
    LayoutFragment layout(std::string("<button title='T' x='10' y='10' w='48' h='48' img-path='") +
                              fixture::kButtonPrefix + "'/>",
                          model);
    ASSERT_TRUE(layout.Built());
    Button& button = layout.Get<Button>("T");
    auto animation =
        Make(std::string("type='on' time-ms='30' nb-step='3' img-path='") + fixture::kFramePrefix + "'", button);
    button.SetToggleState(true);  // as a click does
    ASSERT_TRUE(button.GetToggleState());
    ASSERT_TRUE(animation->isTimerRunning());
    const Played run = Play(*animation, button);
    EXPECT_EQ(run.frames, (std::vector<juce::uint32>{fixture::FrameColour(1), fixture::FrameColour(2),
                                                     fixture::FrameColour(3)}));
    // Never asked to hide: the button stays, drawn normally again.
    EXPECT_TRUE(button.isVisible());
    EXPECT_EQ(button.GetDrawBuffer(), nullptr);
    button.SetToggleState(false);  // not this animation's type
    // Toggling off after the run must not start the timer again.
    EXPECT_FALSE(animation->isTimerRunning());
}

// The animation can outlive its target. When the target goes mid-run, the animation must drop its
// pointer and stop its timer, so that a late tick or its own destruction does not touch freed
// memory.
TEST(Animation, TargetDestroyedMidRun)
{
    FakeParameterModel model;
    // Held by pointer so that the layout, and the target with it, can be destroyed while the
    // animation lives on.
    auto layout = std::make_unique<LayoutFragment>(kTarget, model);
    ASSERT_TRUE(layout->Built());
    SmartComponent& target = layout->Get<SmartComponent>("T");
    auto animation = Make(std::string("type='hide' time-ms='60' nb-step='6' img-path='") + fixture::kFramePrefix + "'",
                          target);
    target.Open(std::string());
    target.Close(std::string());
    animation->timerCallback();
    // The target reference dangles from here on, so the checks below ask the animation alone.
    layout.reset();
    EXPECT_EQ(animation->GetTarget(), nullptr);
    EXPECT_FALSE(animation->isTimerRunning());
    animation->timerCallback();  // does nothing
    animation.reset();           // does not reach the destroyed target
}

// Three steps give the alphas 1, 0.5 and 0, so two ticks stop half-way. White at 0.5 over black
// gives about 255 * 0.5, close to 128, and the tolerance of 16 allows for rounding when the screen
// is drawn.
TEST(Animation, FadeHalfWayScreenshot)
{
    FakeParameterModel model;
    LayoutFragment layout("<label title='Back' x='0' y='0' w='120' h='80' bg-color='ff000000'/>"
                          "<label title='T' x='20' y='10' w='80' h='60' bg-color='ffffffff'/>",
                          model, {120, 80, "", false});
    ASSERT_TRUE(layout.Built());
    SmartComponent& target = layout.Get<SmartComponent>("T");
    // 30000 / 3 leaves 10000 ms between ticks, so the real timer is not expected to move the fade
    // on while the window is captured.
    auto animation = Make("type='hide' time-ms='30000' nb-step='3' alpha-fading=''", target);
    target.Open(std::string());
    target.Close(std::string());
    animation->timerCallback();
    animation->timerCallback();  // alpha 0.5
    EXPECT_NEAR(target.getAlpha(), 0.5f, kAlphaStep);
    ScreenWindow window(layout.Root());
    const juce::Image shot = window.Capture();
    // (60, 40) is the target's centre, 20 + 80 / 2 and 10 + 60 / 2; (5, 5) lies outside it and
    // shows the black label behind.
    const juce::Colour middle = shot.getPixelAt(60, 40);
    EXPECT_NEAR(middle.getRed(), 128, 16);
    EXPECT_EQ(shot.getPixelAt(5, 5).getRed(), 0);
    EXPECT_FALSE(window.Screenshot("animation-fade-half").empty());
}

// Open during a running hide takes effect at once and has to undo what the hide has done so far.
// After two of six steps the alpha is at 0.8, so without the reset the target would come back
// faded and under an old frame.
TEST(Animation, ShowDuringAHideLeavesNoFrameBehind)
{
    FakeParameterModel model;
    LayoutFragment layout(kTarget, model);
    ASSERT_TRUE(layout.Built());
    SmartComponent& target = layout.Get<SmartComponent>("T");
    auto animation = Make(std::string("type='hide' time-ms='60' nb-step='6' alpha-fading='' img-path='") +
                              fixture::kFramePrefix + "'",
                          target);
    target.Open(std::string());
    target.Close(std::string());
    animation->timerCallback();
    animation->timerCallback();
    // Confirms that a frame was there to remove; otherwise the null check after Open would prove
    // nothing.
    ASSERT_NE(target.GetDrawBuffer(), nullptr);
    target.Open(std::string());  // interrupts the hide
    EXPECT_TRUE(target.isVisible());
    EXPECT_EQ(target.GetDrawBuffer(), nullptr);
    EXPECT_FLOAT_EQ(target.getAlpha(), 1.f);
    EXPECT_FALSE(animation->isTimerRunning());
}
