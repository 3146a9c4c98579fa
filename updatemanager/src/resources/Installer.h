#pragma once
// One product's installer file: its status on disk, the download confirmation and the install steps.

#include "UpdateStatus.h"

#include <boost/filesystem/path.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

namespace UpdateManager
{
extern const char* const kConfirmExtension;  // ".confirm"

// Runs an install command line with administrator rights; true when it succeeded.
using PrivilegedExecutor = std::function<bool(const std::string& commandLine)>;

class Installer
{
public:
    Installer();
    Installer(const std::string& url, const std::string& file, int status);
    Installer(const std::string& url, const std::string& file, int status, const std::string& localVersion,
              const std::string& latestVersion);
    // The same with the size and MD5 the product description gives for the installer file;
    // without an expected checksum no confirmation counts and no install runs.
    Installer(const std::string& url, const std::string& file, int status, const std::string& localVersion,
              const std::string& latestVersion, const std::string& expectedChecksum, uint64_t expectedSize);
    Installer(const Installer& other);
    Installer& operator=(const Installer& other);
    virtual ~Installer();

    const std::string& GetDownloadURL() const { return mURL; }
    const std::string& GetFile() const { return mFile; }
    std::string GetConfirmFile() const { return mFile + kConfirmExtension; }
    int64_t GetStartingPosition() const { return mStartingPosition; }
    int GetStatus() const { return mStatus; }
    double GetProgress() const { return mProgress; }
    void SetSilent(bool silent) { mSilent = silent; }
    void SetStatus(int status) { mStatus = status; }
    void SetURLAndFile(const std::string& url, const std::string& file);
    void SetExpected(const std::string& checksum, uint64_t size);

    void ComputeStatus(const std::string& local, const std::string& latest);
    void ConfirmDownload(const std::string& checksum);
    // The install, on the install thread.
    void Run();

    // Hands this installer to the install thread; the caller has set status 8.
    void StartInstall();
    // Ends the install thread once its queued installers have run.
    static void ExitInstall();

    // Has the privileged helper run the command line; true only when it answered "ok".
    static bool ExecuteWithPriviledges(const std::string& command);

    // Replaces the way silent installs reach the privileged helper (process-wide);
    // null restores ExecuteWithPriviledges.
    static void SetPrivilegedExecutor(PrivilegedExecutor executor);

    // The package path as POSIX shell double-quoted text.
    static std::string QuoteForShell(const std::string& text);
    // The command line a silent install sends to the privileged helper.
    static std::string SilentInstallCommand(const std::string& package);

    struct HasExtensionPredicate
    {
        std::string extension;
        bool operator()(const boost::filesystem::directory_entry& entry) const;
    };

private:
    boost::filesystem::path FindAvailableVolume(const boost::filesystem::path& base);
    bool MountVolume(const boost::filesystem::path& image, const boost::filesystem::path& mountPoint);
    void UnmountVolume(const boost::filesystem::path& mountPoint);
    std::string FindFileWithExtension(const boost::filesystem::path& folder, const std::string& extension);
    bool OpenInstaller(const std::string& package, bool silent);
    bool IsInstallerIntact();
    bool IsAcceptablePackage(const std::string& package, const boost::filesystem::path& mountPoint, bool mounted);

    std::string mURL;
    std::string mFile;
    int64_t mStartingPosition = 0;
    std::atomic<int> mStatus{kStatusError};
    bool mSilent = false;
    std::atomic<double> mProgress{-1.0};
    std::string mExpectedChecksum;
    uint64_t mExpectedSize = 0;
};
}  // namespace UpdateManager
