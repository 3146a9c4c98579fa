/*
 * Writes one block record to the log as text: first the scalar settings and counts, then the input
 * channels, then the output channels, both through the same helper.
 */
#include "VelmaraProcessor/ProcessDataImproved.h"

#include "Log.h"

#include <algorithm>
#include <cstdint>
#include <locale>
#include <sstream>

namespace Velmara
{
namespace WrapperLib
{
namespace
{
// Reads the samples through the caller's pointers, so the channel buffers must still be alive. A
// null channel is logged with its address and then skipped.
void DumpChannels(char const* kind, float* const* channels, uint32_t count, int32_t samples)
{
    // A missing array is worth a record only when the count claims there are channels.
    if (!channels)
    {
        if (count > 0)
            VLOG_INFO("process", "ProcessData ", kind, "s: ", count, " channels without a channel array");
        return;
    }
    for (uint32_t c = 0; c < count; ++c)
    {
        float const* channel = channels[c];
        VLOG_INFO("process", "ProcessData ", kind, " ", c, " at ", static_cast<void const*>(channel));
        if (!channel)
            continue;
        // With 10 samples this gives three lines, marked [0], [4] and [8], the last one holding
        // two values.
        for (int32_t first = 0; first < samples; first += 4)
        {
            std::ostringstream line;
            // The classic locale keeps the decimal point a point whatever the global locale is.
            line.imbue(std::locale::classic());
            int32_t const end = std::min(samples, first + 4);
            for (int32_t i = first; i < end; ++i)
                line << (i == first ? "" : " ") << channel[i];
            VLOG_INFO("process", "ProcessData ", kind, " ", c, " [", first, "] ", line.str());
        }
    }
}
}  // namespace

void ProcessDataImproved::Dump() const
{
    VLOG_INFO("process", "ProcessData sample rate ", mSampleRate, " tempo ", mTempo, " samples ", mNbSamples);
    VLOG_INFO("process", "ProcessData inputs ", mNbInputs, " outputs ", mNbOutputs, " midi in ", mNbMidiIn,
              " param changes in ", mNbParamChangesIn, " messages in ", mNbMessagesIn, " midi out ", mNbMidiOut,
              " param changes out ", mNbParamChangesOut, " messages out ", mNbMessagesOut);
    DumpChannels("input", mInputs, mNbInputs, mNbSamples);
    DumpChannels("output", mOutputs, mNbOutputs, mNbSamples);
}
}  // namespace WrapperLib
}  // namespace Velmara
