// The item list's growth as the live map fills it: 1000 owned items inserted (each stacked
// under the last, the list grown to fit), then all removed, and a full restacking after the
// first item changes its height.
#include "widgets/SCList.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <string>

using namespace Velmara::JuceVelmaraLib::DeclarativeUI;

namespace
{
constexpr int kItems = 1000;

void FillList(SCList& list)
{
    for (int i = 0; i < kItems; ++i)
    {
        auto* item = new SmartComponent("Item" + std::to_string(i));
        item->setSize(200, 20);
        list.Insert(item);
    }
}

void BM_SCListInsert1000(benchmark::State& state)
{
    SCList list("L");
    list.setSize(200, 0);
    for (auto _ : state)
    {
        FillList(list);
        benchmark::DoNotOptimize(list.getHeight());
        state.PauseTiming();
        list.DeleteAll();
        list.setSize(200, 0);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_SCListInsert1000)->Unit(benchmark::kMillisecond);

void BM_SCListRestack1000(benchmark::State& state)
{
    SCList list("L");
    list.setSize(200, 0);
    FillList(list);
    list.SetFitOnChildResize(true);
    int height = 20;
    for (auto _ : state)
    {
        height = height == 20 ? 30 : 20;
        list.GetItems().front().mComponent->setSize(200, height);  // restacks all the others
        benchmark::DoNotOptimize(list.getHeight());
    }
}
BENCHMARK(BM_SCListRestack1000)->Unit(benchmark::kMicrosecond);
}  // namespace
