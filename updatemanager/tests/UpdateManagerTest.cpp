// The update manager end to end on loopback: the test server, the stand-in tools and the stand-in helper.

#include "HelperFixture.h"
#include "LogCapture.h"
#include "StandIns.h"
#include "TestHttpServer.h"
#include "TestSupport.h"
#include "Log.h"
#include "Settings.h"
#include "UpdateManager.h"
#include "resources/Check.h"
#include "resources/InstallThread.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>

using tavrin::test::TempDir;
using tavrin::test::TestHttpServer;
using tavrin::test::TestResource;
namespace fs = std::filesystem;
namespace um = UpdateManager;

namespace
{
// Length of the served pattern, of the local file that is hashed in SetUp and of the size in the
// description. They must stay equal, or the checksum would not fit the download.
constexpr uint64_t kSize = 20000;

// Collects the category logger's records while it lives.
class CLogCapture : public CLog::Output
{
public:
    // Switches on debug records for the category through a config file, then takes over the output
    // of the logger singleton. The destructor clears the output instead of restoring an earlier
    // one, so two captures must not be nested.
    explicit CLogCapture(const TempDir& dir)
    {
        const std::string conf = dir.str() + "/log.conf";
        tavrin::test::WriteFile(conf, "update_manager debug\n");
        CSingleton<CLog>::getInstance()->reloadConf(conf);
        CSingleton<CLog>::getInstance()->SetOutput(this);
    }
    ~CLogCapture() { CSingleton<CLog>::getInstance()->SetOutput(nullptr); }
    // Records may come from the install thread while the test reads, so mText is touched only
    // under the lock.
    void Print(const std::string& text) override
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mText += text + "\n";
    }
    std::string Text() const
    {
        // The flush has to come before the lock: Print takes the same mutex, so a flush that
        // delivers pending records while it is held could never end.
        CLog::Flush();
        std::lock_guard<std::mutex> lock(mMutex);
        return mText;
    }
    int Count(const std::string& part) const
    {
        const std::string text = Text();
        int count = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++count;
        return count;
    }

private:
    mutable std::mutex mMutex;
    std::string mText;
};

// Notes each product change as sku:status, for example TAV:2, with the status the manager shows at
// the moment of the call. It has one listener base per event type, so tests cast to the base they
// mean before adding or removing it.
class Recorder : public um::IEventListener<um::ProductChangedEvent>,
                 public um::IEventListener<um::DownloadProgressEvent>,
                 public um::IEventListener<um::ProductListChangedEvent>
{
public:
    explicit Recorder(um::UpdateManager& manager) : mManager(manager) {}
    void notify(const um::ProductChangedEvent& event) override
    {
        const auto& products = mManager.Products();
        const auto it = products.find(event.sku);
        // Looks the product up with find because GetProduct throws for an unknown sku; -1 marks a
        // product that is no longer in the map.
        const int status = it == products.end() ? -1 : it->second.mInstaller.GetStatus();
        changes.push_back(event.sku + ":" + std::to_string(status));
        // Runs after the entry is stored, so a change that the callback itself sets off is listed
        // behind the one that caused it.
        if (onChange)
            onChange(event.sku, status);
    }
    void notify(const um::DownloadProgressEvent& event) override
    {
        // Only the closing event is kept, since the number of events in between depends on timing.
        if (event.done)
            doneEvents.push_back(event.progress);
    }
    void notify(const um::ProductListChangedEvent&) override { ++listChanges; }

    um::UpdateManager& mManager;
    std::vector<std::string> changes;
    std::vector<double> doneEvents;
    int listChanges = 0;
    std::function<void(const std::string&, int)> onChange;
};

// A privileged executor that holds the install thread inside the install until released.
class BlockingExecutor
{
public:
    // The function holds a pointer to this object and runs on the install thread, so the object
    // must outlive an install that has entered it.
    BlockingExecutor()
    {
        um::Installer::SetPrivilegedExecutor([this](const std::string&) {
            std::unique_lock<std::mutex> lock(mMutex);
            mEntered = true;
            mChanged.notify_all();
            // The wait gives up the mutex while it blocks, so WaitEntered and Release can take it.
            // The predicate also covers a Release that came first: the install then passes
            // straight through.
            mChanged.wait(lock, [this] { return mReleased; });
            return true;
        });
    }
    // Takes away the function that points to this object before its members go.
    ~BlockingExecutor() { um::Installer::SetPrivilegedExecutor(nullptr); }
    bool WaitEntered()
    {
        std::unique_lock<std::mutex> lock(mMutex);
        // The 30 seconds are a limit, not a delay; false means that no install reached the
        // executor.
        return mChanged.wait_for(lock, std::chrono::seconds(30), [this] { return mEntered; });
    }
    // Calling it again does no harm, because the flag just stays set.
    void Release()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mReleased = true;
        mChanged.notify_all();
    }

private:
    std::mutex mMutex;
    std::condition_variable mChanged;
    bool mEntered = false;
    bool mReleased = false;
};

class UpdateManagerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ::chmod(root.str().c_str(), 0700);
        fs::create_directories(content);
        tavrin::test::WriteFile(content / "Tavrin.pkg", "package");
        // Creates only the parent; the updatemanager folder used as the mount base below is not
        // made here.
        fs::create_directories(root.path() / "Volumes");
        const fs::path pattern = root.path() / "pattern";
        tavrin::test::WriteFile(pattern, tavrin::test::PatternString(kSize));
        // The local file holds the same bytes as the server's pattern, so the description can name
        // a checksum that a complete download meets.
        checksum = um::Check::ComputeChecksum(pattern.string());
        // Kept for TearDown, because the settings are shared by the whole process.
        saved = um::GetSettings();
        um::Settings settings = saved;
        settings.diskImageTool = (tavrin::test::StandInFolder() / "hdiutil").string();
        settings.unmountTool = (tavrin::test::StandInFolder() / "umount").string();
        settings.openTool = (tavrin::test::StandInFolder() / "open").string();
        settings.packageInstaller = (tavrin::test::StandInFolder() / "installer").string();
        settings.mountBase = (root.path() / "Volumes" / "updatemanager").string();
        settings.helperSocketFolder = root.str();
        settings.helperExpectedOwner = ::getuid();
        settings.osVersion = "";
        um::SetSettings(settings);
        Describe("TAV", "Tavrin", server.BaseUrl() + "/files/Tavrin_1.2.dmg");
        server.Serve("/files/Tavrin_1.2.dmg", TestResource::Pattern(kSize));
    }
    void TearDown() override
    {
        // The order matters: a response that is still held back is let go first, then the install
        // thread is ended so that none of its commands reaches the next test, and the settings
        // return last, when that thread can no longer read them.
        server.ReleaseStall();
        um::InstallThread::destroyInstance();
        um::SetSettings(saved);
    }

    // Builds a server answer with exactly one resource. The extra text is inserted straight after
    // the closing quote of the checksum, so it has to start with a comma, as in ,
    // "platform_min_version": "10.9".
    static std::string Resource(const std::string& sku, const std::string& name, const std::string& url,
                                const std::string& checksum, const std::string& extra = "")
    {
        return R"({"total": 1, "resources": [{"product_sku": ")" + sku + R"(", "name": ")" + name +
               R"(", "permalink": ")" + url + R"(", "version": "1.2.0", "resources_site_link": "https://velmara.com",
               "size": ")" + std::to_string(kSize) + R"(", "checksum": ")" + checksum + "\"" + extra + "}]}";
    }
    // Serving the same path again replaces the earlier answer, which is how tests change a product
    // between two updates. The checksum is that of the common pattern, so the file behind the URL
    // must hold that pattern to be accepted.
    void Describe(const std::string& sku, const std::string& name, const std::string& url,
                  const std::string& extra = "")
    {
        server.Serve("/api/resources/soft/" + sku + "/mac/latest",
                     TestResource::Text(Resource(sku, name, url, checksum, extra)));
    }

    // GetProduct throws out_of_range for an unknown sku, so the product has to be in the manager
    // before this is called.
    int Status(const um::UpdateManager& manager, const std::string& sku = "TAV") const
    {
        return manager.GetProduct(sku).mInstaller.GetStatus();
    }
    // Steps the status machine until the condition holds (time limit, no fixed sleep).
    bool Pump(um::UpdateManager& manager, const std::function<bool()>& until)
    {
        // The step comes before the check, so the condition sees the status that this step has
        // just left behind. The result is false when the time runs out.
        return tavrin::test::WaitFor([&] {
            manager.ProcessState();
            return until();
        });
    }
    // Takes TAV from unknown to a queued silent install (status 8).
    testing::AssertionResult QueueSilentInstall(um::UpdateManager& manager)
    {
        // Additional products are handled even though the scanner, built without a definition file
        // here, finds nothing.
        manager.SetAdditionalProducts({"TAV"});
        manager.Update("TAV");
        if (!manager.LaunchDownload("TAV", false))
            return testing::AssertionFailure() << "download not launched";
        if (!Pump(manager, [&] { return Status(manager) == um::kStatusInstallerAvailable; }))
            return testing::AssertionFailure() << "no installer available, status " << Status(manager);
        if (!manager.LaunchInstall("TAV", true))
            return testing::AssertionFailure() << "install not launched";
        // One step takes the status from installer start (7) to install in progress (8) and leaves
        // the work to the install thread.
        manager.ProcessState();
        return testing::AssertionSuccess();
    }
    int FileRequests(const std::string& path = "/files/Tavrin_1.2.dmg") const
    {
        int count = 0;
        for (const auto& request : server.Requests())
            count += request.uri == path;
        return count;
    }

    // Members are built in this order: the paths need root, and the environment guards need home,
    // toolsLog and content. Destruction runs backwards, so the environment is restored while root
    // still exists.
    TempDir root;
    fs::path home = root.path() / "home";
    fs::path downloads = home / "Downloads";
    fs::path content = root.path() / "content";
    fs::path toolsLog = root.path() / "tools.log";
    tavrin::test::EnvGuard homeGuard{"HOME", home.c_str()};
    tavrin::test::EnvGuard logGuard{"STANDIN_LOG", toolsLog.c_str()};
    tavrin::test::EnvGuard mountGuard{"STANDIN_MOUNT_CONTENT", content.c_str()};
    TestHttpServer server;
    std::string checksum;
    um::Settings saved;
};
}  // namespace

// Follows one product through the whole cycle: update needed (2), download in progress (3),
// installer available (6), installer start (7), install in progress (8), install complete (9), and
// back to 6 after the hand-back.
TEST_F(UpdateManagerTest, UpdateDownloadConfirmInstallAndHandBack)
{
    StandInHelper helper(root, "run");
    CLogCapture log(root);
    um::UpdateManager manager("", server.BaseUrl());
    Recorder recorder(manager);
    manager.AddListener(static_cast<um::IEventListener<um::ProductChangedEvent>*>(&recorder));
    manager.AddListener(static_cast<um::IEventListener<um::DownloadProgressEvent>*>(&recorder));
    manager.AddListener(static_cast<um::IEventListener<um::ProductListChangedEvent>*>(&recorder));
    manager.SetAdditionalProducts({"TAV"});

    manager.Update("TAV");
    EXPECT_EQ(recorder.changes, (std::vector<std::string>{"TAV:2"})) << "one event when the product appears";
    EXPECT_EQ(recorder.listChanges, 1);
    const um::ProductModel& product = manager.GetProduct("TAV");
    EXPECT_EQ(product.mLocalVersion, "not_installed");
    // The file name is the last part of the permalink, placed in Downloads below HOME.
    EXPECT_EQ(product.mInstaller.GetFile(), (downloads / "Tavrin_1.2.dmg").string());
    manager.Update("TAV");
    EXPECT_EQ(recorder.changes.size(), 1u) << "no event for an unchanged update";
    // Both updates log the status, although only the first one raised an event.
    EXPECT_EQ(log.Count("\tInstaller status:        2"), 2);

    ASSERT_TRUE(manager.LaunchDownload("TAV", false));
    // The launch sets this status itself, before any step has run.
    EXPECT_EQ(Status(manager), um::kStatusDownloadInProgress);
    ASSERT_TRUE(Pump(manager, [&] { return Status(manager) != um::kStatusDownloadInProgress; }));
    ASSERT_EQ(Status(manager), um::kStatusInstallerAvailable);
    EXPECT_TRUE(fs::exists(downloads / "Tavrin_1.2.dmg.confirm"));
    EXPECT_EQ(recorder.doneEvents, (std::vector<double>{100.0}));
    EXPECT_EQ(log.Count("State for product TavrinTAV switch from download in progress to installer available"), 1);

    ASSERT_TRUE(manager.LaunchInstall("TAV", true));
    EXPECT_EQ(Status(manager), um::kStatusInstallerStart);
    manager.ProcessState();
    EXPECT_EQ(Status(manager), um::kStatusInstallInProgress);
    // Until the step that reports the completion: the install thread sets the status itself,
    // so the status alone can be complete before any step has seen it.
    ASSERT_TRUE(Pump(manager, [&] { return !recorder.changes.empty() && recorder.changes.back() == "TAV:9"; }));
    EXPECT_EQ(Status(manager), um::kStatusInstallComplete);
    // 3 and 7 are missing because the launch calls set them without an event; 2 comes from the
    // update, and 6, 8 and 9 come from steps.
    EXPECT_EQ(recorder.changes,
              (std::vector<std::string>{"TAV:2", "TAV:6", "TAV:8", "TAV:9"}));

    recorder.changes.clear();
    // The status can read complete before the install thread has put the command into its output,
    // and without a command there the next call would hand nothing back.
    ASSERT_TRUE(tavrin::test::WaitFor([&] { return um::InstallThread::getInstance()->HasOutputCommand(); }));
    manager.ProcessCompletedInstallers();
    EXPECT_EQ(log.Count("Installation of Tavrin" + (downloads / "Tavrin_1.2.dmg").string() +
                        " complete with status install complete"),
              1)
        << log.Text();
    // Notified before the refresh, which finds the confirmed installer again.
    ASSERT_FALSE(recorder.changes.empty());
    EXPECT_EQ(recorder.changes.front(), "TAV:9");
    EXPECT_EQ(Status(manager), um::kStatusInstallerAvailable);

    ASSERT_EQ(helper.Messages().size(), 1u);
    // rfind with position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(helper.Messages()[0].rfind("updater|run ", 0), 0u);
    std::vector<std::string> tools;
    for (const auto& call : tavrin::test::ReadStandInLog(toolsLog))
        tools.push_back(call.tool);
    // A silent install mounts the image, installs the package and unmounts; the open tool is not
    // used.
    EXPECT_EQ(tools, (std::vector<std::string>{"hdiutil", "installer", "umount"}));
    // The recorder is declared after the manager and so dies first; without this the manager would
    // keep pointers to a dead object.
    manager.RemoveListener(static_cast<um::IEventListener<um::ProductChangedEvent>*>(&recorder));
    manager.RemoveListener(static_cast<um::IEventListener<um::DownloadProgressEvent>*>(&recorder));
    manager.RemoveListener(static_cast<um::IEventListener<um::ProductListChangedEvent>*>(&recorder));
}

// A full refresh that no longer lists a product keeps its model while the install thread holds
// its installer (running, then done but not handed back), and drops it once it came back.
TEST_F(UpdateManagerTest, RefreshKeepsAProductWhoseInstallerIsWithTheInstallThread)
{
    BlockingExecutor executor;
    CLogCapture log(root);
    // Locals go in reverse order: the guard below lets the install end, then the manager goes,
    // then the executor. The guard holds a null pointer, but a shared_ptr built with a deleter
    // calls it even then.
    um::UpdateManager manager("", server.BaseUrl());
    // Lets the install end before the manager joins the install thread, whatever fails below.
    const std::shared_ptr<void> release(nullptr, [&](void*) { executor.Release(); });
    ASSERT_TRUE(QueueSilentInstall(manager));
    ASSERT_TRUE(executor.WaitEntered());

    // With the list empty, nothing names TAV any more, so a full refresh would normally drop it.
    manager.SetAdditionalProducts({});
    manager.Update();
    ASSERT_EQ(manager.Count(), 1);
    EXPECT_EQ(Status(manager), um::kStatusInstallInProgress);

    executor.Release();
    // Waits for the finished command to reach the output but does not fetch it, so the installer
    // still belongs to the install thread during the next refresh.
    ASSERT_TRUE(tavrin::test::WaitFor([&] { return um::InstallThread::getInstance()->HasOutputCommand(); }));
    manager.Update();
    ASSERT_EQ(manager.Count(), 1);
    EXPECT_EQ(Status(manager), um::kStatusInstallComplete) << "the result waits for its hand-back";

    manager.ProcessCompletedInstallers();
    EXPECT_EQ(log.Count("Installation of Tavrin" + (downloads / "Tavrin_1.2.dmg").string() +
                        " complete with status install complete"),
              1)
        << log.Text();
    // With the installer handed back, nothing keeps the unlisted product, and this refresh removes
    // it.
    manager.Update();
    EXPECT_EQ(manager.Count(), 0);
}

// A failed silent install shows status 11 before the installer is back from the install thread;
// until the hand-back the product stays the install thread's: a refresh leaves it failed and a
// second install is refused. After it, the refresh finds the confirmed file and a manual install
// is accepted.
TEST_F(UpdateManagerTest, FailedInstallIsTheInstallThreadsUntilHandedBack)
{
    // This helper answers "failed", which ends the install with status 11.
    StandInHelper helper(root, "reply", "failed");
    um::UpdateManager manager("", server.BaseUrl());
    EXPECT_FALSE(manager.IsInstalling("TAV")) << "not a product yet";
    ASSERT_TRUE(QueueSilentInstall(manager));
    EXPECT_TRUE(manager.IsInstalling("TAV"));
    ASSERT_TRUE(tavrin::test::WaitFor([&] { return um::InstallThread::getInstance()->HasOutputCommand(); }));
    ASSERT_EQ(Status(manager), um::kStatusError);

    manager.Update("TAV");
    EXPECT_TRUE(manager.IsInstalling("TAV"));
    EXPECT_EQ(Status(manager), um::kStatusError) << "the refresh waits for the hand-back";
    // The status already reads error here, so the refusal comes from the pending hand-back and not
    // from a running install.
    EXPECT_FALSE(manager.LaunchInstall("TAV", false));

    manager.ProcessCompletedInstallers();
    EXPECT_FALSE(manager.IsInstalling("TAV"));
    // The hand-back refreshes the product, and the downloaded file with its confirmation is still
    // there, so the status returns from 11 to 6.
    EXPECT_EQ(Status(manager), um::kStatusInstallerAvailable);
    EXPECT_TRUE(manager.LaunchInstall("TAV", false));
    // An unknown sku gives false, where GetProduct would throw.
    EXPECT_FALSE(manager.IsInstalling("NOPE"));
}

TEST_F(UpdateManagerTest, CancelDuringADownloadPausesThenNeedsTheUpdate)
{
    TestResource stalled = TestResource::Pattern(kSize);
    // The server stops after 5000 of the 20000 bytes, so the download can't finish before the test
    // stops it.
    stalled.stallAfter = 5000;
    server.Serve("/files/Tavrin_1.2.dmg", stalled);
    CLogCapture log(root);
    um::UpdateManager manager("", server.BaseUrl());
    manager.SetAdditionalProducts({"TAV"});
    manager.Update("TAV");
    ASSERT_TRUE(manager.LaunchDownload("TAV", false));
    ASSERT_TRUE(Pump(manager, [&] { return manager.IsDownloading("TAV"); }));
    ASSERT_TRUE(manager.StopDownload("TAV", false));
    // Comes after the stop; released earlier, the remaining 15000 bytes could arrive and complete
    // the download.
    server.ReleaseStall();
    ASSERT_TRUE(manager.CancelDownload("TAV"));
    EXPECT_FALSE(fs::exists(downloads / "Tavrin_1.2.dmg"));
    // The cancel deletes the file at once but leaves the status to the machine, which moves one
    // stage per step: from 3 to 4, then from 4 to 2.
    EXPECT_EQ(Status(manager), um::kStatusDownloadInProgress);
    manager.ProcessState();
    EXPECT_EQ(Status(manager), um::kStatusDownloadPaused);
    manager.ProcessState();
    EXPECT_EQ(Status(manager), um::kStatusUpdateNeeded);
    EXPECT_EQ(log.Count("switch from download in progress to download paused"), 1);
    EXPECT_EQ(log.Count("switch from download paused to update needed"), 1);
}

TEST_F(UpdateManagerTest, ForcedLaunchDeletesTheInstallerAndItsConfirmationFirst)
{
    CLogCapture log(root);
    um::UpdateManager manager("", server.BaseUrl());
    manager.SetAdditionalProducts({"TAV"});
    manager.Update("TAV");
    ASSERT_TRUE(manager.LaunchDownload("TAV", false));
    ASSERT_TRUE(Pump(manager, [&] { return Status(manager) == um::kStatusInstallerAvailable; }));
    // Without force, a launch is refused while an installer is available, and the refusal is
    // logged with the current status.
    EXPECT_FALSE(manager.LaunchDownload("TAV", false));
    EXPECT_EQ(log.Count(" Attempt to launch download for Tavrin (TAV) but status is installer available"), 1);

    ASSERT_TRUE(manager.LaunchDownload("TAV", true));
    // The confirmation is gone as soon as the launch returns, before a step has run. Left in
    // place, it would vouch for a file that is being replaced.
    EXPECT_FALSE(fs::exists(downloads / "Tavrin_1.2.dmg.confirm"));
    ASSERT_TRUE(Pump(manager, [&] { return Status(manager) == um::kStatusInstallerAvailable; }));
    // One request for each accepted launch; the refused one never reached the server.
    EXPECT_EQ(FileRequests(), 2);
    EXPECT_FALSE(server.LastRequest().HasHeader("Range")) << "downloaded again from byte 0";
}

TEST_F(UpdateManagerTest, AtMostOneHandBackPerCall)
{
    // The second file is the same pattern, so the checksum from SetUp fits it too.
    Describe("TAW", "Other", server.BaseUrl() + "/files/Other_1.2.dmg");
    server.Serve("/files/Other_1.2.dmg", TestResource::Pattern(kSize));
    StandInHelper helper(root, "run");
    CLogCapture log(root);
    um::UpdateManager manager("", server.BaseUrl());
    manager.SetAdditionalProducts({"TAV", "TAW"});
    manager.Update("TAV");
    manager.Update("TAW");
    ASSERT_TRUE(manager.LaunchDownload("TAV", false));
    ASSERT_TRUE(manager.LaunchDownload("TAW", false));
    ASSERT_TRUE(Pump(manager, [&] {
        return Status(manager, "TAV") == um::kStatusInstallerAvailable &&
               Status(manager, "TAW") == um::kStatusInstallerAvailable;
    }));
    ASSERT_TRUE(manager.LaunchInstall("TAV", true));
    ASSERT_TRUE(manager.LaunchInstall("TAW", true));
    // A single step hands both installs to the install thread.
    manager.ProcessState();
    ASSERT_TRUE(tavrin::test::WaitFor([&] {
        return Status(manager, "TAV") == um::kStatusInstallComplete &&
               Status(manager, "TAW") == um::kStatusInstallComplete &&
               um::InstallThread::getInstance()->HasOutputCommand();
    }));
    // Both installs are complete by now, yet one call takes back one command, so one record is
    // written.
    manager.ProcessCompletedInstallers();
    EXPECT_EQ(log.Count("Installation of "), 1);
    // Waits again because the second command may reach the output later than its status shows
    // complete.
    ASSERT_TRUE(tavrin::test::WaitFor([&] { return um::InstallThread::getInstance()->HasOutputCommand(); }));
    manager.ProcessCompletedInstallers();
    EXPECT_EQ(log.Count("Installation of "), 2);
    EXPECT_EQ(log.Count("Installation of Tavrin"), 1) << "first in, first out";
    // With nothing left to hand back, the call adds no record.
    manager.ProcessCompletedInstallers();
    EXPECT_EQ(log.Count("Installation of "), 2);
}

TEST_F(UpdateManagerTest, ListenerThatCancelsInItsNotificationIsSeenInTheSameStep)
{
    StandInHelper helper(root, "run");
    CLogCapture log(root);
    um::UpdateManager manager("", server.BaseUrl());
    ASSERT_TRUE(QueueSilentInstall(manager));
    // Polls without stepping: the install thread sets the status itself, so the first step to see
    // it is the one below, with the listener in place.
    ASSERT_TRUE(tavrin::test::WaitFor([&] { return Status(manager) == um::kStatusInstallComplete; }));
    Recorder recorder(manager);
    recorder.onChange = [&](const std::string& sku, int status) {
        // The cancel raises an event of its own with status 2; without this test the callback
        // would cancel again from inside that event.
        if (status == um::kStatusInstallComplete)
            manager.CancelDownload(sku);
    };
    manager.AddListener(static_cast<um::IEventListener<um::ProductChangedEvent>*>(&recorder));
    // One step must yield both entries: after reporting 9 the machine looks at the status again
    // and finds the 2 that the listener's cancel caused.
    manager.ProcessState();
    manager.RemoveListener(static_cast<um::IEventListener<um::ProductChangedEvent>*>(&recorder));
    EXPECT_EQ(recorder.changes, (std::vector<std::string>{"TAV:9", "TAV:2"}));
    EXPECT_EQ(log.Count("State for product TavrinTAV switch from install complete to update needed"), 1);
    EXPECT_FALSE(fs::exists(downloads / "Tavrin_1.2.dmg"));
    EXPECT_FALSE(fs::exists(downloads / "Tavrin_1.2.dmg.confirm"));
}

TEST_F(UpdateManagerTest, UnsupportedOsGivesStatus10AndTheMachineLeavesIt)
{
    // The text starts with a comma because Resource puts it behind the checksum. The range ends at
    // 10.13, so the 12.0 set below lies above it.
    Describe("TAV", "Tavrin", server.BaseUrl() + "/files/Tavrin_1.2.dmg",
             R"(, "platform_min_version": "10.9", "platform_max_version": "10.13")");
    um::Settings settings = um::GetSettings();
    settings.osVersion = "12.0";
    // TearDown puts the old settings back, so the changed system version stays within this test.
    um::SetSettings(settings);
    CLogCapture log(root);
    um::UpdateManager manager("", server.BaseUrl());
    manager.SetAdditionalProducts({"TAV"});
    manager.Update("TAV");
    EXPECT_EQ(Status(manager), um::kStatusOsNotSupported);
    manager.ProcessState();
    EXPECT_EQ(Status(manager), um::kStatusOsNotSupported);
    // No record of a switch means that the step left status 10 untouched, not that it left it and
    // came back.
    EXPECT_EQ(log.Count("State for product"), 0);
}

TEST_F(UpdateManagerTest, ConnectionErrorOnTheFirstSkuStopsTheLoop)
{
    CLogCapture log(root);
    // Nothing is expected to listen on port 1 of the loopback address, so the connection fails
    // without a server being involved.
    um::UpdateManager manager("", "http://127.0.0.1:1");
    const auto descriptions = manager.ProcessProductInfo({{"TAV", "1.0"}, {"TAW", "not_installed"}});
    // Both products still get an entry: the local version is carried over and the fields from the
    // server stay empty.
    ASSERT_EQ(descriptions.size(), 2u);
    EXPECT_EQ(descriptions.at("TAV").mLocalVersion, "1.0");
    EXPECT_EQ(descriptions.at("TAV").mLatestVersion, "");
    EXPECT_EQ(descriptions.at("TAW").mUrl, "");
    // One record for two products shows that the loop ended at the first failure; going on would
    // have logged a second.
    EXPECT_EQ(log.Count(" Could not connect to resources server."), 1);
    EXPECT_EQ(log.Count("Could not get product information"), 0);
}

TEST_F(UpdateManagerTest, OfflineAndUnknownProducts)
{
    CLogCapture log(root);
    um::UpdateManager manager("", server.BaseUrl());
    Recorder recorder(manager);
    manager.AddListener(static_cast<um::IEventListener<um::ProductListChangedEvent>*>(&recorder));
    manager.Update("TAV");  // neither found nor additional
    EXPECT_EQ(manager.Count(), 0);
    // The list event is sent even though the refresh found no product.
    EXPECT_EQ(recorder.listChanges, 1);
    // A sku that is not known yet turns the call into a refresh of all products.
    EXPECT_EQ(log.Count(" Getting descriptions for all products"), 1);
    // Reading an unknown product throws, while the launch, cancel and query calls below answer
    // false.
    EXPECT_THROW(manager.GetProduct("TAV"), std::out_of_range);
    EXPECT_FALSE(manager.LaunchDownload("TAV", true));
    EXPECT_FALSE(manager.LaunchInstall("TAV", true));
    EXPECT_FALSE(manager.CancelDownload("TAV"));
    EXPECT_FALSE(manager.IsDownloading("TAV"));

    manager.SetOnlineMode(false);
    manager.SetAdditionalProducts({"TAV"});
    manager.Update("TAV");
    // Offline, the product is still added, but nothing can be learned about it, so its status
    // stays unknown.
    EXPECT_EQ(Status(manager), um::kStatusUnknown);
    // Covers the earlier online update too, which had no product to ask about.
    EXPECT_TRUE(server.Requests().empty());
    manager.RemoveListener(static_cast<um::IEventListener<um::ProductListChangedEvent>*>(&recorder));
}

TEST_F(UpdateManagerTest, BadServerAnswersGiveStatusUnknown)
{
    // Three ways to fail, each with its own record: a total of 2 with an empty list, a description
    // for another sku, and a body that is not JSON.
    struct Case
    {
        const char* body;
        const char* record;
    } cases[] = {
        {R"({"total": 2, "resources": []})", " Could not get product information for TAV: invalid resource data"},
        {R"({"total": 1, "resources": [{"product_sku": "OTHER", "name": "n", "permalink": "u", "version": "1.0",
            "resources_site_link": "s"}]})",
         " Could not get product information for TAV: invalid description data"},
        {"not json", " Could not get product information for TAV: invalid response (no response or invalid json format"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.body);
        server.Serve("/api/resources/soft/TAV/mac/latest", TestResource::Text(c.body));
        // The capture and the manager are new for each case, so the count of 1 can't include a
        // record from the case before.
        CLogCapture log(root);
        um::UpdateManager manager("", server.BaseUrl());
        manager.SetAdditionalProducts({"TAV"});
        manager.Update("TAV");
        EXPECT_EQ(Status(manager), um::kStatusUnknown);
        EXPECT_EQ(log.Count(c.record), 1) << log.Text();
    }
}

TEST_F(UpdateManagerTest, PermalinksNeverNameAUserFileNorShowAPassword)
{
    fs::create_directories(downloads);
    // Stands for a user's own file in the folder where installers are saved and deleted.
    tavrin::test::WriteFile(downloads / "notes.txt", "mine");
    const std::string base = server.BaseUrl();
    const std::string withPassword = "http://velmara:s3cr3t@" + base.substr(std::string("http://").size());
    // A file name ending in .dmg is kept, while notes.txt and the two dots are not: the file is
    // then called TAV.dmg, after the sku. The path with ../../ therefore can't lead out of the
    // download folder.
    const std::pair<std::string, std::string> cases[] = {
        {withPassword + "/files/Tavrin_1.2.dmg", "Tavrin_1.2.dmg"},
        {base + "/files/../../notes.txt", "TAV.dmg"},
        {base + "/notes.txt", "TAV.dmg"},
        {base + "/files/..", "TAV.dmg"},
    };
    for (const auto& [url, name] : cases)
    {
        SCOPED_TRACE(url);
        Describe("TAV", "Tavrin", url);
        CLogCapture log(root);
        // There are two separate log systems, the category logger and the channel logs, so the
        // password has to be looked for in both.
        tavrin::test::LogCapture channels;
        um::UpdateManager manager("", base);
        manager.SetAdditionalProducts({"TAV"});
        manager.Update("TAV");
        EXPECT_EQ(manager.GetProduct("TAV").mInstaller.GetFile(), (downloads / name).string());
        // Results are ignored, since some of these URLs serve nothing and the download may fail.
        // What counts is that the forced launch, the download and the cancel, which can delete or
        // write files, leave notes.txt alone.
        manager.LaunchDownload("TAV", true);
        Pump(manager, [&] { return Status(manager) != um::kStatusDownloadInProgress; });
        manager.CancelDownload("TAV");
        EXPECT_EQ(tavrin::test::ReadFile(downloads / "notes.txt"), "mine");
        EXPECT_EQ(log.Text().find("s3cr3t"), std::string::npos) << log.Text();
        EXPECT_FALSE(channels.Contains("s3cr3t")) << channels.Text();
    }
}

TEST(UpdateStatusText, EveryValue)
{
    // The position in the table is the status value, so the order must follow the constants. 5, 10
    // and 12 have no text of their own and give <error>, as does -1, while 11 gives the plain word
    // error.
    const char* const texts[] = {"unknown",         "up-to-date",         "update needed",   "download in progress",
                                 "download paused", "<error>",            "installer available",
                                 "installer start", "install in progress", "install complete", "<error>",
                                 "error",           "<error>"};
    for (int status = 0; status <= 12; ++status)
        EXPECT_EQ(um::ToString(status), texts[status]) << status;
    EXPECT_EQ(um::ToString(-1), "<error>");
}

TEST(EventSource, ListenersOnceEachInPointerOrder)
{
    struct Listener : um::IEventListener<um::ProductChangedEvent>
    {
        std::vector<const Listener*>* calls = nullptr;
        void notify(const um::ProductChangedEvent&) override { calls->push_back(this); }
    };
    std::vector<const Listener*> calls;
    // Elements of one array have rising addresses, which makes the pointer order known: 0, 1, 2.
    Listener listeners[3];
    um::EventSource<um::ProductChangedEvent> source;
    // Added as 2, 0, 1 and 0 again; the expected calls are 0, 1, 2, so neither the order of adding
    // nor the repeat has an effect.
    for (Listener* l : {&listeners[2], &listeners[0], &listeners[1], &listeners[0]})
    {
        l->calls = &calls;
        source.AddListener(l);
    }
    source.Notify({"TAV"});
    EXPECT_EQ(calls, (std::vector<const Listener*>{&listeners[0], &listeners[1], &listeners[2]}));
    source.RemoveListener(&listeners[1]);
    // Removing a listener that is no longer there changes nothing.
    source.RemoveListener(&listeners[1]);
    calls.clear();
    source.Notify({"TAV"});
    EXPECT_EQ(calls, (std::vector<const Listener*>{&listeners[0], &listeners[2]}));
}

TEST_F(UpdateManagerTest, NewDownloadUrlRetargetsOnlyAnIdleInstaller)
{
    um::UpdateManager manager("", server.BaseUrl());
    manager.SetAdditionalProducts({"TAV"});
    manager.Update("TAV");
    ASSERT_TRUE(manager.LaunchDownload("TAV", false));
    ASSERT_TRUE(Pump(manager, [&] { return Status(manager) == um::kStatusInstallerAvailable; }));

    // The server now describes another file for the same product while the installer is idle at
    // status 6.
    Describe("TAV", "Tavrin", server.BaseUrl() + "/files/Tavrin_1.3.dmg");
    manager.Update("TAV");
    // A reference, not a copy, so the checks further down see later changes; it relies on the
    // product staying in the manager for the whole test.
    const um::Installer& installer = manager.GetProduct("TAV").mInstaller;
    EXPECT_EQ(installer.GetDownloadURL(), server.BaseUrl() + "/files/Tavrin_1.3.dmg");
    EXPECT_EQ(installer.GetFile(), (downloads / "Tavrin_1.3.dmg").string());
    // The confirmed 1.2 file doesn't count for the new name, so the status falls back from 6 to 2.
    EXPECT_EQ(installer.GetStatus(), um::kStatusUpdateNeeded);

    TestResource stalled = TestResource::Pattern(kSize);
    // Holding the response after 5000 bytes keeps the status at 3 while the description changes
    // again.
    stalled.stallAfter = 5000;
    server.Serve("/files/Tavrin_1.3.dmg", stalled);
    ASSERT_TRUE(manager.LaunchDownload("TAV", false));
    // Only the description moves to 1.4 and no such file is served, so a download that switched
    // its URL halfway would fail.
    Describe("TAV", "Tavrin", server.BaseUrl() + "/files/Tavrin_1.4.dmg");
    manager.Update("TAV");
    EXPECT_EQ(installer.GetDownloadURL(), server.BaseUrl() + "/files/Tavrin_1.3.dmg") << "a download keeps its URL";
    EXPECT_EQ(installer.GetStatus(), um::kStatusDownloadInProgress);
    // Stops the download before the server lets go, so the rest of the file can't complete it
    // while the test is ending.
    manager.StopDownload("TAV", false);
    server.ReleaseStall();
}
