// The click-and-drag selector from layout fragments with an "actions" section: sweeps over
// rows of buttons and faders with the X pointer, the edits of every swept fader, members read
// from an array, the layout's failures, and members deleted in the middle of a sweep.

#include "GuiTestSupport.h"
#include "WidgetHarness.h"
#include "widgets/Button.h"
#include "widgets/ButtonControlled.h"
#include "widgets/ClickAndDragSelector.h"
#include "widgets/Slider.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace Velmara::JuceVelmaraLib;
using namespace Velmara::JuceVelmaraLib::DeclarativeUI;
using namespace tavrin::test;

namespace
{
// Four parameter buttons B0..B3 (24 x 24, 40 px apart) bound to Step0..Step3 (ids 1..4),
// clicking on press, in the row "Row"; the selector "Sel" over all four.
std::string ButtonRow(std::string const& extra = "istrigonmousedown='1'")
{
    // The caller's extra attributes go into all four buttons, so a test can pass an empty string
    // to get buttons without the click-on-press flag.
    std::string row = "<smartcomponent title='Row' x='0' y='0' w='200' h='40'>";
    // Button k starts at x = 8 + 40 * k: B2 covers 88 to 112 and B3 ends at 152, inside the row's
    // 200 px. The 16 px gaps keep neighbours from touching.
    for (int k = 0; k < 4; ++k)
        row += "<buttoncontrolled title='B" + std::to_string(k) + "' x='" + std::to_string(8 + 40 * k) +
               "' y='8' img-path='bitmap/button/' param='Step" + std::to_string(k) + "' " + extra + "/>";
    return row + "</smartcomponent>";
}

// The section has to be wrapped around the selector element before it is handed to LayoutFragment
// as an option, apart from the component text.
std::string Actions(std::string const& body) { return "<actions>" + body + "</actions>"; }

// The child names must match the titles ButtonRow writes, and parent-name its row title;
// LayoutFailures shows that an unknown name fails the build.
const std::string kSelectAllButtons = Actions(
    "<click_and_drag_selector title='Sel' parent-name='Row'><children component='B0'/><children component='B1'/>"
    "<children component='B2'/><children component='B3'/></click_and_drag_selector>");

std::string Name(int k) { return "B" + std::to_string(k); }

// Every "start <id>" is closed by a "stop <id>" before the same id starts again, and nothing is
// left open at the end.
::testing::AssertionResult EditsBalanced(std::vector<std::string> const& calls)
{
    // Keyed by the id text after the verb. operator[] adds an unseen id as false, so a stop that
    // comes before its start is caught without a separate lookup.
    std::map<std::string, bool> open;
    for (std::string const& call : calls)
    {
        // rfind with position 0 is a starts-with test. Lines with other verbs, such as the notify
        // lines, match neither branch and are skipped, so this checks the pairing of edits and not
        // the values sent inside them.
        if (call.rfind("start ", 0) == 0)
        {
            // For "start 11" substr(6) gives "11", and for "stop 11" substr(5) gives the same key,
            // so both verbs meet in one entry.
            if (open[call.substr(6)])
                return ::testing::AssertionFailure() << "second start while open: " << call;
            open[call.substr(6)] = true;
        }
        else if (call.rfind("stop ", 0) == 0)
        {
            if (!open[call.substr(5)])
                return ::testing::AssertionFailure() << "stop without start: " << call;
            open[call.substr(5)] = false;
        }
    }
    // Closed edits stay in the map as false; an entry still true is an edit that was started and
    // not stopped.
    for (auto const& entry : open)
        if (entry.second)
            return ::testing::AssertionFailure() << "edit of " << entry.first << " left open";
    // An empty journal also gets here. A test that needs an edit to have happened must check for
    // that separately, as the fader tests do with IndexOf and the parameter values.
    return ::testing::AssertionSuccess();
}

// The parameter id of a journal line ("<verb> <id> ...").
unsigned IdOf(std::string const& call)
{
    // "notify 7 0.500000 respond" gives 7. A line without a number after the verb leaves 0, which
    // none of the test parameters uses as id.
    std::istringstream words(call);
    std::string verb;
    unsigned id = 0;
    words >> verb >> id;
    return id;
}

// Compares whole lines, so "stop 1" does not match "stop 11", and returns the first hit. Since -1
// sorts before any real index, an order comparison between two results relies on both lines being
// present.
std::ptrdiff_t IndexOf(std::vector<std::string> const& calls, std::string const& call)
{
    for (size_t i = 0; i < calls.size(); ++i)
        if (calls[i] == call)
            return static_cast<std::ptrdiff_t>(i);
    return -1;
}
}  // namespace

// The press flips the first button, and the buttons swept afterwards take that new state instead
// of toggling themselves. Each row gets its own log, model and layout, so no state carries over
// from one sweep to the next.
TEST(ClickAndDragSelector, SweepOverButtonsGivesThemThePressedState)
{
    struct Row
    {
        // Character k is the state of Bk, '1' meaning on; the after string is read the same way.
        const char* before;  // states of B0..B3
        int press;
        // The buttons the pointer visits after the press, in order. It must not be empty, because
        // the release goes to its last entry.
        std::vector<int> path;
        const char* after;
        // The left name is the pressed button throughout and not the one just left: a sweep over
        // B0, B1, B2 logs "B0->B2", not "B1->B2".
        std::vector<std::string> logged;    // "Bi->Bj" drag lines expected
        // Searched without the trailing value, so a line for that pair fails the test whether it
        // says 0 or 1.
        std::vector<std::string> unlogged;  // ... and absent
    };
    // In the first row B0 goes from 0 to 1, B1 and B2 take the 1, and B3 is not visited, which
    // gives "1110". The second row starts with all on, so the press yields 0 and the sweep
    // switches the rest off. The last one runs from right to left.
    const Row rows[] = {
        {"0000", 0, {1, 2}, "1110", {"B0->B1", "B0->B2"}, {"B0->B3"}},
        {"1111", 0, {1, 2, 3}, "0000", {"B0->B1", "B0->B2", "B0->B3"}, {}},
        {"0100", 0, {1, 2}, "1110", {"B0->B2"}, {"B0->B1"}},  // already on: untouched, unlogged
        {"0000", 3, {2, 1, 0}, "1111", {"B3->B2", "B3->B0"}, {}},
    };
    for (Row const& row : rows)
    {
        SCOPED_TRACE(std::string(row.before) + " from B" + std::to_string(row.press));
        WidgetLog log;
        FakeParameterModel model;
        for (int k = 0; k < 4; ++k)
        {
            // The names tie the parameters to the param attributes in ButtonRow, so they are set
            // before the layout is built on this model. Ids start at 1 while button numbers start
            // at 0.
            model.Param(k + 1).name = "Step" + std::to_string(k);
            model.Param(k + 1).value = row.before[k] == '1' ? 1.f : 0.f;
        }
        LayoutFragment layout(ButtonRow(), model, {200, 40, kSelectAllButtons});
        ASSERT_TRUE(layout.Built()) << layout.BuildError(log);
        // The selector is no component of the tree, so it is fetched from the builder by title as
        // a listener. The cast yields null for a missing listener as well as for one of another
        // type.
        auto* selector = dynamic_cast<ClickAndDragSelector*>(layout.Builder().GetComponentListener("Sel"));
        ASSERT_NE(selector, nullptr);
        ScreenWindow window(layout.Root());
        // Drops whatever building the layout and opening the window may have journalled, so that
        // the balance check below sees the sweep alone.
        model.ClearCalls();

        // (12, 12) is the middle of a 24 x 24 button. The button clicks on press, so its new state
        // is known before the pointer moves.
        window.Press(layout.Get<Button>(Name(row.press)), {12, 12});
        // The press toggles, so the value carried through the sweep is the opposite of the state
        // before: '1' becomes "0".
        const std::string pressed = row.before[row.press] == '1' ? "0" : "1";
        EXPECT_TRUE(log.Contains("Click on button " + Name(row.press) + " on the ClickAndDragSelector : " + pressed))
            << log.Text();
        for (int k : row.path)
            window.Move(layout.Get<Button>(Name(k)), {12, 12});
        // The button stays held through all the moves; this release over the last visited button
        // ends the sweep.
        window.Release(layout.Get<Button>(Name(row.path.back())), {12, 12});

        // Checks the picture and the parameter separately, because a swept button has to pass its
        // new state on to the model and not just redraw itself.
        for (int k = 0; k < 4; ++k)
        {
            const bool on = row.after[k] == '1';
            EXPECT_EQ(layout.Get<Button>(Name(k)).GetToggleState(), on) << Name(k);
            EXPECT_FLOAT_EQ(model.Param(k + 1).value, on ? 1.f : 0.f) << Name(k);
        }
        for (std::string const& drag : row.logged)
            EXPECT_TRUE(log.Contains("Drag on button " + drag + " on the ClickAndDragSelector : " + pressed))
                << drag << "\n"
                << log.Text();
        for (std::string const& drag : row.unlogged)
            EXPECT_FALSE(log.Contains("Drag on button " + drag)) << drag;
        EXPECT_TRUE(EditsBalanced(model.Calls()));
    }
}

// The source fader's height is 100 px and the values fit 1 - y / 100, y being measured from its
// top: y 50 gives 0.5, y 20 gives 0.8 and y 70 gives 0.3.
TEST(ClickAndDragSelector, SweepOverFadersDrawsACurveAndEndsEveryEdit)
{
    struct Row
    {
        // Added to F0 alone, since the press starts there and its tooltip is the one checked.
        const char* sourceAttributes;
        bool tooltipAfter;
    };
    // The source's parameter tooltip is off while it sweeps and comes back as the layout set it.
    const Row rows[] = {{"", true}, {"param-tooltip='0'", false}};
    for (Row const& row : rows)
    {
        SCOPED_TRACE(row.sourceAttributes);
        WidgetLog log;
        FakeParameterModel model;
        for (int k = 0; k < 4; ++k)
        {
            // Ids 10 to 13 belong to F0 to F3. F0 starts at 0.5, so a press at y 50 lands on its
            // cursor and keeps the value; the others start at 0.2, which is none of the values the
            // sweep gives them.
            model.Param(10 + k).name = "Gain" + std::to_string(k);
            model.Param(10 + k).value = k == 0 ? 0.5f : 0.2f;
        }
        // F0..F2 side by side at the top; F3 20 px lower.
        std::string bank = "<smartcomponent title='Bank' x='0' y='0' w='160' h='130' bg-color='ff202020'>";
        // The faders stand 30 px apart and are 24 px wide. F3 reaches from y 20 to y 120, still
        // inside the bank's height of 130.
        for (int k = 0; k < 4; ++k)
        {
            // A track under each fader, for the picture.
            const std::string place =
                "x='" + std::to_string(4 + 30 * k) + "' y='" + (k == 3 ? "20" : "0") + "' w='24' h='100'";
            // The label comes before its fader and has the same bounds, so the fader lies on top
            // of it and is the one the pointer meets.
            bank += "<label title='Track" + std::to_string(k) + "' " + place + " bg-color='ff505868'/>";
            bank += "<fader title='F" + std::to_string(k) + "' param='Gain" + std::to_string(k) +
                    "' style='kVerticalFader' fader-cursor-size='10' image='bitmap/slider/cursor.png' " + place +
                    " " + (k == 0 ? row.sourceAttributes : "") + "/>";
        }
        bank += "</smartcomponent>";
        const std::string actions = Actions(
            "<click_and_drag_selector title='Sel' parent-name='Bank'><children component='F0'/>"
            "<children component='F1'/><children component='F2'/><children component='F3'/>"
            "</click_and_drag_selector>");
        LayoutFragment layout(bank, model, {160, 130, actions});
        ASSERT_TRUE(layout.Built()) << layout.BuildError(log);
        auto& selector = dynamic_cast<ClickAndDragSelector&>(*layout.Builder().GetComponentListener("Sel"));
        auto fader = [&](int k) -> Slider& { return layout.Get<Slider>("F" + std::to_string(k)); };
        ScreenWindow window(layout.Root());
        model.ClearCalls();

        // On the cursor, so the press itself changes nothing and the log shows the starting 0.5.
        window.Press(fader(0), {12, 50});
        EXPECT_TRUE(log.Contains("Click on slider F0 on the ClickAndDragSelector : 0.5")) << log.Text();
        window.Move(fader(1), {12, 50});  // F1 jumps to the pointer: 0.5
        EXPECT_TRUE(selector.IsSweeping());
        // The source's tooltip is looked at while the button is held; the check after the release
        // shows that the layout's own setting is back.
        EXPECT_FALSE(fader(0).IsTooltipEnabled());
        window.Move(fader(1), {12, 20});  // 0.8
        // Going to F2 also has to close the edit of F1, which the order check on the journal
        // relies on.
        window.Move(fader(2), {12, 70});  // 0.3
        window.Move(fader(0), {12, 10});  // back on the first: it follows too, 0.9
        // Measured from F3's own top this point would give 0.8. The expected 0.6 comes from 20 +
        // 20 = 40 in F0, which shows that one fader's scale serves the whole sweep.
        window.Move(fader(3), {12, 20});  // y 40 as the first fader measures it: 0.6
        // Taken before the release, so the picture shows the curve while the sweep is still
        // running.
        const std::string shot = window.Screenshot("click_and_drag_faders");
        window.Release(fader(3), {12, 20});

        // The last position over a fader counts: F0 ends at 0.9 and not at its pressed 0.5, and F1
        // at 0.8 and not at the 0.5 it had on entry.
        EXPECT_NEAR(model.Param(10).value, 0.9f, 1e-4f);
        EXPECT_NEAR(model.Param(11).value, 0.8f, 1e-4f);
        EXPECT_NEAR(model.Param(12).value, 0.3f, 1e-4f);
        EXPECT_NEAR(model.Param(13).value, 0.6f, 1e-4f);
        std::vector<std::string> const& calls = model.Calls();
        EXPECT_TRUE(EditsBalanced(calls)) << ::testing::PrintToString(calls);
        // Each swept fader's edit ends when the sweep leaves it.
        EXPECT_LT(IndexOf(calls, "stop 11"), IndexOf(calls, "start 12")) << ::testing::PrintToString(calls);
        // No further member follows F3, so the release has to end its edit.
        EXPECT_NE(IndexOf(calls, "stop 13"), -1);
        EXPECT_FALSE(selector.IsSweeping());
        // -1 lies outside the 0 to 1 range of parameter values and marks that no sweep is running.
        EXPECT_EQ(selector.GetSweepValue(), -1.f);
        EXPECT_EQ(fader(0).IsTooltipEnabled(), row.tooltipAfter);
        // After the sweep every fader presses as before: a click on its cursor keeps the value.
        EXPECT_FALSE(fader(1).IsDragSuspended());
        EXPECT_TRUE(fader(1).IsJumpOutsideCursorOnly());
        EXPECT_FALSE(shot.empty());
    }
}

// A sweep that began on a button passes over a fader without setting it, then goes on to the next
// button.
TEST(ClickAndDragSelector, SweepFromAButtonLeavesFadersAlone)
{
    WidgetLog log;
    FakeParameterModel model;
    model.Param(1).name = "Step0";
    model.Param(1).value = 0.f;
    model.Param(2).name = "Step1";
    model.Param(2).value = 0.f;
    model.Param(5).name = "Gain";
    // Differs from the 0.2 that y 80 would give on this 100 px fader, so a fader that followed the
    // pointer would be noticed.
    model.Param(5).value = 0.25f;
    LayoutFragment layout(
        "<smartcomponent title='Row' x='0' y='0' w='200' h='100'>"
        "<buttoncontrolled title='B0' x='8' y='8' img-path='bitmap/button/' param='Step0' istrigonmousedown='1'/>"
        "<fader title='F' param='Gain' style='kVerticalFader' x='48' y='0' w='24' h='100'/>"
        "<buttoncontrolled title='B1' x='88' y='8' img-path='bitmap/button/' param='Step1' istrigonmousedown='1'/>"
        "</smartcomponent>",
        model,
        {200, 100,
         Actions("<click_and_drag_selector title='Sel' parent-name='Row'><children component='B0'/>"
                 "<children component='F'/><children component='B1'/></click_and_drag_selector>")});
    ASSERT_TRUE(layout.Built()) << layout.BuildError(log);
    ScreenWindow window(layout.Root());
    model.ClearCalls();
    window.Press(layout.Get<Button>("B0"), {12, 12});
    window.Move(layout.Get<Slider>("F"), {12, 80});
    window.Move(layout.Get<Button>("B1"), {12, 12});
    window.Release(layout.Get<Button>("B1"), {12, 12});
    EXPECT_FLOAT_EQ(model.Param(5).value, 0.25f);
    // Stricter than the value check: an edit opened and closed without sending a value would leave
    // 0.25 in place, but would show up here under id 5.
    for (std::string const& call : model.Calls())
        EXPECT_NE(IdOf(call), 5u) << call;
    // The fader in between must not break the sweep: B1 still takes the on state that B0 got from
    // the press.
    EXPECT_TRUE(layout.Get<Button>("B1").GetToggleState());
    // The fader's own dragging must be available again once the pointer has gone.
    EXPECT_FALSE(layout.Get<Slider>("F").IsDragSuspended());
}

// One children element inside a replace block stands for several members: N runs from 0 to 3, and
// 'BN' becomes B0, B1, B2 and B3.
TEST(ClickAndDragSelector, MembersFromAnArrayInstanceEach)
{
    WidgetLog log;
    FakeParameterModel model;
    // B3 is monostable: it clicks on press too.
    std::string row = ButtonRow();
    // Must equal the text ButtonRow writes for B3 with its default attributes. If it did not, find
    // would return npos and replace would throw std::out_of_range.
    const std::string last = "param='Step3' istrigonmousedown='1'";
    row.replace(row.find(last), last.size(), "param='Step3' monostable='1'");
    LayoutFragment layout(row, model,
                          {200, 40,
                           "<constants><string name='N' value='0'/></constants>" +
                               Actions("<click_and_drag_selector title='Sel' parent-name='Row'>"
                                       "<replace src='N' from='0' to='3'/><children component='BN'/>"
                                       "</click_and_drag_selector>")});
    ASSERT_TRUE(layout.Built()) << layout.BuildError(log);
    auto& selector = dynamic_cast<ClickAndDragSelector&>(*layout.Builder().GetComponentListener("Sel"));
    // Fatal on failure, because the loop below indexes four members.
    ASSERT_EQ(selector.GetMembers().size(), 4u);
    for (int k = 0; k < 4; ++k)
    {
        // Compares addresses position by position, so the members must be the layout's own
        // buttons, in the order the array was counted.
        EXPECT_EQ(selector.GetMembers()[static_cast<size_t>(k)], layout.Find(Name(k)));
        // The selector hears of presses and drags as a listener of its members, so it has to be
        // registered with each of them.
        EXPECT_EQ(layout.Find(Name(k))->GetListeners().count(&selector), 1u);
    }
    EXPECT_EQ(selector.GetParent(), layout.Find("Row"));
}

TEST(ClickAndDragSelector, LayoutFailures)
{
    struct Row
    {
        std::string buttons;
        // Left without its closing tag, which is appended when the layout is put together.
        std::string action;
        // Looked for anywhere in the build's error text, so whatever stands around it does not
        // matter.
        std::string error;
    };
    // The first four rows keep the buttons valid and break the selector element: no parent-name,
    // an unknown parent, an unknown child, and a child without a component. The last has a valid
    // element but buttons that do not click on press, and the message names the listed B1.
    const Row rows[] = {
        {"istrigonmousedown='1'", "<click_and_drag_selector title='Sel'><children component='B0'/>",
         "Attribute (parent-name) required not defined"},
        {"istrigonmousedown='1'", "<click_and_drag_selector title='Sel' parent-name='Nope'>",
         "Parentcomponent Nope not found for ClickAndDragSelector Sel"},
        {"istrigonmousedown='1'", "<click_and_drag_selector title='Sel' parent-name='Row'><children component='B9'/>",
         "Child component B9 not found for ClickAndDragSelector Sel"},
        {"istrigonmousedown='1'", "<click_and_drag_selector title='Sel' parent-name='Row'><children/>",
         "Attribute (component) required not defined"},
        {"", "<click_and_drag_selector title='Sel' parent-name='Row'><children component='B1'/>",
         "Button B1 should be trigonmousedown to be used on ClickAndDragSelector"},
    };
    for (Row const& row : rows)
    {
        SCOPED_TRACE(row.error);
        WidgetLog log;
        FakeParameterModel model;
        LayoutFragment layout(ButtonRow(row.buttons), model,
                              {200, 40, Actions(row.action + "</click_and_drag_selector>")});
        EXPECT_FALSE(layout.Built());
        EXPECT_NE(layout.BuildError(log).find(row.error), std::string::npos) << layout.BuildError(log);
    }
}

// Destroying the layout during a drag must close the edits of both the pressed fader and the one
// under the pointer.
TEST(ClickAndDragSelector, ParentDestroyedMidSweepEndsEveryEdit)
{
    WidgetLog log;
    FakeParameterModel model;
    model.Param(1).name = "A";
    model.Param(2).name = "B";
    // Held by pointer so the test can destroy it halfway. The model and the log are declared
    // earlier and outlive it, so the stop calls made during destruction can still be recorded.
    auto layout = std::make_unique<LayoutFragment>(
        "<smartcomponent title='Bank' x='0' y='0' w='100' h='100'>"
        "<fader title='F0' param='A' style='kVerticalFader' x='0' y='0' w='24' h='100'/>"
        "<fader title='F1' param='B' style='kVerticalFader' x='30' y='0' w='24' h='100'/></smartcomponent>",
        model,
        LayoutFragment::Options{100, 100,
                                Actions("<click_and_drag_selector title='Sel' parent-name='Bank'>"
                                        "<children component='F0'/><children component='F1'/>"
                                        "</click_and_drag_selector>")});
    ASSERT_TRUE(layout->Built()) << layout->BuildError(log);
    // Refers into the layout and is not to be used once the layout has been reset.
    Slider& f0 = layout->Get<Slider>("F0");
    model.ClearCalls();
    // The first fader's own events, as JUCE hands them: the press, then a drag over the second.
    f0.mouseDown(MouseEventAt(f0, {12.f, 50.f}));
    // The position is relative to F0. F1 starts 30 px further right, so x 42 is x 12 inside F1,
    // and y 30 gives 1 - 30 / 100 = 0.7.
    f0.mouseDrag(MouseEventAt(f0, {42.f, 30.f}, juce::ModifierKeys::leftButtonModifier, true));
    // F1 must have an edit begun here, or the stop expected after the destruction would prove
    // nothing.
    ASSERT_NE(IndexOf(model.Calls(), "start 2"), -1) << ::testing::PrintToString(model.Calls());
    EXPECT_NEAR(model.Param(2).value, 0.7f, 1e-4f);
    // The editor goes away with the button still held: both edits end.
    layout.reset();
    EXPECT_NE(IndexOf(model.Calls(), "stop 2"), -1) << ::testing::PrintToString(model.Calls());
    // Covers F0 as well, whose edit began with the press.
    EXPECT_TRUE(EditsBalanced(model.Calls())) << ::testing::PrintToString(model.Calls());
}

// Losing one member empties the whole selector: it forgets its parent and all members and leaves
// the survivors' listener lists, even in the middle of a sweep.
TEST(ClickAndDragSelector, DeletedMemberClearsTheSelector)
{
    // Members the test owns, so that one can go while the others stay.
    const juce::Image image(juce::Image::ARGB, 20, 20, true);
    SmartComponent parent("P");
    parent.setBounds(0, 0, 100, 20);
    std::vector<std::unique_ptr<Button>> buttons;
    for (int k = 0; k < 3; ++k)
    {
        buttons.push_back(std::make_unique<Button>(Name(k), image, image, image, image, true));
        // Makes the mouseDown below count as the click that starts the sweep, with no release
        // needed.
        buttons.back()->mClickOnMouseDown = true;
        // The image is cleared and therefore fully transparent, so hits must not depend on its
        // alpha.
        buttons.back()->mAlphaHitTest = false;
        // The buttons start at 0, 30 and 60, which puts x 65 in the later drag over the third one.
        buttons.back()->setTopLeftPosition(30 * k, 0);
        parent.addAndMakeVisible(*buttons.back());
    }
    auto selector = std::make_unique<ClickAndDragSelector>("Sel", &parent);
    for (auto& button : buttons)
        selector->AddChild(button.get());
    // Stays valid to the end, because the test deletes the second button and not this one.
    Button& first = *buttons[0];
    first.mouseDown(MouseEventAt(first, {5.f, 5.f}));
    // B0 was off, so the press turned it on and 1 is the value the sweep would hand to the others.
    EXPECT_EQ(selector->GetSweepValue(), 1.f);

    buttons[1].reset();  // mid-sweep
    EXPECT_EQ(selector->GetParent(), nullptr);
    EXPECT_TRUE(selector->GetMembers().empty());
    // The remaining buttons must not keep a pointer to the selector, which is destroyed before
    // they are.
    EXPECT_EQ(first.GetListeners().count(selector.get()), 0u);
    EXPECT_EQ(buttons[2]->GetListeners().count(selector.get()), 0u);
    // Later events are its members' own business.
    selector->onSmartComponentDrag(&first, MouseEventAt(first, {65.f, 5.f}, juce::ModifierKeys::leftButtonModifier, true));
    // x 65 from B0 lies over this button, which would have taken the on state had the selector
    // still known it.
    EXPECT_FALSE(buttons[2]->GetToggleState());
    selector.reset();  // touches none of the former members
    // The selector was the one listener added here, so nothing may be left behind.
    EXPECT_TRUE(first.GetListeners().empty());
}
