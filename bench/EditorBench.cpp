// Tavrin's editor through the direct host in a real X11 window (needs $DISPLAY; run it under
// tools/xvfb-test.sh): opening it (createView, which builds the example layout, plus attached,
// which pushes every parameter) and closing it again.

#include "DirectHost.h"
#include "HostObjects.h"
#include "PlugFrame.h"
#include "PluginModule.h"
#include "X11ParentWindow.h"

#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

using namespace Steinberg;
using namespace tavrin::test;

namespace
{
void BM_EditorOpen(benchmark::State& state)
{
    if (!std::getenv("DISPLAY"))
    {
        state.SkipWithError("needs an X display");
        return;
    }
    std::string error;
    auto module = host::PluginModule::Load(TAVRIN_PRODUCT_BUNDLE, error);
    TUID processorId;
    std::memcpy(processorId, "VelmKEWNTavrProc", 16);
    auto instance = module ? host::PluginInstance::Create(module->factory(), processorId, host::Connection::kDirect, error)
                           : nullptr;
    host::X11ParentWindow parent(700, 400, 0x0000ff);
    if (!instance || !parent.ok())
    {
        state.SkipWithError(error.empty() ? "no parent window" : error.c_str());
        return;
    }
    auto loop = owned(new host::RunLoop());
    auto frame = owned(new host::PlugFrame(loop));
    for (auto _ : state)
    {
        IPlugView* view = instance->controller()->createView(Vst::ViewType::kEditor);
        view->setFrame(frame);
        benchmark::DoNotOptimize(view->attached(parent.handle(), kPlatformTypeX11EmbedWindowID));
        state.PauseTiming();
        view->removed();
        view->setFrame(nullptr);
        view->release();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_EditorOpen)->Unit(benchmark::kMillisecond);
}  // namespace

BENCHMARK_MAIN();
