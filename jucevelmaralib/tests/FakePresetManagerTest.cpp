#include "FakePresetManager.h"

#include <gtest/gtest.h>

using namespace tavrin::test;

TEST(FakePresetManager, RecordsOperationsRunsThemForRealAndFailsOnRequest)
{
    FakePresetManager manager;
    manager.Populate({Single("Lead", "Mine", false, 0.6f, 0.7f, "square"), Single("Bass", "Mine", false, 0.8f, 0.9f, "tri")},
                     {"Lead", "Mine", "Keys", false});
    ASSERT_EQ(manager.mPresetList.GetListIds().size(), 2u);
    ASSERT_EQ(manager.mCurrentState.mData.mId.mName, "Lead");
    EXPECT_TRUE(manager.mCalls.empty());

    PresetData bass;
    ASSERT_TRUE(manager.mPresetList.FindPresetInBank("Mine", "Bass", bass));
    EXPECT_TRUE(manager.Load(bass));
    EXPECT_EQ(manager.mCurrentState.mData.mId.mName, "Bass");
    EXPECT_FLOAT_EQ(manager.Wrapper().mFloat["P0_Cut"], 0.8f);

    manager.mFail = {"Load", "DeletePreset", "Import"};
    PresetData lead;
    ASSERT_TRUE(manager.mPresetList.FindPresetInBank("Mine", "Lead", lead));
    EXPECT_FALSE(manager.Load(lead));
    EXPECT_EQ(manager.mCurrentState.mData.mId.mName, "Bass");
    manager.DeletePreset("Mine", "Lead");
    EXPECT_EQ(manager.mPresetList.GetListIds().size(), 2u);
    EXPECT_THROW(manager.Import("/nowhere.bundle"), CException);

    EXPECT_EQ(manager.Count("Load"), 2u);
    EXPECT_EQ(manager.Args("DeletePreset"), (std::vector<std::string>{"Mine|Lead"}));
    EXPECT_EQ(manager.Args("Import"), (std::vector<std::string>{"/nowhere.bundle"}));

    manager.mFail.clear();
    manager.DeletePreset("Mine", "Lead");
    EXPECT_EQ(manager.mPresetList.GetListIds().size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(manager.Root() / "User" / "Mine" / "Lead"));
}
