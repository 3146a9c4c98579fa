/*
 * Downloads one installer at a time on its own worker thread and verifies it before reporting it
 * as done. StartDownload queues the job, HttpDownload transfers it, and CheckDownload compares
 * size and checksum. Callers follow the work by polling the state, position and progress that the
 * worker updates. A stop request travels through mCommands, and mDownloadMutex, held for a whole
 * transfer, lets a caller wait for its end.
 */
#include "resources/DownloaderBackgrounder.h"

#include "UpdateManagerLog.h"
#include "resources/Redact.h"
#include "resources/Check.h"
#include "resources/InstallerFile.h"

#include <boost/filesystem/operations.hpp>

#include <Poco/String.h>
#include <Poco/URI.h>

#include <fstream>

namespace UpdateManager
{
const char* const kDefaultScheme = "http";

namespace
{
bool StartsWithNoCase(const std::string& text, const std::string& start)
{
    return text.size() >= start.size() && Poco::icompare(text.substr(0, start.size()), start) == 0;
}
}  // namespace

DownloaderBackgrounder::DownloaderBackgrounder(const std::string& name) : mActive(ActiveDownloader::createActive(name))
{
    mClient.SetRequireSecureTransport(true);
}

DownloaderBackgrounder::~DownloaderBackgrounder()
{
    // Ends a running transfer first; resetting mActive then joins the worker while the members its
    // tasks use still exist.
    StopDownload(true);
    mActive.reset();
}

void DownloaderBackgrounder::StartDownload(Data data)
{
    // Shared because the task outlives this call and std::function needs a copyable capture.
    auto record = std::make_shared<Data>(std::move(data));
    // Reset before queueing, so that a poller cannot take the previous transfer's outcome for this
    // one's.
    mState = kDownloadStateIdle;
    // Compares the first three letters in any case, so "FTPS" URLs take this path too.
    if (StartsWithNoCase(record->url, "ftp"))
    {
        mActive->Send([this, record] { FtpDownload(record); });
        return;
    }
    mActive->Send([this, record] { HttpDownload(record); });
}

// The worker looks for the command between two reads, so the stop is not immediate. With wait, the
// lock is obtained only once HttpDownload has returned.
void DownloaderBackgrounder::StopDownload(bool wait)
{
    if (mState == kDownloadStateRunning)
        mCommands.Push(1);
    if (wait)
    {
        std::lock_guard<std::mutex> lock(mDownloadMutex);
    }
}

bool DownloaderBackgrounder::HasStopped() const
{
    return mState == kDownloadStateDone || mState == kDownloadStateFailed;
}

void DownloaderBackgrounder::FtpDownload(std::shared_ptr<Data> data)
{
    UPDATE_LOG(download, error) << "Cannot download " << RedactUrl(data->url) << ": FTP is not supported";
    mState = kDownloadStateFailed;
}

std::string DownloaderBackgrounder::CreatePath(std::shared_ptr<Data> data)
{
    std::string url = data->url;
    if (url.find("://") == std::string::npos)
        url = std::string(kDefaultScheme) + "://" + url;
    // The parser would end the user information at its first '@'; it is kept aside and put
    // back in front of the normalised host.
    std::string userInfo;
    std::string path = Poco::URI(SplitUserInfo(url, userInfo)).toString();
    const size_t authority = path.find("://");
    if (!userInfo.empty() && authority != std::string::npos)
        path.insert(authority + 3, userInfo + "@");
    return path;
}

void DownloaderBackgrounder::HttpDownload(std::shared_ptr<Data> data)
{
    std::lock_guard<std::mutex> lock(mDownloadMutex);
    UPDATE_LOG(download, info) << "HttpDownload:";
    UPDATE_LOG(download, info) << "  * download url:" << RedactUrl(data->url);
    UPDATE_LOG(download, info) << "  * output file:" << data->outputFile;
    UPDATE_LOG(download, info) << "  * expected checksum:" << data->expectedChecksum;
    UPDATE_LOG(download, info) << "  * expected size:" << data->expectedSize;
    try
    {
        const std::string url = CreatePath(data);
        UPDATE_LOG(download, info) << "Http request to path:" << RedactUrl(url);
        mState = kDownloadStateRunning;

        const boost::filesystem::path file(data->outputFile);
        // Checked before anything is deleted or opened, so that a wrong path cannot make the code
        // below remove or overwrite some other file.
        if (!IsInstallerFileName(file.filename().string()) || boost::filesystem::is_directory(file) ||
            boost::filesystem::is_symlink(file))
        {
            UPDATE_LOG(download, error) << "Refused output file " << file
                                        << ": not an installer file name of the updater";
            mState = kDownloadStateFailed;
        }
        else
        {
            // Resuming needs a file of exactly the expected length. With a starting position of
            // 5000 and 4200 bytes on disk, the file is removed and the transfer begins at 0; a
            // leftover file with position 0 goes the same way.
            if (Check::ComputeSize(file) != data->startingPosition)
            {
                data->startingPosition = 0;
                boost::filesystem::remove(file);
            }
            if (!file.parent_path().empty())
                boost::filesystem::create_directories(file.parent_path());
            // Append mode continues a partial file and creates a missing one.
            std::ofstream out(file.string(), std::ios::binary | std::ios::app);
            if (!out)
            {
                UPDATE_LOG(download, error) << "Cannot open the output file " << file;
                mState = kDownloadStateFailed;
            }
            else
            {
                mClient.StartingAt(static_cast<long>(data->startingPosition)).Setup(url);
                mTotal = mClient.GetTotalLenght();
                if (!mClient.HasSetupSucceeded())
                {
                    mState = kDownloadStateFailed;
                }
                else
                {
                    // The server ignored the requested offset. Appending the whole body to, say,
                    // 5000 existing bytes would corrupt the file, so it is emptied first.
                    if (data->startingPosition > 0 && mClient.GetBodyOffset() == 0)
                    {
                        UPDATE_LOG(download, info) << "The server sent the whole file: restarting " << file;
                        out.close();
                        out.open(file.string(), std::ios::binary | std::ios::trunc);
                        data->startingPosition = 0;
                        if (!out)
                        {
                            UPDATE_LOG(download, error) << "Cannot open the output file " << file;
                            mState = kDownloadStateFailed;
                        }
                    }
                    mProgress = mClient.GetProgress();
                    // The state test also skips the loop when reopening the file has just failed.
                    while (mState == kDownloadStateRunning && mClient.HasBytesToRead())
                    {
                        mClient.Read(out);
                        mProgress = mClient.GetProgress();
                        mPosition = mClient.GetPosition();
                        // A write error takes precedence over a waiting stop command.
                        if (!out)
                        {
                            UPDATE_LOG(download, error) << "Cannot write the output file " << file;
                            mState = kDownloadStateFailed;
                        }
                        else if (!mCommands.Empty())
                        {
                            mCommands.Pop();
                            mState = kDownloadStateStopped;
                        }
                    }
                }
                out.close();
                UPDATE_LOG(download, info) << "File transfer complete";
            }
        }
        // Still running means that the body ended without a stop or an error; only then is the
        // file verified.
        if (mState == kDownloadStateRunning)
            mState = CheckDownload(data, file);
    }
    catch (const std::exception& e)
    {
        UPDATE_LOG(download, error) << "Error occurred while downloading " << RedactUrl(data->url) << " to "
                                    << data->outputFile;
        UPDATE_LOG(download, error) << "Error is " << e.what();
        mState = kDownloadStateFailed;
    }
    // Drops a stop command that came too late for the loop, which would otherwise stop the next
    // transfer.
    if (!mCommands.Empty())
        mCommands.Pop();
}

int DownloaderBackgrounder::CheckDownload(std::shared_ptr<Data> data, const boost::filesystem::path& file)
{
    int result = kDownloadStateDone;
    // Measured on disk, so that bytes missing from the file are noticed whatever the client
    // counted.
    mPosition = Check::ComputeSize(file);
    // A missing total is logged but does not fail the download; the described size and the
    // checksum still decide.
    if (mTotal < 1)
    {
        UPDATE_LOG(download, error) << "Invalid expected size for " << data->outputFile << " (" << mTotal << ")";
    }
    else if (mPosition != mTotal)
    {
        UPDATE_LOG(download, error) << "The size of " << data->outputFile << " is " << mPosition << " while "
                                    << mTotal << " is expected";
        result = kDownloadStateFailed;
    }
    // A described size of 0 means that there is nothing to compare.
    if (data->expectedSize > 0 && static_cast<uint64_t>(mPosition) != data->expectedSize)
    {
        UPDATE_LOG(download, error) << "The size of " << data->outputFile << " is " << mPosition << " while "
                                    << data->expectedSize << " is described";
        result = kDownloadStateFailed;
    }

    // Keeps the digest of an earlier transfer from being read as this one's.
    mChecksum.clear();
    // Without an expected checksum the file cannot be verified, so the download fails even if its
    // size is right.
    if (data->expectedChecksum.empty())
    {
        UPDATE_LOG(download, error) << "Invalid expected checksum for " << data->outputFile << " ("
                                    << data->expectedChecksum << ")";
        return kDownloadStateFailed;
    }
    mChecksum = Check::ComputeChecksum(file);
    const bool same = Check::SameChecksum(mChecksum, data->expectedChecksum);
    UPDATE_LOG(download, info) << "Expected checksum is : '" << data->expectedChecksum << "'";
    UPDATE_LOG(download, info) << "Computed checksum is : '" << mChecksum << "'";
    // Logs 0 for a match and 1 for a difference.
    UPDATE_LOG(download, info) << "Comparison :" << (same ? 0 : 1);
    if (!same)
    {
        UPDATE_LOG(download, error) << "The checksum of " << data->outputFile << " is " << mChecksum << " while "
                                    << data->expectedChecksum << " is expected";
        return kDownloadStateFailed;
    }
    // A matching checksum does not undo a size mismatch found above.
    return result;
}
}  // namespace UpdateManager
