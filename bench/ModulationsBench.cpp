// The modulation matrix of a four-part sound (32 slots of four parameters each): building the
// multi cache with its link groups, the heap it holds, and the destination panel's reloads in
// a burst of 512 matrix changes from the host.
#include "FakeParameterController.h"
#include "Preset/IPresetManager.h"
#include "modulations/ModulationsCache.h"
#include "modulations/ModulationsDestPanel.h"
#include "widgets/Combobox.h"
#include "widgets/Slider.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <malloc.h>

#include <memory>
#include <string>
#include <vector>

using namespace Velmara::JuceVelmaraLib;
using namespace Velmara::JuceVelmaraLib::DeclarativeUI;

namespace
{
constexpr int kParts = 4;
constexpr int kSlots = 32;
constexpr int kPerSlot = 4;
constexpr unsigned kPartStride = 1000;  // part p from id 1000 (p + 1)
constexpr int kRows = 4;

using Generator = tavrin::test::FakeParameterGenerator;

struct NoPresets : IPresetManager
{
};

unsigned First(int part) { return kPartStride * static_cast<unsigned>(part + 1); }

void Declare(tavrin::test::FakeParameterModel& model)
{
    const std::vector<std::string> sources = {"None", "LFO 1", "LFO 2", "Envelope", "Velocity"};
    const std::vector<std::string> destinations = {"None", "Cutoff", "Pitch", "Pan"};
    for (int part = 0; part < kParts; ++part)
        for (int slot = 0; slot < kSlots; ++slot)
        {
            const unsigned base = First(part) + static_cast<unsigned>(slot * kPerSlot);
            model.Param(base).Discrete(sources).value = 0.f;
            model.Param(base + 1).Discrete(destinations).value = 0.f;
            model.Param(base + 3).Discrete({"Off", "On"}).value = 0.f;
        }
    for (unsigned row = 1; row <= kRows; ++row)
        model.Param(900 + row).Discrete(sources).value = 0.f;
}

std::unique_ptr<MultiModulationsCache> MakeMulti(Generator const& generator, IPresetManager& presets)
{
    std::vector<std::unique_ptr<ModulationsCache>> parts;
    for (int part = 0; part < kParts; ++part)
        parts.push_back(std::make_unique<ModulationsCache>(&generator, First(part), kSlots, kPerSlot));
    return std::make_unique<MultiModulationsCache>("MultiModulations", presets, &generator, std::move(parts));
}

size_t HeapInUse() { return mallinfo2().uordblks; }

// Construction and destruction of the multi cache: 128 parameters a part, each with a
// controller in its part cache and one in its link group.
void BM_MultiCacheBuild(benchmark::State& state)
{
    tavrin::test::FakeParameterModel model;
    Declare(model);
    Generator generator(&model);
    NoPresets presets;
    size_t heap = 0;
    int controllers = 0;
    for (auto _ : state)
    {
        const size_t before = HeapInUse();
        auto multi = MakeMulti(generator, presets);
        heap = HeapInUse() - before;
        controllers = model.LiveControllers();
        benchmark::DoNotOptimize(multi.get());
    }
    state.counters["controllers"] = controllers;
    state.counters["heap_bytes"] = static_cast<double>(heap);
    state.counters["bytes_per_param"] = static_cast<double>(heap) / (kParts * kSlots * kPerSlot);
}
BENCHMARK(BM_MultiCacheBuild)->Unit(benchmark::kMillisecond);

// A panel of four rows on destination 1 of part 0; the host then changes 512 sources and
// destinations of part 0 (spread over all slots, each linked into the three other parts).
// Every source or destination change reloads the rows and resends the destination signals.
// Arg 0: as built, when every part signals (a copied change reloads once more per part);
// arg 1: once part 0 was switched on, the only signalling part.
void BM_PanelChangeBurst(benchmark::State& state)
{
    tavrin::test::FakeParameterModel model;
    Declare(model);
    Generator generator(&model);
    NoPresets presets;
    auto multi = MakeMulti(generator, presets);
    ModulationsDestPanel panel("P", multi.get(), kRows);
    for (int row = 1; row <= kRows; ++row)
    {
        const std::string n = std::to_string(row);
        panel.AddChildInMap(new Combobox("P_Src" + n, &generator, 900 + row));
        panel.AddChildInMap(new Slider("P_Amount" + n, juce::Image(), 1, &generator, 950 + row, Slider::kRotaryKnob,
                                       false));
    }
    panel.UpdateAfterChildrenLoading();
    panel.InitAfterAllGUILoaded();
    if (state.range(0) == 1)
        multi->onChangeNotified(0, 1);

    int reloads = 0;
    Slots counter;
    counter.RegisterSlot<void(int)>("Count", FunctionType::kInt, [&reloads](int) { ++reloads; });
    SignalConnector(&panel, &counter).Connect(std::string(ModulationsDestPanel::sSignal_IsModulationOnDestination) + "0",
                                              "Count");
    int burst = 0;
    for (auto _ : state)
    {
        reloads = 0;
        for (int change = 0; change < 512; ++change)
        {
            const int slot = (change * 7) % kSlots;
            const unsigned offset = change % 2;  // source, then destination
            const float value = static_cast<float>((change + burst) % 4) / 4.f;
            model.SetFromHost(First(0) + static_cast<unsigned>(slot * kPerSlot) + offset, value);
        }
        ++burst;
    }
    state.counters["reloads_per_burst"] = reloads;
    state.SetItemsProcessed(state.iterations() * 512);
}
BENCHMARK(BM_PanelChangeBurst)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
}  // namespace
