// The click-and-drag selector drawing across 64 faders: one press on the first, 1000 drag
// events sweeping back and forth over all of them (each swept fader pressed at the pointer and
// released when the sweep leaves it), then the release.
#include "FakeParameterController.h"
#include "GuiTestSupport.h"
#include "widgets/ClickAndDragSelector.h"
#include "widgets/Slider.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace Velmara::JuceVelmaraLib;
using namespace Velmara::JuceVelmaraLib::DeclarativeUI;

namespace
{
constexpr int kFaders = 64;
constexpr int kDrags = 1000;
constexpr int kPitch = 12;  // fader width 10, gap 2

void BM_ClickAndDrag1000DragsOver64Faders(benchmark::State& state)
{
    tavrin::test::FakeParameterGenerator generator;  // controllers that drop the edits
    SmartComponent bank("Bank");
    bank.setSize(kFaders * kPitch, 100);
    bank.setVisible(true);  // the sweep looks for visible components only
    std::vector<std::unique_ptr<Slider>> faders;
    ClickAndDragSelector selector("Sel", &bank);
    for (int k = 0; k < kFaders; ++k)
    {
        auto fader = std::make_unique<Slider>("F" + std::to_string(k), juce::Image(), 0, &generator, k,
                                              Slider::kVerticalFader, false);
        fader->setBounds(k * kPitch, 0, kPitch - 2, 100);
        bank.addAndMakeVisible(*fader);
        selector.AddChild(fader.get());
        faders.push_back(std::move(fader));
    }
    Slider& first = *faders.front();
    int swept = 0;
    for (auto _ : state)
    {
        first.mouseDown(tavrin::test::MouseEventAt(first, {5.f, 50.f}));
        for (int drag = 0; drag < kDrags; ++drag)
        {
            // Back and forth over the row, a sine in height.
            const int step = drag % (2 * kFaders * kPitch);
            const float x = static_cast<float>(step < kFaders * kPitch ? step : 2 * kFaders * kPitch - 1 - step);
            const float y = 50.f + 40.f * std::sin(static_cast<float>(drag) * 0.05f);
            first.mouseDrag(tavrin::test::MouseEventAt(first, {x, y}, juce::ModifierKeys::leftButtonModifier, true));
        }
        swept += selector.IsSweeping() ? 1 : 0;
        first.mouseUp(tavrin::test::MouseEventAt(first, {5.f, 50.f}));
    }
    if (swept != static_cast<int>(state.iterations()))
        state.SkipWithError("the sweep did not leave the first fader");
    state.SetItemsProcessed(state.iterations() * kDrags);
}
BENCHMARK(BM_ClickAndDrag1000DragsOver64Faders)->Unit(benchmark::kMillisecond);
}  // namespace
