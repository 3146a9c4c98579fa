// The multi-part loader as a layout makes it, beside the preset bar, over a recording preset
// manager of four parts: grouping per preset mode, a choice or a step in a slot, the group
// menu, group stepping, the slot's save button, bad layouts and a screenshot; then its save
// panel: rows per modified group, the name checks of every row, the overwrite confirmation,
// PostSave, and a screenshot of the bar's save dialog holding the panel.

#include "FakePresetManager.h"
#include "GuiTestSupport.h"
#include "PopupMenuReader.h"
#include "WidgetHarness.h"
#include "Preset/ChangeNameComponent.h"
#include "Preset/PresetLoaderComponent.h"
#include "Preset/PresetMultiLoaderComponent.h"
#include "Preset/SaveMultiLoaderComponent.h"
#include "dialogs/DialogTexts.h"
#include "dialogs/OkCancelDialog.h"
#include "widgets/Button.h"
#include "widgets/VelmaraToolbarPreset.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace Velmara::JuceVelmaraLib;
using namespace Velmara::JuceVelmaraLib::DeclarativeUI;
using namespace tavrin::test;

namespace
{
using Strings = std::vector<std::string>;
using Ints = std::vector<int>;

const PresetDataId kA{"A", "Mine", "Keys", false};
const PresetDataId kB{"B", "Mine", "Keys", false};
const PresetDataId kC{"C", "Mine", "Keys", false};
const PresetDataId kD{"D", "Other", "Keys", false};
const PresetDataId kQuad{"Quad", "Mine", "Layers", false};
const PresetDataId kStack{"Stack", "Mine", "Layers", false};

// Singles A, B, C (bank Mine) and D (bank Other); Quad (multi-linked) and Stack
// (multi-embedded), both playing A, B, A, C.
std::vector<PresetData> Library()
{
    // The first number of a single ends up as the Cut value of the part it is loaded onto; they
    // all differ, so a test can tell which preset was loaded. D, for instance, leaves 0.7 on its
    // parts.
    return {Single("A", "Mine", false, 0.1f, 0.2f, "sine"),
            Single("B", "Mine", false, 0.3f, 0.4f, "saw"),
            Single("C", "Mine", false, 0.5f, 0.6f, "square"),
            Single("D", "Other", false, 0.7f, 0.8f, "pulse"),
            Multi("Quad", "Mine", PresetData::kModeMultiLinked, {kA, kB, kA, kC}),
            Multi("Stack", "Mine", PresetData::kModeMultiEmbedded, {kA, kB, kA, kC})};
}

std::string Bar()
{
    std::string buttons;
    int x = 2;
    for (const char* name : {"Bank", "Type", "Preset", "Save", "SaveAs", "Import", "Export", "Previous", "Next"})
    {
        buttons += "<button title='Toolbar_Preset_" + std::string(name) + "' x='" + std::to_string(x) +
                   "' y='2' w='50' h='22' bg-color='ff304050' text='" + name +
                   "' text-color='ffe0e0e0' monostable='1'/>";
        // Buttons are 50 wide and 52 apart; the ninth starts at 2 + 8 * 52 = 418 and ends at 468,
        // inside the bar's 480.
        x += 52;
    }
    return "<toolbar_preset title='ToolbarPreset' x='0' y='0' w='480' h='26' bg-color='ff202830'>" + buttons +
           "</toolbar_preset>";
}

// "ML" with `parts` slots; slot `broken` gets no loader, or a label in its place with `asLabel`.
std::string MultiLoader(std::string const& attributes, int parts = 4, int broken = 0, bool asLabel = false)
{
    std::string body;
    // Slots count from 1 in the titles but from 0 in the loader's slot list, so
    // PresetMultiLoader_Preset_Single2 is Slot(1). The default `broken` of 0 therefore matches no
    // slot.
    for (int d = 1; d <= parts; ++d)
    {
        const std::string n = std::to_string(d);
        // The text begins with the quote that closes the x attribute, so it has to follow a bare x
        // number. Rows are 28 apart: slot 4 starts at 4 + 3 * 28 = 88 and ends at 110, within the
        // element's 120.
        const std::string y = "' y='" + std::to_string(4 + (d - 1) * 28) + "'";
        std::string loader = "<presetloader title='PresetMultiLoader_Preset_Single" + n + "' x='58" + y +
                             " w='200' h='22' bg-color='ff202830' text-color='ffe0e0e0' disable-color='ff101418'/>";
        if (d == broken)
            loader = asLabel ? "<label title='PresetMultiLoader_Preset_Single" + n + "' x='58" + y + " w='200' h='22'/>"
                             : std::string();
        body += "<button title='PresetMultiLoader_Button_Single" + n + "' x='4" + y +
                " w='22' h='22' bg-color='ff404040' bg-active-color='ff40c060'/>"
                "<button title='PresetMultiLoader_Button_previous" + n + "' x='30" + y +
                " w='24' h='22' bg-color='ff304050' text='&lt;' text-color='ffe0e0e0' monostable='1'/>" +
                loader + "<button title='PresetMultiLoader_Button_next" + n + "' x='262" + y +
                " w='24' h='22' bg-color='ff304050' text='&gt;' text-color='ffe0e0e0' monostable='1'/>"
                "<button title='PresetMultiLoader_Button_save" + n + "' x='290" + y +
                " w='44' h='22' bg-color='ff304050' text='Save' text-color='ffe0e0e0' monostable='1'/>"
                "<label title='PresetMultiLoader_SC_Group" + n + "' x='338" + y +
                " w='30' h='22' bg-color='ff705020' text-color='ffffffff'/>";
    }
    return "<presetmultiloader title='ML' x='0' y='30' w='380' h='120' bg-color='ff181c20' " + attributes + ">" +
           body + "</presetmultiloader>";
}

juce::MouseEvent Click(juce::Component& target)
{
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), {}, juce::ModifierKeys(), 0.0f, 0.0f,
                            0.0f, 0.0f, 0.0f, &target, &target, juce::Time(), {}, juce::Time(), 1, false);
}

const char* const kConnected = "nb-child='4' connect-on-toolbar-for-save='1'";

// The bar and the loader over a manager of four parts with `current` current; every on/off
// button starts on.
struct MultiFixture
{
    // By default a bar is placed above the loader; without it the loader has no toolbar to save
    // through. The area of 480 by 154 holds the bar, 26 high, and the loader, which runs from y 30
    // to 150.
    explicit MultiFixture(PresetDataId const& current = kQuad, std::string const& attributes = kConnected,
                          bool withBar = true)
    {
        manager.Populate(Library(), current);
        LayoutFragment::Options options;
        options.width = 480;
        options.height = 154;
        options.presetManager = &manager;
        layout = std::make_unique<LayoutFragment>((withBar ? Bar() : std::string()) + MultiLoader(attributes), model,
                                                  options);
        if (!layout->Built())
            return;
        // Group stepping passes over groups that are switched off, so the slots must be on for a
        // test to reach each group.
        for (auto const& slot : ML().GetSlots())
            slot.mOnOff->SetToggleState(true);
        // Calls recorded while the layout was built are dropped, so that the tests count only what
        // they cause themselves.
        manager.mCalls.clear();
    }
    PresetMultiLoaderComponent& ML() const { return layout->Get<PresetMultiLoaderComponent>("ML"); }
    VelmaraToolbarPreset& Toolbar() const { return layout->Get<VelmaraToolbarPreset>("ToolbarPreset"); }
    PresetMultiLoaderComponent::SSingleComponent const& Slot(int i) const
    {
        return ML().GetSlots().at(static_cast<std::size_t>(i));
    }
    void Press(SmartComponent* child) { ML().onSmartComponentClicked(child, Click(*child)); }
    Ints Groups() const
    {
        Ints groups;
        for (auto const& slot : ML().GetSlots())
            groups.push_back(slot.mGroupId);
        return groups;
    }
    // Labels show the group counted from 1, while Groups() gives the ids from 0: ids 0, 1, 0, 2
    // read 1, 2, 1, 3.
    Strings Labels() const
    {
        Strings labels;
        for (auto const& slot : ML().GetSlots())
            labels.push_back(slot.mGroupLabel->mText);
        return labels;
    }
    Strings Shown() const
    {
        Strings shown;
        for (auto const& slot : ML().GetSlots())
            shown.push_back(slot.mLoader->mText);
        return shown;
    }
    // Reads the names from the manager's state, where Shown() reads the loaders' texts, stars
    // included. Comparing both shows whether the display and the state agree.
    Strings Children() const
    {
        Strings names;
        for (auto const& child : manager.mCurrentState.mData.mChildren)
            names.push_back(child.mName);
        return names;
    }
    float Live(std::string const& name) { return manager.Wrapper().mFloat[name]; }

    FakeParameterModel model;
    // The manager's part count has to agree with the nb-child given to the loader. The layout
    // comes after it so that it is destroyed first, while the manager its components listen to is
    // still there.
    FakePresetManager manager{4};
    std::unique_ptr<LayoutFragment> layout;
};

// Drives the loader's string slots as a layout connection does.
struct GroupDriver : Signals
{
    explicit GroupDriver(PresetMultiLoaderComponent& loader)
    {
        RegisterSignal<void(std::string const&)>("next", FunctionType::kString, &next);
        RegisterSignal<void(std::string const&)>("previous", FunctionType::kString, &previous);
        // The connections outlast this local connector: the tests fire `next` and `previous` after
        // the constructor has returned.
        SignalConnector connector(this, &loader);
        EXPECT_TRUE(connector.Connect("next", PresetMultiLoaderComponent::sSlot_EditNextGroup));
        EXPECT_TRUE(connector.Connect("previous", PresetMultiLoaderComponent::sSlot_EditPreviousGroup));
    }
    boost::signals2::signal<void(std::string const&)> next, previous;
};

WidgetProbe& Listen(WidgetProbe& probe)
{
    EXPECT_TRUE(probe.ListenIntInt(PresetMultiLoaderComponent::sSignal_ChildrenState_Changed));
    EXPECT_TRUE(probe.ListenString(PresetMultiLoaderComponent::sSignal_CurrentGroupChanged_PresetName));
    EXPECT_TRUE(probe.ListenString(PresetMultiLoaderComponent::sSignal_CurrentGroupChanged_Id));
    return probe;
}
}  // namespace

TEST(PresetMultiLoader, GroupsFollowTheModeOfTheCurrentPreset)
{
    struct Row
    {
        const char* what;
        PresetDataId current;
        Ints groups;
        Strings labels;
        Strings shown;
        bool partsShown;  // loaders enabled, buttons and labels open
        Strings events;
    };
    // A single puts every part in group 0. Multi-linked puts equal presets together, numbering
    // groups by first appearance: A, B, A, C gives 0, 1, 0, 2. Multi-embedded gives each part its
    // own group, even the two playing A. In the events the first number is the slot and the second
    // is 1 when it belongs to the current group, so slot 2 is on only for the linked preset.
    const Row rows[] = {
        {"single", kA, {0, 0, 0, 0}, {"1", "1", "1", "1"}, {"A", "A", "A", "A"}, false,
         {"Children_State_Changed 0 1", "Children_State_Changed 1 0", "Children_State_Changed 2 0",
          "Children_State_Changed 3 0", "CurrentGroupChanged_PresetName A", "CurrentGroupChanged_Id 1"}},
        {"multi-linked", kQuad, {0, 1, 0, 2}, {"1", "2", "1", "3"}, {"A", "B", "A", "C"}, true,
         {"Children_State_Changed 0 1", "Children_State_Changed 1 0", "Children_State_Changed 2 1",
          "Children_State_Changed 3 0", "CurrentGroupChanged_PresetName A", "CurrentGroupChanged_Id 1"}},
        {"multi-embedded", kStack, {0, 1, 2, 3}, {"1", "2", "3", "4"}, {"A", "B", "A", "C"}, true,
         {"Children_State_Changed 0 1", "Children_State_Changed 1 0", "Children_State_Changed 2 0",
          "Children_State_Changed 3 0", "CurrentGroupChanged_PresetName A", "CurrentGroupChanged_Id 1"}},
    };
    MultiFixture f(kB);
    ASSERT_TRUE(f.layout->Built());
    WidgetProbe probe(f.ML());
    Listen(probe);
    for (Row const& row : rows)
    {
        SCOPED_TRACE(row.what);
        probe.Clear();
        f.manager.SetCurrentPreset(row.current);  // reaches the loader as the manager's notification
        // The manager's notification arrives through the message queue, so nothing may be checked
        // before it has been pumped.
        PumpPending();
        EXPECT_EQ(f.Groups(), row.groups);
        EXPECT_EQ(f.Labels(), row.labels);
        EXPECT_EQ(f.Shown(), row.shown);
        EXPECT_EQ(f.ML().GetCurrentGroup(), 0);
        // The whole list is compared, so a second round of events or another order fails the test,
        // not only a missing event.
        EXPECT_EQ(probe.Events(), row.events);
        for (int i = 0; i < 4; ++i)
        {
            auto const& slot = f.Slot(i);
            EXPECT_EQ(slot.mLoader->isEnabled(), row.partsShown) << i;
            // The casts give the braced list a single element type. For a single preset these
            // controls are hidden and the loaders disabled, but the on/off button stays visible.
            for (SmartComponent* child : {static_cast<SmartComponent*>(slot.mNext),
                                          static_cast<SmartComponent*>(slot.mPrevious),
                                          static_cast<SmartComponent*>(slot.mSave), slot.mGroupLabel})
                EXPECT_EQ(child->isVisible(), row.partsShown) << child->GetNameString();
            EXPECT_TRUE(slot.mOnOff->isVisible());
        }
    }
}

TEST(PresetMultiLoader, AChoiceOrAStepLoadsTheWholeGroupAndMarksThePresetModified)
{
    struct Row
    {
        const char* what;
        std::function<void(MultiFixture&)> act;
        Strings loads;
        Strings children;
        Strings shown;
    };
    // Each load is written as preset|part. Slot 2 shares group 0 with slot 0, so one choice causes
    // two loads; slots 1 and 3 are alone in their groups and cause one. Steps follow the order A,
    // B, C within bank Mine: next from B is C, previous from C is B.
    const Row rows[] = {
        {"choice in slot 2", [](MultiFixture& f) { f.Slot(2).mLoader->PopupSelected_Update("Other", "D"); },
         {kD.ToString() + "|0", kD.ToString() + "|2"}, {"D", "B", "D", "C"}, {"D", "B", "D", "C"}},
        {"next in slot 1", [](MultiFixture& f) { f.Press(f.Slot(1).mNext); }, {kC.ToString() + "|1"},
         {"A", "C", "A", "C"}, {"A", "C", "A", "C"}},
        {"previous in slot 3", [](MultiFixture& f) { f.Press(f.Slot(3).mPrevious); }, {kB.ToString() + "|3"},
         {"A", "B", "A", "B"}, {"A", "B", "A", "B"}},
    };
    for (Row const& row : rows)
    {
        SCOPED_TRACE(row.what);
        MultiFixture f;
        ASSERT_TRUE(f.layout->Built());
        WidgetProbe probe(f.ML());
        Listen(probe);
        row.act(f);
        EXPECT_EQ(f.manager.Args("LoadSingleOnCurrentState"), row.loads);
        EXPECT_EQ(f.Children(), row.children);
        EXPECT_EQ(f.Shown(), row.shown);
        EXPECT_TRUE(f.manager.mCurrentState.mModified);
        EXPECT_EQ(f.manager.GetModifiedText(), "*");
        // The current group is announced once in each row, even where the changed slot 1 or 3 lies
        // outside group 0.
        EXPECT_EQ(probe.Count("CurrentGroupChanged_Id 1"), 1);
    }

    // The loaded single's values reach exactly the parts of the group.
    MultiFixture f;
    ASSERT_TRUE(f.layout->Built());
    // Part 1's value is taken before the choice, so the last check proves that a part outside the
    // group is left alone.
    const float part1 = f.Live("P1_Cut");
    f.Slot(2).mLoader->PopupSelected_Update("Other", "D");
    EXPECT_FLOAT_EQ(f.Live("P0_Cut"), 0.7f);
    EXPECT_FLOAT_EQ(f.Live("P2_Cut"), 0.7f);
    EXPECT_FLOAT_EQ(f.Live("P1_Cut"), part1);

    // At the end of the list a step does nothing.
    f.manager.mCalls.clear();
    f.Press(f.Slot(0).mPrevious);  // D is alone in its bank
    EXPECT_TRUE(f.manager.Args("LoadSingleOnCurrentState").empty());
}

TEST(PresetMultiLoader, AModifiedPartMarksItsSlotsAndNamesTheCurrentGroupAgain)
{
    struct Row
    {
        const char* parameter;
        Strings shown;
        int named;  // "CurrentGroupChanged_PresetName A*" emitted
    };
    // Cut of part 0 belongs to group 0, so both its slots get the star although slot 2's own
    // values did not change, and the current group is named again. Part 1 is in group 1, so slot 1
    // alone is marked and no name is sent.
    const Row rows[] = {{"P0_Cut", {"A*", "B", "A*", "C"}, 1}, {"P1_Cut", {"A", "B*", "A", "C"}, 0}};
    for (Row const& row : rows)
    {
        SCOPED_TRACE(row.parameter);
        MultiFixture f;
        ASSERT_TRUE(f.layout->Built());
        WidgetProbe probe(f.ML());
        Listen(probe);
        f.manager.ModifyParameter(f.manager.Wrapper().Index(row.parameter));
        PumpPending();
        EXPECT_EQ(f.Shown(), row.shown);
        EXPECT_EQ(probe.Count("CurrentGroupChanged_PresetName A*"), row.named);
        // The group itself has not changed, only the mark on its name, so the id must not be sent
        // again.
        EXPECT_EQ(probe.Count("CurrentGroupChanged_Id 1"), 0);
    }
}

TEST(PresetMultiLoader, AFailedCheckInASlotIsLoggedAndGoesNoFurther)
{
    WidgetLog log;
    MultiFixture f;
    ASSERT_TRUE(f.layout->Built());
    f.Slot(1).mLoader->PopupSelected_Update("Mine", "Gone");  // vanished from the library
    EXPECT_TRUE(log.Contains("Preset not existing : "));
    // Both the lookup's own message and the slot's failure must be logged. The call returns
    // normally, so the error does not travel up to whoever made the choice.
    EXPECT_TRUE(log.Contains("slot presetchanged failed: "));
    EXPECT_TRUE(f.manager.Args("LoadSingleOnCurrentState").empty());
    EXPECT_EQ(f.Children(), (Strings{"A", "B", "A", "C"}));
}

TEST(PresetMultiLoader, TheGroupMenuAssignsCopiesOrCreatesAGroup)
{
    struct Row
    {
        const char* what;
        PresetDataId current;
        const char* choose;
        Strings menu;  // the rows' texts, "(off)" after a disabled item
        Ints groups;
        Strings labels;
        Strings children;
        bool copied;  // part 1's live values onto part 3
    };
    // Slot 3 is the one pressed. Joining G2 gives it group 1, preset B and part 1's live values. A
    // new group gets id 3 and label 4, because 0, 1 and 2 are in use until slot 3 leaves its old
    // one, and keeps preset and values. Stack already has four groups for four parts, so the entry
    // is disabled and picking its id changes nothing.
    const Row rows[] = {
        {"join group 2", kQuad, "G2: B",
         {"[Assign To]", "G1: A", "G2: B", "G3: C", "-", "Create New group"}, {0, 1, 0, 1}, {"1", "2", "1", "2"},
         {"A", "B", "A", "B"}, true},
        {"a new group", kQuad, "Create New group",
         {"[Assign To]", "G1: A", "G2: B", "G3: C", "-", "Create New group"}, {0, 1, 0, 3}, {"1", "2", "1", "4"},
         {"A", "B", "A", "C"}, false},
        {"no free entry", kStack, "Create New group",
         {"[Assign To]", "G1: A", "G2: B", "G3: A", "G4: C", "-", "Create New group (off)"}, {0, 1, 2, 3},
         {"1", "2", "3", "4"}, {"A", "B", "A", "C"}, false},
        {"dismissed", kQuad, "", {"[Assign To]", "G1: A", "G2: B", "G3: C", "-", "Create New group"}, {0, 1, 0, 2},
         {"1", "2", "1", "3"}, {"A", "B", "A", "C"}, false},
    };
    for (Row const& row : rows)
    {
        SCOPED_TRACE(row.what);
        MultiFixture f(row.current);
        ASSERT_TRUE(f.layout->Built());
        // These values are written past the manager's change tracking, so the preset stays
        // unmodified until the menu acts; 0.42 and 0.11 differ so that a copy from part 1 to part
        // 3 shows.
        f.manager.Wrapper().mFloat["P1_Cut"] = 0.42f;
        f.manager.Wrapper().mFloat["P3_Cut"] = 0.11f;
        Strings menu;
        juce::Component* shownAt = nullptr;
        f.ML().SetMenuRunner([&](juce::PopupMenu& popup, juce::Component* at) {
            shownAt = at;
            int id = 0;
            for (MenuRow const& item : ReadMenu(popup))
            {
                // The header and the separator have id 0 and so get no "(off)", which is kept for
                // real entries that cannot be chosen.
                menu.push_back(item.text + (item.id != 0 && !item.enabled ? " (off)" : ""));
                if (item.text == row.choose)
                    id = item.id;  // a disabled item too: it must still choose nothing
            }
            return id;
        });
        f.Press(f.Slot(3).mGroupLabel);
        EXPECT_EQ(shownAt, f.Slot(3).mGroupLabel);
        EXPECT_EQ(menu, row.menu);
        EXPECT_EQ(f.Groups(), row.groups);
        EXPECT_EQ(f.Labels(), row.labels);
        EXPECT_EQ(f.Children(), row.children);
        EXPECT_FLOAT_EQ(f.Live("P3_Cut"), row.copied ? 0.42f : 0.11f);
        EXPECT_EQ(f.manager.mCurrentState.mModified, row.copied);
    }
}

TEST(PresetMultiLoader, AClickOnAGroupLabelOpensTheRealMenu)
{
    MultiFixture f;
    ASSERT_TRUE(f.layout->Built());
    ScreenWindow window(f.layout->Root());
    SmartComponent& label = *f.Slot(3).mGroupLabel;
    // The pick counts from 0 over the entries that can be chosen; the header is left out, so 1 is
    // G2: B and not G1: A. No menu runner is set here, so the click opens a real popup window.
    MenuDriver driver(MenuPick(1));  // "G2: B"
    window.Click(label, {10, 10});
    PumpMessages(100);
    EXPECT_TRUE(driver.SawMenu());
    EXPECT_EQ(f.Groups(), (Ints{0, 1, 0, 1}));
    EXPECT_EQ(label.mText, "2");
    EXPECT_EQ(f.Children(), (Strings{"A", "B", "A", "B"}));
}

TEST(PresetMultiLoader, GroupSteppingWrapsAndSkipsAGroupSwitchedOff)
{
    MultiFixture f;
    ASSERT_TRUE(f.layout->Built());
    WidgetProbe probe(f.ML());
    Listen(probe);
    GroupDriver driver(f.ML());
    struct Step
    {
        const char* what;
        bool next;
        int group;
        const char* name;
    };
    // Events are cleared before each step, so a count of 1 means that this step announced the
    // group once. Ids go out counted from 1: group 2 is sent as 3.
    auto run = [&](std::vector<Step> const& steps) {
        for (Step const& step : steps)
        {
            SCOPED_TRACE(step.what);
            probe.Clear();
            (step.next ? driver.next : driver.previous)("");
            EXPECT_EQ(f.ML().GetCurrentGroup(), step.group);
            EXPECT_EQ(probe.Count("CurrentGroupChanged_Id " + std::to_string(step.group + 1)), 1);
            EXPECT_EQ(probe.Count(std::string("CurrentGroupChanged_PresetName ") + step.name), 1);
        }
    };
    run({{"0 to 1", true, 1, "B"}, {"1 to 2", true, 2, "C"}, {"2 wraps to 0", true, 0, "A"}});
    EXPECT_EQ(probe.Count("Children_State_Changed 2 1"), 1);  // group 0 holds slots 0 and 2

    // Slot 1 is all of group 1, so turning it off removes that group from the round: next from 0
    // goes to 2, and previous from 0 wraps to 2.
    f.Slot(1).mOnOff->SetToggleState(false);
    run({{"0 to 2 past the switched-off group", true, 2, "C"},
         {"2 back to 0", false, 0, "A"},
         {"0 back, wrapping, to 2", false, 2, "C"}});

    // With every other group off the current group stays.
    f.Slot(0).mOnOff->SetToggleState(false);
    // Slot 2 is also in group 0 and was not touched, yet turning slot 0 off is enough to make the
    // step skip the group. The current group 2 is still announced again.
    run({{"no other group", true, 2, "C"}});
}

TEST(PresetMultiLoader, TheSaveButtonSavesThePartUnderTheIdentityTheBarChooses)
{
    MultiFixture f;
    ASSERT_TRUE(f.layout->Built());
    // Only part 2 gets this value, so finding it in the saved single shows that the slot's own
    // part was saved and not part 0, though both play A.
    f.manager.Wrapper().mFloat["P2_Cut"] = 0.77f;
    std::string offered;
    f.Toolbar().SetDialogRunner([&](VelmaraDialog& dialog) {
        auto& question = dynamic_cast<OkCancelDialog&>(dialog);
        offered = question.GetTextEntry("preset")->getText().toStdString();
        question.GetTextEntry("preset")->setText("Mine2", false);
        question.buttonClicked(question.GetTextButton(OkCancelDialog::kOkIndex));
        return OkCancelDialog::kOkIndex;
    });
    f.Press(f.Slot(2).mSave);
    EXPECT_EQ(offered, "A_1");  // a free name derived from the part's preset
    PresetData saved;
    ASSERT_TRUE(f.manager.mPresetList.FindPresetInBank("Mine", "Mine2", saved));
    EXPECT_EQ(saved.mMode, PresetData::kModeSingle);
    // A single is stored under part 0's parameter names whichever part it came from, so the value
    // of P2_Cut is found as P0_Cut.
    EXPECT_FLOAT_EQ(saved.mVstValues["P0_Cut"], 0.77f);  // part 2's live values, as a single
    EXPECT_TRUE(std::filesystem::exists(f.manager.Root() / "User" / "Mine" / "Mine2"));
    EXPECT_EQ(f.Children(), (Strings{"Mine2", "B", "Mine2", "C"}));  // the whole group plays it
    EXPECT_EQ(f.Shown()[2].rfind("Mine2", 0), 0u);

    // A cancelled dialog saves nothing.
    const auto before = Snapshot(f.manager.Root());
    f.Toolbar().SetDialogRunner([](VelmaraDialog&) { return OkCancelDialog::kCancelIndex; });
    f.Press(f.Slot(1).mSave);
    EXPECT_EQ(Snapshot(f.manager.Root()), before);

    // Without a preset bar the button only logs.
    WidgetLog log;
    MultiFixture alone(kQuad, "nb-child='4'", false);
    ASSERT_TRUE(alone.layout->Built());
    alone.Press(alone.Slot(0).mSave);
    EXPECT_TRUE(log.Contains("Cannot use the SAVE button when no toolbar preset"));
}

TEST(PresetMultiLoader, TheSavePanelGoesToTheBarOnlyWhenAsked)
{
    MultiFixture connected;
    ASSERT_TRUE(connected.layout->Built());
    EXPECT_EQ(connected.Toolbar().mSaveCustomComponent, &connected.ML().GetSavePanel());
    EXPECT_EQ(connected.ML().GetSavePanel().GetNameString(), "ML_SMLC");
    MultiFixture apart(kQuad, "nb-child='2*2'");
    ASSERT_TRUE(apart.layout->Built());
    EXPECT_EQ(apart.Toolbar().mSaveCustomComponent, nullptr);
    EXPECT_EQ(apart.ML().GetPartCount(), 4);
}

TEST(PresetMultiLoader, BadLayoutsFailTheBuild)
{
    struct Row
    {
        const char* what;
        std::string element;
        const char* error;
    };
    const char* const missing = "The PresetLoaderComponent has not been defined - PresetMultiLoader_Preset_Single2";
    // A missing loader and a label under the loader's title give the same error, so the title
    // alone is not enough: the component must also be of the right type.
    const Row rows[] = {
        {"no nb-child", MultiLoader(""), "Attribute (nb-child) required not defined"},
        {"part 2 without a loader", MultiLoader(kConnected, 4, 2), missing},
        {"part 2's loader a label", MultiLoader(kConnected, 4, 2, true), missing},
    };
    for (Row const& row : rows)
    {
        SCOPED_TRACE(row.what);
        WidgetLog log;
        FakeParameterModel model;
        FakePresetManager manager(4);
        manager.Populate(Library(), kQuad);
        LayoutFragment::Options options;
        options.width = 480;
        options.height = 154;
        options.presetManager = &manager;
        auto layout = std::make_unique<LayoutFragment>(Bar() + row.element, model, options);
        EXPECT_FALSE(layout->Built());
        EXPECT_TRUE(log.Contains("[XML] Error on parse file " + layout->Path()));
        EXPECT_NE(layout->BuildError(log).find(row.error), std::string::npos) << layout->BuildError(log);
        layout.reset();
        EXPECT_EQ(manager.mListeners.size(), 0u);  // nothing of the failed build still listens
    }
}

TEST(PresetMultiLoader, ScreenshotOfFourSlotsWithGroupLabels)
{
    MultiFixture f;
    ASSERT_TRUE(f.layout->Built());
    ScreenWindow window(f.layout->Root());
    const juce::Image shot = window.Capture();
    // Pixel 340 is 2 inside the label's left edge at 338; the height adds the loader's offset 30,
    // slot 2's row at 4 + 28 and 1 to get off the edge, in all 63.
    EXPECT_EQ(PixelAt(shot, 340, 30 + 4 + 28 + 1), 0xff705020u);  // slot 2's group label
    EXPECT_FALSE(window.Screenshot("preset_multiloader").empty());
}

// --- the save panel ---

namespace
{
// The panel of the loader, over a host dialog of edit length `editLength`, with the given
// parts modified and its confirmation dialogs answered by `answers` (Cancel once they run out).
struct PanelFixture : MultiFixture
{
    explicit PanelFixture(std::vector<int> const& modified, int editLength = 16)
        : host("Save Preset As...", juce::String(), &VelmaraDialog::DoNothing)
    {
        // The parts must be marked before SetupPreSave below, which makes rows from the states it
        // finds then.
        for (int part : modified)
            manager.mChildStates.at(static_cast<std::size_t>(part)).mModified = true;
        host.mEditLength = editLength;
        // Questions are kept as title|description for the tests to compare. `next` also counts
        // calls beyond the scripted answers, each of which gets Cancel.
        Panel().SetDialogRunner([this](VelmaraDialog& dialog) {
            asked.push_back(dialog.GetTitle() + "|" + dialog.GetDescription().getText().toStdString());
            const int answer = next < answers.size() ? answers[next] : OkCancelDialog::kCancelIndex;
            ++next;
            return answer;
        });
        Panel().mDialog = &host;
        Panel().SetupPreSave();
    }
    SaveMultiLoaderComponent& Panel() const { return ML().GetSavePanel(); }
    ChangeNameComponent& Row(const char* name) const
    {
        ChangeNameComponent* row = Panel().FindRow(name);
        if (row == nullptr)
            throw std::runtime_error(std::string("no row ") + name);
        return *row;
    }
    // A name typed into a row, as the editor tells it.
    void Type(const char* name, std::string const& text)
    {
        // setText with false sends no change message, so the listener call on the next line is
        // what makes the panel check the rows, at once and without the message queue.
        Row(name).mEditor.setText(text, false);
        Row(name).textEditorTextChanged(Row(name).mEditor);
    }
    void SwitchLed(const char* name)
    {
        ChangeNameComponent& row = Row(name);
        // No real mouse flips the LED here, so its state is changed first and the click reported
        // after, letting the handler see the new state.
        row.mLed.SetToggleState(!row.mLed.GetToggleState());
        row.onSmartComponentClicked(&row.mLed, Click(row.mLed));
    }
    bool OkEnabled() const { return host.GetTextButton(OkCancelDialog::kOkIndex)->isEnabled(); }
    PresetData Saving(std::string const& name) const
    {
        PresetData data = manager.mCurrentState.mData;
        data.mId.mName = name;
        return data;
    }

    OkCancelDialog host;
    std::vector<int> answers;
    std::size_t next = 0;
    Strings asked;
};

const std::string kInUse = "This file already exist, provide another name !";
}  // namespace

TEST(SaveMultiLoader, RowsOnlyForModifiedGroups)
{
    struct Row
    {
        const char* what;
        std::vector<int> modified;
        Strings rows;  // component names, "" for a group without a row
        int height;
    };
    // The list has an entry per part, filled at the index of the group, with null where no row is
    // needed. Parts 0 and 3 belong to groups 0 and 2, so the second row is Save_2 and not Save_3.
    const Row rows[] = {{"nothing modified", {}, {"", "", "", ""}, 0},
                        {"part 2 (group 0 through its first part only)", {2}, {"", "", "", ""}, 0},
                        {"parts 0 and 3", {0, 3}, {"Save_0", "", "Save_2", ""}, 120}};
    for (Row const& row : rows)
    {
        SCOPED_TRACE(row.what);
        PanelFixture f(row.modified);
        ASSERT_TRUE(f.layout->Built());
        Strings names;
        for (auto const& entry : f.Panel().GetRows())
            names.push_back(entry.first ? entry.first->GetNameString() : "");
        EXPECT_EQ(names, row.rows);
        EXPECT_EQ(f.Panel().getHeight(), row.height);
    }

    PanelFixture f({0});
    ChangeNameComponent& row = f.Row("Save_0");
    EXPECT_EQ(row.mLabel.mText, "Save Preset A on group 1 as...");
    EXPECT_EQ(row.GetNewName(), "A_1");
    EXPECT_EQ(row.mPresentName, "A");
}

TEST(SaveMultiLoader, EveryRowIsCheckedAtEachChange)
{
    struct Row
    {
        std::string name;
        std::string comment;
    };
    // The first name has 17 letters against the host's limit of 16. D is refused though it sits in
    // another bank, so the check is not limited to the part's own bank, and C_1 because the other
    // row already claims it.
    const Row rows[] = {
        {"ABCDEFGHIJKLMNOPQ", "The name's length cannot exceed 16 characters"},
        {"", EditorTexts::kNameIsEmpty},
        {"a/b", EditorTexts::kUseAlphanumericOnly},
        {"..", EditorTexts::kNameIsNotAFileName},
        {".x", EditorTexts::kNameIsNotAFileName},
        {"  ", EditorTexts::kNameIsNotAFileName},
        {"D", kInUse},     // a preset of bank Other
        {"C_1", kInUse},   // what the other row saves under
        {"Fresh", ""},
    };
    PanelFixture f({0, 3});
    ASSERT_TRUE(f.layout->Built());
    // Row 2's name is set without a change message; it still counts, because a change in row 1 is
    // checked against the current text of the other row.
    f.Row("Save_2").mEditor.setText("C_1", false);
    for (Row const& row : rows)
    {
        SCOPED_TRACE(row.name);
        f.Type("Save_0", row.name);
        EXPECT_EQ(f.Row("Save_0").mComment.mText, row.comment);
        EXPECT_EQ(f.OkEnabled(), row.comment.empty());
        // A comment takes a line of its own, so a row has two lines when its name is good and
        // three when it is refused.
        EXPECT_EQ(f.Row("Save_0").GetNbLinesDisplayed(), row.comment.empty() ? 2 : 3);
    }

    // Row 1 bad, then row 2 made good: Ok stays off while row 1's comment stands.
    f.Type("Save_0", "a/b");
    f.Type("Save_2", "Other");
    EXPECT_EQ(f.Row("Save_0").mComment.mText, EditorTexts::kUseAlphanumericOnly);
    EXPECT_EQ(f.Row("Save_2").mComment.mText, "");
    EXPECT_FALSE(f.OkEnabled());
    f.Type("Save_0", "Good");
    EXPECT_TRUE(f.OkEnabled());
    EXPECT_EQ(f.Panel().getHeight(), 120);
}

TEST(SaveMultiLoader, SwitchingALedOffAsksBeforeOverwriting)
{
    struct Row
    {
        const char* what;
        int answer;
        bool ledOn;
        std::string comment;
    };
    // LED off means overwrite the present preset, LED on means save under a new name. After Cancel
    // the LED comes back on but the editor holds A, which exists, so the row is refused and Ok is
    // off; after Ok the same name is allowed with a warning.
    const Row rows[] = {
        {"confirmed", OkCancelDialog::kOkIndex, false, "WARNING : Save will overwrite preset A"},
        {"cancelled", OkCancelDialog::kCancelIndex, true, kInUse},  // on again, with the present name
    };
    for (Row const& row : rows)
    {
        SCOPED_TRACE(row.what);
        LogCapture log(WidgetLogConf() + "preset debug\n");
        PanelFixture f({0});
        ASSERT_TRUE(f.layout->Built());
        f.answers = {row.answer};
        f.SwitchLed("Save_0");
        PumpMessages(50);  // the editor's reset text arrives: no second question
        ASSERT_EQ(f.asked.size(), 1u);
        // Both multi presets use A twice, yet each is listed once.
        EXPECT_EQ(f.asked[0], "Overwriting on other presets|By unselecting this,\nYou will overwrite the preset A "
                              "which is used in the following presets : \nStack on bank Mine\nQuad on bank Mine\n"
                              "\nThis operation can not be reverted.");
        EXPECT_EQ(f.Row("Save_0").IsLedOn(), row.ledOn);
        EXPECT_EQ(f.Row("Save_0").mComment.mText, row.comment);
        EXPECT_EQ(f.Row("Save_0").GetNewName(), "A");
        // The warning is a comment too but does not block Ok; the in-use message does.
        EXPECT_EQ(f.OkEnabled(), !row.ledOn);
        if (row.ledOn)
            EXPECT_TRUE(log.Contains("save action canceled by the user to not overwrite another preset A"));
    }
}

TEST(SaveMultiLoader, PostSaveWritesEachGroupOnceAndRedirectsItsParts)
{
    struct Row
    {
        const char* what;
        std::function<void(PanelFixture&)> act;
        Strings written;  // files that changed under User/
        Strings children;
    };
    // Group 0 is parts 0 and 2, so a new name replaces both A entries. Overwriting writes A into
    // bank Mine2, where the multi preset goes, and the A in Mine is left as it is. D is set
    // without a change message, so nothing has refused it yet when PostSave runs; PostSave then
    // writes no single and keeps the children.
    const Row rows[] = {
        {"a new name for group 0", [](PanelFixture& f) { f.Type("Save_0", "Lead"); }, {"Mine2/Lead", "Mine2/Quad2"},
         {"Lead", "B", "Lead", "C"}},
        {"overwrite A", [](PanelFixture& f) {
             f.answers = {OkCancelDialog::kOkIndex};
             f.SwitchLed("Save_0");
         },
         {"Mine2/A", "Mine2/Quad2"}, {"A", "B", "A", "C"}},
        {"a refused name that Ok let through", [](PanelFixture& f) { f.Row("Save_0").mEditor.setText("D", false); },
         {"Mine2/Quad2"}, {"A", "B", "A", "C"}},
    };
    for (Row const& row : rows)
    {
        SCOPED_TRACE(row.what);
        PanelFixture f({0});
        ASSERT_TRUE(f.layout->Built());
        row.act(f);
        f.manager.Wrapper().mFloat["P0_Cut"] = 0.91f;
        const auto before = Snapshot(f.manager.Root() / "User");
        PresetData data = f.Saving("Quad2");
        data.mId.mBank = "Mine2";
        // PostSave has to come before Save: it writes the singles and redirects the entries in
        // `data`, and Save then stores the multi preset with those new entries.
        f.ML().GetSavePanel().PostSave(data);
        ASSERT_TRUE(f.manager.Save(data));
        Strings changed;
        // A file counts as written if it is new or its content differs, so an untouched file does
        // not appear.
        for (auto const& [file, content] : Snapshot(f.manager.Root() / "User"))
            if (before.count(file) == 0 || before.at(file) != content)
                changed.push_back(file);
        EXPECT_EQ(changed, row.written);
        Strings names;
        for (auto const& child : data.mChildren)
            names.push_back(child.mName);
        EXPECT_EQ(names, row.children);
        // Two files mean that a single was written beside Quad2. Then parts 0 and 2 point into
        // Mine2, while the unmodified part 1 still refers to Mine.
        if (row.written.size() == 2)
        {
            EXPECT_EQ(data.mChildren[0].mBank, "Mine2");
            EXPECT_EQ(data.mChildren[2].mBank, "Mine2");
            EXPECT_EQ(data.mChildren[1].mBank, "Mine");
            PresetData single;
            ASSERT_TRUE(f.manager.mPresetList.FindPresetInBank("Mine2", row.children[0], single));
            EXPECT_EQ(single.mMode, PresetData::kModeSingle);
            EXPECT_FLOAT_EQ(single.mVstValues["P0_Cut"], 0.91f);
        }
    }
}

TEST(SaveMultiLoader, TheBarsSaveDialogHoldsThePanel)
{
    PanelFixture f({0, 3});
    ASSERT_TRUE(f.layout->Built());
    std::string png;
    bool heldPanel = false;
    f.Toolbar().SetDialogRunner([&](VelmaraDialog& dialog) {
        heldPanel = dialog.GetCustomComponent() == &f.Panel();
        auto& question = dynamic_cast<OkCancelDialog&>(dialog);
        ChangeNameComponent* row = f.Panel().FindRow("Save_2");
        if (row != nullptr)
        {
            row->mEditor.setText("C/2", false);
            row->textEditorTextChanged(row->mEditor);
        }
        // The picture has to be taken inside the runner, while the dialog is alive and row 2 holds
        // the bad name.
        ScreenWindow window(dialog);
        png = window.Screenshot("multi_save_dialog");
        question.GetTextEntry("preset")->setText("Quad2", false);
        question.buttonClicked(question.GetTextButton(OkCancelDialog::kOkIndex));
        return OkCancelDialog::kOkIndex;
    });
    f.Toolbar().Save(false);
    EXPECT_TRUE(heldPanel);
    EXPECT_FALSE(png.empty());
    // Row 2's refused name is not written; row 1 is.
    ASSERT_EQ(f.manager.Args("Save").size(), 1u);
    PresetData saved;
    ASSERT_TRUE(f.manager.mPresetList.FindPresetInBank("Mine", "Quad2", saved));
    Strings names;
    for (auto const& child : saved.mChildren)
        names.push_back(child.mName);
    // Group 0 plays the newly written A_1 in parts 0 and 2; part 3 keeps the existing C because
    // its row was refused.
    EXPECT_EQ(names, (Strings{"A_1", "B", "A_1", "C"}));
}
