/*
 * Runs the engine of processor 0 for each host block and measures how much of the block's duration
 * it used. Process fills a record from the host data through the data manager, calls the engine,
 * updates the load and then tears the record down. SetManagers has to come first: without
 * managers, Process outputs silence and Flush does nothing. The load is averaged and put on the
 * output queue as a parameter about every half second of audio.
 */
#include "VelmaraProcessor/PlugInsMixer.h"

#include "Log.h"
#include "Params/InternalParamIds.h"
#include "VelmaraProcessor/PlugInsManager.h"
#include "VelmaraProcessor/ProcessDataManager.h"

#include <pluginterfaces/vst/ivstprocesscontext.h>

#include <cstring>
#include <iomanip>
#include <sstream>
#include <sys/time.h>
#include <unistd.h>
#include <x86intrin.h>

namespace Velmara
{
namespace WrapperLib
{
using Processor::ProcessData;

// Calibrates the time stamp counter against the clock, which blocks the caller for about 10 ms.
// For example, 30,000,000 ticks in 10,000 microseconds give 3000 ticks per microsecond. If either
// clock did not advance, the member keeps its initial value.
PlugInsMixer::PlugInsMixer() : mLoadPacket{InternalParamIds::kParamIdCpu, 0, 0.0f}
{
    timeval start;
    timeval end;
    gettimeofday(&start, nullptr);
    uint64_t const ticksStart = __rdtsc();
    usleep(10000);
    uint64_t const ticksEnd = __rdtsc();
    gettimeofday(&end, nullptr);
    double const micros = (end.tv_sec - start.tv_sec) * 1e6 + (end.tv_usec - start.tv_usec);
    if (micros > 0.0 && ticksEnd > ticksStart)
        mTicksPerMicrosecond = static_cast<double>(ticksEnd - ticksStart) / micros;
}

void PlugInsMixer::SetManagers(PlugInsManager* plugIns, ProcessDataManager* data)
{
    mPlugInsManager = plugIns;
    mDataManager = data;
}

void PlugInsMixer::SetSampleRate(float sampleRate)
{
    std::ostringstream rate;
    rate << std::fixed << std::setprecision(6) << sampleRate;
    VLOG_NOTICE("init", "PlugInsMixer : set sample rate to ", rate.str());
    // Stored even without a manager, as UpdateLoad needs it too.
    mSetUp.mSampleRate = sampleRate;
    if (mPlugInsManager)
        mPlugInsManager->SetUpProcessing(mSetUp);
}

void PlugInsMixer::ZeroOutputs(Steinberg::Vst::ProcessData& data) noexcept
{
    if (!data.outputs || data.numSamples <= 0)
        return;
    for (Steinberg::int32 b = 0; b < data.numOutputs; ++b)
    {
        Steinberg::Vst::AudioBusBuffers& bus = data.outputs[b];
        bus.silenceFlags = 0;
        for (Steinberg::int32 c = 0; c < bus.numChannels; ++c)
        {
            if (bus.channelBuffers32 && bus.channelBuffers32[c])
                std::memset(bus.channelBuffers32[c], 0, sizeof(float) * static_cast<size_t>(data.numSamples));
            // One silence bit per channel, so stereo gives 3. The mask has 64 bits, and a shift by
            // 64 or more would be undefined.
            if (c < 64)
                bus.silenceFlags |= uint64_t(1) << c;
        }
    }
}

void PlugInsMixer::UpdateLoad(uint64_t ticks, int32_t samples) noexcept
{
    if (samples <= 0)
        return;
    // Time used divided by the block's duration. At 48000 Hz, 480 samples last 10 ms; 3,000,000
    // ticks at 3000 per microsecond are 1 ms, so the load is 0.1.
    float const load = static_cast<float>(mSetUp.mSampleRate * static_cast<double>(ticks) * 1e-6 /
                                          (static_cast<double>(samples) * mTicksPerMicrosecond));
    // A new block weighs one tenth: from an average of 0, a load of 0.1 gives 0.01.
    mAverageLoad = 0.1f * load + 0.9f * mAverageLoad;
    mSamplesSinceReport += static_cast<uint32_t>(samples);
    if (mSamplesSinceReport >= static_cast<uint32_t>(mSetUp.mSampleRate * 0.5f))
    {
        mSamplesSinceReport = 0;
        mLoadPacket.mValue = mAverageLoad;
        mDataManager->AddParameterPacketOnOutputQueue(mLoadPacket, 0);
    }
}

// Carries parameter changes without running the engine.
bool PlugInsMixer::Flush(Steinberg::Vst::ProcessData& data) noexcept
{
    if (!HasManagers())
        return false;
    return mDataManager->CarryParameterChanges(data, 0, *mPlugInsManager);
}

bool PlugInsMixer::Process(Steinberg::Vst::ProcessData& data) noexcept
{
    if (!HasManagers())
    {
        ZeroOutputs(data);
        return false;
    }
    float* outputs[2] = {nullptr, nullptr};
    ProcessData record;
    // Fields not set below start as zero; the rate and tempo set next hold when the host gives no
    // context.
    std::memset(&record, 0, sizeof(record));
    record.mSampleRate = 44100.0f;
    record.mTempo = 120.0f;
    record.mOutputs = outputs;
    record.mNbOutputs = 2;
    record.mNbSamples = data.numSamples;
    if (data.processContext)
    {
        record.mSampleRate = static_cast<float>(data.processContext->sampleRate);
        record.mTempo = static_cast<float>(data.processContext->tempo);
    }

    int const processorId = 0;
    PlugInHandler* handler = mPlugInsManager->GetHandler(processorId);
    // The rings are served and the host's values stored even without an engine.
    mDataManager->SetUpVelmaraProcessData(data, record, processorId, *mPlugInsManager);
    bool const engine = handler && handler->IsInitialized();
    // Silence is written before the engine runs, since the engine may have no outputs to fill yet
    // still be processed.
    if (!engine || record.mNbOutputs == 0)
        ZeroOutputs(data);
    else if (data.outputs)
        data.outputs[0].silenceFlags = 0;
    if (engine)
    {
        uint64_t const start = __rdtsc();
        handler->Process(record);
        uint64_t const end = __rdtsc();
        UpdateLoad(end - start, data.numSamples);
    }
    // Pairs with the set-up above, so it runs with or without an engine.
    mDataManager->TearDownVelmaraProcessData(record, processorId);
    return engine;
}
}  // namespace WrapperLib
}  // namespace Velmara
