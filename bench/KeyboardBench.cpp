// The on-screen keyboard of 88 keys (the widget fixtures' "full88" folder): building its keys,
// fitted or not, and 10,000 drag events of one held press sweeping over all keys.
#include "FakeParameterController.h"
#include "widgets/Keyboard.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

using namespace Velmara::JuceVelmaraLib;
using namespace Velmara::JuceVelmaraLib::DeclarativeUI;

namespace
{
constexpr const char* kFolder = "bitmap/keyboard/full88";
constexpr int kFirstNote = 21;
constexpr int kKeys = 88;

class Generator : public IParameterControllerGenerator
{
public:
    explicit Generator(tavrin::test::FakeParameterModel& model) : mModel(model) {}
    IParameterController* CreateParameterController(unsigned id, SmartComponent*, IViewControlled* view) const override
    {
        return new tavrin::test::FakeParameterController(id, mModel, view);
    }

private:
    tavrin::test::FakeParameterModel& mModel;
};

std::unique_ptr<Keyboard> Make(Generator& generator, bool fit)
{
    auto keyboard = std::make_unique<Keyboard>("K", kFolder, 1, kFirstNote, kKeys, &generator, fit);
    keyboard->setSize(fit ? 640 : 1280, 100);
    keyboard->setVisible(true);  // the key search looks into visible components only
    keyboard->InitAsynchronouslyAtTheEnd();
    return keyboard;
}

// Arg 0: images at their own size; 1: fitted (every image rescaled once).
void BM_KeyboardBuild(benchmark::State& state)
{
    tavrin::test::FakeParameterModel model;
    Generator generator(model);
    for (auto _ : state)
    {
        auto keyboard = Make(generator, state.range(0) == 1);
        benchmark::DoNotOptimize(keyboard->getNumChildComponents());
    }
    state.SetItemsProcessed(state.iterations() * kKeys);
}
BENCHMARK(BM_KeyboardBuild)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// 10,000 drag events of a press on the lowest key, back and forth over the 88 keys: each event
// finds the key under the pointer and sends one edit gesture (two when the key changes).
void BM_KeyboardDrag(benchmark::State& state)
{
    tavrin::test::FakeParameterModel model;
    for (unsigned id = 1; id <= kKeys; ++id)
        model.Param(id).value = 0.f;
    Generator generator(model);
    auto keyboard = Make(generator, false);
    KeyboardKey& source = *keyboard->GetKey(kFirstNote);
    juce::MouseInputSource mouse = juce::Desktop::getInstance().getMainMouseSource();
    const juce::Time now = juce::Time::getCurrentTime();
    const int span = keyboard->getWidth() - 60;
    size_t gestures = 0;
    for (auto _ : state)
    {
        keyboard->NoteOnMouse(kFirstNote, 64);
        for (int i = 0; i < 10000; ++i)
        {
            const int step = (i * 7) % (2 * span);
            const float x = static_cast<float>(step < span ? step : 2 * span - step) + 17.f - source.getX();
            const float y = static_cast<float>(i % 100);
            const juce::MouseEvent event(mouse, {x, y}, juce::ModifierKeys::leftButtonModifier, 1.f, 0.f, 0.f, 0.f,
                                         0.f, &source, &source, now, {17.f, 50.f}, now, 1, true);
            keyboard->onSmartComponentDrag(&source, event);
        }
        keyboard->NoteOffMouse();
        gestures = model.Calls().size() / 3;
        model.ClearCalls();
    }
    state.counters["gestures"] = static_cast<double>(gestures);  // of the last sweep
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_KeyboardDrag)->Unit(benchmark::kMillisecond);
}  // namespace
