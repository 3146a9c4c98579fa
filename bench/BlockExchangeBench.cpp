// Per-block cost of the block exchange (mixer and data manager) around the test engine,
// against the test engine called directly with the same block: frames x parameter changes,
// 8 MIDI events per block.

#include "../wrapperlib/tests/BlockExchangeSupport.h"
#include "DirectEngine.h"
#include "EngineJournalWarmUp.h"

#include <benchmark/benchmark.h>

using namespace enginetest;
using namespace Velmara::Processor;

namespace
{
// Replaces the block's traffic with alternating wave and gain changes and four pairs of note on
// and note off. The remainder keeps each offset inside the block: with 32 frames, change 5 lands
// at 35 % 32 = 3. It needs at least one frame.
void AddTraffic(HostBlock& block, int frames, int changes)
{
    block.mChanges.mQueues.clear();
    for (int i = 0; i < changes; ++i)
        block.mChanges.Add(i % 2 ? kGain : kWave, {{(i * 7) % frames, (i % 10) / 10.0}});
    block.mEvents.mEvents.clear();
    for (int i = 0; i < 4; ++i)
    {
        block.mEvents.mEvents.push_back(HostEvents::Note(true, (i * 5) % frames, static_cast<Steinberg::int16>(60 + i), 0.8f));
        block.mEvents.mEvents.push_back(HostEvents::Note(false, (i * 5 + 3) % frames, static_cast<Steinberg::int16>(60 + i), 0.2f));
    }
}

void BM_Exchange(benchmark::State& state)
{
    int const frames = static_cast<int>(state.range(0));
    int const changes = static_cast<int>(state.range(1));
    Rig rig;
    HostBlock block(frames);
    AddTraffic(block, frames, changes);
    // Runs the block before the timed loop, so this work on the journal is not measured.
    FillJournal(rig.mJournal, [&] { rig.mMixer.Process(block.Data(frames)); });
    for (auto _ : state)
    {
        rig.mMixer.Process(block.Data(frames));
        // Makes the compiler assume that all memory is read here, so it cannot drop the block's
        // results as unused.
        benchmark::ClobberMemory();
    }
}

void BM_EngineDirect(benchmark::State& state)
{
    int const frames = static_cast<int>(state.range(0));
    int const changes = static_cast<int>(state.range(1));
    MakeContent();
    {
        // The inner scope destroys the engine before DropContent is called.
        DirectEngine engine(frames, 90.0f);
        for (int i = 0; i < changes; ++i)
            engine.mParams.push_back(
                ParameterPacket{static_cast<uint32_t>(i % 2 ? 0 : 1), (i * 7) % frames, (i % 10) / 10.0f});
        // Mirrors the notes of AddTraffic as raw MIDI bytes: velocity 0.8 of 127 is 101 when cut
        // to a whole number, and 0.2 is 25.
        for (int i = 0; i < 4; ++i)
        {
            engine.mMidi.push_back(MIDIPacket{0x90, static_cast<uint8_t>(60 + i), 101, (i * 5) % frames, 3});
            engine.mMidi.push_back(MIDIPacket{0x80, static_cast<uint8_t>(60 + i), 25, (i * 5 + 3) % frames, 3});
        }
        FillJournal(engine.mJournal, [&] { engine.Block(); });
        for (auto _ : state)
        {
            engine.Block();
            benchmark::ClobberMemory();
        }
    }
    DropContent();
}
}  // namespace

// Each combination is one run, eight in all: the first list is the frames, the second the
// parameter changes.
BENCHMARK(BM_EngineDirect)->ArgsProduct({{32, 64, 256, 1024}, {0, 16}});
BENCHMARK(BM_Exchange)->ArgsProduct({{32, 64, 256, 1024}, {0, 16}});
// Fixed runs for instruction counts: valgrind --tool=callgrind ... --benchmark_filter=Fixed
BENCHMARK(BM_EngineDirect)->Name("Fixed/EngineDirect")->Args({64, 16})->Iterations(20000);
// Uses the same arguments and iteration count as the direct run, so the two totals can be
// compared.
BENCHMARK(BM_Exchange)->Name("Fixed/Exchange")->Args({64, 16})->Iterations(20000);
BENCHMARK_MAIN();
