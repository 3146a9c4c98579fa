// The modulation matrix built from "multimodulations": slot ids, index reading and writing,
// each write as one gesture with its change signal, free slots, adding and removing, the links
// between parts and part switching, and the layout errors.

#include "DeclarativeUI/ViewLinked.h"
#include "ModulationsTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace Velmara::JuceVelmaraLib;
using namespace Velmara::JuceVelmaraLib::DeclarativeUI;
using namespace tavrin::test;

namespace
{
// Records a cache's change signals into the model's journal, between the edit calls.
struct ChangeProbe
{
    // The callback writes into the model's own journal, so a signal lands between the start,
    // notify and stop entries of the edit that caused it. It holds the model by reference, so the
    // model has to outlive the probe.
    ChangeProbe(ModulationsCache& cache, FakeParameterModel& model)
        : probe(owner, [&model](std::string const& event) { model.Record(event); })
    {
        EXPECT_TRUE(probe.ListenIntOf(cache, ModulationsCache::sSignal_OneSourceChanged));
        EXPECT_TRUE(probe.ListenIntOf(cache, ModulationsCache::sSignal_OneDestinationChanged));
    }
    // Members are built in declaration order and the probe is constructed from this owner, so the
    // owner has to stay first.
    SmartComponent owner{"ProbeOwner"};
    WidgetProbe probe;
};

// The matrix starts at id 100, so a test has to declare its parameters from there. The extra text
// is spliced in as further attributes, for example quantize='1' for a fourth parameter in each
// slot.
std::string Single(int slots, std::string const& extra = "")
{
    return "<modulations nb-slots='" + std::to_string(slots) + "' param='100' " + extra + "/>";
}

// Parts 0 (ids 100..123) and 1 (200..223) of eight slots, with a probe on each.
struct TwoParts
{
    TwoParts()
    {
        // Both matrices are declared before the layout is built over them. Eight slots of three
        // parameters take 24 ids, which gives the ranges 100..123 and 200..223.
        DeclareMatrix(model, 100, 8, 3);
        DeclareMatrix(model, 200, 8, 3);
        built = std::make_unique<ModulationLayout>(model, PartsArray({100, 200}, {8, 8}));
        // After a failed build the two probes stay null. A test therefore asserts that the layout
        // is built before it touches a part or a probe.
        if (built->layout->Built())
        {
            first = std::make_unique<ChangeProbe>(built->Part(0), model);
            second = std::make_unique<ChangeProbe>(built->Part(1), model);
        }
    }
    // Destruction runs from the bottom up: the probes go first, then the layout with its caches,
    // then the model that both refer to. Reordering these members would leave references to a
    // model that no longer exists.
    WidgetLog log;
    FakeParameterModel model;
    std::unique_ptr<ModulationLayout> built;
    std::unique_ptr<ChangeProbe> first, second;
};
}  // namespace

TEST(ModulationsCache, SlotParametersFollowTheShape)
{
    struct Row
    {
        std::string quantize;
        size_t count;
        // These are the ids expected for slot 2. A quantizeId of 0 marks a matrix without quantize
        // parameters and also selects three parameters per slot when the model is declared.
        unsigned source, destination, amount, quantizeId;
    };
    // Slot 2 starts at 100 + 2 * 3 = 106 without quantize and at 100 + 2 * 4 = 108 with it. The
    // counts follow in the same way, 8 * 3 = 24 and 8 * 4 = 32. An explicit quantize='0' has to
    // give the same shape as leaving the attribute out.
    const Row rows[] = {{"", 24, 106, 107, 108, 0}, {"quantize='0'", 24, 106, 107, 108, 0},
                        {"quantize='1'", 32, 108, 109, 110, 111}};
    for (Row const& row : rows)
    {
        SCOPED_TRACE(row.quantize);
        WidgetLog log;
        FakeParameterModel model;
        DeclareMatrix(model, 100, 8, row.quantizeId ? 4 : 3);
        ModulationLayout built(model, Single(8, row.quantize));
        ASSERT_TRUE(built.layout->Built()) << built.layout->BuildError(log);
        ModulationsCache& cache = built.Part(0);
        EXPECT_EQ(cache.GetParamCount(), row.count);
        EXPECT_EQ(cache.GetParamIdFromIdx(0), 100u);
        // The flat index runs over the whole matrix without gaps, so the last one maps to 123 for
        // 24 parameters and to 131 for 32.
        EXPECT_EQ(cache.GetParamIdFromIdx(static_cast<int>(row.count) - 1), 100u + row.count - 1);
        EXPECT_EQ(cache.GetNbSlots(), 8);
        EXPECT_EQ(cache.GetParamId(2, ModulationsCache::kSource), row.source);
        EXPECT_EQ(cache.GetParamId(2, ModulationsCache::kDestination), row.destination);
        EXPECT_EQ(cache.GetParamId(2, ModulationsCache::kAmount), row.amount);
        if (row.quantizeId)
            EXPECT_EQ(cache.GetParamId(2, ModulationsCache::kQuantize), row.quantizeId);
        // The writes reach the slot's own parameters.
        model.ClearCalls();
        // Index 4 is the last of five sources and index 3 the last of four destinations. Both
        // therefore normalise to 1, as 4 / 4 and 3 / 3.
        cache.SetModulationSrcValue(2, 4);
        cache.SetModulationDestValue(2, 3);
        EXPECT_FLOAT_EQ(model.Param(row.source).value, 1.f);
        EXPECT_FLOAT_EQ(model.Param(row.destination).value, 1.f);
        EXPECT_EQ(cache.GetNbDestination(), 4);
    }
}

TEST(ModulationsCache, IndexesFollowTheItemCount)
{
    // Seventeen items give sixteen steps of 0.0625, a fraction that binary floats hold exactly.
    Strings seventeen;
    for (int i = 0; i < 17; ++i)
        seventeen.push_back("d" + std::to_string(i));
    struct Row
    {
        Strings items;
        int written;
        float value;      // stored by writing `written`
        float read;       // a host value ...
        int readIndex;    // ... and the index it reads as
    };
    // An index is stored as index / (count - 1) and read back by rounding: 0.5 * 16 is 8, and 0.99
    // * 16 = 15.84 reads as 16, where truncation would give 15. With a single item that divisor
    // would be zero, so the list needs its own row: it stores 0 and reads index 0 from 0.7. Host
    // values outside 0..1 are clamped too, 1.5 to index 3 and -0.5 to index 0.
    const Row rows[] = {
        {seventeen, 16, 1.f, 0.5f, 8},       {seventeen, 1, 0.0625f, 1.f, 16},
        {seventeen, 0, 0.f, 0.99f, 16},      {{"Only"}, 0, 0.f, 0.7f, 0},
        {kDestinations, 20, 1.f, 1.5f, 3},   // past the items: clamped, logged
        {kDestinations, -2, 0.f, -0.5f, 0},
    };
    for (Row const& row : rows)
    {
        SCOPED_TRACE(std::to_string(row.items.size()) + " items, index " + std::to_string(row.written));
        WidgetLog log;
        FakeParameterModel model;
        DeclareMatrix(model, 100, 4, 3, kSources, row.items);
        ModulationLayout built(model, Single(4));
        ASSERT_TRUE(built.layout->Built()) << built.layout->BuildError(log);
        ModulationsCache& cache = built.Part(0);
        // Slot 1 of a three-parameter matrix starts at 103, so its destination is parameter 104.
        cache.SetModulationDestValue(1, row.written);
        EXPECT_FLOAT_EQ(model.Param(104).value, row.value);
        // The host value replaces the one just written, so reading is checked independently of
        // writing.
        model.SetFromHost(104, row.read);
        EXPECT_EQ(cache.GetModulationDestIdx(1), row.readIndex);
        EXPECT_EQ(cache.GetNbDestination(), static_cast<int>(row.items.size()));
    }
}

TEST(ModulationsCache, EachWriteIsOneGestureWithItsSignalInside)
{
    WidgetLog log;
    FakeParameterModel model;
    DeclareMatrix(model, 100, 8, 3);
    ModulationLayout built(model, Single(8));
    ASSERT_TRUE(built.layout->Built()) << built.layout->BuildError(log);
    ChangeProbe probe(built.Part(0), model);
    // Whatever building the layout and connecting the probe put into the journal is dropped, which
    // lets the comparison below cover the two writes alone.
    model.ClearCalls();
    built.Part(0).SetModulationSrcValue(2, 3);
    built.Part(0).SetModulationDestValue(2, 1);
    // The signal stands between notify and stop, so listeners run synchronously while the gesture
    // is still open. Source index 3 of five items is 3 / 4 = 0.75, and destination index 1 of four
    // is 1 / 3 = 0.333333.
    EXPECT_EQ(model.Calls(), (Strings{"start 106", "notify 106 0.750000 respond", "OneSourceChanged 2", "stop 106",
                                      "start 107", "notify 107 0.333333 respond", "OneDestinationChanged 2",
                                      "stop 107"}));
}

TEST(ModulationsCache, FreeSlotsAddAndRemove)
{
    WidgetLog log;
    FakeParameterModel model;
    DeclareMatrix(model, 100, 4, 3);
    // The values are set before the build, so the cache meets a matrix that is already partly in
    // use. A source of 0.25 is index 1.
    model.Param(100).value = 0.25f;  // slot 0: a source
    model.Param(104).value = 0.5f;   // slot 1: only a destination, still active
    ModulationLayout built(model, Single(4));
    ASSERT_TRUE(built.layout->Built()) << built.layout->BuildError(log);
    ModulationsCache& cache = built.Part(0);
    EXPECT_TRUE(cache.IsModulationActive(0));
    EXPECT_TRUE(cache.IsModulationActive(1));
    EXPECT_FALSE(cache.IsModulationActive(2));
    // A slot is free when both its source and its destination are at index 0. Slot 1 has a
    // destination, so the search passes over it and stops at 2.
    EXPECT_EQ(cache.GetFirstSlotAvailable(), 2);

    ChangeProbe probe(cache, model);
    model.ClearCalls();
    // With four slots, -1 and 4 are the nearest indexes outside the range. Both calls must return
    // false before any gesture opens, which the empty journal confirms.
    EXPECT_FALSE(cache.AddSlot(-1, 1, 1));
    EXPECT_FALSE(cache.AddSlot(4, 1, 1));
    EXPECT_FALSE(cache.RemoveSlot(-1));
    EXPECT_FALSE(cache.RemoveSlot(4));
    EXPECT_TRUE(model.Calls().empty());

    // The arguments are slot, source and destination, and the source is written first. Source 2
    // becomes 2 / 4 = 0.5 and destination 3 becomes 3 / 3 = 1. The amount, parameter 108, is left
    // alone.
    EXPECT_TRUE(cache.AddSlot(2, 2, 3));
    EXPECT_EQ(model.Calls(), (Strings{"start 106", "notify 106 0.500000 respond", "OneSourceChanged 2", "stop 106",
                                      "start 107", "notify 107 1.000000 respond", "OneDestinationChanged 2",
                                      "stop 107"}));
    EXPECT_EQ(cache.GetModulationSrcIdx(2), 2);
    EXPECT_EQ(cache.GetModulationDestIdx(2), 3);
    // This takes the last free slot, after which the search reports -1.
    EXPECT_TRUE(cache.AddSlot(3, 1, 1));
    EXPECT_EQ(cache.GetFirstSlotAvailable(), -1);

    model.ClearCalls();
    // Removing writes index 0 to source and destination, in that order. Slot 1 never had a source,
    // yet its zero is still written and signalled, so a listener hears both changes whatever the
    // slot held. The amount at 105 keeps its value.
    EXPECT_TRUE(cache.RemoveSlot(1));
    EXPECT_EQ(model.Calls(), (Strings{"start 103", "notify 103 0.000000 respond", "OneSourceChanged 1", "stop 103",
                                      "start 104", "notify 104 0.000000 respond", "OneDestinationChanged 1",
                                      "stop 104"}));
    EXPECT_EQ(cache.GetFirstSlotAvailable(), 1);
}

TEST(ModulationsCache, OnlySourceAndDestinationChangesSignal)
{
    struct Row
    {
        // Ids 112 to 115 are the source, destination, amount and quantize of slot 3. The matrix
        // covers 100..131, so 99 and 132 are the neighbours just outside it.
        unsigned id;
        Strings events;
    };
    // Four parameters a slot: slot 3 is 112..115.
    const Row rows[] = {{112, {"OneSourceChanged 3"}}, {113, {"OneDestinationChanged 3"}}, {114, {}}, {115, {}},
                        {99, {}}, {132, {}}};
    for (Row const& row : rows)
    {
        SCOPED_TRACE(row.id);
        WidgetLog log;
        FakeParameterModel model;
        DeclareMatrix(model, 100, 8, 4);
        ModulationLayout built(model, Single(8, "quantize='1'"));
        ASSERT_TRUE(built.layout->Built()) << built.layout->BuildError(log);
        ChangeProbe probe(built.Part(0), model);
        built.Part(0).UpdateViewFromModel(row.id);  // ids outside the matrix are ignored too
        model.SetFromHost(row.id, 0.5f);
        // One event is expected from the direct call and one from the host change, so the list is
        // doubled. For ids without a signal it stays empty.
        Strings twice = row.events;
        twice.insert(twice.end(), row.events.begin(), row.events.end());
        EXPECT_EQ(probe.probe.Events(), twice);
    }
}

TEST(MultiModulationsCache, LinkedPartsFollowUntilSwitchedOff)
{
    TwoParts f;
    ASSERT_TRUE(f.built->layout->Built()) << f.built->layout->BuildError(f.log);
    MultiModulationsCache& multi = f.built->Multi();
    ModulationsCache& part0 = f.built->Part(0);
    ModulationsCache& part1 = f.built->Part(1);
    ASSERT_EQ(multi.GetNbParts(), 2);
    // Part 0 is current after the build without any call to select it.
    EXPECT_EQ(multi.GetCurrentModulationCache(), &part0);
    // A link group is addressed by slot and by parameter position within the slot, and joins that
    // parameter across the parts. Group (2, 1) holds the slot 2 destinations, ids 107 and 207.
    // Slot 8 is one past the end and gives null.
    ASSERT_NE(multi.GetLinkGroup(2, 1), nullptr);
    EXPECT_EQ(multi.GetLinkGroup(2, 1)->GetListenerName(), "MultiModulations_Slot2_Param1");
    EXPECT_EQ(multi.GetLinkGroup(0, 0)->GetListenerName(), "MultiModulations_Slot0_Param0");
    EXPECT_EQ(multi.GetLinkGroup(8, 0), nullptr);

    // At start both parts are linked and both signal.
    part0.SetModulationDestValue(2, 2);
    EXPECT_EQ(part1.GetModulationDestIdx(2), 2);
    EXPECT_EQ(f.first->probe.Events(), (Strings{"OneDestinationChanged 2"}));
    EXPECT_EQ(f.second->probe.Events(), (Strings{"OneDestinationChanged 2"}));

    // Part 1 leaves: it neither follows nor signals, and part 0 stays current.
    multi.onChangeNotified(1, 0);
    EXPECT_EQ(multi.GetCurrentModulationCache(), &part0);
    f.first->probe.Clear();
    f.second->probe.Clear();
    part0.SetModulationDestValue(2, 3);
    EXPECT_EQ(part1.GetModulationDestIdx(2), 2);
    // Parameter 207 is part 1's destination for slot 2, 200 + 2 * 3 + 1. Changing it after part 1
    // has left shows that the link is cut in this direction too: part 0 stays at index 3.
    f.model.SetFromHost(207, 0.f);
    EXPECT_EQ(part0.GetModulationDestIdx(2), 3);
    EXPECT_TRUE(f.second->probe.Events().empty());
    EXPECT_EQ(f.first->probe.Events(), (Strings{"OneDestinationChanged 2"}));
}

TEST(MultiModulationsCache, SwitchingAPartOnMakesItTheOnlySignallingOne)
{
    TwoParts f;
    ASSERT_TRUE(f.built->layout->Built()) << f.built->layout->BuildError(f.log);
    MultiModulationsCache& multi = f.built->Multi();

    // Switching a part on makes it current and takes the active state from the others. Being
    // active decides who signals, while being linked decides whose values follow, and the two are
    // checked separately here.
    multi.onChangeNotified(1, 1);
    EXPECT_EQ(multi.GetCurrentModulationCache(), &f.built->Part(1));
    EXPECT_FALSE(multi.IsPartActive(0));
    // Part 0 stays linked: its change reaches part 1, but only part 1 signals.
    f.built->Part(0).SetModulationSrcValue(5, 1);
    EXPECT_EQ(f.built->Part(1).GetModulationSrcIdx(5), 1);
    EXPECT_TRUE(f.first->probe.Events().empty());
    EXPECT_EQ(f.second->probe.Events(), (Strings{"OneSourceChanged 5"}));

    // Switching the current part off leaves none current.
    multi.onChangeNotified(1, 0);
    EXPECT_EQ(multi.GetCurrentModulationCache(), nullptr);
    // A part outside the list is refused but still clears the others when switched on.
    multi.onChangeNotified(0, 1);
    multi.onChangeNotified(7, 1);
    EXPECT_EQ(multi.GetCurrentModulationCache(), nullptr);
    EXPECT_TRUE(f.log.Contains("has no part 7")) << f.log.Text();
}

TEST(MultiModulationsCache, PartsKeepTheirPlaceInTheLinksWhateverTheirIds)
{
    // Part 0 has the highest ids: a group's members are ordered by id, not by part.
    WidgetLog log;
    FakeParameterModel model;
    DeclareMatrix(model, 300, 2, 3);
    DeclareMatrix(model, 200, 2, 3);
    DeclareMatrix(model, 100, 2, 3);
    // In id order, each link group holds part 2 at position 0, part 1 at 1 and part 0 at 2. Taking
    // the part number as the position would switch off id 100 instead of id 300.
    ModulationLayout built(model, PartsArray({300, 200, 100}, {2, 2, 2}));
    ASSERT_TRUE(built.layout->Built()) << built.layout->BuildError(log);
    built.Multi().onChangeNotified(0, 0);  // part 0 (ids 300..) leaves the links
    model.SetFromHost(100, 0.5f);          // part 2's slot 0 source
    EXPECT_FLOAT_EQ(model.Param(200).value, 0.5f);
    EXPECT_FLOAT_EQ(model.Param(300).value, 0.f);
    EXPECT_FALSE(built.Multi().GetLinkGroup(0, 0)->IsNotified(2));  // id 300 is the group's last
    EXPECT_TRUE(built.Multi().GetLinkGroup(0, 0)->IsNotified(0));
}

TEST(MultiModulationsCache, LayoutErrorsFailTheBuild)
{
    struct Row
    {
        std::string name;
        std::string body;
        std::string error;
    };
    // Each error is matched as a substring of the build message. In the last row the SLOTS
    // placeholder carries the quantize value, 0 for the part at 100 and 1 for the part at 200, so
    // the parts agree on four slots but differ in parameters per slot.
    const Row rows[] = {
        {"no part", "", "Node (modulations) required not defined"},
        {"no slot count", "<modulations param='100'/>", "Attribute (nb-slots) required not defined"},
        {"no slot", "<modulations nb-slots='0' param='100'/>", "A modulation matrix needs at least one slot"},
        {"no parameter", "<modulations nb-slots='2'/>", "param"},
        {"quantize 2", "<modulations nb-slots='2' quantize='2' param='100'/>",
         "Invalid argument for attribute quantize in node modulations: required 0 or 1"},
        {"8 and 6 slots", PartsArray({100, 200}, {8, 6}), "All ModulationCache should have the same size"},
        {"quantize in one part",
         "<array><replace from='1' to='1'><item src='FIRST' dest='100' src2='SLOTS' dest2='0'/>"
         "<item src='FIRST' dest='200' src2='SLOTS' dest2='1'/></replace>"
         "<modulations nb-slots='4' quantize='SLOTS' param='FIRST'/></array>",
         "All ModulationCache should have the same number of parameters per slot"},
    };
    for (Row const& row : rows)
    {
        SCOPED_TRACE(row.name);
        WidgetLog log;
        FakeParameterModel model;
        // Both matrices are declared in full, eight slots of four parameters, so the failures come
        // from the layout text and not from undeclared parameters.
        DeclareMatrix(model, 100, 8, 4);
        DeclareMatrix(model, 200, 8, 4);
        ModulationLayout built(model, row.body);
        EXPECT_FALSE(built.layout->Built());
        EXPECT_NE(built.layout->BuildError(log).find(row.error), std::string::npos) << built.layout->BuildError(log);
    }
}

TEST(MultiModulationsCache, NeedsAPresetManager)
{
    WidgetLog log;
    FakeParameterModel model;
    DeclareMatrix(model, 100, 2, 3);
    LayoutFragment::Options options;
    // The fragment is built directly and its options carry no preset manager. The modulation
    // section itself is valid, which leaves the manager as the reason for the failure.
    options.sections = MultiModulationsSection(Single(2));
    LayoutFragment layout("", model, options);
    EXPECT_FALSE(layout.Built());
    EXPECT_NE(layout.BuildError(log).find("needs a preset manager"), std::string::npos) << layout.BuildError(log);
}

TEST(MultiModulationsCache, ASecondElementReplacesTheFirst)
{
    WidgetLog log;
    FakeParameterModel model;
    DeclareMatrix(model, 100, 8, 3);
    DeclareMatrix(model, 200, 8, 3);
    // The layout receives a pointer to this object, so it is declared outside the inner scope and
    // outlives the layout.
    ModulationPresets presets;
    LayoutFragment::Options options;
    options.presetManager = &presets;
    options.sections = kPartConstants + "<sharedcomponents><multimodulations>" + Single(8) +
                       "</multimodulations><multimodulations>" + PartsArray({100, 200}, {8, 8}) +
                       "</multimodulations></sharedcomponents>";
    {
        LayoutFragment layout("", model, options);
        ASSERT_TRUE(layout.Built()) << layout.BuildError(log);
        ASSERT_NE(layout.Builder().GetShared().mMultiModulationsCache, nullptr);
        // The first element describes one part and the second two, so a count of 2 identifies the
        // second.
        EXPECT_EQ(layout.Builder().GetShared().mMultiModulationsCache->GetNbParts(), 2);
        // Two parts of 24 parameters, each in its cache and its link group; the first element's
        // controllers are gone.
        EXPECT_EQ(model.LiveControllers(), 96);
    }
    // The inner scope has destroyed the layout while the model is still alive, so a controller
    // that had not unregistered would be counted here.
    EXPECT_EQ(model.LiveControllers(), 0);
}
