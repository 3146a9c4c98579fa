/*
 * Checks how named MIDI configurations are saved, loaded, merged, renamed as current and deleted.
 * Most tests use Configs, where only the configuration operations do anything, and write into a
 * temporary folder of their own; MakeConfig supplies entries with known numbers. The last test
 * starts a whole controller on a prepared file, because only a controller knows which parameter
 * ids may be assigned.
 */
#include "ControllerTestSupport.h"
#include "MidiConfigSupport.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace controllertest;

namespace
{
using midiconfigtest::Configs;

// Fills one entry with plain settings, one with each field away from its usual value, and one that
// is in use without a parameter. The second gets the next id, so 20 yields parameters 20 and 21.
MidiAssignmentConfig MakeConfig(std::string const& name, int paramId)
{
    MidiAssignmentConfig config;
    config.SetName(name);
    MidiAssignment* entry = config.GetEntry(7, 0);
    *entry = MidiAssignment{1, paramId, 0, 0, 127};
    entry = config.GetEntry(129, 15);
    *entry = MidiAssignment{1, paramId + 1, 1, 13, 100};
    // In use without a parameter: never written.
    *config.GetEntry(0, 3) = MidiAssignment{1, -1, 0, 0, 127};
    return config;
}
}  // namespace

TEST(MidiConfig, SaveAndLoadKeepEveryWrittenField)
{
    tavrin::test::TempDir dir;
    std::string const path = (dir.path() / "plugin.prefmidi.xml").string();
    Configs saved;
    saved.UpdateOrCreateMidiConfigWithName("Live", MakeConfig("Live", 10));
    saved.UpdateOrCreateMidiConfigWithName("Studio", MakeConfig("Studio", 20));
    // The current name is what the file keeps as its default configuration, and what a later load
    // makes current again.
    saved.SetCurrentMidiConfigName("Studio");
    ASSERT_TRUE(saved.SaveMIDIConfigs(path, ""));

    std::string const text = tavrin::test::ReadFile(path);
    EXPECT_NE(text.find("<?xml version=\"1.0\" encoding=\"utf-8\"?>"), std::string::npos);
    EXPECT_NE(text.find("<defaultmidiconfig name=\"Studio\"/>"), std::string::npos);
    // Limits are held as 0 to 127 but written as fractions with six decimals: 13 / 127 is 0.102362
    // and 100 / 127 is 0.787402. The id is 20 + 1.
    EXPECT_NE(text.find("<assignment controller=\"129\" channel=\"15\" paramid=\"21\" min=\"0.102362\" "
                        "max=\"0.787402\" isrelative=\"1\"/>"),
              std::string::npos)
        << text;
    // Channel 3 occurs only in the entry without a parameter, so finding no such text proves that
    // entry was left out.
    EXPECT_EQ(text.find("channel=\"3\""), std::string::npos);

    Configs loaded;
    ASSERT_TRUE(loaded.LoadMIDIConfigs(path));
    EXPECT_EQ(loaded.GetMidiConfigNameList(), (std::vector<std::string>{"Live", "Studio"}));
    EXPECT_EQ(loaded.GetCurrentMidiConfigName(), "Studio");
    // The entry that is not written cannot come back from the file, so it is reset to the default
    // before the whole configurations are compared.
    MidiAssignmentConfig expected = MakeConfig("Studio", 20);
    *expected.GetEntry(0, 3) = MidiAssignment{};
    EXPECT_TRUE(loaded.GetCurrentMidiConfig() == expected);
}

TEST(MidiConfig, UserCopyReplacesFactoryConfigsInPlaceAndAppendsNewOnes)
{
    tavrin::test::TempDir dir;
    std::string const factory = (dir.path() / "factory.xml").string();
    std::string const user = (dir.path() / "user.xml").string();
    Configs writer;
    writer.UpdateOrCreateMidiConfigWithName("A", MakeConfig("A", 1));
    writer.UpdateOrCreateMidiConfigWithName("B", MakeConfig("B", 2));
    writer.SetCurrentMidiConfigName("A");
    ASSERT_TRUE(writer.SaveMIDIConfigs(factory, ""));
    Configs userWriter;
    // C is added before B on purpose: the merged list A, B, C then shows that B kept its old place
    // and C went to the end, whatever the order in the user file.
    userWriter.UpdateOrCreateMidiConfigWithName("C", MakeConfig("C", 3));
    userWriter.UpdateOrCreateMidiConfigWithName("B", MakeConfig("B", 30));
    userWriter.SetCurrentMidiConfigName("B");
    ASSERT_TRUE(userWriter.SaveMIDIConfigs(user, ""));

    Configs merged;
    ASSERT_TRUE(merged.LoadMIDIConfigs(factory));
    // The order of the loads decides who wins. The second one turns B's parameter 2 into 30 and
    // moves the current name from A to B, while A stays as the factory file had it.
    ASSERT_TRUE(merged.LoadMIDIConfigs(user));
    EXPECT_EQ(merged.GetMidiConfigNameList(), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(merged.GetCurrentMidiConfigName(), "B");
    EXPECT_EQ(merged.GetCurrentMidiConfig().GetEntry(7, 0)->mParamId, 30);
    EXPECT_EQ(merged.GetMidiConfigWithName("A").GetEntry(7, 0)->mParamId, 1);
}

TEST(MidiConfig, BrokenFilesFailAndKeepWhatWasTaken)
{
    tavrin::test::TempDir dir;
    // One file body and the state expected after loading it into a manager that already holds
    // "Old".
    struct Case
    {
        char const* body;
        size_t configs;        // held after the load (one was held before)
        char const* current;   // current name after the load
    };
    Case const cases[] = {
        // No name on the second configuration: the first one is taken, the current name stays.
        {"<midiconfig name=\"X\"/><midiconfig/><defaultmidiconfig name=\"X\"/>", 2, "Old"},
        // No defaultmidiconfig: configurations taken, the current name stays.
        {"<midiconfig name=\"X\"/>", 2, "Old"},
        // A default naming no configuration leaves none current.
        {"<defaultmidiconfig name=\"Nothing\"/>", 1, ""},
    };
    for (Case const& c : cases)
    {
        std::string const path = (dir.path() / "file.xml").string();
        tavrin::test::WriteFile(path, std::string("<?xml version=\"1.0\"?><rootnode>") + c.body + "</rootnode>");
        // A new manager for each case, so the counts start from "Old" alone: 2 means that X was
        // taken as well, 1 that nothing was added.
        Configs configs;
        configs.UpdateOrCreateMidiConfigWithName("Old", MakeConfig("Old", 1));
        configs.SetCurrentMidiConfigName("Old");
        // A load reports success only with a default element present and no nameless
        // configuration. The first body fails on the nameless one and the second on the missing
        // default; the third succeeds, although its default names a configuration that does not
        // exist.
        bool const complete = std::string(c.body).find("defaultmidiconfig") != std::string::npos
                              && std::string(c.body).find("<midiconfig/>") == std::string::npos;
        EXPECT_EQ(configs.LoadMIDIConfigs(path), complete) << c.body;
        EXPECT_EQ(configs.GetMidiConfigNb(), c.configs) << c.body;
        EXPECT_EQ(configs.GetCurrentMidiConfigName(), c.current) << c.body;
    }

    LogCapture log({"midi", "description"});
    Configs configs;
    tavrin::test::WriteFile(dir.path() / "bad.xml", "<rootnode><midiconfig");
    // XML that breaks off and a file that does not exist both have to fail. The log is read once
    // after the two loads, so it does not tell which of them wrote the message.
    EXPECT_FALSE(configs.LoadMIDIConfigs((dir.path() / "bad.xml").string()));
    EXPECT_FALSE(configs.LoadMIDIConfigs((dir.path() / "missing.xml").string()));
    EXPECT_NE(log.Text().find(" Error on opening XML file : filename_plug_prefmidi = "), std::string::npos);
}

TEST(MidiConfig, SaveWithFilterAndFailedSaveKeepsTheOldFile)
{
    tavrin::test::TempDir dir;
    std::string const path = (dir.path() / "export.xml").string();
    Configs configs;
    configs.UpdateOrCreateMidiConfigWithName("Live", MakeConfig("Live", 1));
    configs.SetCurrentMidiConfigName("Live");
    // The filter matches no configuration name. The save still succeeds and writes the default
    // element, just without configurations.
    ASSERT_TRUE(configs.SaveMIDIConfigs(path, "Nobody"));
    std::string const onlyDefault = tavrin::test::ReadFile(path);
    // The opening bracket matters: without it the search would also hit the name inside
    // "<defaultmidiconfig".
    EXPECT_EQ(onlyDefault.find("<midiconfig"), std::string::npos);
    EXPECT_NE(onlyDefault.find("defaultmidiconfig"), std::string::npos);

    // A save that cannot complete (its folder is gone) fails and logs.
    LogCapture log({"midi"});
    // The folder "gone" is not created, so no file can be opened there.
    EXPECT_FALSE(configs.SaveMIDIConfigs((dir.path() / "gone" / "x.xml").string(), ""));
    EXPECT_NE(log.Text().find(" Failed to save midi config pref on file "), std::string::npos);
    // A save refused half-way (the target is a folder) leaves what is there.
    std::filesystem::create_directories(dir.path() / "folder.xml" / "keep");
    // The folder has content, so an attempt to clear the way for the file would show in the loss
    // of "keep".
    EXPECT_FALSE(configs.SaveMIDIConfigs((dir.path() / "folder.xml").string(), ""));
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "folder.xml" / "keep"));
    // The earlier export is still byte for byte what it was after the two failed saves.
    EXPECT_EQ(tavrin::test::ReadFile(path), onlyDefault);
}

TEST(MidiConfig, NamesDeleteAndCurrent)
{
    Configs configs;
    MidiAssignmentConfig longName;
    longName.SetName(std::string(200, 'n'));
    // A name is cut to 127 characters, here from 200.
    EXPECT_EQ(longName.GetName().size(), 127u);

    for (char const* name : {"A", "B", "C"})
        configs.UpdateOrCreateMidiConfigWithName(name, MakeConfig(name, 1));
    // Choosing a name that does not exist leaves no configuration current instead of keeping the
    // previous one.
    configs.SetCurrentMidiConfigName("b");  // case counts
    EXPECT_EQ(configs.GetCurrentMidiConfigName(), "");
    configs.SetCurrentMidiConfigName("B");
    // When the current configuration is deleted, the one that moves into its place becomes
    // current: B at index 1 goes and C follows.
    configs.DeleteMidiConfigWithName("B");
    EXPECT_EQ(configs.GetCurrentMidiConfigName(), "C");
    configs.DeleteMidiConfigWithName("C");
    // The last one deleted while current: the name stays, the configuration is the empty one.
    EXPECT_EQ(configs.GetCurrentMidiConfigName(), "C");
    EXPECT_EQ(configs.GetCurrentMidiConfig().GetName(), "");
    EXPECT_EQ(configs.GetMidiConfigIndexWithName("A"), 0);
    // C is gone from the list even though its name is still reported as the current one.
    EXPECT_EQ(configs.GetMidiConfigIndexWithName("C"), -1);

    // Out of range: no entry (the failed check is logged in "internal").
    EXPECT_EQ(configs.GetCurrentMidiConfig().GetEntry(130, 0), nullptr);
    // Controllers run from 0 to 129 and channels from 0 to 15, so 130, 16 and -1 are the nearest
    // values outside.
    EXPECT_EQ(configs.GetCurrentMidiConfig().GetEntry(0, 16), nullptr);
    EXPECT_EQ(configs.GetCurrentMidiConfig().GetEntry(-1, 0), nullptr);
}

TEST(MidiConfig, ControllerKeepsOnlyEntriesNamingAssignableHostParameters)
{
    ControllerFixture fixture;
    // The file has to be in place before Start, which loads it; the log capture is opened before
    // Start too, as the refusals are written during that load.
    std::filesystem::copy_file(std::filesystem::path(TAVRIN_TEST_DATA_DIR) / "prefmidi_bad_entries.xml",
                               fixture.FactoryMidiFile());
    LogCapture log({"midi"});
    ASSERT_EQ(fixture.Start(), Steinberg::kResultOk);
    BaseController& c = *fixture.controller;
    MidiAssignmentConfig const& live = c.GetCurrentMidiConfig();
    ASSERT_EQ(c.GetCurrentMidiConfigName(), "Live");

    // The position of an entry and the fields it should have after the load. A refused entry must
    // look untouched: not in use, parameter -1 and zeros.
    struct Expect
    {
        int cc, channel;
        int inUse, paramId, relative, min, max;
    };
    Expect const kept[] = {
        {1, 0, 1, 0, 0, 0, 127},
        {8, 1, 1, 1, 1, 0, 127},     // min -0.5, max 2: limited
        {9, 1, 1, 2, 0, 64, 127},    // min 0.5 rounds half away from zero; max "nan" counts as missing
        {129, 15, 1, 3, 0, 32, 95},  // pitch bend keeps its entry
        {3, 0, 0, -1, 0, 0, 0},      // internal parameter
        {4, 0, 0, -1, 0, 0, 0},      // MIDI controller helper
        {5, 0, 0, -1, 0, 0, 0},      // not MIDI-assignable
        {6, 0, 0, -1, 0, 0, 0},      // no such parameter
        {7, 0, 0, -1, 0, 0, 0},      // paramid is no number
    };
    for (Expect const& e : kept)
    {
        MidiAssignment const* entry = live.GetEntry(e.cc, e.channel);
        // Stops the test here, as the checks below dereference the entry.
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->mInUse, e.inUse) << e.cc;
        EXPECT_EQ(entry->mParamId, e.paramId) << e.cc;
        EXPECT_EQ(entry->mRelative, e.relative) << e.cc;
        EXPECT_EQ(entry->mMin, e.min) << e.cc;
        EXPECT_EQ(entry->mMax, e.max) << e.cc;
    }
    // Counts over the whole table, so an entry accepted at a position not listed above is noticed
    // too. The four are the first four rows.
    int used = 0;
    for (int i = 0; i < MidiAssignmentConfig::kNbAssignableControllers; ++i)
        used += live.EntryAt(i).mInUse;
    EXPECT_EQ(used, 4);
    std::string const text = log.Text();
    // The id is printed as a signed number: -2147483644 is 0x80000004, an internal parameter.
    EXPECT_NE(text.find("param id -2147483644 is not a MIDI assignable parameter"), std::string::npos);
    EXPECT_NE(text.find("param id 99999 is not a MIDI assignable parameter"), std::string::npos);
}
