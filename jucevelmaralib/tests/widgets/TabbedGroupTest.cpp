// Tab groups over buttons and pages built by the layout: the first entry selected, clicks and
// hover, the toggle group with its off page, the slots, and the parameter-bound group's edits,
// host changes and parameter checks.

#include "WidgetHarness.h"
#include "widgets/Button.h"
#include "widgets/TabbedGroup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

using namespace Velmara::JuceVelmaraLib::DeclarativeUI;
using namespace tavrin::test;

namespace
{
using Strings = std::vector<std::string>;
// The id is part of the expected log entries, as in "start 7".
constexpr unsigned kParam = 7;

// Buttons A, B, C in a row and their pages PA, PB, PC below, plus an off page "Off".
std::string TabsLayout()
{
    // The buttons stand at x 10, 50 and 90. The three pages and the off page share one rectangle,
    // so they cover each other when more than one is open, and visibility has to be asked of each
    // page and not read from a picture.
    std::string layout;
    for (int i = 0; i < 3; ++i)
    {
        const std::string letter(1, char('A' + i));
        layout += "<button title='" + letter + "' x='" + std::to_string(10 + 40 * i) +
                  "' y='5' w='24' h='24' img-path='bitmap/button/'/>";
        layout += "<smartcomponent title='P" + letter + "' x='10' y='40' w='200' h='60' bg-color='ff" +
                  std::string(i == 0 ? "a04040" : i == 1 ? "40a040" : "4040a0") + "'/>";
    }
    return layout + "<smartcomponent title='Off' x='10' y='40' w='200' h='60' bg-color='ff202020'/>";
}

// Holds the model and the layout built over it, in that order, so that the layout is destroyed
// first. Tests declare their groups after this object; a group therefore goes away while its
// buttons and pages still exist.
struct Tabs
{
    FakeParameterModel model;
    std::unique_ptr<LayoutFragment> layout;
    Tabs()
    {
        // The parameter gets its three items before the build. Tests that need another item count
        // call Discrete again before they make their group.
        model.Param(kParam).Discrete({"one", "two", "three"});
        model.Param(kParam).value = 0.f;
        layout = std::make_unique<LayoutFragment>(TabsLayout(), model);
        // A constructor cannot use ASSERT, so a failed build is reported here and the test carries
        // on.
        EXPECT_TRUE(layout->Built());
    }
    Button& B(char letter) { return layout->Get<Button>(std::string(1, letter)); }
    SmartComponent& P(char letter) { return layout->Get<SmartComponent>(std::string("P") + letter); }
    // The order of the letters sets the entry indices: "ABC" makes A entry 0, B entry 1 and C
    // entry 2. With no off page given, several entries may be added.
    void Connect(TabbedGroup& group, std::string const& letters)
    {
        for (char letter : letters)
            group.AddConnection(&B(letter), &P(letter), nullptr);
    }
    // "A+" for a button on, "PA+" for a page open, "-" otherwise, in A, B, C order.
    std::string States()
    {
        std::string text;
        for (char letter : {'A', 'B', 'C'})
            text += std::string(1, letter) + (B(letter).GetToggleState() ? "+" : "-");
        for (char letter : {'A', 'B', 'C'})
            text += std::string(" P") + letter + (P(letter).isVisible() ? "+" : "-");
        return text;
    }
};

// Emits into a group's slots as a layout connection does.
struct SlotDriver : Signals
{
    boost::signals2::signal<void(int)> setActive, activate;
    boost::signals2::signal<void()> hide1, setPage2, allVisible;
    SlotDriver(Slots& target, bool bound)
    {
        RegisterSignal<void(int)>("SetActive", FunctionType::kInt, &setActive);
        RegisterSignal<void()>("Hide1", FunctionType::kVoid, &hide1);
        RegisterSignal<void()>("SetPage2", FunctionType::kVoid, &setPage2);
        RegisterSignal<void()>("All", FunctionType::kVoid, &allVisible);
        // The page slots carry the entry index in their names: "HidePage_1" acts on B and
        // "SetActivePage_2" on C when the entries are A, B, C.
        SignalConnector connector(this, &target);
        EXPECT_TRUE(connector.Connect("SetActive", TabbedGroup::sSlot_SetActive));
        EXPECT_TRUE(connector.Connect("Hide1", "HidePage_1"));
        EXPECT_TRUE(connector.Connect("SetPage2", "SetActivePage_2"));
        EXPECT_TRUE(connector.Connect("All", TabbedGroup::sSlot_AllVisible));
        // "ActivateParameter" is a slot of the parameter-bound group, so the connection is made
        // just for that kind of target.
        if (bound)
        {
            RegisterSignal<void(int)>("Activate", FunctionType::kInt, &activate);
            EXPECT_TRUE(connector.Connect("Activate", TabbedGroupControlled::sSlot_ActivateParameter));
        }
    }
};

// Returns the message of a thrown std::exception, or an empty text when `act` finishes normally.
// Callers compare with rfind(prefix, 0), which tests the start of the message and leaves its tail
// open.
std::string ExceptionText(std::function<void()> const& act)
{
    try
    {
        act();
    }
    catch (std::exception const& e)
    {
        return e.what();
    }
    return "";
}
}  // namespace

TEST(TabbedGroup, FirstEntrySelectedAndAClickSelectsItsEntry)
{
    Tabs tabs;
    TabbedGroup group("G", false);
    // Adding the first entry selects it at once; no window and no click are needed for the states
    // below.
    tabs.Connect(group, "ABC");
    EXPECT_EQ(tabs.States(), "A+B-C- PA+ PB- PC-");

    // "SwitchVisible" comes after the selected page opened and before later entries change.
    Strings heard;
    // The callback notes which pages are open at the very moment of the signal. A comes before C
    // in entry order and is already closed when C opens, so the record reads "SwitchVisible 2 PC
    // open PA closed".
    WidgetProbe probe(tabs.P('A'), [&](std::string const& event) {
        heard.push_back(event + (tabs.P('C').isVisible() ? " PC open" : " PC closed") +
                        (tabs.P('A').isVisible() ? " PA open" : " PA closed"));
    });
    // Listening starts after the entries are added, so the automatic selection of A is not among
    // the events.
    ASSERT_TRUE(probe.ListenIntOf(group, TabbedGroup::sSignal_SwitchVisible));
    ScreenWindow window(tabs.layout->Root());
    window.Click(tabs.B('C'), {12, 12});
    EXPECT_EQ(tabs.States(), "A-B-C+ PA- PB- PC+");
    EXPECT_EQ(heard, Strings{"SwitchVisible 2 PC open PA closed"});

    // A click on the selected button keeps it selected (the button toggled itself off first).
    window.Click(tabs.B('C'), {12, 12});
    EXPECT_EQ(tabs.States(), "A-B-C+ PA- PB- PC+");
}

TEST(TabbedGroup, SelectOnMouseEntryIgnoresClicks)
{
    Tabs tabs;
    TabbedGroup group("G", true);
    tabs.Connect(group, "ABC");
    ScreenWindow window(tabs.layout->Root());
    // Moving onto B is enough to select it. The pump gives the enter event time to reach the group
    // before the states are read.
    window.Move(tabs.B('B'), {12, 12});
    PumpMessages(30);
    EXPECT_EQ(tabs.States(), "A-B+C- PA- PB+ PC-");
    // A click is left to the button alone: it toggles itself, the group selects nothing.
    window.Click(tabs.B('B'), {12, 12});
    EXPECT_EQ(tabs.States(), "A-B-C- PA- PB+ PC-");
    // Entering C closes PB even though button B was already off, since the page had stayed open.
    window.Move(tabs.B('C'), {12, 12});
    PumpMessages(30);
    EXPECT_EQ(tabs.States(), "A-B-C+ PA- PB- PC+");
}

TEST(TabbedGroup, ToggleGroupSwitchesBetweenPageAndOffPageWithoutSignal)
{
    Tabs tabs;
    TabbedGroup group("T", false);
    SmartComponent& off = tabs.layout->Get<SmartComponent>("Off");
    // Passing an off page turns the group into a single toggle: one button swaps its page with
    // `off`.
    group.AddConnection(&tabs.B('A'), &tabs.P('A'), &off);
    WidgetProbe probe(tabs.P('A'));
    ASSERT_TRUE(probe.ListenIntOf(group, TabbedGroup::sSignal_SwitchVisible));
    ScreenWindow window(tabs.layout->Root());
    group.SetActive(0);  // the builder's idx for a toggle group: off
    struct Step
    {
        bool buttonOn, pageOpen, offOpen;
    };
    // The clicks build on each other. The group starts off, so the first click turns it on, the
    // second off and the third on again.
    const Step steps[] = {{true, true, false}, {false, false, true}, {true, true, false}};
    ASSERT_FALSE(tabs.B('A').GetToggleState());
    for (Step const& step : steps)
    {
        window.Click(tabs.B('A'), {12, 12});
        EXPECT_EQ(tabs.B('A').GetToggleState(), step.buttonOn);
        EXPECT_EQ(tabs.P('A').isVisible(), step.pageOpen);
        EXPECT_EQ(off.isVisible(), step.offOpen);
    }
    // The last step left the page open, so showing the off page is a real change. It too must pass
    // without a signal, as the empty event list below covers the whole test.
    group.Show(&off);
    EXPECT_TRUE(off.isVisible());
    EXPECT_FALSE(tabs.P('A').isVisible());
    EXPECT_TRUE(probe.Events().empty());

    // A second connection on a toggle group fails.
    EXPECT_EQ(ExceptionText([&] { group.AddConnection(&tabs.B('B'), &tabs.P('B'), nullptr); }).rfind(
                  "Cannot add another connection when using a tabbed group controlled by one toggle for component T", 0),
              0u);
}

TEST(TabbedGroup, SetActiveShowAndTheSlots)
{
    Tabs tabs;
    // Created before the slots are driven, because a slot reports its failure through the log and
    // not to the caller.
    WidgetLog log;
    TabbedGroup group("G", false);
    tabs.Connect(group, "ABC");
    SlotDriver driver(group, false);

    // The entry is found by its page here, and the button follows: PB belongs to entry 1, so B
    // goes on.
    group.Show(&tabs.P('B'));
    EXPECT_EQ(tabs.States(), "A-B+C- PA- PB+ PC-");
    driver.setPage2();
    EXPECT_EQ(tabs.States(), "A-B-C+ PA- PB- PC+");
    driver.setActive(0);
    EXPECT_EQ(tabs.States(), "A+B-C- PA+ PB- PC-");

    // A bad index: the direct call throws (a build fails), a slot logs and changes nothing.
    for (int bad : {-1, 3, 7})
        EXPECT_EQ(ExceptionText([&] { group.SetActive(bad); })
                      .rfind("Idx " + std::to_string(bad) + " not valid for tabbed button group G", 0),
                  0u);
    // The entries are 0 to 2. The same index that makes the direct call throw must not let an
    // exception escape through the signal.
    EXPECT_NO_THROW(driver.setActive(7));
    EXPECT_EQ(tabs.States(), "A+B-C- PA+ PB- PC-");
    EXPECT_NE(log.Text().find("TabbedGroup slot SetActive failed: Idx 7 not valid for tabbed button group G"),
              std::string::npos);

    // Hiding takes away both the button and the page of entry 1, while A stays as it was.
    driver.hide1();
    EXPECT_FALSE(tabs.B('B').isVisible());
    EXPECT_FALSE(tabs.P('B').isVisible());
    EXPECT_TRUE(tabs.B('A').isVisible());
    // All buttons and pages are shown at once, so three pages are open together although A alone
    // is selected.
    driver.allVisible();
    EXPECT_TRUE(tabs.B('B').isVisible());
    EXPECT_EQ(tabs.States(), "A+B-C- PA+ PB+ PC+");  // toggle states unchanged

    // Index 3 is one past the last entry. Unlike SetActive, HidePage logs this on a direct call
    // and returns.
    group.HidePage(3);
    // The match is letter for letter, line breaks and log prefixes included.
    EXPECT_NE(log.Text().find("Inavlid index for TabbedGroup::HidePage \n[LOG] ## inIdx = 3\n[LOG] ## mName = G"),
              std::string::npos);
}

TEST(TabbedGroup, DeletedButtonEmptiesTheGroup)
{
    Tabs tabs;
    TabbedGroup group("G", false);
    // This button belongs to the test and not to the layout, so it can be deleted while A and the
    // pages live on.
    auto extra = std::make_unique<Button>("X", juce::Image(), juce::Image(), juce::Image(), juce::Image(), true);
    group.AddConnection(&tabs.B('A'), &tabs.P('A'), nullptr);
    group.AddConnection(extra.get(), &tabs.P('B'), nullptr);
    // Losing one button drops all entries, not just its own: the group also stops listening to A,
    // which is still alive.
    extra.reset();
    EXPECT_TRUE(group.GetEntries().empty());
    EXPECT_EQ(group.GetOffPage(), nullptr);
    EXPECT_FALSE(tabs.B('A').GetListeners().count(&group));
    ScreenWindow window(tabs.layout->Root());
    window.Click(tabs.B('A'), {12, 12});  // only the button itself reacts
    // A was switched on when it was connected. The click turns it off, and no group is left to
    // switch it back on as in the first test.
    EXPECT_FALSE(tabs.B('A').GetToggleState());
    EXPECT_FALSE(tabs.P('B').isVisible());
}

TEST(TabbedGroupControlled, ParameterSelectsThePageAndClicksSetIt)
{
    Tabs tabs;
    TabbedGroupControlled group("G", false, &tabs.layout->Builder(), kParam);
    tabs.Connect(group, "ABC");
    // The probe writes into the model's own call log, so the signal and the parameter edits stand
    // in one list and their order can be compared.
    WidgetProbe probe(tabs.P('A'), [&](std::string const& event) { tabs.model.Record(event); });
    ASSERT_TRUE(probe.ListenIntOf(group, TabbedGroup::sSignal_SwitchVisible));
    group.SetActive(-1);  // the builder's default idx: the parameter's page
    EXPECT_EQ(tabs.States(), "A+B-C- PA+ PB- PC-");

    ScreenWindow window(tabs.layout->Root());
    struct Row
    {
        char button;
        std::string value;
        std::string states;
    };
    // With three items, entry i sends i / 2, so C sends 1, B 0.5 and A 0. The rows begin with C
    // because A is already selected, and each click therefore changes the entry.
    const Row rows[] = {{'C', "1.000000", "A-B-C+ PA- PB- PC+"},
                        {'B', "0.500000", "A-B+C- PA- PB+ PC-"},
                        {'A', "0.000000", "A+B-C- PA+ PB- PC-"}};
    for (Row const& row : rows)
    {
        tabs.model.ClearCalls();
        window.Click(tabs.B(row.button), {12, 12});
        EXPECT_EQ(tabs.States(), row.states) << row.button;
        const Strings calls = tabs.model.Calls();
        ASSERT_GE(calls.size(), 3u) << row.button;
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "start 7"), 1) << row.button;
        const auto notify = std::find(calls.begin(), calls.end(), "notify 7 " + row.value + " respond");
        ASSERT_NE(notify, calls.end()) << row.button;
        // The change must follow the begin directly, with nothing logged between them.
        EXPECT_EQ(*std::prev(notify), "start 7");
        // With the stop in last place, a page signal caused by the click has to come before the
        // end of the edit.
        EXPECT_EQ(calls.back(), "stop 7");
    }

    // The host moves the parameter: its page is shown.
    tabs.model.ClearCalls();
    // A move by the host is followed and not answered: the log holds the page signal and no start,
    // notify or stop.
    tabs.model.SetFromHost(kParam, 0.5f);
    EXPECT_EQ(tabs.States(), "A-B+C- PA- PB+ PC-");
    EXPECT_EQ(tabs.model.Calls(), Strings{"SwitchVisible 1"});

    // The slots show the parameter's page, not the asked one; a bad index is no error here.
    SlotDriver driver(group, true);
    driver.setActive(2);
    driver.setPage2();
    driver.setActive(9);
    EXPECT_EQ(tabs.States(), "A-B+C- PA- PB+ PC-");

    // "ActivateParameter": one edit, then that page.
    tabs.model.ClearCalls();
    // Entry 2 sends 2 / 2 = 1. Here the edit is finished first and the page signal comes last, the
    // reverse of a click.
    driver.activate(2);
    EXPECT_EQ(tabs.States(), "A-B-C+ PA- PB- PC+");
    EXPECT_EQ(tabs.model.Calls().front(), "start 7");
    EXPECT_NE(std::find(tabs.model.Calls().begin(), tabs.model.Calls().end(), "notify 7 1.000000 respond"),
              tabs.model.Calls().end());
    EXPECT_EQ(tabs.model.Calls().back(), "SwitchVisible 2");

    // After the whole layout: the parameter's index, pages untouched.
    tabs.model.Param(kParam).value = 0.f;
    tabs.model.ClearCalls();
    // The value was written straight into the model without telling the group, so C is still
    // shown. The call announces index 0 and leaves buttons and pages alone.
    group.InitAfterAllGUILoaded();
    EXPECT_EQ(tabs.model.Calls(), Strings{"SwitchVisible 0"});
    EXPECT_EQ(tabs.States(), "A-B-C+ PA- PB- PC+");
}

TEST(TabbedGroupControlled, ParameterIndexOfValuesAndCounts)
{
    struct Row
    {
        std::vector<std::string> items;
        float value;
        int index;
    };
    // With three items the borders lie at thirds: 0.33 still belongs to index 0 and 0.34 to index
    // 1. Values of 1 and above stay at the last index, 2, and an empty item list gives 0.
    const Row rows[] = {{{"a", "b", "c"}, 0.5f, 1}, {{"a", "b", "c"}, 1.f, 2}, {{"a", "b", "c"}, 0.33f, 0},
                        {{"a", "b", "c"}, 0.34f, 1}, {{"a", "b", "c"}, 1.5f, 2}, {{}, 0.7f, 0}};
    for (Row const& row : rows)
    {
        Tabs tabs;
        // Replaces the three items the fixture set, before the group is made over the parameter.
        tabs.model.Param(kParam).Discrete(row.items);
        tabs.model.Param(kParam).value = row.value;
        TabbedGroupControlled group("G", false, &tabs.layout->Builder(), kParam);
        EXPECT_EQ(group.ParameterIndex(), row.index) << row.items.size() << " " << row.value;
    }
}

TEST(TabbedGroupControlled, ToggleGroupSendsOnAndOffAndOneItemSendsZero)
{
    Tabs tabs;
    tabs.model.Param(kParam).Discrete({"off", "on"});
    TabbedGroupControlled group("G", false, &tabs.layout->Builder(), kParam);
    group.AddConnection(&tabs.B('A'), &tabs.P('A'), &tabs.layout->Get<SmartComponent>("Off"));
    ScreenWindow window(tabs.layout->Root());
    tabs.model.Param(kParam).value = 1.f;
    // The argument is not what decides here. The parameter stands at 1, so the toggle comes up on.
    group.SetActive(0);  // the parameter's state: on
    ASSERT_TRUE(tabs.B('A').GetToggleState());
    tabs.model.ClearCalls();
    window.Click(tabs.B('A'), {12, 12});
    EXPECT_FALSE(tabs.P('A').isVisible());
    // A toggle sends 0 for off and 1 for on, each click as one complete edit.
    EXPECT_EQ(tabs.model.Calls(), (Strings{"start 7", "notify 7 0.000000 respond", "stop 7"}));
    tabs.model.ClearCalls();
    window.Click(tabs.B('A'), {12, 12});
    EXPECT_EQ(tabs.model.Calls(), (Strings{"start 7", "notify 7 1.000000 respond", "stop 7"}));
    EXPECT_TRUE(tabs.P('A').isVisible());

    // A parameter of one item: every entry's value is 0 (no division by zero).
    Tabs single;
    single.model.Param(kParam).Discrete({"only"});
    TabbedGroupControlled one("S", false, &single.layout->Builder(), kParam);
    single.Connect(one, "AB");
    single.model.ClearCalls();
    // Entry 1 of a one-item parameter would need 1 / (1 - 1). The group sends 0 and still shows
    // the page of the entry asked for.
    one.ActivateParameter(1);
    // PC is open because nothing has closed it since the layout was built; the group handles A and
    // B alone.
    EXPECT_EQ(single.States(), "A-B+C- PA- PB+ PC+");  // C is no entry
    EXPECT_EQ(single.model.Calls(), (Strings{"start 7", "notify 7 0.000000 respond", "stop 7"}));
}

TEST(TabbedGroupControlled, CheckParameterCountsItemsAgainstEntries)
{
    struct Row
    {
        std::string letters;
        bool offPage;
        std::vector<std::string> items;
        std::string error;  // empty: accepted
    };
    // From two entries on, the item count must equal the entry count. A single entry counts as
    // two, for on and off, whether or not it has an off page, so "A" with three or no items is
    // refused.
    const Row rows[] = {
        {"ABC", false, {"a", "b", "c"}, ""},
        {"ABC", false, {"a", "b"}, "There is no as many parameter id as buttons in the radio button comp: 3 param: 2"},
        {"AB", false, {"a", "b", "c"}, "There is no as many parameter id as buttons in the radio button comp: 2 param: 3"},
        {"A", true, {"a", "b"}, ""},
        {"A", false, {"a", "b", "c"}, "Parameter used for tabbed group with 2 elements should have 2 items instead of 3"},
        {"A", true, {}, "Parameter used for tabbed group with 2 elements should have 2 items instead of 0"},
    };
    for (Row const& row : rows)
    {
        Tabs tabs;
        tabs.model.Param(kParam).Discrete(row.items);
        TabbedGroupControlled group("G", false, &tabs.layout->Builder(), kParam);
        // The off page goes with the single-letter row sets; a toggle group would refuse a second
        // connection.
        for (char letter : row.letters)
            group.AddConnection(&tabs.B(letter), &tabs.P(letter),
                                row.offPage ? &tabs.layout->Get<SmartComponent>("Off") : nullptr);
        const std::string text = ExceptionText([&] { group.CheckParameter(); });
        // An empty text means that nothing was thrown, and this is how an accepted row is told
        // from a refused one.
        if (row.error.empty())
            EXPECT_EQ(text, "") << row.letters;
        else
            EXPECT_EQ(text.rfind(row.error, 0), 0u) << text;
    }
    // The plain group checks nothing.
    Tabs tabs;
    TabbedGroup plain("P", false);
    tabs.Connect(plain, "AB");
    EXPECT_NO_THROW(plain.CheckParameter());
}
