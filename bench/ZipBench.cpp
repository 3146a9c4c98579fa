// A bundle of 1,000 entries of 4 KiB: ZipFile against Info-ZIP's zip -0 -X and unzip -p
// on the same files (the tools' figures include starting their process).
#include "ZipFile.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{
constexpr int kEntries = 1000;
constexpr size_t kEntrySize = 4096;

// Holds the same entries twice, as files on disk and as strings in memory, with names[i] belonging
// to contents[i].
struct Bundle
{
    fs::path dir;
    std::vector<std::string> names;
    std::vector<std::string> contents;

    Bundle()
    {
        dir = fs::temp_directory_path() / ("tavrin-zipbench-" + std::to_string(getpid()));
        fs::create_directories(dir / "files");
        // The fixed seed gives the same bytes on every run.
        std::mt19937 random(42);
        for (int i = 0; i < kEntries; ++i)
        {
            std::string content(kEntrySize, '\0');
            for (char& c : content)
                c = static_cast<char>(random());
            names.push_back("preset" + std::to_string(i) + ".bin");
            std::ofstream(dir / "files" / names.back(), std::ios::binary) << content;
            // Moved only after the file has been written, since the string is empty or unspecified
            // afterwards.
            contents.push_back(std::move(content));
        }
    }
    // Also removes the archives that the benchmarks write into dir.
    ~Bundle() { fs::remove_all(dir); }
};

// Created on first use and destroyed at program exit, so all benchmarks share one set of files.
Bundle& TheBundle()
{
    static Bundle bundle;
    return bundle;
}

// Adds the entries from memory, each through its own stream, so no disk access is involved.
zip::ZipFile Build(const Bundle& bundle)
{
    zip::ZipFile zipFile;
    for (int i = 0; i < kEntries; ++i)
    {
        std::istringstream in(bundle.contents[i]);
        zipFile.AddFile(bundle.names[i], in);
    }
    return zipFile;
}

std::string Written(const zip::ZipFile& zipFile)
{
    std::ostringstream out;
    out << zipFile;
    return out.str();
}

void Shell(benchmark::State& state, const std::string& command)
{
    if (std::system(command.c_str()) != 0)
        state.SkipWithError(("failed: " + command).c_str());
}

// Counts the entries' contents only, 1000 * 4096 = 4,096,000 bytes per iteration, without the
// archive's headers. This keeps the rates comparable between tools.
void SetBytes(benchmark::State& state)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kEntries * kEntrySize);
}
}  // namespace

static void BM_ZipFile_WriteInMemory(benchmark::State& state)
{
    const Bundle& bundle = TheBundle();
    for (auto _ : state)
        benchmark::DoNotOptimize(Written(Build(bundle)));
    SetBytes(state);
}
BENCHMARK(BM_ZipFile_WriteInMemory)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_ZipFile_ReadInMemory(benchmark::State& state)
{
    // Building the archive stays outside the loop, so only parsing is timed, along with copying
    // the bytes into the input stream.
    const std::string bytes = Written(Build(TheBundle()));
    for (auto _ : state)
    {
        std::istringstream in(bytes);
        zip::ZipFile zipFile;
        zipFile << in;
        benchmark::DoNotOptimize(zipFile.GetDatas().size());
    }
    SetBytes(state);
}
BENCHMARK(BM_ZipFile_ReadInMemory)->Unit(benchmark::kMillisecond)->UseRealTime();

// From the files on disk to an archive file, as zip does.
static void BM_ZipFile_WriteFiles(benchmark::State& state)
{
    const Bundle& bundle = TheBundle();
    const fs::path archive = bundle.dir / "ours.zip";
    for (auto _ : state)
    {
        zip::ZipFile zipFile;
        for (const std::string& name : bundle.names)
        {
            std::ifstream in(bundle.dir / "files" / name, std::ios::binary);
            zipFile.AddFile(name, in);
        }
        // Declared inside the loop, so flushing and closing the archive are part of each timed
        // pass.
        std::ofstream out(archive, std::ios::binary | std::ios::trunc);
        out << zipFile;
    }
    SetBytes(state);
}
BENCHMARK(BM_ZipFile_WriteFiles)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_ZipFile_ReadFile(benchmark::State& state)
{
    const Bundle& bundle = TheBundle();
    const fs::path archive = bundle.dir / "ours-read.zip";
    // The temporary stream closes here, so the archive is complete before the first read.
    std::ofstream(archive, std::ios::binary) << Written(Build(bundle));
    for (auto _ : state)
    {
        std::ifstream in(archive, std::ios::binary);
        zip::ZipFile zipFile;
        zipFile << in;
        benchmark::DoNotOptimize(zipFile.GetDatas().size());
    }
    SetBytes(state);
}
BENCHMARK(BM_ZipFile_ReadFile)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_InfoZip_Write(benchmark::State& state)
{
    const Bundle& bundle = TheBundle();
    const std::string dir = bundle.dir.string();
    // The old archive is removed first because zip would otherwise update it. Changing into the
    // folder keeps directory names out of the entries, and placing the archive one level up keeps
    // it out of the ls listing.
    for (auto _ : state)
        Shell(state, "cd '" + dir + "/files' && rm -f ../theirs.zip && ls | zip -q -0 -X -@ ../theirs.zip");
    SetBytes(state);
}
BENCHMARK(BM_InfoZip_Write)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_InfoZip_UnzipToStdout(benchmark::State& state)
{
    const Bundle& bundle = TheBundle();
    const std::string dir = bundle.dir.string();
    // Makes its own archive before timing, so this benchmark also works when the write benchmark
    // is filtered out.
    Shell(state, "cd '" + dir + "/files' && rm -f ../theirs.zip && ls | zip -q -0 -X -@ ../theirs.zip");
    for (auto _ : state)
        Shell(state, "unzip -p '" + dir + "/theirs.zip' >/dev/null");
    SetBytes(state);
}
BENCHMARK(BM_InfoZip_UnzipToStdout)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
