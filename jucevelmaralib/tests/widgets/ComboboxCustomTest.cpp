// The overlay chooser as the layout makes it: finding its window and item buttons, placing
// the window, opening it with the current item on, the first item click as one edit with the
// window closing 300 ms later, and closing by a click on the window or its close button.

#include "WidgetHarness.h"
#include "widgets/Button.h"
#include "widgets/ComboboxCustom.h"
#include "widgets/VTopLevelComponent.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Velmara::JuceVelmaraLib::DeclarativeUI;
using namespace tavrin::test;

namespace
{
using Strings = std::vector<std::string>;
// The same number stands as param='7' in the chooser's layout text, so the two have to change
// together.
constexpr unsigned kParam = 7;

// The window "Pick" (120 x 60) with `items` item buttons in a row.
std::string PickWindow(int items)
{
    std::string buttons;
    // Item i starts at x = 5 + 22 * (i - 1): the fifth covers 93 to 113, inside the window's 120.
    // Item titles count from 1, while the parameter's values count from 0, so "Pick_Item3" is
    // value 2.
    for (int i = 1; i <= items; ++i)
        buttons += "<button title='Pick_Item" + std::to_string(i) + "' x='" + std::to_string(5 + 22 * (i - 1)) +
                   "' y='32' w='20' h='20' img-path='bitmap/button/'/>";
    return "<window title='Pick' x='0' y='0' w='120' h='60' window-title='Pick'>" + buttons + "</window>";
}

// Extra attributes are appended as given, which lets a row add placement attributes without
// repeating the rest. The defaults put the chooser low enough for the 60 px window to fit above
// it.
std::string Chooser(std::string const& attributes, int x = 20, int y = 100)
{
    return "<combobox-custom title='C' x='" + std::to_string(x) + "' y='" + std::to_string(y) +
           "' w='80' h='20' param='7' custom-comp='Pick' bg-color='ff303030' text-color='ffffffff' " + attributes + "/>";
}

// Five values share the range 0 to 1 in steps of 0.25, so 0.25 is "two" and 0.5 is "three".
void FiveItems(FakeParameterModel& model, float value)
{
    model.Param(kParam).Discrete({"one", "two", "three", "four", "five"});
    model.Param(kParam).value = value;
}

// The root's 240 x 200 is the limit that the placement test's "too large" and "too high" rows run
// into.
const LayoutFragment::Options kRoot{240, 200, "", false};

// The window of five items and the chooser below it, closed, on the screen.
struct Picker
{
    // The order matters when the picker is destroyed: the screen window goes first, then the
    // layout, then the model they use.
    FakeParameterModel model;
    std::unique_ptr<LayoutFragment> layout;
    ComboboxCustom* chooser = nullptr;
    VWindow* pick = nullptr;
    std::unique_ptr<ScreenWindow> window;
    explicit Picker(float value)
    {
        FiveItems(model, value);
        // The Pick window has to come before the chooser, which looks it up while the layout is
        // being built.
        layout = std::make_unique<LayoutFragment>(PickWindow(5) + Chooser(""), model, kRoot);
        // googletest's fatal assertions cannot be used in a constructor, so a failed build is
        // thrown and ends the test before the null pointers are used.
        if (!layout->Built())
            throw std::runtime_error("the chooser's layout did not build");
        chooser = &layout->Get<ComboboxCustom>("C");
        pick = &layout->Get<VWindow>("Pick");
        // The layout leaves the window open, so it is closed to let each test start from the
        // chooser alone.
        pick->Close("");
        window = std::make_unique<ScreenWindow>(layout->Root());
    }
};
}  // namespace

// Without placement attributes the window sits directly above the chooser, left edges in line: y =
// 100 - 60 = 40. Whatever the position, it must lie wholly inside the root.
TEST(ComboboxCustom, PlacementOfTheWindow)
{
    struct Row
    {
        std::string layout;
        juce::Point<int> at;
        std::string error;  // the build's error text starts with it; empty: built
    };
    // Relative offsets add to the chooser's (20, 100): 10 and 40 give (30, 140), which just fits,
    // as 140 + 60 = 200. Inside the panel, 10 + 10 and 10 + 90 give the same (20, 100), hence (20,
    // 40). Among the failures, a chooser at y 30 leaves 30 - 60 = -30, x 200 + 120 = 320 exceeds
    // 240, and y 150 + 60 = 210 exceeds 200.
    const Row rows[] = {
        {PickWindow(5) + Chooser(""), {20, 40}, ""},
        {PickWindow(5) + Chooser("custom-comp-x-rel='10' custom-comp-y-rel='0'"), {30, 100}, ""},
        // One relative flag for both coordinates.
        {PickWindow(5) + Chooser("custom-comp-x-rel='10' custom-comp-y='40'"), {30, 140}, ""},
        {PickWindow(5) + Chooser("custom-comp-x='50' custom-comp-y='20'"), {50, 20}, ""},
        // "-x" replaces "-x-rel" and keeps the relative flag.
        {PickWindow(5) + Chooser("custom-comp-x-rel='90' custom-comp-x='5' custom-comp-y='0'"), {25, 100}, ""},
        // The chooser's position in the window's parent.
        {PickWindow(5) + "<smartcomponent title='Panel' x='10' y='10' w='200' h='150'>" + Chooser("", 10, 90) +
             "</smartcomponent>",
         {20, 40}, ""},
        {PickWindow(5) + Chooser("custom-comp-x='50'"), {}, "Custom Component not well positionned - y:-1"},
        {PickWindow(5) + Chooser("", 20, 30), {}, "Custom Component not well positionned - y:-30"},
        {PickWindow(5) + Chooser("custom-comp-x-rel='-30'"), {}, "Custom Component not well positionned - x:-10"},
        {PickWindow(5) + Chooser("custom-comp-x='200' custom-comp-y='0'"), {},
         "Custom Component too large - x:200 w:120 pw:240 for component C"},
        {PickWindow(5) + Chooser("custom-comp-x='0' custom-comp-y='150'"), {},
         "Custom Component too high - y:150 h:60 ph:200 for component C"},
    };
    for (Row const& row : rows)
    {
        FakeParameterModel model;
        FiveItems(model, 0.f);
        WidgetLog log;
        LayoutFragment layout(row.layout, model, kRoot);
        if (!row.error.empty())
        {
            EXPECT_FALSE(layout.Built()) << row.layout;
            // Anchored at the start of the text, so the expected message must come first; what
            // follows it is not compared.
            EXPECT_EQ(layout.BuildError(log).rfind(row.error, 0), 0u) << layout.BuildError(log);
            continue;
        }
        ASSERT_TRUE(layout.Built()) << row.layout << ": " << layout.BuildError(log);
        auto& chooser = layout.Get<ComboboxCustom>("C");
        EXPECT_EQ(chooser.GetWindowPosition(), row.at) << row.layout;
        EXPECT_EQ(chooser.GetItems().size(), 5u);
        // The chooser must hold the window's own close button, since it closes on a click there.
        EXPECT_EQ(chooser.GetCloseButton(), &layout.Get<VWindow>("Pick").GetCloseButton());
    }
}

TEST(ComboboxCustom, MissingWindowOrItemsFailTheBuild)
{
    struct Row
    {
        std::string layout;
        std::string error;
    };
    // The third row reverses the order of the two elements, so the window exists in the text but
    // not yet when the chooser is built. The last has one button fewer than there are values, and
    // the message names the first one missing.
    const Row rows[] = {
        {PickWindow(5) + "<combobox-custom title='C' x='20' y='100' w='80' h='20' param='7'/>",
         "Attribute (custom-comp) required not defined"},
        {PickWindow(5) + "<combobox-custom title='C' x='20' y='100' w='80' h='20' param='7' custom-comp='Nope'/>",
         "The custom component Nope has not been found."},
        {Chooser("") + PickWindow(5),
         "The RootComponent has not yet loaded its children so the custom component Pick cannot be found. "},
        // Four values, three item buttons.
        {PickWindow(3) + Chooser(""), "The item has not been defined Pick_Item4 for component C"},
    };
    for (Row const& row : rows)
    {
        FakeParameterModel model;
        // Four values, so the three-item window lacks its fourth button while the five-item
        // windows are large enough.
        model.Param(kParam).Discrete({"a", "b", "c", "d"});
        WidgetLog log;
        LayoutFragment layout(row.layout, model, kRoot);
        EXPECT_FALSE(layout.Built()) << row.layout;
        EXPECT_EQ(layout.BuildError(log).rfind(row.error, 0), 0u) << layout.BuildError(log);
    }
    // The rest of the root's text, on its own line.
    {
        FakeParameterModel model;
        model.Param(kParam).Discrete({"a"});
        WidgetLog log;
        LayoutFragment layout(Chooser(""), model, kRoot);
        // Starts at the end of the first line and runs over the line break, which proves that the
        // two parts follow each other.
        EXPECT_NE(log.Text().find("cannot be found. \nPlease move the custom component definition outside of this "
                                  "component"),
                  std::string::npos);
    }
    // More item buttons than values: the extra ones are ignored; a window without a close
    // button has none.
    FakeParameterModel model;
    // Two values against three buttons: the number of values decides how many items are taken.
    model.Param(kParam).Discrete({"a", "b"});
    // A plain toplevel holds the items here, so there is no close button to find and the chooser
    // must do without one.
    LayoutFragment layout("<toplevel title='Pick' x='0' y='0' w='120' h='60'>"
                          "<button title='Pick_Item1' x='0' y='0' w='20' h='20' img-path='bitmap/button/'/>"
                          "<button title='Pick_Item2' x='30' y='0' w='20' h='20' img-path='bitmap/button/'/>"
                          "<button title='Pick_Item3' x='60' y='0' w='20' h='20' img-path='bitmap/button/'/>"
                          "</toplevel>" + Chooser(""),
                          model, kRoot);
    ASSERT_TRUE(layout.Built());
    EXPECT_EQ(layout.Get<ComboboxCustom>("C").GetItems().size(), 2u);
    EXPECT_EQ(layout.Get<ComboboxCustom>("C").GetCloseButton(), nullptr);
}

TEST(ComboboxCustom, ItemClickSetsTheParameterAndClosesLater)
{
    Picker picker(0.25f);  // item 1 ("two")
    FakeParameterModel& model = picker.model;
    ComboboxCustom& chooser = *picker.chooser;
    VWindow& pick = *picker.pick;
    ScreenWindow& window = *picker.window;

    window.Click(chooser, {10, 10});
    EXPECT_TRUE(pick.isVisible());
    EXPECT_TRUE(pick.GetTransparentPanel().isVisible());
    EXPECT_EQ(pick.getPosition(), juce::Point<int>(20, 40));
    // Opening marks the item of the present value and clears the others: 0.25 of five values is
    // index 1.
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(chooser.GetItems()[i]->GetToggleState(), i == 1) << i;
    // Lets the opened window be painted before the picture is taken.
    PumpMessages(30);
    EXPECT_FALSE(window.Screenshot("combobox-custom-open").empty());

    // Item 3 of 5, then item 5 at once: only the first counts.
    model.ClearCalls();
    // Read before the click, so the measured time cannot come out shorter than the delay itself.
    const auto start = std::chrono::steady_clock::now();
    window.Click(*chooser.GetItems()[2], {10, 10});
    window.Click(*chooser.GetItems()[4], {10, 10});
    // A single edit: index 2 of 0 to 4 is sent as 2 / 4 = 0.5 between its start and stop. The
    // click on the fifth item adds nothing.
    EXPECT_EQ(model.Calls(), (Strings{"start 7", "notify 7 0.500000 respond", "stop 7"}));
    EXPECT_EQ(chooser.GetIntValue(), 2);
    EXPECT_EQ(chooser.mText, "three");
    // The chooser counts as closed as soon as the choice is made, which is why the second click is
    // ignored although the window can still be seen.
    EXPECT_FALSE(chooser.IsOpen());
    // Sampled before the message loop is pumped for the wait, while the delayed closing should
    // still be ahead.
    const bool stillOpen = pick.isVisible();
    ASSERT_TRUE(PumpUntil([&] { return !pick.isVisible(); }, 3000));
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    if (elapsed < 250)
        EXPECT_TRUE(stillOpen);
    // Kept below the 300 ms delay to leave room for timer and clock tolerance, but far enough from
    // zero to rule out closing at once.
    EXPECT_GE(elapsed, 250);
    EXPECT_FALSE(pick.GetTransparentPanel().isVisible());
}

// Dismissing the window without choosing an item closes it with no delay and sends nothing to the
// parameter.
TEST(ComboboxCustom, WindowOrCloseButtonClickClosesAtOnce)
{
    struct Row
    {
        const char* what;
        bool onCloseButton;
    };
    for (Row const row : {Row{"close button", true}, Row{"window", false}})
    {
        Picker picker(0.f);
        FakeParameterModel& model = picker.model;
        ComboboxCustom& chooser = *picker.chooser;
        VWindow& pick = *picker.pick;
        ScreenWindow& window = *picker.window;
        window.Click(chooser, {10, 10});
        ASSERT_TRUE(pick.isVisible());
        model.ClearCalls();
        if (row.onCloseButton)
            window.Click(pick.GetCloseButton(), {8, 8});
        else
            window.Click(pick, {60, 12});  // the title bar
        // Checked straight after the click with no waiting, unlike the delayed closing that
        // follows a choice.
        EXPECT_FALSE(pick.isVisible()) << row.what;
        EXPECT_FALSE(chooser.IsOpen()) << row.what;
        EXPECT_TRUE(model.Calls().empty()) << row.what;
        // An item click now, without opening: nothing sent.
        pick.Open("");
        window.Click(*chooser.GetItems()[3], {10, 10});
        EXPECT_TRUE(model.Calls().empty()) << row.what;
    }
}

// Built by hand instead of from a layout, so that the window can be deleted while the chooser
// lives on.
TEST(ComboboxCustom, DeletedWindowIsForgotten)
{
    FakeParameterModel model;
    FiveItems(model, 0.f);
    WidgetLog log;
    auto root = std::make_unique<SmartComponent>("Root");
    root->setSize(240, 200);
    auto* pick = new VWindow("Pick", "Pick");
    pick->setSize(120, 60);
    root->addAndMakeVisible(pick);
    std::vector<Button*> items;
    for (int i = 1; i <= 5; ++i)
    {
        // The titles follow the same pattern as in the layouts, window title, "_Item" and number
        // from 1, because the chooser finds its items by them.
        auto* item = new Button("Pick_Item" + std::to_string(i), juce::Image(), juce::Image(), juce::Image(),
                                juce::Image(), true);
        pick->addAndMakeVisible(item);
        ASSERT_TRUE(pick->AddChildInMap(item));
    }
    // The window is registered only after its items, and before the chooser is created from it.
    ASSERT_TRUE(root->AddChildInMap(pick));
    FakeLayoutBuilder builder(model, root.get());
    // Lives on the stack, so it is still there to be asked after the root has been deleted.
    ComboboxCustom chooser("C", &builder, int(kParam), pick, 0, 0, false);
    root->addAndMakeVisible(chooser);
    // Makes sure there were items to lose; otherwise the empty list at the end would prove
    // nothing.
    ASSERT_EQ(chooser.GetItems().size(), 5u);
    root.reset();  // the window and its items go
    // After the deletion the chooser must hold no pointer to the window, its items or its close
    // button, so that later use finds null or an empty list.
    EXPECT_EQ(chooser.GetWindow(), nullptr);
    EXPECT_TRUE(chooser.GetItems().empty());
    EXPECT_EQ(chooser.GetCloseButton(), nullptr);
}
