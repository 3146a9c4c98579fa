/*
 * Checks how InternalParamValues stores the values of internal parameters, looked up by ids that
 * start at 0x80000000. The fixture rebuilds the shared descriptor registry for each test with one
 * float and one block of eight bytes, and Init then makes the values from those defaults. Reads of
 * unusable ids give null, while a write past the last id throws.
 */
#include "LogCapture.h"

#include "Params/InternalParamValues.h"
#include "VelmaraProcessor/ParameterDescriptors.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

using namespace Velmara::WrapperLib;

namespace
{
class InternalValues : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Starts from an empty registry, since ids follow the order of adding: the float becomes
        // 0x80000000 and the block 0x80000001.
        ParameterDescriptors::destroyInstance();
        ParameterDescriptor cpu;
        cpu.mName = "CPU";
        cpu.mDefaultValue = ParamValue(0.125f);
        ParameterDescriptor blob;
        blob.mName = "Blob";
        blob.mDefaultValue = ParamValue::ZeroedData(8);
        ParameterDescriptors::getInstance()->AddInternalParamDescriptor(cpu);
        ParameterDescriptors::getInstance()->AddInternalParamDescriptor(blob);
    }
    void TearDown() override { ParameterDescriptors::destroyInstance(); }
    InternalParamValues mValues;
};

TEST_F(InternalValues, HoldValuesOnlyBetweenInitAndTerminate)
{
    EXPECT_FALSE(mValues.IsReady());
    EXPECT_EQ(mValues.GetInternalParamValueData(0x80000000u), nullptr);
    ASSERT_TRUE(mValues.Init());
    EXPECT_TRUE(mValues.IsReady());
    ASSERT_NE(mValues.GetInternalParamValueData(0x80000000u), nullptr);
    EXPECT_EQ(mValues.GetInternalParamValueData(0x80000000u)->GetFloat(), 0.125f);
    EXPECT_EQ(mValues.GetInternalParamValueData(0x80000001u)->GetDataSize(), 8u);
    // Two descriptors are registered, so this is the first id past the end.
    EXPECT_EQ(mValues.GetInternalParamValueData(0x80000002u), nullptr);
    mValues.Terminate();
    EXPECT_FALSE(mValues.IsReady());
    EXPECT_EQ(mValues.GetInternalParamValueData(0x80000000u), nullptr);
}

TEST_F(InternalValues, HostIdsAreRefused)
{
    LogCapture log({"parameters"});
    mValues.Init();
    EXPECT_EQ(mValues.GetInternalParamValueData(0), nullptr);
    EXPECT_TRUE(log.Contains("assert fail  => InternalParamIds::IsInternalParam(inParamId)"));
    EXPECT_TRUE(log.Contains("not internal param id"));
}

TEST_F(InternalValues, SetCopiesIntoTheValueOfItsKind)
{
    LogCapture log({"parameters", "internal"});
    mValues.Init();
    float const half = 0.5f;
    EXPECT_TRUE(mValues.SetInternalParamValueData(0x80000000u, 4, &half));
    EXPECT_EQ(mValues.GetInternalParamValueData(0x80000000u)->GetFloat(), 0.5f);

    unsigned char const bytes[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    // A write shorter than the block is accepted; the six bytes after it are zero, as in the
    // default.
    EXPECT_TRUE(mValues.SetInternalParamValueData(0x80000001u, 2, bytes));
    unsigned char const expected[8] = {1, 2, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(mValues.GetInternalParamValueData(0x80000001u)->GetData(), expected, 8), 0);

    // Nine bytes do not fit into eight. The source array really has nine, so only the size can be
    // the reason for the refusal.
    EXPECT_FALSE(mValues.SetInternalParamValueData(0x80000001u, 9, bytes));
    EXPECT_TRUE(log.Contains("nbad size"));
    EXPECT_FALSE(mValues.SetInternalParamValueData(0x80000001u, 2, nullptr));

    // A host id goes on with its low bits after the record.
    EXPECT_TRUE(mValues.SetInternalParamValueData(1, 1, bytes + 8));
    EXPECT_TRUE(log.Contains("not internal param id"));
    // The low bits of id 1 select the second value, the block, whose first byte changes from 1 to
    // bytes[8], which is 9.
    EXPECT_EQ(static_cast<unsigned char const*>(mValues.GetInternalParamValueData(0x80000001u)->GetData())[0], 9);

    // Reading this id gives null, but writing to it throws.
    EXPECT_THROW(mValues.SetInternalParamValueData(0x80000002u, 4, &half), std::out_of_range);
}
}  // namespace
