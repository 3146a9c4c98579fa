/*
 * Checks the registry that gives plug-in parameters their ids and the smaller one that lists
 * processors. Host parameters are numbered from 0 and internal ones from 0x80000000, each in the
 * order they are added, and both share one table of names. The MIDI controller helpers are
 * appended to the host list, so they have to be added after the host parameters. A lookup outside
 * a list logs a message and returns an empty descriptor, whereas adding to a full list throws.
 */
#include "LogCapture.h"

#include "Exception.h"
#include "VelmaraProcessor/ParameterDescriptors.h"

#include <gtest/gtest.h>

using namespace Velmara::WrapperLib;

namespace
{
// Gives each test fresh registries. Both are singletons, so ids and names left by one test would
// otherwise shift the numbers the next one expects.
class Registries : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Destroying before use covers instances that were created outside this fixture. mParams
        // is fetched afterwards and is valid until TearDown destroys the registry.
        ParameterDescriptors::destroyInstance();
        ProcessorDescriptors::destroyInstance();
        mParams = ParameterDescriptors::getInstance();
    }
    void TearDown() override
    {
        ParameterDescriptors::destroyInstance();
        ProcessorDescriptors::destroyInstance();
    }

    // Builds a descriptor with just a name and a processor id. The default of -1 is the same
    // unbound value a new descriptor has.
    static ParameterDescriptor Named(std::string const& name, int32_t processorId = -1)
    {
        ParameterDescriptor descriptor;
        descriptor.mName = name;
        descriptor.mProcessorId = processorId;
        return descriptor;
    }

    ParameterDescriptors* mParams = nullptr;
};

TEST(ParameterDescriptor, Defaults)
{
    ParameterDescriptor const d;
    // 4294967295 is the unsigned form of -1, the engine index of a descriptor that is not bound
    // yet.
    EXPECT_EQ(d.ToString(), "Name  , Bind {-1, : 4294967295}");
    EXPECT_TRUE(d.mMidiAssignable);
    EXPECT_FALSE(d.mDiscrete);
    EXPECT_FLOAT_EQ(d.mDefaultValue.GetFloat(), 0.5f);
    EXPECT_FLOAT_EQ(d.mResetValue, 0.5f);
    EXPECT_EQ(d.mVstFlags, 1);
    EXPECT_EQ(d.mUnit, ParameterUnits::kNoUnit);
    // 0x0B is 0x01 + 0x02 + 0x08: saved in state, saved in preset and transmitted to the
    // processor.
    EXPECT_EQ(d.mFlags, 0x0Bu);
    EXPECT_EQ(d.mSingleId, -1);
    EXPECT_EQ(d.mProcessorId, -1);
    EXPECT_FALSE(d.mNoProcessorParam);
    EXPECT_FLOAT_EQ(d.mMapping.ScaleNormalized(0.25f), 0.25f);
    EXPECT_EQ(d.mMapping.GetTag(), "linear");

    ParameterDescriptor bound = d;
    bound.mName = "Cutoff";
    bound.mProcessorId = 0;
    bound.mProcessorParamName = "cutoff";
    bound.mProcessorParamIndex = 12;
    EXPECT_EQ(bound.ToString(), "Name Cutoff , Bind {0, cutoff: 12}");
    // Comparing addresses shows that a copy refers to the same curve object, so a change to that
    // curve would show through both descriptors.
    EXPECT_EQ(&bound.mMapping.GetCurve(), &d.mMapping.GetCurve()) << "copies share the curve";
}

TEST(ParameterDescriptor, FlagBits)
{
    struct Row
    {
        uint32_t flag;
        uint32_t bit;
    };
    Row const rows[] = {{kSavedInState, 0x01},          {kSavedInPreset, 0x02},
                        {kSavedInPrefFile, 0x04},       {kTransmittedToProcessor, 0x08},
                        {kResetOnPresetLoad, 0x10},     {kSendAtEndOfPresetLoading, 0x20},
                        {kNotPresetModified, 0x40},     {kDefaultParamFlags, 0x0B}};
    for (Row const& row : rows)
        EXPECT_EQ(row.flag, row.bit);
    // 0x10001 is bit 16 together with bit 0, the bit a new descriptor already carries in
    // mVstFlags.
    EXPECT_EQ(kVstFlagsBypass, 0x10001);
    EXPECT_EQ(kVstFlagsMidiCCHelper, 16);
}

TEST(ParameterDescriptor, UnitsAndKinds)
{
    std::pair<char const*, int> const units[] = {{"Hz", 0},        {"%", 1},     {"ms", 2},      {"dB", 3},
                                                 {"semitones", 4}, {"cents", 5}, {"octaves", 6}, {"noUnit", 7}};
    for (auto const& [name, value] : units)
    {
        // Starts as the value of the last row, so for "noUnit" it is the returned true, not the
        // stored unit, that proves the match.
        ParameterUnits::UnitName unit = ParameterUnits::kNoUnit;
        ASSERT_TRUE(ParameterUnits::Find(name, unit)) << name;
        EXPECT_EQ(unit, value) << name;
    }
    // A failed search must leave the caller's variable alone. The names are case sensitive, so
    // "hz" does not match "Hz".
    ParameterUnits::UnitName unit = ParameterUnits::kHz;
    EXPECT_FALSE(ParameterUnits::Find("hz", unit));
    EXPECT_EQ(unit, ParameterUnits::kHz);

    EXPECT_EQ(ParamType::Find("float"), 1);
    EXPECT_EQ(ParamType::Find("data"), 0);
    // Names that match neither kind give 2, and the capital letter is enough to miss.
    EXPECT_EQ(ParamType::Find("Float"), 2);
}

TEST_F(Registries, IdsOfHostInternalAndHelperParameters)
{
    EXPECT_EQ(mParams->FirstMIDIHelper(), 0xFFFFFFFFu) << "before the content is read";
    // These take host ids 0, 1 and 2, which is why the first helper gets id 3.
    for (char const* name : {"a", "b", "c"})
        mParams->AddVstParamDescriptor(Named(name));
    // Internal parameters count on their own from 0x80000000, so the three host entries before
    // them do not move their ids.
    EXPECT_EQ(mParams->AddInternalParamDescriptor(Named("PluginEnabled")), 0x80000000u);
    EXPECT_EQ(mParams->AddInternalParamDescriptor(Named("MIDI Assign")), 0x80000001u);
    mParams->AddMidiControllerHelpers();

    // The 2048 helpers are 16 channels of 128 controllers each. They are counted as host
    // parameters.
    EXPECT_EQ(mParams->VstParamCount(), 3u + 2048u);
    EXPECT_EQ(mParams->FirstMIDIHelper(), 3u);
    struct Row
    {
        char const* name;
        uint32_t id;
    };
    // Helpers are laid out channel by channel, with the channel in brackets counted from 1.
    // Controller 0 of channel 2 therefore comes right after controller 127 of channel 1, at 3 +
    // 128.
    Row const rows[] = {{"a", 0},
                        {"c", 2},
                        {"PluginEnabled", 0x80000000u},
                        {"MIDI Assign", 0x80000001u},
                        {"MIDI CC helper 0 [1]", 3},
                        {"MIDI CC helper 7 [1]", 3 + 7},
                        {"MIDI CC helper 127 [1]", 3 + 127},
                        {"MIDI CC helper 0 [2]", 3 + 128},
                        {"MIDI CC helper 127 [16]", 3 + 2047}};
    for (Row const& row : rows)
    {
        uint32_t id = 0;
        ASSERT_TRUE(mParams->FindParamId(row.name, id)) << row.name;
        EXPECT_EQ(id, row.id) << row.name;
        EXPECT_EQ(mParams->GetDescriptor(row.id).mName, row.name);
    }
    // The id is the first helper + (channel - 1) * 128 + controller: 3 + 0 + 7 = 10 here, and 3 +
    // 15 * 128 + 127 = 2050 for the last one.
    EXPECT_EQ(mParams->GetMidiHelperId(1, 7), 10u);
    EXPECT_EQ(mParams->GetMidiHelperId(16, 127), 3u + 2047u);
    // Channels end at 16, so 17 gives the no-helper value instead of an id past the block.
    EXPECT_EQ(mParams->GetMidiHelperId(17, 0), ParameterDescriptors::kNoMidiHelper);

    ParameterDescriptor const& helper = mParams->GetDescriptor(mParams->GetMidiHelperId(2, 64));
    EXPECT_EQ(helper.mName, "MIDI CC helper 64 [2]");
    EXPECT_FLOAT_EQ(helper.mDefaultValue.GetFloat(), -1.0f);
    EXPECT_FLOAT_EQ(helper.mResetValue, -1.0f);
    // Helpers replace the defaults rather than add to them: bit 0 of mVstFlags is gone, and mFlags
    // has none of the saving or transmitting bits.
    EXPECT_EQ(helper.mVstFlags, 16);
    EXPECT_EQ(helper.mFlags, 0u);
    EXPECT_TRUE(helper.mNoProcessorParam);
}

TEST_F(Registries, OutOfRangeIdsGiveTheEmptyDescriptor)
{
    LogCapture log({"internal"});
    mParams->AddVstParamDescriptor(Named("a"));
    mParams->AddInternalParamDescriptor(Named("i0"));
    mParams->AddInternalParamDescriptor(Named("i1"));

    // The id is split into the internal range and index 2, one past the two entries. The log shows
    // both forms, 2147483650 and 2.
    ParameterDescriptor const& internal = mParams->GetDescriptor(0x80000000u + 2);
    EXPECT_EQ(&internal, &mParams->EmptyDescriptor());
    EXPECT_TRUE(internal.mName.empty());
    EXPECT_TRUE(log.Contains("ParameterDescriptors.cpp:"));
    EXPECT_TRUE(log.Contains(" [ GetDescriptor ] out of range internal param id \n[LOG] ## inId = 2147483650"
                             "\n[LOG] ## id = 2\n[LOG] ## mInternalParamDescriptors.size() = 2"));

    // The host list has one entry, so 1 is the first invalid id.
    EXPECT_TRUE(mParams->GetDescriptor(1).mName.empty());
    EXPECT_TRUE(log.Contains(" [ GetDescriptor ] out of range vst param id \n[LOG] ## inId = 1"
                             "\n[LOG] ## mVstParamDescriptors.size() = 1"));
}

TEST_F(Registries, HelperIdBeforeTheHelpersExistIsAFailedCheck)
{
    LogCapture log({"internal"});
    // Without a first helper id there is no base to count from. The call logs the failed check and
    // returns the no-helper value rather than a number computed from the unset base.
    EXPECT_EQ(mParams->GetMidiHelperId(1, 0), ParameterDescriptors::kNoMidiHelper);
    EXPECT_TRUE(log.Contains("assert fail  => mFirstMIDIHelper != (~0)"));
}

TEST_F(Registries, CapacitiesAreFixedAndDescriptorsNeverMove)
{
    // Room for the helpers is held back from the start, so content runs out this many entries in
    // and the helpers still fit afterwards.
    uint32_t const contentRoom = ParameterDescriptors::kVstParamCapacity - ParameterDescriptors::kMidiHelperCount;
    ParameterDescriptor descriptor = Named("p");
    mParams->AddVstParamDescriptor(descriptor);
    // Its address is compared again once the list is full. Callers may keep references from
    // GetDescriptor while descriptors are still being added.
    ParameterDescriptor const* first = &mParams->GetDescriptor(0);
    // Starts at 1 because the first descriptor is already in. Repeating one name is fine here, as
    // this call does not refuse duplicates.
    for (uint32_t i = 1; i < contentRoom; ++i)
        mParams->AddVstParamDescriptor(descriptor);
    EXPECT_THROW(mParams->AddVstParamDescriptor(Named("one too many")), CException);
    // The refused descriptor must not have been counted.
    EXPECT_EQ(mParams->VstParamCount(), contentRoom);

    mParams->AddMidiControllerHelpers();
    EXPECT_EQ(mParams->VstParamCount(), ParameterDescriptors::kVstParamCapacity);
    // A second set of helpers has no room left, and neither has a single host parameter.
    EXPECT_THROW(mParams->AddMidiControllerHelpers(), CException);
    EXPECT_THROW(mParams->AddVstParamDescriptor(Named("after the helpers")), CException);
    EXPECT_EQ(&mParams->GetDescriptor(0), first) << "the list never reallocated";

    mParams->AddInternalParamDescriptor(descriptor);
    ParameterDescriptor const* firstInternal = &mParams->GetDescriptor(0x80000000u);
    for (uint32_t i = 1; i < ParameterDescriptors::kInternalParamCapacity; ++i)
        mParams->AddInternalParamDescriptor(descriptor);
    // Caught by hand because the text matters too: it has to give the limit and name the parameter
    // that was refused.
    try
    {
        mParams->AddInternalParamDescriptor(Named("extra"));
        FAIL() << "no exception";
    }
    catch (CException const& e)
    {
        EXPECT_NE(std::string(e.what()).find("too many internal params: at most 10000 allowed, extra refused"),
                  std::string::npos);
    }
    EXPECT_EQ(mParams->InternalParamCount(), ParameterDescriptors::kInternalParamCapacity);
    EXPECT_EQ(&mParams->GetDescriptor(0x80000000u), firstInternal);
}

// One reading registers its names once over both sections; a name an earlier reading used is
// taken over by the later descriptor.
TEST_F(Registries, AddIfNewRefusesANameOfThisReadingOnly)
{
    mParams->AddVstParamDescriptor(Named("Earlier"));        // host id 0, an earlier reading
    mParams->AddInternalParamDescriptor(Named("EarlierInt")); // internal index 0
    // These are the list sizes at the start of the reading. A name counts as taken when its
    // present id lies at or beyond the start of its section; a lower id belongs to an earlier
    // reading.
    uint32_t const firstVst = 1;
    uint32_t const firstInternal = 1;

    struct Row
    {
        const char* name;
        bool host;
        bool added;
        uint32_t id;  // the name's id afterwards
    };
    // The order matters, as each row builds on the ones before. Gain gets host id 1, which is not
    // below the start, so it is refused from then on. Earlier sits at 0, below the start, so it is
    // added again and its name moves to id 2. EarlierInt moves from internal index 0 to 2 in the
    // same way.
    Row const rows[] = {
        {"Gain", true, true, 1u},
        {"Gain", true, false, 1u},                   // again in this reading: refused
        {"Gain", false, false, 1u},                  // also from the other section
        {"Level", false, true, 0x80000001u},
        {"Level", true, false, 0x80000001u},
        {"Earlier", true, true, 2u},                 // an earlier reading's name moves on
        {"EarlierInt", false, true, 0x80000002u},
    };
    for (Row const& row : rows)
    {
        SCOPED_TRACE(std::string(row.name) + (row.host ? " host" : " internal"));
        // Taken before the call, so the checks below can tell that an addition grows its own list
        // by one and a refusal grows neither.
        size_t const vst = mParams->VstParamCount();
        size_t const internal = mParams->InternalParamCount();
        ParameterDescriptor descriptor = Named(row.name, 3);
        EXPECT_EQ(mParams->AddParamDescriptorIfNew(row.host, descriptor, firstVst, firstInternal), row.added);
        // A refused descriptor stays with the caller, whole; an added one is in its list.
        EXPECT_EQ(descriptor.mName, row.added ? "" : row.name);
        EXPECT_EQ(mParams->VstParamCount(), vst + (row.added && row.host ? 1 : 0));
        EXPECT_EQ(mParams->InternalParamCount(), internal + (row.added && !row.host ? 1 : 0));
        uint32_t id = 0;
        ASSERT_TRUE(mParams->FindParamId(row.name, id));
        EXPECT_EQ(id, row.id);
        // Looking the descriptor up by the id just found proves that the name table and the list
        // agree.
        EXPECT_EQ(mParams->GetDescriptor(id).mName, row.name);
    }
    // Six descriptors stand behind these four names, because the two older ones stay in their
    // lists under their old ids.
    EXPECT_EQ(mParams->NameCount(), 4u);  // Earlier, EarlierInt, Gain, Level

    // A full list: a taken name is still refused as taken, any other fails as the list's error.
    mParams->AddMidiControllerHelpers();
    ParameterDescriptor taken = Named("Gain");
    EXPECT_FALSE(mParams->AddParamDescriptorIfNew(true, taken, firstVst, firstInternal));
    ParameterDescriptor late = Named("Late");
    // Late is new, so the call gets past the name check and fails on the list. The name must not
    // stay behind in the table, where it would point to a descriptor that was never stored.
    EXPECT_THROW(mParams->AddParamDescriptorIfNew(true, late, firstVst, firstInternal), CException);
    uint32_t lateId = 0;
    EXPECT_FALSE(mParams->FindParamId("Late", lateId));
}

TEST_F(Registries, ReservedControllers)
{
    mParams->AddVstParamDescriptor(Named("x"));
    mParams->AddVstParamDescriptor(Named("VST3_CtrlModWheel"));
    // Maps controller 1 to the parameter's id, which is also 1 because "x" took id 0.
    mParams->AddParamOnReservedList("VST3_CtrlModWheel", 1);
    // No parameter has this name, so nothing is stored for 129 and the map keeps its single entry.
    mParams->AddParamOnReservedList("VST3_PitchBend", 129);
    ASSERT_EQ(mParams->ReservedMidiControllers().size(), 1u);
    EXPECT_EQ(mParams->ReservedMidiControllers().at(1), 1u);
    // The same controller now leads to "x" with id 0, and the former entry is gone.
    mParams->AddParamOnReservedList("x", 1);
    EXPECT_EQ(mParams->ReservedMidiControllers().at(1), 0u) << "a later entry replaces";
}

TEST_F(Registries, EngineBinding)
{
    LogCapture log({"internal"});
    mParams->AddVstParamDescriptor(Named("gain", 0));
    mParams->AddInternalParamDescriptor(Named("cpu", 0));
    mParams->AddInternalParamDescriptor(Named("other", 1));

    struct Row
    {
        uint32_t paramId;
        uint32_t processorId;
        uint32_t engineIndex;
        bool bound;
        char const* record;
    };
    // Two bindings succeed. The third fails because "other" belongs to processor 1 and not 0, and
    // the last two because their ids lie outside the lists.
    Row const rows[] = {{0, 0, 4, true, nullptr},
                        {0x80000000u, 0, 7, true, nullptr},
                        {0x80000001u, 0, 8, false, "bad processor id for this paramid"},
                        {5, 0, 9, false, "out of range vst param id 5"},
                        {0x80000009u, 0, 10, false, "out of range internal param id 2147483657"}};
    for (Row const& row : rows)
    {
        EXPECT_EQ(mParams->SetDescriptorPlugInsBinding(row.paramId, row.processorId, row.engineIndex), row.bound)
            << row.paramId;
        uint32_t paramId = 0;
        // The search from engine index to parameter id succeeds for the failed rows as well, so
        // finding an id there does not prove that a descriptor with that binding exists.
        ASSERT_TRUE(mParams->FindEngineBinding(static_cast<int32_t>(row.processorId), row.engineIndex, paramId))
            << "the reverse binding is recorded first";
        EXPECT_EQ(paramId, row.paramId);
        if (row.record)
        {
            EXPECT_TRUE(log.Contains(row.record));
        }
    }
    EXPECT_EQ(mParams->GetDescriptor(0).mProcessorParamIndex, 4u);
    EXPECT_EQ(mParams->GetDescriptor(0x80000000u).mProcessorParamIndex, 7u);
    // The refused binding leaves the descriptor's index unset.
    EXPECT_EQ(mParams->GetDescriptor(0x80000001u).mProcessorParamIndex, 0xFFFFFFFFu);
    uint32_t paramId = 0;
    // Index 4 was bound for processor 0. Processor and index form the key together, so the same
    // index under processor 1 finds nothing.
    EXPECT_FALSE(mParams->FindEngineBinding(1, 4, paramId));
}

TEST_F(Registries, ProcessorDescriptors)
{
    LogCapture log({"description"});
    ProcessorDescriptors* processors = ProcessorDescriptors::getInstance();
    // The id and the type must both be given. A refused entry takes no place, so the first
    // accepted one below still gets id 0.
    EXPECT_FALSE(processors->AddDescriptor("", "synth"));
    EXPECT_TRUE(log.Contains("empty id or type of descriptor"));
    EXPECT_FALSE(processors->AddDescriptor("Engines/libsynth.so", ""));
    EXPECT_EQ(processors->Size(), 0u);

    EXPECT_TRUE(processors->AddDescriptor("Engines/libsynth.so", "synth"));
    // Two processors may share a name: the second is added under its own id, and a search by name
    // keeps returning the first.
    EXPECT_TRUE(processors->AddDescriptor("Engines/libother.so", "synth"));
    EXPECT_EQ(processors->Size(), 2u);
    EXPECT_EQ(processors->GetDescriptor(1).mProcessorType, "Engines/libother.so");
    EXPECT_EQ(processors->GetDescriptor(1).mProcessorId, 1);
    EXPECT_EQ(processors->GetDescriptor("synth").mProcessorType, "Engines/libsynth.so") << "the first of the name";

    // With two entries, 2 is one past the end. The result is a descriptor with id -1, so callers
    // have to check the id rather than expect an exception.
    EXPECT_EQ(processors->GetDescriptor(2).mProcessorId, -1);
    EXPECT_TRUE(log.Contains("parameter not found"));
    EXPECT_TRUE(processors->GetDescriptor("missing").mProcessorType.empty());

    // One line per processor in the order of addition, each ending in a line break. The index and
    // the id agree because ids are given in that same order.
    EXPECT_EQ(processors->toString(), "ProcessorDescriptor idx0 Type:Engines/libsynth.so Name:synth Id:0\n"
                                      "ProcessorDescriptor idx1 Type:Engines/libother.so Name:synth Id:1\n");
}
}  // namespace
