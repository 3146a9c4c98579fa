// The three preset menus (bank, type, preset), built as for a show but not shown, over a
// library of 10,000 presets in 200 banks and 20 types. Goal: under 50 ms for the three.

#include "Preset/PresetPopupMenu.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <string>
#include <vector>

using namespace Velmara::JuceVelmaraLib;

namespace
{
// Banks alternate between the factory and the user side; 50 presets per bank.
std::vector<PresetDataId> Library()
{
    std::vector<PresetDataId> ids;
    ids.reserve(10000);
    for (int i = 0; i < 10000; ++i)
    {
        const int bank = i / 50;
        ids.push_back({"Preset " + std::to_string(i), "Bank " + std::to_string(bank), "Type " + std::to_string(i % 20),
                       bank % 2 == 0});
    }
    return ids;
}

void BuildThreeMenus(benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const bool allScope = state.range(0) != 0;
    PresetPopupMenu menu(true);
    menu.mAllBanks = menu.mAllTypes = allScope;
    const auto ids = Library();
    menu.PresetManagerChanged(ids, ids[5051]);
    for (auto _ : state)
    {
        juce::PopupMenu bank, type, preset;
        menu.FillBankPresetIndexBimap();
        menu.CreateBankPopupMenu(bank);
        menu.FillBankPresetIndexBimap();
        menu.CreateTypePopupMenu(menu.FilterFactory(), menu.FilterUser(), menu.FilterBank(), type);
        menu.FillBankPresetIndexBimap();
        menu.CreatePresetPopupMenu(menu.FilterFactory(), menu.FilterUser(), menu.FilterBank(), menu.FilterType(),
                                   preset);
        benchmark::DoNotOptimize(bank.getNumItems() + type.getNumItems() + preset.getNumItems());
    }
}

// Each piece alone: 0 the id map, 1 the bank menu, 2 the type menu, 3 the preset menu.
void BuildPiece(benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    PresetPopupMenu menu(true);
    const auto ids = Library();
    menu.PresetManagerChanged(ids, ids[5051]);
    menu.FillBankPresetIndexBimap();
    for (auto _ : state)
    {
        juce::PopupMenu built;
        switch (state.range(0))
        {
            case 0: menu.FillBankPresetIndexBimap(); break;
            case 1: menu.CreateBankPopupMenu(built); break;
            case 2: menu.CreateTypePopupMenu(menu.FilterFactory(), menu.FilterUser(), menu.FilterBank(), built); break;
            default:
                menu.CreatePresetPopupMenu(menu.FilterFactory(), menu.FilterUser(), menu.FilterBank(),
                                           menu.FilterType(), built);
        }
        benchmark::DoNotOptimize(built.getNumItems());
    }
}
}  // namespace

BENCHMARK(BuildPiece)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// 0: scope of the current preset's bank and type; 1: "ALL BANKS" and "ALL TYPES".
BENCHMARK(BuildThreeMenus)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
