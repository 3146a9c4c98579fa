// The window in this process, under Xvfb, against the loopback server.

#include "HelperFixture.h"
#include "UpdaterFixture.h"
#include "resources/InstallThread.h"
#include "updater/UpdaterLookAndFeel.h"
#include "updater/UpdaterWindow.h"

#include <gtest/gtest.h>

namespace
{
// Runs the message loop until the condition holds (time limit, no fixed sleep).
bool RunUntil(const std::function<bool()>& condition, int timeoutMs = 20000)
{
    // `waited` adds up the nominal 20 ms slices, not clock time: the default limit is 1000 slices.
    // The condition is tested before each slice, so one that already holds returns without running
    // the loop.
    for (int waited = 0; waited < timeoutMs; waited += 20)
    {
        if (condition())
            return true;
        juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    }
    // The last slice may have made the condition true, so it is tested once more.
    return condition();
}

// Installs the updater's look and feel as the default for the test and removes the install
// thread's shared instance afterwards.
class UpdaterWindowTest : public UpdaterFixture
{
protected:
    void SetUp() override
    {
        UpdaterFixture::SetUp();
        juce::LookAndFeel::setDefaultLookAndFeel(&lookAndFeel);
    }
    void TearDown() override
    {
        // The default is reset here because `lookAndFeel` is destroyed with the fixture, after
        // TearDown, and must not stay registered. The install thread goes before the base
        // fixture's cleanup, and the next test does not inherit it.
        juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
        UpdateManager::InstallThread::destroyInstance();
        UpdaterFixture::TearDown();
    }
    Updater::UpdaterLookAndFeel lookAndFeel;
};
}  // namespace

TEST_F(UpdaterWindowTest, ScreenshotDuringADownload)
{
    // The server stops after half of the file. Progress can thus pass the 0.4 waited for below,
    // yet the download cannot finish while the picture is taken.
    auto stalled = tavrin::test::TestResource::Pattern(kSize);
    stalled.stallAfter = kSize / 2;
    server.Serve("/files/Tavrin_1.2.dmg", stalled);
    int quits = 0;
    Updater::UpdaterWindow window("TAV");
    window.SetQuitFunction([&] { ++quits; });
    ASSERT_TRUE(window.Init());
    EXPECT_EQ(window.getName(), "Auto Update");
    EXPECT_TRUE(window.isAlwaysOnTop());
    EXPECT_EQ(window.GetPanel().getBounds().getWidth(), 300);
    EXPECT_EQ(window.GetPanel().getBounds().getHeight(), 100);
    ASSERT_TRUE(RunUntil([&] { return window.GetPanel().GetProgress() >= 0.4; }));
    EXPECT_EQ(window.GetPanel().GetMessageLabel().getText(), "Downloading latest version...");
    // The condition is constantly false, so this simply runs the loop for 35 slices of 20 ms.
    RunUntil([] { return false; }, 700);  // the bar moves towards its value over a few frames

    const juce::Image shot = window.createComponentSnapshot(window.getLocalBounds());
    const juce::File folder(UPDATER_ARTEFACT_DIR);
    folder.createDirectory();
    const juce::File file = folder.getChildFile("updater-download.png");
    // FileOutputStream appends to an existing file, so the picture of an earlier run is deleted
    // first. The block below closes the stream before the size is read.
    file.deleteFile();
    {
        juce::FileOutputStream out(file);
        ASSERT_TRUE(out.openedOk());
        ASSERT_TRUE(juce::PNGImageFormat().writeImageToStream(shot, out));
    }
    EXPECT_GT(file.getSize(), 0);
    // The left end of the bar is filled, its right end is not.
    const auto bar = window.GetPanel().GetProgressBar().getBounds();
    // The bar's bounds are relative to the panel and the picture covers the whole window, so the
    // panel's offset is added. In a 300 by 100 panel the bar spans 10 to 290 and half of it ends
    // near 150; the samples at 13 and 287 lie well on either side.
    const auto origin = window.getLocalPoint(&window.GetPanel(), juce::Point<int>());
    EXPECT_EQ(shot.getPixelAt(origin.x + bar.getX() + 3, origin.y + bar.getY() + 2), juce::Colours::lightblue);
    EXPECT_NE(shot.getPixelAt(origin.x + bar.getRight() - 3, origin.y + bar.getY() + 2), juce::Colours::lightblue);
    EXPECT_EQ(quits, 0);
    // Released after the last check, so that the server is not left holding the half-sent answer
    // when the window is destroyed.
    server.ReleaseStall();
}

// A helper that answers "failed" must lead to the two buttons and not to an automatic exit:
// `quits` stays 0 until Quit is clicked, and the exit status then reports the failure.
TEST_F(UpdaterWindowTest, FailedSilentInstallOffersTheManualInstall)
{
    StandInHelper helper(root, "reply", "failed");
    int quits = 0;
    Updater::UpdaterWindow window("TAV");
    window.SetQuitFunction([&] { ++quits; });
    ASSERT_TRUE(window.Init());
    ASSERT_TRUE(RunUntil([&] { return window.GetPanel().GetQuitButton().isVisible(); }));
    EXPECT_EQ(window.GetPanel().GetMessageLabel().getText(), "Install failed.");
    EXPECT_TRUE(window.GetPanel().GetLaunchInstallerButton().isVisible());
    EXPECT_FALSE(window.GetPanel().GetProgressBar().isVisible());
    EXPECT_EQ(helper.Messages().size(), 1u);
    EXPECT_EQ(quits, 0);
    window.GetPanel().GetQuitButton().triggerClick();
    ASSERT_TRUE(RunUntil([&] { return quits > 0; }));
    EXPECT_FALSE(window.ShouldRelaunch());
    EXPECT_EQ(window.GetExitStatus(), Updater::kExitUpdateFailed);
}

TEST_F(UpdaterWindowTest, NothingToUpdateFailsInit)
{
    server.Serve("/api/resources/soft/TAV/mac/latest", tavrin::test::TestResource::Status(404));
    Updater::UpdaterWindow window("TAV");
    EXPECT_FALSE(window.Init());
    // A failed Init leaves the window hidden, so nothing flashes up when there is no update.
    EXPECT_FALSE(window.isVisible());
}

// The unmount delay (seconds, empty for none) keeps the failed installer with the install thread
// for a while after the helper's answer: the offer and the click must wait for its hand-back.
class UpdaterWindowManualInstallTest : public UpdaterWindowTest, public testing::WithParamInterface<const char*>
{
};

INSTANTIATE_TEST_SUITE_P(UnmountDelay, UpdaterWindowManualInstallTest, testing::Values("", "0.5"));

TEST_P(UpdaterWindowManualInstallTest, LaunchInstallerAfterAFailedSilentInstallOpensThePackage)
{
    tavrin::test::EnvGuard delay("STANDIN_UMOUNT_DELAY", GetParam());
    StandInHelper helper(root, "reply", "failed");
    int quits = 0;
    Updater::UpdaterWindow window("TAV");
    window.SetQuitFunction([&] { ++quits; });
    ASSERT_TRUE(window.Init());
    // The button's visibility is the signal that the install thread has handed the installer back,
    // so the click must not come earlier.
    ASSERT_TRUE(RunUntil([&] { return window.GetPanel().GetLaunchInstallerButton().isVisible(); }));
    window.GetPanel().GetLaunchInstallerButton().triggerClick();
    ASSERT_TRUE(RunUntil([&] { return quits > 0; }));
    EXPECT_FALSE(window.isAlwaysOnTop());
    // Opening the package by hand counts as success, although the silent install failed: the
    // product is relaunched and the status is kExitSuccess.
    EXPECT_TRUE(window.ShouldRelaunch());
    EXPECT_EQ(window.GetExitStatus(), Updater::kExitSuccess);
    std::vector<std::string> tools;
    for (const auto& call : tavrin::test::ReadStandInLog(toolsLog))
        tools.push_back(call.tool);
    // The first hdiutil and umount belong to the silent attempt, where the helper merely answered
    // and no installer ran. The other three are the manual one: the image is mounted again, opened
    // and unmounted.
    EXPECT_EQ(tools, (std::vector<std::string>{"hdiutil", "umount", "hdiutil", "open", "umount"}));
    EXPECT_FALSE(std::filesystem::exists(downloads / "Tavrin_1.2.dmg"));
    // Still one message: the manual install does not go through the helper.
    EXPECT_EQ(helper.Messages().size(), 1u);
}
