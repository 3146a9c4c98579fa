/*
 * Checks how a folder tree becomes a PresetList, and how sets of banks, types and names are drawn
 * from a list of ids. GetPresetList walks kind/bank/name below the root and adds to the list it is
 * given, without clearing it. Bank and name come from the path, while type, factory flag and
 * values come from the archive in the file. Scan results arrive in directory order, so the tests
 * sort before they compare.
 */
#include "Preset/PresetArchive.h"
#include "Preset/PresetFolder.h"

#include "PresetTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

using namespace Velmara::JuceVelmaraLib;
using tavrin::test::MakePreset;
using tavrin::test::TempDir;
using tavrin::test::WriteFile;
namespace stdfs = std::filesystem;

namespace
{
// Puts an archive at a path chosen by the test. SaveToFile derives the path from the id, so it
// could not create files that are misplaced or that disagree with their content.
void WritePreset(const stdfs::path& file, const PresetData& preset)
{
    WriteFile(file, PresetArchiveText(preset));
}

// Returns a vector rather than a set, so a preset that was added twice still makes the comparison
// fail.
std::vector<PresetDataId> SortedIds(const PresetList& list)
{
    std::vector<PresetDataId> ids = list.GetListIds();
    std::sort(ids.begin(), ids.end());
    return ids;
}
}  // namespace

TEST(PresetFolder, ScanReadsLevelThreeFilesOnly)
{
    tavrin::test::PresetLogCapture log;
    TempDir root;
    PresetData pad = MakePreset("Pad", "Soft", "Keys");
    pad.mVstValues["Cutoff"] = 0.25f;
    WritePreset(root.path() / "User/Soft/Pad", pad);
    WriteFile(root.path() / "User/Soft/.DS_Store", "Bud1\x00\x00\x00\x01 not a preset");
    WritePreset(root.path() / "User/Loose", MakePreset("Loose", "User"));           // level 1: ignored
    WritePreset(root.path() / "TopLevel", MakePreset("TopLevel", ""));              // in the root: ignored
    WritePreset(root.path() / "User/Soft/Deeper/Deep", MakePreset("Deep", "Soft"));  // level 4: ignored
    // The archive names another preset, bank and kind: the tree decides name and bank only.
    WritePreset(root.path() / "User/Hard/Mismatch", MakePreset("Other", "Elsewhere", "Bass", true));
    // The first folder need not be User or Factory: this preset is found below "Anything" and
    // keeps the factory flag of its archive.
    WritePreset(root.path() / "Anything/Bank/Lead", MakePreset("Lead", "Bank", "Leads", true));
    // A complete, readable archive under a temporary name. It is missing from the expected ids, so
    // the scan must skip it because of its name.
    WritePreset(root.path() / "User/Soft/.tavrin-save-1234-5678-9abc.tmp", MakePreset("Tmp", "Soft"));

    PresetList list;
    // This preset has no file. It must still be in the list after the scan, which shows that
    // scanning only adds.
    list.Insert(MakePreset("Kept", "Before"));
    GetPresetList(root.str(), list);

    // Mismatch takes its name and the bank Hard from the path, but Bass and the factory flag from
    // the archive, whose own name and bank were Other and Elsewhere.
    const std::vector<PresetDataId> expected = {
        {"Kept", "Before", "Unknown", false},
        {"Pad", "Soft", "Keys", false},
        {"Lead", "Bank", "Leads", true},
        {"Mismatch", "Hard", "Bass", true},
    };
    std::vector<PresetDataId> sortedExpected = expected;
    std::sort(sortedExpected.begin(), sortedExpected.end());
    EXPECT_EQ(SortedIds(list), sortedExpected);
    PresetData found;
    ASSERT_TRUE(list.FindPresetInBank("Soft", "Pad", found));
    // Compares the whole preset, so the Cutoff value must have been read as well as the id.
    EXPECT_EQ(found, pad);
    EXPECT_TRUE(log.Saw("Invalid preset : could not read data Soft .DS_Store"));
    EXPECT_TRUE(log.Saw("+ preset Pad in bank Soft from file " + (root.path() / "User/Soft/Pad").string()));
}

TEST(PresetFolder, MissingRootAddsNothing)
{
    TempDir dir;
    PresetList list;
    GetPresetList((dir.path() / "none").string(), list);
    // A plain file used as root behaves like a missing folder: the list stays empty.
    WriteFile(dir.path() / "file", "x");
    GetPresetList((dir.path() / "file").string(), list);
    EXPECT_TRUE(list.mPresets.empty());
}

TEST(PresetFolder, SavedPresetsScanBackEqual)
{
    TempDir root;
    PresetData a = MakePreset("A b", "Bank 1", "T", true);
    a.mInternalValues["k"] = "v w";
    PresetData b = MakePreset("B", "Bank 2");
    b.mVstValues["x"] = 0.124053404f;
    ASSERT_TRUE(a.SaveToFile(root.str()));
    ASSERT_TRUE(b.SaveToFile(root.str()));
    PresetList list;
    GetPresetList(root.str(), list);
    list.Sort(false);
    // The user preset b comes first although its bank, Bank 2, sorts after Bank 1, because user
    // presets come before factory presets.
    EXPECT_EQ(list.mPresets, (std::vector<PresetData>{b, a}));
}

// The second argument limits the result to user presets. Mixed stays because p3 is a user preset,
// while "Factory only" drops out. Keys and keys count as two types, and only keys has a user
// preset. The name p1 stays through its user copy in bank b.
TEST(PresetFolder, BankTypeAndNameSets)
{
    const std::vector<PresetDataId> ids = {
        {"p1", "Factory only", "Bass", true}, {"p2", "Mixed", "Keys", true}, {"p3", "Mixed", "Pads", false},
        {"p1", "b", "keys", false},
    };
    EXPECT_EQ(GetBanksFromList(ids, false), (std::set<std::string>{"Factory only", "Mixed", "b"}));
    EXPECT_EQ(GetBanksFromList(ids, true), (std::set<std::string>{"Mixed", "b"}));
    EXPECT_EQ(GetTypesFromList(ids, false), (std::set<std::string>{"Bass", "Keys", "Pads", "keys"}));
    EXPECT_EQ(GetTypesFromList(ids, true), (std::set<std::string>{"Pads", "keys"}));
    EXPECT_EQ(GetPresetsFromList(ids, true), (std::set<std::string>{"p1", "p3"}));
}

TEST(PresetFolder, PathOrderIsByteWise)
{
    using boost::filesystem::path;
    // The operator is called by its full name because the path class has a comparison of its own,
    // which the plain < could pick. A path sorts before a longer one that it begins, "B" (0x42)
    // before "a" (0x61), and equal paths are not less than each other.
    EXPECT_TRUE(Velmara::JuceVelmaraLib::operator<(path("a/b"), path("a/b/c")));
    EXPECT_TRUE(Velmara::JuceVelmaraLib::operator<(path("B"), path("a")));
    EXPECT_FALSE(Velmara::JuceVelmaraLib::operator<(path("a"), path("a")));
}
