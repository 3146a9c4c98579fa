// Value curves, expressions and UTF-16 strings. The "allocs" counter is the number of heap
// allocations per iteration: curve conversions and the fixed-capacity strings make none.
#include "ArithmeticExpression.h"
#include "MappingTools.h"
#include "Strings/UnicodeString.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{
// Counts for the whole process, whichever thread allocates. It is atomic for that reason; relaxed
// order is enough because no other data depends on it.
std::atomic<long> gAllocations{0};
}

// The replaced allocation functions pair malloc with free on purpose.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size)
{
    // The standard array and nothrow forms call this one by default, so they are counted too.
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would look like a failed allocation, so an empty request
    // asks for one byte.
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace
{
template <class Body>
void Measure(benchmark::State& state, Body body)
{
    // Taken after the caller's setup, so only allocations from here on count. kAvgIterations
    // divides the difference: 3000 allocations over 1000 iterations are reported as 3.
    const long before = gAllocations.load();
    for (auto _ : state)
        body();
    state.counters["allocs"] =
        benchmark::Counter(double(gAllocations.load() - before), benchmark::Counter::kAvgIterations);
}

void BM_CurveRoundTrip(benchmark::State& state, const char* tag)
{
    const Velmara::MappingTools::Mapping mapping(-24.f, 48.f, tag, -1);
    float x = 0.f;
    Measure(state, [&] {
        // Walks the input through 0..1 in small steps, so the conversion is not measured at one
        // point only.
        x += 0.001f;
        if (x > 1.f)
            x = 0.f;
        benchmark::DoNotOptimize(mapping.NormalizeFloat(mapping.ScaleNormalized(x)));
    });
}
BENCHMARK_CAPTURE(BM_CurveRoundTrip, linear, "linear");
BENCHMARK_CAPTURE(BM_CurveRoundTrip, Exp, "Exp(3)");
BENCHMARK_CAPTURE(BM_CurveRoundTrip, BipolarX, "BipolarX(2.5)");

void BM_Evaluate(benchmark::State& state)
{
    // Built outside Measure, so the map's own allocations are not counted. With these values the
    // expression is (400-90)/2 + 10*3 - (120-4) = 155 + 30 - 116 = 69.
    const std::map<std::string, double> values = {{"PW", 400.}, {"PH", 300.}, {"PXB", 10.}, {"PXE", 90.},
                                                  {"PYB", 5.},   {"PYE", 25.},  {"FILL", 120.}};
    Measure(state, [&] { benchmark::DoNotOptimize(Velmara::evaluate("(PW-PXE)/2+PXB*3-(FILL-4)", values)); });
}
BENCHMARK(BM_Evaluate);

void BM_PrintF16(benchmark::State& state)
{
    Velmara::WrapperLib::UnicodeString<256> text;
    int cc = 0;
    Measure(state, [&] {
        // The mask wraps 128 back to 0, so the number printed has one to three digits.
        cc = (cc + 1) & 127;
        benchmark::DoNotOptimize(text.PrintF16(u"CC# %d, Ch %d", cc, 1));
    });
}
BENCHMARK(BM_PrintF16);

void BM_From8BitBuffer(benchmark::State& state)
{
    Velmara::WrapperLib::UnicodeString<256> text;
    // The bytes C2 B5 are one character in UTF-8, so the input is not plain ASCII.
    Measure(state, [&] { benchmark::DoNotOptimize(text.From8BitBuffer("Filter cutoff \xC2\xB5s 1.50 dB", 64)); });
}
BENCHMARK(BM_From8BitBuffer);
}  // namespace

BENCHMARK_MAIN();
