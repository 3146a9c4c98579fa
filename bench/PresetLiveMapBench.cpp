// A library change seen by a live map of 64 rows (one list) over a library of 10,000 presets:
// every row's loader reloaded with the whole library and its mode label refreshed.

#include "Preset/IPresetManager.h"
#include "Preset/PresetLiveMapComponent.h"
#include "Preset/PresetLoaderComponent.h"
#include "widgets/SCList.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <memory>
#include <string>

using namespace Velmara::JuceVelmaraLib;
using namespace Velmara::JuceVelmaraLib::DeclarativeUI;

namespace
{
void LibraryChange(benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    IPresetManager manager;
    for (int i = 0; i < 10000; ++i)
    {
        PresetData preset;
        preset.mId = {"Preset " + std::to_string(i), "Bank " + std::to_string(i / 50), "Type " + std::to_string(i % 20),
                      false};
        manager.mPresetList.Insert(preset);
    }
    auto map = std::make_unique<PresetLiveMapComponent>("LM", manager, 1, 64, false);
    auto* list = new SCList("LM_List_1");
    for (int row = 1; row <= 64; ++row)
    {
        const std::string name = "LM_List_1_Item_" + std::to_string(row);
        auto* item = new SmartComponent(name);
        item->AddChildInMap(new PresetLoaderComponent(name + "_Preset", manager, PresetData::kModeAll));
        item->AddChildInMap(new SmartComponent(name + "_Mode"));
        list->AddChildInMap(item);
    }
    map->AddChildInMap(list);
    list->UpdateAfterChildrenLoading();
    map->UpdateAfterChildrenLoading();  // no resources folder: no file
    for (int row = 0; row < 64; ++row)
        map->GetRows()[std::size_t(row)].mLoader->Update(
            {"Preset " + std::to_string(row * 150), "Bank " + std::to_string(row * 3), "", false});
    for (auto _ : state)
        map->PresetManagerChanged();
    benchmark::DoNotOptimize(map->GetRows().size());
}
}  // namespace

BENCHMARK(LibraryChange)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
