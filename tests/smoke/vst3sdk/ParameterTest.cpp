/*
 * Checks that a normalized value survives the trip from one parameter through a memory stream into
 * a second one.
 */
#include <base/source/fstreamer.h>
#include <public.sdk/source/common/memorystream.h>
#include <public.sdk/source/vst/vstparameters.h>
#include <gtest/gtest.h>

using namespace Steinberg;

TEST(Vst3SdkSmoke, ValueRoundTripsThroughParameterAndMemoryStream)
{
    Vst::Parameter gain(STR16("Gain"), 7, STR16("dB"), 0.25, 0, Vst::ParameterInfo::kCanAutomate);
    EXPECT_EQ(gain.getInfo().id, 7u);
    // setNormalized returns true only when the value changes, here from 0.25 to 0.625.
    EXPECT_TRUE(gain.setNormalized(0.625));

    MemoryStream stream;
    {
        IBStreamer writer(&stream, kLittleEndian);
        ASSERT_TRUE(writer.writeDouble(gain.getNormalized()));
    }
    // Writing left the position after the 8-byte double, so reading must restart at 0.
    stream.seek(0, IBStream::kIBSeekSet, nullptr);

    Vst::Parameter restored(STR16("Gain"), 7, STR16("dB"), 0.0, 0, Vst::ParameterInfo::kCanAutomate);
    IBStreamer reader(&stream, kLittleEndian);
    double value = 0;
    ASSERT_TRUE(reader.readDouble(value));
    restored.setNormalized(value);
    EXPECT_DOUBLE_EQ(restored.getNormalized(), 0.625);
}
