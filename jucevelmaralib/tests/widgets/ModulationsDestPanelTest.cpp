// The modulation destination panel from layout fragments over a real multi cache: which slots
// the rows show and the row offered for adding, the slots past the rows, repacking, the click
// that reserves a slot before the chooser's menu, the destination signals, its slots driven as
// a layout's actions would, MIDI-learn view, layout errors, and its picture.

#include "ModulationsTestSupport.h"
#include "VLookAndFeel.h"
#include "modulations/ModulationsDestPanel.h"
#include "widgets/ButtonControlled.h"
#include "widgets/Combobox.h"
#include "widgets/Slider.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Velmara::JuceVelmaraLib;
using namespace Velmara::JuceVelmaraLib::DeclarativeUI;
using namespace tavrin::test;

namespace
{
// Ten slots of four take the ids 100..139, and a second part at 200 takes 200..239. The rows' own
// parameters start at 900, so an id tells at once whether a control is bound to a slot or to its
// own parameter.
constexpr unsigned kFirst = 100;  // ten slots of four parameters: slot s at 100 + 4 s
constexpr int kSlots = 10;

// The order within a slot is source, destination, amount, quantize. The three helpers below build
// on this one, and slot 4 for example gives 116, 117, 118 and 119.
unsigned Src(int slot) { return kFirst + 4u * static_cast<unsigned>(slot); }
unsigned Dest(int slot) { return Src(slot) + 1; }
unsigned Amount(int slot) { return Src(slot) + 2; }
unsigned Quantize(int slot) { return Src(slot) + 3; }
// The rows' own parameters: chooser 900 + i, amount 950 + i, quantize 980 + i.
unsigned OwnSrc(int row) { return 900u + static_cast<unsigned>(row); }

// Row i of panel "P" at y = 10 + 36 (i - 1); `skip` leaves out the children named in it.
std::string RowXml(int i, Strings const& skip = {})
{
    // The row number is appended as text to the first digits of the parameter id, so '90' and '1'
    // make 901. This agrees with OwnSrc for rows 1 to 9; row 10 would give 9010 instead of 910.
    const std::string n = std::to_string(i);
    const std::string y = std::to_string(10 + 36 * (i - 1));
    // Names are compared whole, so skipping P_Amount2 still leaves P_Amount2_Bis in the row.
    auto wanted = [&](std::string const& name) { return std::find(skip.begin(), skip.end(), name) == skip.end(); };
    std::string row;
    if (wanted("P_Src" + n))
        row += "<combobox title='P_Src" + n + "' x='10' y='" + y + "' w='130' h='28' param='90" + n +
               "' bg-color='ff303840' text-color='ffffffff'/>";
    if (wanted("P_Amount" + n))
        row += "<knob title='P_Amount" + n + "' x='150' y='" + y + "' w='32' h='32' param='95" + n +
               "' image='" + fixture::kKnob8 + "' image-nb='8'/>";
    if (wanted("P_Amount" + n + "_Bis"))
        row += "<knob title='P_Amount" + n + "_Bis' x='190' y='" + y + "' w='32' h='32' param='96" + n +
               "' image='" + fixture::kKnob8 + "' image-nb='8'/>";
    if (wanted("P_Quantize" + n))
        row += "<buttoncontrolled title='P_Quantize" + n + "' x='232' y='" + y +
               "' w='24' h='24' img-path='bitmap/button/' param='98" + n + "'/>";
    return row;
}

std::string Panel(int rows = 3, std::string const& children = "")
{
    // Given children replace the generated rows entirely. An empty string asks for the default
    // rows, so a panel without children cannot be requested this way.
    std::string body = children;
    if (body.empty())
        for (int i = 1; i <= rows; ++i)
            body += RowXml(i);
    // Rows are 36 apart with 20 left over for the margins, which makes three rows 128 high.
    // PanelLayout sizes its root with the same formula, so both have to change together.
    return "<modulations-dest-panel title='P' x='0' y='0' w='270' h='" + std::to_string(20 + 36 * rows) +
           "' nb-src-max='" + std::to_string(rows) + "' bg-color='ff202428'>" + body + "</modulations-dest-panel>";
}

void DeclareRows(FakeParameterModel& model, int rows)
{
    // Rows count from 1 here, like the child titles, while GetRows() is indexed from 0. The
    // choosers get the same source items as the matrix, and index 0 leaves them without a source.
    for (int i = 1; i <= rows; ++i)
    {
        model.Param(OwnSrc(i)).Discrete(kSources).value = 0.f;
        model.Param(OwnSrc(i)).name = "Add source " + std::to_string(i);
        model.Param(980u + static_cast<unsigned>(i)).Discrete({"Off", "On"}).value = 0.f;
    }
}

// Slot `slot` of the model's matrix from source index `source` to destination index `dest`.
void Use(FakeParameterModel& model, int slot, int source, int dest, unsigned first = kFirst)
{
    // The factor 4 assumes a matrix with quantize parameters. With three parameters per slot, the
    // computed ids would fall into other slots.
    const unsigned base = first + 4u * static_cast<unsigned>(slot);
    // Five sources divide by 4 and four destinations by 3, so source 2 is stored as 0.5 and
    // destination 2 as 0.666667.
    model.Param(base).value = static_cast<float>(source) / 4.f;
    model.Param(base + 1).value = static_cast<float>(dest) / 3.f;
}

// A panel of `rows` rows over one part of ten slots with quantize (or the given parts).
struct PanelLayout
{
    explicit PanelLayout(std::function<void(FakeParameterModel&)> const& uses = {}, int rows = 3,
                         std::string const& modulations = "", std::string const& children = "")
    {
        DeclareMatrix(model, kFirst, kSlots, 4);
        // The second matrix is declared for every test, although a layout uses it only when its
        // modulations text names part 200.
        DeclareMatrix(model, 200, kSlots, 4);
        DeclareRows(model, rows);
        // The callback runs after the declarations, so it can override them, and before the build,
        // so the panel starts from the values it sets.
        if (uses)
            uses(model);
        built = std::make_unique<ModulationLayout>(
            model, modulations.empty() ? "<modulations nb-slots='10' quantize='1' param='100'/>" : modulations,
            Panel(rows, children), 270, 20 + 36 * rows);
    }
    bool Built() const { return built->layout->Built(); }
    ModulationsDestPanel& P() const { return built->layout->Get<ModulationsDestPanel>("P"); }
    // One entry per row from top to bottom, with -1 for a row that shows no slot. The row offered
    // for adding also reads -1, so Visible() is needed to tell it from a hidden one.
    std::vector<int> Shown() const
    {
        std::vector<int> slots;
        for (auto const& row : P().GetRows())
            slots.push_back(row.mSlotIdx);
        return slots;
    }
    // Which rows' choosers are visible.
    std::vector<bool> Visible() const
    {
        // isVisible() reports the component's own flag, so this works without a window on screen.
        std::vector<bool> shown;
        for (auto const& row : P().GetRows())
            shown.push_back(row.mSrc->isVisible());
        return shown;
    }
    // The argument counts from 0 but OwnSrc counts from 1: a free second row is ChooserId(1) ==
    // OwnSrc(2). An index past the rows throws through at().
    unsigned ChooserId(int row) const { return P().GetRows().at(static_cast<size_t>(row)).mSrc->GetParamIdFromIdx(0); }

    // The layout is declared last and so destroyed first, while the model and the log it works
    // with still exist.
    WidgetLog log;
    FakeParameterModel model;
    std::unique_ptr<ModulationLayout> built;
};

// Drives the panel's slots as a layout's actions would.
struct PanelDriver : Signals
{
    boost::signals2::signal<void(int)> reload, learn, change;
    boost::signals2::signal<void(int, int)> part;

    explicit PanelDriver(ModulationsDestPanel& panel)
    {
        // The signals are registered by address and fired later as plain members, so
        // driver.reload(2) enters the panel through the same named slot a layout would connect to.
        RegisterSignal<void(int)>("Reload", FunctionType::kInt, &reload);
        RegisterSignal<void(int)>("Learn", FunctionType::kInt, &learn);
        RegisterSignal<void(int)>("Change", FunctionType::kInt, &change);
        RegisterSignal<void(int, int)>("Part", FunctionType::kIntInt, &part);
        // The connector is needed just to make the connections; they stay in place after it goes
        // out of scope at the end of the constructor.
        SignalConnector connector(this, &panel);
        EXPECT_TRUE(connector.Connect("Reload", ModulationsDestPanel::sSlot_ReloadFromDestIdx));
        EXPECT_TRUE(connector.Connect("Learn", ModulationsDestPanel::sSlot_MIDILearn_ModeChange));
        EXPECT_TRUE(connector.Connect("Change", ModulationsDestPanel::sSlot_OneSourceChanged));
        EXPECT_TRUE(connector.Connect("Part", ModulationsDestPanel::sSlot_Parameter_NotifyIdx));
    }
};

// Records the panel's destination signals.
struct DestinationProbe
{
    explicit DestinationProbe(ModulationsDestPanel& panel, int destinations = 4) : probe(panel)
    {
        // The signal name ends in the destination index, so one listener is attached per
        // destination. A destination that is not listened to would be missing from the event
        // lists.
        for (int d = 0; d < destinations; ++d)
            EXPECT_TRUE(probe.ListenInt(ModulationsDestPanel::sSignal_IsModulationOnDestination + std::to_string(d)));
    }
    Strings Last(int destinations = 4) const
    {
        // The panel reports the destinations as a group, so the last four events are its latest
        // state. With fewer events the whole list is returned, because end() - destinations would
        // point before the start.
        Strings events = probe.Events();
        if (events.size() < static_cast<size_t>(destinations))
            return events;
        return Strings(events.end() - destinations, events.end());
    }
    WidgetProbe probe;
};

Strings Signals4(int a, int b, int c, int d)
{
    // Each argument is the flag for one destination, so Signals4(0, 1, 0, 1) means that
    // destinations 1 and 3 are modulated.
    const std::string name = ModulationsDestPanel::sSignal_IsModulationOnDestination;
    return {name + "0 " + std::to_string(a), name + "1 " + std::to_string(b), name + "2 " + std::to_string(c),
            name + "3 " + std::to_string(d)};
}

bool AnyEdit(Strings const& calls)
{
    // rfind with position 0 tests for a prefix. Either a gesture start or a written value counts
    // as an edit, and other journal entries are ignored.
    for (std::string const& call : calls)
        if (call.rfind("notify ", 0) == 0 || call.rfind("start ", 0) == 0)
            return true;
    return false;
}
}  // namespace

TEST(ModulationsDestPanel, RowsShowTheDestinationsSlotsInSlotOrder)
{
    // The slots are filled in the order 5, 1, 7, so the expected 1, 5, 7 shows that rows follow
    // the slot index and not the order of assignment.
    PanelLayout f([](FakeParameterModel& m) {
        Use(m, 5, 1, 2);
        Use(m, 1, 2, 2);
        Use(m, 7, 3, 2);
        Use(m, 3, 1, 1);  // another destination
    });
    ASSERT_TRUE(f.Built()) << f.built->layout->BuildError(f.log);
    // No destination has been chosen yet, and the panel starts on index 1. That is why slot 3 is
    // already in the first row.
    EXPECT_EQ(f.P().GetCurrentDestination(), 1);
    EXPECT_EQ(f.Shown(), (std::vector<int>{3, -1, -1}));
    EXPECT_EQ(f.Visible(), (std::vector<bool>{true, true, false}));  // slot 3, then the row offered

    f.P().SetDestination(2);
    EXPECT_EQ(f.Shown(), (std::vector<int>{1, 5, 7}));
    EXPECT_EQ(f.Visible(), (std::vector<bool>{true, true, true}));  // no row left for adding
    auto const& rows = f.P().GetRows();
    const int slots[] = {1, 5, 7};
    for (size_t i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        // Showing a slot rebinds the row's controls to that slot's parameters. The two knobs share
        // one amount, so moving either edits the same value.
        EXPECT_EQ(rows[i].mSrc->GetParamIdFromIdx(0), Src(slots[i]));
        EXPECT_EQ(rows[i].mAmount->GetParamIdFromIdx(0), Amount(slots[i]));
        EXPECT_EQ(rows[i].mAmountBis->GetParamIdFromIdx(0), Amount(slots[i]));
        EXPECT_EQ(rows[i].mQuantize->GetParamIdFromIdx(0), Quantize(slots[i]));
        EXPECT_TRUE(rows[i].mAmount->isVisible());
        EXPECT_TRUE(rows[i].mQuantize->isVisible());
        // The second knob is checked through its enabled state, while the first knob and the
        // button are checked through visibility.
        EXPECT_TRUE(rows[i].mAmountBis->isEnabled());
    }
    EXPECT_EQ(rows[1].mSrc->GetIntValue(), 1);  // slot 5's source item
}

TEST(ModulationsDestPanel, SlotsPastTheRowsStayInTheMatrix)
{
    // Four slots point at destination 2 but there are three rows, so slot 9, the highest, finds no
    // place.
    PanelLayout f([](FakeParameterModel& m) {
        Use(m, 5, 1, 2);
        Use(m, 1, 2, 2);
        Use(m, 7, 3, 2);
        Use(m, 9, 4, 2);
    });
    ASSERT_TRUE(f.Built()) << f.built->layout->BuildError(f.log);
    f.model.ClearCalls();
    f.P().SetDestination(2);
    EXPECT_EQ(f.Shown(), (std::vector<int>{1, 5, 7}));
    EXPECT_EQ(f.Visible(), (std::vector<bool>{true, true, true}));
    // Changing the destination is a change of view. Slot 9 has to keep its source of 4 / 4 = 1 and
    // its destination of 2 / 3 even though no row can show it.
    EXPECT_FALSE(AnyEdit(f.model.Calls()));
    EXPECT_FLOAT_EQ(f.model.Param(Src(9)).value, 1.f);
    EXPECT_NEAR(f.model.Param(Dest(9)).value, 2.f / 3.f, 1e-6);
    EXPECT_TRUE(f.log.Contains("Cannot add another modulations sources on the panel which has reach is maximum of "
                               "available slot"))
        << f.log.Text();
    EXPECT_FALSE(f.log.Contains("delete slot on cache"));
}

TEST(ModulationsDestPanel, ASlotLeavingTheDestinationRepacksTheRows)
{
    PanelLayout f([](FakeParameterModel& m) {
        Use(m, 1, 2, 2);
        Use(m, 5, 1, 2);
    });
    ASSERT_TRUE(f.Built()) << f.built->layout->BuildError(f.log);
    f.P().SetDestination(2);
    EXPECT_EQ(f.Shown(), (std::vector<int>{1, 5, -1}));
    EXPECT_EQ(f.Visible(), (std::vector<bool>{true, true, true}));
    // The third row is free and sits on its own parameter, 903, waiting to be used for adding.
    EXPECT_EQ(f.ChooserId(2), OwnSrc(3));

    // The change comes from the host and not from the panel, so the panel has to notice it through
    // the cache. Slot 5 then moves up from the second row to the first, leaving no gap.
    f.model.SetFromHost(Dest(1), 1.f);  // slot 1 to destination 3
    EXPECT_EQ(f.Shown(), (std::vector<int>{5, -1, -1}));
    EXPECT_EQ(f.Visible(), (std::vector<bool>{true, true, false}));
    EXPECT_EQ(f.ChooserId(0), Src(5));
    EXPECT_EQ(f.ChooserId(1), OwnSrc(2));  // back on its own parameter, offered for adding
    // A row offered for adding has no slot, so its first knob is hidden and its second one
    // disabled until a source is chosen.
    EXPECT_FALSE(f.P().GetRows()[1].mAmount->isVisible());
    EXPECT_FALSE(f.P().GetRows()[1].mAmountBis->isEnabled());
    EXPECT_TRUE(f.log.Contains("Slot idx 1 is no more affected to the current destination - clean it")) << f.log.Text();
}

TEST(ModulationsDestPanel, ClickOnTheOfferedChooserReservesASlotBeforeItsMenu)
{
    // Slots 0 to 3 serve destination 1, which makes slot 4 the first free one and leaves
    // destination 2 with no row in use.
    PanelLayout f([](FakeParameterModel& m) {
        for (int slot = 0; slot < 4; ++slot)
            Use(m, slot, 1, 1);
    });
    ASSERT_TRUE(f.Built()) << f.built->layout->BuildError(f.log);
    f.P().SetDestination(2);
    ASSERT_EQ(f.Shown(), (std::vector<int>{-1, -1, -1}));
    // The reference stays good throughout because the same chooser is rebound from its own
    // parameter to the slot's source.
    Combobox& offered = *f.P().GetRows()[0].mSrc;
    juce::LookAndFeel::setDefaultLookAndFeel(VLookAndFeel::getInstance());
    {
        ScreenWindow window(f.built->layout->Root());
        f.model.ClearCalls();
        // Neither start value can be mistaken for a result: 0 is no slot's id and -1 lies outside
        // the parameter range. If the menu never opened, the checks below would fail.
        unsigned boundWhenShown = 0;
        float destinationWhenShown = -1.f;
        MenuDriver driver([&](juce::Component& menu) {
            // The binding and the destination are captured while the menu is up and before an item
            // is picked. The slot has to be reserved by then, since the menu's choice is written
            // to whatever parameter the chooser is bound to.
            boundWhenShown = offered.GetParamIdFromIdx(0);
            destinationWhenShown = f.model.Param(Dest(4)).value;
            MenuPick(3)(menu);  // "Envelope"
        });
        window.Press(offered, {20, 14});
        window.Release(offered, {20, 14});
        // Messages are pumped before the checks so that the menu can open and its choice can
        // arrive.
        PumpMessages(100);
        EXPECT_TRUE(driver.SawMenu());
        EXPECT_EQ(boundWhenShown, Src(4));
        EXPECT_NEAR(destinationWhenShown, 2.f / 3.f, 1e-6);
    }
    // The default is reset after the inner scope has closed the window, so the window is never
    // drawn with a different look.
    juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
    EXPECT_EQ(f.built->Part(0).GetModulationSrcIdx(4), 3);
    EXPECT_EQ(f.built->Part(0).GetModulationDestIdx(4), 2);
    EXPECT_EQ(f.Shown(), (std::vector<int>{4, -1, -1}));
    // A pending slot exists between the reservation and the choice. Once an item is chosen, the
    // slot is an ordinary row and the marker returns to -1.
    EXPECT_EQ(f.P().GetPendingSlot(), -1);
    // The reservation (source 0, destination 2) comes before the chosen item, each one gesture.
    Strings edits;
    // Only gesture entries are kept, because the order of the edits is what matters. Slot 4 starts
    // at 116, so the reservation writes 116 and 117, and the chosen index 3 then writes 3 / 4 =
    // 0.75 to 116.
    for (std::string const& call : f.model.Calls())
        if (call.rfind("start ", 0) == 0 || call.rfind("notify ", 0) == 0 || call.rfind("stop ", 0) == 0)
            edits.push_back(call);
    EXPECT_EQ(edits, (Strings{"start 116", "notify 116 0.000000 respond", "stop 116", "start 117",
                              "notify 117 0.666667 respond", "stop 117", "start 116", "notify 116 0.750000 respond",
                              "stop 116"}));
}

TEST(ModulationsDestPanel, ClickWithoutAFreeSlotChangesNothing)
{
    // All ten slots serve destination 1, so there is nothing left to reserve, although destination
    // 2 still offers its first row.
    PanelLayout f([](FakeParameterModel& m) {
        for (int slot = 0; slot < kSlots; ++slot)
            Use(m, slot, 1, 1);
    });
    ASSERT_TRUE(f.Built()) << f.built->layout->BuildError(f.log);
    f.P().SetDestination(2);
    f.model.ClearCalls();
    {
        ScreenWindow window(f.built->layout->Root());
        // Escape closes the menu without a choice, so an edit in the journal could only come from
        // the click itself.
        MenuDriver driver([](juce::Component& menu) { MenuKey(menu, juce::KeyPress::escapeKey); });
        window.Press(*f.P().GetRows()[0].mSrc, {20, 14});
        window.Release(*f.P().GetRows()[0].mSrc, {20, 14});
        PumpMessages(100);
        EXPECT_TRUE(driver.SawMenu());  // the chooser's own menu, for nothing
    }
    EXPECT_FALSE(AnyEdit(f.model.Calls()));
    EXPECT_EQ(f.P().GetPendingSlot(), -1);
    EXPECT_EQ(f.Shown(), (std::vector<int>{-1, -1, -1}));
    // The chooser keeps its own parameter, 901, since there was no slot to bind it to.
    EXPECT_EQ(f.ChooserId(0), OwnSrc(1));
}

TEST(ModulationsDestPanel, DestinationSignalsCountOnlySlotsWithASource)
{
    PanelLayout f([](FakeParameterModel& m) {
        Use(m, 2, 0, 2);  // a destination without a source
        Use(m, 3, 1, 1);
        Use(m, 6, 4, 3);
    });
    ASSERT_TRUE(f.Built()) << f.built->layout->BuildError(f.log);
    // The probe is attached after the build, so the first group of signals it records is the one
    // sent by the reload.
    DestinationProbe probe(f.P());
    PanelDriver driver(f.P());
    driver.reload(2);
    EXPECT_EQ(f.Shown(), (std::vector<int>{2, -1, -1}));  // shown all the same
    // Slot 3 marks destination 1 and slot 6 marks destination 3. Slot 2 names destination 2 but
    // has source index 0, so that flag stays 0 although the slot occupies a row.
    EXPECT_EQ(probe.probe.Events(), Signals4(0, 1, 0, 1));
    // A matrix change sends them again, every destination each time.
    f.model.SetFromHost(Src(2), 0.5f);
    EXPECT_EQ(probe.Last(), Signals4(0, 1, 1, 1));
    // Two groups of four make eight, so the host change caused exactly one new group. The flag for
    // destination 2 is now 1, because 0.5 is source index 2.
    EXPECT_EQ(probe.probe.Events().size(), 8u);
}

TEST(ModulationsDestPanel, ReloadWithoutDestinationKeepsTheRows)
{
    PanelLayout f([](FakeParameterModel& m) {
        Use(m, 1, 2, 2);
        Use(m, 5, 1, 2);
    });
    ASSERT_TRUE(f.Built()) << f.built->layout->BuildError(f.log);
    PanelDriver driver(f.P());
    driver.reload(2);
    driver.learn(1);  // every control shown
    EXPECT_EQ(f.Visible(), (std::vector<bool>{true, true, true}));
    f.P().GetRows()[2].mSrc->Close(std::string());
    // An index of -1 means that no destination is selected. The panel stores it, but slots 1 and 5
    // stay in their rows instead of being cleared.
    driver.reload(-1);
    EXPECT_EQ(f.P().GetCurrentDestination(), -1);
    EXPECT_EQ(f.Shown(), (std::vector<int>{1, 5, -1}));
    EXPECT_EQ(f.Visible(), (std::vector<bool>{true, true, true}));  // the free row's chooser again
}

TEST(ModulationsDestPanel, MidiLearnShowsEveryControlUntilSwitchedOff)
{
    PanelLayout f([](FakeParameterModel& m) { Use(m, 4, 1, 1); });
    ASSERT_TRUE(f.Built()) << f.built->layout->BuildError(f.log);
    PanelDriver driver(f.P());
    // This is a reference, so the checks after each signal read the panel's current rows and not a
    // copy taken here.
    auto const& rows = f.P().GetRows();
    // Rows without a slot are shown too, so in this mode their controls can be reached as well.
    driver.learn(1);
    for (auto const& row : rows)
    {
        EXPECT_TRUE(row.mSrc->isVisible());
        EXPECT_TRUE(row.mAmount->isVisible());
        EXPECT_TRUE(row.mQuantize->isVisible());
        EXPECT_TRUE(row.mAmountBis->isEnabled());
    }
    // Leaving the mode restores the usual picture: slot 4 in the first row, the second row with
    // its chooser alone, and the third row hidden.
    driver.learn(0);
    EXPECT_EQ(f.Shown(), (std::vector<int>{4, -1, -1}));
    EXPECT_EQ(f.Visible(), (std::vector<bool>{true, true, false}));
    EXPECT_FALSE(rows[2].mAmount->isVisible());
    EXPECT_FALSE(rows[1].mQuantize->isVisible());
}

TEST(ModulationsDestPanel, PartSwitchThroughItsSlot)
{
    // The third argument gives both parts quantize parameters, which keeps them at four parameters
    // per slot as Use() expects.
    const std::string parts = PartsArray({100, 200}, {kSlots, kSlots}, "quantize='1'");
    PanelLayout f(
        [](FakeParameterModel& m) {
            // Part 0 uses destination 2, and part 1, starting at 200, uses destinations 2 and 3.
            // The different slots and destinations make it visible which part an answer came from.
            Use(m, 1, 1, 2);
            Use(m, 3, 2, 2, 200);
            Use(m, 6, 2, 3, 200);
        },
        3, parts);
    ASSERT_TRUE(f.Built()) << f.built->layout->BuildError(f.log);
    DestinationProbe probe(f.P());
    PanelDriver driver(f.P());
    driver.part(1, 1);
    EXPECT_EQ(f.built->Multi().GetCurrentModulationCache(), &f.built->Part(1));
    // The switch alone sends the destination flags, already computed from part 1: slot 3 marks
    // destination 2 and slot 6 marks destination 3.
    EXPECT_EQ(probe.probe.Events(), Signals4(0, 0, 1, 1));
    // Switching parts alone leaves the rows; the next reload shows part 1's slots.
    EXPECT_EQ(f.Shown(), (std::vector<int>{-1, -1, -1}));
    driver.reload(2);
    EXPECT_EQ(f.Shown(), (std::vector<int>{3, -1, -1}));
    // Slot 3 of part 1 starts at 200 + 4 * 3 = 212.
    EXPECT_EQ(f.ChooserId(0), 212u);

    // With no part current the panel does nothing.
    driver.part(1, 0);
    // Events up to and including the switch are dropped, so an empty list shows that neither the
    // reload nor the source change sent anything.
    probe.probe.Clear();
    f.model.ClearCalls();
    driver.reload(3);
    driver.change(0);
    EXPECT_EQ(f.Shown(), (std::vector<int>{3, -1, -1}));
    EXPECT_TRUE(probe.probe.Events().empty());
}

TEST(ModulationsDestPanel, WithoutQuantizeParametersTheButtonStaysHidden)
{
    // Three parameters a slot: slot 1 is 103..105 and 106 belongs to slot 2.
    PanelLayout f(
        [](FakeParameterModel& m) {
            // This replaces the four-parameter declaration made by PanelLayout. The values are set
            // by hand because Use() would compute the wrong ids: 0.25 is source index 1 and 2 / 3
            // is destination index 2.
            DeclareMatrix(m, 100, 8, 3);
            m.Param(103).value = 0.25f;
            m.Param(104).value = 2.f / 3.f;
        },
        2, "<modulations nb-slots='8' param='100'/>");
    ASSERT_TRUE(f.Built()) << f.built->layout->BuildError(f.log);
    f.P().SetDestination(2);
    ASSERT_EQ(f.Shown(), (std::vector<int>{1, -1}));
    auto const& row = f.P().GetRows()[0];
    EXPECT_EQ(row.mSrc->GetParamIdFromIdx(0), 103u);
    EXPECT_EQ(row.mAmount->GetParamIdFromIdx(0), 105u);
    // The button keeps its row's own parameter, 981. Binding it to the position after the amount
    // would reach 106 and let it edit the source of slot 2.
    EXPECT_EQ(row.mQuantize->GetParamIdFromIdx(0), 981u);
    EXPECT_FALSE(row.mQuantize->isVisible());
}

TEST(ModulationsDestPanel, LayoutErrors)
{
    struct Row
    {
        std::string name;
        std::string panel;
        bool shared;
        std::string error;  // empty: builds
    };
    // A row needs a chooser and an amount knob, while the quantize button and the second knob may
    // be missing. A child with the right title but the wrong type counts as missing, which is why
    // the knob called P_Src1 gives the same error as no chooser.
    const Row rows[] = {
        {"no amount in row 2", Panel(3, RowXml(1) + RowXml(2, {"P_Amount2"}) + RowXml(3)), true,
         "The widget P should have a child called P_Amount2"},
        {"no chooser in row 3", Panel(3, RowXml(1) + RowXml(2) + RowXml(3, {"P_Src3"})), true,
         "The widget P should have a child called P_Src3"},
        {"a knob as chooser", Panel(1, RowXml(1, {"P_Src1"}) + "<knob title='P_Src1' x='0' y='0' w='9' h='9' param='951' image-nb='8'/>"),
         true, "The widget P should have a child called P_Src1"},
        {"no quantize in row 2", Panel(3, RowXml(1) + RowXml(2, {"P_Quantize2", "P_Amount2_Bis"}) + RowXml(3)), true, ""},
        {"no row count", "<modulations-dest-panel title='P' x='0' y='0' w='9' h='9'/>", true,
         "Attribute (nb-src-max) required not defined"},
        {"no multimodulations", Panel(1), false,
         "Cannot use a ModulationsDestPanel widget P without defining a modulations on sharedcomponent"},
    };
    for (Row const& row : rows)
    {
        SCOPED_TRACE(row.name);
        WidgetLog log;
        FakeParameterModel model;
        DeclareMatrix(model, kFirst, kSlots, 4);
        DeclareRows(model, 3);
        // Both owners live outside the branches, so the plain pointer to whichever layout was
        // built stays valid for the checks.
        std::unique_ptr<ModulationLayout> shared;
        std::unique_ptr<LayoutFragment> plain;
        LayoutFragment* layout = nullptr;
        if (row.shared)
        {
            shared = std::make_unique<ModulationLayout>(model, "<modulations nb-slots='10' quantize='1' param='100'/>",
                                                        row.panel, 270, 140);
            layout = shared->layout.get();
        }
        else
        {
            plain = std::make_unique<LayoutFragment>(row.panel, model);
            layout = plain.get();
        }
        // The expected result follows from the error text: an empty one means the layout has to
        // build.
        EXPECT_EQ(layout->Built(), row.error.empty()) << layout->BuildError(log);
        // The one case that builds leaves out the second row's button, so GetRows()[1] holds a
        // null pointer for it. Code that uses the button has to allow for that.
        if (!row.error.empty())
            EXPECT_NE(layout->BuildError(log).find(row.error), std::string::npos) << layout->BuildError(log);
        else
            EXPECT_EQ(layout->Get<ModulationsDestPanel>("P").GetRows()[1].mQuantize.getComponent(), nullptr);
    }
}

TEST(ModulationsDestPanel, PictureOfTwoModulations)
{
    // The two amounts sit at opposite ends, 0 and 1, so the knobs show different frames. Quantize
    // is on for slot 6 alone.
    PanelLayout f([](FakeParameterModel& m) {
        Use(m, 2, 1, 2);
        Use(m, 6, 3, 2);
        m.Param(Amount(2)).value = 0.f;
        m.Param(Amount(6)).value = 1.f;
        m.Param(Quantize(6)).value = 1.f;
    });
    ASSERT_TRUE(f.Built()) << f.built->layout->BuildError(f.log);
    juce::LookAndFeel::setDefaultLookAndFeel(VLookAndFeel::getInstance());
    {
        PanelDriver driver(f.P());
        driver.reload(2);
        ASSERT_EQ(f.Shown(), (std::vector<int>{2, 6, -1}));
        ScreenWindow window(f.built->layout->Root());
        EXPECT_FALSE(window.Screenshot("modulations-dest-panel").empty());
        // The sample points follow the geometry in RowXml. The third row starts at y = 10 + 72 =
        // 82, where (160, 98) lies inside the knob's area and (244, 94) at the centre of the
        // button. One row higher, (244, 58) hits the visible button of slot 6.
        const juce::Image shot = window.Capture();
        // Row 3 offers its chooser only; its knob and button are hidden on the panel's colour.
        EXPECT_EQ(shot.getPixelAt(160, 10 + 72 + 16).getARGB(), 0xff202428u);
        EXPECT_EQ(shot.getPixelAt(244, 10 + 72 + 12).getARGB(), 0xff202428u);
        EXPECT_NE(shot.getPixelAt(244, 10 + 36 + 12).getARGB(), 0xff202428u);  // slot 6's quantize, on
    }
    juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
}

// A failing listener of the panel's signals, or of the cache's, stops at the slot or the
// notification that reached it: logged, never thrown into the caller (a JUCE callback).
TEST(ModulationsDestPanel, FailingListenersStopAtTheSlot)
{
    struct Thrower : Slots
    {
        Thrower()
        {
            // The slot throws on every call, whichever value it is given.
            RegisterSlot<void(int)>("Throw", FunctionType::kInt, [](int) { throw std::runtime_error("listener broke"); });
        }
    };
    struct Row
    {
        std::string name;
        bool onCache;  // the thrower listens to the part cache, else to the panel
        std::string log;
    };
    const Row rows[] = {
        {"panel signal", false, "ModulationsDestPanel ReloadFromDestIdx failed: listener broke"},
        {"cache signal", true, "ModulationsCache change signal failed: listener broke"},
    };
    for (Row const& row : rows)
    {
        SCOPED_TRACE(row.name);
        PanelLayout f([](FakeParameterModel& m) { Use(m, 1, 2, 2); });
        ASSERT_TRUE(f.Built()) << f.built->layout->BuildError(f.log);
        // The listener is declared after the layout, so it is destroyed before the panel and the
        // cache it is connected to.
        Thrower thrower;
        PanelDriver driver(f.P());
        // The listener is attached to one sender per run, so the logged message names the place
        // where the exception was caught: the panel's slot or the cache's notification.
        if (row.onCache)
            EXPECT_TRUE(SignalConnector(&f.built->Part(0), &thrower)
                            .Connect(ModulationsCache::sSignal_OneSourceChanged, "Throw"));
        else
            EXPECT_TRUE(SignalConnector(&f.P(), &thrower)
                            .Connect(std::string(ModulationsDestPanel::sSignal_IsModulationOnDestination) + "2",
                                     "Throw"));
        EXPECT_NO_THROW(driver.reload(2));
        // The panel case already fails during the reload, but the cache case needs this change to
        // fire its signal. The value equals the one already stored, source index 2, and the signal
        // is still sent.
        EXPECT_NO_THROW(f.model.SetFromHost(Src(1), 0.5f));
        // The row still shows slot 1, so a failing listener does not undo or interrupt the display
        // of the rows.
        EXPECT_EQ(f.Shown(), (std::vector<int>{1, -1, -1}));
        EXPECT_TRUE(f.log.Contains(row.log)) << f.log.Text();
    }
}
