/*
 * Works out how far a product's update has come and installs it. The constructors call
 * ComputeStatus, which derives the status from the versions and the files on disk; ConfirmDownload
 * writes the small JSON file by which a later ComputeStatus recognises a finished download. Run
 * checks the installer again, mounts it if it is a disk image, opens the package, unmounts and
 * then publishes the outcome in the atomic mStatus. The executor for silent installs is shared by
 * the whole process under a mutex.
 */
#include "resources/Installer.h"

#include "Log.h"
#include "UpdateManagerLog.h"
#include "resources/ProductDescription.h"
#include "resources/Check.h"
#include "resources/ProcessRunner.h"
#include "Settings.h"

#include <boost/filesystem/operations.hpp>
#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include <fstream>
#include <mutex>
#include <sstream>

namespace UpdateManager
{
const char* const kConfirmExtension = ".confirm";

namespace fs = boost::filesystem;

namespace
{
const char* const kCategory = "update_manager";

std::mutex gExecutorMutex;
PrivilegedExecutor gExecutor = &Installer::ExecuteWithPriviledges;

bool HasControlCharacter(const std::string& text)
{
    // Unsigned, because bytes of UTF-8 text above 0x7f could be negative as plain char and would
    // then compare below 0x20.
    for (const unsigned char c : text)
        if (c < 0x20 || c == 0x7f)
            return true;
    return false;
}

// Lists what is allowed, so a space or a shell character makes the text need quoting. Empty text
// is not a plain word either.
bool IsPlainWord(const std::string& text)
{
    for (const char c : text)
    {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' ||
                        c == '.' || c == '_' || c == '-';
        if (!ok)
            return false;
    }
    return !text.empty();
}
}  // namespace

Installer::Installer() = default;

Installer::Installer(const std::string& url, const std::string& file, int status) : mURL(url), mFile(file)
{
    // Set before ComputeStatus, which reads it to recognise a running download.
    mStatus = status;
    ComputeStatus("", "");
}

Installer::Installer(const std::string& url, const std::string& file, int status, const std::string& localVersion,
                     const std::string& latestVersion)
    : mURL(url), mFile(file)
{
    mStatus = status;
    ComputeStatus(localVersion, latestVersion);
}

Installer::Installer(const std::string& url, const std::string& file, int status, const std::string& localVersion,
                     const std::string& latestVersion, const std::string& expectedChecksum, uint64_t expectedSize)
    : mURL(url), mFile(file), mExpectedChecksum(expectedChecksum), mExpectedSize(expectedSize)
{
    mStatus = status;
    ComputeStatus(localVersion, latestVersion);
}

Installer::Installer(const Installer& other)
{
    *this = other;
}

// Written out because atomics cannot be copied. Each atomic is loaded separately, so the copy is
// not one consistent snapshot if another thread is changing the source.
Installer& Installer::operator=(const Installer& other)
{
    if (this == &other)
        return *this;
    mURL = other.mURL;
    mFile = other.mFile;
    mStartingPosition = other.mStartingPosition;
    mStatus = other.mStatus.load();
    mSilent = other.mSilent;
    mProgress = other.mProgress.load();
    mExpectedChecksum = other.mExpectedChecksum;
    mExpectedSize = other.mExpectedSize;
    return *this;
}

Installer::~Installer() = default;

void Installer::SetURLAndFile(const std::string& url, const std::string& file)
{
    mURL = url;
    mFile = file;
}

void Installer::SetExpected(const std::string& checksum, uint64_t size)
{
    mExpectedChecksum = checksum;
    mExpectedSize = size;
}

// An empty executor restores the default. A silent install that has already taken its copy keeps
// the old one.
void Installer::SetPrivilegedExecutor(PrivilegedExecutor executor)
{
    std::lock_guard<std::mutex> lock(gExecutorMutex);
    gExecutor = executor ? std::move(executor) : PrivilegedExecutor(&Installer::ExecuteWithPriviledges);
}

// These four characters keep their meaning for a shell inside double quotes, so each gets a
// backslash: a$b becomes "a\$b". Control characters pass unchanged; IsAcceptablePackage refuses
// them beforehand.
std::string Installer::QuoteForShell(const std::string& text)
{
    std::string quoted = "\"";
    for (const char c : text)
    {
        if (c == '"' || c == '\\' || c == '$' || c == '`')
            quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

// With the tool "installer" and the package "/a b.pkg" this gives: installer -verboseR -target /
// -pkg "/a b.pkg". A tool path with a space is quoted as well.
std::string Installer::SilentInstallCommand(const std::string& package)
{
    const std::string tool = GetSettings().packageInstaller;
    return (IsPlainWord(tool) ? tool : QuoteForShell(tool)) + " -verboseR -target / -pkg " + QuoteForShell(package);
}

// Goes from cheap to costly: a running download, then the versions, then the files. A present file
// ends as available if its confirmation matches, otherwise as a paused download that can be
// resumed.
void Installer::ComputeStatus(const std::string& local, const std::string& latest)
{
    mStartingPosition = 0;
    // The file is still growing, so its size and confirmation say nothing yet.
    if (mStatus == kStatusDownloadInProgress)
        return;
    const uint64_t latestValue = ProductDescription::StringVersionToInt(latest);
    // Must come before the comparison: any local version is at least 0, so an unusable latest
    // version would otherwise count as up to date.
    if (latestValue == 0)
    {
        mStatus = kStatusUnknown;
        return;
    }
    if (ProductDescription::StringVersionToInt(local) >= latestValue)
    {
        mStatus = kStatusUpToDate;
        return;
    }

    bool fileExists = false;
    bool confirmExists = false;
    // If only the second check throws, fileExists keeps its answer and the file is treated as an
    // unconfirmed download.
    try
    {
        fileExists = fs::exists(mFile);
        confirmExists = fs::exists(GetConfirmFile());
    }
    catch (const fs::filesystem_error& e)
    {
        UPDATE_LOG(install, warning) << "Failed to check file existance. " << "(" << e.what() << ")";
        confirmExists = false;
    }
    if (!fileExists)
    {
        mStatus = kStatusUpdateNeeded;
        mStartingPosition = 0;
        return;
    }
    const int64_t size = Check::ComputeSize(mFile);
    if (confirmExists)
    {
        boost::property_tree::ptree confirm;
        try
        {
            boost::property_tree::read_json(GetConfirmFile(), confirm);
        }
        catch (const boost::property_tree::json_parser_error& e)
        {
            UPDATE_LOG(install, info) << "Error reading confirm file " << GetConfirmFile() << "(" << e.what() << ")";
            // Drops anything partly read, so the defaults below apply: size 0 and no checksum,
            // which cannot match.
            confirm.clear();
        }
        const int64_t confirmedSize = confirm.get<int64_t>("size", 0);
        const std::string confirmedChecksum = confirm.get<std::string>("checksum", "");
        // Size 0 is excluded because a confirmation without a size also yields 0. An expected size
        // of 0 means none was described. A file of 500 bytes confirmed as 500 still fails if 600
        // are expected.
        const bool sizeMatches = size != 0 && size == confirmedSize &&
                                 (mExpectedSize == 0 || static_cast<uint64_t>(size) == mExpectedSize);
        // Compares the recorded checksum without hashing the file, which keeps the status check
        // quick; Run hashes the real content before installing.
        if (sizeMatches && Check::SameChecksum(confirmedChecksum, mExpectedChecksum))
        {
            mStatus = kStatusInstallerAvailable;
            return;
        }
        // A confirmation that does not match must not vouch for the file once the download goes
        // on. The error code overload reports failure without throwing.
        boost::system::error_code error;
        fs::remove(GetConfirmFile(), error);
        if (error)
            UPDATE_LOG(install, info) << "Failed to remove the file " << GetConfirmFile() << "(" << error.message()
                                      << ")";
    }
    // The bytes already present are kept: a file of 4096 bytes resumes at offset 4096.
    mStartingPosition = size;
    mStatus = kStatusDownloadPaused;
}

void Installer::ConfirmDownload(const std::string& checksum)
{
    const int64_t size = Check::ComputeSize(mFile);
    boost::property_tree::ptree confirm;
    confirm.put("size", std::to_string(size));
    // A checksum that the caller already has saves reading the whole file again.
    confirm.put("checksum", checksum.empty() ? Check::ComputeChecksum(mFile) : checksum);
    std::ofstream out(GetConfirmFile(), std::ios::binary | std::ios::trunc);
    if (out)
        boost::property_tree::write_json(out, confirm, true);
    // Closed before the test so that errors from the final flush are seen too. A failure is just
    // logged; without a valid confirmation, the next ComputeStatus reports a paused download.
    out.close();
    if (!out)
        UPDATE_LOG(install, error) << "Cannot write the confirmation file " << GetConfirmFile();
}

// Compares the size first, so a file of the wrong length is rejected without hashing it. With an
// expected size of 0, the checksum alone decides.
bool Installer::IsInstallerIntact()
{
    const int64_t size = Check::ComputeSize(mFile);
    if (mExpectedSize > 0 && static_cast<uint64_t>(size) != mExpectedSize)
    {
        UPDATE_LOG(install, error) << "The installer file " << fs::path(mFile) << " has " << size
                                   << " bytes while " << mExpectedSize << " are described";
        return false;
    }
    const std::string checksum = Check::ComputeChecksum(mFile);
    if (!Check::SameChecksum(checksum, mExpectedChecksum))
    {
        UPDATE_LOG(install, error) << "The checksum of the installer file " << fs::path(mFile) << " is '"
                                   << checksum << "' while '" << mExpectedChecksum << "' is described";
        return false;
    }
    return true;
}

bool Installer::IsAcceptablePackage(const std::string& package, const fs::path& mountPoint, bool mounted)
{
    if (HasControlCharacter(package))
    {
        UPDATE_LOG(install, error) << "Refused package path with a control character: " << fs::path(package);
        return false;
    }
    const fs::path path(package);
    // From an image mounted at /m, /m/a.pkg is accepted but /m/sub/a.pkg is not. Without an image,
    // the package must be the downloaded file itself.
    const bool placed = mounted ? path.parent_path() == mountPoint : path == fs::path(mFile);
    // symlink_status does not follow links, so a link is refused even when it points to a regular
    // file.
    if (!placed || !fs::is_regular_file(fs::symlink_status(path)))
    {
        UPDATE_LOG(install, error) << "Refused package " << path << ": not a regular file "
                                   << (mounted ? "directly inside the mounted image" : "downloaded by the updater");
        return false;
    }
    return true;
}

// Runs on the install thread and reports through mStatus rather than a return value. Each path,
// including a file system error, sets a final status.
void Installer::Run()
{
    UPDATE_LOG(install, info) << "Install " << mFile;
    mProgress = -1.0;
    try
    {
        const fs::path file(mFile);
        if (!fs::exists(file))
        {
            UPDATE_LOG(install, error) << file << " does not exist";
            // Without a file there is nothing to retry, so the product goes back to needing a
            // download.
            mStatus = kStatusUpdateNeeded;
            return;
        }
        // Checked right before use, since the file may have changed on disk after its download was
        // confirmed.
        if (!IsInstallerIntact())
        {
            mStatus = kStatusError;
            return;
        }
        std::string package = mFile;
        fs::path mountPoint;
        bool mounted = false;
        // An image is a container, not a package, so the path is cleared and filled again from the
        // mounted volume. If mounting fails it stays empty and the condition below ends in an
        // error.
        if (file.extension() == ".dmg")
        {
            package.clear();
            mountPoint = FindAvailableVolume(GetSettings().mountBase);
            mounted = MountVolume(file, mountPoint);
            if (mounted)
                package = FindFileWithExtension(mountPoint, "pkg");
            else
                UPDATE_LOG(install, error) << "Could not run install because " << mountPoint << "has not been mounted";
        }
        int outcome = kStatusError;
        // The order matters: OpenInstaller comes last, so nothing is opened before the path has
        // passed every check.
        if (!package.empty() && fs::exists(package) && IsAcceptablePackage(package, mountPoint, mounted) &&
            OpenInstaller(package, mSilent))
            outcome = kStatusInstallComplete;
        else
            UPDATE_LOG(install, error) << "Could not find .pkg in " << mFile;
        // OpenInstaller has returned by now, so the package is no longer needed from the volume. A
        // failed install unmounts as well.
        if (mounted && fs::exists(mountPoint))
            UnmountVolume(mountPoint);
        // The message thread acts on the outcome (deletes the image, quits, offers a retry):
        // it sees it only once the volume is let go.
        mStatus = outcome;
    }
    catch (const fs::filesystem_error& e)
    {
        VLOG_ERROR(kCategory, "Failed to run installer: ", e.what());
        mStatus = kStatusError;
    }
}

// Tries the base, then base-1, base-2 and so on. The path is not reserved; MountVolume checks
// again that it is free.
fs::path Installer::FindAvailableVolume(const fs::path& base)
{
    if (!fs::exists(base))
        return base;
    for (unsigned n = 1;; ++n)
    {
        const fs::path candidate(base.string() + "-" + std::to_string(n));
        if (!fs::exists(candidate))
            return candidate;
    }
}

bool Installer::MountVolume(const fs::path& image, const fs::path& mountPoint)
{
    try
    {
        if (fs::exists(image) && fs::is_regular_file(image))
        {
            UPDATE_LOG(install, info) << "The installer file " << image.string() << " exists and is a file";
        }
        else
        {
            UPDATE_LOG(install, error) << image << " is not a valid file and cannot be mounted";
            return false;
        }
        // The directory must be absent beforehand, because its appearance is part of the proof
        // that mounting worked.
        if (fs::exists(mountPoint))
        {
            UPDATE_LOG(install, error) << "The target directory " << mountPoint << " already exists ";
            return false;
        }
        UPDATE_LOG(install, info) << "The mounted directory " << mountPoint.string() << " does not exists (ok)";

        const fs::path logDir = Log::GetLogDir();
        if (!fs::exists(logDir))
            fs::create_directories(logDir);
        const fs::path output = logDir / "hdiutil.log";
        // Removes the output of an earlier run, so that the text logged below comes from this one.
        fs::remove(output);

        const std::vector<std::string> argv = {GetSettings().diskImageTool, "attach", "-verbose", image.string(),
                                               "-mountpoint", mountPoint.string()};
        UPDATE_LOG(install, info) << "Run the command: " << JoinArguments(argv);
        const ProcessResult result = RunProcess(argv, output.string());
        if (!result.started)
            UPDATE_LOG(install, error) << "Could not start " << argv[0] << ": " << result.error;
        UPDATE_LOG(install, info) << "Returned " << result.status;
        std::ifstream in(output.string(), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        UPDATE_LOG(install, info) << "Output: " << text.str();

        // An exit status of 0 is not enough: Run searches the directory next, so it has to exist.
        if (result.status != 0 || !fs::exists(mountPoint))
        {
            UPDATE_LOG(install, error) << "Failed to mount " << mountPoint << " (returned " << result.status << ")";
            return false;
        }
        UPDATE_LOG(install, info) << mountPoint << " has been succesfully mounted.";
        return true;
    }
    catch (const fs::filesystem_error& e)
    {
        VLOG_ERROR(kCategory, "Failed to mount volume for installer: ", e.what());
        return false;
    }
}

// Failures are logged and not returned, so they do not change the install outcome that Run
// reports.
void Installer::UnmountVolume(const fs::path& mountPoint)
{
    try
    {
        if (!fs::exists(mountPoint))
        {
            UPDATE_LOG(install, error) << "Cannot unmount " << mountPoint << " because the directory does not exist";
            return;
        }
        const std::vector<std::string> argv = {GetSettings().unmountTool, "-f", mountPoint.string()};
        const ProcessResult result = RunProcess(argv);
        if (!result.started)
            UPDATE_LOG(install, error) << "Could not start " << argv[0] << ": " << result.error;
        // The mount point should vanish with the volume; if it is still there, the unmount counts
        // as failed whatever the tool returned.
        if (result.status != 0 || fs::exists(mountPoint))
            UPDATE_LOG(install, error) << "Could not unmount " << mountPoint << " (returned " << result.status << ")";
        else
            UPDATE_LOG(install, error) << mountPoint << " unmounted succesfully";
    }
    catch (const fs::filesystem_error& e)
    {
        VLOG_ERROR(kCategory, "Failed to unmount volume: ", e.what());
    }
}

// Looks directly in the folder, not below it, and returns the first match in the order the file
// system gives, which is unspecified. An empty string stands for no match, a missing folder and an
// error alike.
std::string Installer::FindFileWithExtension(const fs::path& folder, const std::string& extension)
{
    try
    {
        if (!fs::exists(folder))
            return "";
        const HasExtensionPredicate predicate{extension};
        for (const fs::directory_entry& entry : fs::directory_iterator(folder))
            if (predicate(entry))
                return entry.path().string();
        return "";
    }
    catch (const fs::filesystem_error& e)
    {
        VLOG_ERROR(kCategory, "Error when trying to find file with extension ", extension, " in directory ", folder,
                   " : ", e.what());
        return "";
    }
}

bool Installer::HasExtensionPredicate::operator()(const fs::directory_entry& entry) const
{
    // This status follows links, so a link to a file passes here and is refused later by
    // IsAcceptablePackage. A package that is a folder is passed over.
    if (!fs::is_regular_file(entry.status()))
        return false;
    const std::string path = entry.path().string();
    const size_t dot = path.rfind('.');
    // The extension is given without its dot and compared by case: "pkg" matches a.pkg but not
    // a.PKG.
    const std::string own = dot == std::string::npos ? path : path.substr(dot + 1);
    const bool has = own == extension;
    UPDATE_LOG(install, info) << "the file " << path << (has ? " has " : " does not have ") << " the extension "
                              << extension;
    return has;
}

bool Installer::OpenInstaller(const std::string& package, bool silent)
{
    UPDATE_LOG(install, info) << "Open installer " << package;
    if (silent)
    {
        // Copied under the lock and called outside it, so a long install does not block
        // SetPrivilegedExecutor, and an executor may call that function without a deadlock.
        PrivilegedExecutor executor;
        {
            std::lock_guard<std::mutex> lock(gExecutorMutex);
            executor = gExecutor;
        }
        return executor(SilentInstallCommand(package));
    }
    // With the macOS open tool, -W waits until the opened application quits. Run depends on this,
    // since it unmounts the volume as soon as this method returns.
    const std::vector<std::string> argv = {GetSettings().openTool, "-W", package};
    const ProcessResult result = RunProcess(argv);
    if (!result.started || result.status != 0)
    {
        UPDATE_LOG(install, error) << "Could not open " << package << " with " << argv[0] << " (returned "
                                   << result.status << (result.error.empty() ? "" : ", " + result.error) << ")";
        return false;
    }
    return true;
}
}  // namespace UpdateManager
