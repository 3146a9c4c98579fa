// Linked parameters: both modes, the notified set changed through its slot, preset loading,
// the edits as gestures, and the element's mode.

#include "DeclarativeUI/ViewLinked.h"
#include "Preset/IPresetManager.h"
#include "WidgetHarness.h"
#include "XmlSnippet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Velmara::JuceVelmaraLib;
using namespace Velmara::JuceVelmaraLib::DeclarativeUI;
using namespace tavrin::test;

namespace
{
using Strings = std::vector<std::string>;

// A switch for the tests: the link holds this object by reference, so setting `loading` after
// construction takes effect at the next parameter change.
struct LoadingManager : IPresetManager
{
    bool loading = false;
    bool IsLoadingPreset() override { return loading; }
};

struct Generator : IParameterControllerGenerator
{
    explicit Generator(FakeParameterModel& m) : model(m) {}
    // The new controller is handed over as a raw pointer and not remembered here, so whoever asks
    // for it has to own it.
    IParameterController* CreateParameterController(unsigned id, SmartComponent*, IViewControlled* view) const override
    {
        return new FakeParameterController(id, model, view);
    }
    FakeParameterModel& model;
};

// The link is the last member and so the first destroyed, before the model, the generator and the
// preset manager it works with. Ids run from 1 without gaps: index i of `values` is parameter i +
// 1.
struct Linked
{
    FakeParameterModel model;
    Generator generator{model};
    LoadingManager presets;
    std::unique_ptr<ViewLinked> link;

    Linked(ViewLinked::SynchronousMode mode, std::vector<float> values)
    {
        std::vector<unsigned> ids;
        for (std::size_t i = 0; i < values.size(); ++i)
        {
            // Written straight into the model before the link exists, so the starting values set
            // off no propagation.
            model.Param(static_cast<unsigned>(i + 1)).value = values[i];
            ids.push_back(static_cast<unsigned>(i + 1));
        }
        link = std::make_unique<ViewLinked>("Link", presets, &generator, ids, mode);
    }
    std::vector<float> Values()
    {
        std::vector<float> v;
        // Stops at the first id the model does not have, which is why the ids must be contiguous.
        for (unsigned id = 1; model.Has(id); ++id)
            v.push_back(model.Param(id).value);
        return v;
    }
};

// Emits into the link's "Parameter_NotifyIdx" as a layout connection does.
struct IdxDriver : Signals
{
    // Carries (index, state): the index counts the link's members from 0, so index 2 is parameter
    // 3, and the state is 0 to take it out or 1 to put it back.
    boost::signals2::signal<void(int, int)> notify;
    explicit IdxDriver(ViewLinked& link)
    {
        // The signal has to be registered under its name before the connector can look it up. The
        // connector itself is local; the connection it makes is used long after the constructor
        // ends.
        RegisterSignal<void(int, int)>("Idx", FunctionType::kIntInt, &notify);
        SignalConnector connector(this, &link);
        EXPECT_TRUE(connector.Connect("Idx", SmartComponent::sSlot_Parameter_NotifyIdx));
    }
};
}  // namespace

TEST(ViewLinked, ModesPropagateAChange)
{
    struct Row
    {
        ViewLinked::SynchronousMode mode;
        unsigned changed;
        float value;
        std::vector<float> after;
    };
    // All rows start from 0.2, 0.5, 0.8. In increasing mode a rise of the second to 0.9 lifts the
    // third, a fall to 0.1 pulls the first down, and 0.6 still lies between its neighbours, so
    // nothing else moves. In notified mode the others simply take the new value.
    const Row rows[] = {
        {ViewLinked::kIncreasing, 2, 0.9f, {0.2f, 0.9f, 0.9f}},
        {ViewLinked::kIncreasing, 2, 0.1f, {0.1f, 0.1f, 0.8f}},
        {ViewLinked::kIncreasing, 2, 0.6f, {0.2f, 0.6f, 0.8f}},
        {ViewLinked::kNotified, 1, 0.7f, {0.7f, 0.7f, 0.7f}},
    };
    for (Row const& row : rows)
    {
        Linked linked(row.mode, {0.2f, 0.5f, 0.8f});
        linked.model.SetFromHost(row.changed, row.value);
        // Exact comparison works because values are passed on unchanged, not computed.
        EXPECT_EQ(linked.Values(), row.after) << row.mode << " " << row.value;
    }
}

TEST(ViewLinked, EachPropagatedChangeIsOneGesture)
{
    Linked linked(ViewLinked::kNotified, {0.2f, 0.5f, 0.8f});
    linked.model.SetFromHost(1, 0.4f);
    // Parameter 1 is missing from the list because the host set it, so the link must not edit it
    // again. Nor may the changes to 2 and 3 set off further rounds, which would add more entries.
    EXPECT_EQ(linked.model.Calls(), (Strings{"start 2", "notify 2 0.400000 respond", "stop 2", "start 3",
                                             "notify 3 0.400000 respond", "stop 3"}));
}

TEST(ViewLinked, RemovedMemberNeitherFollowsNorLeads)
{
    Linked linked(ViewLinked::kNotified, {0.2f, 0.5f, 0.8f});
    IdxDriver driver(*linked.link);
    driver.notify(2, 0);
    linked.model.SetFromHost(1, 0.3f);
    EXPECT_EQ(linked.Values(), (std::vector<float>{0.3f, 0.3f, 0.8f}));
    // The first change was passed on to parameter 2 and logged, so the log is cleared to make the
    // emptiness check below speak for the second change alone.
    linked.model.ClearCalls();
    linked.model.SetFromHost(3, 0.9f);
    EXPECT_EQ(linked.Values(), (std::vector<float>{0.3f, 0.3f, 0.9f}));
    EXPECT_TRUE(linked.model.Calls().empty());
    // Back in the set, it leads again.
    driver.notify(2, 1);
    linked.model.SetFromHost(3, 0.6f);
    EXPECT_EQ(linked.Values(), (std::vector<float>{0.6f, 0.6f, 0.6f}));
}

TEST(ViewLinked, NothingMovesWhileAPresetLoads)
{
    for (auto mode : {ViewLinked::kNotified, ViewLinked::kIncreasing})
    {
        Linked linked(mode, {0.2f, 0.5f, 0.8f});
        linked.presets.loading = true;
        linked.model.SetFromHost(2, 0.9f);
        // Parameter 2 keeps the 0.9 the host gave it. Without the loading flag, notified mode
        // would bring both others to 0.9 and increasing mode would lift the third.
        EXPECT_EQ(linked.Values(), (std::vector<float>{0.2f, 0.9f, 0.8f})) << mode;
        EXPECT_TRUE(linked.model.Calls().empty()) << mode;
    }
}

TEST(ViewLinked, CreateReadsModeAndParameters)
{
    FakeParameterModel model;
    Generator generator(model);
    LoadingManager presets;
    SShared shared;
    shared.mGenerator = &generator;
    // Stands in for the name lookup by reading the name as a decimal number, so param='9' gives id
    // 9; a name that is not a number would throw.
    shared.mConvertParamStringToId = [](std::string const&, std::string const& name, bool) {
        return static_cast<uint32_t>(std::stoul(name));
    };
    const std::string params = "<multiple_params param='4'/><multiple_params param='9'/>";
    {
        XmlSnippet xml("<view_linked title='L' mode='increasing'>" + params + "</view_linked>");
        auto link = ViewLinked::Create(*xml.first(), "L", presets, shared);
        EXPECT_EQ(link->GetMode(), ViewLinked::kIncreasing);
        EXPECT_EQ(link->GetParamCount(), 2u);
        EXPECT_TRUE(link->IsNotified(0));
        EXPECT_TRUE(link->IsNotified(1));
    }
    {
        // With no mode attribute the link falls back to notified.
        XmlSnippet xml("<view_linked title='L'>" + params + "</view_linked>");
        EXPECT_EQ(ViewLinked::Create(*xml.first(), "L", presets, shared)->GetMode(), ViewLinked::kNotified);
    }
    XmlSnippet bad("<view_linked title='L' mode='sideways'>" + params + "</view_linked>");
    try
    {
        ViewLinked::Create(*bad.first(), "L", presets, shared);
        ADD_FAILURE() << "no exception";
    }
    catch (CException const& e)
    {
        // rfind with position 0 matches only at the start, so whatever follows the message is left
        // open.
        EXPECT_EQ(MessageOf(e).rfind("Unknown mode sideways for ViewLinked", 0), 0u) << e.what();
    }
}
