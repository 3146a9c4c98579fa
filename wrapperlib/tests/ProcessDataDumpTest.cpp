// The block record's diagnostic dump: counts, channel pointers and samples four to a line.

#include "LogCapture.h"
#include "VelmaraProcessor/ProcessDataImproved.h"

#include <gtest/gtest.h>

#include <sstream>

using Velmara::WrapperLib::ProcessDataImproved;

// Six samples give one full line of four and a second line of two, so the dump labels them [0] and
// [4]. The null second channel is listed as "at 0".
TEST(ProcessDataDump, LogsCountsPointersAndSamplesFourToALine)
{
    float left[6] = {0.5f, -0.25f, 1.f, 0.f, 0.125f, -1.f};
    float* outputs[2] = {left, nullptr};
    ProcessDataImproved data;
    data.mSampleRate = 48000.f;
    data.mTempo = 120.f;
    data.mOutputs = outputs;
    data.mNbOutputs = 2;
    data.mNbSamples = 6;
    data.mNbMidiIn = 3;
    data.mNbParamChangesOut = 1;

    // The capture has to exist before Dump runs, or the lines would go past it.
    LogCapture log({"process"});
    data.Dump();
    std::ostringstream pointer;
    pointer << static_cast<void const*>(left);
    for (std::string const& line :
         {std::string("ProcessData sample rate 48000 tempo 120 samples 6"),
          std::string("ProcessData inputs 0 outputs 2 midi in 3 param changes in 0 messages in 0 midi out 0 "
                      "param changes out 1 messages out 0"),
          "ProcessData output 0 at " + pointer.str(), std::string("ProcessData output 0 [0] 0.5 -0.25 1 0"),
          std::string("ProcessData output 0 [4] 0.125 -1"), std::string("ProcessData output 1 at 0")})
        EXPECT_TRUE(log.Contains(line + "\n")) << line << "\n" << log.Text();
    // The space after "input" matters: the counts line reads "ProcessData inputs" and must not
    // match. With an input count of 0 there is no per-channel input line.
    EXPECT_EQ(log.Text().find("ProcessData input "), std::string::npos);
}
