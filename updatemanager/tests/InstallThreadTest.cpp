#include "HelperFixture.h"
#include "LogCapture.h"
#include "StandIns.h"
#include "TestSupport.h"
#include "resources/Check.h"
#include "resources/InstallThread.h"
#include "resources/Installer.h"
#include "Settings.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <memory>

using tavrin::test::LogCapture;
using tavrin::test::TempDir;
using UpdateManager::InstallThread;
using UpdateManager::Installer;
namespace fs = std::filesystem;

namespace
{
// Points the helper settings at a private socket folder served by the stand-in helper.
class PrivilegedTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ::chmod(dir.str().c_str(), 0700);
        saved = UpdateManager::GetSettings();
        UpdateManager::Settings settings = saved;
        settings.helperSocketFolder = dir.str();
        settings.helperExpectedOwner = ::getuid();
        UpdateManager::SetSettings(settings);
    }
    void TearDown() override { UpdateManager::SetSettings(saved); }

    void Change(const std::function<void(UpdateManager::Settings&)>& edit)
    {
        UpdateManager::Settings settings = UpdateManager::GetSettings();
        edit(settings);
        UpdateManager::SetSettings(settings);
    }

    TempDir dir;
    UpdateManager::Settings saved;
};

std::vector<std::string> Lines(const LogCapture& capture, const std::string& part)
{
    std::vector<std::string> out;
    for (const auto& line : capture.Lines())
        if (line.find(part) != std::string::npos)
            out.push_back(line);
    return out;
}
}  // namespace

TEST_F(PrivilegedTest, LostFirstExchangeIsRetriedAfterAPause)
{
    StandInHelper helper(dir, "drop-first");
    LogCapture capture;
    EXPECT_TRUE(Installer::ExecuteWithPriviledges("/usr/sbin/installer -pkg \"a.pkg\""));
    const auto messages = helper.Messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], "updater|run /usr/sbin/installer -pkg \"a.pkg\"");
    EXPECT_EQ(messages[1], messages[0]);
    const auto times = helper.Times();
    EXPECT_GE(times[1] - times[0], 100);
    EXPECT_EQ(Lines(capture, "Retrying the helper exchange (try 2 of 5)").size(), 1u);
}

TEST_F(PrivilegedTest, FiveFailedExchangesGiveFalse)
{
    StandInHelper helper(dir, "close");
    LogCapture capture;
    EXPECT_FALSE(Installer::ExecuteWithPriviledges("cmd"));
    EXPECT_EQ(helper.Messages().size(), 5u);
    EXPECT_EQ(Lines(capture, "Retrying the helper exchange").size(), 4u);
    EXPECT_EQ(Lines(capture, "The helper exchange failed: Connection to server process failed. ").size(), 1u);
}

TEST_F(PrivilegedTest, NoHelperListeningGivesFalse)
{
    EXPECT_FALSE(Installer::ExecuteWithPriviledges("cmd"));
}

TEST_F(PrivilegedTest, OnlyTheExactReplyOkIsSuccessAndOtherRepliesAreNotRetried)
{
    for (const char* reply : {"OK", "ok\n", " ok", "failed"})
    {
        TempDir run;
        ::chmod(run.str().c_str(), 0700);
        Change([&](UpdateManager::Settings& s) { s.helperSocketFolder = run.str(); });
        StandInHelper helper(run, "reply", reply);
        EXPECT_FALSE(Installer::ExecuteWithPriviledges("cmd")) << reply;
        EXPECT_EQ(helper.Messages().size(), 1u) << reply;
    }
    StandInHelper empty(dir, "empty");
    Change([&](UpdateManager::Settings& s) { s.helperSocketFolder = dir.str(); });
    EXPECT_FALSE(Installer::ExecuteWithPriviledges("cmd"));
    EXPECT_EQ(empty.Messages().size(), 1u);
}

TEST_F(PrivilegedTest, HelperOfAnotherUserIsRefusedBeforeAnyByteIsSent)
{
    StandInHelper helper(dir, "ok");
    Change([](UpdateManager::Settings& s) { s.helperExpectedOwner = ::getuid() + 4242; });
    EXPECT_FALSE(Installer::ExecuteWithPriviledges("cmd"));
    EXPECT_TRUE(helper.Messages().empty());
}

TEST_F(PrivilegedTest, RefusedAuthorizationSendsNothing)
{
    StandInHelper helper(dir, "ok");
    Change([](UpdateManager::Settings& s) { s.helperAuthorizationGranted = false; });
    LogCapture capture;
    EXPECT_FALSE(Installer::ExecuteWithPriviledges("cmd"));
    EXPECT_TRUE(helper.Messages().empty());
    EXPECT_EQ(Lines(capture, "Authorization to install the helper com.Velmara.Halvek refused").size(), 1u);
}

TEST_F(PrivilegedTest, SilentHelperFailsAfterTheReplyTimeOutOfTheSettings)
{
    StandInHelper helper(dir, "silent");
    Change([](UpdateManager::Settings& s) { s.helperReplyTimeoutMs = 100; });
    EXPECT_FALSE(Installer::ExecuteWithPriviledges("cmd"));
    EXPECT_EQ(helper.Messages().size(), 5u);
}

TEST(InstallThread, ExitAndJoinWhileIdleReturnsWithinASecond)
{
    InstallThread* thread = InstallThread::getInstance();
    EXPECT_FALSE(thread->HasOutputCommand());
    EXPECT_EQ(thread->PopOutputCommand(), nullptr);
    const auto start = std::chrono::steady_clock::now();
    thread->ExitAndJoin();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    InstallThread::destroyInstance();
}

TEST(InstallThread, InstallersComeBackFirstInFirstOut)
{
    TempDir dir;
    std::vector<std::unique_ptr<Installer>> installers;
    for (int i = 0; i < 3; ++i)
    {
        installers.push_back(std::make_unique<Installer>());
        installers.back()->SetURLAndFile("http://127.0.0.1/" + std::to_string(i) + ".dmg",
                                         (dir.path() / (std::to_string(i) + ".dmg")).string());
        installers.back()->SetStatus(UpdateManager::kStatusInstallInProgress);
    }
    InstallThread* thread = InstallThread::getInstance();
    thread->ScheduleInstall(nullptr);
    for (auto& installer : installers)
        installer->StartInstall();
    std::vector<Installer*> back;
    ASSERT_TRUE(tavrin::test::WaitFor([&] {
        while (Installer* done = thread->PopOutputCommand())
            back.push_back(done);
        return back.size() >= installers.size();
    }));
    ASSERT_EQ(back.size(), 3u);
    for (size_t i = 0; i < back.size(); ++i)
    {
        EXPECT_EQ(back[i], installers[i].get());
        EXPECT_NE(back[i]->GetStatus(), UpdateManager::kStatusInstallInProgress);
    }
    EXPECT_EQ(thread->PopOutputCommand(), nullptr);
    Installer::ExitInstall();
    InstallThread::destroyInstance();
}

// A silent install on the install thread, through the stand-in helper running the stand-in installer.
TEST_F(PrivilegedTest, SilentInstallOnTheInstallThreadThroughTheHelper)
{
    const fs::path toolsLog = dir.path() / "tools.log";
    const fs::path content = dir.path() / "content";
    fs::create_directories(content);
    tavrin::test::WriteFile(content / "Tavrin.pkg", "package");
    fs::create_directories(dir.path() / "Volumes");
    tavrin::test::EnvGuard standinLog{"STANDIN_LOG", toolsLog.c_str()};
    tavrin::test::EnvGuard mountContent{"STANDIN_MOUNT_CONTENT", content.c_str()};
    tavrin::test::EnvGuard home{"HOME", dir.str().c_str()};
    Change([&](UpdateManager::Settings& s) {
        s.diskImageTool = (tavrin::test::StandInFolder() / "hdiutil").string();
        s.unmountTool = (tavrin::test::StandInFolder() / "umount").string();
        s.packageInstaller = (tavrin::test::StandInFolder() / "installer").string();
        s.mountBase = (dir.path() / "Volumes" / "updatemanager").string();
    });
    StandInHelper helper(dir, "run");
    const fs::path file = dir.path() / "Tavrin.dmg";
    tavrin::test::WriteFile(file, "disk image");
    Installer installer("http://127.0.0.1/Tavrin.dmg", file.string(), UpdateManager::kStatusUpdateNeeded, "1.0",
                        "1.1", UpdateManager::Check::ComputeChecksum(file.string()), 10);
    installer.SetSilent(true);
    installer.SetStatus(UpdateManager::kStatusInstallInProgress);
    installer.StartInstall();
    Installer* done = nullptr;
    ASSERT_TRUE(tavrin::test::WaitFor([&] { return (done = InstallThread::getInstance()->PopOutputCommand()); }));
    EXPECT_EQ(done, &installer);
    EXPECT_EQ(installer.GetStatus(), UpdateManager::kStatusInstallComplete);
    ASSERT_EQ(helper.Messages().size(), 1u);
    EXPECT_EQ(helper.Messages()[0].rfind("updater|run ", 0), 0u);
    std::vector<std::string> tools;
    for (const auto& call : tavrin::test::ReadStandInLog(toolsLog))
        tools.push_back(call.tool);
    EXPECT_EQ(tools, (std::vector<std::string>{"hdiutil", "installer", "umount"}));
    InstallThread::destroyInstance();
}
