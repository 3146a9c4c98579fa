// Reading content files of 1,000, 10,000 and 50,000 host parameters made of repeated blocks
// (10 parts x V voices x 10 params), serially and on the block pool, against a bare rapidxml
// parse of the same file and of its flat equivalent (every parameter written out).
#include "Singleton.h"
#include "TestSupport.h"
#include "VelmaraProcessor/ContentLoader.h"
#include "XmlTools.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

using namespace Velmara::WrapperLib;

namespace
{
constexpr int kParts = 10;
constexpr int kParamsPerVoice = 10;
const char* const kMandatory[] = {"PluginEnabled", "MIDI Assign", "CurrentParamIdSelectedForMidiCCAssignment",
                                  "MIDI Channel", "ParamIdMidiAssignmentChanged", "CPU"};

std::string Param(std::string const& name, int i)
{
    return "<param name=\"" + name + "\" processor_instance=\"engine\" processor_paramname=\"" + name +
           "\" paramid=\"next\" defaultvalnorm=\"0.25\" mapping=\"Exp\" mapping-min=\"20\" mapping-max=\"20000\" "
           "unit=\"Hz\" savedinpreffile=\"" +
           std::to_string(i % 2) + "\"/>\n";
}

std::string Internal()
{
    std::string text = "<internal>\n";
    for (int i = 0; i < 6; ++i)
        text += std::string("<param name=\"") + kMandatory[i] + "\" processor_instance=\"engine\" paramid=\"next\"" +
                (i == 4 ? " notsetmodified=\"1\" transmittedtoprocessor=\"0\"" : "") + "/>\n";
    return text + "</internal>\n";
}

// The generator: `params` host parameters in blocks, or written out flat.
std::string ContentFile(int params, bool flat)
{
    int const voices = params / (kParts * kParamsPerVoice);
    std::string text = "<?xml version=\"1.0\"?>\n<rootnode version=\"1.0.0\">\n"
                       "<processor instance=\"engine\" libname=\"synth\" libpath=\"Engines\"/>\n<vst>\n";
    if (flat)
    {
        for (int p = 1; p <= kParts; ++p)
            for (int v = 1; v <= voices; ++v)
                for (int k = 0; k < kParamsPerVoice; ++k)
                    text += Param("Part" + std::to_string(p) + "_Voice" + std::to_string(v) + "_P" + std::to_string(k), k);
    }
    else
    {
        text += "<block name=\"Part\" paramid=\"next\" nbblock=\"" + std::to_string(kParts) + "\">\n";
        text += "<block name=\"Voice\" paramid=\"next\" nbblock=\"" + std::to_string(voices) + "\">\n";
        for (int k = 0; k < kParamsPerVoice; ++k)
            text += Param("P" + std::to_string(k), k);
        text += "</block>\n</block>\n";
    }
    return text + "</vst>\n" + Internal() + "</rootnode>\n";
}

class BenchReader : public ContentLoader
{
public:
    // The pool rows start a thread per 256 pairs of work, as the default did before it was
    // measured (the default reads every size here serially).
    explicit BenchReader(unsigned threads) : ContentLoader(threads, threads == 1 ? kMinPairsPerThread : 256) {}
    int Read(std::string const& path)
    {
        mPath = path;
        return ReadContent();
    }
};

struct Files
{
    tavrin::test::TempDir dir;
    std::string Path(int params, bool flat)
    {
        std::string const path =
            (dir.path() / (std::to_string(params) + (flat ? "-flat" : "-blocks") + ".xml")).string();
        std::ifstream probe(path);
        if (!probe)
            tavrin::test::WriteFile(path, ContentFile(params, flat));
        return path;
    }
};

Files& TheFiles()
{
    static Files files;
    return files;
}

void Load(benchmark::State& state, bool flat, unsigned threads)
{
    std::string const path = TheFiles().Path(static_cast<int>(state.range(0)), flat);
    for (auto _ : state)
    {
        state.PauseTiming();
        ParameterDescriptors::destroyInstance();
        ProcessorDescriptors::destroyInstance();
        ParameterDescriptors::getInstance();
        state.ResumeTiming();
        BenchReader reader(threads);
        if (reader.Read(path) != 0)
            state.SkipWithError("content reading failed");
        benchmark::DoNotOptimize(ParameterDescriptors::getInstance()->VstParamCount());
    }
    ParameterDescriptors::destroyInstance();
    ProcessorDescriptors::destroyInstance();
}

void BareParse(benchmark::State& state, bool flat)
{
    std::string const path = TheFiles().Path(static_cast<int>(state.range(0)), flat);
    std::ifstream in(path, std::ios::binary);
    std::vector<char> const text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (auto _ : state)
    {
        std::vector<char> buffer(text);
        buffer.push_back('\0');
        rapidxml::xml_document<> document;
        document.parse<0>(buffer.data());
        benchmark::DoNotOptimize(document.first_node());
    }
    state.counters["bytes"] = static_cast<double>(text.size());
}

// The reader's own first step: the file read, the depth check and the parse.
void ReadXml(benchmark::State& state, bool flat)
{
    std::string const path = TheFiles().Path(static_cast<int>(state.range(0)), flat);
    for (auto _ : state)
    {
        std::unique_ptr<Velmara::XmlDocument> document;
        std::vector<char> buffer;
        benchmark::DoNotOptimize(Velmara::ReadXmlGetRootNode(path, document, buffer));
    }
}

void BM_LoadBlocksSerial(benchmark::State& state) { Load(state, false, 1); }
void BM_LoadBlocksParallel(benchmark::State& state) { Load(state, false, 0); }
// The pool bounded to range(1) threads, the reading thread included.
void BM_LoadBlocksPool(benchmark::State& state) { Load(state, false, static_cast<unsigned>(state.range(1))); }
void BM_LoadFlat(benchmark::State& state) { Load(state, true, 1); }
void BM_BareParseBlocks(benchmark::State& state) { BareParse(state, false); }
void BM_BareParseFlat(benchmark::State& state) { BareParse(state, true); }
void BM_ReadXmlFlat(benchmark::State& state) { ReadXml(state, true); }
}  // namespace

#define CONTENT_SIZES ->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)
BENCHMARK(BM_BareParseBlocks) CONTENT_SIZES;
BENCHMARK(BM_BareParseFlat) CONTENT_SIZES;
BENCHMARK(BM_ReadXmlFlat) CONTENT_SIZES;
BENCHMARK(BM_LoadBlocksSerial) CONTENT_SIZES;
BENCHMARK(BM_LoadFlat) CONTENT_SIZES;
// Last: the heap the pool's threads leave behind slows the rows after them.
BENCHMARK(BM_LoadBlocksParallel) CONTENT_SIZES;
BENCHMARK(BM_LoadBlocksPool)->ArgsProduct({{10000, 50000}, {2, 4, 8}})->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
