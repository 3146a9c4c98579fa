// Plug-in instances of the Tavrin bundle through its own entry points: the factory, the
// processor's and the controller's createInstance, initialize, connect, setupProcessing and
// setActive, then terminate and release. With the example content and with a generated
// content of 10,000 more host parameters (10 parts x 100 voices x 10 params).
//
// BM_FirstInstance: the first instance of a process (it reads the content file), each
//   iteration in a fresh child process; counters: the child's module load, its peak resident
//   memory and its resident memory before the module was loaded.
// BM_NextInstance: one more instance beside a living one (the content is already read);
//   counter: the heap the instance holds while it is up (its resident memory is mostly heap
//   that earlier instances freed, so RSS hardly moves).
// BM_DescriptorMemory / BM_ParameterMemory: heap held per descriptor after reading a content
//   of 50,000 host parameters, and per parameter object of an initialised controller.
// The controller starts JUCE's GUI system: run it on a display of its own,
//   tools/xvfb-test.sh build/bench/bench_instance
#include "DirectHost.h"
#include "HostObjects.h"
#include "Params/InternalParamIds.h"
#include "PluginBundles.h"
#include "PluginModule.h"
#include "TestSupport.h"
#include "Params/VstParam.h"
#include "VST3/BaseController.h"
#include "VelmaraProcessor/ContentLoader.h"
#include "VelmaraProcessor/ParameterDescriptors.h"

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

extern char** environ;

using namespace Steinberg;
namespace fs = std::filesystem;
namespace host = tavrin::test::host;

namespace
{
using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// VmRSS of this process in kB.
long ResidentKb()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

size_t HeapBytes()
{
    struct mallinfo2 const info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

TUID& ProcessorId()
{
    static TUID id;
    std::memcpy(id, "VelmKEWNTavrProc", 16);
    return id;
}

// The example bundle, or a copy whose content has 10,000 more host parameters.
struct Bundles
{
    tavrin::test::TempDir dir;
    std::string generated;

    Bundles()
    {
        fs::path const copy = tavrin::test::CopyProductBundleInto(dir.path());
        fs::path const content = copy / "Contents" / "Resources" / "Tavrin.xml";
        std::string text = tavrin::test::ReadFile(content);
        std::string block = "<block name=\"Part\" paramid=\"next\" nbblock=\"10\">\n"
                            "<block name=\"Voice\" paramid=\"next\" nbblock=\"100\">\n";
        for (int k = 0; k < 10; ++k)
            block += "<param name=\"P" + std::to_string(k) +
                     "\" processor_instance=\"engine\" paramid=\"next\" defaultvalnorm=\"0.25\" mapping=\"Exp\" "
                     "mapping-min=\"20\" mapping-max=\"20000\" unit=\"Hz\"/>\n";
        block += "</block>\n</block>\n";
        text.insert(text.find("</vst>"), block);
        tavrin::test::WriteFile(content, text);
        generated = copy.string();
    }
    std::string const& Path(int64_t which) const
    {
        static std::string const example = TAVRIN_PRODUCT_BUNDLE;
        return which == 0 ? example : generated;
    }
};

Bundles& TheBundles()
{
    static Bundles bundles;
    return bundles;
}

// One instance from creation to release; false with the reason in error.
bool RunInstance(IPluginFactory* factory, Clock::duration& up, Clock::duration& down, size_t* heapUp,
                 std::string& error)
{
    Clock::time_point const start = Clock::now();
    auto instance = host::PluginInstance::Create(factory, ProcessorId(), host::Connection::kDirect, error);
    if (!instance || instance->setup(48000, 256) != kResultOk || instance->start() != kResultOk)
    {
        if (error.empty())
            error = "setupProcessing or setActive failed";
        return false;
    }
    Clock::time_point const started = Clock::now();
    if (heapUp)
        *heapUp = HeapBytes();
    instance->stop();
    instance.reset();
    up = started - start;
    down = Clock::now() - started;
    return true;
}

// The child of BM_FirstInstance, on a line of its own after what the logger prints: "instance <module ms> <up ms> <down ms> <resident kB before the module>".
int FirstInstanceChild(std::string const& bundle)
{
    long const before = ResidentKb();
    Clock::time_point const start = Clock::now();
    std::string error;
    auto module = host::PluginModule::Load(bundle, error);
    if (!module)
    {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    Clock::duration const loaded = Clock::now() - start;
    Clock::duration up{}, down{};
    if (!RunInstance(module->factory(), up, down, nullptr, error))
    {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::printf("instance %f %f %f %ld\n", Ms(loaded), Ms(up), Ms(down), before);
    std::fflush(stdout);
    return 0;
}

std::string gSelf;

void BM_FirstInstance(benchmark::State& state)
{
    std::string const bundle = TheBundles().Path(state.range(0));
    double module = 0, peakMb = 0, beforeMb = 0;
    for (auto _ : state)
    {
        int out[2];
        if (pipe(out) != 0)
            return state.SkipWithError("pipe failed");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        char* argv[] = {gSelf.data(), const_cast<char*>("--first-instance"), const_cast<char*>(bundle.c_str()),
                        nullptr};
        pid_t pid = 0;
        int const spawned = posix_spawn(&pid, gSelf.c_str(), &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        if (spawned != 0)
        {
            close(out[0]);
            return state.SkipWithError("spawn failed");
        }
        std::string text;
        char buffer[256];
        for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
            text.append(buffer, static_cast<size_t>(n));
        close(out[0]);
        int status = 0;
        struct rusage usage = {};
        wait4(pid, &status, 0, &usage);
        double loaded = 0, up = 0, down = 0;
        long before = 0;
        size_t const line = text.rfind("instance ");
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || line == std::string::npos ||
            std::sscanf(text.c_str() + line, "instance %lf %lf %lf %ld", &loaded, &up, &down, &before) != 4)
            return state.SkipWithError("the child failed");
        state.SetIterationTime((up + down) / 1000.0);
        module = loaded;
        peakMb = usage.ru_maxrss / 1024.0;
        beforeMb = before / 1024.0;
    }
    state.counters["module_ms"] = module;
    state.counters["peak_rss_MB"] = peakMb;
    state.counters["rss_before_module_MB"] = beforeMb;
}

void BM_NextInstance(benchmark::State& state)
{
    std::string error;
    auto module = host::PluginModule::Load(TheBundles().Path(state.range(0)), error);
    if (!module)
        return state.SkipWithError(error.c_str());
    {
        // The living instance: the content is read and the logger and JUCE stay up.
        auto first = host::PluginInstance::Create(module->factory(), ProcessorId(), host::Connection::kDirect, error);
        if (!first)
            return state.SkipWithError(error.c_str());
        double addedMb = 0;
        for (auto _ : state)
        {
            size_t const before = HeapBytes();
            size_t heapUp = 0;
            Clock::duration up{}, down{};
            if (!RunInstance(module->factory(), up, down, &heapUp, error))
                return state.SkipWithError(error.c_str());
            state.SetIterationTime(std::chrono::duration<double>(up + down).count());
            addedMb = (static_cast<double>(heapUp) - static_cast<double>(before)) / (1024.0 * 1024.0);
        }
        state.counters["heap_held_MB"] = addedMb;
    }
}

// 50,000 host parameters in blocks, read into a fresh registry.
void ReadContent50000()
{
    std::string text = "<rootnode version=\"1.0.0\"><processor instance=\"e\" libname=\"x\" libpath=\"y\"/><vst>"
                       "<block name=\"Part\" paramid=\"next\" nbblock=\"10\"><block name=\"Voice\" paramid=\"next\" "
                       "nbblock=\"500\">";
    for (int k = 0; k < 10; ++k)
        text += "<param name=\"P" + std::to_string(k) +
                "\" processor_instance=\"e\" processor_paramname=\"p" + std::to_string(k) +
                "\" paramid=\"next\" defaultvalnorm=\"0.25\" mapping=\"Exp\" mapping-min=\"20\" "
                "mapping-max=\"20000\" unit=\"Hz\"/>";
    text += "</block></block></vst><internal>";
    for (uint32_t i = 0; i < Velmara::WrapperLib::InternalParamIds::kMandatoryCount; ++i)
        text += std::string("<param name=\"") + Velmara::WrapperLib::InternalParamIds::kMandatoryNames[i] +
                "\" processor_instance=\"e\" paramid=\"next\"" +
                (i == 4 ? " notsetmodified=\"1\" transmittedtoprocessor=\"0\"" : "") + "/>";
    text += "</internal></rootnode>";
    static tavrin::test::TempDir dir;
    static int reads = 0;
    fs::path const path = dir.path() / ("content" + std::to_string(reads++) + ".xml");
    tavrin::test::WriteFile(path, text);
    Velmara::WrapperLib::ContentLoader loader(1);
    if (loader.CheckAndGetContent(path.string()) != 0)
        throw std::runtime_error("content reading failed");
}

void BM_DescriptorMemory(benchmark::State& state)
{
    using Velmara::WrapperLib::ParameterDescriptors;
    double perDescriptor = 0;
    for (auto _ : state)
    {
        ParameterDescriptors::destroyInstance();
        Velmara::WrapperLib::ProcessorDescriptors::destroyInstance();
        malloc_trim(0);
        size_t const before = HeapBytes();
        ReadContent50000();
        size_t const after = HeapBytes();
        ParameterDescriptors const& registry = *ParameterDescriptors::getInstance();
        perDescriptor = static_cast<double>(after - before) / (registry.VstParamCount() + registry.InternalParamCount());
    }
    state.counters["bytes_per_descriptor"] = perDescriptor;
    state.counters["sizeof_descriptor"] = sizeof(Velmara::WrapperLib::ParameterDescriptor);
    state.counters["descriptors"] = ParameterDescriptors::getInstance()->VstParamCount() +
                                    ParameterDescriptors::getInstance()->InternalParamCount();
}

void BM_ParameterMemory(benchmark::State& state)
{
    using namespace Velmara::WrapperLib;
    ParameterDescriptors::destroyInstance();
    ProcessorDescriptors::destroyInstance();
    ReadContent50000();
    BaseController::SetContentReader(nullptr);
    tavrin::test::TempDir folder;
    fs::create_directories(folder.path() / "Resources");
    uint32_t const count = ParameterDescriptors::getInstance()->VstParamCount();
    double perParameter = 0;
    for (auto _ : state)
    {
        auto* application = new host::HostApplication;
        malloc_trim(0);
        size_t const before = HeapBytes();
        auto* controller = new BaseController((folder.path() / "Resources" / "Tavrin.xml").string(), std::string());
        controller->initialize(application);
        size_t const after = HeapBytes();
        perParameter = static_cast<double>(after - before) / count;
        controller->terminate();
        controller->release();
        application->release();
    }
    state.counters["bytes_per_parameter"] = perParameter;
    state.counters["sizeof_VstParam"] = sizeof(VstParam);
    state.counters["host_parameters"] = count;
}
}  // namespace

BENCHMARK(BM_FirstInstance)->Arg(0)->Arg(1)->ArgName("generated")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NextInstance)->Arg(0)->Arg(1)->ArgName("generated")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DescriptorMemory)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParameterMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--first-instance") == 0)
        return FirstInstanceChild(argv[2]);
    gSelf = fs::canonical("/proc/self/exe").string();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
