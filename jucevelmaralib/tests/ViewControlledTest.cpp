// The parameter side of a widget over a fake controller generator: bound ids, notified and
// current parameters, the layout's slots, lookups and their failures.

#include "DeclarativeUI/IViewControlled.h"
#include "DeclarativeUI/SShared.h"
#include "DeclarativeUI/SmartComponent.h"
#include "Exception.h"
#include "LogCapture.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Velmara::JuceVelmaraLib;
using namespace Velmara::JuceVelmaraLib::DeclarativeUI;
using tavrin::test::LogCapture;

namespace
{
// Tests the parameter side of a widget by replacing real controllers with fakes that write their
// calls into a trace. A Widget asks its FakeGenerator for one controller per id; edits then land
// in the generator's trace, while view refreshes land in the widget's own updates list. A Driver
// connects its signals to the widget's slots by name, so the slot tests go through the connector
// instead of direct method calls. Controllers hold the trace by reference, so each test declares
// the generator before the widget and lets it outlive the widget.
const char* const kLogConf = "gui debug\n";

// What every fake controller was asked, in order, and how many are alive.
struct Trace
{
    std::vector<std::string> calls;
    // Construction raises it and destruction lowers it, so comparing it with an expected count
    // shows whether replaced controllers were deleted.
    int alive = 0;
};

// Parameter `id`: name "p<id>", value id / 100, reset value id / 1000.
class FakeController : public IParameterController
{
public:
    // The trace is kept by reference and written again in the destructor, so it must outlive the
    // controller.
    FakeController(unsigned id, Trace& trace) : IParameterController(id), mTrace(trace) { ++mTrace.alive; }
    ~FakeController() override { --mTrace.alive; }

    // Id 12 gives 0.12 and id 50 gives 0.5, so a value read back tells which parameter it came
    // from.
    float GetValue() const override { return static_cast<float>(mParamId) / 100.0f; }
    std::string GetData() const override { return std::string(); }
    bool IsValid() const override { return true; }
    bool IsDiscrete() const override { return mParamId % 2 == 0; }
    unsigned GetNbDiscreteValue() const override { return 0; }
    bool IsResetable() const override { return true; }
    // Differs from the value of the same id (0.005 against 0.05 for id 5), so a reset cannot be
    // mistaken for resending the current value.
    float GetResetValue() const override { return static_cast<float>(mParamId) / 1000.0f; }
    std::string GetName() const override { return "p" + std::to_string(mParamId); }
    std::string GetParamText() const override { return "t" + std::to_string(mParamId); }
    std::string GetMeasurementUnit() const override { return std::string(); }
    std::vector<std::string> GetTextArray() const override { return {}; }
    Velmara::MappingTools::Mapping GetMapping() const override { return {}; }
    bool IsData() const override { return false; }
    unsigned GetDataSize() const override { return 4; }
    bool StartEditing() override
    {
        Record("start");
        return true;
    }
    bool StopEditing() override
    {
        Record("stop");
        return true;
    }
    bool SelectController(bool) override { return false; }
    bool PaintMidiAssignement(juce::Graphics&) const override { return false; }
    // Records the kind of call and the id; the string itself is dropped.
    void NotifyController(std::string const&&, bool) override { Record("data"); }
    // std::to_string prints six decimals, so 0.5 with respond true on id 12 becomes "set 0.500000
    // respond 12". The expected strings in the tests depend on this format.
    void NotifyController(float value, bool respond) override
    {
        Record("set " + std::to_string(value) + (respond ? " respond" : ""));
    }

private:
    // The id goes last in each entry, so one shared list shows which controller was called and how
    // calls to different controllers interleave.
    void Record(std::string const& what) { mTrace.calls.push_back(what + " " + std::to_string(mParamId)); }
    Trace& mTrace;
};

struct Request
{
    unsigned id;
    SmartComponent* component;
    IViewControlled* view;
};

// Makes fake controllers; gives none for the ids in `missing`.
class FakeGenerator : public IParameterControllerGenerator
{
public:
    // The request is stored before the check on missing, so refused ids appear in requests too.
    // The result of new is handed over as a raw pointer: the view has to delete it, which the
    // alive counts check.
    IParameterController* CreateParameterController(unsigned id, SmartComponent* component,
                                                    IViewControlled* view) const override
    {
        requests.push_back({id, component, view});
        return missing.count(id) ? nullptr : new FakeController(id, trace);
    }
    // Mutable because the interface makes CreateParameterController const, yet it has to record
    // requests and give the controllers a trace they can write to.
    mutable Trace trace;
    mutable std::vector<Request> requests;
    // Works as a set: the presence of the key decides, so an entry holding false would refuse its
    // id as well.
    std::map<unsigned, bool> missing;
};

// A parameter widget: records the parameters it was told to re-read.
class Widget : public SmartComponent, public IViewControlled
{
public:
    // SmartComponent is the first base, so it is already constructed when IViewControlled receives
    // this as its component. Swapping the bases would hand over a component that does not exist
    // yet.
    Widget(FakeGenerator const* generator, std::vector<unsigned> const& ids, std::string const& name = "W")
        : SmartComponent(name), IViewControlled(generator, ids, this)
    {
    }
    // Repeated ids are kept, so the last entry is the parameter shown most recently.
    void UpdateViewFromModel(unsigned id) override { updates.push_back(id); }

    // One flag per parameter in index order, which is ascending id order and not the order the ids
    // were passed in. For {7, 3, 5}, position 0 is id 3 and position 2 is id 7.
    std::vector<bool> Flags() const
    {
        std::vector<bool> flags;
        for (int i = 0; i < static_cast<int>(GetParamCount()); ++i)
            flags.push_back(IsNotified(i));
        return flags;
    }

    std::vector<unsigned> updates;
};

// Drives the widget's slots through connected signals, as the layout's "connect" does.
struct Driver : Signals
{
    boost::signals2::signal<void(int)> index;
    boost::signals2::signal<void(std::string const&)> text;
    boost::signals2::signal<void()> none;
    boost::signals2::signal<void(int, int)> pair;
    boost::signals2::signal<void(double)> relay;
    double relayed = -1.0;

    // The signals are registered under their names first, since Connect finds them by name. None
    // stays unconnected until Notify gives it a slot.
    explicit Driver(Widget& widget)
    {
        RegisterSignal<void(int)>("Index", FunctionType::kInt, &index);
        RegisterSignal<void(std::string const&)>("Text", FunctionType::kString, &text);
        RegisterSignal<void()>("None", FunctionType::kVoid, &none);
        RegisterSignal<void(int, int)>("Pair", FunctionType::kIntInt, &pair);
        SignalConnector connector(this, &widget);
        bool const all = connector.Connect("Index", "SwitchParam") && connector.Connect("Text", "ResetParam")
                         && connector.Connect("Pair", "Parameter_NotifyIdx");
        // ASSERT_TRUE returns from the function and so cannot be used in a constructor; a failed
        // connection is reported here and the test carries on.
        EXPECT_TRUE(all);
    }
    // Fires one void slot by name. The former connection is dropped first, otherwise a second call
    // would run the previous slot again as well.
    void Notify(Widget& widget, char const* slot)
    {
        none.disconnect_all_slots();
        SignalConnector connector(this, &widget);
        ASSERT_TRUE(connector.Connect("None", slot));
        none();
    }
};

unsigned const kNone = IViewControlled::kNoParamId;
}  // namespace

// Ids passed as {12, 5} are kept in ascending order, so index 0 is 5 and index 1 is 12. The
// notified one is 12, first in the passed list, hence the flags {false, true}.
TEST(ViewControlled, IdsAreOrderedAndOnlyTheFirstListedIsNotified)
{
    FakeGenerator generator;
    Widget widget(&generator, {12, 5});
    EXPECT_EQ(widget.GetParamCount(), 2u);
    EXPECT_EQ(widget.GetParamIdFromIdx(0), 5u);
    EXPECT_EQ(widget.GetParamIdFromIdx(1), 12u);
    EXPECT_EQ(widget.GetParamIdxFromId(12), 1);
    EXPECT_EQ(widget.Flags(), (std::vector<bool>{false, true}));
    // -1 means that no parameter is current yet; being notified does not make one current.
    EXPECT_EQ(widget.GetCurrentIndex(), -1);
    EXPECT_EQ(widget.GetNotifiedParamName(), std::vector<std::string>{"p12"});
    EXPECT_EQ(widget.GetNotifiedParamText(), std::vector<std::string>{"t12"});
    // Dividing 12 by 100 in float rounds to the same number as 0.12f, so an exact comparison
    // works.
    EXPECT_EQ(widget.GetNotifiedParamValue(), std::vector<float>{0.12f});
    // Asked in list order, with the widget as component and view.
    ASSERT_EQ(generator.requests.size(), 2u);
    EXPECT_EQ(generator.requests[0].id, 12u);
    EXPECT_EQ(generator.requests[1].id, 5u);
    EXPECT_EQ(generator.requests[0].component, static_cast<SmartComponent*>(&widget));
    EXPECT_EQ(generator.requests[0].view, static_cast<IViewControlled*>(&widget));
    // Edits go to the notified parameter only.
    widget.NotifyController(0.5f, true);
    EXPECT_EQ(generator.trace.calls, std::vector<std::string>{"set 0.500000 respond 12"});
}

// A null generator or an empty id list makes the constructor throw, so ADD_FAILURE is reached only
// if construction succeeds.
TEST(ViewControlled, ConstructionFailuresNameTheComponent)
{
    FakeGenerator generator;
    struct Case
    {
        FakeGenerator const* generator;
        std::vector<unsigned> ids;
        std::string text;
    };
    Case const cases[] = {
        {nullptr, {1}, "Init failed, ParameterController Generator is null for component Knob"},
        {&generator, {}, "Init failed, no param id defined for componentKnob"},
    };
    for (Case const& c : cases)
    {
        try
        {
            Widget widget(c.generator, c.ids, "Knob");
            ADD_FAILURE() << c.text;
        }
        catch (CException const& e)
        {
            // The expected text may stand anywhere in the message, so whatever the exception puts
            // around it does not matter.
            EXPECT_NE(std::string(e.what()).find(c.text), std::string::npos) << e.what();
        }
    }
    EXPECT_EQ(generator.trace.alive, 0);
}

// With two parameters the valid indexes are 0 and 1, so -1 and 2 test both edges. A failed lookup
// gives a neutral answer and a log line instead of an exception.
TEST(ViewControlled, FailedLookupsAreLoggedAndAnswerNothing)
{
    LogCapture log(kLogConf);
    FakeGenerator generator;
    Widget widget(&generator, {3, 7});
    EXPECT_EQ(widget.GetParamIdFromIdx(-1), kNone);
    EXPECT_EQ(widget.GetParamIdFromIdx(2), kNone);
    // Id 4 lies between the bound 3 and 7, so a search that settled for a neighbouring id would be
    // caught.
    EXPECT_EQ(widget.GetParamIdxFromId(4), -1);
    EXPECT_FALSE(widget.IsNotified(5));
    widget.ChangeParameterNotifiedState(2, 1);  // changes no flag
    EXPECT_EQ(widget.Flags(), (std::vector<bool>{true, false}));
    EXPECT_TRUE(log.Contains("Cannot found index -1 on the parameter controller list (size:2)"));
    EXPECT_TRUE(log.Contains("Cannot found index 2 on the parameter controller list (size:2)"));
    EXPECT_TRUE(log.Contains("Cannot found param id 4 on the parameter controller list (size:2)"));
    EXPECT_TRUE(log.Contains("Cannot found index 5 on the parameter controller list (size:2)"));
}

// An index outside 0 to count - 1 is clamped for the current parameter but leaves nothing
// notified. Ids {7, 3, 5} are ordered 3, 5, 7: index 3 becomes current index 2 and shows id 7 with
// all flags false, while index 1 shows id 5 and notifies it alone.
TEST(ViewControlled, SwitchParamClampsAndNotifiesOnlyAnIndexInRange)
{
    struct Case
    {
        int index;
        int current;
        unsigned shown;
        std::vector<bool> flags;
        bool logged;
    };
    Case const cases[] = {
        {-4, 0, 3, {false, false, false}, true},
        {3, 2, 7, {false, false, false}, true},  // the count: the last entry
        {1, 1, 5, {false, true, false}, false},
        {0, 0, 3, {true, false, false}, false},
    };
    for (Case const& c : cases)
    {
        // Log, generator and widget are rebuilt for each row, so flags and messages of one case
        // cannot reach the next.
        LogCapture log(kLogConf);
        FakeGenerator generator;
        Widget widget(&generator, {7, 3, 5});
        Driver driver(widget);
        driver.index(c.index);
        EXPECT_EQ(widget.GetCurrentIndex(), c.current) << c.index;
        // A clamped index refreshes the view too, so there is an entry to read in every row.
        EXPECT_EQ(widget.updates.back(), c.shown) << c.index;
        EXPECT_EQ(widget.Flags(), c.flags) << c.index;
        EXPECT_EQ(log.Contains("Cannot found index "), c.logged) << c.index;
        // Id 999 is not bound; since an index is current, the lookup answers with the current
        // controller.
        EXPECT_EQ(widget.GetParameterController(999)->GetParamId(), c.shown) << c.index;
    }
}

// The slot takes an index and a state, 1 to notify and 0 to stop. While the current index is -1 it
// changes flags alone; later it can also move the current index and refresh the view.
TEST(ViewControlled, NotifyIdxMovesTheCurrentParameterOnlyOnceOneIsCurrent)
{
    FakeGenerator generator;
    Widget widget(&generator, {7, 3, 5});
    Driver driver(widget);
    driver.pair(1, 1);
    // Index 2 is id 7, notified since construction as the first listed id; index 1 joins it.
    EXPECT_EQ(widget.Flags(), (std::vector<bool>{false, true, true}));
    EXPECT_TRUE(widget.updates.empty());
    EXPECT_EQ(widget.GetCurrentIndex(), -1);

    driver.index(0);  // index 0 current and the only one notified
    // Drops the refresh made by driver.index(0), so the checks below see what the pair calls add.
    widget.updates.clear();
    driver.pair(0, 0);  // nothing notified: the current index stays
    EXPECT_EQ(widget.GetCurrentIndex(), 0);
    EXPECT_TRUE(widget.updates.empty());
    driver.pair(1, 1);
    // Index 1 is now the single notified one, so it becomes current and its id 5 is shown.
    EXPECT_EQ(widget.GetCurrentIndex(), 1);
    EXPECT_EQ(widget.updates, std::vector<unsigned>{5});
}

// First means index 0 here, the smallest id 3. Construction differs: it notifies the first listed
// id, which is 7.
TEST(ViewControlled, NotifyAllAndNotifyFirstSetTheFlagsWithoutUpdatingTheView)
{
    FakeGenerator generator;
    Widget widget(&generator, {7, 3, 5});
    Driver driver(widget);
    driver.Notify(widget, "Parameter_NotifyAll");
    EXPECT_EQ(widget.Flags(), (std::vector<bool>{true, true, true}));
    driver.Notify(widget, "Parameter_NotifyFirst");
    EXPECT_EQ(widget.Flags(), (std::vector<bool>{true, false, false}));
    EXPECT_TRUE(widget.updates.empty());
}

// The value sent is the reset value of the current parameter, not each target's own: with 5
// current it is 5 / 1000 = 0.005, and 7 receives 0.005 rather than 0.007. All edits start before
// the first value is sent and stop after the last one.
TEST(ViewControlled, ResetParamSendsTheCurrentResetValueToEveryNotifiedParameterInOneEdit)
{
    FakeGenerator generator;
    Widget widget(&generator, {7, 3, 5});
    Driver driver(widget);
    driver.index(1);  // 5 current
    // Notifies id 7 at index 2 besides id 5; 5 stays current, as the value sent below shows.
    driver.pair(2, 1);
    generator.trace.calls.clear();
    driver.text("ignored");
    std::vector<std::string> const expected = {"start 5", "start 7", "set 0.005000 respond 5",
                                               "set 0.005000 respond 7", "stop 5", "stop 7"};
    EXPECT_EQ(generator.trace.calls, expected);
}

// When the slot runs through a signal, its exception is caught and logged with the slot's name, so
// driver.text returns normally. The direct call at the end lets the exception reach the caller.
TEST(ViewControlled, AFailingSlotIsLoggedAndTheEmitterGoesOn)
{
    LogCapture log(kLogConf);
    FakeGenerator generator;
    // The widget is still built with a null controller for id 3; the lack shows when the
    // controller is needed.
    generator.missing[3] = true;
    Widget widget(&generator, {3});
    Driver driver(widget);
    driver.text("x");
    EXPECT_TRUE(log.Contains("slot ResetParam failed: An IViewControlled does not have its IParameterController param_id 0"));
    EXPECT_THROW(widget.GetParameterController(3), CException);
}

// The id counts only while no parameter is current, and an unbound id then falls back to index 0.
// Once index 1 is current, asking for 4 returns the controller of 9.
TEST(ViewControlled, ParameterControllerLookup)
{
    FakeGenerator generator;
    Widget widget(&generator, {4, 9});
    EXPECT_EQ(widget.GetParameterController(999)->GetParamId(), 4u);  // no current index: the first
    EXPECT_EQ(widget.GetParameterController(9)->GetParamId(), 9u);
    widget.SwitchParamFromIdx(1);
    EXPECT_EQ(widget.GetParameterController(4)->GetParamId(), 9u);  // the current one, whatever the id
}

// Attaching replaces the bound ids by {7, 3, 9}, ordered 3, 7, 9. The smallest former id stays
// current if it is among them: {9} gives index 2 and {20, 7} gives index 1. Id 4 is not, so its
// failed lookup is logged and index 0, id 3, becomes current.
TEST(ViewControlled, AttachExclusiveKeepsTheFormerSmallestIdElseTheFirst)
{
    struct Case
    {
        std::vector<unsigned> bound;
        unsigned current;
        int index;
        bool logged;
    };
    Case const cases[] = {
        {{9}, 9, 2, false},
        {{4}, 3, 0, true},
        {{20, 7}, 7, 1, false},
    };
    for (Case const& c : cases)
    {
        LogCapture log(kLogConf);
        FakeGenerator generator;
        Widget widget(&generator, c.bound);
        widget.AttachExclusiveMultipleParamId({7, 3, 9});
        EXPECT_EQ(widget.GetParamCount(), 3u);
        EXPECT_EQ(generator.trace.alive, 3);  // the former controllers are gone
        EXPECT_EQ(widget.GetCurrentIndex(), c.index) << c.current;
        EXPECT_EQ(widget.updates.back(), c.current);
        // The current parameter ends up as the single notified one, so just the flag at c.index is
        // set.
        std::vector<bool> flags(3, false);
        flags[static_cast<size_t>(c.index)] = true;
        EXPECT_EQ(widget.Flags(), flags) << c.current;
        EXPECT_EQ(log.Contains("Cannot found param id "), c.logged) << c.current;
    }
}

// Without an override in the widget, these getters pass on what the controller of the given id
// answers; 50 / 100 is written with six decimals as "0.500000".
TEST(ViewControlled, PerIdTextsDefaultToTheController)
{
    FakeGenerator generator;
    Widget widget(&generator, {50, 8});
    EXPECT_EQ(widget.GetMappedValue(50), "0.500000");
    EXPECT_EQ(widget.GetParamName(8), "p8");
    EXPECT_EQ(widget.GetParamText(50), "t50");
    EXPECT_FLOAT_EQ(widget.GetResetValue(8), 0.008f);
    EXPECT_TRUE(widget.IsDiscrete(8));
    // The parameter name serves as tooltip until a tooltip name is set.
    EXPECT_EQ(widget.GetTooltipName(8), "p8");
    widget.SetTooltipName("Cutoff");
    EXPECT_EQ(widget.GetTooltipName(8), "Cutoff");
    EXPECT_TRUE(widget.IsTooltipEnabled());
    // The notified parameter is 50, the first listed, so this shows that the call finds its
    // controller by id and ignores the flags.
    widget.NotifyControllerThatOneParameterChange(8, 0.25f, false);
    EXPECT_EQ(generator.trace.calls, std::vector<std::string>{"set 0.250000 8"});
}

// Two bound ids and one macro parameter make three live controllers, so setting macro id 31 must
// delete the controller of 30.
TEST(ViewControlled, ControllersAndTheMacroControllerLiveWithTheView)
{
    FakeGenerator generator;
    {
        // The inner block destroys the widget while the generator lives on, so the trace can still
        // be read afterwards.
        Widget widget(&generator, {1, 2});
        widget.SetMacroParamId(30);
        widget.SetMacroParamId(31);
        EXPECT_EQ(generator.trace.alive, 3);
        EXPECT_EQ(widget.GetMacroParameterController()->GetParamId(), 31u);
        EXPECT_EQ(widget.GetMacroParamId(), 31u);
        EXPECT_EQ(generator.requests.back().view, static_cast<IViewControlled*>(&widget));
    }
    EXPECT_EQ(generator.trace.alive, 0);
}

// A null owner is accepted: the controller is still created, but with a null component.
TEST(ViewControlled, WithoutOwnerNothingIsRegistered)
{
    FakeGenerator generator;
    // Derives from IViewControlled alone, with no SmartComponent, and uses the constructor for a
    // single id.
    struct Group : IViewControlled
    {
        explicit Group(FakeGenerator const* g) : IViewControlled(g, 6u, nullptr) {}
        void UpdateViewFromModel(unsigned) override {}
    } group(&generator);
    EXPECT_EQ(group.GetParamIdFromIdx(0), 6u);
    EXPECT_EQ(generator.requests.at(0).component, nullptr);
    // With an owner, the signal and the five slots are in its tables.
    Widget widget(&generator, {1});
    SignalInfo info;
    EXPECT_TRUE(widget.GetSignal("ParameterValueChanged", info));
    EXPECT_EQ(info.mType, FunctionType::kDouble);
    for (char const* slot : {"SwitchParam", "ResetParam", "Parameter_NotifyAll", "Parameter_NotifyFirst",
                             "Parameter_NotifyIdx"})
        EXPECT_TRUE(widget.GetSlot(slot, info)) << slot;
}
