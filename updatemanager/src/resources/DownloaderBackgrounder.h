#pragma once
// One product's installer download on a worker thread of its own, with the size and MD5 checks.

#include "resources/HttpClient.h"
#include "resources/ActiveDownloader.h"
#include "resources/SharedQueue.h"

#include <boost/filesystem/path.hpp>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace UpdateManager
{
enum DownloadState : int
{
    kDownloadStateIdle = 0,
    kDownloadStateRunning = 1,
    kDownloadStateStopped = 2,
    kDownloadStateDone = 4,
    kDownloadStateFailed = 5
};

extern const char* const kDefaultScheme;  // "http"

class DownloaderBackgrounder
{
public:
    struct Data
    {
        std::string url;
        std::string outputFile;
        std::string expectedChecksum;
        uint64_t expectedSize = 0;
        int64_t startingPosition = 0;
    };

    explicit DownloaderBackgrounder(const std::string& name);
    ~DownloaderBackgrounder();
    DownloaderBackgrounder(const DownloaderBackgrounder&) = delete;
    DownloaderBackgrounder& operator=(const DownloaderBackgrounder&) = delete;

    // Message thread; returns at once.
    void StartDownload(Data data);
    // Asks a running download to stop after the piece in flight; with `wait`, until its task ended.
    void StopDownload(bool wait);
    bool HasStopped() const;

    int GetState() const { return mState; }
    double GetProgress() const { return mProgress; }
    // The digest computed by the last check; read once the state is kDownloadStateDone.
    std::string GetChecksum() const { return mChecksum; }

private:
    void HttpDownload(std::shared_ptr<Data> data);
    void FtpDownload(std::shared_ptr<Data> data);
    std::string CreatePath(std::shared_ptr<Data> data);
    int CheckDownload(std::shared_ptr<Data> data, const boost::filesystem::path& file);

    std::unique_ptr<ActiveDownloader> mActive;
    SharedQueue<int> mCommands;
    std::atomic<double> mProgress{0.0};
    std::atomic<int> mState{kDownloadStateIdle};
    HttpClient mClient;
    int64_t mPosition = 0;
    int64_t mTotal = 0;
    std::string mChecksum;
    std::mutex mDownloadMutex;
};
}  // namespace UpdateManager
