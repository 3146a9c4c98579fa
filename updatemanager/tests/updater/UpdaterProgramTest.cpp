// The updater program, run as its own process under Xvfb.

#include "HelperFixture.h"
#include "UpdaterFixture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstring>

namespace
{
// What a run left behind. The status also stays -1 when the process could not be spawned or was
// ended by a signal.
struct RunResult
{
    int status = -1;  // exit status; -1 when it did not end in time
    std::string out, err;
};

// Adds to the base fixture a way to run the updater as a child process and to read what the
// relaunched product logged.
class UpdaterProgramTest : public UpdaterFixture
{
protected:
    // Spawns the updater with `args`, waits for at most 60 seconds and collects its status and
    // output. The child gets its settings through environment variables, so the guards must be in
    // place before posix_spawn and hold until the child has ended.
    RunResult Run(const std::vector<std::string>& args, const std::string& osVersion = "")
    {
        const std::string settings = WriteSettingsFile(osVersion);
        const std::string outFile = (root.path() / "stdout.txt").string();
        const std::string errFile = (root.path() / "stderr.txt").string();
        tavrin::test::EnvGuard settingsGuard("TAVRIN_UPDATER_SETTINGS", settings.c_str());
        tavrin::test::EnvGuard productGuard("STANDIN_PRODUCT_LOG", productLog.c_str());
        // In sanitizer builds: the X libraries the toolkit opens at run time are closed before the
        // program exits, and the leak checker reports their allocations from an unknown module.
        const char* asan = std::getenv("ASAN_OPTIONS");
        // The addition goes last so that it overrides an earlier detect_leaks, while the other
        // inherited options stay in force.
        const std::string asanOptions = std::string(asan ? asan : "") + ":detect_leaks=0";
        tavrin::test::EnvGuard asanGuard("ASAN_OPTIONS", asanOptions.c_str());
        std::vector<std::string> all = {UPDATER_PATH};
        all.insert(all.end(), args.begin(), args.end());
        // argv points into the strings of `all`, so it is filled after the last insertion; a later
        // one could move the strings and leave the pointers dangling.
        std::vector<char*> argv;
        for (auto& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // O_TRUNC gives a second run in the same test fresh output files, so text from the first
        // cannot satisfy its checks.
        posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t pid = -1;
        const int spawned = posix_spawn(&pid, UPDATER_PATH, &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        RunResult result;
        if (spawned != 0)
            return result;
        int status = 0;
        // WNOHANG makes waitpid answer 0 while the child is running, which lets WaitFor poll
        // against its time limit instead of blocking.
        const bool ended = tavrin::test::WaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; },
                                                 std::chrono::seconds(60));
        if (!ended)
        {
            // A child past the limit is killed and then reaped with a blocking wait, so no process
            // outlives the test. The result keeps status -1, but its output is still read below
            // for the failure message.
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        else if (WIFEXITED(status))
            result.status = WEXITSTATUS(status);
        result.out = tavrin::test::ReadFile(outFile);
        result.err = tavrin::test::ReadFile(errFile);
        return result;
    }
    // One element per logged line. An empty line is kept as an empty string, so an empty argument
    // would still be counted.
    std::vector<std::string> ProductArguments() const
    {
        std::vector<std::string> lines;
        std::istringstream in(tavrin::test::ReadFile(productLog));
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    // The base fixture is constructed before this member, so `root` can be used in the
    // initializer. The file appears once the product has run, which lets tests take its absence as
    // "not relaunched".
    std::filesystem::path productLog = root.path() / "product.txt";
};
}  // namespace

TEST_F(UpdaterProgramTest, CompleteRunInstallsThroughTheHelperAndRelaunchesTheProduct)
{
    StandInHelper helper(root, "run");
    const RunResult run = Run({"--product-sku", "TAV", "--", STANDIN_PRODUCT_PATH, "X", ""});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    // The product runs with its arguments wrapped in double quotes, argv[0] included.
    EXPECT_EQ(ProductArguments(),
              (std::vector<std::string>{std::string("\"") + STANDIN_PRODUCT_PATH + "\"", "\"X\"", "\"\""}));
    ASSERT_EQ(helper.Messages().size(), 1u);
    // rfind with position 0 can match nowhere but at the start, so this is a prefix test; the size
    // assertion above keeps the index valid.
    EXPECT_EQ(helper.Messages()[0].rfind("updater|run ", 0), 0u);
    std::vector<std::string> tools;
    for (const auto& call : tavrin::test::ReadStandInLog(toolsLog))
        tools.push_back(call.tool);
    EXPECT_EQ(tools, (std::vector<std::string>{"hdiutil", "installer", "umount"}));
    EXPECT_FALSE(std::filesystem::exists(downloads / "Tavrin_1.2.dmg"));
    EXPECT_FALSE(std::filesystem::exists(downloads / "Tavrin_1.2.dmg.confirm"));
    EXPECT_NE(run.out.find("Relaunch " STANDIN_PRODUCT_PATH), std::string::npos) << "drained before execv";
}

TEST_F(UpdaterProgramTest, CompleteRunWithoutRelaunchExitsWithZero)
{
    StandInHelper helper(root, "run");
    const RunResult run = Run({"--product-sku", "TAV"});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_FALSE(std::filesystem::exists(productLog));
    EXPECT_FALSE(std::filesystem::exists(downloads / "Tavrin_1.2.dmg"));
}

// The update itself goes through and the relaunch target does not exist, so status 1 comes from
// the relaunch; a failed update gives 2, as the next test shows.
TEST_F(UpdaterProgramTest, FailedRelaunchExitsWithOne)
{
    StandInHelper helper(root, "run");
    const RunResult run = Run({"--product-sku", "TAV", "--", (root.path() / "missing").string()});
    EXPECT_EQ(run.status, 1) << run.out << run.err;
}

TEST_F(UpdaterProgramTest, FailedDownloadShowsUpdateFailedAndExitsWithTwo)
{
    // The described checksum differs from the fixture's, so the download is refused before the
    // helper is contacted and the product is not relaunched.
    Describe("ffffffffffffffffffffffffffffffff");
    StandInHelper helper(root, "run");
    const RunResult run = Run({"--product-sku", "TAV", "--", STANDIN_PRODUCT_PATH});
    EXPECT_EQ(run.status, 2) << run.out << run.err;
    EXPECT_NE(run.out.find("Message: Update failed."), std::string::npos) << run.out;
    EXPECT_FALSE(std::filesystem::exists(productLog));
    EXPECT_TRUE(helper.Messages().empty());
}

TEST_F(UpdaterProgramTest, NothingToUpdateAtStartExitsWithOne)
{
    // 12.0 lies above the described range of 10.9 to 10.13. This case must run first, because the
    // 404 served below replaces the answer that carries the range.
    Describe(checksum, R"(, "platform_min_version": "10.9", "platform_max_version": "10.13")");
    EXPECT_EQ(Run({"--product-sku", "TAV"}, "12.0").status, 1);  // status 10
    server.Serve("/api/resources/soft/TAV/mac/latest", tavrin::test::TestResource::Status(404));
    EXPECT_EQ(Run({"--product-sku", "TAV"}).status, 1);  // status 0
}

TEST_F(UpdaterProgramTest, MissingEmptyOrInvalidSkuPrintsTheUsageLine)
{
    const std::vector<std::vector<std::string>> cases = {
        {}, {"--product-sku"}, {"--product-sku", ""}, {"--product-sku", "../TAV"}, {"--", "--product-sku", "TAV"}};
    for (const auto& args : cases)
    {
        const RunResult run = Run(args);
        EXPECT_EQ(run.status, 1) << testing::PrintToString(args);
        EXPECT_NE(run.out.find("Usage: updater --product-sku SKU [-- RELAUNCH_ARG [RELAUNCH_ARG ...]]\n"),
                  std::string::npos)
            << run.out;
    }
    // Checked after the five runs together: a bad command line ends the program before it sends a
    // request.
    EXPECT_TRUE(server.Requests().empty());
}
