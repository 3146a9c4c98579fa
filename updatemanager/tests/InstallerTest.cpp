#include "LogCapture.h"
#include "StandIns.h"
#include "TestSupport.h"
#include "resources/Check.h"
#include "resources/Installer.h"
#include "resources/ProcessRunner.h"
#include "Settings.h"

#include <gtest/gtest.h>

#include <filesystem>

using tavrin::test::Invocation;
using tavrin::test::LogCapture;
using UpdateManager::Installer;
namespace fs = std::filesystem;

namespace
{
class InstallerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Taken before anything is changed, so that TearDown can put it back. The working copy
        // starts from it, which keeps the settings that are not replaced here.
        saved = UpdateManager::GetSettings();
        UpdateManager::Settings settings = saved;
        settings.diskImageTool = (tavrin::test::StandInFolder() / "hdiutil").string();
        settings.unmountTool = (tavrin::test::StandInFolder() / "umount").string();
        settings.openTool = (tavrin::test::StandInFolder() / "open").string();
        settings.packageInstaller = (tavrin::test::StandInFolder() / "installer").string();
        settings.mountBase = (root.path() / "Volumes" / "updatemanager").string();
        UpdateManager::SetSettings(settings);
        // Only the parent of the mount base is created. The mount folder itself must be absent,
        // since its existence changes the name that the installer picks for the mount point.
        fs::create_directories(root.path() / "Volumes");
        fs::create_directories(content);
        fs::create_directories(downloads);
        // Stands in for the privileged helper: it records the command and passes it through a real
        // shell, so that the quoting is put to the test. The lambda holds a pointer to this
        // fixture and must not outlive it.
        Installer::SetPrivilegedExecutor([this](const std::string& command) {
            commands.push_back(command);
            return UpdateManager::RunProcess({"/bin/sh", "-c", command}).status == 0;
        });
    }

    void TearDown() override
    {
        UpdateManager::SetSettings(saved);
        // Drops the lambda that refers to this fixture before the fixture is destroyed.
        Installer::SetPrivilegedExecutor(nullptr);
    }

    // An installer for a downloaded file with the given bytes, its description matching them.
    Installer Downloaded(const std::string& name, const std::string& bytes = "disk image bytes")
    {
        const fs::path file = downloads / name;
        tavrin::test::WriteFile(file, bytes);
        // The checksum and size are taken from the file just written, so the check before
        // installing passes unless a test changes the file afterwards.
        Installer installer("https://cdn.velmara.com/" + name, file.string(), UpdateManager::kStatusUpdateNeeded,
                            "1.0", "1.1", UpdateManager::Check::ComputeChecksum(file.string()), bytes.size());
        // Has to follow the construction, because the constructor works out a status of its own.
        installer.SetStatus(UpdateManager::kStatusInstallInProgress);
        return installer;
    }

    std::vector<Invocation> Calls() const { return tavrin::test::ReadStandInLog(log); }

    // The order of these members matters: the paths and guards below are initialised from root,
    // and it is destroyed after them because it is declared first.
    tavrin::test::TempDir root;
    fs::path downloads = root.path() / "Downloads";
    fs::path content = root.path() / "content";
    fs::path log = root.path() / "tools.log";
    // Moves HOME into the temporary tree, where the log of the mount tool is written during Run.
    tavrin::test::EnvGuard home{"HOME", (root.path() / "home").c_str()};
    tavrin::test::EnvGuard standinLog{"STANDIN_LOG", log.c_str()};
    // Names the folder whose entries show up at the mount point, so a test fills content to decide
    // what the disk image holds.
    tavrin::test::EnvGuard mountContent{"STANDIN_MOUNT_CONTENT", content.c_str()};
    UpdateManager::Settings saved;
    std::vector<std::string> commands;
};
}  // namespace

TEST_F(InstallerTest, ComputeStatusTable)
{
    const std::string digest = "0123456789abcdef0123456789abcdef";
    struct Case
    {
        const char* name;
        int initial;
        const char* local;
        const char* latest;
        int64_t fileSize;        // -1: no file
        const char* confirm;     // nullptr: no confirmation file
        int status;
        int64_t start;
        bool confirmKept;
    };
    // The confirmation texts are named variables because the table keeps only pointers to their
    // characters, which must stay valid until the loop ends.
    const std::string good = R"({"size": "1000", "checksum": ")" + digest + R"("})";
    const std::string upper = R"({"size": "1000", "checksum": "0123456789ABCDEF0123456789ABCDEF"})";
    const std::string foreign = R"({"size": "1000", "checksum": "ffffffffffffffffffffffffffffffff"})";
    // 3221225472 is 3 GiB, more than a signed 32-bit integer can hold, so a size narrowed on the
    // way would no longer match the file.
    const std::string big = R"({"size": "3221225472", "checksum": ")" + digest + R"("})";
    // A file without a matching confirmation counts as a paused download that resumes at its
    // current length. For example, 999 bytes on disk against a confirmed size of 1000 gives a
    // starting position of 999, and the confirmation file is deleted. The digest comparison
    // ignores letter case.
    const Case cases[] = {
        {"same version", 0, "1.1", "1.1", -1, nullptr, UpdateManager::kStatusUpToDate, 0, false},
        {"newer local", 0, "1.2", "1.1", 1000, nullptr, UpdateManager::kStatusUpToDate, 0, false},
        {"no latest", 0, "1.0", "", 1000, nullptr, UpdateManager::kStatusUnknown, 0, false},
        {"unreadable latest", 0, "1.0", "latest", 1000, nullptr, UpdateManager::kStatusUnknown, 0, false},
        {"downloading", UpdateManager::kStatusDownloadInProgress, "1.0", "1.1", 1000, nullptr,
         UpdateManager::kStatusDownloadInProgress, 0, false},
        {"no file", 0, "not_installed", "1.1", -1, nullptr, UpdateManager::kStatusUpdateNeeded, 0, false},
        {"partial", 0, "1.0", "1.1", 1000, nullptr, UpdateManager::kStatusDownloadPaused, 1000, false},
        {"confirmed", 0, "1.0", "1.1", 1000, good.c_str(), UpdateManager::kStatusInstallerAvailable, 0, true},
        {"confirmed, digest case", 0, "1.0", "1.1", 1000, upper.c_str(), UpdateManager::kStatusInstallerAvailable,
         0, true},
        {"confirmed other digest", 0, "1.0", "1.1", 1000, foreign.c_str(), UpdateManager::kStatusDownloadPaused,
         1000, false},
        {"confirmed other size", 0, "1.0", "1.1", 999, good.c_str(), UpdateManager::kStatusDownloadPaused, 999,
         false},
        {"unreadable confirmation", 0, "1.0", "1.1", 1000, "{size", UpdateManager::kStatusDownloadPaused, 1000,
         false},
        {"empty file", 0, "1.0", "1.1", 0, R"({"size": "0", "checksum": "x"})",
         UpdateManager::kStatusDownloadPaused, 0, false},
        {"over 2 GiB", 0, "1.0", "1.1", 3221225472, big.c_str(), UpdateManager::kStatusInstallerAvailable, 0, true},
    };
    for (const Case& c : cases)
    {
        const fs::path file = downloads / "Tavrin.dmg";
        const fs::path confirm = downloads / "Tavrin.dmg.confirm";
        // Both files are removed for each row, or a row that expects no file or no confirmation
        // would see those of the row before.
        fs::remove(file);
        fs::remove(confirm);
        if (c.fileSize >= 0)
        {
            tavrin::test::WriteFile(file, "");
            // The file holds zero bytes that do not have the digest used here, yet the confirmed
            // rows are accepted. ComputeStatus thus relies on the recorded checksum and the file
            // size, and does not hash the content.
            fs::resize_file(file, static_cast<uintmax_t>(c.fileSize));  // sparse
        }
        if (c.confirm != nullptr)
            tavrin::test::WriteFile(confirm, c.confirm);
        Installer installer("u", file.string(), c.initial);
        // With 0 given here, the size that counts is the one in the confirmation file.
        installer.SetExpected(digest, 0);
        installer.ComputeStatus(c.local, c.latest);
        EXPECT_EQ(installer.GetStatus(), c.status) << c.name;
        EXPECT_EQ(installer.GetStartingPosition(), c.start) << c.name;
        EXPECT_EQ(installer.GetConfirmFile(), confirm.string());
        if (c.confirm != nullptr)
        {
            EXPECT_EQ(fs::exists(confirm), c.confirmKept) << c.name;
        }
    }
}

TEST_F(InstallerTest, ConstructorsComputeTheStatus)
{
    EXPECT_EQ(Installer().GetStatus(), UpdateManager::kStatusError);
    EXPECT_EQ(Installer().GetProgress(), -1.0);
    // Without versions there is nothing to compare, so the initial value 7 does not survive,
    // whereas a download in progress does.
    EXPECT_EQ(Installer("u", (downloads / "x.dmg").string(), 7).GetStatus(), UpdateManager::kStatusUnknown);
    EXPECT_EQ(Installer("u", (downloads / "x.dmg").string(), 3).GetStatus(),
              UpdateManager::kStatusDownloadInProgress);
    // The file was never created, so an older local version gives "update needed" and not
    // "paused".
    EXPECT_EQ(Installer("u", (downloads / "x.dmg").string(), 0, "1.0", "1.1").GetStatus(),
              UpdateManager::kStatusUpdateNeeded);
}

// What ConfirmDownload writes must be readable by ComputeStatus, since the confirmation file is
// what carries a finished download over to a later installer object.
TEST_F(InstallerTest, ConfirmationFileTextAndRoundTrip)
{
    Installer installer = Downloaded("Tavrin.dmg", "12345");
    const std::string digest = UpdateManager::Check::ComputeChecksum((downloads / "Tavrin.dmg").string());
    installer.ConfirmDownload("");
    // The size is written as a quoted string, not as a JSON number.
    EXPECT_EQ(tavrin::test::ReadFile(downloads / "Tavrin.dmg.confirm"),
              "{\n    \"size\": \"5\",\n    \"checksum\": \"" + digest + "\"\n}\n");
    // Clears the in-progress state left by Downloaded, so that the status below comes from the
    // confirmation file.
    installer.SetStatus(0);
    installer.ComputeStatus("1.0", "1.1");
    EXPECT_EQ(installer.GetStatus(), UpdateManager::kStatusInstallerAvailable);
}

TEST_F(InstallerTest, DiskImageIsMountedOpenedAndUnmounted)
{
    // The space in the name shows that the path reaches the open tool as one argument; the text
    // file beside it shows that only the package is picked.
    tavrin::test::WriteFile(content / "Tavrin Installer.pkg", "package");
    tavrin::test::WriteFile(content / "ReadMe.txt", "text");
    fs::create_directories(root.path() / "Volumes" / "updatemanager");  // left behind by an earlier run
    Installer installer = Downloaded("Tavrin.dmg");
    installer.Run();
    EXPECT_EQ(installer.GetStatus(), UpdateManager::kStatusInstallComplete);

    const std::string image = (downloads / "Tavrin.dmg").string();
    // The plain base name is taken by the folder created above, so the first numbered name is
    // used.
    const std::string mount = (root.path() / "Volumes" / "updatemanager-1").string();
    const std::vector<Invocation> calls = Calls();
    // The order is part of the contract: the image must be attached before the package can be
    // opened, and may be detached only when the open tool, called with -W to wait, has returned.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].tool, "hdiutil");
    EXPECT_EQ(calls[0].args, (std::vector<std::string>{"attach", "-verbose", image, "-mountpoint", mount}));
    EXPECT_EQ(calls[1].tool, "open");
    EXPECT_EQ(calls[1].args, (std::vector<std::string>{"-W", mount + "/Tavrin Installer.pkg"}));
    EXPECT_EQ(calls[2].tool, "umount");
    EXPECT_EQ(calls[2].args, (std::vector<std::string>{"-f", mount}));
    // The mount folder is removed after unmounting, so runs do not pile up numbered folders.
    EXPECT_FALSE(fs::exists(mount));
    // The output of the mount tool goes to a file of its own under HOME.
    EXPECT_EQ(tavrin::test::ReadFile(root.path() / "home" / "updatemanager" / "logs" / "hdiutil.log"),
              "attaching " + image + " at " + mount + "\n");
}

TEST_F(InstallerTest, PackageIsOpenedDirectly)
{
    // Has to exist before Run, or the records of the run would be missed.
    LogCapture capture;
    Installer installer = Downloaded("Tavrin.pkg");
    installer.Run();
    EXPECT_EQ(installer.GetStatus(), UpdateManager::kStatusInstallComplete);
    const std::vector<Invocation> calls = Calls();
    // A package needs no mounting, so the open call is the only one.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].tool, "open");
    EXPECT_EQ(calls[0].args, (std::vector<std::string>{"-W", (downloads / "Tavrin.pkg").string()}));
    EXPECT_TRUE(capture.Contains("| install  | info: Install " + (downloads / "Tavrin.pkg").string()));
}

// The silent install hands over one command string instead of an argument list, so the path must
// survive the shell's own parsing. The second name holds the characters that keep a meaning inside
// double quotes.
TEST_F(InstallerTest, SilentCommandKeepsThePathWholeThroughTheShell)
{
    for (const char* name : {"Tavrin 1.2.pkg", "we\"ird $HOME `id` \\ 'q'.pkg"})
    {
        // The log and the recorded commands are reset for each name, or the counts of 1 below
        // would fail on the second pass.
        fs::remove(log);
        commands.clear();
        Installer installer = Downloaded(name);
        installer.SetSilent(true);
        installer.Run();
        EXPECT_EQ(installer.GetStatus(), UpdateManager::kStatusInstallComplete) << name;
        ASSERT_EQ(commands.size(), 1u);
        EXPECT_EQ(commands[0].find((tavrin::test::StandInFolder() / "installer").string() +
                                   " -verboseR -target / -pkg \""),
                  0u)
            << commands[0];
        const std::vector<Invocation> calls = Calls();
        ASSERT_EQ(calls.size(), 1u) << name;
        EXPECT_EQ(calls[0].tool, "installer");
        EXPECT_EQ(calls[0].args,
                  (std::vector<std::string>{"-verboseR", "-target", "/", "-pkg", (downloads / name).string()}));
    }
    // Double quote, backslash, dollar and backtick each get a backslash; the single quote is left
    // alone because it is an ordinary character inside double quotes.
    EXPECT_EQ(Installer::QuoteForShell("a\"b\\c$d`e'f"), "\"a\\\"b\\\\c\\$d\\`e'f\"");
}

TEST_F(InstallerTest, FailedInstalls)
{
    struct Case
    {
        const char* name;
        const char* file;
        const char* contentFile;  // created in the image (nullptr: none); a trailing "/" makes a folder
        const char* openStatus;
        const char* hdiutilStatus;
        // Switches the silent install on and also makes the executor refuse the command.
        bool silentFails;
        const char* record;
        // Tells whether the run gets as far as a mounted image, in which case an unmount must be
        // the last call.
        bool mounted;
    };
    // A folder named Tavrin.pkg does not count as a package. In the last row the escape ends
    // before the "r", which is no hexadecimal digit, so the name holds a single control character.
    const Case cases[] = {
        {"open fails", "Tavrin.pkg", nullptr, "1", nullptr, false, "Could not open ", false},
        {"helper refuses", "Tavrin.dmg", "Tavrin.pkg", nullptr, nullptr, true, "", true},
        {"bundle package only", "Tavrin.dmg", "Tavrin.pkg/", nullptr, nullptr, false, "Could not find .pkg in ",
         true},
        {"mount fails", "Tavrin.dmg", "Tavrin.pkg", nullptr, "1", false, "Failed to mount ", false},
        {"control character", "Tavrin.dmg", "Tav\x01rin.pkg", nullptr, nullptr, false, "control character", true},
    };
    for (const Case& c : cases)
    {
        // Rebuilt for each row, so that a package from the row before cannot be found by mistake.
        fs::remove_all(content);
        fs::create_directories(content);
        fs::remove(log);
        if (c.contentFile != nullptr)
        {
            const std::string entry = c.contentFile;
            if (entry.back() == '/')
                fs::create_directories(content / entry);
            else
                tavrin::test::WriteFile(content / entry, "package");
        }
        tavrin::test::EnvGuard open("STANDIN_OPEN_STATUS", c.openStatus);
        tavrin::test::EnvGuard hdiutil("STANDIN_HDIUTIL_STATUS", c.hdiutilStatus);
        // The refusing executor stays in place for the later rows, which does not affect them
        // because they do not install silently.
        if (c.silentFails)
            Installer::SetPrivilegedExecutor([](const std::string&) { return false; });
        LogCapture capture;
        Installer installer = Downloaded(c.file);
        installer.SetSilent(c.silentFails);
        installer.Run();
        EXPECT_EQ(installer.GetStatus(), UpdateManager::kStatusError) << c.name;
        EXPECT_TRUE(capture.Contains(c.record)) << c.name << "\n" << capture.Text();
        // Whatever the specific cause, each failed run also leaves this general record, which
        // names the downloaded file and not the package inside it.
        EXPECT_TRUE(capture.Contains("Could not find .pkg in " + (downloads / c.file).string()))
            << c.name << "\n" << capture.Text();
        const std::vector<Invocation> calls = Calls();
        const bool unmounted = !calls.empty() && calls.back().tool == "umount";
        // A failure after mounting must still detach the image, while a failed attach must not be
        // followed by an unmount.
        EXPECT_EQ(unmounted, c.mounted) << c.name;
        // The mount folder must be gone in both cases, even when attaching failed.
        EXPECT_FALSE(fs::exists(root.path() / "Volumes" / "updatemanager")) << c.name;
    }
}

// The link has an acceptable name and points to an ordinary file, but that file lies outside the
// image.
TEST_F(InstallerTest, LinkedPackageInTheImageIsRefused)
{
    tavrin::test::WriteFile(root.path() / "elsewhere.pkg", "package");
    fs::create_symlink(root.path() / "elsewhere.pkg", content / "Tavrin.pkg");
    LogCapture capture;
    Installer installer = Downloaded("Tavrin.dmg");
    installer.Run();
    EXPECT_EQ(installer.GetStatus(), UpdateManager::kStatusError);
    EXPECT_TRUE(capture.Contains("not a regular file directly inside the mounted image")) << capture.Text();
    // Mounting is needed to discover the link, so other calls are allowed; only opening is ruled
    // out.
    for (const Invocation& call : Calls())
        EXPECT_NE(call.tool, "open");
}

TEST_F(InstallerTest, FileIsCheckedAgainImmediatelyBeforeInstalling)
{
    // The expected checksum is fixed here, from the original content. Both texts are 14 bytes
    // long, so a comparison of sizes could not notice the replacement.
    Installer installer = Downloaded("Tavrin.pkg", "original bytes");
    tavrin::test::WriteFile(downloads / "Tavrin.pkg", "replaced bytes");  // same size, other content
    LogCapture capture;
    installer.Run();
    EXPECT_EQ(installer.GetStatus(), UpdateManager::kStatusError);
    EXPECT_TRUE(Calls().empty()) << "nothing is opened or mounted";
    EXPECT_TRUE(capture.Contains("The checksum of the installer file")) << capture.Text();

    // This installer is built without a checksum. The file exists and the state is right, but an
    // install that cannot be verified is refused.
    Installer unchecked("u", (downloads / "Tavrin.pkg").string(), 0, "1.0", "1.1");
    unchecked.SetStatus(UpdateManager::kStatusInstallInProgress);
    unchecked.Run();
    EXPECT_EQ(unchecked.GetStatus(), UpdateManager::kStatusError) << "no description digest, no install";
}

TEST_F(InstallerTest, MissingFileNeedsAnUpdate)
{
    Installer installer = Downloaded("Tavrin.dmg");
    // Removed only after the installer was built, so the file vanishes between download and
    // install. That ends in "update needed" and not in an error.
    fs::remove(downloads / "Tavrin.dmg");
    LogCapture capture;
    installer.Run();
    EXPECT_EQ(installer.GetStatus(), UpdateManager::kStatusUpdateNeeded);
    EXPECT_TRUE(capture.Contains(" does not exist")) << capture.Text();
}
