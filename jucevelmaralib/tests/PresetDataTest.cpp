/*
 * Checks preset ids and presets as values (text form, order, equality) and then as files below a
 * temporary root. A preset's path is the root, then Factory or User, then bank and name, and both
 * SaveToFile and DeleteFile work from it. Saving compares what it wrote with the preset before the
 * old file is replaced, so the file tests depend on the equality rules tested earlier. FilesBelow
 * lists what is on disk after a call, which also reveals leftover temporary files.
 */
#include "Preset/PresetArchive.h"
#include "Preset/PresetData.h"

#include "PresetTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>

using namespace Velmara::JuceVelmaraLib;
using tavrin::test::MakePreset;
using tavrin::test::ReadFile;
using tavrin::test::TempDir;
using tavrin::test::WriteFile;
namespace stdfs = std::filesystem;

namespace
{
// Lists files as paths relative to the root, such as "User/B/P". Sorting is needed because
// directory iteration has no fixed order. Folders are left out, so an empty folder does not show
// up in the result.
std::vector<std::string> FilesBelow(const stdfs::path& root)
{
    std::vector<std::string> files;
    for (const auto& entry : stdfs::recursive_directory_iterator(root))
        if (!entry.is_directory())
            files.push_back(stdfs::relative(entry.path(), root).string());
    std::sort(files.begin(), files.end());
    return files;
}
}  // namespace

TEST(PresetDataId, NewIdAndToString)
{
    // A new id is a user id with empty name and bank and the type Unknown. The empty parts still
    // keep their labels, which is why two spaces follow "p :" and "b :".
    EXPECT_EQ(PresetDataId().ToString(), "p :  b :  t : Unknown (User)");
    EXPECT_EQ(PresetDataId("Pad", "Soft", "Keys", true).ToString(), "p : Pad b : Soft t : Keys (Factory)");
}

// The rows show which field decides: {"b", "a", "A"} comes before {"a", "a", "B"} because type
// counts before name, and {"a", "a", "B"} before {"a", "b", "A"} because bank counts before type.
// The last row starts with byte 0xC3, which as a signed char would be -61 and would sort before
// "Pad".
TEST(PresetDataId, OrderIsFactoryFlagThenBankTypeName)
{
    // Each row sorts strictly before the next.
    const std::vector<PresetDataId> sorted = {
        {"z", "Z", "Z", false},  // every user preset before any factory preset
        {"a", "a", "A", true},   {"b", "a", "A", true},  {"a", "a", "B", true},  {"a", "b", "A", true},
        {"Pad", "c", "A", true}, {"pad", "c", "A", true},  // capital first
        {"pad2", "c", "A", true},                          // a prefix sorts first
        {"\xC3\xA9", "c", "A", true},                      // bytes above 0x7F compare unsigned
    };
    // Comparing each row with each other row also covers the reverse direction and a row against
    // itself, where i < j is false. A sort needs such a strict order.
    for (std::size_t i = 0; i < sorted.size(); ++i)
        for (std::size_t j = 0; j < sorted.size(); ++j)
            EXPECT_EQ(sorted[i] < sorted[j], i < j) << i << " " << j;
}

TEST(PresetData, EqualityComparesEveryField)
{
    // The base fills both value maps and the child list, so that a change can alter an existing
    // element as well as add one.
    const auto base = [] {
        PresetData p = MakePreset("P", "B", "T");
        p.mVstValues = {{"a", 0.5f}};
        p.mInternalValues = {{"s", "x"}};
        p.mChildren = {{"C", "B", "T", false}};
        return p;
    }();
    // Each change touches one thing, so a failure names the comparison that is missing. The float
    // moves to the next representable value after 0.5, which shows that values are compared
    // without a tolerance. The added key with value 0 shows that a missing key is not the same as
    // zero.
    const std::vector<std::pair<const char*, std::function<void(PresetData&)>>> changes = {
        {"name", [](PresetData& p) { p.mId.mName = "Q"; }},
        {"factory", [](PresetData& p) { p.mId.mIsFactory = true; }},
        {"type", [](PresetData& p) { p.mId.mType = "U"; }},
        {"extra flag", [](PresetData& p) { p.mExtraFlag = true; }},
        {"extra 1", [](PresetData& p) { p.mExtra1 = 1; }},
        {"extra 2", [](PresetData& p) { p.mExtra2 = 1; }},
        {"extra 3", [](PresetData& p) { p.mExtra3 = 1; }},
        {"mode", [](PresetData& p) { p.mMode = PresetData::kModeMultiEmbedded; }},
        {"float", [](PresetData& p) { p.mVstValues["a"] = std::nextafter(0.5f, 1.f); }},
        {"extra key", [](PresetData& p) { p.mVstValues["b"] = 0; }},
        {"text", [](PresetData& p) { p.mInternalValues["s"] = "y"; }},
        {"child", [](PresetData& p) { p.mChildren[0].mBank = "X"; }},
        {"child count", [](PresetData& p) { p.mChildren.push_back({}); }},
    };
    EXPECT_EQ(base, PresetData(base));
    for (const auto& [what, change] : changes)
    {
        PresetData other = base;
        change(other);
        // Both operators are checked, because != and == must not disagree.
        EXPECT_NE(base, other) << what;
        EXPECT_FALSE(base == other) << what;
    }
}

// NaN compares unequal to itself, so a preset that holds one differs even from its own copy.
// FailedCheckKeepsTheOldFile uses this to make the check after writing fail.
TEST(PresetData, NaNNeverEqual)
{
    PresetData a = MakePreset("P", "B");
    a.mVstValues["x"] = NAN;
    EXPECT_NE(a, PresetData(a));
}

TEST(PresetData, ToStringVerboseListsChildren)
{
    PresetData p = MakePreset("M", "B", "T", true);
    p.mChildren = {{"A", "B", "T", false}, {"C", "", "Unknown", true}};
    // Each child starts with a line break and none follows the last one. A child with an empty
    // bank is still listed.
    EXPECT_EQ(p.ToStringVerbose(), "p : M b : B t : T (Factory)\n Single - p : A b : B t : T (User)"
                                   "\n Single - p : C b :  t : Unknown (Factory)");
}

TEST(PresetFile, SaveWritesTheArchiveUnderKindAndBank)
{
    TempDir root;
    PresetData p = MakePreset("Warm Pad", "Soft", "Keys", true);
    p.mVstValues["Cutoff"] = 0.124053404f;  // 8 digits would not read back
    ASSERT_TRUE(p.SaveToFile(root.str()));
    EXPECT_EQ(FilesBelow(root.path()), std::vector<std::string>{"Factory/Soft/Warm Pad"});
    EXPECT_EQ(ReadFile(root.path() / "Factory/Soft/Warm Pad"), PresetArchiveText(p));

    // Same bank and name as the factory preset above, but saved below User, so the two files do
    // not collide.
    PresetData user = MakePreset("Warm Pad", "Soft");
    ASSERT_TRUE(user.SaveToFile(root.str()));
    EXPECT_TRUE(stdfs::exists(root.path() / "User/Soft/Warm Pad"));
}

TEST(PresetFile, SaveReplacesAnExistingFile)
{
    TempDir root;
    WriteFile(root.path() / "User/B/P", "an older and much longer content than the new archive will be ......");
    PresetData p = MakePreset("P", "B");
    ASSERT_TRUE(p.SaveToFile(root.str()));
    // The whole content is compared, so nothing of the older text may remain.
    EXPECT_EQ(ReadFile(root.path() / "User/B/P"), PresetArchiveText(p));
    EXPECT_EQ(FilesBelow(root.path()), std::vector<std::string>{"User/B/P"});  // no temporary left
}

TEST(PresetFile, FailedCheckKeepsTheOldFile)
{
    TempDir root;
    PresetData p = MakePreset("P", "B");
    p.mVstValues["x"] = 0.25f;
    ASSERT_TRUE(p.SaveToFile(root.str()));
    // Same id as p and therefore the same path, so a save that wrote straight to the target would
    // destroy the good file.
    PresetData bad = p;
    bad.mVstValues["x"] = NAN;  // never reads back equal
    EXPECT_FALSE(bad.SaveToFile(root.str()));
    EXPECT_EQ(ReadFile(root.path() / "User/B/P"), PresetArchiveText(p));
    EXPECT_EQ(FilesBelow(root.path()), std::vector<std::string>{"User/B/P"});
}

TEST(PresetFile, UnwritableFolderFails)
{
    TempDir root;
    // A plain file already has the path of the bank folder, so that folder can not be created.
    WriteFile(root.path() / "User/B", "a file where the bank folder should be");
    EXPECT_FALSE(MakePreset("P", "B").SaveToFile(root.str()));
    // An empty root is refused too.
    EXPECT_FALSE(MakePreset("P", "B").SaveToFile(""));
}

TEST(PresetFile, NamesThatAreNotFileNamesWriteAndDeleteNothing)
{
    // The explicit length of 3 keeps the zero byte inside the string; without it the text would
    // end after "a", which is a valid name. Names that start with a dot are refused as well,
    // including the form used for temporary files.
    const std::string names[] = {"",     ".",    "..",   "a/b", "../x", "a\\b", std::string("a\0b", 3),
                                 "/abs", ".tavrin-save-1234-5678-9abc.tmp", ".hidden"};
    for (const auto& bad : names)
    {
        TempDir dir;
        const stdfs::path root = dir.path() / "presets";
        WriteFile(dir.path() / "victim", "keep");
        // A target that a bad bank could reach: with bank "." the path User/./victim is this very
        // file, and DeleteFile would remove it if the name were not checked first.
        WriteFile(root / "User/victim", "keep");
        // The bad text is tried as name, as bank and as both, so checking just one of the two
        // fields would not pass.
        for (const auto& preset : {MakePreset(bad, "B"), MakePreset("victim", bad), MakePreset(bad, bad)})
        {
            EXPECT_FALSE(preset.SaveToFile(root.string())) << bad;
            EXPECT_FALSE(preset.DeleteFile(root.string())) << bad;
        }
        EXPECT_EQ(FilesBelow(dir.path()), (std::vector<std::string>{"presets/User/victim", "victim"})) << bad;
        EXPECT_EQ(ReadFile(dir.path() / "victim"), "keep");
    }
}

TEST(PresetFile, DeleteRemovesOnlyTheFile)
{
    TempDir root;
    PresetData p = MakePreset("P", "B");
    EXPECT_FALSE(p.DeleteFile(root.str()));  // missing
    ASSERT_TRUE(p.SaveToFile(root.str()));
    // The factory flag selects the folder, so this call looks below Factory and must leave the
    // user file alone.
    EXPECT_FALSE(MakePreset("P", "B", "Unknown", true).DeleteFile(root.str()));  // the factory copy is missing
    EXPECT_TRUE(p.DeleteFile(root.str()));
    EXPECT_FALSE(stdfs::exists(root.path() / "User/B/P"));
    // The bank folder stays even though its last preset is gone.
    EXPECT_TRUE(stdfs::is_directory(root.path() / "User/B"));
}

TEST(PresetFile, SaveLogsWhatItDoes)
{
    tavrin::test::PresetLogCapture log;
    TempDir root;
    EXPECT_FALSE(MakePreset("", "B").SaveToFile(root.str()));
    EXPECT_TRUE(log.Saw("can not save a preset that has no bank nor preset name : p :  b : B t : Unknown (User)"));
    ASSERT_TRUE(MakePreset("P", "B").SaveToFile(root.str()));
    // The second save finds the file of the first one, which is what triggers the message about
    // erasing.
    ASSERT_TRUE(MakePreset("P", "B").SaveToFile(root.str()));
    // The log shows paths in double quotes, so the expected text needs them too.
    const std::string path = "\"" + (root.path() / "User/B/P").string() + "\"";
    EXPECT_TRUE(log.Saw("save preset to file : " + path));
    EXPECT_TRUE(log.Saw("The file exist but will be erased " + path));
    EXPECT_TRUE(MakePreset("P", "B").DeleteFile(root.str()));
    EXPECT_TRUE(log.Saw("File deleted : " + path));
}
