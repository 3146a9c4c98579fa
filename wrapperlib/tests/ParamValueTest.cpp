/*
 * Checks a parameter value that holds either one float or a block of bytes, by loading it through
 * FromBuffer and reading it back. Assignment can change the kind a value holds, while a load of
 * bytes into a float value is refused. Tests that expect a logged failure create their LogCapture
 * first, so that the messages of the later calls are found in it.
 */
#include "LogCapture.h"

#include "Params/ParamValue.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace Velmara::WrapperLib;
using Velmara::Processor::ParamInfo;

namespace
{
TEST(ParamValue, DefaultIsTheFloatZero)
{
    ParamValue const value;
    EXPECT_TRUE(value.IsFloat());
    EXPECT_EQ(value.GetFloat(), 0.0f);
    EXPECT_EQ(value.GetDataSize(), 4u);
    EXPECT_EQ(value.GetData(), nullptr);
}

TEST(ParamValue, FloatFromBuffer)
{
    LogCapture log({"internal"});
    float const bytes[2] = {0.75f, 9.0f};

    ParamValue value(0.25f);
    EXPECT_TRUE(value.FromBuffer(bytes, ParamInfo::kFloat, 4));
    EXPECT_EQ(value.GetFloat(), 0.75f);

    ParamValue longer(0.25f);
    // The source starts at the second float, so just four of the eight announced bytes exist. The
    // load must stop after one float, and it still reports false because the size is wrong.
    EXPECT_FALSE(longer.FromBuffer(bytes + 1, ParamInfo::kFloat, 8));
    EXPECT_EQ(longer.GetFloat(), 9.0f) << "the first four bytes are still taken";
    EXPECT_TRUE(log.Contains("datasize should be 4"));

    ParamValue shorter(0.25f);
    // Two bytes cannot fill a float, so the old 0.25 stays, unlike the oversized load above, which
    // replaces the value.
    EXPECT_FALSE(shorter.FromBuffer(bytes, ParamInfo::kFloat, 2));
    EXPECT_EQ(shorter.GetFloat(), 0.25f);

    EXPECT_FALSE(value.FromBuffer(nullptr, ParamInfo::kFloat, 4));
    EXPECT_FALSE(value.FromBuffer(bytes, ParamInfo::kUnknownType, 4));
    EXPECT_TRUE(log.Contains("\n[LOG] ## mType = 2"));
}

TEST(ParamValue, DataFromBuffer)
{
    LogCapture log({"internal"});
    ParamValue value = ParamValue::ZeroedData(8);
    ASSERT_EQ(value.GetType(), ParamInfo::kData);
    ASSERT_EQ(value.GetDataSize(), 8u);
    unsigned char const full[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_TRUE(value.FromBuffer(full, ParamInfo::kData, 8));

    unsigned char const part[3] = {9, 9, 9};
    // A shorter source is accepted: three bytes go into the block of eight, and the former 4 to 8
    // must not survive behind them.
    ASSERT_TRUE(value.FromBuffer(part, ParamInfo::kData, 3));
    unsigned char const expected[8] = {9, 9, 9, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(value.GetData(), expected, 8), 0) << "the block is cleared before the copy";

    unsigned char const big[9] = {};
    // Nine bytes against a block of eight: the size is tested before the block is cleared. Since
    // the source is all zeros, even a partial copy would wipe the three nines compared below.
    EXPECT_FALSE(value.FromBuffer(big, ParamInfo::kData, 9));
    EXPECT_TRUE(log.Contains("param value : data copied is bigger than the buffer size "
                             "\n[LOG] ## mDataByteSize = 8\n[LOG] ## inDataSize = 9"));
    EXPECT_EQ(std::memcmp(value.GetData(), expected, 8), 0);

    // A default value is a float without a block, and a data load does not create one.
    ParamValue floatValue;
    EXPECT_FALSE(floatValue.FromBuffer(part, ParamInfo::kData, 3));
    EXPECT_TRUE(log.Contains("param value : data copied but buffer not initialized "));
}

TEST(ParamValue, CopiesTakeTheSourceKind)
{
    ParamValue data = ParamValue::ZeroedData(16);
    // Filled with 1 to 16, so no byte equals the zero a fresh block starts with and a missed copy
    // would show.
    unsigned char bytes[16];
    for (int i = 0; i < 16; ++i)
        bytes[i] = static_cast<unsigned char>(i + 1);
    ASSERT_TRUE(data.FromBuffer(bytes, ParamInfo::kData, 16));

    ParamValue target(0.5f);
    target = data;
    EXPECT_EQ(target.GetType(), ParamInfo::kData);
    ASSERT_EQ(target.GetDataSize(), 16u);
    EXPECT_NE(target.GetData(), data.GetData()) << "a block of its own";
    EXPECT_EQ(std::memcmp(target.GetData(), bytes, 16), 0);

    ParamValue copy(target);
    EXPECT_EQ(std::memcmp(copy.GetData(), bytes, 16), 0);

    // The way back from data to float must drop the block as well, so the size returns to 4 and
    // the data pointer to null.
    target = ParamValue(0.125f);
    EXPECT_TRUE(target.IsFloat());
    EXPECT_EQ(target.GetDataSize(), 4u);
    EXPECT_EQ(target.GetData(), nullptr);
    EXPECT_EQ(target.GetFloat(), 0.125f);
}

TEST(ParamValue, FloatOfADataValueIsAFailedCheck)
{
    LogCapture log({"internal"});
    // Four bytes is also the size of a float, so the failure must come from the kind and not from
    // the size. The failed check is logged and the call still returns, with 0.
    ParamValue const data = ParamValue::ZeroedData(4);
    EXPECT_EQ(data.GetFloat(), 0.0f);
    EXPECT_TRUE(log.Contains("assert fail  => false"));
    EXPECT_TRUE(log.Contains("type is wrong"));
}
}  // namespace
