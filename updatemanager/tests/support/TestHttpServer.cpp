/*
 * Runs a Poco HTTP server on a loopback port and answers from a table of resources that tests fill
 * and may change while it runs. For a request, Poco asks the factory for a handler, which passes
 * it to Impl::Handle; that records the request, looks up the path and writes a status, a full body
 * or a partial one. Handlers run on several server threads, so the table, the request list and the
 * stall flags share one mutex, which tests also take through the public methods.
 */
#include "TestHttpServer.h"

#include "TestSupport.h"

#include <Poco/Net/Context.h>
#include <Poco/Net/HTTPRequestHandler.h>
#include <Poco/Net/HTTPRequestHandlerFactory.h>
#include <Poco/Net/HTTPServer.h>
#include <Poco/Net/HTTPServerParams.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <Poco/Net/SecureServerSocket.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Pipe.h>
#include <Poco/PipeStream.h>
#include <Poco/Process.h>
#include <Poco/String.h>

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <ostream>
#include <stdexcept>

namespace tavrin::test
{
// Each byte depends only on its absolute offset, so a body resumed at any position matches the
// same stretch of a full one, whatever the chunk sizes. Offset 0 gives 0; offset 1 gives
// 2654435761 >> 13 = 324027, whose low byte is 0xBB. The shifts bind tighter than the xor.
void PatternBytes(uint64_t offset, char* data, size_t n)
{
    for (size_t i = 0; i < n; ++i)
    {
        const uint64_t x = offset + i;
        data[i] = static_cast<char>((x * 2654435761u) >> 13 ^ (x >> 8));
    }
}

std::string PatternString(uint64_t size)
{
    std::string text(size, '\0');
    PatternBytes(0, text.data(), size);
    return text;
}

TestResource TestResource::Text(std::string body, std::string contentType)
{
    TestResource resource;
    auto text = std::make_shared<std::string>(std::move(body));
    resource.size = text->size();
    // The lambda shares ownership of the body, so copies of the resource are cheap and the text
    // outlives an answer in progress even if Serve replaces the entry.
    resource.fill = [text](uint64_t offset, char* data, size_t n) { std::copy_n(text->data() + offset, n, data); };
    resource.contentType = std::move(contentType);
    return resource;
}

TestResource TestResource::Pattern(uint64_t size)
{
    TestResource resource;
    resource.size = size;
    resource.fill = PatternBytes;
    return resource;
}

TestResource TestResource::Status(int status, std::string location)
{
    TestResource resource;
    resource.status = status;
    resource.location = std::move(location);
    return resource;
}

std::string RecordedRequest::Header(const std::string& name) const
{
    for (const auto& header : headers)
        if (Poco::icompare(header.first, name) == 0)
            return header.second;
    return "";
}

bool RecordedRequest::HasHeader(const std::string& name) const
{
    for (const auto& header : headers)
        if (Poco::icompare(header.first, name) == 0)
            return true;
    return false;
}

namespace
{
// Key and self-signed certificate for 127.0.0.1 and localhost, made once per process.
struct Certificate
{
    // Must stay declared before key and cert, whose initializers build their paths from it.
    TempDir dir;
    std::string key = (dir.path() / "key.pem").string();
    std::string cert = (dir.path() / "cert.pem").string();

    Certificate()
    {
        const std::vector<std::string> args = {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key,
                                               "-out", cert, "-days", "2", "-subj", "/CN=localhost",
                                               "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost"};
        Poco::Pipe out;
        Poco::ProcessHandle handle = Poco::Process::launch("openssl", args, nullptr, &out, &out);
        Poco::PipeInputStream drain(out);
        // Reads to the end before waiting: openssl would block on a full pipe if nobody emptied
        // it, and wait would then never return. The text also serves as the error message.
        std::string ignored((std::istreambuf_iterator<char>(drain)), std::istreambuf_iterator<char>());
        if (handle.wait() != 0)
            throw std::runtime_error("openssl could not make the test certificate: " + ignored);
    }

    static Certificate& Get()
    {
        // The first caller pays for the key generation and concurrent callers wait for it. If the
        // constructor throws, the next call tries again.
        static Certificate certificate;
        return certificate;
    }
};
}  // namespace

class TestHttpServer::Impl
{
public:
    class Handler : public Poco::Net::HTTPRequestHandler
    {
    public:
        explicit Handler(Impl& owner) : mOwner(owner) {}
        void handleRequest(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response) override
        {
            mOwner.Handle(request, response);
        }

    private:
        Impl& mOwner;
    };

    class Factory : public Poco::Net::HTTPRequestHandlerFactory
    {
    public:
        explicit Factory(Impl& owner) : mOwner(owner) {}
        Poco::Net::HTTPRequestHandler* createRequestHandler(const Poco::Net::HTTPServerRequest&) override
        {
            return new Handler(mOwner);
        }

    private:
        Impl& mOwner;
    };

    void Handle(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response)
    {
        RecordedRequest record;
        record.method = request.getMethod();
        record.uri = request.getURI();
        for (const auto& header : request)
            record.headers.emplace_back(header.first, header.second);
        TestResource resource;
        bool found = false;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            // Recorded before the lookup and the answer, so requests for unknown paths are kept
            // too, and a client that has its response can already find its request here.
            mRequests.push_back(record);
            const std::string path = request.getURI().substr(0, request.getURI().find('?'));
            auto it = mResources.find(path);
            if (it != mResources.end())
            {
                // Copied so that the body can be sent without holding the mutex, while Serve and
                // other requests carry on.
                resource = it->second;
                found = true;
            }
        }
        if (!found)
            resource = TestResource::Status(404);
        if (resource.status != 0)
        {
            response.setStatus(static_cast<Poco::Net::HTTPResponse::HTTPStatus>(resource.status));
            if (!resource.location.empty())
                response.set("Location", resource.location);
            for (const auto& header : resource.extraHeaders)
                response.add(header.first, header.second);
            response.setContentLength(0);
            response.send();
            return;
        }
        for (const auto& header : resource.extraHeaders)
            response.add(header.first, header.second);

        uint64_t begin = 0;
        const std::string range = request.get("Range", "");
        // Only the open-ended form is honoured; "bytes=0-99" ends in a digit and gets the whole
        // resource with 200. For "bytes=100-" the length is 10, so substr(6, 3) yields "100"; with
        // a size of 20000 the answer is 206, "bytes 100-19999/20000" and a Content-Length of
        // 19900.
        if (!range.empty() && resource.mode != TestResource::Mode::kIgnoreRange &&
            range.compare(0, 6, "bytes=") == 0 && range.back() == '-')
        {
            begin = std::stoull(range.substr(6, range.size() - 7));
            // An offset equal to the size is already out of range, as when a client resumes a
            // complete file; an empty resource therefore answers 416 even to "bytes=0-".
            if (begin >= resource.size)
            {
                response.setStatus(Poco::Net::HTTPResponse::HTTP_REQUESTED_RANGE_NOT_SATISFIABLE);
                response.set("Content-Range", "bytes */" + std::to_string(resource.size));
                response.setContentLength(0);
                response.send();
                return;
            }
            response.setStatus(Poco::Net::HTTPResponse::HTTP_PARTIAL_CONTENT);
            response.set("Content-Range", "bytes " + std::to_string(begin) + "-" + std::to_string(resource.size - 1) +
                                              "/" + std::to_string(resource.size));
        }
        response.setContentType(resource.contentType);
        uint64_t end = resource.size;
        if (resource.mode == TestResource::Mode::kNoContentLength)
        {
            // With no length announced, closing the connection is the only thing that marks the
            // end of the body.
            response.setKeepAlive(false);
        }
        else
        {
            response.setContentLength64(static_cast<Poco::Int64>(resource.size - begin));
            if (resource.mode == TestResource::Mode::kCutShort)
            {
                response.setKeepAlive(false);
                // cutAfter counts from the start of the range, not of the resource: size 20000,
                // begin 5000 and cutAfter 1000 announce 15000 bytes but stop at offset 6000.
                // Closing the connection then shows the client that the rest is not coming.
                end = std::min(resource.size, begin + resource.cutAfter);
            }
        }
        std::ostream& out = response.send();
        std::vector<char> buffer(1 << 16);
        uint64_t sent = 0;
        for (uint64_t offset = begin; offset < end && out.good();)
        {
            size_t n = static_cast<size_t>(std::min<uint64_t>(buffer.size(), end - offset));
            // Shortens the chunk so that sent lands exactly on stallAfter, which the equality test
            // below relies on. With stallAfter 100000 the chunks are 65536 and 34464 bytes. A body
            // shorter than stallAfter never stalls.
            if (resource.stallAfter != 0 && sent < resource.stallAfter)
                n = static_cast<size_t>(std::min<uint64_t>(n, resource.stallAfter - sent));
            resource.fill(offset, buffer.data(), n);
            out.write(buffer.data(), static_cast<std::streamsize>(n));
            offset += n;
            sent += n;
            if (resource.stallAfter != 0 && sent == resource.stallAfter)
            {
                // Pushes out buffered bytes first, so the client receives everything up to the
                // stall point while the answer waits.
                out.flush();
                std::unique_lock<std::mutex> lock(mMutex);
                // The wait gives up mMutex, so other requests are still served. mStallReleased is
                // never reset: after one ReleaseStall, later stalls pass straight through.
                mStallCondition.wait(lock, [this] { return mStallReleased || mStopping; });
                if (mStopping)
                    return;
            }
        }
    }

    std::mutex mMutex;
    std::condition_variable mStallCondition;
    bool mStallReleased = false;
    bool mStopping = false;
    std::map<std::string, TestResource> mResources;
    std::vector<RecordedRequest> mRequests;
    std::unique_ptr<Poco::Net::HTTPServer> mServer;
    uint16_t mPort = 0;
    bool mTls = false;
};

TestHttpServer::TestHttpServer(bool tls) : mImpl(std::make_unique<Impl>())
{
    mImpl->mTls = tls;
    const Poco::Net::SocketAddress address("127.0.0.1", 0);
    Poco::Net::ServerSocket socket;
    if (tls)
    {
        Certificate& certificate = Certificate::Get();
        Poco::Net::Context::Ptr context =
            new Poco::Net::Context(Poco::Net::Context::TLS_SERVER_USE, certificate.key, certificate.cert, "",
                                   Poco::Net::Context::VERIFY_NONE);
        // Poco sockets are handles to a shared implementation, so assigning to the plain
        // ServerSocket type keeps TLS working.
        socket = Poco::Net::SecureServerSocket(address, 64, context);
    }
    else
    {
        socket = Poco::Net::ServerSocket(address, 64);
    }
    // Binding to port 0 lets the system choose a free port, so the real number is known only from
    // the bound socket.
    mImpl->mPort = socket.address().port();
    Poco::Net::HTTPServerParams::Ptr params = new Poco::Net::HTTPServerParams;
    params->setKeepAlive(true);
    params->setMaxThreads(8);
    params->setMaxQueued(64);
    mImpl->mServer = std::make_unique<Poco::Net::HTTPServer>(new Impl::Factory(*mImpl), socket, params);
    mImpl->mServer->start();
}

TestHttpServer::~TestHttpServer()
{
    {
        std::lock_guard<std::mutex> lock(mImpl->mMutex);
        // Set under the mutex and before stopAll, so that a handler waiting in a stall wakes and
        // returns instead of holding its server thread. Changing the flag without the lock could
        // slip between the handler's check and its sleep, losing the wakeup.
        mImpl->mStopping = true;
    }
    mImpl->mStallCondition.notify_all();
    mImpl->mServer->stopAll(true);
    mImpl->mServer.reset();
}

void TestHttpServer::Serve(const std::string& path, TestResource resource)
{
    std::lock_guard<std::mutex> lock(mImpl->mMutex);
    mImpl->mResources[path] = std::move(resource);
}

uint16_t TestHttpServer::Port() const
{
    return mImpl->mPort;
}

std::string TestHttpServer::BaseUrl() const
{
    return std::string(mImpl->mTls ? "https" : "http") + "://127.0.0.1:" + std::to_string(mImpl->mPort);
}

std::string TestHttpServer::CertificatePath()
{
    return Certificate::Get().cert;
}

int TestHttpServer::Connections() const
{
    return mImpl->mServer->totalConnections();
}

std::vector<RecordedRequest> TestHttpServer::Requests() const
{
    std::lock_guard<std::mutex> lock(mImpl->mMutex);
    return mImpl->mRequests;
}

RecordedRequest TestHttpServer::LastRequest() const
{
    std::lock_guard<std::mutex> lock(mImpl->mMutex);
    return mImpl->mRequests.empty() ? RecordedRequest() : mImpl->mRequests.back();
}

void TestHttpServer::ReleaseStall()
{
    {
        std::lock_guard<std::mutex> lock(mImpl->mMutex);
        mImpl->mStallReleased = true;
    }
    mImpl->mStallCondition.notify_all();
}
}  // namespace tavrin::test
