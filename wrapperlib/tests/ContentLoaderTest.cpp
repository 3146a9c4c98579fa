/*
 * Pins down how ContentLoader turns a content file into the process-wide parameter and processor
 * registries, and what it logs on the way. The fixture empties both registries around each test
 * and hands the loader a copy under a fresh path; the tests then look into the registries and into
 * a LogCapture that must be open before the reading. Kept files cover typical and broken content,
 * while generated text covers large blocks, ids and number formats. A good reading returns 0 and
 * the failures tested here return 3, with a text in the log that tells them apart.
 */
#include "LogCapture.h"
#include "TestLocale.h"

#include "Params/InternalParamIds.h"
#include "VelmaraProcessor/ContentLoader.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <filesystem>
#include <sstream>
#include <set>
#include <thread>

using namespace Velmara::WrapperLib;
namespace fs = std::filesystem;

namespace
{
const fs::path kContentDir = fs::path(TAVRIN_TEST_DATA_DIR) / "content";

// The mandatory internal params, in order, for generated content.
std::string MandatoryInternals()
{
    // Generated content needs these to be read with result 0: the reader fails a file whose
    // mandatory internal parameters are missing, misnamed or out of order. The processor instance
    // must be called "e" in the text around them.
    std::string text;
    // Index 4 is the assignment-changed parameter, which is refused without its notPresetModified
    // flag.
    for (uint32_t i = 0; i < InternalParamIds::kMandatoryCount; ++i)
        text += std::string("<param name=\"") + InternalParamIds::kMandatoryNames[i] +
                "\" processor_instance=\"e\" paramid=\"next\"" +
                (i == 4 ? " notsetmodified=\"1\" transmittedtoprocessor=\"0\"" : "") + "/>";
    return text;
}

class ContentReading : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The registries outlive a test, so parameters of an earlier reading would mix with the
        // next one. Tests that read several contents and compare the registries call SetUp again
        // between them.
        ParameterDescriptors::destroyInstance();
        ProcessorDescriptors::destroyInstance();
    }
    void TearDown() override
    {
        ParameterDescriptors::destroyInstance();
        ProcessorDescriptors::destroyInstance();
    }

    // Reads a copy of the fixture under a path of its own (the once-per-path guard).
    int Read(fs::path const& fixture) { return Read(fixture, mLoader); }
    // Takes the loader from outside, for tests that choose the thread count and the threshold
    // themselves and ask for PoolThreads afterwards.
    int Read(fs::path const& fixture, ContentLoader& loader)
    {
        fs::path const copy = mDir.path() / ("read" + std::to_string(mReads++) + ".xml");
        // Without a fixture file nothing is copied and the loader meets an absent path, so a
        // mistyped fixture name shows as a failed reading, not as an error of the copy.
        if (fs::exists(fixture))
            fs::copy_file(fixture, copy);
        return loader.CheckAndGetContent(copy.string());
    }

    static ParameterDescriptors& Params() { return *ParameterDescriptors::getInstance(); }

    // The check does not stop the test: for an unknown name, id stays 0 and the descriptor of
    // parameter 0 comes back. Failures that follow a "not found" one may therefore speak of the
    // wrong parameter.
    static ParameterDescriptor const& Named(std::string const& name)
    {
        uint32_t id = 0;
        EXPECT_TRUE(Params().FindParamId(name, id)) << name;
        return Params().GetDescriptor(id);
    }

    tavrin::test::TempDir mDir;
    ContentLoader mLoader;
    int mReads = 0;
};

TEST_F(ContentReading, MinimalFileGivesDefaultsMandatoryParamsAndHelpers)
{
    LogCapture log({"description"});
    ASSERT_EQ(Read(kContentDir / "minimal.xml"), 0);

    // One parameter from the file and then the helpers, which the reader adds to the host
    // parameters after a good reading.
    ASSERT_EQ(Params().VstParamCount(), 1u + ParameterDescriptors::kMidiHelperCount);
    ParameterDescriptor const& gain = Params().GetDescriptor(0);
    EXPECT_EQ(gain.mName, "Gain");
    EXPECT_FLOAT_EQ(gain.mDefaultValue.GetFloat(), 0.5f);
    EXPECT_FLOAT_EQ(gain.mResetValue, 0.5f);
    // 0x0B is 0x08 + 0x02 + 0x01, the state to compare with the flag values in the tests below.
    EXPECT_EQ(gain.mFlags, 0x0Bu);
    EXPECT_EQ(gain.mVstFlags, 1);
    EXPECT_EQ(gain.mUnit, ParameterUnits::kNoUnit);
    EXPECT_EQ(gain.mMapping.GetMin(), 0.0f);
    EXPECT_EQ(gain.mMapping.GetMax(), 1.0f);
    // Belonging to a processor and being bound are separate: this parameter has processor 0, the
    // only one in the file, and is still bound to no engine parameter.
    EXPECT_TRUE(gain.mNoProcessorParam);
    EXPECT_EQ(gain.mProcessorId, 0);
    EXPECT_TRUE(gain.mMidiAssignable);

    ASSERT_EQ(Params().InternalParamCount(), InternalParamIds::kMandatoryCount);
    for (uint32_t i = 0; i < InternalParamIds::kMandatoryCount; ++i)
    {
        EXPECT_EQ(Params().GetDescriptor(InternalParamIds::InternalId(i)).mName, InternalParamIds::kMandatoryNames[i]);
        EXPECT_FALSE(Params().GetDescriptor(InternalParamIds::InternalId(i)).mMidiAssignable);
    }
    EXPECT_EQ(Params().GetDescriptor(InternalParamIds::kParamIdMidiAssignmentChanged).mFlags, 0x40u);

    // The helpers follow the content's host parameters.
    EXPECT_EQ(Params().FirstMIDIHelper(), 1u);
    EXPECT_EQ(Params().GetDescriptor(1).mName, "MIDI CC helper 0 [1]");
    // Each MIDI channel takes 128 ids from the first helper on. Controller 7 of the second channel
    // is 1 + 128 + 7 = 136; the names count controllers from 0 and channels from 1.
    EXPECT_EQ(Params().GetDescriptor(1 + 128 + 7).mName, "MIDI CC helper 7 [2]");
    EXPECT_TRUE(Params().ReservedMidiControllers().empty());

    auto const& processors = *ProcessorDescriptors::getInstance();
    ASSERT_EQ(processors.Size(), 1u);
    EXPECT_EQ(processors.GetDescriptor(0).mProcessorInstanceName, "engine");
    EXPECT_EQ(processors.GetDescriptor(0).mProcessorType, "engines/libtestengine.so");

    EXPECT_TRUE(log.Contains("[XML] Parse file OK"));
    EXPECT_TRUE(log.Contains("[XML] Nb Vst      Params = 1"));
    EXPECT_TRUE(log.Contains("[XML] Nb Internal Params = 6"));
    EXPECT_TRUE(log.Contains("[XML] Init Vst Reserved parameters done."));
}

TEST_F(ContentReading, FileBoundToTheTestEngine)
{
    LogCapture log({"description"});
    ASSERT_EQ(Read(kContentDir / "testengine.xml"), 0);

    // The library the file names is the test engine.
    EXPECT_TRUE(fs::exists(fs::path(TAVRIN_TESTENGINE_DIR) /
                           fs::path(ProcessorDescriptors::getInstance()->GetDescriptor(0).mProcessorType).filename()));

    // Collects the engine names of host and internal parameters together. Several parameters with
    // the same engine name count once, and a helper wrongly marked as bound would add its name and
    // break the comparison.
    std::set<std::string> bound;
    for (auto const* list : {&Params().VstParamDescriptors(), &Params().InternalParamDescriptors()})
        for (ParameterDescriptor const& descriptor : *list)
            if (!descriptor.mNoProcessorParam)
                bound.insert(descriptor.mProcessorParamName);
    EXPECT_EQ(bound, (std::set<std::string>{"gain", "wave", "mute", "command", "data"}));

    ParameterDescriptor const& gain = Named("Gain");
    EXPECT_FLOAT_EQ(gain.mDefaultValue.GetFloat(), 0.8f);
    EXPECT_FLOAT_EQ(gain.mResetValue, 0.8f);
    EXPECT_TRUE(gain.mResetable);
    EXPECT_EQ(gain.mUnit, ParameterUnits::kDb);
    EXPECT_EQ(gain.mUnitText, "dB");
    EXPECT_EQ(gain.mMapping.GetMin(), -60.0f);
    EXPECT_EQ(gain.mMapping.GetMax(), 6.0f);

    ParameterDescriptor const& wave = Named("Wave");
    EXPECT_TRUE(wave.mDiscrete);
    EXPECT_EQ(wave.mItemTexts, (std::vector<std::string>{"Sine", "Saw", "Square"}));
    EXPECT_EQ(wave.mDiscreteProcessorValues, (std::vector<uint32_t>{0, 1, 2}));
    EXPECT_FLOAT_EQ(wave.mDefaultValue.GetFloat(), 1.0f);

    EXPECT_EQ(Named("Mute").mFlags, 0x48u);
    // Bit 16 on top of the bit 0 that the plain Gain of the minimal file has.
    EXPECT_EQ(Named("Bypass").mVstFlags, 0x10001);
    EXPECT_EQ(Named("VST3_CtrlModWheel").mVstFlags, 16);

    ParameterDescriptor const& command = Named("Command");
    EXPECT_EQ(command.mDefaultValue.GetType(), Velmara::Processor::ParamInfo::kData);
    // For a data parameter the default has the type kData and its size in bytes, here 64, instead
    // of a float.
    EXPECT_EQ(command.mDefaultValue.GetDataSize(), 64u);

    // Optional internal parameters are found by name.
    uint32_t id = 0;
    EXPECT_TRUE(Params().FindParamId(InternalParamIds::kParamPresetLoading, id));
    // Index 8 among the internal parameters, so behind the six mandatory ones at 0 to 5.
    EXPECT_EQ(id, 0x80000008u);
    EXPECT_TRUE(Params().FindParamId(InternalParamIds::kParamBuildNumber, id));
    // An optional parameter that the file leaves out is simply not found; the reading above still
    // gave 0.
    EXPECT_FALSE(Params().FindParamId(InternalParamIds::kParamPresetMode, id));

    // Reserved controller names reach host parameters only.
    EXPECT_EQ(Params().ReservedMidiControllers(), (std::map<int32_t, uint32_t>{{1, 4u}}));
    // A reserved name among the internal parameters is recorded and passed over, it does not fail
    // the reading.
    EXPECT_TRUE(log.Contains("VST3_PitchBend is an internal parameter, not mapped to controller 129"));
}

TEST_F(ContentReading, NestedBlocksNumberAndPrefixTheirInstances)
{
    ASSERT_EQ(Read(kContentDir / "nested.xml"), 0);

    // Instances are written out depth first, each complete before the next, and numbered from 1,
    // with the names of all the enclosing blocks in front. That gives 1 + 2 x (1 + 3 x 2 + 1) = 17
    // parameters, so the first helper has id 17.
    std::vector<std::string> const expected = {
        "Master",           "Part1_Level",       "Part1_Osc1_Cutoff", "Part1_Osc1_Voices", "Part1_Osc2_Cutoff",
        "Part1_Osc2_Voices", "Part1_Osc3_Cutoff", "Part1_Osc3_Voices", "Part1_Filter_Drive", "Part2_Level",
        "Part2_Osc1_Cutoff", "Part2_Osc1_Voices", "Part2_Osc2_Cutoff", "Part2_Osc2_Voices", "Part2_Osc3_Cutoff",
        "Part2_Osc3_Voices", "Part2_Filter_Drive"};
    ASSERT_EQ(Params().FirstMIDIHelper(), expected.size());
    for (uint32_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(Params().GetDescriptor(i).mName, expected[i]) << i;

    // The prefix goes in front of the engine's name too, and the rest of that name keeps its own
    // spelling: "cutoff" against "Cutoff" in the parameter's name.
    EXPECT_EQ(Named("Part2_Osc3_Cutoff").mProcessorParamName, "Part2_Osc3_cutoff");
    // The single id counts from 0 while the names count from 1: Part1 gives 0 and Part2 gives 1.
    EXPECT_EQ(Named("Part1_Level").mSingleId, 0);
    EXPECT_EQ(Named("Part2_Level").mSingleId, 1);
    ParameterDescriptor const& voices = Named("Part1_Osc2_Voices");
    EXPECT_EQ(voices.mItemTexts, (std::vector<std::string>{"Voice 1", "Voice 2", "Voice 3", "Voice 4"}));
    // The engine values of the items follow their position from 0, not the number in their text:
    // "Voice 1" has the value 0.
    EXPECT_EQ(voices.mDiscreteProcessorValues, (std::vector<uint32_t>{0, 1, 2, 3}));

    // A million times a million empty instances give nothing and cost nothing.
    EXPECT_EQ(Params().InternalParamCount(), InternalParamIds::kMandatoryCount);
}

TEST_F(ContentReading, BlockThreadsAreBoundedAndTheirRecordsReachTheReadingThread)
{
    // 3 parts x 100 voices x 3 params, generated.
    std::string text = "<rootnode version=\"1.0.0\"><processor instance=\"e\" libname=\"x\" libpath=\"y\"/><vst>"
                       "<block name=\"Part\" paramid=\"next\" nbblock=\"3\"><block name=\"Voice\" paramid=\"next\" "
                       "nbblock=\"100\">";
    for (char const* name : {"A", "B", "C"})
        text += std::string("<param name=\"") + name + "\" processor_instance=\"e\" paramid=\"next\"/>";
    text += "</block></block></vst><internal>";
    text += MandatoryInternals();
    text += "</internal></rootnode>";
    fs::path const file = mDir.path() / "voices.xml";
    tavrin::test::WriteFile(file, text);

    LogCapture log({"description"});
    // At 900 parameters the content lies well above the threshold, so the pool has to take part.
    ContentLoader loader(4, 256);  // a thread from 256 pairs of work on
    ASSERT_EQ(Read(file, loader), 0);
    EXPECT_EQ(Params().FirstMIDIHelper(), 900u);
    EXPECT_GE(loader.PoolThreads(), 1u);  // the voices were read in parallel
    EXPECT_LE(loader.PoolThreads(), 3u);  // with the reading thread, at most 4

    // Every record names the thread that recorded it (and whose logger ring it took): the
    // reading thread, never a block thread.
    std::ostringstream reader;
    // Written as the record has it, with the separator before and the space after, so that the
    // whole field must match and not just the beginning of a longer thread id. The cast relies on
    // pthread_t being an integer.
    reader << "| 0x" << std::hex << static_cast<unsigned long long>(pthread_self()) << " ";
    std::istringstream lines(log.Text());
    int records = 0;
    for (std::string line; std::getline(lines, line);)
    {
        // Further lines of a message carry no thread field and would fail the check below.
        if (line.rfind("[LOG]", 0) != 0)
            continue;
        ++records;
        EXPECT_NE(line.find(reader.str()), std::string::npos) << line;
    }
    // The burst is larger than one logger ring, so the receiver may miss records that the
    // writer thread had no time to drain; those that arrive must still be the reading thread's.
    EXPECT_GT(records, 0);

    // Records come in instance order, as a serial reading gives them.
    std::string const all = log.Text();
    size_t previous = 0;
    // The first and last voice of a part and names from all three parts: runs of voices put
    // together in the wrong order would show between them.
    for (std::string const name : {"Part1_Voice1_A", "Part1_Voice100_C", "Part2_Voice1_A", "Part3_Voice100_C"})
    {
        // The space after the name makes the whole name match. Record headers stand in front of
        // "Name", so even the first hit lies above the initial 0 of previous.
        size_t const at = all.find("Name " + name + " ");
        // A record that the receiver missed says nothing about the order, so only those that
        // arrived are compared with each other.
        if (at == std::string::npos)
            continue;
        EXPECT_GT(at, previous) << name;
        previous = at;
    }
}

// 600 instances of a 1 MiB data parameter, read by three threads: the 65th to be read passes
// the total data limit while the instances before it may still be read. Whichever run fails,
// its text is the one reported.
TEST_F(ContentReading, AFailureInsideAParallelBlockKeepsItsText)
{
    std::string text = "<rootnode version=\"1.0.0\"><processor instance=\"e\" libname=\"x\" libpath=\"y\"/>"
                       "<vst/><internal>";
    text += MandatoryInternals();
    // The size is 1 MiB, within the range for one parameter; it is the sum over the instances that
    // goes too far.
    text += "<block name=\"Slot\" paramid=\"next\" nbblock=\"600\"><param name=\"Blob\" processor_instance=\"e\" "
            "paramid=\"next\" datasize=\"1048576\" datatype=\"raw\"/></block></internal></rootnode>";
    fs::path const file = mDir.path() / "blobs.xml";
    tavrin::test::WriteFile(file, text);
    // Which thread passes the limit varies from reading to reading.
    for (int reading = 0; reading < 5; ++reading)
    {
        // A capture for each reading, so that the text of an earlier failure cannot satisfy the
        // checks of a later one. Read also gives each round a new path, or the once-per-path guard
        // would stand in the way of reading again.
        LogCapture log({"description"});
        ContentLoader loader(4, 256);  // a thread from 256 pairs of work on
        ASSERT_EQ(Read(file, loader), 3);
        EXPECT_GE(loader.PoolThreads(), 1u);
        EXPECT_TRUE(log.Contains("[XML] Error on parse file "));
        // The expected text stops at "Slot", since the number of the instance that fails depends
        // on how the threads ran.
        EXPECT_TRUE(log.Contains(" : Param Data size 1048576 out of range for param Slot")) << reading;
    }
}

TEST_F(ContentReading, IdsExplicitNextAndReplaced)
{
    std::string const head = "<rootnode version=\"1.0.0\"><processor instance=\"e\" libname=\"x\" libpath=\"y\"/><vst>";
    std::string internal = "<internal>" + MandatoryInternals();
    internal += "</internal></rootnode>";
    auto param = [](std::string const& name, std::string const& id) {
        return "<param name=\"" + name + "\" processor_instance=\"e\" paramid=\"" + id + "\"/>";
    };
    // The content of the vst section and the names expected at ids 0, 1, 2 and so on, without the
    // helpers.
    struct Case
    {
        std::string vst;
        std::vector<std::string> names;
    };
    // In the second case C takes over id 1 and B is gone, leaving two parameters. In the third, A,
    // B and C hold 0 to 2, and X has id 0 within a block that starts at the next free id, so its
    // two instances land on 3 and 4. The block in the last case has one instance and puts its name
    // in front without a number: Solo_X.
    std::vector<Case> const cases = {
        {param("A", "0") + param("B", "1") + param("C", "2") + param("D", "next"), {"A", "B", "C", "D"}},
        {param("A", "0") + param("B", "1") + param("C", "1"), {"A", "C"}},  // the later one replaces
        {param("A", "next") + param("B", "next") + param("C", "next") +
             "<block name=\"Blk\" paramid=\"next\" nbblock=\"2\">" + param("X", "0") + "</block>",
         {"A", "B", "C", "Blk1_X", "Blk2_X"}},
        {"<block name=\"Solo\" paramid=\"0\" nbblock=\"1\">" + param("X", "0") + "</block>", {"Solo_X"}},
    };
    for (Case const& c : cases)
    {
        SetUp();
        // mReads is advanced by Read, so each case gets a file name of its own although nothing is
        // counted here.
        fs::path const file = mDir.path() / ("ids" + std::to_string(mReads) + ".xml");
        tavrin::test::WriteFile(file, head + c.vst + "</vst>" + internal);
        ASSERT_EQ(Read(file), 0) << c.vst;
        // The helpers start right behind the content, so this is the number of host parameters the
        // case gave. It must hold before the loop asks for their ids.
        ASSERT_EQ(Params().FirstMIDIHelper(), c.names.size()) << c.vst;
        for (uint32_t i = 0; i < c.names.size(); ++i)
            EXPECT_EQ(Params().GetDescriptor(i).mName, c.names[i]) << c.vst;
    }
}

TEST_F(ContentReading, ParamAttributesAndItemsInEvaluationOrder)
{
    std::string internal = "<internal>" + MandatoryInternals();
    // Has both a data size and a float default; the checks at the end show that the float wins
    // over an empty data block.
    internal += "<param name=\"Blob\" processor_instance=\"e\" paramid=\"next\" datasize=\"8\" datatype=\"raw\" "
                "defaultvalnorm=\"0.3\"/></internal>";
    // The items of "Values" give, in order: A its position 0, B the given 7, C its position 2, D
    // 2.5 cut to 2, and E -1 stored unsigned as 4294967295. Two items may thus share the value 2.
    std::string const vst =
        "<param name=\"Values\" processor_instance=\"e\" paramid=\"next\">"
        "<item text=\"A\"/><item text=\"B\" processorvalue=\"7\"/><item text=\"C\"/>"
        "<item text=\"D\" processorvalue=\"2.5\"/><item text=\"E\" processorvalue=\"-1\"/></param>"
        "<param name=\"Three\" processor_instance=\"e\" paramid=\"next\" default_item=\"5\">"
        "<item text=\"x\"/><item text=\"y\"/><item text=\"z\"/></param>"
        "<param name=\"NoDefault\" processor_instance=\"e\" paramid=\"next\">"
        "<item text=\"x\"/><item text=\"y\"/><item text=\"z\"/></param>"
        "<param name=\"Flags\" processor_instance=\"e\" paramid=\"next\" notsetmodified=\"1\" savedinstate=\"1\"/>"
        "<param name=\"Host\" processor_instance=\"e\" paramid=\"next\" bypass=\"1\" automatable=\"0\"/>"
        "<param name=\"Part3_Cutoff\" processor_instance=\"e\" paramid=\"next\" singleid=\"IDX_Part\"/>";
    fs::path const file = mDir.path() / "attributes.xml";
    tavrin::test::WriteFile(file, "<rootnode version=\"1.0.0\"><processor instance=\"e\" libname=\"x\" "
                                  "libpath=\"y\"/><vst>" + vst + "</vst>" + internal + "</rootnode>");
    LogCapture log({"description"});
    ASSERT_EQ(Read(file), 0);

    // An unbound parameter may mix given and automatic engine values.
    EXPECT_EQ(Named("Values").mDiscreteProcessorValues, (std::vector<uint32_t>{0, 7, 2, 2, 4294967295u}));
    EXPECT_TRUE(log.Contains("item uses item without specifying the value for the processor"));
    EXPECT_TRUE(log.Contains("item uses a non int discrete value"));
    // default_item is an index divided by the last index: 5 / (3 - 1) = 2.5. An index beyond the
    // items is kept as it is, not limited to 1, and the reset value follows it.
    EXPECT_FLOAT_EQ(Named("Three").mDefaultValue.GetFloat(), 2.5f);
    EXPECT_FLOAT_EQ(Named("Three").mResetValue, 2.5f);
    // With items but no default_item, the default is 0 while the reset value is 0.5, so the two
    // agree only when a default is given.
    EXPECT_FLOAT_EQ(Named("NoDefault").mDefaultValue.GetFloat(), 0.0f);
    EXPECT_FLOAT_EQ(Named("NoDefault").mResetValue, 0.5f);
    // 0x49 is 0x40 + 0x08 + 0x01. Compared with the 0x0B of the plain parameter in the minimal
    // file, 0x40 has come in and 0x02 has gone.
    EXPECT_EQ(Named("Flags").mFlags, 0x49u);
    // automatable="0" leaves no flag at all, although bypass="1" is given as well. A reader that
    // evaluated the two the other way round could end with another value here.
    EXPECT_EQ(Named("Host").mVstFlags, 0);
    // The single id comes from the parameter's own name, with no block around it: the number after
    // "Part", less one, so Part3 gives 2.
    EXPECT_EQ(Named("Part3_Cutoff").mSingleId, 2);
    EXPECT_TRUE(Named("Blob").mDefaultValue.IsFloat());
    EXPECT_FLOAT_EQ(Named("Blob").mDefaultValue.GetFloat(), 0.3f);
}

// Hosts take their locale from the user's environment; stored numbers read the same under it.
TEST_F(ContentReading, FractionalNumbersReadTheSameUnderACommaLocale)
{
    std::string internal = "<internal>" + MandatoryInternals();
    internal += "</internal>";
    std::string const vst =
        "<param name=\"Gain\" processor_instance=\"e\" paramid=\"next\" defaultvalnorm=\"0.8\" "
        "resetvalnorm=\"0.25\" mapping-min=\"-60.5\" mapping-max=\"1.5e1\"/>"
        "<param name=\"Steps\" processor_instance=\"e\" paramid=\"next\">"
        "<item text=\"a\" processorvalue=\"0\"/><item text=\"b\" processorvalue=\"2.5\"/></param>";
    fs::path const file = mDir.path() / "fractions.xml";
    tavrin::test::WriteFile(file, "<rootnode version=\"1.0.0\"><processor instance=\"e\" libname=\"x\" "
                                  "libpath=\"y\"/><vst>" + vst + "</vst>" + internal + "</rootnode>");
    // Must be in force before the reading and stay so until the checks are done.
    tavrin::test::ScopedCommaLocale comma;
    // On a machine without such a locale the test fails here; going on would pass without having
    // tried anything.
    ASSERT_TRUE(comma.active());
    LogCapture log({"description"});
    ASSERT_EQ(Read(file), 0);

    // Each number changes if parsing stops at the point, as strtof does under a comma locale: 0.8
    // and 0.25 would become 0, -60.5 would become -60, and 1.5e1 would become 1 instead of 15.
    ParameterDescriptor const& gain = Named("Gain");
    EXPECT_FLOAT_EQ(gain.mDefaultValue.GetFloat(), 0.8f);
    EXPECT_FLOAT_EQ(gain.mResetValue, 0.25f);
    EXPECT_FLOAT_EQ(gain.mMapping.GetMin(), -60.5f);
    EXPECT_FLOAT_EQ(gain.mMapping.GetMax(), 15.0f);
    // 2.5 is no integer engine value: read as 2.5, it is logged and rounded down.
    EXPECT_EQ(Named("Steps").mDiscreteProcessorValues, (std::vector<uint32_t>{0, 2}));
    // The record decides the matter: a 2.5 cut off at the point would give the value 2 as well,
    // but as an integer it would not be logged.
    EXPECT_TRUE(log.Contains("item uses a non int discrete value"));
}

// One row: a file of the broken directory, without its extension, and a text that its reading must
// log.
struct BrokenCase
{
    const char* file;
    // Compared literally with part of the log, so spelling counts. The number 2147483651 in one of
    // the rows is 0x80000003, the internal id of index 3, where MIDI Channel belongs.
    const char* text;
};

// Takes emptied registries and Read from ContentReading and adds only the row, so the plain tests
// of that fixture are not repeated for each row.
class BrokenContent : public ContentReading, public ::testing::WithParamInterface<BrokenCase>
{
};

TEST_P(BrokenContent, FailsWithItsText)
{
    LogCapture log({"description"});
    // The result is 3 for every row, so only the text shows that the reading failed for the
    // intended reason.
    EXPECT_EQ(Read(kContentDir / "broken" / (std::string(GetParam().file) + ".xml")), 3);
    // Searches the text itself in order to print the beginning of the log on failure, limited to
    // 3000 characters.
    EXPECT_NE(log.Text().find(GetParam().text), std::string::npos) << log.Text().substr(0, 3000);
}

// A file may stand in several rows when it must log several texts, and each row reads it again. A
// new file in the broken directory also needs a kept dump, because ContentDumpTest.cpp takes up
// every .xml file there.
INSTANTIATE_TEST_SUITE_P(
    Rows, BrokenContent,
    ::testing::Values(
        BrokenCase{"missing", "[XML] Error on parse file"},
        BrokenCase{"missing", "Node (rootnode) required not defined "},
        BrokenCase{"no-rootnode", "Node (rootnode) required not defined "},
        BrokenCase{"malformed", "[XML] Error on parse file"},
        BrokenCase{"no-vst", "Node (vst) required not defined "},
        BrokenCase{"no-internal", "Node (internal) required not defined "},
        BrokenCase{"processor-without-libname", "Attribute (libname) required not defined"},
        BrokenCase{"version-without-dot", "Version without . : 1"},
        BrokenCase{"duplicated-item-list", "Duplicated Item List name Waves"},
        BrokenCase{"second-vst", "Only one vst node is allowed"},
        BrokenCase{"second-internal", "Only one internal node is allowed"},
        BrokenCase{"unknown-child", "Node not enabled knob"},
        BrokenCase{"stray-text", "Node not enabled "},
        BrokenCase{"ids-not-contiguous", "internal ids are not starting at zero or contiguous"},
        BrokenCase{"name-used-twice", "Parameter Gain already existing."},
        BrokenCase{"million-blocks", "Too many params in vst node"},
        BrokenCase{"nested-blocks-explode", "Too many params in vst node"},
        BrokenCase{"missing-item-list", "Item List Nope not existing"},
        BrokenCase{"bad-curve", "Potard Mapping not found Wobble"},
        BrokenCase{"unknown-processor", "Processor name not defined ghost"},
        BrokenCase{"data-in-vst", "Param Data not allowed in vst params Blob"},
        BrokenCase{"data-without-type", "when using param data specify the size and type Blob"},
        BrokenCase{"data-negative-size", "Param Data size -4 out of range for param Blob"},
        BrokenCase{"data-huge-size", "Param Data size 99999999999 out of range for param Blob"},
        BrokenCase{"singleid-no-part", "Error when computing SingleId for parameter Cutoff"},
        BrokenCase{"internal-midiassignable", "An internal parameter cannot be midiassignable : Hidden"},
        BrokenCase{"mapping-without-min", "Attribute (mapping-min) required not defined"},
        BrokenCase{"bypass-not-one", "Useless parameters bypass"},
        BrokenCase{"automatable-not-zero", "Useless parameters CanAutomate"},
        BrokenCase{"midicc-zero", "Useless parameters IsMidiCCHelper"},
        BrokenCase{"unknown-unit", "Unit not defined furlong for param Gain"},
        BrokenCase{"flag-not-bool", "Invalid argument for attribute savedinstate in node Gain: required 0 or 1"},
        BrokenCase{"param-without-id", "Error in param ids for node Gain"},
        BrokenCase{"param-without-name", "Attribute (name) required not defined"},
        BrokenCase{"item-too-long", "Item too long xxxx"},
        BrokenCase{"item-other-child", "Node not enabled choice"},
        BrokenCase{"item-value-missing", "item uses item without specifying the value for the processor"},
        BrokenCase{"item-value-missing", "Attribute (processorvalue) required not defined"},
        BrokenCase{"item-range-huge", "Too many items for Voice"},
        BrokenCase{"internal-five", "[XML] Missing Internal Params mandatory"},
        BrokenCase{"internal-wrong-name", "[XML] Internal Params Mandatory (2147483651) shoud be MIDI Channel but is MIDI Chan"},
        BrokenCase{"assignment-changed-flags",
                   "[XML] Internal Params Mandatory kParamIdMidiAssignmentChanged shoud have the flag notPresetModified = 1"}),
    [](::testing::TestParamInfo<BrokenCase> const& info) {
        // The index keeps the names unique where a file stands in two rows. Test names may hold
        // only letters, digits and underscores, so row 4, "no-vst", becomes "4_no_vst".
        std::string name = std::to_string(info.index) + "_" + info.param.file;
        for (char& c : name)
            if (!isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });

// An error in the vst section does not end the work at once: the mandatory check still runs and
// logs its own text, so one broken file can give several errors. The reading still counts as
// failed and no helpers are added.
TEST_F(ContentReading, FailedVstSectionStillRunsTheMandatoryCheck)
{
    LogCapture log({"description"});
    EXPECT_EQ(Read(kContentDir / "broken" / "unknown-child.xml"), 3);
    EXPECT_TRUE(log.Contains("[XML] Missing Internal Params mandatory"));
    EXPECT_EQ(Params().FirstMIDIHelper(), ParameterDescriptors::kNoMidiHelper);
}

// The host parameter read before the check stays registered after the failure. Whether a content
// is usable must therefore be taken from the result, not from a registry that has entries; the
// absent helpers are the other sign.
TEST_F(ContentReading, FailedMandatoryCheckKeepsHostParamsWithoutHelpers)
{
    EXPECT_EQ(Read(kContentDir / "broken" / "internal-five.xml"), 3);
    EXPECT_EQ(Params().VstParamCount(), 1u);
    EXPECT_EQ(Params().FirstMIDIHelper(), ParameterDescriptors::kNoMidiHelper);
}
}  // namespace
