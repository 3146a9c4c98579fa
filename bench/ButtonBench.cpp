// The image button's hot paths: painting a 64 x 64 button (with and without the mouse over
// it, which adds the hover silhouette) and its alpha hit test over the off picture.
#include "widgets/Button.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

using namespace Velmara::JuceVelmaraLib::DeclarativeUI;

namespace
{
// A 24 x 24 disc with clear corners, as the layouts' button images are.
juce::Image Face(juce::Colour colour)
{
    juce::Image image(juce::Image::ARGB, 24, 24, true);
    juce::Graphics g(image);
    g.setColour(colour);
    g.fillEllipse(1.f, 1.f, 22.f, 22.f);
    return image;
}

// The mouse over it or not, without a window.
class BenchButton : public Button
{
public:
    explicit BenchButton(bool hovered)
        : Button("Bench", {"On.png", Face(juce::Colours::green)}, {"HoverOn.png", Face(juce::Colours::lightgreen)},
                 {"Off.png", Face(juce::Colours::blue)}, {"HoverOff.png", Face(juce::Colours::lightblue)}, true),
          mHovered(hovered)
    {
        setSize(64, 64);
        mHoverColour = juce::Colours::white.withAlpha(0.5f);
        mText = "Go";
        UpdateAfterChildrenLoading();
    }
    bool IsMouseOver() const override { return mHovered; }

private:
    bool mHovered;
};

// 10,000 paints into one 64 x 64 image.
void BM_ButtonPaint(benchmark::State& state)
{
    BenchButton button(state.range(0) != 0);
    juce::Image target(juce::Image::ARGB, 64, 64, true);
    juce::Graphics g(target);
    for (auto _ : state)
    {
        for (int i = 0; i < 10000; ++i)
            button.paint(g);
        benchmark::DoNotOptimize(target.getPixelAt(32, 32));
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_ButtonPaint)->ArgName("hovered")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// 100,000 hit tests spread over the bounds.
void BM_ButtonHitTest(benchmark::State& state)
{
    BenchButton button(false);
    for (auto _ : state)
    {
        int hits = 0;
        for (int i = 0; i < 100000; ++i)
            hits += button.hitTest(i % 64, (i / 64) % 64) ? 1 : 0;
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_ButtonHitTest)->Unit(benchmark::kMillisecond);
}  // namespace
