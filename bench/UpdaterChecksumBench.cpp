// MD5 of a 1 GiB file: the downloader's check against md5sum, both from the page cache.
#include "TestSupport.h"
#include "resources/Check.h"
#include "resources/ProcessRunner.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <vector>

namespace
{
// A multiple of the 1 MiB block below, so 1024 whole writes give exactly this size and the
// reported byte rates hold.
constexpr uint64_t kSize = 1ull << 30;

// The file is written on the first call and reused afterwards; both benchmarks call this before
// their timed loop.
const std::string& BigFile()
{
    static tavrin::test::TempDir* dir = new tavrin::test::TempDir();
    static const std::string path = [] {
        const std::string file = (dir->path() / "big.dmg").string();
        std::ofstream out(file, std::ios::binary);
        std::vector<char> block(1 << 20);
        for (size_t i = 0; i < block.size(); ++i)
            block[i] = static_cast<char>((i * 2654435761u) >> 13);
        for (uint64_t written = 0; written < kSize; written += block.size())
            out.write(block.data(), static_cast<std::streamsize>(block.size()));
        return file;
    }();
    return path;
}

void BM_ComputeChecksum(benchmark::State& state)
{
    const std::string& file = BigFile();
    UpdateManager::Check::ComputeChecksum(file);  // page cache
    for (auto _ : state)
        benchmark::DoNotOptimize(UpdateManager::Check::ComputeChecksum(file));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}

void BM_Md5sum(benchmark::State& state)
{
    const std::string& file = BigFile();
    for (auto _ : state)
    {
        // The measured time includes starting the process; a non-zero exit status marks the run as
        // failed.
        if (UpdateManager::RunProcess({"md5sum", file}, "/dev/null").status != 0)
            state.SkipWithError("md5sum failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}
}  // namespace

// Wall-clock time is needed for a fair comparison, because work done in the md5sum child does not
// count as this process's CPU time. The iteration count is fixed as each pass reads the whole
// file.
BENCHMARK(BM_ComputeChecksum)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Md5sum)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

BENCHMARK_MAIN();
