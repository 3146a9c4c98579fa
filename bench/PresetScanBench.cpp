// Scanning a preset tree of 20,000 files in 200 banks, against a bare walk that reads every
// file; filtering and sorting the scanned library.
#include "Preset/PresetArchive.h"
#include "Preset/PresetFolder.h"
#include "Preset/PresetList.h"

#include <benchmark/benchmark.h>
#include <boost/filesystem.hpp>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <unistd.h>

namespace fs = boost::filesystem;
using namespace Velmara::JuceVelmaraLib;

namespace
{
constexpr int kBanks = 200;
constexpr int kPresetsPerBank = 100;
const char* const kTypes[] = {"Bass", "Keys", "Lead", "Pad", "Pluck", "Drum", "FX", "Strings", "Brass", "Arp"};

// The tree is made once per run and removed at exit.
class Tree
{
public:
    Tree() : mRoot(fs::temp_directory_path() / ("tavrin-preset-bench-" + std::to_string(getpid())))
    {
        for (int b = 0; b < kBanks; ++b)
            for (int p = 0; p < kPresetsPerBank; ++p)
            {
                const bool factory = b % 2 == 0;
                PresetData preset;
                preset.mId = {"Preset " + std::to_string(p), "Bank " + std::to_string(b), kTypes[(b + p) % 10],
                              factory};
                for (int v = 0; v < 40; ++v)
                    preset.mVstValues["Parameter " + std::to_string(v)] = float(v * p + b) / 8191.0f;
                for (int v = 0; v < 6; ++v)
                    preset.mInternalValues["Internal " + std::to_string(v)] = "value " + std::to_string(v + p);
                const fs::path folder = mRoot / (factory ? kPresetFactoryFolder : kPresetUserFolder) / preset.mId.mBank;
                fs::create_directories(folder);
                std::ofstream((folder / preset.mId.mName).string(), std::ios::binary) << preset;
            }
    }
    ~Tree() { fs::remove_all(mRoot); }
    std::string Root() const { return mRoot.string(); }

private:
    fs::path mRoot;
};

const Tree& GetTree()
{
    static Tree tree;
    return tree;
}

std::vector<fs::path> Entries(const fs::path& folder, bool folders)
{
    std::vector<fs::path> entries;
    for (fs::directory_iterator it(folder), end; it != end; ++it)
        if (folders ? fs::is_directory(it->status()) : fs::is_regular_file(it->status()))
            entries.push_back(it->path());
    return entries;
}
}  // namespace

static void BM_BareWalkReadingEveryFile(benchmark::State& state)
{
    const std::string root = GetTree().Root();
    for (auto _ : state)
    {
        std::size_t bytes = 0, files = 0;
        for (const auto& top : Entries(root, true))
            for (const auto& bank : Entries(top, true))
                for (const auto& file : Entries(bank, false))
                {
                    std::ifstream in(file.string(), std::ios::binary);
                    const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
                    bytes += content.size();
                    ++files;
                }
        benchmark::DoNotOptimize(bytes);
        state.counters["files"] = double(files);
    }
}
BENCHMARK(BM_BareWalkReadingEveryFile)->Unit(benchmark::kMillisecond);

static void BM_ScanTreeIntoLibrary(benchmark::State& state)
{
    const std::string root = GetTree().Root();
    for (auto _ : state)
    {
        PresetList list;
        GetPresetList(root, list);
        state.counters["files"] = double(list.mPresets.size());
        benchmark::DoNotOptimize(list.mPresets.data());
        // Freeing the library is not part of the scan (the plug-in keeps it).
        state.PauseTiming();
        list.Clear();
        list.mPresets.shrink_to_fit();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ScanTreeIntoLibrary)->Unit(benchmark::kMillisecond);

namespace
{
const PresetList& Library()
{
    static const PresetList list = [] {
        PresetList scanned;
        GetPresetList(GetTree().Root(), scanned);
        return scanned;
    }();
    return list;
}
}  // namespace

// The preset bar's menus: ids of the library filtered by bank (user presets) and by type, each
// turned into the sorted set of its names, and the sorted set of all banks.
static void BM_FilterAndSortIds(benchmark::State& state)
{
    const PresetList& library = Library();
    for (auto _ : state)
    {
        const std::vector<PresetDataId> ids = library.GetListIds();
        const auto bankNames = GetPresetsFromList(PresetList::FilterId(false, true, "Bank 17", "", ids), true);
        const auto typeNames = GetPresetsFromList(PresetList::FilterId(true, true, "", "Keys", ids), false);
        const auto banks = GetBanksFromList(ids, false);
        benchmark::DoNotOptimize(bankNames.size() + typeNames.size() + banks.size());
    }
}
BENCHMARK(BM_FilterAndSortIds)->Unit(benchmark::kMillisecond);

// Whole presets (values copied): the presets of one type (a tenth of the library) sorted by id,
// and the user presets of one bank sorted by name.
static void BM_FilterAndSortPresets(benchmark::State& state)
{
    const PresetList& library = Library();
    for (auto _ : state)
    {
        PresetList type;
        type.mPresets = PresetList::Filter(true, true, "", "Keys", library.mPresets);
        type.Sort(false);
        PresetList bank;
        bank.mPresets = PresetList::Filter(false, true, "Bank 17", "", library.mPresets);
        bank.Sort(true);
        benchmark::DoNotOptimize(type.mPresets.data());
        benchmark::DoNotOptimize(bank.mPresets.data());
    }
}
BENCHMARK(BM_FilterAndSortPresets)->Unit(benchmark::kMillisecond);

// The whole library sorted by id from a shuffled order.
static void BM_SortWholeLibrary(benchmark::State& state)
{
    PresetList list = Library();
    std::mt19937 random(7);
    for (auto _ : state)
    {
        state.PauseTiming();
        std::shuffle(list.mPresets.begin(), list.mPresets.end(), random);
        state.ResumeTiming();
        list.Sort(false);
    }
}
BENCHMARK(BM_SortWholeLibrary)->Unit(benchmark::kMillisecond);

// One preset of the tree: 40 host values and 6 internal values.
static void BM_WriteArchive(benchmark::State& state)
{
    const PresetData& preset = Library().mPresets.front();
    for (auto _ : state)
        benchmark::DoNotOptimize(PresetArchiveText(preset));
}
BENCHMARK(BM_WriteArchive);

static void BM_ReadArchive(benchmark::State& state)
{
    const std::string text = PresetArchiveText(Library().mPresets.front());
    for (auto _ : state)
    {
        PresetData copy;
        ReadPresetArchive(text.data(), text.size(), copy);
        benchmark::DoNotOptimize(copy.mVstValues.size());
    }
}
BENCHMARK(BM_ReadArchive);

BENCHMARK_MAIN();
