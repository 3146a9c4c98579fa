/*
 * Drives the preset manager against a preset tree on disk and a test wrapper that holds the live
 * parameters. Load copies stored values into the wrapper, ModifyParameter marks the state that
 * owns a parameter, and Save reads the live values back into a file and the library. A single
 * preset has one current state; a multi also has one child state per part, and the tests follow
 * which of them is marked, replaced or cleared. Refused operations are checked for what they leave
 * untouched as well as for their result or log line.
 */
#include "Exception.h"
#include "PresetManagerTestSupport.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace tavrin::test;
using namespace tavrin::test::treeids;
using Velmara::JuceVelmaraLib::kModifiedTxt;
namespace stdfs = std::filesystem;

namespace
{
struct Fixture : ManagerOnTree
{
    TestWrapper& wrapper() { return manager.Wrapper(); }
    // Leaves the type out of the comparison, so an entry that was added again under another type
    // counts as a duplicate. Each match adds 1.
    std::size_t LibraryCount(const PresetDataId& id) const
    {
        std::size_t n = 0;
        for (const auto& p : manager.mPresetList.mPresets)
            n += p.mId.mBank == id.mBank && p.mId.mName == id.mName && p.mId.mIsFactory == id.mIsFactory;
        return n;
    }
};
}  // namespace

TEST(PresetManager, LoadingASingleSetsItsParametersAndMakesItCurrent)
{
    Fixture f;
    RecordingListener listener(f.manager);
    // A marker value in part 1, which a single load must leave alone.
    f.wrapper().mFloat["P1_Cut"] = 0.99f;

    ASSERT_TRUE(f.manager.Load(WithId(kLead)));

    EXPECT_FLOAT_EQ(f.wrapper().mFloat["P0_Cut"], 0.6f);
    EXPECT_FLOAT_EQ(f.wrapper().mFloat["P0_Res"], 0.7f);
    EXPECT_EQ(f.wrapper().mText["P0_Wave"], "square");
    EXPECT_FLOAT_EQ(f.wrapper().mFloat["Volume"], 0.5f);
    EXPECT_FLOAT_EQ(f.wrapper().mFloat["P1_Cut"], 0.99f) << "parts 1 and above stay out of a single load";
    // Equal counters mean that each write happened while the manager was loading. A write outside
    // that phase would raise the total alone.
    EXPECT_EQ(f.wrapper().mWritesWhileLoading, f.wrapper().mWrites);
    EXPECT_FALSE(f.manager.mLoading);
    EXPECT_FALSE(f.manager.mSingle);
    EXPECT_EQ(f.wrapper().mFlagCalls, std::vector<std::string>{"load"});
    EXPECT_EQ(f.manager.mCurrentState.mData.mId, kLead);
    EXPECT_FALSE(f.manager.mCurrentState.mModified);

    // Raised on the message thread: delivered at once.
    auto events = listener.Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].what, "current");
    EXPECT_EQ(events[0].thread, std::this_thread::get_id());

    // The same kind of change that loading makes, but now outside a load, so it marks the current
    // preset.
    f.manager.ModifyParameter(f.wrapper().Index("P0_Cut"));
    EXPECT_TRUE(f.manager.mCurrentState.mModified);
    EXPECT_EQ(f.manager.GetModifiedText(), kModifiedTxt);
    // The text for an id depends on whether that preset is the one modified: Lead gets the marker,
    // Bass an empty string.
    EXPECT_EQ(f.manager.GetModifiedText(kLead), kModifiedTxt);
    EXPECT_EQ(f.manager.GetModifiedText(kBass), "");
    events = listener.Events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].what, "modified");
    EXPECT_EQ(events[1].id, kLead);
}

TEST(PresetManager, LoadRefusesPresetsThatAreNotInTheLibrary)
{
    // The first two rows have a known name with the wrong bank or the wrong origin. The last two
    // show that an empty name or an empty bank alone is enough for the other message.
    const std::pair<PresetDataId, const char*> cases[] = {
        {{"Lead", "Init", "Keys", false}, "tried to load a preset that is not in the cache of the preset manager"},
        {{"Lead", "Mine", "Keys", true}, "tried to load a preset that is not in the cache of the preset manager"},
        {{"", "Mine", "Keys", false}, "can not load a preset that has no bank nor preset name : "},
        {{"Lead", "", "Keys", false}, "can not load a preset that has no bank nor preset name : "},
    };
    for (const auto& [id, line] : cases)
    {
        Fixture f;
        // Gives the manager a state and a write count that a refused load could spoil.
        ASSERT_TRUE(f.manager.Load(WithId(kBass)));
        const auto writes = f.wrapper().mWrites;
        PresetLogCapture log;
        EXPECT_FALSE(f.manager.Load(WithId(id))) << id.ToString();
        EXPECT_TRUE(log.Saw(line)) << id.ToString();
        EXPECT_EQ(f.manager.mCurrentState.mData.mId, kBass);
        EXPECT_EQ(f.wrapper().mWrites, writes);
    }
}

TEST(PresetManager, OperationsThatNeedTheWrapperThrowWithoutOne)
{
    PresetTree tree;
    TestManager manager(tree.root());
    manager.RefreshLibraryCache();
    manager.SetPresetParamWrapper(nullptr);
    // A missing wrapper is reported by an exception, unlike an unknown preset, for which Load
    // returns false.
    EXPECT_THROW(manager.Load(WithId(kLead)), CException);
    EXPECT_THROW(manager.Save(WithId(kLead)), CException);
    EXPECT_THROW(manager.LoadSingleOnCurrentState(kLead, 0), CException);
    EXPECT_THROW(manager.CopyDataFromOneChildToAnotherChild(0, 1), CException);
    EXPECT_THROW(manager.GetSingleFromOneChild(kLead, 0), CException);
    // The throw must not leave the loading flag set.
    EXPECT_FALSE(manager.mLoading);
    // Without a wrapper a change marks the current preset.
    manager.ModifyParameter(3);
    EXPECT_TRUE(manager.mCurrentState.mModified);
}

TEST(PresetManager, UserCopyOfAFactoryPresetIsLoadedMadeCurrentAndDeletedByItsWholeIdentity)
{
    Fixture f;
    // Both Pads share bank and name, and the stored cutoffs 0.35 and 0.3 tell which one was really
    // loaded.
    ASSERT_TRUE(f.manager.Load(WithId(kUserPad)));
    EXPECT_FLOAT_EQ(f.wrapper().mFloat["P0_Cut"], 0.35f);
    EXPECT_EQ(f.manager.mCurrentState.mData.mId, kUserPad);
    ASSERT_TRUE(f.manager.Load(WithId(kFactoryPad)));
    EXPECT_FLOAT_EQ(f.wrapper().mFloat["P0_Cut"], 0.3f);
    EXPECT_EQ(f.manager.mCurrentState.mData.mId, kFactoryPad);

    f.manager.SetCurrentPreset(kUserPad);
    EXPECT_EQ(f.manager.mCurrentState.mData.mId, kUserPad);
    // Present in the user copy, so the values as well as the id come from the right preset.
    EXPECT_EQ(f.manager.mCurrentState.mData.mInternalValues["P0_Wave"], "saw2");

    RecordingListener listener(f.manager);
    // Takes the bank first, then the name, and no origin. The user copy is the one removed while
    // the factory entry stays.
    f.manager.DeletePreset("Init", "Pad");
    EXPECT_FALSE(stdfs::exists(f.tree.path() / "User/Init/Pad"));
    EXPECT_EQ(f.LibraryCount(kUserPad), 0u);
    EXPECT_EQ(f.LibraryCount(kFactoryPad), 1u);

    PresetLogCapture log;
    // With the user copy gone the same call reaches the factory preset, which is refused and
    // logged, and its file stays.
    f.manager.DeletePreset("Init", "Pad");
    EXPECT_TRUE(log.Saw("Factory preset : could not delete " + kFactoryPad.ToString()));
    EXPECT_TRUE(stdfs::exists(f.tree.path() / "Factory/Init/Pad"));
    EXPECT_EQ(f.LibraryCount(kFactoryPad), 1u);

    // Nothing matches, so the log shows a default id instead of the requested one.
    f.manager.DeletePreset("Nowhere", "Pad");
    EXPECT_TRUE(log.Saw("Not Found : could not delete " + PresetDataId().ToString()));
    EXPECT_EQ(listener.Count("changed"), 3u) << "every delete tells the listeners";
}

TEST(PresetManager, SavingAFactoryPresetTwiceKeepsTheFactoryEntry)
{
    Fixture f;
    // Kept as text, so that any rewrite of the factory file shows, even one that changes no value.
    const auto factoryFile = ReadFile(f.tree.path() / "Factory/Init/Init");
    ASSERT_TRUE(f.manager.Load(WithId(kFactoryInit)));
    f.wrapper().mFloat["P0_Cut"] = 0.25f;
    // The argument is the manager's own current state, which this save turns into the user
    // identity. The second save must then update that user entry and not add another, or replace
    // the factory one.
    ASSERT_TRUE(f.manager.Save(f.manager.mCurrentState.mData));
    f.wrapper().mFloat["P0_Cut"] = 0.75f;
    ASSERT_TRUE(f.manager.Save(f.manager.mCurrentState.mData));

    const PresetDataId userInit{"Init", "Init", "Keys", false};
    EXPECT_EQ(f.manager.mCurrentState.mData.mId, userInit);
    EXPECT_EQ(f.LibraryCount(kFactoryInit), 1u);
    EXPECT_EQ(f.LibraryCount(userInit), 1u);
    EXPECT_EQ(ReadFile(f.tree.path() / "Factory/Init/Init"), factoryFile);
    PresetData saved;
    ASSERT_TRUE(f.manager.FindPreset(userInit, saved));
    // The value of the second save, 0.75, and not the 0.25 of the first.
    EXPECT_FLOAT_EQ(saved.mVstValues["P0_Cut"], 0.75f);
    PresetData factory;
    ASSERT_TRUE(f.manager.FindPreset(kFactoryInit, factory));
    // The factory entry in the library keeps its stored 0.1 through both saves.
    EXPECT_FLOAT_EQ(factory.mVstValues["P0_Cut"], 0.1f);
}

TEST(PresetManager, SoundDesignModeSavesOverTheFactoryFile)
{
    Fixture f;
    // In this mode the factory identity is kept on saving, so the factory file is overwritten and
    // no user copy appears.
    f.manager.mSoundDesign = true;
    ASSERT_TRUE(f.manager.Load(WithId(kFactoryInit)));
    f.wrapper().mFloat["P0_Cut"] = 0.5f;
    ASSERT_TRUE(f.manager.Save(f.manager.mCurrentState.mData));
    EXPECT_FALSE(stdfs::exists(f.tree.path() / "User/Init/Init"));
    EXPECT_EQ(f.LibraryCount(kFactoryInit), 1u);
    // Read back from disk, because the library entry alone would not prove that the file was
    // written.
    PresetData reread;
    reread << std::ifstream((f.tree.path() / "Factory/Init/Init").string());
    EXPECT_FLOAT_EQ(reread.mVstValues["P0_Cut"], 0.5f);
}

TEST(PresetManager, SaveStoresLiveValuesUnderTheGivenIdentity)
{
    Fixture f;
    ASSERT_TRUE(f.manager.Load(WithId(kLead)));
    f.wrapper().mFloat["P0_Cut"] = 0.123f;
    f.wrapper().mFloat["P1_Cut"] = 0.5f;
    // Drops the "load" entry, so that the check below sees the calls of Save alone.
    f.wrapper().mFlagCalls.clear();
    // The argument supplies the identity, the wrapper the values: the zeros passed here don't
    // reach the file, which holds the live 0.123.
    ASSERT_TRUE(f.manager.Save(Single("Lead2", "Other", true, 0, 0, "", "Bright")));

    const PresetDataId saved{"Lead2", "Other", "Bright", false};
    EXPECT_EQ(f.manager.mCurrentState.mData.mId, saved);
    EXPECT_EQ(f.wrapper().mFlagCalls, std::vector<std::string>{"save"});
    PresetData reread;
    reread << std::ifstream((f.tree.path() / "User/Other/Lead2").string());
    EXPECT_EQ(reread.mId, saved);
    EXPECT_FLOAT_EQ(reread.mVstValues["P0_Cut"], 0.123f);
    EXPECT_EQ(reread.mVstValues.count("P1_Cut"), 0u) << "a single stores its part-0 values only";

    PresetLogCapture log;
    const auto library = f.manager.mPresetList;
    // The slash makes the name unusable as a file name. The failed save must come before any
    // change to the library or the current state, so both are compared with their earlier values.
    EXPECT_FALSE(f.manager.Save(WithId({"a/b", "Mine", "Keys", false})));
    EXPECT_TRUE(log.Saw("could not save to file "));
    EXPECT_EQ(f.manager.mPresetList, library);
    EXPECT_EQ(f.manager.mCurrentState.mData.mId, saved);
}

TEST(PresetManager, MultiLinkedLoadSpreadsEachSingleOntoItsPart)
{
    Fixture f;
    // Combo has two children, so part 2 is not covered by the load and must keep this value.
    f.wrapper().mFloat["P2_Cut"] = 0.42f;
    ASSERT_TRUE(f.manager.Load(WithId(kCombo)));
    auto& live = f.wrapper().mFloat;
    // The multi's own volume applies, not the 0.5 that Lead sets when it is loaded alone.
    EXPECT_FLOAT_EQ(live["Volume"], 0.8f);
    EXPECT_EQ(f.wrapper().mText["Label"], "Combo");
    EXPECT_FLOAT_EQ(live["P0_Cut"], 0.6f);
    EXPECT_FLOAT_EQ(live["P1_Cut"], 0.8f);
    EXPECT_FLOAT_EQ(live["P1_Res"], 0.9f);
    EXPECT_EQ(f.wrapper().mText["P1_Wave"], "triangle");
    EXPECT_FLOAT_EQ(live["P2_Cut"], 0.42f) << "a part without a child is not set";
    // Child states sit at the index of their part, which is how a P1 change below finds Bass.
    ASSERT_EQ(f.manager.mChildStates.size(), 2u);
    EXPECT_EQ(f.manager.mChildStates[0].mData.mId, kLead);
    EXPECT_EQ(f.manager.mChildStates[1].mData.mId, kBass);

    RecordingListener listener(f.manager);
    // In a linked multi a part parameter belongs to the child: child state 1 is marked, the combo
    // is not, and the event carries the id of Bass.
    f.manager.ModifyParameter(f.wrapper().Index("P1_Cut"));
    EXPECT_TRUE(f.manager.mChildStates[1].mModified);
    EXPECT_FALSE(f.manager.mChildStates[0].mModified);
    EXPECT_FALSE(f.manager.mCurrentState.mModified);
    EXPECT_EQ(f.manager.GetModifiedText(kBass), kModifiedTxt);
    EXPECT_EQ(f.manager.GetModifiedText(kCombo), "");
    EXPECT_EQ(listener.Events().back().id, kBass);

    // A parameter outside the parts belongs to the multi itself, so now the combo is marked.
    f.manager.ModifyParameter(f.wrapper().Index("Volume"));
    EXPECT_TRUE(f.manager.mCurrentState.mModified);
    EXPECT_EQ(listener.Events().back().id, kCombo);
    EXPECT_EQ(f.manager.GetModifiedText(kCombo), kModifiedTxt);
}

TEST(PresetManager, MultiEmbeddedChangesMarkTheCurrentPreset)
{
    Fixture f;
    ASSERT_TRUE(f.manager.Load(WithId(kLayer)));
    EXPECT_FLOAT_EQ(f.wrapper().mFloat["P0_Cut"], 0.8f);
    EXPECT_FLOAT_EQ(f.wrapper().mFloat["P1_Cut"], 0.6f);
    RecordingListener listener(f.manager);
    // An embedded multi holds its part values itself, so the same P1 change that marks a child of
    // a linked multi marks the whole preset here. The child state exists but stays unmarked.
    f.manager.ModifyParameter(f.wrapper().Index("P1_Cut"));
    EXPECT_TRUE(f.manager.mCurrentState.mModified);
    EXPECT_FALSE(f.manager.mChildStates[1].mModified);
    EXPECT_EQ(listener.Events().back().id, kLayer);
}

TEST(PresetManager, MissingPartPresetLoadsEmptyValuesAndNamesThePart)
{
    Fixture f;
    const PresetDataId ghost{"Ghost", "Mine", "Keys", false};
    const PresetData multi = Multi("Haunted", "Mine", PresetData::kModeMultiLinked, {kLead, ghost});
    // Load refuses presets outside the library, so the multi has to be stored first. The ghost
    // child is deliberately left unknown.
    ASSERT_TRUE(f.manager.SavePresetFileAndUpdatePresetList(multi));
    // Old values in the part whose preset is missing; they must be cleared, not left sounding
    // under the new multi.
    f.wrapper().mFloat["P1_Cut"] = 0.5f;
    f.wrapper().mText["P1_Wave"] = "old";

    PresetLogCapture log;
    // A missing child does not fail the load. It is logged with its part number and the other
    // parts load as usual.
    ASSERT_TRUE(f.manager.Load(multi));
    EXPECT_TRUE(log.Saw("part preset not found, part 1 of " + multi.mId.ToString()));
    EXPECT_TRUE(log.Saw(ghost.ToString()));
    EXPECT_FLOAT_EQ(f.wrapper().mFloat["P0_Cut"], 0.6f);
    EXPECT_FLOAT_EQ(f.wrapper().mFloat["P1_Cut"], 0.f);
    EXPECT_EQ(f.wrapper().mText["P1_Wave"], "");
    ASSERT_EQ(f.manager.mChildStates.size(), 2u);
    // The missing child keeps its slot as a default state, so later parts would not shift to a
    // wrong index.
    EXPECT_EQ(f.manager.mChildStates[1].mData, PresetData());
}

TEST(PresetManager, SavingAMultiPresetRefreshesAndClearsItsPartStates)
{
    Fixture f;
    ASSERT_TRUE(f.manager.Load(WithId(kCombo)));
    f.wrapper().mFloat["P1_Cut"] = 0.11f;
    f.wrapper().mFloat["Volume"] = 0.3f;
    f.manager.ModifyParameter(f.wrapper().Index("P1_Cut"));
    f.manager.ModifyParameter(f.wrapper().Index("Volume"));

    // Registered after the two changes, so the events collected below come from the save.
    RecordingListener listener(f.manager);
    ASSERT_TRUE(f.manager.Save(f.manager.mCurrentState.mData));
    EXPECT_FALSE(f.manager.mCurrentState.mModified);
    ASSERT_EQ(f.manager.mChildStates.size(), 2u);
    EXPECT_FALSE(f.manager.mChildStates[1].mModified);
    EXPECT_EQ(f.manager.mCurrentState.mData.mChildren, (std::vector<PresetDataId>{kLead, kBass}));

    std::vector<PresetDataId> modified;
    for (const auto& e : listener.Events())
        if (e.what == "modified")
            modified.push_back(e.id);
    // The multi is announced first and then its children in part order, including Lead, which had
    // not been modified.
    EXPECT_EQ(modified, (std::vector<PresetDataId>{kCombo, kLead, kBass}));

    PresetData reread;
    reread << std::ifstream((f.tree.path() / "User/Mine/Combo").string());
    EXPECT_FLOAT_EQ(reread.mVstValues["Volume"], 0.3f);
    EXPECT_EQ(reread.mVstValues.count("P1_Cut"), 0u) << "part values live in the part presets";
    EXPECT_EQ(reread.mChildren, (std::vector<PresetDataId>{kLead, kBass}));
}

TEST(PresetManager, SingleLoadedIntoAPartUsesItsPartZeroValues)
{
    Fixture f;
    ASSERT_TRUE(f.manager.Load(WithId(kCombo)));
    // Marks part 1, so that the load below has a flag to clear.
    f.manager.ModifyParameter(f.wrapper().Index("P1_Cut"));
    ASSERT_TRUE(f.manager.mChildStates[1].mModified);
    // The counters already include the combo load, so the comparison at the end uses increases
    // instead of totals.
    const auto writesBefore = f.wrapper().mWrites;
    const auto loadingBefore = f.wrapper().mWritesWhileLoading;

    // The preset's P0 values 0.1, 0.2 and "sine" are written to the P1 parameters. Part 0 keeps
    // Lead's 0.6.
    ASSERT_TRUE(f.manager.LoadSingleOnCurrentState(kFactoryInit, 1));
    EXPECT_FLOAT_EQ(f.wrapper().mFloat["P1_Cut"], 0.1f);
    EXPECT_FLOAT_EQ(f.wrapper().mFloat["P1_Res"], 0.2f);
    EXPECT_EQ(f.wrapper().mText["P1_Wave"], "sine");
    EXPECT_FLOAT_EQ(f.wrapper().mFloat["P0_Cut"], 0.6f);
    EXPECT_FALSE(f.manager.mChildStates[1].mModified);
    // The part's sound has changed, but the child list of the current multi still names Bass.
    EXPECT_EQ(f.manager.mCurrentState.mData.mChildren[1], kBass);
    EXPECT_EQ(f.wrapper().mWrites - writesBefore, f.wrapper().mWritesWhileLoading - loadingBefore);
    EXPECT_FALSE(f.manager.mLoading);
}

TEST(PresetManager, SingleTakenFromAPartCarriesItsValuesUnderEveryPartName)
{
    Fixture f;
    ASSERT_TRUE(f.manager.Load(WithId(kCombo)));
    // Changes made in the wrapper alone; the stored Bass still has its old values, so finding 0.21
    // proves that live values are taken.
    f.wrapper().mFloat["P1_Cut"] = 0.21f;
    f.wrapper().mText["P1_Wave"] = "noise";
    const PresetData single = f.manager.GetSingleFromOneChild(kBass, 1);
    EXPECT_EQ(single.mId, kBass);
    EXPECT_EQ(single.mMode, PresetData::kModeSingle);
    EXPECT_TRUE(single.mChildren.empty());
    // The values of part 1 are repeated under each part prefix, so part 0 holds them as well, and
    // that is where loading a single into a part reads from. Res was never touched and keeps the
    // 0.9 it got from the load.
    for (const char* part : {"P0_", "P1_", "P2_"})
    {
        EXPECT_FLOAT_EQ(single.mVstValues.at(std::string(part) + "Cut"), 0.21f) << part;
        EXPECT_FLOAT_EQ(single.mVstValues.at(std::string(part) + "Res"), 0.9f) << part;
        EXPECT_EQ(single.mInternalValues.at(std::string(part) + "Wave"), "noise") << part;
    }
}

TEST(PresetManager, UnknownCurrentPresetKeepsValuesAndChildren)
{
    Fixture f;
    ASSERT_TRUE(f.manager.Load(WithId(kCombo)));
    f.manager.ModifyParameter(f.wrapper().Index("Volume"));
    // An id outside the library blanks the identity and clears the modified flag, while values,
    // children and part states stay.
    f.manager.SetCurrentPreset({"Nothing", "Nowhere", "X", false});
    const auto& current = f.manager.mCurrentState;
    EXPECT_EQ(current.mData.mId, PresetDataId("", "", "", false));
    EXPECT_FALSE(current.mModified);
    EXPECT_EQ(current.mData.mChildren, (std::vector<PresetDataId>{kLead, kBass}));
    EXPECT_FLOAT_EQ(current.mData.mVstValues.at("Volume"), 0.8f);
    ASSERT_EQ(f.manager.mChildStates.size(), 2u);
    EXPECT_EQ(f.manager.mChildStates[1].mData.mId, kBass);
}

TEST(PresetManager, PartStatesFollowTheChildrenOfAnUpdatedPreset)
{
    Fixture f;
    ASSERT_TRUE(f.manager.Load(WithId(kCombo)));
    f.manager.ModifyParameter(f.wrapper().Index("P0_Cut"));
    PresetData changed = f.manager.mCurrentState.mData;
    // Inserting a child in the middle covers three cases: part 0 unchanged, part 1 replaced and
    // part 2 new. Part 0 alone may keep its modified flag.
    changed.mChildren = {kLead, kFactoryInit, kBass};
    // The second argument becomes the modified flag of the current state.
    f.manager.UpdateCurrentPresetInfo(changed, true);
    ASSERT_EQ(f.manager.mChildStates.size(), 3u);
    EXPECT_TRUE(f.manager.mChildStates[0].mModified) << "an unchanged child keeps its state";
    EXPECT_EQ(f.manager.mChildStates[1].mData.mId, kFactoryInit);
    EXPECT_EQ(f.manager.mChildStates[2].mData.mId, kBass);
    EXPECT_TRUE(f.manager.mCurrentState.mModified);

    // Going from three children to one must drop the surplus states, and slot 0 must now describe
    // Bass, not Lead.
    changed.mChildren = {kBass};
    f.manager.UpdateCurrentPresetInfo(changed, false);
    ASSERT_EQ(f.manager.mChildStates.size(), 1u);
    EXPECT_EQ(f.manager.mChildStates[0].mData.mId, kBass);

    PresetLogCapture log;
    // With one part state left, index 4 is out of range. It is logged and the list is not extended
    // to fit.
    f.manager.UpdateCurrentChildrenInfo(4, WithId(kLead), true);
    EXPECT_TRUE(log.Saw("no part state 4"));
    EXPECT_EQ(f.manager.mChildStates.size(), 1u);
}

TEST(PresetManager, ManagerArchiveRoundTripsAndACorruptOneChangesNothing)
{
    Fixture f;
    ASSERT_TRUE(f.manager.Load(WithId(kCombo)));
    f.manager.ModifyParameter(f.wrapper().Index("P1_Cut"));
    std::stringstream archive;
    // The operator works both ways: with the stream on the left the manager is written, with the
    // manager on the left it is read.
    archive << f.manager;

    // Has no preset tree, so the restored states must come entirely from the archive.
    TestManager other;
    other << archive;
    EXPECT_EQ(other.mCurrentState, f.manager.mCurrentState);
    EXPECT_EQ(other.mChildStates, f.manager.mChildStates);

    const std::string text = archive.str();
    // Three kinds of broken input: nothing at all, a valid archive cut in half, and a beginning
    // with no data after it.
    for (const std::string& bad : {std::string(), text.substr(0, text.size() / 2), std::string("22 serialization::archive 11 0")})
    {
        std::stringstream in(bad);
        // A cut archive may yield some good fields before it fails, so the states must be replaced
        // only after the whole read has succeeded. The copy in other serves as the reference.
        EXPECT_THROW(f.manager << in, CException);
        EXPECT_EQ(f.manager.mCurrentState, other.mCurrentState);
        EXPECT_EQ(f.manager.mChildStates, other.mChildStates);
    }
}
