/*
 * Checks bundle export and import by writing real zip files into a temporary folder and reading
 * them back. Bundles come either from Export, which takes a PresetList, or from BundleBytes, which
 * takes raw entry names and contents and so can build input that Export would not write. Import
 * takes a path and gives an empty list on failure, while ReadBundle works on a stream and reports
 * success as a bool. The refusal tests share one rule: one bad entry refuses the whole bundle,
 * including its good entries.
 */
#include "Preset/PresetArchive.h"
#include "Preset/PresetBundle.h"
#include "ZipFile.h"

#include "PresetTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

using namespace Velmara::JuceVelmaraLib;
using tavrin::test::BundleBytes;
using tavrin::test::MakePreset;
using tavrin::test::ReadFile;
using tavrin::test::TempDir;
using tavrin::test::WriteFile;
namespace stdfs = std::filesystem;

namespace
{
// The order of insertion matters: the export test picks the expected presets by index, with 0 the
// multi preset, 1 the soft pad, 2 its twin of another type and 3 the hard pad. The twin is a
// separate list entry because its type differs, but it shares bank and name with entry 1.
PresetList SampleList()
{
    PresetList list;
    PresetData multi = MakePreset("Stack", "Multi", "Layers", true);
    multi.mMode = PresetData::kModeMultiLinked;
    multi.mChildren = {{"Pad", "Soft", "Keys", false}, {"Lead", "", "Unknown", true}};
    PresetData pad = MakePreset("Pad", "Soft", "Keys");
    pad.mVstValues = {{"Cutoff", 0.124053404f}, {"Gain", 1}};
    pad.mInternalValues = {{"Wave name", "saw tooth"}};
    PresetData duplicate = pad;
    duplicate.mId.mType = "Second";
    list.Insert(multi);
    list.Insert(pad);
    list.Insert(duplicate);  // same bank and name: left out of the bundle
    list.Insert(MakePreset("Pad", "Hard"));
    return list;
}

// Overwrites four bytes in place, lowest byte first, as zip headers store numbers: 0x01020304
// becomes 04 03 02 01. The caller must make sure that offset + 3 lies inside the string.
void Put32(std::string& bytes, std::size_t offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}
}  // namespace

TEST(PresetBundle, ExportThenImportGivesTheSortedPresets)
{
    TempDir dir;
    const std::string path = (dir.path() / "my presets.vbundle").string();
    const PresetList list = SampleList();
    ASSERT_TRUE(Export(path, list));

    const PresetList imported = Import(path);
    PresetList expected;
    // Index 2 is skipped, since the first preset of a bank and name is the one that is kept.
    for (std::size_t i : {0, 1, 3})
        expected.Insert(list.mPresets[i]);
    // Import returns a sorted list, so the expected list needs the same order before the two are
    // compared.
    expected.Sort(false);
    EXPECT_EQ(imported, expected);
    EXPECT_EQ(stdfs::directory_iterator(dir.path())->path().filename(), "my presets.vbundle");  // no temporary left
}

TEST(PresetBundle, ExportedBundlePassesUnzip)
{
    TempDir dir;
    const std::string path = (dir.path() / "out.zip").string();
    ASSERT_TRUE(Export(path, SampleList()));
    // The quotes keep a path with spaces in one piece. With -t unzip checks the entries without
    // extracting them, and a status of 0 means that it found no error.
    const std::string command = "unzip -tq '" + path + "' > '" + (dir.path() / "log").string() + "' 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << ReadFile(dir.path() / "log");
    const std::string list = "unzip -Z1 '" + path + "' > '" + (dir.path() / "names").string() + "'";
    ASSERT_EQ(std::system(list.c_str()), 0);
    // Entries are named bank/name and follow the order of insertion, not the sorted order.
    // Soft/Pad appears once although two presets of the sample have that bank and name.
    EXPECT_EQ(ReadFile(dir.path() / "names"), "Multi/Stack\nSoft/Pad\nHard/Pad\n");
}

TEST(PresetBundle, EntryOrderDoesNotMatter)
{
    TempDir dir;
    // B0 is the lowest bank name, yet its preset is a factory preset and must come last. The
    // sorted result is A in B1, C in B2, then B in B0.
    const PresetData a = MakePreset("A", "B1"), b = MakePreset("B", "B0", "T", true), c = MakePreset("C", "B2");
    WriteFile(dir.path() / "forward", BundleBytes({{"1", PresetArchiveText(a)}, {"2", PresetArchiveText(b)},
                                                   {"3", PresetArchiveText(c)}}));
    WriteFile(dir.path() / "reverse", BundleBytes({{"3", PresetArchiveText(c)}, {"2", PresetArchiveText(b)},
                                                   {"1", PresetArchiveText(a)}}));
    const PresetList forward = Import((dir.path() / "forward").string());
    EXPECT_EQ(forward.mPresets.size(), 3u);
    EXPECT_EQ(forward, Import((dir.path() / "reverse").string()));
    EXPECT_EQ(forward.mPresets.back(), b);  // factory last
}

TEST(PresetBundle, ExportReplacesAnOldBundleOnlyOnSuccess)
{
    TempDir dir;
    const stdfs::path path = dir.path() / "bundle";
    WriteFile(path, "old bundle");
    ASSERT_TRUE(Export(path.string(), SampleList()));
    // Three of the four sample presets arrive, because the twin of the soft pad is left out.
    EXPECT_EQ(Import(path.string()).mPresets.size(), 3u);

    // A folder cannot be replaced: the export fails and leaves it.
    stdfs::create_directories(dir.path() / "folder/inside");
    EXPECT_FALSE(Export((dir.path() / "folder").string(), SampleList()));
    EXPECT_TRUE(stdfs::is_directory(dir.path() / "folder/inside"));
    EXPECT_FALSE(Export((dir.path() / "missing/bundle").string(), SampleList()));
    // The two entries are the bundle and the folder, so the failed exports left no temporary file
    // and did not create the missing folder.
    EXPECT_EQ(std::distance(stdfs::directory_iterator(dir.path()), stdfs::directory_iterator()), 2);
}

TEST(PresetBundle, UnreadableBundlesImportNothing)
{
    TempDir dir;
    const std::string valid = PresetArchiveText(MakePreset("P", "B"));
    // The third case puts a valid preset before the broken one, to show that nothing is kept from
    // a partly readable bundle. In the fourth, the first 28 characters of the archive, "22
    // serialization::archive 10", are replaced by the same text ending in 11, and the rest stays
    // as it was. Cutting the last case to 60 bytes loses the zip end record, which sits at the
    // tail.
    const std::pair<const char*, std::string> cases[] = {
        {"empty file", ""},
        {"not a zip", "PK but not really a zip archive"},
        {"entry that is not a preset", BundleBytes({{"B/P", valid}, {"B/Q", "not an archive"}})},
        {"library version 11", BundleBytes({{"B/P", "22 serialization::archive 11" + valid.substr(28)}})},
        {"truncated bundle", BundleBytes({{"B/P", valid}}).substr(0, 60)},
    };
    for (const auto& [what, bytes] : cases)
    {
        WriteFile(dir.path() / "b", bytes);
        EXPECT_TRUE(Import((dir.path() / "b").string()).mPresets.empty()) << what;
    }
    // A folder given as the path gives an empty list, just as a missing file does.
    EXPECT_TRUE(Import(dir.str()).mPresets.empty());
    EXPECT_TRUE(Import((dir.path() / "none").string()).mPresets.empty());
}

TEST(PresetBundle, NamesThatAreNotFileNamesRefuseTheBundle)
{
    TempDir dir;
    // The multi preset itself has a valid name and bank, so a refusal can only come from the id of
    // its child.
    const auto child = [](PresetDataId id) {
        PresetData multi = MakePreset("M", "B");
        multi.mMode = PresetData::kModeMultiLinked;
        multi.mChildren = {id};
        return multi;
    };
    const std::pair<const char*, PresetData> cases[] = {
        {"bank ..", MakePreset("P", "..")},
        {"name ..", MakePreset("..", "B")},
        {"name with slash", MakePreset("../../../etc/passwd", "B")},
        {"bank with backslash", MakePreset("P", "..\\x")},
        {"empty name", MakePreset("", "B")},
        {"child name ..", child({"..", "B", "T", false})},
        {"child bank with slash", child({"P", "a/../..", "T", false})},
    };
    for (const auto& [what, preset] : cases)
    {
        const stdfs::path path = dir.path() / "bundle";
        // The entry name B/bad is harmless in each case, so the refusal must come from the names
        // inside the archive text. The valid first entry shows again that the bundle is refused as
        // a whole.
        WriteFile(path, BundleBytes({{"A/ok", PresetArchiveText(MakePreset("ok", "A"))},
                                     {"B/bad", PresetArchiveText(preset)}}));
        EXPECT_TRUE(Import(path.string()).mPresets.empty()) << what;
    }
    EXPECT_EQ(std::distance(stdfs::directory_iterator(dir.path()), stdfs::directory_iterator()), 1);
}

TEST(PresetBundle, HugeSizeFieldsAreRefusedWithoutAllocating)
{
    std::string bytes = BundleBytes({{"B/P", PresetArchiveText(MakePreset("P", "B"))}});
    // Start of the central directory header, counted from the end: 22 bytes of end record, 46
    // bytes of fixed header and 3 bytes for the name "B/P". This holds for a bundle with one entry
    // and no zip comment.
    const std::size_t central = bytes.size() - 22 - 46 - 3;
    // Three crafted inputs: sizes that are wrong in the local header alone, sizes that are wrong
    // in both headers and so agree with each other, and an intact zip whose archive text announces
    // 4294967295 just before a single character.
    std::string local = bytes, both = bytes, archive = BundleBytes({{"B/P", "22 serialization::archive 10 0 0 "
                                                                            "0 0 0 0 0 0 0 4294967295 P"}});
    Put32(local, 18, 0xFFFFFFFF);  // local compressed size
    // Offset 22 of the local header holds the uncompressed size.
    Put32(local, 22, 0xFFFFFFFF);
    Put32(both, 18, 0xFFFFFFFF);
    Put32(both, 22, 0xFFFFFFFF);
    Put32(both, central + 20, 0xFFFFFFFF);  // central sizes
    Put32(both, central + 24, 0xFFFFFFFF);
    {
        std::istringstream in(bytes);
        PresetList list;
        tavrin::test::StartAllocationTracking();
        EXPECT_TRUE(ReadBundle(in, list));
        const std::size_t largest = tavrin::test::StopAllocationTracking();
        // The figure is checked only where tracking works. A value above 0 for the valid bundle
        // shows that the limit tested below is a real measurement.
        if (tavrin::test::AllocationTrackingAvailable())
        {
            EXPECT_GT(largest, 0u);  // the tracking sees allocations
        }
    }
    for (const std::string* crafted : {&local, &both, &archive})
    {
        std::istringstream in(*crafted);
        PresetList list;
        tavrin::test::StartAllocationTracking();
        // The result is kept in a variable so that tracking stops before the other expectations
        // run. The limit is 1 << 20 = 1048576 bytes, far below the sizes announced.
        const bool read = ReadBundle(in, list);
        EXPECT_LT(tavrin::test::StopAllocationTracking(), std::size_t(1) << 20);
        EXPECT_FALSE(read);
        EXPECT_TRUE(list.mPresets.empty());
    }
}

TEST(PresetBundle, BundleAboveTheBoundIsNotRead)
{
    TempDir dir;
    const stdfs::path path = dir.path() / "big";
    WriteFile(path, BundleBytes({{"B/P", PresetArchiveText(MakePreset("P", "B"))}}));
    // Reading the bundle at its true size first shows that the later refusal is due to the resize
    // alone.
    EXPECT_EQ(Import(path.string()).mPresets.size(), 1u);
    stdfs::resize_file(path, kMaxArchiveBytes + 1);  // sparse: nothing is written
    EXPECT_TRUE(Import(path.string()).mPresets.empty());
}
