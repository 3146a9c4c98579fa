// Every content fixture, read serially and on the block pool, gives the registries and the
// "description" records kept in data/content/dumps: a change of the reader that alters one
// descriptor field, one record or the order of records shows here.
// TAVRIN_WRITE_CONTENT_DUMPS=1 makes the serial row (ContentDump.*/1) write the dumps from the
// current reader first (after a deliberate change of behaviour; review the difference before
// committing it).
#include "LogCapture.h"

#include "VelmaraProcessor/ContentLoader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

using namespace Velmara::WrapperLib;
namespace fs = std::filesystem;

namespace
{
// Fixtures lists directories without descending, so the dumps and the broken files, both below
// kContentDir, are not taken for plain content fixtures.
const fs::path kSourceDir = TAVRIN_SOURCE_DIR;
const fs::path kContentDir = fs::path(TAVRIN_TEST_DATA_DIR) / "content";
const fs::path kDumpDir = kContentDir / "dumps";

// Nine significant digits tell any two different floats apart, so a change in the last bit of a
// value shows: 0.1f gives 0.100000001.
std::string Float(float value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
    return text;
}

// Xors each byte in and then multiplies modulo 2^64, so the order of the bytes counts as well as
// their values. The results stand in the kept dumps: another constant here would make them differ
// without any change of the reader.
uint64_t Fnv(std::string const& text)
{
    uint64_t hash = 1469598103934665603ull;
    // Unsigned, so that a byte above 0x7F enters as 128 to 255; a signed char would be
    // sign-extended and flip the upper bits of the hash too.
    for (unsigned char c : text)
        hash = (hash ^ c) * 1099511628211ull;
    return hash;
}

// A float is written out, readable in a difference. Other data appears as type, size and hash,
// which keeps the line short and still shows a changed byte.
std::string Value(ParamValue const& value)
{
    if (value.IsFloat())
        return "float " + Float(value.GetFloat());
    std::ostringstream text;
    // Built from pointer and size, so that zero bytes inside the data are hashed instead of ending
    // the string.
    text << "type " << value.GetType() << " bytes " << value.GetDataSize() << " fnv "
         << Fnv(std::string(static_cast<const char*>(value.GetData()), value.GetDataSize()));
    return text.str();
}

// Every field of one descriptor, and the id its name maps to.
std::string Line(uint32_t id, ParameterDescriptor const& d)
{
    ParameterDescriptors const& registry = *ParameterDescriptors::getInstance();
    std::ostringstream text;
    uint32_t mapped = 0;
    // Looked up by name although the id is known: a name that leads to another descriptor, or to
    // none ("-"), shows as a map that does not fit the id.
    bool const named = registry.FindParamId(d.mName, mapped);
    // The id is hexadecimal and the map decimal: the first internal parameter's line starts with
    // 80000000 and, if its name is found, has map=2147483648.
    text << std::hex << id << std::dec << " name=[" << d.mName << "] map=" << (named ? std::to_string(mapped) : "-")
         << " assignable=" << d.mMidiAssignable << " discrete=" << d.mDiscrete << " items=[";
    for (size_t i = 0; i < d.mItemTexts.size(); ++i)
        text << (i ? "|" : "") << d.mItemTexts[i];
    text << "] values=[";
    for (size_t i = 0; i < d.mDiscreteProcessorValues.size(); ++i)
        text << (i ? "," : "") << d.mDiscreteProcessorValues[i];
    text << "] default=" << Value(d.mDefaultValue) << " resetable=" << d.mResetable
         << " reset=" << Float(d.mResetValue) << " vstflags=" << d.mVstFlags << " unit=" << d.mUnit << "["
         << d.mUnitText << "] mapping=" << d.mMapping.GetTag() << "," << Float(d.mMapping.GetMin()) << ","
         << Float(d.mMapping.GetMax()) << "," << d.mMapping.GetPrecision() << "," << d.mMapping.GetFineTunePrecision()
         << " single=" << d.mSingleId << " unitid=" << d.mVstUnitId << " flags=" << d.mFlags
         << " processor=" << d.mProcessorId << " engine=[" << d.mProcessorParamName << "]"
         << " index=" << d.mProcessorParamIndex << " unbound=" << d.mNoProcessorParam << "\n";
    return text.str();
}

// The records without time and thread, the file's path and the reader's line numbers.
std::string Records(std::string const& log, std::string const& path)
{
    static std::regex const location(R"(\(([^()\n]*/)?([^/()\n]+::Line )[0-9]+\))");
    std::string out;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);)
    {
        // Only the first line of a record has the tag; the further lines of a message with line
        // breaks are kept as they are.
        if (line.rfind("[LOG]", 0) == 0)
        {
            // "[LOG] time | thread | category | level | message"
            size_t const thread = line.find(" | ");
            // The second separator ends the thread field, and the cut keeps it: "[LOG] 12:00 |
            // 0x7f | description | INFO | text" becomes "[LOG] | description | INFO | text".
            size_t const category = thread == std::string::npos ? thread : line.find(" | ", thread + 3);
            line = "[LOG]" + (category == std::string::npos ? line : line.substr(category));
        }
        // Each reading has a temporary path of its own, which would differ from run to run. The
        // path must not be empty: find would match at 0 each time and the loop would not end.
        for (size_t at; (at = line.find(path)) != std::string::npos;)
            line.replace(at, path.size(), "<file>");
        out += std::regex_replace(line, location, "($2#)") + "\n";
    }
    return out;
}

// Must run before the registries are destroyed again, since it takes everything but the result and
// the records from them. The order of the sections is part of the kept dumps.
std::string Dump(int result, std::string const& log, std::string const& path)
{
    ParameterDescriptors const& registry = *ParameterDescriptors::getInstance();
    std::ostringstream text;
    text << "result " << result << "\n" << ProcessorDescriptors::getInstance()->toString();
    uint32_t const helpers = registry.FirstMIDIHelper();
    std::string helperLines;
    for (uint32_t id = 0; id < registry.VstParamCount(); ++id)
    {
        std::string const line = Line(id, registry.GetDescriptor(id));
        // The first helper is still written in full, as a sample of them; the rest go into one
        // hash. With the first helper at id 1, ids 0 and 1 are written and those from 2 on are
        // hashed. Without helpers every line is written.
        if (helpers != ParameterDescriptors::kNoMidiHelper && id > helpers)
            helperLines += line;
        else
            text << line;
    }
    text << "helpers after the first " << registry.VstParamCount() - std::min(registry.VstParamCount(), helpers + 1)
         << " fnv " << Fnv(helperLines) << "\n";
    // Internal ids are the index with the top bit set, so index 8 is 0x80000008.
    for (uint32_t i = 0; i < registry.InternalParamCount(); ++i)
        text << Line(0x80000000u | i, registry.GetDescriptor(0x80000000u | i));
    text << "names " << registry.NameCount() << "\n";
    for (auto const& [controller, id] : registry.ReservedMidiControllers())
        text << "reserved " << controller << " -> " << id << "\n";
    text << "first helper " << helpers << "\n" << Records(log, path);
    return text.str();
}

// 8 parts x 250 voices x 4 params with items, curves and flags: enough work for the pool.
std::string GeneratedContent()
{
    // Gives 1 + 8 x (1 + 250 x 4) = 8009 host parameters before the helpers. Level has the id 0
    // within its part, while the others take the next free one.
    std::string text = "<?xml version=\"1.0\"?>\n<rootnode version=\"1.2.3\">\n"
                       "<processor instance=\"engine\" libname=\"synth\" libpath=\"Engines\"/>\n"
                       "<item_list name=\"Waves\"><item text=\"Sine\"/><item text=\"Saw\"/></item_list>\n<vst>\n"
                       "<param name=\"Master\" processor_instance=\"engine\" paramid=\"next\"/>\n"
                       "<block name=\"Part\" paramid=\"next\" nbblock=\"8\">\n"
                       "<param name=\"Level\" processor_instance=\"engine\" paramid=\"0\" singleid=\"IDX_Part\"/>\n"
                       "<block name=\"Voice\" paramid=\"next\" nbblock=\"250\">\n"
                       "<param name=\"Cutoff\" processor_instance=\"engine\" processor_paramname=\"cutoff\" "
                       "paramid=\"next\" defaultvalnorm=\"0.25\" mapping=\"Exp\" mapping-min=\"20\" "
                       "mapping-max=\"20000\" unit=\"Hz\" savedinpreffile=\"1\"/>\n"
                       "<param name=\"Wave\" processor_instance=\"engine\" processor_paramname=\"wave\" "
                       "paramid=\"next\" default_item=\"1\"><item_list name=\"Waves\"/></param>\n"
                       "<param name=\"Mode\" processor_instance=\"engine\" paramid=\"next\">"
                       "<item text=\"A\"/><item text=\"B\" processorvalue=\"7\"/><item from=\"1\" to=\"3\" "
                       "text=\"V\"/></param>\n"
                       "<param name=\"Mute\" processor_instance=\"engine\" paramid=\"next\" notsetmodified=\"1\" "
                       "bypass=\"1\" resetable=\"1\" resetvalnorm=\"0.1\" vstunitid=\"3\"/>\n"
                       "</block>\n</block>\n</vst>\n<internal>\n";
    char const* const mandatory[] = {"PluginEnabled", "MIDI Assign", "CurrentParamIdSelectedForMidiCCAssignment",
                                     "MIDI Channel", "ParamIdMidiAssignmentChanged", "CPU"};
    // Index 4 is ParamIdMidiAssignmentChanged, which the reader refuses unless it has its flag;
    // the assignment-changed-flags row in ContentLoaderTest.cpp covers that.
    for (int i = 0; i < 6; ++i)
        text += std::string("<param name=\"") + mandatory[i] + "\" processor_instance=\"engine\" paramid=\"next\"" +
                (i == 4 ? " notsetmodified=\"1\" transmittedtoprocessor=\"0\"" : "") + "/>\n";
    return text + "<param name=\"Blob\" processor_instance=\"engine\" paramid=\"next\" datasize=\"16\" "
                  "datatype=\"raw\"/>\n</internal>\n</rootnode>\n";
}

// A large dump kept as its head, its tail and the hash of the whole.
std::string Condensed(std::string const& dump)
{
    std::vector<std::string> lines;
    std::istringstream in(dump);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    std::ostringstream text;
    text << "lines " << lines.size() << " fnv " << Fnv(dump) << "\n";
    // The sum avoids size() - 20, which would wrap round for a dump of fewer than 20 lines. Up to
    // 60 lines all are kept; of 100 lines, 0 to 39 and 80 to 99.
    for (size_t i = 0; i < lines.size(); ++i)
        if (i < 40 || i + 20 >= lines.size())
            text << lines[i] << "\n";
    return text.str();
}

struct Fixture
{
    std::string dump;  // name of the dump file
    fs::path file;     // empty: generated
};

std::vector<Fixture> Fixtures()
{
    std::vector<Fixture> fixtures;
    // The prefix keeps files of the same name in different directories from sharing one dump.
    auto const add = [&](std::string const& prefix, fs::path const& dir) {
        std::vector<fs::path> files;
        for (auto const& entry : fs::directory_iterator(dir))
            if (entry.path().extension() == ".xml")
                files.push_back(entry.path());
        // A directory iterator gives no defined order; sorted, the failures come in the same order
        // on each machine.
        std::sort(files.begin(), files.end());
        for (fs::path const& file : files)
            fixtures.push_back({prefix + file.stem().string(), file});
    };
    add("", kContentDir);
    add("broken-", kContentDir / "broken");
    add("fuzz-", kSourceDir / "fuzz" / "corpus" / "content");
    fixtures.push_back({"example-Tavrin", kSourceDir / "examples" / "tavrin" / "Tavrin.xml"});
    fixtures.push_back({"missing", kContentDir / "no-such-file.xml"});
    fixtures.push_back({"generated-blocks", fs::path()});
    return fixtures;
}

// The parameter is the thread count given to ContentLoader. Both registries are process-wide
// singletons, so they are destroyed around each test to keep one reading out of the next.
class ContentDump : public ::testing::TestWithParam<unsigned>
{
protected:
    void SetUp() override
    {
        ParameterDescriptors::destroyInstance();
        ProcessorDescriptors::destroyInstance();
    }
    void TearDown() override
    {
        ParameterDescriptors::destroyInstance();
        ProcessorDescriptors::destroyInstance();
    }

    std::string Read(Fixture const& fixture, size_t& poolThreads)
    {
        // One test reads all the fixtures, so the registries must be emptied here as well, not
        // only between tests.
        SetUp();
        fs::path const copy = mDir.path() / ("content" + std::to_string(mReads++) + ".xml");
        // A fixture file that does not exist gets no copy: the loader is then given a path with
        // nothing behind it, which is what the "missing" fixture is for.
        if (fixture.file.empty())
            tavrin::test::WriteFile(copy, GeneratedContent());
        else if (fs::exists(fixture.file))
            fs::copy_file(fixture.file, copy);
        // Opened before the reading, or its records would be lost.
        LogCapture log({"description"});
        // The pool from 256 pairs of work on, so that the generated blocks spread over it.
        ContentLoader loader(GetParam(), 256);
        int const result = loader.CheckAndGetContent(copy.string());
        poolThreads = loader.PoolThreads();
        return Dump(result, log.Text(), copy.string());
    }

    tavrin::test::TempDir mDir;
    int mReads = 0;
};

TEST_P(ContentDump, EveryFixtureGivesItsKeptDump)
{
    // Only the presence of the variable counts; a value of 0 also turns writing on.
    bool const write = std::getenv("TAVRIN_WRITE_CONTENT_DUMPS") != nullptr;
    std::vector<Fixture> const fixtures = Fixtures();
    // A wrong directory or a lost set of files would otherwise leave a short list that passes.
    ASSERT_GT(fixtures.size(), 50u);
    for (Fixture const& fixture : fixtures)
    {
        size_t poolThreads = 0;
        std::string const dump = fixture.file.empty() ? Condensed(Read(fixture, poolThreads)) : Read(fixture, poolThreads);
        fs::path const kept = kDumpDir / (fixture.dump + ".dump");
        // Just one row writes, so the rows with 4 threads and the core count are still compared
        // with what the serial reading wrote.
        if (write && GetParam() == 1)
        {
            fs::create_directories(kDumpDir);
            tavrin::test::WriteFile(kept, dump);
        }
        // A missing dump ends the test at once, while a differing one is reported and the
        // remaining fixtures are still read.
        ASSERT_TRUE(fs::exists(kept)) << kept;
        std::string const expected = tavrin::test::ReadFile(kept);
        if (dump == expected)
            continue;
        // The first differing line tells more than two whole dumps.
        std::istringstream got(dump), want(expected);
        std::string a, b;
        int line = 1;
        // Counts the equal lines, starting from 1. If one dump is the beginning of the other, the
        // number is one past the last common line.
        while (std::getline(got, a) && std::getline(want, b) && a == b)
            ++line;
        ADD_FAILURE() << fixture.dump << " differs at line " << line << "\n got: " << a << "\nkept: " << b;
    }
}

// Guards the comparison above: if the generated blocks were read serially in every row, equal
// dumps would say nothing about the pool.
TEST_P(ContentDump, GeneratedBlocksUseThePoolWhenThreadsAreGiven)
{
    size_t poolThreads = 0;
    Read({"generated-blocks", fs::path()}, poolThreads);
    if (GetParam() == 1)
        EXPECT_EQ(poolThreads, 0u);
    else
        EXPECT_GE(poolThreads, 1u);
}

// One thread reads serially; 4 and the core count (0) read the generated blocks on the pool.
// The default threshold reads every fixture serially; the serial row shows that reading.
INSTANTIATE_TEST_SUITE_P(Threads, ContentDump, ::testing::Values(1u, 4u, 0u));
}  // namespace
