// Knobs, faders, bars and value texts built from layout fragments: drag gestures and their
// sensitivity, rounding and the fine-tune offset, discrete snapping, fader jumps, reset and
// snap, the automatic return, painting and hit testing of the film strip, value texts, the
// state property and typed entry in a real window.

#include "DeclarativeUI/Signals.h"
#include "GuiTestSupport.h"
#include "TestLocale.h"
#include "WidgetHarness.h"
#include "widgets/Slider.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace Velmara::JuceVelmaraLib;
using namespace Velmara::JuceVelmaraLib::DeclarativeUI;
using namespace tavrin::test;

namespace
{
// Some checks spell this id out as "select 7 " and "notify 7 ", so a change here has to be carried
// into those literals too.
constexpr unsigned kId = 7;

// A mouse event at `at` of a gesture pressed at `down` (component coordinates).
juce::MouseEvent Event(juce::Component& c, juce::Point<float> at, juce::Point<float> down,
                       juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier, int clicks = 1)
{
    // One time stamp serves as both event time and press time, so gestures carry no duration. The
    // last argument is JUCE's "mouse was dragged" flag: it is derived from the positions, so an
    // event back at the press point counts as not dragged.
    const juce::Time now = juce::Time::getCurrentTime();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), at, mods,
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                            juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                            juce::MouseInputSource::defaultTiltY, &c, &c, now, down, now, clicks, at != down);
}

// Press at `down`, drag by (dx, dy) (one drag event per entry), release there.
void Gesture(Slider& s, juce::Point<float> down, std::vector<juce::Point<float>> const& moves,
             juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
{
    // The handlers are called directly, with no message loop in between, so everything a press,
    // drag or release causes synchronously is done when this function returns.
    s.mouseDown(Event(s, down, down, mods));
    juce::Point<float> at = down;
    for (auto const& move : moves)
    {
        // Each entry is an offset from the press, not from the entry before: {0, -125} followed by
        // {0, -250} ends 250 px above the press, not 375.
        at = down + move;
        s.mouseDrag(Event(s, at, down, mods));
    }
    // The release uses the last drag position, so it adds no movement of its own. With an empty
    // list it falls on the press point and the gesture is a plain click.
    s.mouseUp(Event(s, at, down, mods));
}

// Builds the log line expected for one value change. Tests compare it as a whole string, so the
// value has to agree to six decimals; `respond` false leaves the suffix off, as the state restore
// expects.
std::string Notify(float value, bool respond = true)
{
    char text[64];
    // snprintf takes its decimal sign from the current C locale, which matters to a caller running
    // under a different locale. Longer text would be cut at the buffer size rather than overrun
    // it.
    std::snprintf(text, sizeof text, "notify %u %.6f%s", kId, static_cast<double>(value), respond ? " respond" : "");
    return text;
}

std::string Start() { return "start " + std::to_string(kId); }
std::string Stop() { return "stop " + std::to_string(kId); }
// Fits a left-button press. Tests that also press with other modifiers compare just the beginning
// of this line.
std::string Select() { return "select " + std::to_string(kId) + " left"; }

// The parameter "Gain" of id kId, its value set.
FakeParameter& Gain(FakeParameterModel& model, float value)
{
    // The reference points into the model, so a caller can go on changing the same parameter after
    // this returns, for instance by chaining Discrete().
    FakeParameter& p = model.Param(kId);
    p.name = "Gain";
    p.value = value;
    return p;
}

// Ctrl is combined with the left button because the fine drag is still a left press; kRight
// reaches the fine sensitivity without Ctrl.
const juce::ModifierKeys kCtrl(juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier);
const juce::ModifierKeys kRight(juce::ModifierKeys::rightButtonModifier);

// A knob "K" of 100 x 100 bound to "Gain" at `value` with `reset` as reset value, built from
// a layout fragment with `attributes` added; `setup` may change the parameter first.
struct Knob
{
    Knob(std::string const& attributes, float value, float reset = 0.f,
         std::function<void(FakeParameter&)> const& setup = {})
    {
        // Value, reset value and `setup` are all applied before the layout is built, so the slider
        // meets the finished parameter, such as a discrete one, during construction.
        FakeParameter& p = Gain(model, value);
        p.resetValue = reset;
        if (setup)
            setup(p);
        layout = std::make_unique<LayoutFragment>(
            "<knob title='K' param='Gain' image-nb='8' x='0' y='0' w='100' h='100' " + attributes + "/>", model);
        s = &layout->Get<Slider>("K");  // throws when the build failed
    }
    float Value() { return model.Param(kId).value; }

    // Declared before the layout that is built on it: members are destroyed in reverse order, so
    // the slider goes first and the model is still there while it does.
    FakeParameterModel model;
    std::unique_ptr<LayoutFragment> layout;
    // Points into the layout and owns nothing; it is valid as long as `layout` is.
    Slider* s = nullptr;
};
}  // namespace

// --- drag sensitivity and direction ---------------------------------------------------------

TEST(Slider, DragSensitivityDirectionAndGestureByStyle)
{
    struct Row
    {
        const char* attributes;  // style words etc.
        float start;             // parameter value
        juce::Point<float> down;
        // Total offset of the gesture in pixels. Y grows downwards in JUCE, so a negative y is an
        // upward drag.
        juce::Point<float> move;
        juce::ModifierKeys mods;
        float expected;
    };
    const juce::ModifierKeys left = juce::ModifierKeys::leftButtonModifier;
    // The normal drag covers the full range in 250 px and the fine one in 4000 px. So 100 px down
    // from 1 gives 1 - 100/250 = 0.6, and 250 px with Ctrl gives 250/4000 = 0.0625. Reversing
    // flips the sign: 50 px down from 0.5 gives 0.5 + 0.2 = 0.7.
    const Row rows[] = {
        {"", 0.f, {50, 50}, {0, -250}, left, 1.f},                                      // knob: 250 px up
        {"", 0.f, {50, 50}, {0, -125}, left, 0.5f},
        {"", 0.f, {50, 50}, {0, -250}, kCtrl, 0.0625f},                                 // fine: 4000 px
        {"", 0.f, {50, 50}, {0, -4000}, kCtrl, 1.f},
        {"", 0.f, {50, 50}, {0, -400}, kRight, 0.1f},                                   // right button fine
        {"", 0.5f, {50, 50}, {300, 0}, left, 0.5f},                                     // knob ignores x
        {"", 1.f, {50, 50}, {0, 100}, left, 0.6f},                                      // down lowers
        {"style-reverse='1'", 1.f, {50, 50}, {0, -250}, left, 0.f},                     // reversed: up lowers
        {"style-reverse='1'", 0.5f, {50, 50}, {0, 50}, left, 0.7f},
        {"style='kDraggableText'", 0.f, {50, 50}, {0, -250}, left, 1.f},
        {"style='kDraggableText'", 0.f, {50, 50}, {0, -250}, kCtrl, 0.0625f},
        {"style='kVerticalFader'", 0.f, {50, 100}, {0, -125}, left, 0.5f},
        {"style='kHorizontalFader'", 0.f, {0, 50}, {250, 0}, left, 1.f},                // horizontal: x
        {"style='kHorizontalFader'", 0.f, {0, 50}, {250, 0}, kCtrl, 0.0625f},
        {"style='kHorizontalFader'", 0.f, {0, 50}, {0, -250}, left, 0.f},               // ... not y
        {"style='kHorizontalBar'", 0.f, {0, 50}, {125, 0}, left, 0.5f},
        {"style='kHorizontalBar' style-reverse='1'", 1.f, {0, 50}, {125, 0}, left, 0.5f},
        {"style='kHorizontalBar'", 0.f, {0, 50}, {0, -250}, left, 0.f},
    };
    for (Row const& row : rows)
    {
        SCOPED_TRACE(std::string(row.attributes) + " mods " + std::to_string(row.mods.getRawFlags()));
        Knob knob(row.attributes, row.start);
        FakeParameterModel& model = knob.model;
        Slider& s = *knob.s;
        // Building the layout may already have logged calls; dropping them lets the count below
        // cover the gesture alone.
        model.ClearCalls();
        // Two drag events: the second is measured from the press, not from the first.
        Gesture(s, row.down, {row.move * 0.5f, row.move}, row.mods);
        EXPECT_NEAR(model.Param(kId).value, row.expected, 1e-5f);
        // One edit: start, the selection, two values, stop.
        const std::vector<std::string>& calls = model.Calls();
        // Rows whose value stays put, such as the knob dragged sideways, must produce the same
        // five calls: a drag event reports its value even when nothing changed. The assertion also
        // guards the indexing that follows.
        ASSERT_EQ(calls.size(), 5u);
        EXPECT_EQ(calls[0], Start());
        // Compared by prefix because the rest of the line depends on the button, and the rows use
        // both left and right.
        EXPECT_EQ(calls[1].rfind("select 7 ", 0), 0u);
        EXPECT_EQ(calls[4], Stop());
        EXPECT_EQ(calls[3], Notify(model.Param(kId).value));
    }
}

// Expects the drag to round to the display precision while keeping the part of the start value
// that lies below it. 42.37 rounds to 42.4, an offset of -0.03; a drag reaching 43.32 rounds to
// 43.3 and ends at 43.27. With Ctrl the rounding uses the fine-tune precision instead: 10 px is
// 0.25, giving 42.25.
TEST(Slider, DragRoundsAtThePrecisionAndKeepsTheFineTuneOffset)
{
    // 0..100, display precision 1, fine-tune precision 2.
    struct Row
    {
        float start;
        float dy;  // pixels upwards
        juce::ModifierKeys mods;
        float expectedScaled;
    };
    const juce::ModifierKeys left = juce::ModifierKeys::leftButtonModifier;
    const Row rows[] = {
        {0.42f, 1.f, left, 42.4f},        // 42.4 exactly: steps of 0.1
        {0.42f, 0.5f, left, 42.2f},       // 42.2
        {0.42f, 10.f, kCtrl, 42.25f},     // fine-tuned: 0.01 steps
        {0.4237f, 2.5f, left, 43.37f},    // reaches 43.37: 43.4 - 0.03
        {0.4237f, 2.375f, left, 43.27f},  // reaches 43.32: 43.3 - 0.03
    };
    for (Row const& row : rows)
    {
        SCOPED_TRACE(std::to_string(row.start) + " +" + std::to_string(row.dy));
        Knob knob("mapping-min='0' mapping-max='100' mapping-precision='1' mapping-precision-finetune='2'", row.start);
        // `dy` counts upwards, hence the minus sign. A single drag event is enough, since the
        // rounding applies to the distance from the press.
        Gesture(*knob.s, {50, 50}, {{0, -row.dy}}, row.mods);
        // The tolerance is in scaled units and well under the 0.01 fine step, so a lost offset of
        // 0.03 would fail.
        EXPECT_NEAR(knob.Value() * 100.f, row.expectedScaled, 2e-3f);
    }
}

// Checks that a drag over a parameter with items ends on an item's own value, and that a list of
// one item does not break the arithmetic.
TEST(Slider, DiscreteParameterAppliesOnlyItsItems)
{
    struct Row
    {
        float dy;
        float expected;
    };
    // Five items sit at 0, 0.25, 0.5, 0.75 and 1. A drag of 60 px reaches 60/250 = 0.24 and must
    // land on 0.25; 30 px reaches 0.12 and stays on the first item; 400 px would reach 1.6 and
    // must stop at 1.
    const Row rows[] = {{30, 0.f}, {60, 0.25f}, {100, 0.5f}, {180, 0.75f}, {240, 1.f}, {400, 1.f}};
    for (Row const& row : rows)
    {
        Knob knob("", 0.f, 0.f, [](FakeParameter& p) { p.Discrete({"a", "b", "c", "d", "e"}); });
        Gesture(*knob.s, {50, 50}, {{0, -row.dy}});
        EXPECT_FLOAT_EQ(knob.Value(), row.expected) << row.dy;
    }

    // A single item: n - 1 is 0, the position passes unchanged and nothing wraps.
    Knob single("", 0.f, 0.f, [](FakeParameter& p) { p.Discrete({"only"}); });
    Gesture(*single.s, {50, 50}, {{0, -100}});
    // 100/250 = 0.4, so the raw drag position arrives unrounded.
    EXPECT_FLOAT_EQ(single.Value(), 0.4f);
}

// The press alone is tested here, without a drag. A vertical click at y stands for position 1 -
// y/100, a horizontal one at x for x/100. The 20 px cursor covers 0.1 on either side of 0.5, so y
// = 59 (0.41) keeps the value and y = 20 (0.8) takes it over.
TEST(Slider, FaderJumpsOnlyToClicksOutsideItsCursor)
{
    struct Row
    {
        const char* attributes;
        juce::Point<float> click;
        float expected;
    };
    // Value 0.5; cursor 20 px on 100 px: clicks within 0.1 of the position keep it.
    const Row rows[] = {
        {"style='kVerticalFader'", {10, 45}, 0.5f},         // p 0.55
        {"style='kVerticalFader'", {10, 59}, 0.5f},         // p 0.41
        {"style='kVerticalFader'", {10, 20}, 0.8f},         // p 0.8: jumps
        {"style='kVerticalFader'", {10, 0}, 1.f},           // the top is 1
        {"style='kHorizontalFader'", {55, 10}, 0.5f},
        {"style='kHorizontalFader'", {90, 10}, 0.9f},
        {"style='kHorizontalBar'", {20, 10}, 0.2f},
        {"style='kVerticalFader' style-reverse='1'", {10, 20}, 0.2f},  // position 0.8 is value 0.2
        {"style='kRotaryKnob'", {10, 0}, 0.5f},             // knobs never jump
    };
    for (Row const& row : rows)
    {
        SCOPED_TRACE(row.attributes);
        FakeParameterModel model;
        Gain(model, 0.5f);
        // The element is a fader for the knob row as well, so that row shows that the style, not
        // the element name, decides whether a click jumps.
        LayoutFragment layout(std::string("<fader title='F' param='Gain' image-nb='8' fader-cursor-size='20' "
                                          "x='0' y='0' w='100' h='100' ") +
                                  row.attributes + "/>",
                              model);
        ASSERT_TRUE(layout.Built());
        Slider& s = layout.Get<Slider>("F");
        model.ClearCalls();
        s.mouseDown(Event(s, row.click, row.click));
        s.mouseUp(Event(s, row.click, row.click));
        EXPECT_NEAR(model.Param(kId).value, row.expected, 1e-5f);
        // A jump is a value of the press's own edit.
        EXPECT_EQ(model.Calls().front(), Start());
        EXPECT_EQ(model.Calls().back(), Stop());
    }

    // The click-and-drag selector's setting: every click jumps.
    FakeParameterModel model;
    Gain(model, 0.5f);
    LayoutFragment layout("<fader title='F' param='Gain' style='kVerticalFader' fader-cursor-size='20' x='0' y='0' "
                          "w='100' h='100'/>",
                          model);
    ASSERT_TRUE(layout.Built());
    Slider& s = layout.Get<Slider>("F");
    // Position 0.55 lies inside the cursor's reach of 0.5 and kept the value in the first row
    // above; with the setting off the same click has to move it.
    s.SetJumpOutsideCursorOnly(false);
    s.mouseDown(Event(s, {10, 45}, {10, 45}));
    // Checked before the release, so the jump must come from the press itself.
    EXPECT_NEAR(model.Param(kId).value, 0.55f, 1e-5f);
    // Drags suspended: the press still jumps, drags move nothing.
    s.SetDragSuspended(true);
    // Without the suspension these 45 px upwards would add 45/250 = 0.18 to the value.
    s.mouseDrag(Event(s, {10, 0}, {10, 45}));
    EXPECT_NEAR(model.Param(kId).value, 0.55f, 1e-5f);
    s.mouseUp(Event(s, {10, 0}, {10, 45}));
}

// Covers the double click both on its own, where it has to open and close its own edit, and inside
// a held press, where the press already owns the edit.
TEST(Slider, DoubleClickResetsOrSnapsInOneEdit)
{
    struct Row
    {
        const char* attributes;
        juce::ModifierKeys mods;
        float expected;
    };
    const juce::ModifierKeys left = juce::ModifierKeys::leftButtonModifier;
    const char* precise = "mapping-min='0' mapping-max='100' mapping-precision='1' mapping-precision-finetune='2' ";
    // With Ctrl the value is rounded to the display precision instead of being reset: 0.4237 is
    // 42.37 on the 0 to 100 scale, which becomes 42.4 and so 0.424. The last row keeps its value
    // but must still log a complete edit.
    const Row rows[] = {
        {"", left, 0.1f},                          // reset value
        {"style-reverse='1' ", left, 0.1f},        // ... also reversed, exactly (1 - (1 - 0.1f) is not 0.1f)
        {precise, left, 0.1f},
        {precise, kCtrl, 0.424f},                  // Ctrl: 42.37 snaps to 42.4
        {"", kCtrl, 0.4237f},                      // no precision: nothing to snap
    };
    for (Row const& row : rows)
    {
        SCOPED_TRACE(std::string(row.attributes) + std::to_string(row.mods.getRawFlags()));
        Knob knob(row.attributes, 0.4237f, 0.1f);
        FakeParameterModel& model = knob.model;
        Slider& s = *knob.s;
        model.ClearCalls();
        // No press comes before this event, which is why the expected list below has no selection
        // in it.
        s.mouseDoubleClick(Event(s, {5, 5}, {5, 5}, row.mods, 2));
        EXPECT_NEAR(model.Param(kId).value, row.expected, 1e-5f);
        if (row.mods == left)
        {
            // Compared exactly, on top of the tolerance above: the reset must hand over the stored
            // float itself, not one that went through the position and back.
            EXPECT_EQ(model.Param(kId).value, 0.1f);
        }
        EXPECT_EQ(model.Calls(), (std::vector<std::string>{Start(), Notify(model.Param(kId).value), Stop()}));
    }

    // Within a held press (JUCE sends the double click before the release of a slow second
    // click on some paths) the reset joins the open edit: never a nested start.
    Knob knob("", 0.8f, 0.3f);
    FakeParameterModel& model = knob.model;
    Slider& s = *knob.s;
    model.ClearCalls();
    s.mouseDown(Event(s, {5, 5}, {5, 5}));
    s.mouseDoubleClick(Event(s, {5, 5}, {5, 5}, juce::ModifierKeys::leftButtonModifier, 2));
    s.mouseUp(Event(s, {5, 5}, {5, 5}));
    // A knob does not jump on a press, so the one value in this list comes from the reset. The
    // start and stop belong to the press and the release.
    EXPECT_EQ(model.Calls(), (std::vector<std::string>{Start(), Select(), Notify(0.3f), Stop()}));
}

// Both the drag and the double click are sent straight to the handlers, so the slider itself has
// to turn them away: no edit may be opened and the value must be untouched.
TEST(Slider, DisabledSliderIgnoresTheMouse)
{
    Knob knob("", 0.5f);
    FakeParameterModel& model = knob.model;
    Slider& s = *knob.s;
    s.setEnabled(false);
    model.ClearCalls();
    Gesture(s, {50, 50}, {{0, -100}});
    s.mouseDoubleClick(Event(s, {5, 5}, {5, 5}, juce::ModifierKeys::leftButtonModifier, 2));
    EXPECT_TRUE(model.Calls().empty());
    EXPECT_EQ(model.Param(kId).value, 0.5f);
}

TEST(Slider, PublishesTheScaledValueWithTheParameterId)
{
    FakeParameterModel model;
    Gain(model, 0.f);
    LayoutFragment layout("<knob title='K' param='Gain' image-nb='8' x='0' y='0' w='100' h='100' "
                          "mapping='X(2)' mapping-min='-10' mapping-max='10'/>",
                          model);
    ASSERT_TRUE(layout.Built());
    Slider& s = layout.Get<Slider>("K");
    // Filled by reference from the slot below. Being declared before `slots` it also outlives it,
    // so the lambda never holds a dangling reference.
    std::vector<std::pair<double, double>> seen;
    Slots slots;
    slots.RegisterSlot<void(double, double)>("Seen", FunctionType::kDoubleDouble,
                                             [&](double id, double scaled) { seen.emplace_back(id, scaled); });
    // Connected after the build, so values set while the layout was being made cannot appear in
    // `seen`.
    ASSERT_TRUE(SignalConnector(&s, &slots).Connect(Slider::sSignal_ValueScaledChanged, "Seen"));
    s.SetValue(0.5f);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].first, kId);
    // The curve is applied before the range: 0.5 squared is 0.25, and -10 + 20 * 0.25 = -5. A
    // linear mapping would give 0.
    EXPECT_NEAR(seen[0].second, -10 + 20 * 0.25, 1e-5);  // curve x^2
}

// --- automatic return -----------------------------------------------------------------------

TEST(Slider, AutomaticReturnStepsAndIntervals)
{
    // The 100 ms duration is split into steps of 10 ms, which makes ten steps; from 1 down to 0
    // each takes off 0.1.
    Knob knob("automatic-reset-ms='100'", 0.f, 0.f);
    FakeParameterModel& model = knob.model;
    Slider& s = *knob.s;
    // The release at the end of this gesture is what starts the timer; 250 px bring the value to 1
    // first.
    Gesture(s, {50, 50}, {{0, -250}});
    ASSERT_EQ(model.Param(kId).value, 1.f);
    TimerReset& timer = s.GetTimerReset();
    ASSERT_TRUE(timer.isTimerRunning());
    EXPECT_EQ(timer.getTimerInterval(), 10);
    model.ClearCalls();

    // Driven step by step: ten steps of 0.1, the second at once, the last exactly the reset value.
    const int expectedNext[] = {1, 10, 10, 10, 10, 10, 10, 10, 10};
    for (int step = 1; step <= 10; ++step)
    {
        SCOPED_TRACE(step);
        // Called by hand. JUCE delivers timers through the message loop, which this test does not
        // run, so no real tick can slip in between and the sequence is the same on every run.
        timer.timerCallback();
        EXPECT_NEAR(model.Param(kId).value, 1.f - 0.1f * step, 1e-5f);
        if (step < 10)
        {
            ASSERT_TRUE(timer.isTimerRunning());
            EXPECT_EQ(timer.getTimerInterval(), expectedNext[step - 1]);
        }
    }
    EXPECT_EQ(model.Param(kId).value, 0.f);
    EXPECT_FALSE(timer.isTimerRunning());
    // Each step is an edit of its own.
    ASSERT_EQ(model.Calls().size(), 30u);
    for (size_t i = 0; i < 30; i += 3)
    {
        EXPECT_EQ(model.Calls()[i], Start());
        EXPECT_EQ(model.Calls()[i + 1].rfind("notify 7 ", 0), 0u);
        EXPECT_EQ(model.Calls()[i + 2], Stop());
    }

    // A press while it glides: the step joins the held edit, no nested start.
    s.mouseUp(Event(s, {50, 50}, {50, 50}));  // relaunch from 0: nothing to glide, still ten steps
    // The host value has to be in place before the launch, as the step size comes from the
    // distance at that moment: 0.6 to 0 in ten steps is 0.06, so the first step gives 0.54.
    model.SetFromHost(kId, 0.6f);
    timer.launchTimer();
    model.ClearCalls();
    s.mouseDown(Event(s, {50, 50}, {50, 50}));
    timer.timerCallback();
    s.mouseUp(Event(s, {50, 50}, {50, 50}));
    EXPECT_EQ(model.Calls(), (std::vector<std::string>{Start(), Select(), Notify(0.54f), Stop()}));
    // The release can launch the return again, so the timer is stopped here to end this part of
    // the test.
    timer.stopTimer();

    // Reversed: the last step is exactly the reset value, though 1 - (1 - 0.1f) is not 0.1f.
    Knob reversed("automatic-reset-ms='30' style-reverse='1'", 0.9f, 0.1f);
    reversed.s->GetTimerReset().launchTimer();
    for (int step = 0; step < 3; ++step)
        reversed.s->GetTimerReset().timerCallback();
    EXPECT_FALSE(reversed.s->GetTimerReset().isTimerRunning());
    EXPECT_EQ(reversed.Value(), 0.1f);
}

TEST(Slider, AutomaticReturnTimelineUnderTheMessageLoop)
{
    Knob knob("automatic-reset-ms='100'", 0.f, 0.2f);
    FakeParameterModel& model = knob.model;
    Slider& s = *knob.s;
    Gesture(s, {50, 50}, {{0, -250}});
    // Read after the release has already started the timer, so the times measured from it can come
    // out slightly short.
    const juce::uint32 released = juce::Time::getMillisecondCounter();
    model.ClearCalls();
    std::vector<juce::uint32> times;
    // An upper limit of two seconds, so that a return that stalls fails the checks below instead
    // of hanging the run.
    const juce::uint32 end = released + 2000;
    while (juce::Time::getMillisecondCounter() < end && times.size() < 10)
    {
        const size_t before = model.Calls().size();
        // Short slices of the message loop keep the time stamps close to the steps. A slice in
        // which the log grew adds one entry, so two steps inside one slice would leave fewer than
        // ten entries.
        juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
        if (model.Calls().size() > before)
            times.push_back(juce::Time::getMillisecondCounter() - released);
    }
    PumpMessages(100);  // no eleventh step
    ASSERT_EQ(model.Calls().size(), 30u);
    EXPECT_EQ(model.Param(kId).value, 0.2f);
    ASSERT_EQ(times.size(), 10u);
    // Timers never fire early: about 10, 10, 20, ... 90 ms after the release.
    const int earliest[] = {10, 10, 20, 30, 40, 50, 60, 70, 80, 90};
    for (size_t i = 0; i < times.size(); ++i)
        EXPECT_GE(static_cast<int>(times[i]) + 2, earliest[i]) << i;
    for (size_t i = 0; i < 30; i += 3)
        EXPECT_EQ(model.Calls()[i], Start());
}

// --- painting and hit test ------------------------------------------------------------------

TEST(Slider, PaintsTheFilmStripFrameAndHitTestsItsOwnFrame)
{
    struct Row
    {
        float position;
        int paintedFrame;  // min(int(8p), 7)
        int hitFrame;      // int(7p)
    };
    // Painting and hit testing use different formulas and the positions are picked where they
    // part: 0.5 paints frame int(4.0) = 4 but tests frame int(3.5) = 3. At 1 the painted index
    // would be 8 and is limited to 7.
    const Row rows[] = {{0.f, 0, 0}, {0.124f, 0, 0}, {0.125f, 1, 0}, {0.5f, 4, 3}, {0.99f, 7, 6}, {1.f, 7, 7}};
    for (Row const& row : rows)
    {
        SCOPED_TRACE(row.position);
        FakeParameterModel model;
        Gain(model, row.position);
        // Neither a size nor image-nb is given, so the 8 frames and the 32 x 32 bounds asserted
        // below have to come from the image.
        LayoutFragment layout(std::string("<knob title='K' param='Gain' x='0' y='0' image='") + fixture::kKnob8 +
                                  "'/>",
                              model);
        ASSERT_TRUE(layout.Built());
        Slider& s = layout.Get<Slider>("K");
        ASSERT_EQ(s.GetFrameCount(), 8);
        ASSERT_EQ(s.getBounds(), juce::Rectangle<int>(0, 0, 32, 32));
        const juce::Image shot = PaintOffscreen(s);
        // The painted frame's colour outside its slot, its slot transparent.
        const int outside = (4 * row.paintedFrame + 17) % 32;
        EXPECT_EQ(PixelAt(shot, outside, 16), fixture::kKnobFrames[row.paintedFrame]);
        EXPECT_EQ(shot.getPixelAt(4 * row.paintedFrame + 1, 16).getAlpha(), 0);
        // The hit test looks at its own frame's slot.
        EXPECT_FALSE(s.hitTest(4 * row.hitFrame + 2, 16));
        EXPECT_TRUE(s.hitTest((4 * row.hitFrame + 18) % 32, 16));
    }
}

TEST(Slider, SilhouettesOfTheOverlayAndForegroundKeepTheTransparentParts)
{
    FakeParameterModel model;
    FakeParameter& gain = Gain(model, 0.f);
    LayoutFragment layout(std::string("<knob title='K' param='Gain' x='0' y='0' fg-color='80000000' image='") +
                              fixture::kKnob8 + "'/>",
                          model);
    ASSERT_TRUE(layout.Built());
    Slider& s = layout.Get<Slider>("K");
    const juce::Image plain = PaintOffscreen(s);
    // Half-black over red.
    const juce::Colour tinted = plain.getPixelAt(20, 16);
    // The colour's alpha is 0x80, so about half of the red 255 remains, near 127. The tolerance
    // absorbs blending differences.
    EXPECT_NEAR(tinted.getRed(), 128, 2);
    EXPECT_EQ(tinted.getGreen(), 0);
    EXPECT_EQ(plain.getPixelAt(1, 16).getAlpha(), 0);  // the slot stays clear

    // These fields are set directly, without notifying the slider, so the next paint has to read
    // them from the parameter.
    gain.showOverlay = true;
    gain.overlay = juce::Colour(0xff00ff00);
    const juce::Image learn = PaintOffscreen(s);
    EXPECT_GT(learn.getPixelAt(20, 16).getGreen(), 100);
    EXPECT_EQ(learn.getPixelAt(1, 16).getAlpha(), 0);

    // Without an image nothing is drawn and every point hits.
    LayoutFragment none("<knob title='N' param='Gain' image-nb='8' x='0' y='0' w='20' h='20'/>", model);
    ASSERT_TRUE(none.Built());
    EXPECT_FALSE(AnyOpaquePixel(PaintOffscreen(none.Get<Slider>("N")), {0, 0, 20, 20}, 1));
    EXPECT_TRUE(none.Get<Slider>("N").hitTest(1, 1));
}

TEST(Slider, FaderCursorAndBarFollowThePosition)
{
    FakeParameterModel model;
    Gain(model, 0.25f);
    LayoutFragment layout(std::string("<fader title='F' param='Gain' style='kVerticalFader' x='0' y='0' w='20' "
                                      "h='110' image='") +
                              fixture::kFaderCursor + "'/>" +
                              "<fader title='B' param='Gain' style='kHorizontalBar' x='30' y='0' w='100' h='10' "
                              "bg-color='ff000000' fg-color='ffffffff'/>",
                          model, {200, 120, "", false});
    ASSERT_TRUE(layout.Built());
    Slider& fader = layout.Get<Slider>("F");
    // The layout gives no fader-cursor-size here, unlike the click test, so the image has to
    // supply it.
    EXPECT_EQ(fader.GetCursorSize(), 10);  // the cursor image's height
    const juce::Image faderShot = PaintOffscreen(fader);
    // Cursor at y = int((110 - 10) * 0.75) = 75.
    EXPECT_EQ(PixelAt(faderShot, 10, 76), fixture::kCursor);
    // The cursor covers y 75 to 84. 73 and 86 lie just outside and leave a pixel of room for
    // rounding at the edges.
    EXPECT_EQ(faderShot.getPixelAt(10, 73).getAlpha(), 0);
    EXPECT_EQ(faderShot.getPixelAt(10, 86).getAlpha(), 0);

    const juce::Image bar = PaintOffscreen(layout.Get<Slider>("B"));
    // The bar is painted on its own, so x is local to it and the layout's offset of 30 does not
    // count. Value 0.25 of 100 px ends at 25; sampling 24 and 26 avoids the edge itself.
    EXPECT_EQ(PixelAt(bar, 24, 5), 0xffffffffu);  // 25 px of foreground
    EXPECT_EQ(PixelAt(bar, 26, 5), 0xff000000u);
}

// --- value text -----------------------------------------------------------------------------

TEST(Slider, ValueTextPrecisionsInAnyLocale)
{
    // Active while the layouts are built and the texts made, so a number formatted through the
    // locale would show a comma and fail.
    ScopedCommaLocale comma;
    struct Row
    {
        const char* mapping;
        float value;
        const char* text;
    };
    // With both precisions given, the third decimal appears just when it is needed: 0.125 shows
    // it, while 0.12 stays at two decimals.
    const char* fine = "mapping-min='0' mapping-max='1' mapping-precision='2' mapping-precision-finetune='3'";
    const char* automatic = "mapping-min='0' mapping-max='1000'";
    // Without a precision the rows show three significant digits: 0.500, 5.00, 42.0, 250, with
    // zero as 0.00. The last row runs its range backwards: 10 - 0.25 * 10 = 7.5.
    const Row rows[] = {
        {fine, 0.125f, "0.125"}, {fine, 0.12f, "0.12"},  {automatic, 0.0005f, "0.500"},
        {automatic, 0.042f, "42.0"}, {automatic, 0.25f, "250"}, {automatic, 0.f, "0.00"},
        {automatic, 0.005f, "5.00"}, {"mapping-min='10' mapping-max='0'", 0.25f, "7.50"},
    };
    for (Row const& row : rows)
    {
        FakeParameterModel model;
        Gain(model, row.value);
        LayoutFragment layout(std::string("<knob title='K' param='Gain' style='kDraggableText' x='0' y='0' w='60' "
                                          "h='20' ") +
                                  row.mapping + "/>",
                              model);
        ASSERT_TRUE(layout.Built());
        EXPECT_EQ(layout.Get<Slider>("K").GetMappedValue(0), row.text) << row.mapping << " " << row.value;
    }
}

TEST(Slider, DiscreteValueTextShowsTheItemAndLogsMissingTexts)
{
    WidgetLog log;
    FakeParameterModel model;
    FakeParameter& gain = Gain(model, 0.6f).Discrete({"Saw", "Square", "Sine"});
    LayoutFragment layout("<knob title='K' param='Gain' style='kDraggableText' style-reverse='1' x='0' y='0' "
                          "w='60' h='20'/>",
                          model);
    ASSERT_TRUE(layout.Built());
    Slider& s = layout.Get<Slider>("K");
    EXPECT_EQ(s.mText, "Square");  // the item of the value, not of the reversed position
    model.SetFromHost(kId, 1.f);
    // This value is what tells the two readings apart: its reversed position is 0, which would
    // show "Saw".
    EXPECT_EQ(s.mText, "Sine");
    // Fewer texts than items: nothing shown, an error recorded.
    gain.itemCount = 5;
    // The same value as before is sent on purpose: the text has to be worked out again even though
    // the value did not change.
    model.SetFromHost(kId, 1.f);
    EXPECT_EQ(s.mText, "");
    EXPECT_TRUE(log.Contains("no item text at index 4")) << log.Text();
}

TEST(Slider, StateValueIsWrittenAndRestoredAsOneEdit)
{
    ScopedCommaLocale comma;
    Knob knob("", 0.25f);
    FakeParameterModel& model = knob.model;
    Slider& s = *knob.s;
    const SmartComponent::StateProperties state = s.GetStateProperties();
    // Written with a point although a comma locale is active, so that stored states can be read
    // back under another locale.
    EXPECT_EQ(state.at("slidervalue"), "0.250000");
    EXPECT_EQ(state.at("name"), "K");

    model.ClearCalls();
    EXPECT_FALSE(s.SetStateProperties({{"slidervalue", "0.5"}}));             // no name: refused
    EXPECT_FALSE(s.SetStateProperties({{"name", "K"}}));                      // no value
    // A text that reads as not-a-number must be refused before an edit is opened, as the empty log
    // below confirms.
    EXPECT_FALSE(s.SetStateProperties({{"name", "K"}, {"slidervalue", "nan"}}));
    EXPECT_TRUE(model.Calls().empty());
    EXPECT_TRUE(s.SetStateProperties({{"name", "K"}, {"slidervalue", "0.750000"}}));
    // Restoring opens and closes an edit like a drag does, but its value line carries no "
    // respond" suffix.
    EXPECT_EQ(model.Calls(), (std::vector<std::string>{Start(), Notify(0.75f, false), Stop()}));
}

// --- layout attributes ----------------------------------------------------------------------

TEST(Slider, LayoutErrorsAndIgnoredChildren)
{
    struct Row
    {
        std::string element;
        std::string error;  // "" builds
    };
    const std::string knob = std::string("image='") + fixture::kKnobNoCount + "'";
    // The same image needs image-nb on a knob but not on a fader. The two range limits belong
    // together: giving one without the other stops the build, with or without a curve.
    const Row rows[] = {
        {"<knob title='K' param='Gain' " + knob + "/>", "Attribute (image-nb) required not defined"},
        {"<knob title='K' param='Gain' image-nb='8' mapping-min='0'/>", "Attribute (mapping-max) required not defined"},
        {"<knob title='K' param='Gain' image-nb='8' mapping='X(2)' mapping-max='1'/>",
         "Attribute (mapping-min) required not defined"},
        {"<fader title='K' param='Gain' style='kVerticalFader' x='0' y='0' h='100' " + knob + "/>", ""},  // a cursor image
        {"<knob title='K' param='Gain' image-nb='8' x='0' y='0' " + knob + "/>", ""},
        {"<knob title='K' image-nb='8'/>", "No parameter attribute for node K"},
    };
    for (Row const& row : rows)
    {
        SCOPED_TRACE(row.element);
        WidgetLog log;
        FakeParameterModel model;
        Gain(model, 0.f);
        LayoutFragment layout(row.element, model);
        EXPECT_EQ(layout.Built(), row.error.empty());
        if (!row.error.empty())
        {
            // Compared as a prefix, so the logged message may go on after the expected text.
            EXPECT_EQ(layout.BuildError(log).rfind(row.error, 0), 0u) << layout.BuildError(log);
        }
    }

    FakeParameterModel model;
    Gain(model, 0.f);
    WidgetLog log;
    LayoutFragment layout("<knob title='K' param='Gain' image-nb='8' style='kRotaryKnob' x='0' y='0' w='9' h='9'>"
                          "<smartcomponent title='Child' x='0' y='0' w='4' h='4'/></knob>"
                          "<fader title='S' param='Gain' predefined-style='Faders' x='0' y='0' w='9' h='9'/>",
                          model,
                          {240, 120,
                           "<sharedcomponents><predefined-style title='Faders' style='kHorizontalBar' "
                           "style-reverse='1' automatic-reset-ms='55'/></sharedcomponents>",
                           false});
    ASSERT_TRUE(layout.Built()) << layout.BuildError(log);
    // A child of a knob is skipped without failing the build, so it must not be found afterwards.
    EXPECT_EQ(layout.Find("Child"), nullptr);
    EXPECT_EQ(layout.Get<Slider>("K").GetStyle(), Slider::kRotaryKnob);
    // Matched letter for letter, so rewording the slider's message means changing this line as
    // well.
    EXPECT_TRUE(log.Contains("unknown style :kRotaryKnob, set it to defult value kRotaryKnob")) << log.Text();
    Slider& styled = layout.Get<Slider>("S");
    // Style, reversal and return time appear nowhere on the element itself; they have to arrive
    // through the predefined style of that title.
    EXPECT_EQ(styled.GetStyle(), Slider::kHorizontalBar);
    EXPECT_TRUE(styled.IsReversed());
    EXPECT_EQ(styled.GetTimerReset().GetDuration(), 55);
}

TEST(Slider, MouseWheelReachesTheParent)
{
    struct Parent : juce::Component
    {
        int wheels = 0;
        void mouseWheelMove(juce::MouseEvent const&, juce::MouseWheelDetails const&) override { ++wheels; }
    } parent;
    FakeParameterModel model;
    Gain(model, 0.5f);
    LayoutFragment layout("<knob title='K' param='Gain' image-nb='8' x='0' y='0' w='10' h='10'/>", model);
    ASSERT_TRUE(layout.Built());
    Slider& s = layout.Get<Slider>("K");
    // A JUCE component has one parent at a time, so this takes the slider out of the layout's
    // tree. The new parent does not take ownership.
    parent.addAndMakeVisible(s);
    model.ClearCalls();
    // The wheel event must travel on to the parent, whose counter shows it, and must leave the
    // parameter alone, which the empty log shows.
    s.mouseWheelMove(Event(s, {2, 2}, {2, 2}), juce::MouseWheelDetails{0.f, 1.f, false, false, false});
    EXPECT_EQ(parent.wheels, 1);
    EXPECT_TRUE(model.Calls().empty());
    parent.removeChildComponent(&s);
    // Puts the slider back under the layout's root, so the tree is as it was built when the layout
    // is torn down.
    layout.Root().addAndMakeVisible(s);
}
