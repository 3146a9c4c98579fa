// Per-block cost of the audio processor's process() around the test engine, against the
// test engine called directly with the same block: frames x parameter changes, 8 MIDI
// events per block.
//
// "--fixed-run [changes]" runs 20000 blocks of 64 frames with 16 (or the given number of)
// changes each way instead, in the two functions RunProcessBlocks and RunEngineBlocks, for
// instruction counts:
//   valgrind --tool=callgrind --toggle-collect='*RunProcessBlocks*' bench_processor --fixed-run
//   valgrind --tool=callgrind --toggle-collect='*RunEngineBlocks*' bench_processor --fixed-run 0

#include "../wrapperlib/tests/processor/ProcessorTestSupport.h"

#include "DirectEngine.h"
#include "EngineJournalWarmUp.h"
#include "HostObjects.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace
{
namespace pt = processortest;
namespace Vst = Steinberg::Vst;
using namespace Velmara::Processor;

constexpr int kFixedBlocks = 20000;
constexpr int kFixedFrames = 64;
constexpr int kFixedChanges = 16;

// A processor on the test content, initialised, set up at 48000 Hz and processing.
struct ProcessorRig
{
    ProcessorRig()
    {
        enginetest::DropContent();
        mFiles.mParamXML = (mDir.path() / "testengine.xml").string();
        mFiles.mEngineFolders = {enginetest::EngineFolder()};
        tavrin::test::WriteFile(mFiles.mParamXML, pt::ContentXml("testengine"));
        mHost = Steinberg::owned(new tavrin::test::host::HostApplication);
        mProcessor = new Velmara::WrapperLib::BaseProcessor(mFiles);
        mProcessor->initialize(static_cast<Vst::IHostApplication*>(mHost.get()));
        Vst::ProcessSetup setup{Vst::kRealtime, Vst::kSample32, 1024, 48000.0};
        mProcessor->setupProcessing(setup);
        mProcessor->setActive(true);
        mProcessor->setProcessing(true);
    }
    ~ProcessorRig()
    {
        mProcessor->setProcessing(false);
        mProcessor->setActive(false);
        mProcessor->terminate();
        mProcessor->release();
        enginetest::DropContent();
    }

    tavrin::test::TempDir mDir;
    Velmara::WrapperLib::BaseProcessor::Files mFiles;
    Steinberg::IPtr<tavrin::test::host::HostApplication> mHost;
    Velmara::WrapperLib::BaseProcessor* mProcessor = nullptr;
    // The engine library the processor loaded (the same handle), for its journal.
    enginetest::Journal mJournal{"testengine"};
};

void AddTraffic(pt::ProcessBlock& block, int frames, int changes)
{
    for (int i = 0; i < changes; ++i)
        block.inputChanges().addPoint(i % 2 ? pt::kGain : pt::kWave, (i * 7) % frames, (i % 10) / 10.0);
    for (int i = 0; i < 4; ++i)
    {
        block.inputEvents().addNoteOn((i * 5) % frames, static_cast<Steinberg::int16>(60 + i), 0.8f);
        block.inputEvents().addNoteOff((i * 5 + 3) % frames, static_cast<Steinberg::int16>(60 + i));
    }
}

// The test engine on its own, fed the block the processor would give it.
struct EngineRig : DirectEngine
{
    EngineRig(int frames, int changes) : DirectEngine(frames, 120.0f)
    {
        // AddTraffic's changes as the processor passes them on: queue by queue (Wave's points,
        // then Gain's), Wave's as the engine value of its item (4 items, engine values 0..3).
        for (int first = 0; first < 2; ++first)
            for (int i = first; i < changes; i += 2)
            {
                float const normalised = static_cast<float>((i % 10) / 10.0);
                float const item = std::min(3.0f, std::floor(4.0f * normalised));
                bool const gain = i % 2;
                mParams.push_back(ParameterPacket{gain ? 0u : 1u, (i * 7) % frames, gain ? normalised : item / 3.0f});
            }
        for (int i = 0; i < 4; ++i)
        {
            mMidi.push_back(MIDIPacket{0x90, static_cast<uint8_t>(60 + i), 101, (i * 5) % frames, 3});
            mMidi.push_back(MIDIPacket{0x80, static_cast<uint8_t>(60 + i), 0, (i * 5 + 3) % frames, 3});
        }
    }
};

void BM_Process(benchmark::State& state)
{
    int const frames = static_cast<int>(state.range(0));
    ProcessorRig rig;
    pt::ProcessBlock block(frames, {2}, {}, 48000.0);
    AddTraffic(block, frames, static_cast<int>(state.range(1)));
    Vst::ProcessData& data = block.data(frames);
    FillJournal(rig.mJournal, [&] { rig.mProcessor->process(data); });
    for (auto _ : state)
    {
        rig.mProcessor->process(data);
        benchmark::ClobberMemory();
    }
}

void BM_EngineDirect(benchmark::State& state)
{
    enginetest::MakeContent();
    EngineRig rig(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    FillJournal(rig.mJournal, [&] { rig.Block(); });
    for (auto _ : state)
    {
        rig.Block();
        benchmark::ClobberMemory();
    }
    enginetest::DropContent();
}

__attribute__((noinline)) void RunProcessBlocks(Velmara::WrapperLib::BaseProcessor& processor, Vst::ProcessData& data)
{
    for (int i = 0; i < kFixedBlocks; ++i)
        processor.process(data);
}

__attribute__((noinline)) void RunEngineBlocks(EngineRig& rig)
{
    for (int i = 0; i < kFixedBlocks; ++i)
        rig.Block();
}

int FixedRun(int changes)
{
    {
        ProcessorRig rig;
        pt::ProcessBlock block(kFixedFrames, {2}, {}, 48000.0);
        AddTraffic(block, kFixedFrames, changes);
        Vst::ProcessData& data = block.data(kFixedFrames);
        FillJournal(rig.mJournal, [&] { rig.mProcessor->process(data); });
        RunProcessBlocks(*rig.mProcessor, data);
    }
    enginetest::MakeContent();
    {
        EngineRig rig(kFixedFrames, changes);
        FillJournal(rig.mJournal, [&] { rig.Block(); });
        RunEngineBlocks(rig);
    }
    enginetest::DropContent();
    return 0;
}
}  // namespace

BENCHMARK(BM_EngineDirect)->ArgsProduct({{32, 64, 256, 1024}, {0, 16}});
BENCHMARK(BM_Process)->ArgsProduct({{32, 64, 256, 1024}, {0, 16}});

int main(int argc, char** argv)
{
    if (argc > 1 && std::string(argv[1]) == "--fixed-run")
        return FixedRun(argc > 2 ? std::stoi(argv[2]) : kFixedChanges);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
