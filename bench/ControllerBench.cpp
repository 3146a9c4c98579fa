// Loading a preset into an edit controller with many host parameters: every value goes through
// the write path to the host (a counting component handler), with the pauses between host edits.

#include "HostObjects.h"
#include "Params/InternalParamIds.h"
#include "Preset/PresetArchive.h"
#include "VST3/BaseController.h"
#include "VelmaraProcessor/ParameterDescriptors.h"

#include <benchmark/benchmark.h>
#include <public.sdk/source/common/memorystream.h>

#include <cmath>
#include <filesystem>
#include <string>

using namespace Velmara::WrapperLib;
namespace host = tavrin::test::host;

namespace
{
struct Controller
{
    explicit Controller(unsigned count)
    {
        BaseController::SetContentReader(nullptr);
        ParameterDescriptors::destroyInstance();
        ParameterDescriptors* registry = ParameterDescriptors::getInstance();
        for (unsigned i = 0; i < count; ++i)
        {
            ParameterDescriptor descriptor;
            descriptor.mName = "param" + std::to_string(i);
            registry->AddVstParamDescriptor(descriptor);
        }
        registry->AddMidiControllerHelpers();
        for (char const* name : InternalParamIds::kMandatoryNames)
        {
            ParameterDescriptor internal;
            internal.mName = name;
            internal.mFlags = 0;
            registry->AddInternalParamDescriptor(internal);
        }
        folder = std::filesystem::temp_directory_path() / ("tavrin-bench-controller-" + std::to_string(count));
        std::filesystem::create_directories(folder / "Resources");
        controller = new BaseController((folder / "Resources" / "Tavrin.xml").string(), std::string());
        controller->initialize(application);
        controller->setComponentHandler(handler);
        for (unsigned i = 0; i < count; ++i)
            preset.mVstValues["param" + std::to_string(i)] = (i % 97) / 97.0f;
        preset.mId = Velmara::JuceVelmaraLib::PresetDataId("Bench", "Bank", "Type", true);
        archive = Velmara::JuceVelmaraLib::PresetArchiveText(preset);
    }
    ~Controller()
    {
        controller->terminate();
        controller->release();
        handler->release();
        application->release();
        ParameterDescriptors::destroyInstance();
        std::error_code error;
        std::filesystem::remove_all(folder, error);
    }

    std::filesystem::path folder;
    host::HostApplication* application = new host::HostApplication;
    host::ComponentHandler* handler = new host::ComponentHandler;
    BaseController* controller = nullptr;
    Velmara::JuceVelmaraLib::PresetData preset;
    std::string archive;
};

// A preset load: each value applied as a preset change, as the preset manager does.
void BM_PresetLoad(benchmark::State& state)
{
    unsigned const count = static_cast<unsigned>(state.range(0));
    Controller c(count);
    BaseController::ResetThrottle();
    float shift = 0.0f;
    for (auto _ : state)
    {
        shift += 0.001f;
        for (unsigned id = 0; id < count; ++id)
            c.controller->SetVstValue(id, std::fmod((id % 97) / 97.0f + shift, 1.0f), kControllerIdPreset);
        c.handler->clear();
    }
    BaseController::ThrottleCounts const pauses = BaseController::GetThrottleCounts();
    state.counters["pauses_10ms"] = static_cast<double>(pauses.mShortPauses);
    state.counters["pauses_50ms"] = static_cast<double>(pauses.mLongPauses);
    state.counters["params"] = count;
}
BENCHMARK(BM_PresetLoad)->Arg(10000)->Arg(50000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same values restored from a host state (no pauses).
void BM_StateRestore(benchmark::State& state)
{
    unsigned const count = static_cast<unsigned>(state.range(0));
    Controller c(count);
    for (auto _ : state)
    {
        auto stream = Steinberg::owned(new Steinberg::MemoryStream);
        Steinberg::int32 written = 0;
        stream->write(c.archive.data(), static_cast<Steinberg::int32>(c.archive.size()), &written);
        stream->seek(0, Steinberg::IBStream::kIBSeekSet, nullptr);
        c.controller->setState(stream);
        c.handler->clear();
    }
    state.counters["params"] = count;
}
BENCHMARK(BM_StateRestore)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->UseRealTime();
}  // namespace

BENCHMARK_MAIN();
