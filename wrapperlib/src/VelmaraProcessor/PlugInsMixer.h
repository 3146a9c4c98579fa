#pragma once
// Drives engine 0 once per audio block through the block exchange and measures the share
// of the block the engine takes; the averaged load is reported every half second of audio
// as the internal parameter "CPU".

#include "VelmaraProcessor/IProcessor.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>

#include <cstdint>

namespace Velmara
{
namespace WrapperLib
{
class PlugInsManager;
class ProcessDataManager;

class PlugInsMixer
{
public:
    // Measures the time-stamp counter's rate (10 ms).
    PlugInsMixer();

    // Given once, right after both are made; neither is owned.
    void SetManagers(PlugInsManager* plugIns, ProcessDataManager* data);
    bool HasManagers() const { return mPlugInsManager && mDataManager; }

    // One block (audio thread). Without a working engine, or with an output bus the engine
    // cannot take, the outputs are zero-filled and flagged silent; false then.
    bool Process(Steinberg::Vst::ProcessData& data) noexcept;
    // A block without samples: its parameter changes are stored and kept for the next block.
    bool Flush(Steinberg::Vst::ProcessData& data) noexcept;

    // Stores the rate and sets up every engine.
    void SetSampleRate(float sampleRate);

    float GetAverageLoad() const { return mAverageLoad; }
    double GetTicksPerMicrosecond() const { return mTicksPerMicrosecond; }

    // Clears every output channel of the block and sets the silence flags.
    static void ZeroOutputs(Steinberg::Vst::ProcessData& data) noexcept;

private:
    void UpdateLoad(uint64_t ticks, int32_t samples) noexcept;

    ProcessDataManager* mDataManager = nullptr;
    PlugInsManager* mPlugInsManager = nullptr;
    float mAverageLoad = 0.0f;
    uint32_t mSamplesSinceReport = 0;
    double mTicksPerMicrosecond = 1.0;
    Processor::SetUp mSetUp{44100.0f};
    Processor::ParameterPacket mLoadPacket;
};
}  // namespace WrapperLib
}  // namespace Velmara
