/*
 * Checks how values move between presets and between parts. Transfers pair entries by position and
 * not by name, and refuse to start when the two sides differ in count. The first test calls the
 * static transfer directly, the others go through a TestManager whose part count is chosen to be
 * equal to or larger than what the preset fills. The last one checks how a multi preset is split
 * into pairs of preset and parameter list.
 */
#include "PresetManagerTestSupport.h"

#include <gtest/gtest.h>

using namespace tavrin::test;

TEST(PresetParamWrapper, TransferBetweenPresetsOfOtherSizesLogsBothSizes)
{
    PresetData three, four;
    three.mVstValues = {{"a", 1}, {"b", 2}, {"c", 3}};
    four.mVstValues = {{"a", 0}, {"b", 0}, {"c", 0}, {"d", 0}};
    {
        // Each capture has its own block, so a message can only come from the one transfer made
        // inside it.
        PresetLogCapture log;
        EXPECT_FALSE(IPresetParamWrapper::TransfertParameters(three, four));
        EXPECT_TRUE(log.Saw("Src and Dest single should have the same number of VST parameters\n"
                            "[LOG] ## inSrc.mVstValues.size() = 3\n[LOG] ## outDest.mVstValues.size() = 4"));
        // The refusal comes before any value is written: "a" would be 1 after even a partial copy.
        EXPECT_FLOAT_EQ(four.mVstValues["a"], 0.f);
    }
    PresetData texts = three;
    texts.mInternalValues = {{"w", "x"}};
    PresetData other;
    other.mVstValues = {{"x", 0}, {"y", 0}, {"z", 0}};
    {
        PresetLogCapture log;
        EXPECT_FALSE(IPresetParamWrapper::TransfertParameters(texts, other));
        EXPECT_TRUE(log.Saw("Src and Dest single should have the same number of Internal parameters\n"
                            "[LOG] ## inSrc.mInternalValues.size() = 1\n[LOG] ## outDest.mInternalValues.size() = 0"));
    }
    other.mInternalValues = {{"q", ""}};
    // The counts now match, 3 floats and 1 text, so the transfer succeeds although no name is
    // shared. Map order decides the pairs: a goes to x, b to y, c to z and w to q.
    ASSERT_TRUE(IPresetParamWrapper::TransfertParameters(texts, other));
    EXPECT_EQ(other.mVstValues, (std::map<std::string, float>{{"x", 1}, {"y", 2}, {"z", 3}}));
    EXPECT_EQ(other.mInternalValues.at("q"), "x");
}

TEST(PresetParamWrapper, SpreadingAPartVisitsEveryDefinedPartAndStops)
{
    TestManager manager("", 4);
    auto& wrapper = manager.Wrapper();
    PresetData preset;
    preset.mVstValues = {{"P0_Cut", 0.25f}, {"P0_Res", 0.5f}};
    preset.mInternalValues = {{"P0_Wave", "sine"}};
    // The preset starts with entries for part 0 only, so those of parts 1 to 3 can only come from
    // this call.
    ASSERT_TRUE(wrapper.CopyDataFromOneChildIntoAllChildren(preset, 0, false));
    for (int k = 0; k < 4; ++k)
    {
        const std::string p = "P" + std::to_string(k) + "_";
        EXPECT_FLOAT_EQ(preset.mVstValues.at(p + "Cut"), 0.25f) << p;
        EXPECT_EQ(preset.mInternalValues.at(p + "Wave"), "sine") << p;
    }
    EXPECT_EQ(preset.mVstValues.count("P4_Cut"), 0u);
    // Four parts with two floats each give 8, so no entry beyond the wrapper's last part was
    // added.
    EXPECT_EQ(preset.mVstValues.size(), 8u);
}

TEST(PresetParamWrapper, OnePartCopiedOntoAnotherByPosition)
{
    TestManager manager;
    auto& wrapper = manager.Wrapper();
    // Part 2 starts with values unlike those of part 0, and P1_Cut is the bystander that must keep
    // its 0.5. P2_Wave is not set at all, so the copy has to create it.
    wrapper.mFloat = {{"P0_Cut", 0.1f}, {"P0_Res", 0.2f}, {"P2_Cut", 0.9f}, {"P2_Res", 0.9f}, {"P1_Cut", 0.5f}};
    wrapper.mText = {{"P0_Wave", "saw"}};
    ASSERT_TRUE(manager.CopyDataFromOneChildToAnotherChild(0, 2));
    EXPECT_FLOAT_EQ(wrapper.mFloat["P2_Cut"], 0.1f);
    EXPECT_FLOAT_EQ(wrapper.mFloat["P2_Res"], 0.2f);
    EXPECT_EQ(wrapper.mText["P2_Wave"], "saw");
    EXPECT_FLOAT_EQ(wrapper.mFloat["P1_Cut"], 0.5f);
    // The loading flag must be down once the copy has returned.
    EXPECT_FALSE(manager.mLoading);

    // Part 5 has no parameters: the counts differ and nothing changes.
    EXPECT_FALSE(manager.CopyDataFromOneChildToAnotherChild(0, 5));
    // Minus 1 is the part number of Volume and Label, and it is refused as a source.
    EXPECT_FALSE(manager.CopyDataFromOneChildToAnotherChild(-1, 0));
}

TEST(PresetParamWrapper, ParametersOfPartsBeyondTheChildrenBelongToNoPair)
{
    TestManager manager("", 6);
    auto& wrapper = manager.Wrapper();
    PresetData multi = Multi("M", "B", PresetData::kModeMultiLinked,
                             {{"a", "B", "Keys", false}, {"b", "B", "Keys", false}, {"c", "B", "Keys", false}});
    PresetLogCapture log;
    const auto pairs = wrapper.ParsePresetAndParams(multi);
    // One pair for the multi preset itself and one for each of its three children, although the
    // wrapper has six parts.
    ASSERT_EQ(pairs.size(), 4u);
    EXPECT_EQ(pairs[0].first, multi);
    EXPECT_EQ(pairs[0].second, (IPresetParamWrapper::ParamList{wrapper.Index("Volume"), wrapper.Index("Label")}));
    for (int k = 0; k < 3; ++k)
    {
        const std::string p = "P" + std::to_string(k) + "_";
        // Pair 0 holds the global parameters, so child k is found at k + 1.
        EXPECT_EQ(pairs[k + 1].second,
                  (IPresetParamWrapper::ParamList{wrapper.Index(p + "Cut"), wrapper.Index(p + "Res"),
                                                  wrapper.Index(p + "Wave")}));
    }
    std::size_t listed = 0;
    for (const auto& pair : pairs)
        listed += pair.second.size();
    // That makes 11 of the wrapper's 20 parameters; the 9 of parts 3 to 5 have no child to take
    // values from.
    EXPECT_EQ(listed, 2u + 3 * 3) << "parts 3 to 5 are set by no pair";
    // No library was read, so the children cannot be found. That is logged, yet each child still
    // gets its pair.
    EXPECT_TRUE(log.Saw("part preset not found, part 2 of "));
}
