// Sliders in a real window under Xvfb: a drag through the window's peer is one edit, typed
// entry on the value text (Return, Escape, a click outside), and screenshots of every style.

#include "WidgetHarness.h"
#include "widgets/Slider.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <string>
#include <vector>

using namespace Velmara::JuceVelmaraLib;
using namespace Velmara::JuceVelmaraLib::DeclarativeUI;
using namespace tavrin::test;

namespace
{
// The id also appears in the fake model's call log, so expected strings such as "start 3" and
// "notify 3 1.000000 respond" change with it.
constexpr unsigned kId = 3;

// Sends one key press per character with no modifiers, the character serving both as key code and
// as typed text. It pumps no messages, so a test that needs posted work done goes through Key or
// pumps for itself.
void Type(juce::Component& target, std::string const& text)
{
    for (char c : text)
        SendKey(target, juce::KeyPress(c, 0, static_cast<juce::juce_wchar>(c)));
}

// The editor tells its listener of Return, Escape and focus loss through a posted message.
void Key(juce::TextEditor& editor, int code)
{
    SendKey(editor, juce::KeyPress(code));
    // Without this pump a test would look at the slider before the posted Return or Escape was
    // delivered and would still find the entry open.
    PumpMessages(20);
}

// A single text knob in a real window. The model is filled first, the layout is built from it
// second and the window is opened over the layout's root last. The destructor takes window and
// layout down in the reverse order, because each refers to the one before it.
struct TextFixture
{
    explicit TextFixture(std::string const& extra, bool resetable = false, float value = 0.42f)
    {
        // The name must be in place before the layout is built, since the element picks its
        // parameter by param='Cutoff'.
        FakeParameter& p = model.Param(kId);
        p.name = "Cutoff";
        p.value = value;
        p.resetable = resetable;
        p.resetValue = 0.1f;
        // A mapping of 0 to 100 with one decimal makes the normalised 0.42 read "42.0". The string
        // `extra` is pasted in as further attributes, for example style-reverse='1'.
        layout = std::make_unique<LayoutFragment>(
            "<knob title='T' param='Cutoff' style='kDraggableText' x='20' y='20' w='80' h='24' "
            "bg-color='ff203040' text-color='ffffffff' mapping-min='0' mapping-max='100' mapping-precision='1' " +
                extra + "/>",
            model, LayoutFragment::Options{160, 80, "", false});
        slider = &layout->Get<Slider>("T");
        layout->Root().mBgColour = juce::Colour(0xff101010);
        window = std::make_unique<ScreenWindow>(layout->Root());
    }
    ~TextFixture()
    {
        window.reset();
        layout.reset();
    }
    // Two clicks at the middle of the 80 x 24 knob. The wait gives up after 500 if no entry opens
    // and its result is dropped, so callers check IsTypedEntryOpen themselves; the resettable case
    // counts on the entry staying closed.
    void DoubleClick()
    {
        window->Click(*slider, {40, 12});
        window->Click(*slider, {40, 12});
        PumpUntil([&] { return slider->IsTypedEntryOpen(); }, 500);
    }

    FakeParameterModel model;
    std::unique_ptr<LayoutFragment> layout;
    Slider* slider = nullptr;
    std::unique_ptr<ScreenWindow> window;
};
}  // namespace

TEST(SliderWindow, DragThroughThePeerIsOneEdit)
{
    FakeParameterModel model;
    model.Param(kId).name = "Gain";
    model.Param(kId).value = 0.f;
    LayoutFragment layout(std::string("<knob title='Gain' param='Gain' x='40' y='80' image='") + fixture::kKnob8 +
                              "'/>",
                          model, {160, 160, "", false});
    ASSERT_TRUE(layout.Built());
    Slider& knob = layout.Get<Slider>("Gain");
    ScreenWindow window(layout.Root());
    // Cleared after the layout and window are up, so that the press is the first thing in the log.
    model.ClearCalls();
    window.Press(knob, {20, 16});
    window.Move(knob, {20, 6});
    window.Move(knob, {20, -34});  // 50 px up, outside the knob: the drag goes on
    window.Release(knob, {20, -34});
    // From y 16 to y -34 is 50 px, which raises the value from 0 to 0.2, or 0.004 a pixel. Both
    // moves must add up for this to hold.
    EXPECT_NEAR(model.Param(kId).value, 0.2f, 1e-5f);
    std::vector<std::string> const& calls = model.Calls();
    // Asserted before calls[1] is read. Four stands for start, select, at least one change and
    // stop; how many changes the moves cause is left open.
    ASSERT_GE(calls.size(), 4u);
    EXPECT_EQ(calls.front(), "start 3");
    EXPECT_EQ(calls[1], "select 3 left");
    EXPECT_EQ(calls.back(), "stop 3");
    // The two moves belong to one gesture, so a host must see a single begin and a single end.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "start 3"), 1);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "stop 3"), 1);
}

TEST(SliderWindow, TypedEntryAppliesClampedNumbersOnReturn)
{
    TextFixture f("");
    f.DoubleClick();
    ASSERT_TRUE(f.slider->IsTypedEntryOpen());
    juce::TextEditor& editor = f.slider->GetTextEditor();
    EXPECT_EQ(editor.getText(), "42.0");
    EXPECT_TRUE(editor.hasKeyboardFocus(false));
    EXPECT_EQ(editor.getBounds(), f.slider->getLocalBounds());
    EXPECT_FALSE(f.window->Screenshot("slider_typed_entry").empty());

    // Typed over the selection; letters and a minus sign are refused, at most 6 characters.
    Type(editor, "-2a5099999");
    // The minus sign and the "a" are dropped, leaving 25099999, which is then cut to its first six
    // characters.
    EXPECT_EQ(editor.getText(), "250999");
    f.model.ClearCalls();
    Key(editor, juce::KeyPress::returnKey);
    EXPECT_FALSE(f.slider->IsTypedEntryOpen());
    EXPECT_FALSE(f.slider->isCurrentlyModal(false));
    EXPECT_FLOAT_EQ(f.model.Param(kId).value, 1.f);  // above the maximum: the maximum
    // Typed entry logs one complete edit with one change in it; the select call seen in the drag
    // is absent here.
    EXPECT_EQ(f.model.Calls(), (std::vector<std::string>{"start 3", "notify 3 1.000000 respond", "stop 3"}));

    // A number in range, rounded at the display precision.
    f.DoubleClick();
    ASSERT_TRUE(f.slider->IsTypedEntryOpen());
    Type(editor, "12.34");
    Key(editor, juce::KeyPress::returnKey);
    // 12.34 becomes 12.3 at one decimal, and 12.3 out of 100 is 0.123.
    EXPECT_NEAR(f.model.Param(kId).value, 0.123f, 1e-6f);

    // No number: nothing applied, the diagnostic printed, closed.
    f.DoubleClick();
    ASSERT_TRUE(f.slider->IsTypedEntryOpen());
    // Typed letters are refused, as shown above, so the text is put in directly to reach the case
    // where no number can be read.
    editor.setText("abc", false);
    f.model.ClearCalls();
    // The diagnostic goes to standard output. Key pumps messages inside the capture, so the posted
    // Return is handled before the capture ends.
    testing::internal::CaptureStdout();
    Key(editor, juce::KeyPress::returnKey);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("std::invalid_argument"), std::string::npos) << printed;
    EXPECT_TRUE(f.model.Calls().empty());
    EXPECT_FALSE(f.slider->IsTypedEntryOpen());
    EXPECT_NEAR(f.model.Param(kId).value, 0.123f, 1e-6f);
}

TEST(SliderWindow, EscapeFocusLossAndClickOutsideChangeNothing)
{
    TextFixture f("");
    // Taken once and used by each row, which relies on the slider opening the same editor object
    // each time.
    juce::TextEditor& editor = f.slider->GetTextEditor();
    struct Row
    {
        const char* how;
        std::function<void()> close;
    };
    // The knob covers x 20 to 100 and y 20 to 44 of the 160 x 80 root, so the click at 150, 70
    // falls beside it.
    const Row rows[] = {
        {"escape", [&] { Key(editor, juce::KeyPress::escapeKey); }},
        {"click outside", [&] { f.window->Click(f.layout->Root(), {150, 70}); }},
        {"focus loss", [&] { editor.giveAwayKeyboardFocus(); }},
    };
    // The rows share one fixture, so each must leave the entry closed and the value at 0.42 for
    // the next one to start from.
    for (Row const& row : rows)
    {
        SCOPED_TRACE(row.how);
        f.DoubleClick();
        ASSERT_TRUE(f.slider->IsTypedEntryOpen());
        Type(editor, "99");
        f.model.ClearCalls();
        row.close();
        // The click outside and the focus loss do not pump as Key does, so the posted close is
        // delivered here.
        PumpMessages(20);
        EXPECT_FALSE(f.slider->IsTypedEntryOpen());
        EXPECT_FALSE(f.slider->isCurrentlyModal(false));
        EXPECT_TRUE(f.model.Calls().empty());
        EXPECT_FLOAT_EQ(f.model.Param(kId).value, 0.42f);
    }
}

TEST(SliderWindow, TypedEntryOnReversedAndResettableTexts)
{
    {
        TextFixture f("style-reverse='1'");
        f.DoubleClick();
        ASSERT_TRUE(f.slider->IsTypedEntryOpen());
        Type(f.slider->GetTextEditor(), "25");
        Key(f.slider->GetTextEditor(), juce::KeyPress::returnKey);
        EXPECT_NEAR(f.model.Param(kId).value, 0.25f, 1e-6f);  // the number, not its mirror
    }
    {
        TextFixture f("", true);
        // The wait inside DoubleClick runs out here, since the reset takes the place of opening
        // the entry.
        f.DoubleClick();
        EXPECT_FALSE(f.slider->IsTypedEntryOpen());
        EXPECT_FLOAT_EQ(f.model.Param(kId).value, 0.1f);  // reset instead
    }
}

TEST(SliderWindow, ScreenshotOfEveryStyle)
{
    FakeParameterModel model;
    // Values and names run in parallel and entry i belongs to parameter i + 1, so "Text" at index
    // 8 is parameter 9 with 0.37.
    const float values[] = {0.f, 0.3f, 0.6f, 1.f, 0.25f, 0.75f, 0.5f, 0.4f, 0.37f, 0.5f};
    const char* names[] = {"K0", "K1", "K2", "K3", "VF", "HF", "Bar", "BarImg", "Text", "Item"};
    for (unsigned i = 0; i < 10; ++i)
    {
        model.Param(i + 1).name = names[i];
        model.Param(i + 1).value = values[i];
    }
    // With three items, 0.5 is the middle one, hence "Square" at the end of the test.
    model.Param(10).Discrete({"Saw", "Square", "Sine"});
    std::string knobs;
    for (int i = 0; i < 4; ++i)
        knobs += "<knob title='" + std::string(names[i]) + "' param='" + names[i] + "' x='" + std::to_string(10 + 50 * i) +
                 "' y='10' w='40' h='40' image='" + fixture::kKnob8 + "'" +
                 (i == 3 ? " hover-color='80ffffff'" : "") + "/>";
    LayoutFragment layout(
        knobs + "<fader title='VF' param='VF' style='kVerticalFader' x='10' y='60' w='20' h='100' image='" +
            fixture::kFaderCursor +
            "'/>"
            "<fader title='HF' param='HF' style='kHorizontalFader' x='40' y='60' w='150' h='10' image='" +
            fixture::kFaderCursor +
            "'/>"
            "<fader title='Bar' param='Bar' style='kHorizontalBar' x='40' y='80' w='150' h='12' bg-color='ff303030' "
            "fg-color='ff40a0ff'/>"
            "<fader title='BarImg' param='BarImg' style='kHorizontalBar' x='40' y='100' w='150' h='12' "
            "bg-color='ff303030' image='" +
            fixture::kBarImage +
            "'/>"
            "<knob title='Text' param='Text' style='kDraggableText' x='40' y='120' w='70' h='20' bg-color='ff203040' "
            "text-color='ffffffff' mapping-min='0' mapping-max='100' mapping-precision='1'/>"
            "<knob title='Item' param='Item' style='kDraggableText' x='120' y='120' w='70' h='20' "
            "bg-color='ff402030' text-color='ffffffff'/>",
        model, {220, 170, "", false});
    ASSERT_TRUE(layout.Built());
    layout.Root().mBgColour = juce::Colour(0xff101010);
    ScreenWindow window(layout.Root());
    Slider& hovered = layout.Get<Slider>("K3");
    // The pointer stays over K3 until the capture, because the hover colour is checked in the same
    // picture as the plain knobs.
    window.Move(hovered, {20, 30});
    ASSERT_TRUE(hovered.isMouseOver(false));
    PumpMessages(30);
    const juce::Image shot = window.Capture();
    EXPECT_FALSE(window.Screenshot("sliders").empty());

    // Knobs at 0, 0.3, 0.6: frames 0, 2, 4 (scaled 32 -> 40: probe at the middle row).
    const int frames[] = {0, 2, 4};
    // Each knob is probed in a column that depends on its frame. Frame 2 gives (8 + 17) % 32 = 25,
    // scaled by 40/32 to 31, so x is 10 + 50 + 31 = 91. Row 30 is the middle of a knob at y 10
    // with height 40.
    for (int i = 0; i < 3; ++i)
    {
        const int frame = frames[i];
        const int x = 10 + 50 * i + ((4 * frame + 17) % 32) * 40 / 32;
        EXPECT_EQ(shot.getPixelAt(x, 30).getARGB(), fixture::kKnobFrames[frame]) << i;
    }
    // The hovered knob at 1 (frame 7, magenta) is lightened.
    const juce::Colour hover = shot.getPixelAt(10 + 150 + 5, 30);
    // Magenta brings no green of its own, so this much green shows the half-transparent white of
    // hover-color on top.
    EXPECT_GT(hover.getGreen(), 100);
    // The filled part ends at 40 + 75 = 115, so one probe at 117 would be past it if the bar
    // stopped there exactly; the two probes at 77 and 80 px from the left edge pin the colour
    // change between them.
    EXPECT_EQ(shot.getPixelAt(40 + 37, 85).getARGB(), 0xff40a0ffu);  // bar to 0.5 of 150
    EXPECT_EQ(shot.getPixelAt(40 + 80, 85).getARGB(), 0xff303030u);
    // The value 0.25 puts the cursor 0.75 of the way down. Its top is at 60 + 67 = 127, and the
    // probe at 129 lies two pixels inside it.
    EXPECT_EQ(shot.getPixelAt(15, 60 + 69).getARGB(), fixture::kCursor);  // cursor y int(90 * 0.75) = 67
    EXPECT_EQ(layout.Get<Slider>("Text").GetMappedValue(0), "37.0");
    EXPECT_EQ(layout.Get<Slider>("Item").mText, "Square");
}
