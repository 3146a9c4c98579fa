#include "LogCapture.h"
#include "TestHttpServer.h"
#include "TestSupport.h"
#include "resources/Check.h"
#include "resources/DownloaderBackgrounder.h"

#include <gtest/gtest.h>

#include <Poco/Base64Encoder.h>
#include <Poco/MD5Engine.h>

#include <atomic>
#include <filesystem>
#include <sstream>
#include <thread>
#include <vector>

using tavrin::test::LogCapture;
using tavrin::test::PatternString;
using tavrin::test::TestHttpServer;
using tavrin::test::TestResource;
using UpdateManager::DownloaderBackgrounder;

namespace
{
std::string Md5(const std::string& bytes)
{
    Poco::MD5Engine engine;
    engine.update(bytes);
    return Poco::DigestEngine::digestToHex(engine.digest());
}

class DownloaderTest : public testing::Test
{
protected:
    static constexpr uint64_t kSize = 20000;

    void SetUp() override { server.Serve("/files/Tavrin_1.2.dmg", TestResource::Pattern(kSize)); }

    DownloaderBackgrounder::Data MakeData(int64_t start = 0)
    {
        DownloaderBackgrounder::Data data;
        data.url = server.BaseUrl() + "/files/Tavrin_1.2.dmg";
        data.outputFile = file.string();
        data.expectedChecksum = Md5(PatternString(kSize));
        data.expectedSize = kSize;
        data.startingPosition = start;
        return data;
    }

    // Runs one download to its end and returns the final state.
    int Run(DownloaderBackgrounder& downloader, DownloaderBackgrounder::Data data)
    {
        downloader.StartDownload(std::move(data));
        EXPECT_TRUE(tavrin::test::WaitFor([&] {
            const int state = downloader.GetState();
            return state == UpdateManager::kDownloadStateDone || state == UpdateManager::kDownloadStateFailed ||
                   state == UpdateManager::kDownloadStateStopped;
        }));
        return downloader.GetState();
    }

    TestHttpServer server;
    tavrin::test::TempDir dir;
    std::filesystem::path file = dir.path() / "Downloads" / "Tavrin_1.2.dmg";
};
}  // namespace

TEST_F(DownloaderTest, FreshDownloadPassesBothChecks)
{
    LogCapture log;
    DownloaderBackgrounder downloader("Tavrin");
    EXPECT_EQ(Run(downloader, MakeData()), UpdateManager::kDownloadStateDone);
    EXPECT_EQ(tavrin::test::ReadFile(file), PatternString(kSize)) << "the downloads folder is created";
    EXPECT_EQ(downloader.GetChecksum(), Md5(PatternString(kSize)));
    EXPECT_DOUBLE_EQ(downloader.GetProgress(), 1.0);
    EXPECT_TRUE(downloader.HasStopped());
    EXPECT_TRUE(log.Contains("| download | info: File transfer complete")) << log.Text();
    EXPECT_TRUE(log.Contains("| download | info: Comparison :0")) << log.Text();
}

// A password with an unencoded '@' reaches the server whole and no part of it the log.
TEST_F(DownloaderTest, CredentialsWithAnAtSignAreSentWholeAndNeverLogged)
{
    LogCapture log;
    DownloaderBackgrounder downloader("Tavrin");
    DownloaderBackgrounder::Data data = MakeData();
    data.url = "http://velmara:Zqx7@Wvk9@127.0.0.1:" + std::to_string(server.Port()) + "/files/Tavrin_1.2.dmg";
    EXPECT_EQ(Run(downloader, data), UpdateManager::kDownloadStateDone);
    std::ostringstream encoded;
    Poco::Base64Encoder encoder(encoded);
    encoder << "velmara:Zqx7@Wvk9";
    encoder.close();
    EXPECT_EQ(server.LastRequest().Header("Authorization"), "Basic " + encoded.str());
    for (const char* part : {"Zqx7", "Wvk9"})
        EXPECT_FALSE(log.Contains(part)) << part << "\n" << log.Text();
    EXPECT_TRUE(log.Contains("Http request to path:http://velmara@127.0.0.1:")) << log.Text();
}

TEST_F(DownloaderTest, ResumeOnlyWhenTheFileSizeIsTheStartingPosition)
{
    struct Case
    {
        int64_t start;
        const char* range;  // expected Range header, "" for none
    };
    const Case cases[] = {{300, "bytes=300-"}, {0, ""}, {200, ""}};
    for (const Case& c : cases)
    {
        std::filesystem::create_directories(file.parent_path());
        // A partial file whose first bytes are wrong unless it is resumed from exactly its size.
        tavrin::test::WriteFile(file, PatternString(300));
        DownloaderBackgrounder downloader("Tavrin");
        EXPECT_EQ(Run(downloader, MakeData(c.start)), UpdateManager::kDownloadStateDone) << c.start;
        EXPECT_EQ(server.LastRequest().Header("Range"), c.range) << c.start;
        EXPECT_EQ(tavrin::test::ReadFile(file), PatternString(kSize)) << c.start;
    }
}

TEST_F(DownloaderTest, WholeBodyForARangedRequestRestartsTheFile)
{
    TestResource resource = TestResource::Pattern(kSize);
    resource.mode = TestResource::Mode::kIgnoreRange;
    server.Serve("/files/Tavrin_1.2.dmg", resource);
    std::filesystem::create_directories(file.parent_path());
    tavrin::test::WriteFile(file, PatternString(300));
    DownloaderBackgrounder downloader("Tavrin");
    EXPECT_EQ(Run(downloader, MakeData(300)), UpdateManager::kDownloadStateDone);
    EXPECT_EQ(server.LastRequest().Header("Range"), "bytes=300-");
    EXPECT_EQ(tavrin::test::ReadFile(file), PatternString(kSize));
}

TEST_F(DownloaderTest, CompleteFileAnswered416IsCheckedWithoutReading)
{
    std::filesystem::create_directories(file.parent_path());
    tavrin::test::WriteFile(file, PatternString(kSize));
    DownloaderBackgrounder downloader("Tavrin");
    EXPECT_EQ(Run(downloader, MakeData(kSize)), UpdateManager::kDownloadStateDone);
    EXPECT_EQ(server.LastRequest().Header("Range"), "bytes=20000-");
    EXPECT_EQ(tavrin::test::ReadFile(file), PatternString(kSize));
}

TEST_F(DownloaderTest, FailedChecks)
{
    struct Case
    {
        const char* name;
        TestResource::Mode mode;
        std::string checksum;
        uint64_t expectedSize;
        int state;
        const char* record;
    };
    const std::string good = Md5(PatternString(kSize));
    std::string upper = good;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const Case cases[] = {
        {"cut off", TestResource::Mode::kCutShort, good, kSize, UpdateManager::kDownloadStateFailed,
         "| download | error: The size of "},
        {"wrong digest", TestResource::Mode::kNormal, Md5("other"), kSize, UpdateManager::kDownloadStateFailed,
         "| download | error: The checksum of "},
        {"no digest", TestResource::Mode::kNormal, "", kSize, UpdateManager::kDownloadStateFailed,
         "| download | error: Invalid expected checksum for "},
        {"upper-case digest", TestResource::Mode::kNormal, upper, kSize, UpdateManager::kDownloadStateDone,
         "Comparison :0"},
        {"described size differs", TestResource::Mode::kNormal, good, kSize + 1, UpdateManager::kDownloadStateFailed,
         "is described"},
        {"no length, digest decides", TestResource::Mode::kNoContentLength, good, kSize,
         UpdateManager::kDownloadStateDone, "Invalid expected size for "},
    };
    for (const Case& c : cases)
    {
        TestResource resource = TestResource::Pattern(kSize);
        resource.mode = c.mode;
        resource.cutAfter = kSize / 2;
        server.Serve("/files/Tavrin_1.2.dmg", resource);
        LogCapture log;
        DownloaderBackgrounder downloader("Tavrin");
        DownloaderBackgrounder::Data data = MakeData();
        data.expectedChecksum = c.checksum;
        data.expectedSize = c.expectedSize;
        EXPECT_EQ(Run(downloader, data), c.state) << c.name;
        EXPECT_TRUE(log.Contains(c.record)) << c.name << "\n" << log.Text();
    }
}

TEST_F(DownloaderTest, StopDuringASlowDownloadEndsWithinOnePiece)
{
    TestResource resource = TestResource::Pattern(kSize * 10);
    resource.stallAfter = 50000;
    server.Serve("/files/Tavrin_1.2.dmg", resource);
    LogCapture log;
    DownloaderBackgrounder downloader("Tavrin");
    downloader.StartDownload(MakeData());
    ASSERT_TRUE(tavrin::test::WaitFor([&] {
        return downloader.GetState() == UpdateManager::kDownloadStateRunning &&
               UpdateManager::Check::ComputeSize((file).string()) >= 40000;
    }));
    downloader.StopDownload(false);
    server.ReleaseStall();
    ASSERT_TRUE(tavrin::test::WaitFor([&] { return downloader.GetState() == UpdateManager::kDownloadStateStopped; }));
    downloader.StopDownload(true);
    EXPECT_LE(UpdateManager::Check::ComputeSize((file).string()), 50000 + UpdateManager::kDownloadBufferSize);
    EXPECT_TRUE(log.Contains("File transfer complete"));
    EXPECT_FALSE(log.Contains("Computed checksum")) << "no check after a stop";
}

TEST_F(DownloaderTest, StopAndWaitWithoutDownloadReturns)
{
    DownloaderBackgrounder downloader("Tavrin");
    downloader.StopDownload(true);
    EXPECT_EQ(downloader.GetState(), UpdateManager::kDownloadStateIdle);
}

TEST_F(DownloaderTest, UnsupportedOrMissingSchemes)
{
    {
        LogCapture log;
        DownloaderBackgrounder downloader("Tavrin");
        DownloaderBackgrounder::Data data = MakeData();
        data.url = "FTP://127.0.0.1/files/Tavrin_1.2.dmg";
        EXPECT_EQ(Run(downloader, data), UpdateManager::kDownloadStateFailed);
        EXPECT_TRUE(log.Contains("FTP is not supported")) << log.Text();
    }
    {
        DownloaderBackgrounder downloader("Tavrin");
        DownloaderBackgrounder::Data data = MakeData();
        data.url = "127.0.0.1:" + std::to_string(server.Port()) + "/files/Tavrin_1.2.dmg";
        EXPECT_EQ(Run(downloader, data), UpdateManager::kDownloadStateDone);
    }
}

TEST_F(DownloaderTest, OutputThatCannotBeOpenedFailsAtOnce)
{
    // "Downloads" is a plain file, so nothing can be created inside it.
    tavrin::test::WriteFile(dir.path() / "Downloads", "not a folder");
    LogCapture log;
    DownloaderBackgrounder downloader("Tavrin");
    EXPECT_EQ(Run(downloader, MakeData()), UpdateManager::kDownloadStateFailed);
    EXPECT_TRUE(server.Requests().empty()) << "no transfer into nothing";
    EXPECT_TRUE(log.Contains("Error occurred while downloading")) << log.Text();

    // procfs accepts no new file, whoever asks.
    LogCapture second;
    DownloaderBackgrounder other("Tavrin");
    DownloaderBackgrounder::Data data = MakeData();
    data.outputFile = "/proc/Tavrin_1.2.dmg";
    EXPECT_EQ(Run(other, data), UpdateManager::kDownloadStateFailed);
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_TRUE(second.Contains("Cannot open the output file")) << second.Text();
}

TEST_F(DownloaderTest, OnlyInstallerFilesAreReplaced)
{
    std::filesystem::create_directories(file.parent_path());
    for (const auto& name : {"notes.txt", "Downloads"})
    {
        const std::filesystem::path other = name == std::string("Downloads") ? file.parent_path()
                                                                              : file.parent_path() / name;
        if (!std::filesystem::is_directory(other))
            tavrin::test::WriteFile(other, "user data");
        DownloaderBackgrounder downloader("Tavrin");
        DownloaderBackgrounder::Data data = MakeData();
        data.outputFile = other.string();
        EXPECT_EQ(Run(downloader, data), UpdateManager::kDownloadStateFailed) << name;
        EXPECT_TRUE(std::filesystem::exists(other)) << name;
    }
    EXPECT_EQ(tavrin::test::ReadFile(file.parent_path() / "notes.txt"), "user data");

    // An installer name that is a link to a user's file.
    std::filesystem::create_symlink(file.parent_path() / "notes.txt", file);
    DownloaderBackgrounder downloader("Tavrin");
    EXPECT_EQ(Run(downloader, MakeData(9)), UpdateManager::kDownloadStateFailed);
    EXPECT_EQ(tavrin::test::ReadFile(file.parent_path() / "notes.txt"), "user data");
    EXPECT_TRUE(server.Requests().empty());
}

// Downloads of several products end on their own threads and check their files at the same
// time; every digest agrees (the thread-sanitizer run also sees no race in the digest's set-up).
TEST_F(DownloaderTest, ChecksumsOnManyThreadsAtOnceAgree)
{
    tavrin::test::TempDir dir;
    const std::string bytes = PatternString(64 * 1024);
    const std::filesystem::path file = dir.path() / "installer";
    tavrin::test::WriteFile(file, bytes);
    const std::string expected = Md5(bytes);
    constexpr int kThreads = 8, kRounds = 25;
    std::atomic<int> ready{0}, wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            ++ready;
            while (ready.load() < kThreads)
                std::this_thread::yield();
            for (int round = 0; round < kRounds; ++round)
                if (UpdateManager::Check::ComputeChecksum(file.string()) != expected)
                    ++wrong;
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(CheckTest, SizeAndDigest)
{
    tavrin::test::TempDir dir;
    tavrin::test::WriteFile(dir.path() / "empty", "");
    tavrin::test::WriteFile(dir.path() / "abc", "abc");
    const std::string big = PatternString(3 * 8192 + 5);
    tavrin::test::WriteFile(dir.path() / "big", big);
    EXPECT_EQ(UpdateManager::Check::ComputeChecksum((dir.path() / "empty").string()), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(UpdateManager::Check::ComputeChecksum((dir.path() / "abc").string()), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(UpdateManager::Check::ComputeChecksum((dir.path() / "big").string()), Md5(big));
    EXPECT_EQ(UpdateManager::Check::ComputeChecksum((dir.path() / "missing").string()), "");
    EXPECT_EQ(UpdateManager::Check::ComputeChecksum((dir.path().string())), "") << "a folder has no digest";
    EXPECT_EQ(UpdateManager::Check::ComputeSize((dir.path() / "big").string()), static_cast<int64_t>(big.size()));
    EXPECT_EQ(UpdateManager::Check::ComputeSize((dir.path() / "missing").string()), 0);
    EXPECT_TRUE(UpdateManager::Check::SameChecksum("ABCdef", "abcDEF"));
    EXPECT_FALSE(UpdateManager::Check::SameChecksum("", ""));
}
