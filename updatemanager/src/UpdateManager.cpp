/*
 * Keeps one model per SKU and takes it from a scan of the local versions through download to
 * installation. A refresh merges scanned and additional products, asks the server for
 * descriptions, stores them in mProducts and then tells the listeners. The launch methods start a
 * transfer or set a status; repeated calls to ProcessState and ProcessCompletedInstallers move
 * products on and collect what the download and install threads have done. mInstalling records the
 * installers held by the install thread, and refreshes leave those installers alone. Create or
 * Update has to come first, since launching, stopping and cancelling refuse a SKU that is not in
 * mProducts.
 */
#include "UpdateManager.h"

#include "Log.h"
#include "Timing.h"
#include "resources/HttpResourceClient.h"
#include "resources/InstallThread.h"
#include "resources/InstallerFile.h"
#include "resources/ProductResources.h"
#include "resources/Redact.h"

#include <boost/filesystem/operations.hpp>
#include <boost/property_tree/ptree.hpp>

#include <iterator>
#include <stdexcept>

namespace UpdateManager
{
namespace fs = boost::filesystem;

namespace
{
const char* const kCategory = "update_manager";
// Local version given to an additional product that the scan does not find.
const char* const kNotInstalled = "not_installed";
}  // namespace

// Stores the scanner definition and host without scanning or connecting; the product list stays
// empty until Create or Update is called.
UpdateManager::UpdateManager(const std::string& scannerDefinitionPath, const std::string& host)
    : mScanner(scannerDefinitionPath), mHost(host)
{
    VLOG_INFO(kCategory, " Initialize UpdateManager");
}

UpdateManager::~UpdateManager()
{
    VLOG_INFO(kCategory, " Terminate UpdateManager");
    // The install thread may still hold installers of the products: end it first.
    InstallThread::destroyInstance();
}

void UpdateManager::Create()
{
    Update();
}

// Takes the local version from the caller instead of the scanner. Other products already in the
// list are neither refreshed nor removed.
void UpdateManager::Create(const std::string& sku, const std::string& localVersion)
{
    Update(ProcessProductInfo({{sku, localVersion}}));
}

// Full refresh, and the one place where products are dropped from the list.
void UpdateManager::Update()
{
    VLOG_INFO(kCategory, "Create update manager data");
    std::map<std::string, std::string> localVersions = mScanner.Scan();
    // emplace does not overwrite, so a scanned version wins. With P1 scanned at 1.2 and P1 and P2
    // as additional products, the result is P1 at 1.2 and P2 as not_installed.
    for (const std::string& sku : mAdditionalProducts)
        localVersions.emplace(sku, kNotInstalled);
    // Each local product gets a description here even when the server cannot be reached, so the
    // loop below drops products that are no longer local or additional, not those whose request
    // failed.
    Descriptions descriptions = ProcessProductInfo(localVersions);
    // mInstalling holds addresses of installers inside these map nodes. Erasing a node whose
    // installer is still with the install thread would leave both with a dangling pointer.
    for (auto it = mProducts.begin(); it != mProducts.end();)
    {
        if (descriptions.count(it->first))
            ++it;
        else if (IsInstalling(it->second))
        {
            // The install thread runs this installer: a later refresh drops the product.
            VLOG_INFO(kCategory, "Keep ", it->first, " until its installation has come back");
            ++it;
        }
        else
            it = mProducts.erase(it);
    }
    Update(std::move(descriptions));
}

// Refreshes one product and never erases, so callers may use it while iterating over mProducts. A
// SKU that is neither found nor additional gives an empty map: no model changes, but the list
// event is still sent.
void UpdateManager::Update(const std::string& sku)
{
    std::map<std::string, std::string> localVersions;
    const auto found = mScanner.Scan(sku);
    if (!found.first.empty())
        localVersions.insert(found);
    else if (mAdditionalProducts.count(sku))
        localVersions[sku] = kNotInstalled;
    Update(ProcessProductInfo(localVersions));
}

// Works in two passes: the first gives each SKU a minimal description, the second replaces it when
// the server returns usable data. A failed request therefore costs the URL and latest version, not
// the product itself.
UpdateManager::Descriptions UpdateManager::ProcessProductInfo(const std::map<std::string, std::string>& localVersions)
{
    CTiming timing("ProcessProductInfo", true);
    VLOG_INFO(kCategory, " Getting descriptions for all products");
    Descriptions result;
    for (const auto& [sku, version] : localVersions)
    {
        ProductDescription description;
        description.mSku = sku;
        description.mLocalVersion = version;
        result[sku] = description;
    }
    // Offline, the minimal descriptions with SKU and local version are the whole result.
    if (!mOnlineMode)
        return result;

    HttpResourceClient client;
    for (const auto& [sku, version] : localVersions)
    {
        // The SKU becomes part of the request path, so it is checked before the URL is built. An
        // invalid one keeps its minimal description.
        if (!ProductResources::IsValidSku(sku))
        {
            VLOG_ERROR(kCategory, " Could not get product information for ", sku, ": invalid SKU");
            continue;
        }
        const std::string url = mHost + ProductResources::CreatePath(sku, "mac", "latest");
        boost::property_tree::ptree tree;
        if (client.Get(url, tree, nullptr))
        {
            const ProductResources resources(tree);
            if (!resources.IsValidResources())
            {
                VLOG_WARNING(kCategory, " Could not get product information for ", sku, ": invalid resource data");
                continue;
            }
            // Filled apart from the result, so that a factory failure halfway cannot leave a
            // partly filled description in the map.
            ProductDescription description;
            ProductDescriptionFactory factory;
            if (factory.Create(sku, version, resources.GetProductProperties(), description))
                result[sku] = description;
            else
                VLOG_WARNING(kCategory, " Could not get product information for ", sku, ": invalid description data");
        }
        else if (client.GetResult() == kHttpResultConnectionError)
        {
            VLOG_ERROR(kCategory, " Could not connect to resources server.");
            // Without a connection the remaining requests are not tried; those SKUs keep their
            // minimal descriptions. Other errors concern one product, and the loop goes on.
            break;
        }
        else
            VLOG_ERROR(kCategory, " Could not get product information for ", sku,
                       ": invalid response (no response or invalid json format");
    }
    return result;
}

// Replaces only "update needed", the status from which a download would be launched. A product
// that is up to date, for instance, keeps its status on an unsupported system.
void UpdateManager::ApplyOsSupport(ProductModel& model)
{
    if (model.mInstaller.GetStatus() == kStatusUpdateNeeded && !model.IsOsSupported())
        model.mInstaller.SetStatus(kStatusOsNotSupported);
}

// Merges descriptions into the models: unknown SKUs are added, known ones refreshed in place.
// Products absent from the argument are not touched.
void UpdateManager::Update(Descriptions descriptions)
{
    for (auto& [sku, description] : descriptions)
    {
        CTiming timing("Compute status " + description.mSku, true);
        auto it = mProducts.find(sku);
        if (it == mProducts.end())
        {
            ProductModel model(description);
            model.mInstaller = Installer(description.mUrl, GetOutputFileFromUrl(description.mUrl, sku).string(),
                                         kStatusUnknown, description.mLocalVersion, description.mLatestVersion,
                                         description.mChecksum, description.mSize);
            ApplyOsSupport(model);
            mProducts.emplace(sku, std::move(model));
            // Sent after the model is in the map, so a listener can already look the SKU up.
            EventSource<ProductChangedEvent>::Notify(ProductChangedEvent{sku});
            continue;
        }
        ProductModel& model = it->second;
        // Assigns just the description part of the model; its installer and downloader keep their
        // state.
        static_cast<ProductDescription&>(model) = description;
        const int status = model.mInstaller.GetStatus();
        const bool installing = IsInstalling(model);
        // While busy, the installer keeps the URL and file it started with, even if the
        // description now names others. A paused download counts as busy because its partial file
        // belongs to the old URL. ProcessState catches up once the download is done.
        const bool busy = installing || status == kStatusDownloadInProgress || status == kStatusDownloadPaused ||
                          status == kStatusInstallerStart || status == kStatusInstallInProgress;
        if (description.mUrl != model.mInstaller.GetDownloadURL() && !busy)
            model.mInstaller.SetURLAndFile(description.mUrl, GetOutputFileFromUrl(description.mUrl, sku).string());
        if (!installing)
        {
            // A queued installer belongs to the install thread until it comes back.
            model.mInstaller.SetExpected(description.mChecksum, description.mSize);
            model.mInstaller.ComputeStatus(description.mLocalVersion, description.mLatestVersion);
            ApplyOsSupport(model);
        }
    }
    LogData();
    // Sent once per refresh, after the loop, whether or not anything changed.
    EventSource<ProductListChangedEvent>::Notify(ProductListChangedEvent{});
}

fs::path UpdateManager::GetOutputFileFromUrl(const std::string& url, const std::string& sku) const
{
    return InstallerPathForUrl(url, sku);
}

// URLs pass through RedactUrl before they reach the log; keep that for any URL line added here.
void UpdateManager::LogData() const
{
    VLOG_INFO(kCategory, "  Local computed data:");
    for (const auto& [sku, model] : mProducts)
    {
        VLOG_INFO(kCategory, model.mName);
        VLOG_INFO(kCategory, "\tURL:            ", RedactUrl(model.mUrl));
        VLOG_INFO(kCategory, "\tLatest Version: ", model.mLatestVersion);
        VLOG_INFO(kCategory, "\tSKU:            ", sku);
        VLOG_INFO(kCategory, "\tInstaller URL:           ", RedactUrl(model.mInstaller.GetDownloadURL()));
        VLOG_INFO(kCategory, "\tInstaller file:          ", model.mInstaller.GetFile());
        VLOG_INFO(kCategory, "\tInstaller status:        ", model.mInstaller.GetStatus());
        VLOG_INFO(kCategory, "\tLocal version: ", model.mLocalVersion);
    }
}

// Counts in SKU order, the order of the map, so index 0 is the smallest SKU. The index must lie
// between 0 and Count() - 1, as nothing checks it, and a refresh that adds or drops products can
// shift it.
const ProductModel& UpdateManager::Product(int index) const
{
    return std::next(mProducts.begin(), index)->second;
}

// One polling step of the status machine: it reads each installer's status, acts on it and sends
// an event if the status has changed by the end of the step. It has to be called repeatedly for
// downloads and installs to advance.
void UpdateManager::ProcessState()
{
    for (auto& [sku, model] : mProducts)
    {
        Installer& installer = model.mInstaller;
        const int old = installer.GetStatus();
        switch (old)
        {
            case kStatusDownloadInProgress:
            {
                if (!model.mDownloader)
                    continue;
                const int state = model.mDownloader->GetState();
                if (state > kDownloadStateFailed)
                    continue;
                if (state == kDownloadStateRunning)
                    EventSource<DownloadProgressEvent>::Notify(
                        DownloadProgressEvent{sku, model.mDownloader->GetProgress(), false});
                else if (state == kDownloadStateStopped || state == 3)
                    installer.SetStatus(kStatusDownloadPaused);
                else if (state == kDownloadStateDone)
                {
                    // The computed checksum is handed to the installer before the status makes it
                    // available for installation.
                    installer.ConfirmDownload(model.mDownloader->GetChecksum());
                    installer.SetStatus(kStatusInstallerAvailable);
                    EventSource<DownloadProgressEvent>::Notify(DownloadProgressEvent{sku, 100.0, true});
                    // The description got a new URL during the transfer, and the refresh held it
                    // back. The status is no longer a busy one, so this refresh can move the
                    // installer to the new URL.
                    if (model.mUrl != installer.GetDownloadURL())
                        Update(sku);
                }
                else if (state == kDownloadStateFailed)
                    installer.SetStatus(kStatusDownloadFailed);
                break;
            }
            case kStatusDownloadPaused:
            case kStatusInstallerAvailable:
                // Judged anew on each pass; a status that differs from the old one is reported
                // below.
                installer.ComputeStatus(model.mLocalVersion, model.mLatestVersion);
                break;
            case kStatusInstallerStart:
                // Status and mInstalling are set before the hand-over. Set afterwards, the status
                // could overwrite an outcome that the install thread had already written.
                installer.SetStatus(kStatusInstallInProgress);
                mInstalling.insert(&installer);
                installer.StartInstall();
                break;
            case kStatusInstallComplete:
                // Sent on each pass while this status lasts, not just on the change, so listeners
                // must cope with repeats.
                EventSource<ProductChangedEvent>::Notify(ProductChangedEvent{sku});
                break;
            case kStatusOsNotSupported:
                continue;
            default:
                break;
        }
        const int now = installer.GetStatus();
        if (now != old)
        {
            VLOG_INFO(kCategory, "State for product ", model.mName, sku, " switch from ", ToString(old), " to ",
                      ToString(now));
            EventSource<ProductChangedEvent>::Notify(ProductChangedEvent{sku});
        }
    }
}

// Takes back at most one installer per call and refreshes its product, so several finished
// installs need several calls.
void UpdateManager::ProcessCompletedInstallers()
{
    InstallThread* thread = InstallThread::getInstance();
    if (!thread->HasOutputCommand())
        return;
    Installer* done = thread->PopOutputCommand();
    if (!done)
        return;
    // Has to precede the refresh below: as long as the installer is in mInstalling, Update would
    // skip its status.
    mInstalling.erase(done);
    for (auto& [sku, model] : mProducts)
    {
        // The product is matched by installer file, not by address.
        if (fs::path(model.mInstaller.GetFile()) != fs::path(done->GetFile()))
            continue;
        VLOG_INFO(kCategory, "Installation of ", model.mName, done->GetFile(), " complete with status ",
                  ToString(done->GetStatus()));
        // Copied because a listener may start a full refresh that erases this entry, and the key
        // reference with it. For the same reason the loop is left at once after the refresh.
        const std::string found = sku;
        EventSource<ProductChangedEvent>::Notify(ProductChangedEvent{found});
        Update(found);
        return;
    }
    VLOG_ERROR(kCategory, " Could not find product information for ", done->GetFile(),
               " to process completed installer");
}

// URL, file and starting position come from the installer, not the description, so a paused
// transfer resumes in the file it began even when a newer URL has been described.
void UpdateManager::StartDownload(ProductModel& model)
{
    const Installer& installer = model.mInstaller;
    model.mDownloader->StartDownload(DownloaderBackgrounder::Data{installer.GetDownloadURL(), installer.GetFile(),
                                                                  model.mChecksum, model.mSize,
                                                                  installer.GetStartingPosition()});
    model.mInstaller.SetStatus(kStatusDownloadInProgress);
}

// Starts from "update needed", paused or failed; force starts from any status. A failed or forced
// download is first cancelled, which deletes its file, while a paused one goes on from where it
// stopped.
bool UpdateManager::LaunchDownload(const std::string& sku, bool force)
{
    auto it = mProducts.find(sku);
    if (it == mProducts.end())
    {
        VLOG_ERROR(kCategory, "Could not find product info for ", sku, " while launching download");
        return false;
    }
    ProductModel& model = it->second;
    int status = model.mInstaller.GetStatus();
    if (status == kStatusDownloadFailed || force)
    {
        CancelDownload(sku);
        // Cancelling recomputes the status. If it did not succeed, the status may still be
        // "failed", which is why the test below accepts that too.
        status = model.mInstaller.GetStatus();
    }
    if (force || status == kStatusUpdateNeeded || status == kStatusDownloadPaused || status == kStatusDownloadFailed)
    {
        VLOG_INFO(kCategory, " Launch download for ", model.mName, " (", sku, ")");
        StartDownload(model);
        return true;
    }
    VLOG_WARNING(kCategory, " Attempt to launch download for ", model.mName, " (", sku, ") but status is ",
                 ToString(status));
    return false;
}

// Moves the whole list one step on: pending or paused products start downloading, and available
// installers are marked for ProcessState to start. Failed downloads are not retried here.
void UpdateManager::LaunchDownload()
{
    for (auto& [sku, model] : mProducts)
    {
        const int status = model.mInstaller.GetStatus();
        if (status == kStatusUpdateNeeded || status == kStatusDownloadPaused)
            StartDownload(model);
        else if (status == kStatusInstallerAvailable)
            model.mInstaller.SetStatus(kStatusInstallerStart);
    }
}

// Stops the transfer, deletes the installer file with its confirm file and recomputes the status.
// When a deletion throws, the result is false and the status stays as it was.
bool UpdateManager::CancelDownload(const std::string& sku)
{
    try
    {
        // Waits for the transfer to end, so that the download thread is not still writing to the
        // file deleted below.
        if (!StopDownload(sku, true))
            return false;
        ProductModel& model = mProducts.at(sku);
        const fs::path file = model.mInstaller.GetFile();
        // Only the updater's own installer files are deleted (a link is removed, not what it names).
        if (!file.empty() && IsInstallerFileName(file.filename().string()))
        {
            boost::system::error_code error;
            // is_directory follows links, so the link test comes first: a link to a folder may be
            // removed, a real folder may not.
            if (!fs::is_symlink(file, error) && fs::is_directory(file, error))
                throw std::runtime_error("not an installer file: " + file.string());
            fs::remove(file);
            fs::remove(model.mInstaller.GetConfirmFile());
        }
        model.mInstaller.ComputeStatus(model.mLocalVersion, model.mLatestVersion);
        return true;
    }
    catch (const std::exception& e)
    {
        VLOG_ERROR(kCategory, "Could not cancel the download of ", sku, ": ", e.what());
        return false;
    }
}

// Passes the request to the downloader and leaves the installer status alone; ProcessState sets
// "paused" when it sees the stopped state.
bool UpdateManager::StopDownload(const std::string& sku, bool wait)
{
    auto it = mProducts.find(sku);
    if (it == mProducts.end())
    {
        VLOG_ERROR(kCategory, "Could not find product info for ", sku, " while stopping download");
        return false;
    }
    VLOG_INFO(kCategory, "Stop download for ", it->second.mName, " (", sku, ")");
    it->second.mDownloader->StopDownload(wait);
    return true;
}

// Asks the downloader, not the installer status: a queued transfer that has not begun gives false
// although its status is already "download in progress".
bool UpdateManager::IsDownloading(const std::string& sku) const
{
    auto it = mProducts.find(sku);
    return it != mProducts.end() && it->second.mDownloader->GetState() == kDownloadStateRunning;
}

bool UpdateManager::IsInstalling(const std::string& sku) const
{
    auto it = mProducts.find(sku);
    return it != mProducts.end() && IsInstalling(it->second);
}

// Only marks an available installer; the next ProcessState hands it to the install thread. True
// therefore means accepted, not installed.
bool UpdateManager::LaunchInstall(const std::string& sku, bool silent)
{
    auto it = mProducts.find(sku);
    if (it == mProducts.end())
    {
        VLOG_WARNING(kCategory, "Could not find product info for ", sku, " while launching install");
        return false;
    }
    Installer& installer = it->second.mInstaller;
    if (installer.GetStatus() == kStatusInstallerAvailable)
    {
        installer.SetSilent(silent);
        installer.SetStatus(kStatusInstallerStart);
        return true;
    }
    VLOG_WARNING(kCategory, "Attempt to launch installer for ", it->second.mName, " (", sku,
                 ") but installer is not available.");
    return false;
}
}  // namespace UpdateManager
