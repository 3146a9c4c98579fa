// Download throughput of the updater's HTTP client against curl, both from the same loopback server.
#include "TestHttpServer.h"
#include "resources/HttpClient.h"

#include <benchmark/benchmark.h>

#include <Poco/Process.h>

#include <cstring>
#include <memory>
#include <ostream>
#include <streambuf>
#include <vector>

namespace
{
constexpr uint64_t kSize = 512ull << 20;

// An output sink that only counts, with a write position for tellp().
class CountingBuffer : public std::streambuf
{
public:
    // Serves both as the total received and as the write position.
    uint64_t count = 0;

protected:
    // Reports every byte as taken, so the stream never enters a failed state.
    std::streamsize xsputn(const char*, std::streamsize n) override
    {
        count += static_cast<uint64_t>(n);
        return n;
    }
    // No put area is set, so characters written one at a time arrive here.
    int_type overflow(int_type c) override
    {
        ++count;
        return c;
    }
    // Answers only the query tellp() makes, offset 0 from the current position; real seeks report
    // failure with -1.
    pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode) override
    {
        if (off == 0 && dir == std::ios_base::cur)
            return pos_type(static_cast<off_type>(count));
        return pos_type(off_type(-1));
    }
};

// The server starts on the first call and is shared by both benchmarks.
tavrin::test::TestHttpServer& Server()
{
    static tavrin::test::TestHttpServer* server = [] {
        auto* s = new tavrin::test::TestHttpServer();
        // A repeated 1 MiB block keeps the server's own cost small.
        auto block = std::make_shared<std::vector<char>>(1 << 20);
        tavrin::test::PatternBytes(0, block->data(), block->size());
        tavrin::test::TestResource resource;
        resource.size = kSize;
        // Capturing the shared pointer by value keeps the block alive as long as the resource. A
        // request may start anywhere and cross block ends: offset 1048570 with n = 10 copies 6
        // bytes from the end, then 4 from the start.
        resource.fill = [block](uint64_t offset, char* data, size_t n) {
            while (n > 0)
            {
                const size_t at = static_cast<size_t>(offset % block->size());
                const size_t piece = std::min(n, block->size() - at);
                std::memcpy(data, block->data() + at, piece);
                data += piece;
                offset += piece;
                n -= piece;
            }
        };
        s->Serve("/big.dmg", resource);
        return s;
    }();
    return *server;
}

void BM_HttpClientDownload(benchmark::State& state)
{
    const std::string url = Server().BaseUrl() + "/big.dmg";
    // One client serves all iterations; Setup begins each download afresh.
    UpdateManager::HttpClient client;
    for (auto _ : state)
    {
        CountingBuffer buffer;
        std::ostream out(&buffer);
        client.Setup(url);
        while (client.HasBytesToRead())
            client.Read(out);
        // Both the byte count and the client's own result must agree that the download is whole.
        if (buffer.count != kSize || client.GetResult() != UpdateManager::kHttpResultComplete)
            state.SkipWithError("incomplete download");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}

void BM_CurlDownload(benchmark::State& state)
{
    const std::string url = Server().BaseUrl() + "/big.dmg";
    for (auto _ : state)
    {
        // The --fail option turns an HTTP error status into a non-zero exit code, which the check
        // below catches.
        Poco::ProcessHandle handle =
            Poco::Process::launch("curl", {"--silent", "--fail", "--output", "/dev/null", url});
        if (handle.wait() != 0)
            state.SkipWithError("curl failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}
}  // namespace

// Wall-clock time covers waiting on the socket and the curl child, neither of which appears in
// this process's CPU time.
BENCHMARK(BM_HttpClientDownload)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_CurlDownload)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK_MAIN();
