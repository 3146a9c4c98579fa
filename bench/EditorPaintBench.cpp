// One paint of Tavrin's example editor layout (560 x 200: preset bar, knobs, chooser, button,
// MIDI bar with CPU meter) into an image, the whole component tree as a host's repaint of the
// full editor draws it. The layout is built by the plug-in's editor view over a small
// parameter manager holding the example's parameters; its images are beside the program.
#include "../wrapperlib/tests/GuiParamTestSupport.h"

#include "FakePresetManager.h"
#include "JucedBaseView.h"
#include "TestSupport.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <filesystem>

using Velmara::JucedWrapperLib::JucedBaseView;
using Velmara::WrapperLib::ParameterDescriptor;
using Velmara::WrapperLib::ParameterDescriptors;
using Velmara::WrapperLib::ParamValue;
namespace fs = std::filesystem;

namespace
{
// The example content's parameters: "Gain", "Wave" (three items), "Mute", "Spare".
void FillExampleRegistry()
{
    ParameterDescriptors& registry = *ParameterDescriptors::getInstance();
    for (char const* name : {"Gain", "Wave", "Mute", "Spare"})
    {
        ParameterDescriptor descriptor;
        descriptor.mName = name;
        descriptor.mDefaultValue = ParamValue(std::string(name) == "Gain" ? 0.8f : 0.0f);
        if (std::string(name) == "Wave")
        {
            descriptor.mDiscrete = true;
            descriptor.mItemTexts = {"Level", "Square", "Saw"};
        }
        registry.AddVstParamDescriptor(descriptor);
    }
    guiparamtest::AddMandatoryInternalDescriptors(registry);
}

void BM_EditorPaint(benchmark::State& state)
{
    fs::path const example = fs::path(TAVRIN_SOURCE_DIR) / "examples" / "tavrin";
    FillExampleRegistry();
    {
        guiparamtest::TestParamManager manager(*ParameterDescriptors::getInstance());
        tavrin::test::FakePresetManager presets;
        Steinberg::ViewRect rect(0, 0, 560, 200);
        auto* view = new JucedBaseView(nullptr, &manager, &rect, (example / "Tavrin_gui.xml").string(), {}, &presets);
        if (!view->IsGuiBuilt())
            state.SkipWithError("the example layout did not build");
        juce::Component& editor = view->GetOwnComponent();
        juce::Image image(juce::Image::RGB, editor.getWidth(), editor.getHeight(), true);
        for (auto _ : state)
        {
            juce::Graphics g(image);
            editor.paintEntireComponent(g, true);
            benchmark::DoNotOptimize(image.getPixelAt(70, 100));
        }
        view->release();
    }
    ParameterDescriptors::destroyInstance();
}
BENCHMARK(BM_EditorPaint)->Unit(benchmark::kMicrosecond);
}  // namespace
