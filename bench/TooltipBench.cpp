// The parameter tooltip manager: a stream of hover events over 64 knobs (entry, drag, exit, each
// arming or cleaning), and a bubble held up over one knob for 10 s of hover, refreshed every
// 50 ms as its timer does, painted each time. The refresh run needs $DISPLAY (run it under
// tools/xvfb-test.sh) and fails when the bubble's window is made again during the hover.
#include "FakeParameterController.h"
#include "GuiTestSupport.h"
#include "TestSupport.h"
#include "widgets/Slider.h"
#include "widgets/Tooltip.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace Velmara::JuceVelmaraLib;
using namespace Velmara::JuceVelmaraLib::DeclarativeUI;

namespace
{
constexpr int kKnobs = 64;
constexpr int kEvents = 3000;
constexpr int kRefreshesIn10s = 10000 / TooltipManager<IViewControlled>::kRefreshMs;

struct Knobs
{
    explicit Knobs(tavrin::test::FakeParameterModel& model) : generator(&model)
    {
        window.setSize(8 * 40, 8 * 40);
        for (int k = 0; k < kKnobs; ++k)
        {
            model.Param(static_cast<unsigned>(k)).text = std::to_string(k) + ".0 dB";
            auto knob = std::make_unique<Slider>("K" + std::to_string(k), juce::Image(), 0, &generator,
                                                 static_cast<int>(k), Slider::kRotaryKnob, false);
            knob->setBounds(40 * (k % 8), 40 * (k / 8), 32, 32);
            window.addAndMakeVisible(*knob);
            manager.RecordComponent(knob.get(), knob.get());
            knobs.push_back(std::move(knob));
        }
    }
    ~Knobs()
    {
        manager.Clean(0);
        bubble.removeFromDesktop();
    }

    tavrin::test::FakeParameterGenerator generator;
    SmartComponent window{"Window"};
    std::vector<std::unique_ptr<Slider>> knobs;
    ParamTooltip bubble;
    ParamTooltipManager manager{&bubble};
};

// The events a pointer crossing the knobs sends: entry, a drag on every fourth, exit.
void BM_TooltipHoverStream(benchmark::State& state)
{
    tavrin::test::FakeParameterModel model;
    Knobs set(model);
    for (auto _ : state)
    {
        for (int i = 0; i < kEvents; ++i)
        {
            Slider& knob = *set.knobs[static_cast<size_t>(i % kKnobs)];
            const juce::MouseEvent event = tavrin::test::MouseEventAt(knob, {16.f, 16.f});
            set.manager.onSmartComponentEntry(&knob, event);
            if (i % 4 == 0)
                set.manager.onSmartComponentDrag(&knob, event);
            set.manager.onSmartComponentExit(&knob, event);
        }
        benchmark::DoNotOptimize(set.manager.GetPending());
    }
    state.SetItemsProcessed(state.iterations() * kEvents);
}
BENCHMARK(BM_TooltipHoverStream)->Unit(benchmark::kMicrosecond);

// One iteration is 10 s of hover: 200 refreshes of the shown bubble, each painted.
void BM_TooltipRefresh10sHover(benchmark::State& state)
{
    if (!std::getenv("DISPLAY"))
    {
        state.SkipWithError("needs an X display");
        return;
    }
    // JUCE sets window properties that Xvfb may refuse; those errors are not fatal.
    tavrin::test::InstallNonFatalXErrorHandler();
    tavrin::test::FakeParameterModel model;
    Knobs set(model);
    set.window.addToDesktop(0);
    set.window.setVisible(true);
    Slider& knob = *set.knobs[9];
    set.manager.onSmartComponentEntry(&knob, tavrin::test::MouseEventAt(knob, {16.f, 16.f}));
    set.manager.timerCallback();  // the arm delay is over
    juce::ComponentPeer* const peer = set.bubble.getPeer();
    if (peer == nullptr)
    {
        state.SkipWithError("the bubble did not show");
        return;
    }
    for (auto _ : state)
    {
        for (int refresh = 0; refresh < kRefreshesIn10s; ++refresh)
        {
            set.manager.timerCallback();
            set.bubble.getPeer()->performAnyPendingRepaintsNow();
        }
        if (set.bubble.getPeer() != peer)
        {
            state.SkipWithError("the bubble's window was made again");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kRefreshesIn10s);
    set.manager.Clean(0);
    set.window.removeFromDesktop();
}
BENCHMARK(BM_TooltipRefresh10sHover)->Unit(benchmark::kMillisecond);
}  // namespace
