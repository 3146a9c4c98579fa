/*
 * Checks the operations of the preset manager that change the library: deleting banks, types and
 * presets, duplicating, importing and exporting. The manager holds the presets in memory in
 * mPresetList and as files below its preset folder, so most tests look at both after a call. A
 * RecordingListener counts the "changed" events and a log capture catches the messages of refused
 * calls. The free functions lib::Export and lib::Import handle only the bundle file and do not
 * touch the manager's library, which makes them suitable for preparing input and for checking
 * output.
 */
#include "Preset/PresetArchive.h"
#include "Preset/PresetBundle.h"
#include "ZipFile.h"

#include "PresetManagerTestSupport.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace tavrin::test;
using namespace tavrin::test::treeids;
namespace stdfs = std::filesystem;
namespace lib = Velmara::JuceVelmaraLib;

namespace
{
// Each instance has its own preset tree and manager, so a test, or one pass of a loop, can delete
// files without affecting another.
struct Fixture : ManagerOnTree
{
    bool InLibrary(const PresetDataId& id) const
    {
        PresetData found;
        return manager.FindPreset(id, found);
    }
    // Uses EXPECT because ASSERT can not be used in a function that returns a value. If the preset
    // is not found, the failure is recorded and a default preset is returned.
    PresetData Get(const PresetDataId& id) const
    {
        PresetData found;
        EXPECT_TRUE(manager.FindPreset(id, found)) << id.ToString();
        return found;
    }
    // Writes a bundle of `presets` beside the preset tree.
    std::string Bundle(const std::vector<PresetData>& presets, const std::string& file = "bundle.zip")
    {
        PresetList list;
        for (const auto& p : presets)
            list.Insert(p);
        // The bundle lies outside the preset folder, so snapshots of f.tree.path() do not include
        // it.
        const std::string path = (tree.dir.path() / file).string();
        EXPECT_TRUE(lib::Export(path, list));
        return path;
    }
};

}  // namespace

TEST(PresetLibraryOps, DeleteBankRemovesItsUserPresetsAndFolderOnly)
{
    Fixture f;
    // A file that is not a preset must not keep the folder from being removed.
    WriteFile(f.tree.path() / "User/Mine/notes.txt", "stray");
    RecordingListener listener(f.manager);
    f.manager.DeleteBank("Mine");
    EXPECT_FALSE(stdfs::exists(f.tree.path() / "User/Mine"));
    EXPECT_TRUE(stdfs::exists(f.tree.path() / "User/Init/Pad"));
    EXPECT_TRUE(stdfs::exists(f.tree.path() / "Factory/Init/Init"));
    for (const auto& p : f.manager.mPresetList.mPresets)
        EXPECT_NE(p.mId.mBank, "Mine") << p.mId.ToString();
    // The user Pad and the two factory presets remain.
    EXPECT_EQ(f.manager.mPresetList.mPresets.size(), 3u);
    // One event for the whole bank, not one for each deleted preset.
    EXPECT_EQ(listener.Count("changed"), 1u);
}

TEST(PresetLibraryOps, DeleteBankNeverRemovesAnythingOutsideTheUserFolder)
{
    // Several of these would resolve to real folders: "" and "Mine/.." to the User folder itself,
    // and "../Factory" to the factory presets.
    const char* const banks[] = {"", ".", "..", "../Factory", "Mine/..", "/", "a/b", "..\\Factory"};
    for (const std::string bank : banks)
    {
        Fixture f;
        WriteFile(f.tree.dir.path() / "victim.txt", "keep");
        // Taken from the parent of the preset folder, so damage outside the tree, such as to
        // victim.txt, would show as well.
        const auto before = Snapshot(f.tree.dir.path());
        const auto library = f.manager.mPresetList;
        RecordingListener listener(f.manager);
        PresetLogCapture log;
        f.manager.DeleteBank(bank);
        EXPECT_EQ(Snapshot(f.tree.dir.path()), before) << "bank '" << bank << "'";
        EXPECT_EQ(f.manager.mPresetList, library) << "bank '" << bank << "'";
        EXPECT_TRUE(log.Saw("can not delete a bank")) << "bank '" << bank << "'";
        // The event is sent once even though the bank name was refused.
        EXPECT_EQ(listener.Count("changed"), 1u);
    }
}

TEST(PresetLibraryOps, DeleteBankOfALinkedFolderRemovesTheLinkNotItsTarget)
{
    Fixture f;
    const stdfs::path outside = f.tree.dir.path() / "outside";
    WriteFile(outside / "keep.txt", "keep");
    stdfs::create_symlink(outside, f.tree.path() / "User/Linked");
    f.manager.DeleteBank("Linked");
    // symlink_status looks at the link itself. A plain exists follows the link and would also
    // report false for a link that is still there but whose target is gone.
    EXPECT_FALSE(stdfs::exists(stdfs::symlink_status(f.tree.path() / "User/Linked")));
    EXPECT_EQ(ReadFile(outside / "keep.txt"), "keep");
}

TEST(PresetLibraryOps, DeleteAllUserBanksLeavesFactoryPresets)
{
    Fixture f;
    RecordingListener listener(f.manager);
    f.manager.DeleteAllUserBanks();
    EXPECT_FALSE(stdfs::exists(f.tree.path() / "User"));
    EXPECT_TRUE(stdfs::exists(f.tree.path() / "Factory/Init/Pad"));
    // ASSERT stops here on a wrong count; an empty list would otherwise pass the loop below
    // without checking anything.
    ASSERT_EQ(f.manager.mPresetList.mPresets.size(), 2u);
    for (const auto& p : f.manager.mPresetList.mPresets)
        EXPECT_TRUE(p.mId.mIsFactory);
    EXPECT_EQ(listener.Count("changed"), 1u);
}

TEST(PresetLibraryOps, DeleteTypeDeletesUserPresetsOfThatTypeAndKeepsFolders)
{
    Fixture f;
    RecordingListener listener(f.manager);
    const auto before = Snapshot(f.tree.path());
    // No preset has this type: the files stay as they are, yet one event is sent.
    f.manager.DeleteType("Mine", "NoSuchType");
    EXPECT_EQ(Snapshot(f.tree.path()), before);
    EXPECT_EQ(listener.Count("changed"), 1u);

    // An empty bank means all banks, so Lead and Bass in Mine and the user Pad in Init all go. The
    // factory Pad has the same type but stays.
    f.manager.DeleteType("", "Keys");
    EXPECT_FALSE(f.InLibrary(kLead));
    EXPECT_FALSE(f.InLibrary(kBass));
    EXPECT_FALSE(f.InLibrary({"Pad", "Init", "Keys", false}));
    EXPECT_TRUE(f.InLibrary({"Pad", "Init", "Keys", true}));
    EXPECT_TRUE(f.InLibrary(kCombo));
    EXPECT_TRUE(stdfs::exists(f.tree.path() / "User/Mine/Combo"));
    // Pad was the only preset in this folder. Unlike DeleteBank, DeleteType leaves the folder in
    // place.
    EXPECT_TRUE(stdfs::is_directory(f.tree.path() / "User/Init"));
}

TEST(PresetLibraryOps, PresetFileThatVanishedStaysInTheLibrary)
{
    Fixture f;
    // Removed behind the manager's back, so the library still lists Lead when the delete is asked
    // for.
    stdfs::remove(f.tree.path() / "User/Mine/Lead");
    PresetLogCapture log;
    f.manager.DeletePreset("Mine", "Lead");
    EXPECT_TRUE(log.Saw("could not delete the file " + kLead.ToString()));
    EXPECT_TRUE(f.InLibrary(kLead));
    // The library copy still loads: nothing of it was lost.
    EXPECT_TRUE(f.manager.Load(WithId(kLead)));
}

TEST(PresetLibraryOps, DuplicateIsInMemoryOnlyAndExistAsksForUserPresets)
{
    Fixture f;
    RecordingListener listener(f.manager);
    const PresetDataId copy = f.manager.DuplicatePresetOnCachedList(kLead);
    // The copy keeps bank and type and gets the first free number after its name.
    EXPECT_EQ(copy, PresetDataId("Lead_1", "Mine", "Keys", false));
    EXPECT_TRUE(f.InLibrary(copy));
    EXPECT_FALSE(stdfs::exists(f.tree.path() / "User/Mine/Lead_1"));
    EXPECT_EQ(listener.Count("changed"), 1u);
    // An unknown source gives a default id, which callers can test for.
    EXPECT_EQ(f.manager.DuplicatePresetOnCachedList({"None", "Mine", "Keys", false}), PresetDataId());

    // The type Other and the factory flag match no preset here, but a user Pad in bank Init
    // exists, so bank and name decide. Init in bank Init exists only as a factory preset and
    // therefore does not count.
    EXPECT_TRUE(f.manager.Exist(WithId({"Pad", "Init", "Other", true})));
    EXPECT_FALSE(f.manager.Exist(WithId({"Init", "Init", "Keys", true})));
}

TEST(PresetLibraryOps, ImportIntoAnEmptyLibraryKeepsNamesInTheFirstBank)
{
    TempDir dir;
    TestManager manager((dir.path() / "presets").string());
    PresetList list;
    list.Insert(Single("x", "B", true, 0.1f, 0.1f, "a"));
    list.Insert(Single("y", "A", false, 0.2f, 0.2f, "b"));
    const std::string path = (dir.path() / "b.zip").string();
    ASSERT_TRUE(lib::Export(path, list));
    RecordingListener listener(manager);

    const PresetList saved = manager.Import(path);
    ASSERT_EQ(saved.mPresets.size(), 2u);
    // The bundle is sorted with user presets first, so y leads and its bank A becomes the bank for
    // the whole import. The factory preset x moves there from bank B and becomes a user preset.
    EXPECT_EQ(saved.mPresets[0].mId, PresetDataId("y", "A", "Keys", false));
    EXPECT_EQ(saved.mPresets[1].mId, PresetDataId("x", "A", "Keys", false));
    EXPECT_TRUE(stdfs::exists(dir.path() / "presets/User/A/x"));
    EXPECT_TRUE(stdfs::exists(dir.path() / "presets/User/A/y"));
    EXPECT_EQ(manager.mPresetList.mPresets.size(), 2u);
    // Import itself sends no events, even when it adds presets.
    EXPECT_TRUE(listener.Events().empty());
}

TEST(PresetLibraryOps, ImportOfPresetsAlreadyThereGoesIntoANewBank)
{
    Fixture f;
    // Both presets are exact library entries, so no id in the bundle is new. In that case the
    // bundle goes to a new bank and the presets keep their names.
    const std::string path = f.Bundle({f.Get(kLead), f.Get(kBass)});
    const auto before = Snapshot(f.tree.path());
    const PresetList saved = f.manager.Import(path);
    ASSERT_EQ(saved.mPresets.size(), 2u);
    for (const auto& p : saved.mPresets)
        EXPECT_EQ(p.mId.mBank, "Mine_1");
    EXPECT_TRUE(stdfs::exists(f.tree.path() / "User/Mine_1/Lead"));
    // The snapshot maps file paths to contents, so this shows that no file from before the import
    // was changed.
    for (const auto& [file, content] : before)
        EXPECT_EQ(ReadFile(f.tree.path() / file), content) << file;
}

TEST(PresetLibraryOps, ImportNeverOverwritesAUserFileOfTheSameBankAndName)
{
    Fixture f;
    const auto before = Snapshot(f.tree.path());
    // Same bank and name as a user preset, another type: the file path is the same.
    const std::string path = f.Bundle({Single("Lead", "Mine", false, 0.01f, 0.01f, "x", "Other")});
    const PresetList saved = f.manager.Import(path);
    ASSERT_EQ(saved.mPresets.size(), 1u);
    // The id is new because of its type, so the bank stays Mine. The path User/Mine/Lead is taken,
    // though, and the name moves on to Lead_1.
    EXPECT_EQ(saved.mPresets[0].mId, PresetDataId("Lead_1", "Mine", "Other", false));
    for (const auto& [file, content] : before)
        EXPECT_EQ(ReadFile(f.tree.path() / file), content) << file;
    EXPECT_TRUE(stdfs::exists(f.tree.path() / "User/Mine/Lead_1"));

    // A file on disk that the library does not know counts as taken as well.
    WriteFile(f.tree.path() / "User/Mine/Solo", "not a preset");
    // Solo is unknown to the library, so only a look at the disk can show that the name is taken.
    const PresetList second = f.manager.Import(f.Bundle({Single("Solo", "Mine", false, 0, 0, "", "New")}, "b2.zip"));
    ASSERT_EQ(second.mPresets.size(), 1u);
    EXPECT_NE(second.mPresets[0].mId.mName, "Solo");
    EXPECT_EQ(ReadFile(f.tree.path() / "User/Mine/Solo"), "not a preset");
}

// "_5" and "_2" have an empty base name: a clash with them must still give a name that saves.
TEST(PresetLibraryOps, NamesWithAnEmptyBaseGetNumberedFreeNames)
{
    Fixture f;
    const PresetList first = f.manager.Import(f.Bundle({Single("_5", "_2", false, 0.1f, 0.1f, "a")}));
    ASSERT_EQ(first.mPresets.size(), 1u);
    // Nothing clashes yet, so both unusual names are kept as they are.
    EXPECT_EQ(first.mPresets[0].mId, PresetDataId("_5", "_2", "Keys", false));

    // The same bundle again: every preset exists, so the whole bundle goes to a new bank.
    const PresetList again = f.manager.Import(f.Bundle({Single("_5", "_2", false, 0.1f, 0.1f, "a")}, "b2.zip"));
    ASSERT_EQ(again.mPresets.size(), 1u);
    // The number is appended to the full bank name, giving "_2_1". Replacing the 2 after the empty
    // base would not keep the original name visible.
    EXPECT_EQ(again.mPresets[0].mId, PresetDataId("_5", "_2_1", "Keys", false));
    EXPECT_TRUE(stdfs::exists(f.tree.path() / "User/_2_1/_5"));

    // Another type, same bank and name: the preset is renamed and saved.
    const PresetList renamed =
        f.manager.Import(f.Bundle({Single("_5", "_2", false, 0.2f, 0.2f, "b", "Other")}, "b3.zip"));
    ASSERT_EQ(renamed.mPresets.size(), 1u);
    EXPECT_EQ(renamed.mPresets[0].mId, PresetDataId("_5_1", "_2", "Other", false));
    EXPECT_TRUE(stdfs::exists(f.tree.path() / "User/_2/_5_1"));

    // "_5_1" belongs to a preset of type Other, but it still counts as taken for type Keys, so the
    // copy becomes "_5_2".
    EXPECT_EQ(f.manager.DuplicatePresetOnCachedList({"_5", "_2", "Keys", false}),
              PresetDataId("_5_2", "_2", "Keys", false));
}

// The imported names clash with files in bank Mine, so the single presets are renamed while the
// multi preset refers to them by id. Its children must follow the renaming, whether the multi
// preset is handled before or after its parts.
TEST(PresetLibraryOps, ImportKeepsPartLinksWhateverTheTypeOrder)
{
    // The single presets sort before the multi preset in one case and after it in the other.
    for (const auto& [singleType, multiType] : {std::pair<std::string, std::string>{"A", "Z"}, {"Z", "A"}})
    {
        Fixture f;
        const auto before = Snapshot(f.tree.path());
        const PresetData lead = Single("Lead", "Mine", false, 0.15f, 0.25f, "imported-lead", singleType);
        const PresetData bass = Single("Bass", "Mine", false, 0.35f, 0.45f, "imported-bass", singleType);
        PresetData combo = Multi("Combo", "Mine", PresetData::kModeMultiLinked, {lead.mId, bass.mId}, multiType);
        const PresetList saved = f.manager.Import(f.Bundle({lead, bass, combo}));
        ASSERT_EQ(saved.mPresets.size(), 3u) << singleType;
        for (const auto& [file, content] : before)
            EXPECT_EQ(ReadFile(f.tree.path() / file), content) << file;

        PresetData multi;
        // Keyed by the wave text, which the import leaves alone. Names can not serve as keys,
        // since the import changes them.
        std::map<std::string, PresetDataId> singles;
        for (const auto& p : saved.mPresets)
        {
            EXPECT_FALSE(p.mId.mIsFactory);
            if (p.mMode == PresetData::kModeMultiLinked)
                multi = p;
            else
                singles[p.mInternalValues.at("P0_Wave")] = p.mId;
        }
        ASSERT_EQ(multi.mChildren.size(), 2u) << singleType;
        EXPECT_EQ(multi.mChildren[0], singles["imported-lead"]) << singleType;
        EXPECT_EQ(multi.mChildren[1], singles["imported-bass"]) << singleType;
        // Makes sure that a rename really took place; without one, the link checks above would
        // prove little.
        EXPECT_NE(singles["imported-lead"].mName, "Lead");

        // The imported multi preset loads the imported parts.
        ASSERT_TRUE(f.manager.Load(multi)) << singleType;
        // Each single preset stores its wave as P0_Wave. As the second child, bass must arrive at
        // P1_Wave, so the order of the children matters too.
        EXPECT_EQ(f.manager.Wrapper().mText["P0_Wave"], "imported-lead");
        EXPECT_EQ(f.manager.Wrapper().mText["P1_Wave"], "imported-bass");
    }
}

// The presets differ in bank, but an import puts them all in one bank, where both would be named
// Pad and share one file.
TEST(PresetLibraryOps, ImportGivesDistinctNamesToPresetsOfOneNameFromTwoBanks)
{
    TempDir dir;
    TestManager manager((dir.path() / "presets").string());
    PresetList list;
    list.Insert(Single("Pad", "A", false, 0.1f, 0, "from-a"));
    list.Insert(Single("Pad", "B", false, 0.2f, 0, "from-b"));
    const std::string path = (dir.path() / "b.zip").string();
    ASSERT_TRUE(lib::Export(path, list));
    const PresetList saved = manager.Import(path);
    ASSERT_EQ(saved.mPresets.size(), 2u);
    EXPECT_NE(saved.mPresets[0].mId.mName, saved.mPresets[1].mId.mName);
    EXPECT_EQ(manager.mPresetList.mPresets.size(), 2u);
}

TEST(PresetLibraryOps, BadBundlesImportNothingAndChangeNothing)
{
    const std::string archive = lib::PresetArchiveText(Single("P", "B", false, 0, 0, ""));
    // The last case pairs a valid preset with one whose bank is "..". Nothing may be imported, not
    // even the valid one.
    const std::pair<const char*, std::string> cases[] = {
        {"not a zip", "this is not a zip archive"},
        {"entries that are not presets", BundleBytes({{"B/P", "not a preset archive"}})},
        {"a name that can not be a file", BundleBytes({{"B/P", archive},
                                                    {"../x", lib::PresetArchiveText(Single("x", "..", false, 0, 0, ""))}})},
    };
    for (const auto& [what, bytes] : cases)
    {
        Fixture f;
        const stdfs::path path = f.tree.dir.path() / "bad.zip";
        WriteFile(path, bytes);
        // Taken after the bad bundle is written, so that file belongs to the expected state.
        const auto before = Snapshot(f.tree.dir.path());
        const auto library = f.manager.mPresetList;
        PresetLogCapture log;
        EXPECT_TRUE(f.manager.Import(path.string()).mPresets.empty()) << what;
        EXPECT_TRUE(log.Saw("Import : nothing imported from ")) << what;
        EXPECT_EQ(Snapshot(f.tree.dir.path()), before) << what;
        EXPECT_EQ(f.manager.mPresetList, library) << what;
    }
    Fixture f;
    EXPECT_TRUE(f.manager.Import((f.tree.dir.path() / "missing.zip").string()).mPresets.empty());
}

TEST(PresetLibraryOps, ExportWritesTheLiveValuesOfTheCurrentPreset)
{
    Fixture f;
    ASSERT_TRUE(f.manager.Load(WithId(kLead)));
    // Changes the live value only: the library copy of Lead still holds 0.6.
    f.manager.Wrapper().mFloat["P0_Cut"] = 0.42f;
    PresetList list;
    list.Insert(f.Get(kLead));
    list.Insert(f.Get(kBass));
    const std::string path = (f.tree.dir.path() / "out.zip").string();
    ASSERT_TRUE(f.manager.Export(path, list));
    // Read with the free function, so the presets are not added to the manager's library.
    const PresetList read = lib::Import(path);
    ASSERT_EQ(read.mPresets.size(), 2u);
    // Lead is the loaded preset and carries the live 0.42. Bass is not loaded and keeps its stored
    // 0.8.
    for (const auto& p : read.mPresets)
        EXPECT_FLOAT_EQ(p.mVstValues.at("P0_Cut"), p.mId.mName == "Lead" ? 0.42f : 0.8f) << p.mId.mName;
    EXPECT_FLOAT_EQ(f.Get(kLead).mVstValues.at("P0_Cut"), 0.6f) << "the library is unchanged";
}

TEST(PresetLibraryOps, ExportOfAMultiLinkedPresetCarriesItsParts)
{
    Fixture f;
    PresetList list;
    // Only the multi preset is put in the list. Lead and Bass must be added by the export, or the
    // bundle could not restore the linked parts elsewhere.
    list.Insert(f.Get(kCombo));
    const std::string path = (f.tree.dir.path() / "out.zip").string();
    ASSERT_TRUE(f.manager.Export(path, list));
    std::vector<std::string> names;
    for (const auto& p : lib::Import(path).mPresets)
        names.push_back(p.mId.mName);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Bass", "Combo", "Lead"}));

    PresetLogCapture log;
    // The target folder does not exist and is not created, so the export reports failure.
    EXPECT_FALSE(f.manager.Export((f.tree.dir.path() / "no/such/folder/out.zip").string(), list));
}

TEST(PresetLibraryOps, TwoEntriesWithOneIdentityAreBothKept)
{
    TempDir dir;
    TestManager manager((dir.path() / "presets").string());
    const std::string first = lib::PresetArchiveText(Single("P", "B", false, 0.1f, 0, "first"));
    const std::string second = lib::PresetArchiveText(Single("P", "B", false, 0.2f, 0, "second"));
    const stdfs::path path = dir.path() / "twins.zip";
    // Built by hand because lib::Export leaves out a second preset with the same bank and name.
    // The entry names differ, but the ids inside the archives are equal.
    WriteFile(path, BundleBytes({{"entry1", first}, {"entry2", second}}));
    const PresetList saved = manager.Import(path.string());
    ASSERT_EQ(saved.mPresets.size(), 2u);
    EXPECT_NE(saved.mPresets[0].mId, saved.mPresets[1].mId);
    EXPECT_EQ(manager.mPresetList.mPresets.size(), 2u);
    std::set<std::string> waves;
    for (const auto& p : saved.mPresets)
    {
        PresetData reread;
        // Reads each preset again from its own file. If both had been saved to one path, the set
        // would hold one wave instead of two.
        reread << std::ifstream(p.FilePath(manager.mPresetFolder));
        waves.insert(reread.mInternalValues.at("P0_Wave"));
    }
    EXPECT_EQ(waves, (std::set<std::string>{"first", "second"}));
}
