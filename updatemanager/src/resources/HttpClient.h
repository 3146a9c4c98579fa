#pragma once
// One HTTP/1.1 GET at a time over a session that is kept between requests to the same server.
// Speaks http and https (certificates verified against the system store and the settings' CA location).

#include <atomic>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>

namespace Poco::Net
{
class HTTPClientSession;
}

namespace UpdateManager
{
enum HttpResult : int
{
    kHttpResultNone = 0,
    kHttpResultComplete = 1,
    kHttpResultReadError = 3,
    kHttpResultConnectionError = 4
};

extern const long kDownloadBufferSize;  // 8192

// True for "localhost" and loopback addresses (IPv4 127/8, IPv6 ::1).
bool IsLoopbackHost(const std::string& host);

class HttpClient
{
public:
    HttpClient();
    virtual ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Resource offset of the next Setup; 0 asks for the whole resource.
    HttpClient& StartingAt(long position);
    void Setup(const std::string& url);
    bool HasSetupSucceeded() const { return mSetupSucceeded; }
    bool HasBytesToRead();
    // Moves at most kDownloadBufferSize body bytes to `out`; returns how many.
    long Read(std::ostream& out);

    double GetProgress() const { return mProgress; }
    // Offset of the body plus its length; -1 when the response announced no length.
    long GetTotalLenght() const;
    long GetPosition() const { return mPosition; }
    int GetResult() const { return mResult; }

    // Offset in the resource at which the current body starts: the starting position for 206 and a
    // complete 416, 0 for a 200 answer (a server may ignore the Range header).
    long GetBodyOffset() const { return mBodyOffset; }
    int GetStatus() const { return mStatus; }

    // When set, plain HTTP is refused unless the host is loopback or the settings allow it.
    void SetRequireSecureTransport(bool require) { mRequireSecureTransport = require; }
    void SetTimeoutSeconds(long seconds) { mTimeoutSeconds = seconds; }

private:
    void ResetSession();
    void UpdateProgress();

    std::unique_ptr<Poco::Net::HTTPClientSession> mSession;
    std::string mSessionScheme;
    std::istream* mResponseStream = nullptr;
    int64_t mBytesRead = 0;
    std::atomic<double> mProgress{0.0};
    std::atomic<int64_t> mPosition{0};
    int mResult = kHttpResultNone;
    bool mSetupSucceeded = false;
    std::atomic<int64_t> mContentLength{0};
    std::atomic<int64_t> mStartingPosition{0};
    std::atomic<int64_t> mBodyOffset{0};
    int mStatus = 0;
    bool mUnreadBody = false;
    bool mRequireSecureTransport = false;
    long mTimeoutSeconds = 10;
};
}  // namespace UpdateManager
