// Loading a preset into an edit controller with many host parameters: every value goes through
// the write path to the host (a counting component handler), with the pauses between host edits.
// BM_RestoreSide: one host state of N host parameters restored into a processor (side 0, its
// setState), into a controller's setState (1) and into its setComponentState (2), both made
// from one content file.

#include "HostObjects.h"
#include "Params/InternalParamIds.h"
#include "Preset/PresetArchive.h"
#include "TestSupport.h"
#include "VST3/BaseController.h"
#include "VST3/BaseProcessor.h"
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
// A host state of `count` host parameters "param<i>" with values in 0..1.
std::string StateArchive(unsigned count)
{
    // The keys "param0", "param1" and so on must match the names the fixtures register, as the
    // state carries values by name. Values repeat every 97 parameters: index 96 gives 96/97, about
    // 0.99, and index 97 is back at 0, so 1.0 is never reached.
    Velmara::JuceVelmaraLib::PresetData preset;
    for (unsigned i = 0; i < count; ++i)
        preset.mVstValues["param" + std::to_string(i)] = (i % 97) / 97.0f;
    preset.mId = Velmara::JuceVelmaraLib::PresetDataId("Bench", "Bank", "Type", true);
    return Velmara::JuceVelmaraLib::PresetArchiveText(preset);
}

// A host stream at the start of the archive's bytes.
Steinberg::IPtr<Steinberg::MemoryStream> StateStream(std::string const& archive)
{
    // owned() takes over the reference that new created instead of adding one, so the stream is
    // freed when the last IPtr lets go.
    auto stream = Steinberg::owned(new Steinberg::MemoryStream);
    Steinberg::int32 written = 0;
    stream->write(const_cast<char*>(archive.data()), static_cast<Steinberg::int32>(archive.size()), &written);
    // Writing leaves the position at the end of the bytes. Without this seek a reader would find
    // nothing left to read.
    stream->seek(0, Steinberg::IBStream::kIBSeekSet, nullptr);
    return stream;
}

// A controller over a registry filled by hand, with no content file read. The registry and the
// content reader are process-wide, so only one such fixture can live at a time: building a second
// one would destroy the descriptors the first still uses.
struct Controller
{
    explicit Controller(unsigned count)
    {
        // This setting is static and outlives the fixture, which is why Sides puts ReadContentFile
        // back before it builds its own objects.
        BaseController::SetContentReader(nullptr);
        // Start from an empty registry: BM_PresetLoad addresses the host parameters as ids 0 to
        // count - 1, so nothing may be registered ahead of them.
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
        // The count in the name gives the 10000 and 50000 rows separate folders; the destructor
        // removes the folder again.
        folder = std::filesystem::temp_directory_path() / ("tavrin-bench-controller-" + std::to_string(count));
        std::filesystem::create_directories(folder / "Resources");
        // The descriptors above have to be in place before this point, since the controller is
        // built on the shared registry. The new object starts with one reference, which the
        // destructor gives back.
        controller = new BaseController((folder / "Resources" / "Tavrin.xml").string(), std::string());
        controller->initialize(application);
        controller->setComponentHandler(handler);
        archive = StateArchive(count);
    }
    ~Controller()
    {
        // The controller is shut down and released first, while the handler and application it was
        // given still exist. The shared descriptors go only after that.
        controller->terminate();
        controller->release();
        handler->release();
        application->release();
        ParameterDescriptors::destroyInstance();
        std::error_code error;
        // The error_code overload reports a failed removal through its argument instead of
        // throwing, which matters inside a destructor.
        std::filesystem::remove_all(folder, error);
    }

    std::filesystem::path folder;
    // These default initialisers run before the constructor body, so the application and the
    // handler exist when the controller is initialised. Each raw pointer stands for one reference
    // that the destructor releases.
    host::HostApplication* application = new host::HostApplication;
    host::ComponentHandler* handler = new host::ComponentHandler;
    BaseController* controller = nullptr;
    std::string archive;
};

// A preset load: each value applied as a preset change, as the preset manager does.
void BM_PresetLoad(benchmark::State& state)
{
    unsigned const count = static_cast<unsigned>(state.range(0));
    Controller c(count);
    // The throttle is static and may hold state from an earlier row, so it is reset before the
    // loop whose pauses are reported.
    BaseController::ResetThrottle();
    float shift = 0.0f;
    for (auto _ : state)
    {
        // Each pass moves all values by 0.001, so a repeated load does not write the values
        // already there. The fmod keeps them below 1: with a shift of 0.02, id 96 goes from 0.99
        // to 1.01 and wraps to about 0.01.
        shift += 0.001f;
        for (unsigned id = 0; id < count; ++id)
            c.controller->SetVstValue(id, std::fmod((id % 97) / 97.0f + shift, 1.0f), kControllerIdPreset);
        // Drops what the handler gathered in this pass, so that it does not pile up over the
        // iterations.
        c.handler->clear();
    }
    BaseController::ThrottleCounts const pauses = BaseController::GetThrottleCounts();
    state.counters["pauses_10ms"] = static_cast<double>(pauses.mShortPauses);
    state.counters["pauses_50ms"] = static_cast<double>(pauses.mLongPauses);
    state.counters["params"] = count;
}
// Pauses are waiting, which CPU time would hide, hence real time. A single iteration keeps these
// long loads bounded.
BENCHMARK(BM_PresetLoad)->Arg(10000)->Arg(50000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same values restored from a host state (no pauses).
void BM_StateRestore(benchmark::State& state)
{
    unsigned const count = static_cast<unsigned>(state.range(0));
    Controller c(count);
    for (auto _ : state)
    {
        // A stream can be read through only once, so each pass makes a new one; its cost is part
        // of the measured time. The temporary lives until setState returns.
        c.controller->setState(StateStream(c.archive));
        c.handler->clear();
    }
    state.counters["params"] = count;
}
BENCHMARK(BM_StateRestore)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->UseRealTime();

// A processor and a controller on a content file of `count` host parameters (no engine).
struct Sides
{
    // Both sides read the same content file, so they agree on the parameters the archive names.
    // The shared registries are emptied first and the file is written before either object is
    // given its path.
    explicit Sides(unsigned count)
    {
        BaseController::SetContentReader(&BaseController::ReadContentFile);
        ParameterDescriptors::destroyInstance();
        ProcessorDescriptors::destroyInstance();
        // Counts up over the whole process, so each fixture gets a file name of its own:
        // Tavrin0.xml, then Tavrin1.xml.
        static int files = 0;
        std::filesystem::create_directories(dir.path() / "Resources");
        std::string const path = (dir.path() / "Resources" / ("Tavrin" + std::to_string(files++) + ".xml")).string();
        std::string text = "<rootnode version=\"1.0.0\"><processor instance=\"e\" libname=\"none\" "
                           "libpath=\"engines\"/><vst>";
        for (unsigned i = 0; i < count; ++i)
            text += "<param name=\"param" + std::to_string(i) + "\" processor_instance=\"e\" processor_paramname=\"p" +
                    std::to_string(i) + "\" paramid=\"next\"/>";
        text += "</vst><internal>";
        // Index 4 relies on the order of kMandatoryNames. If that list is reordered, the two extra
        // attributes land on another parameter.
        for (uint32_t i = 0; i < InternalParamIds::kMandatoryCount; ++i)
            text += std::string("<param name=\"") + InternalParamIds::kMandatoryNames[i] +
                    "\" processor_instance=\"e\" paramid=\"next\"" +
                    (i == 4 ? " notsetmodified=\"1\" transmittedtoprocessor=\"0\"" : "") + "/>";
        tavrin::test::WriteFile(path, text + "</internal></rootnode>");
        BaseProcessor::Files files_;
        files_.mParamXML = path;
        processor = new BaseProcessor(files_);
        processor->initialize(application);  // no engine: the values and the state still work
        controller = new BaseController(path, std::string());
        controller->initialize(application);
        controller->setComponentHandler(handler);
        archive = StateArchive(count);
    }
    ~Sides()
    {
        // Both plug-in objects are terminated and released before the host objects they were
        // initialised with, and the shared descriptors are destroyed last.
        controller->terminate();
        controller->release();
        processor->terminate();
        processor->release();
        handler->release();
        application->release();
        ParameterDescriptors::destroyInstance();
        ProcessorDescriptors::destroyInstance();
    }

    // The destructor body runs before members are destroyed, so the folder object outlasts the
    // processor and the controller.
    tavrin::test::TempDir dir;
    host::HostApplication* application = new host::HostApplication;
    host::ComponentHandler* handler = new host::ComponentHandler;
    BaseProcessor* processor = nullptr;
    BaseController* controller = nullptr;
    std::string archive;
};

void BM_RestoreSide(benchmark::State& state)
{
    unsigned const count = static_cast<unsigned>(state.range(0));
    Sides sides(count);
    for (auto _ : state)
    {
        auto const stream = StateStream(sides.archive);
        // Starts as a failure, so only a call that really returns kResultOk passes the check
        // below.
        Steinberg::tresult result = Steinberg::kResultFalse;
        switch (state.range(1))
        {
        case 0: result = sides.processor->setState(stream); break;
        case 1: result = sides.controller->setState(stream); break;
        default: result = sides.controller->setComponentState(stream); break;
        }
        // A refused state would otherwise show up as a very quick restore. SkipWithError does not
        // leave the function; the loop ends at its next check.
        if (result != Steinberg::kResultOk)
            state.SkipWithError("the state was refused");
        sides.handler->clear();
    }
    state.counters["params"] = count;
}
// The product gives six rows, each of the two sizes with each of the three sides.
BENCHMARK(BM_RestoreSide)
    ->ArgsProduct({{10000, 50000}, {0, 1, 2}})
    ->ArgNames({"params", "side"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
}  // namespace

BENCHMARK_MAIN();
