// The knob's paint (a 64-frame film strip of 100 x 100 frames) with and without its
// silhouettes, and its drag handling (rounding, notification, the drag notice).
#include "FakeParameterController.h"
#include "widgets/Slider.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

using namespace Velmara::JuceVelmaraLib;
using namespace Velmara::JuceVelmaraLib::DeclarativeUI;

namespace
{
using Generator = tavrin::test::FakeParameterGenerator;

juce::Image Strip()
{
    juce::Image strip(juce::Image::ARGB, 100, 100 * 64, true);
    juce::Graphics g(strip);
    for (int k = 0; k < 64; ++k)
    {
        g.setColour(juce::Colour::fromHSV(k / 64.f, 0.8f, 0.9f, 1.f));
        g.fillEllipse(4.f, 100.f * k + 4.f, 92.f, 92.f);
    }
    return strip;
}

// Arg 0: the film strip alone; 1: with the foreground silhouette; 2: with the foreground and
// the MIDI overlay silhouette (the hover silhouette costs the same; it needs a real pointer).
void BM_KnobPaint(benchmark::State& state)
{
    tavrin::test::FakeParameterModel model;
    model.Param(1).showOverlay = state.range(0) == 2;
    Generator generator(&model);
    Slider knob("Gain", Strip(), 64, &generator, 1, Slider::kRotaryKnob, false);
    if (state.range(0) >= 1)
        knob.mFgColour = juce::Colour(0x40000000);
    juce::Image target(juce::Image::ARGB, 100, 100, true);
    juce::Graphics g(target);
    int i = 0;
    for (auto _ : state)
    {
        for (int paint = 0; paint < 1000; ++paint)
        {
            model.Param(1).value = static_cast<float>(++i % 64) / 64.f;
            knob.cpaint(g);
        }
        benchmark::DoNotOptimize(target.getPixelAt(50, 50));
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_KnobPaint)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// 10,000 drag events of one gesture on a knob with a display precision (rounding path).
void BM_KnobDrag(benchmark::State& state)
{
    Generator generator(nullptr);
    Slider knob("Gain", Strip(), 64, &generator, 1, Slider::kRotaryKnob, false);
    knob.SetDisplayMapping(Velmara::MappingTools::Mapping(0.f, 100.f, "linear", 1));
    juce::MouseInputSource source = juce::Desktop::getInstance().getMainMouseSource();
    const juce::Time now = juce::Time::getCurrentTime();
    auto event = [&](float y) {
        return juce::MouseEvent(source, {50.f, y}, juce::ModifierKeys::leftButtonModifier, 1.f, 0.f, 0.f, 0.f, 0.f,
                                &knob, &knob, now, {50.f, 50.f}, now, 1, true);
    };
    for (auto _ : state)
    {
        knob.mouseDown(event(50.f));
        for (int drag = 0; drag < 10000; ++drag)
            knob.mouseDrag(event(50.f - static_cast<float>(drag % 250)));
        knob.mouseUp(event(50.f));
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_KnobDrag)->Unit(benchmark::kMillisecond);
}  // namespace
