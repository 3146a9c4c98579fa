// The parameter button as the layout makes it, over recording parameter controllers: edit
// gestures per kind, MIDI-learn selection, following the parameter, bindings and the overlay.

#include "GuiTestSupport.h"
#include "WidgetHarness.h"
#include "widgets/ButtonControlled.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Velmara::JuceVelmaraLib;
using namespace Velmara::JuceVelmaraLib::DeclarativeUI;
using namespace tavrin::test;

namespace
{
using Strings = std::vector<std::string>;
// Element writes the same number into param='7' and the expected call strings spell it out, so a
// new id has to change in all three places.
constexpr unsigned kParam = 7;

// The extra text goes last in the tag, so it may add attributes but not repeat one written here,
// since XML refuses duplicates. The result is a single element, so tests can join several with +
// to lay out siblings. From x 10 with width 48 the button ends before x 58, which leaves room for
// a neighbour at 70.
std::string Element(std::string const& extra, std::string const& title = "B", int x = 10)
{
    return "<buttoncontrolled title='" + title + "' x='" + std::to_string(x) +
           "' y='10' w='48' h='48' img-path='bitmap/button/' param='7' " + extra + "/>";
}
}  // namespace

// Press and release are recorded apart, with the calls cleared in between, so each row tells not
// just what is sent but at which half of the click. The selection belongs to the press in every
// row, even where the value goes out at the release.
TEST(ButtonControlled, EachKindSendsOneGesturePerSend)
{
    struct Row
    {
        std::string attributes;
        Strings press;
        Strings release;
    };
    // One complete gesture is three calls in this order: start, the value with six decimals, stop.
    // The number after each verb is the parameter id.
    const Strings on = {"start 7", "notify 7 1.000000", "stop 7"};
    const Strings off = {"start 7", "notify 7 0.000000", "stop 7"};
    // The first list is taken by value, so appending to it leaves the shared on and off lists
    // untouched for the later rows.
    auto join = [](Strings a, Strings const& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // A plain toggle sends on at the release. With istrigonmousedown the same gesture moves to the
    // press and the release is silent. A monostable button sends on at the press and off at the
    // release. With its press trigger switched off it does not go on at all, yet the release still
    // sends the off gesture.
    const Row rows[] = {
        {"", {"select 7 left"}, on},
        {"istrigonmousedown='1'", join({"select 7 left"}, on), {}},
        {"monostable='1'", join({"select 7 left"}, on), off},
        {"monostable='1' istrigonmousedown='0'", {"select 7 left"}, off},
    };
    for (Row const& row : rows)
    {
        FakeParameterModel model;
        // Set before the layout is built, because the button takes its first state from the
        // parameter. Starting at 0 makes the toggle's first click send 1.
        model.Param(kParam).value = 0.f;
        LayoutFragment layout(Element(row.attributes), model);
        // An ASSERT leaves the whole test, so a row that fails to build also stops the rows after
        // it, before Get is asked for a button that is not there.
        ASSERT_TRUE(layout.Built()) << row.attributes;
        auto& b = layout.Get<ButtonControlled>("B");
        ScreenWindow window(layout.Root());
        // Drops whatever building the layout and opening the window recorded, so the next
        // comparison holds the press alone.
        model.ClearCalls();
        // The middle of the 48 by 48 button lies on the opaque disc of the image. A point in a
        // clear corner would fail the hit test and the press would not land.
        window.Press(b, {24, 24});
        EXPECT_EQ(model.Calls(), row.press) << row.attributes;
        model.ClearCalls();
        window.Release(b, {24, 24});
        EXPECT_EQ(model.Calls(), row.release) << row.attributes;
    }
}

// Two buttons share one model: a toggle on parameter 7 for the release outside, and one that acts
// on the press on parameter 8 for the order of events. The ids in the record keep them apart.
TEST(ButtonControlled, ReleaseOutsideSendsTheUnchangedStateAndRightPressSelectsFirst)
{
    FakeParameterModel model;
    model.Param(kParam).value = 0.f;
    model.Param(8).value = 0.f;
    LayoutFragment layout(Element("") +
                              "<buttoncontrolled title='P' x='70' y='10' w='48' h='48' img-path='bitmap/button/'"
                              " param='8' istrigonmousedown='1'/>",
                          model);
    ASSERT_TRUE(layout.Built());
    auto& toggle = layout.Get<ButtonControlled>("B");
    auto& pressing = layout.Get<ButtonControlled>("P");
    // Copies the toggle signal into the model's own record, so that signal and parameter calls
    // stand in one list and their order can be compared. Finding the name at position 0 with rfind
    // is a starts-with test. The probe is declared after the layout and so is destroyed first,
    // while the button it watches still exists.
    WidgetProbe probe(pressing, [&](std::string const& event) {
        if (event.rfind(Button::sSignal_ToggleStateChanged, 0) == 0)
            model.Record(event);
    });
    ASSERT_TRUE(probe.ListenInt(Button::sSignal_ToggleStateChanged));
    ScreenWindow window(layout.Root());

    model.ClearCalls();
    window.Press(toggle, {24, 24});
    // x -6 lies left of the button. The toggle keeps its state, but the gesture is still sent,
    // carrying the old value 0.
    window.Release(toggle, {-6, 24});
    EXPECT_FALSE(toggle.GetToggleState());
    EXPECT_EQ(model.Calls(), (Strings{"select 7 left", "start 7", "notify 7 0.000000", "stop 7"}));

    // The right button: the selection (true) comes before the state changes.
    model.ClearCalls();
    // The right button changes the state just as the left one does. What differs is the word in
    // the select call.
    window.Press(pressing, {24, 24}, juce::ModifierKeys::rightButtonModifier);
    window.Release(pressing, {24, 24});
    const Strings calls = model.Calls();
    EXPECT_EQ(calls, (Strings{"select 8 right", "ToggleStateChanged 1", "start 8", "notify 8 1.000000", "stop 8"}));
}

// Disabling stops the gesture and the state change for all four kinds, while the press still
// reports the selection. A disabled control can therefore still be picked for MIDI learn.
TEST(ButtonControlled, DisabledButtonOnlySelects)
{
    FakeParameterModel model;
    model.Param(kParam).value = 0.f;
    const std::string kinds[] = {"", "istrigonmousedown='1'", "monostable='1'", "monostable='1' istrigonmousedown='0'"};
    for (std::string const& kind : kinds)
    {
        LayoutFragment layout(Element("disable='1' " + kind), model);
        ASSERT_TRUE(layout.Built()) << kind;
        auto& b = layout.Get<ButtonControlled>("B");
        ScreenWindow window(layout.Root());
        model.ClearCalls();
        window.Click(b, {24, 24});
        EXPECT_EQ(model.Calls(), Strings{"select 7 left"}) << kind;
        EXPECT_FALSE(b.GetToggleState()) << kind;
    }
}

TEST(ButtonControlled, FollowsTheParameter)
{
    FakeParameterModel model;
    // The rows below fit an item index of value times 3, cut to a whole number and held at 2: 0.34
    // gives 1.02 and item 1, 0.33 gives 0.99 and item 0, and 1.0 gives item 2. Item 0 shows as
    // off, the other two as on.
    model.Param(kParam).Discrete({"off", "low", "high"});
    model.Param(kParam).value = 0.f;
    model.Param(8).value = 0.f;
    LayoutFragment layout(Element("") + "<buttoncontrolled title='C' x='70' y='10' img-path='bitmap/button/' param='8'/>",
                          model);
    ASSERT_TRUE(layout.Built());
    auto& items = layout.Get<ButtonControlled>("B");
    auto& plain = layout.Get<ButtonControlled>("C");
    WidgetProbe probe(items);
    ASSERT_TRUE(probe.ListenInt(Button::sSignal_ToggleStateChanged));
    ASSERT_TRUE(probe.ListenDouble(SmartComponent::sSignal_ParameterValueChanged));

    struct Row
    {
        unsigned id;
        float value;
        bool on;
        Strings events;  // of the three-item button
    };
    // The rows run in sequence and each starts in the state the last one left, so their order
    // matters. ParameterValueChanged appears where the button flips between off and on. Going from
    // 0.34 to 1.0 changes the item but not the state, so just the toggle signal and the listener
    // call follow. Parameter 8 has no items, and there even 0.001 counts as on.
    const Row rows[] = {
        {kParam, 0.34f, true, {"ParameterValueChanged 0.340000", "ToggleStateChanged 1", "changed"}},
        {kParam, 1.f, true, {"ToggleStateChanged 1", "changed"}},       // item 2: no change, told again
        {kParam, 0.33f, false, {"ParameterValueChanged 0.330000", "ToggleStateChanged 0", "changed"}},  // item 0
        {kParam, 7.f, true, {"ParameterValueChanged 1.000000", "ToggleStateChanged 1", "changed"}},     // clamped
        {kParam, -2.f, false, {"ParameterValueChanged 0.000000", "ToggleStateChanged 0", "changed"}},
        {8, 0.001f, true, {}},
        {8, 0.f, false, {}},
    };
    for (Row const& row : rows)
    {
        probe.Clear();
        model.SetFromHost(row.id, row.value);
        ButtonControlled& b = row.id == kParam ? items : plain;
        EXPECT_EQ(b.GetToggleState(), row.on) << row.id << " " << row.value;
        // The probe sits on the three-item button, so the rows for parameter 8 have no events to
        // compare.
        if (row.id == kParam)
            EXPECT_EQ(probe.Events(), row.events) << row.value;
    }

    // Pressing the three-item toggle sends the first or the last item.
    ScreenWindow window(layout.Root());
    // The last row for this parameter left it at 0, so the button is off and the first click sends
    // 1. The middle item cannot be reached by clicking, only followed when the host sets it.
    model.ClearCalls();
    window.Click(items, {24, 24});
    window.Click(items, {24, 24});
    EXPECT_EQ(model.Calls(), (Strings{"select 7 left", "start 7", "notify 7 1.000000", "stop 7", "select 7 left",
                                      "start 7", "notify 7 0.000000", "stop 7"}));
}

// The model holds 1 before the layout exists, so the state seen here was read during the build and
// not brought by a later change.
TEST(ButtonControlled, StartsInTheParameterStateAndSendsItOnRequest)
{
    FakeParameterModel model;
    model.Param(kParam).value = 1.f;
    model.Param(9).Discrete({"only"});  // one item: always off
    model.Param(9).value = 1.f;
    LayoutFragment layout(Element("") + "<buttoncontrolled title='One' x='70' y='10' img-path='bitmap/button/'"
                                        " param='9'/>",
                          model);
    ASSERT_TRUE(layout.Built());
    auto& b = layout.Get<ButtonControlled>("B");
    EXPECT_TRUE(b.GetToggleState());
    EXPECT_FALSE(layout.Get<ButtonControlled>("One").GetToggleState());
    model.ClearCalls();
    // Called without a mouse event, it sends the full gesture for the present state and no select
    // call, which comes from the press.
    b.UpdateValueOnMousEvent();
    EXPECT_EQ(model.Calls(), (Strings{"start 7", "notify 7 1.000000", "stop 7"}));
}

// The ids are out of step with the names on purpose: amp1, amp2 and amp3 are 30, 10 and 20. The
// expected 10, 20, 30 shows that the bound parameters are ordered by id and not by the index in
// the name.
TEST(ButtonControlled, BindingsFromTheElement)
{
    FakeParameterModel model;
    model.Param(30).name = "amp1";
    model.Param(10).name = "amp2";
    model.Param(20).name = "amp3";
    model.Param(40).name = "macro";
    const std::string sections =
        "<constants><string name='PARAM_IDX' value='0'/></constants>"
        "<sharedcomponents><predefined-style title='s' param-tooltip-name='Level' macro-param-id='macro'/>"
        "</sharedcomponents>";
    // PARAM_IDX inside multi-param takes each number from the minimum to the maximum, both
    // included, giving amp1, amp2 and amp3. The constant's own value 0 plays no part in that
    // range.
    LayoutFragment layout(
        "<buttoncontrolled title='M' x='0' y='0' img-path='bitmap/button/' multi-param='ampPARAM_IDX'"
        " param-idx-min='1' param-idx-max='3' predefined-style='s'/>"
        "<buttoncontrolled title='K' x='30' y='0' img-path='bitmap/button/' param='amp1' macro-param-id='macro'"
        " param-tooltip='0'/>",
        model, {240, 120, sections, false});
    ASSERT_TRUE(layout.Built());
    auto& multi = layout.Get<ButtonControlled>("M");
    ASSERT_EQ(multi.GetParamCount(), 3u);
    EXPECT_EQ((std::vector<unsigned>{multi.GetParamIdFromIdx(0), multi.GetParamIdFromIdx(1),
                                     multi.GetParamIdFromIdx(2)}),
              (std::vector<unsigned>{10, 20, 30}));
    EXPECT_EQ(multi.GetTooltipName(0), "Level");              // from the style
    EXPECT_EQ(multi.GetMacroParameterController(), nullptr);  // not from the style
    EXPECT_TRUE(multi.IsTooltipEnabled());
    model.ClearCalls();
    // A gesture is three calls, so notifying each of the three bound parameters would have
    // recorded nine.
    multi.UpdateValueOnMousEvent();
    EXPECT_EQ(model.Calls().size(), 3u);  // one notified parameter

    auto& macro = layout.Get<ButtonControlled>("K");
    ASSERT_NE(macro.GetMacroParameterController(), nullptr);
    EXPECT_EQ(macro.GetMacroParameterController()->GetParamId(), 40u);
    EXPECT_FALSE(macro.IsTooltipEnabled());
    // With no param-tooltip-name the parameter's own name is used, and it can be read even though
    // the tooltip is switched off.
    EXPECT_EQ(macro.GetTooltipName(0), "amp1");
}

// The unknown parameter is tried with strict on, while the unknown macro parameter fails with
// strict off as well.
TEST(ButtonControlled, BadBindingsFailTheBuildWithTheirText)
{
    FakeParameterModel model;
    model.Param(3).name = "known";
    WidgetLog log;
    struct Row
    {
        std::string element;
        bool strict;
        std::string text;
    };
    const Row rows[] = {
        {"<buttoncontrolled title='B' x='0' y='0' img-path='bitmap/button/'/>", false,
         "No parameter attribute for node B"},
        {"<buttoncontrolled title='B' x='0' y='0' img-path='bitmap/button/' param='unknown'/>", true,
         "Param id not found unknown"},
        {"<buttoncontrolled title='B' x='0' y='0' img-path='bitmap/button/' param='known' macro-param-id='none'/>",
         false, "Param id not found none"},
        {"<buttoncontrolled title='B' x='0' y='0' param='known' text-color-active='transparentwhite'"
         " img-path='bitmap/button/'/>",
         false, "Cannot use transparentwhite colour for attribute text-color-active on component buttoncontrolledas it "
                "is the default value"},
    };
    for (Row const& row : rows)
    {
        LayoutFragment layout(row.element, model, {240, 120, "", row.strict});
        EXPECT_FALSE(layout.Built()) << row.element;
        // The message has to start with the expected text followed directly by an opening bracket.
        // What stands inside the bracket is left open, so the rows need not know it.
        EXPECT_EQ(layout.BuildError(log).rfind(row.text + "(", 0), 0u) << layout.BuildError(log);
    }
    // By now the layout of every row has been destroyed, so a count above 0 would mean a
    // controller that outlived its failed build.
    EXPECT_EQ(model.LiveControllers(), 0);  // nothing of a failed button stays behind
}

// Colours are checked by range where the overlay is blended in and exactly where it must not
// reach, so slight changes in blending do not break the test but a leak outside the image does.
TEST(ButtonControlled, LearnOverlayOnScreen)
{
    FakeParameterModel model;
    for (unsigned id : {1u, 2u, 3u, 4u})
    {
        model.Param(id).value = 0.f;
        model.Param(id).showOverlay = true;
    }
    model.Param(2).overlay = juce::Colours::red.withAlpha(0.5f);
    model.Param(3).selected = true;
    model.Param(4).showOverlay = false;
    LayoutFragment layout("<buttoncontrolled title='Unassigned' x='10' y='10' w='48' h='48'"
                          " img-path='bitmap/button/' param='1'/>"
                          "<buttoncontrolled title='Assigned' x='70' y='10' w='48' h='48'"
                          " img-path='bitmap/button/' param='2'/>"
                          "<buttoncontrolled title='Selected' x='130' y='10' w='48' h='48'"
                          " img-off='bitmap/clear/Off.png' bg-active-color='ff20c040' param='3'/>"
                          "<buttoncontrolled title='Plain' x='190' y='10' w='48' h='48'"
                          " img-path='bitmap/button/' param='4'/>",
                          model, {250, 70, "", false});
    ASSERT_TRUE(layout.Built());
    // An opaque, known background makes the clear corners of the images comparable to an exact
    // value.
    layout.Root().mBgColour = juce::Colour(0xff202020);
    ScreenWindow window(layout.Root());
    const juce::Image shot = window.Capture();
    EXPECT_FALSE(window.Screenshot("buttoncontrolled-learn").empty());
    // Coordinates are relative to the button and shifted by its position in the root. The images
    // are 24 pixels wide and drawn at 48, so (8, 24) shows image pixel (4, 12), on the disc and
    // left of its dark mark.
    auto at = [&](std::string const& title, int x, int y) {
        SmartComponent& b = layout.Get<SmartComponent>(title);
        return shot.getPixelAt(b.getX() + x, b.getY() + y);
    };
    // Blue-violet over the image's shape only, red for an assigned one.
    const juce::Colour unassigned = at("Unassigned", 8, 24);
    EXPECT_GT(unassigned.getRed(), 0x50);
    EXPECT_EQ(at("Unassigned", 1, 1).getARGB(), 0xff202020u);
    const juce::Colour assigned = at("Assigned", 8, 24);
    EXPECT_GT(assigned.getRed(), 0x80);
    EXPECT_LT(assigned.getBlue(), 0x80);
    // A wholly transparent image: the overlay fills the bounds, over the black frame.
    const juce::Colour selected = at("Selected", 24, 24);
    EXPECT_GT(selected.getBlue(), 0x50);
    EXPECT_NE(at("Selected", 1, 24).getARGB(), selected.getARGB());  // the frame shows through
    // With showOverlay off the disc must keep its exact fixture colour, which also proves that the
    // sampled point is a plain one.
    EXPECT_EQ(at("Plain", 8, 24).getARGB(), fixture::kOff);
}
