#pragma once
// An HTTP (or HTTPS, with a self-signed certificate made at run time) server on 127.0.0.1
// for the updater's tests and benchmarks: serves fixed resources with Content-Length and
// Range, and can misbehave on request.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tavrin::test
{
struct TestResource
{
    enum class Mode
    {
        kNormal,           // Content-Length, Range answered with 206 or 416
        kNoContentLength,  // body delimited by closing the connection
        kCutShort,         // full Content-Length announced, only cutAfter bytes sent, then closed
        kIgnoreRange,      // always 200 with the whole resource
    };

    uint64_t size = 0;
    // Writes bytes [offset, offset + n) of the resource into `data`.
    std::function<void(uint64_t offset, char* data, size_t n)> fill;
    Mode mode = Mode::kNormal;
    uint64_t cutAfter = 0;
    // When not 0: this status with an empty body (e.g. 302 with `location`, 404, 500).
    int status = 0;
    std::string location;
    std::string contentType = "application/octet-stream";
    std::vector<std::pair<std::string, std::string>> extraHeaders;
    // When not 0: after this many body bytes the answer waits until ReleaseStall().
    uint64_t stallAfter = 0;

    static TestResource Text(std::string body, std::string contentType = "application/json");
    // `size` bytes of a fixed pseudo-random pattern; PatternBytes gives the same bytes.
    static TestResource Pattern(uint64_t size);
    static TestResource Status(int status, std::string location = "");
};

// The bytes [offset, offset + n) of the pattern resource.
void PatternBytes(uint64_t offset, char* data, size_t n);
std::string PatternString(uint64_t size);

struct RecordedRequest
{
    std::string method;
    std::string uri;
    std::vector<std::pair<std::string, std::string>> headers;
    // The value of the first header of that name (case ignored); empty when absent.
    std::string Header(const std::string& name) const;
    bool HasHeader(const std::string& name) const;
};

class TestHttpServer
{
public:
    explicit TestHttpServer(bool tls = false);
    ~TestHttpServer();
    TestHttpServer(const TestHttpServer&) = delete;
    TestHttpServer& operator=(const TestHttpServer&) = delete;

    void Serve(const std::string& path, TestResource resource);

    uint16_t Port() const;
    // "http://127.0.0.1:<port>" or "https://127.0.0.1:<port>".
    std::string BaseUrl() const;
    // PEM file of the server's certificate (self-signed, for 127.0.0.1 and localhost); empty without TLS.
    static std::string CertificatePath();

    int Connections() const;
    std::vector<RecordedRequest> Requests() const;
    RecordedRequest LastRequest() const;

    void ReleaseStall();

    class Impl;

private:
    std::unique_ptr<Impl> mImpl;
};
}  // namespace tavrin::test
