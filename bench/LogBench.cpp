// Cost of one record on the recording thread, with 1, 4 and 16 threads recording at once.
// Burst benchmarks: ns_per_record is the mean cost on one thread. Records go to standard output, which main() sends to /dev/null; results go to stderr.
#include "Log.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <thread>

#ifdef TAVRIN_BENCH_SPDLOG
#include <spdlog/async.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>
#endif

namespace
{
// Records per timed burst: a burst fits in one thread's ring, and every thread waits until
// the writer has drained it (untimed) before the next burst, so no ring ever overflows.
constexpr int kBurst = 40;
// Bursts per thread: a fixed count, as the untimed waits dominate the run time.
constexpr int kBursts = 2000;

void ConfigureLogger()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    const char* path = "/tmp/tavrin-bench-log.conf";
    std::ofstream(path) << "preset info\ngui error\ntiming notice\nbench debug\ncommon error\n";
    CSingleton<CLog>::getInstance()->reloadConf(path);
}

void BM_Log_Unconfigured(benchmark::State& state)
{
    if (state.thread_index() == 0)
        ConfigureLogger();
    int i = 0;
    for (auto _ : state)
    {
        VLOG_INFO("absent", "value ", ++i, " of a record nobody reads");
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Log_Unconfigured)->Threads(1)->Threads(4)->Threads(16)->UseRealTime();

// A category held in a variable: looked up in the table on every call.
void BM_Log_UnconfiguredVariable(benchmark::State& state)
{
    if (state.thread_index() == 0)
        ConfigureLogger();
    const char* category = state.thread_index() % 2 ? "absent" : "preset_absent";
    benchmark::DoNotOptimize(category);
    int i = 0;
    for (auto _ : state)
    {
        VLOG_INFO(category, "value ", ++i, " of a record nobody reads");
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Log_UnconfiguredVariable)->Threads(1)->Threads(4)->Threads(16)->UseRealTime();

// Reports the mean cost of one record on one recording thread.
void ReportPerRecord(benchmark::State& state, double totalSeconds)
{
    state.SetItemsProcessed(state.iterations() * kBurst);
    state.counters["ns_per_record"] =
        benchmark::Counter(totalSeconds * 1e9 / (static_cast<double>(state.iterations()) * kBurst),
                           benchmark::Counter::kAvgThreads);
}

void BM_Log_Configured(benchmark::State& state)
{
    if (state.thread_index() == 0)
        ConfigureLogger();
    int i = 0;
    double total = 0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        for (int k = 0; k < kBurst; ++k)
            VLOG_INFO("bench", "value ", ++i, " of a benchmark record, ", 2.5, " units");
        const auto end = std::chrono::steady_clock::now();
        const double seconds = std::chrono::duration<double>(end - start).count();
        total += seconds;
        state.SetIterationTime(seconds);
        CLog::Flush();
    }
    ReportPerRecord(state, total);
}
BENCHMARK(BM_Log_Configured)->Threads(1)->Threads(4)->Threads(16)->UseManualTime()->Iterations(kBursts);

#ifdef TAVRIN_BENCH_SPDLOG
std::shared_ptr<spdlog::logger> Spdlog()
{
    static std::shared_ptr<spdlog::logger> logger = [] {
        spdlog::init_thread_pool(8192, 1);
        auto sink = std::make_shared<spdlog::sinks::basic_file_sink_mt>("/dev/null");
        auto l = std::make_shared<spdlog::async_logger>("bench", sink, spdlog::thread_pool(),
                                                         spdlog::async_overflow_policy::block);
        l->set_level(spdlog::level::info);
        return l;
    }();
    return logger;
}

void BM_Spdlog_Disabled(benchmark::State& state)
{
    auto logger = Spdlog();
    int i = 0;
    for (auto _ : state)
    {
        logger->debug("value {} of a record nobody reads", ++i);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Spdlog_Disabled)->Threads(1)->Threads(4)->Threads(16)->UseRealTime();

void BM_Spdlog_Async(benchmark::State& state)
{
    auto logger = Spdlog();
    int i = 0;
    double total = 0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        for (int k = 0; k < kBurst; ++k)
            logger->info("value {} of a benchmark record, {} units", ++i, 2.5);
        const auto end = std::chrono::steady_clock::now();
        const double seconds = std::chrono::duration<double>(end - start).count();
        total += seconds;
        state.SetIterationTime(seconds);
        while (spdlog::thread_pool()->queue_size() != 0)
            std::this_thread::yield();
    }
    ReportPerRecord(state, total);
}
BENCHMARK(BM_Spdlog_Async)->Threads(1)->Threads(4)->Threads(16)->UseManualTime()->Iterations(kBursts);
#endif
}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    std::fflush(stdout);
    const int devNull = open("/dev/null", O_WRONLY);
    dup2(devNull, STDOUT_FILENO);
    close(devNull);
    benchmark::ConsoleReporter reporter(benchmark::ConsoleReporter::OO_Tabular);
    reporter.SetOutputStream(&std::cerr);
    reporter.SetErrorStream(&std::cerr);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    CSingleton<CLog>::destroyInstance();
    benchmark::Shutdown();
    return 0;
}
