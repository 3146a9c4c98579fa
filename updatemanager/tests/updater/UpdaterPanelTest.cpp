/*
 * Checks the updater's panel, its look and feel and its command-line parser inside the test
 * process, without a server or a child program. The panel tests build an UpdaterPanel, set its
 * size or mode and read back the bounds and visibility of its child components. The drawing test
 * calls the look and feel directly on an image and compares pixels, so no window is needed. The
 * parser test runs a table of argument lists through ParseCommandLine. The tests share no state,
 * and a trace or the printed arguments name the failing row.
 */
#include "updater/CommandLine.h"
#include "updater/UpdaterLookAndFeel.h"
#include "updater/UpdaterPanel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using Updater::UpdaterPanel;

// The bar and both buttons end at three quarters of the panel's height: at 100 the bar gives 45 +
// 30 = 75 and the buttons 51 + 24 = 75. At 40 the bar shrinks to 20 and runs from 10 to 30, while
// the buttons keep their 24 and start above it, at 6.
TEST(UpdaterPanel, GeometryAtThreeHeights)
{
    struct Case
    {
        int h;
        juce::Rectangle<int> label, bar, launch, quit;
    } cases[] = {
        {100, {0, 0, 300, 50}, {10, 45, 280, 30}, {20, 51, 110, 24}, {170, 51, 110, 24}},
        {40, {0, 0, 300, 20}, {10, 10, 280, 20}, {20, 6, 110, 24}, {170, 6, 110, 24}},
        {200, {0, 0, 300, 100}, {10, 120, 280, 30}, {20, 126, 110, 24}, {170, 126, 110, 24}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.h);
        UpdaterPanel panel("main", nullptr, nullptr);
        panel.setBounds(0, 0, 300, c.h);
        EXPECT_EQ(panel.GetMessageLabel().getBounds(), c.label);
        EXPECT_EQ(panel.GetProgressBar().getBounds(), c.bar);
        EXPECT_EQ(panel.GetLaunchInstallerButton().getBounds(), c.launch);
        EXPECT_EQ(panel.GetQuitButton().getBounds(), c.quit);
    }
}

TEST(UpdaterPanel, ManualInstallButtonsReplaceTheBarAndBack)
{
    int launched = 0, quit = 0;
    UpdaterPanel panel("main", [&] { ++launched; }, [&] { ++quit; });
    EXPECT_EQ(panel.getName(), "main");
    EXPECT_TRUE(panel.GetProgressBar().isVisible());
    EXPECT_FALSE(panel.GetLaunchInstallerButton().isVisible());
    EXPECT_FALSE(panel.GetQuitButton().isVisible());
    panel.ShowManualInstall(true);
    EXPECT_FALSE(panel.GetProgressBar().isVisible());
    EXPECT_TRUE(panel.GetLaunchInstallerButton().isVisible());
    EXPECT_TRUE(panel.GetQuitButton().isVisible());
    // triggerClick posts the click as a message, so the callbacks run in the dispatch loop below
    // and not inside these two calls.
    panel.GetLaunchInstallerButton().triggerClick();
    panel.GetQuitButton().triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    EXPECT_EQ(launched, 1);
    EXPECT_EQ(quit, 1);
    panel.ShowManualInstall(false);
    EXPECT_TRUE(panel.GetProgressBar().isVisible());
    EXPECT_FALSE(panel.GetLaunchInstallerButton().isVisible());
    EXPECT_FALSE(panel.GetQuitButton().isVisible());
}

TEST(UpdaterLookAndFeel, ProgressBarIsFilledInProportionAndOnlyWithItsTwoColours)
{
    Updater::UpdaterLookAndFeel lookAndFeel;
    double value = 0;
    juce::ProgressBar bar(value);
    bar.setLookAndFeel(&lookAndFeel);
    const juce::Colour background = bar.findColour(juce::ProgressBar::backgroundColourId);
    const juce::Colour foreground = bar.findColour(juce::ProgressBar::foregroundColourId);
    EXPECT_EQ(foreground, juce::Colours::lightblue);
    // Progress outside 0 to 1 is clamped and NaN counts as empty. A fraction of a column is cut
    // off: 0.257 of 100 columns fills 25, not 26.
    struct Case
    {
        double progress;
        int filled;  // columns of foreground out of 100
    } cases[] = {{-1.0, 0}, {1.5, 100}, {std::numeric_limits<double>::quiet_NaN(), 0}, {0.5, 50}, {0.257, 25}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.progress);
        juce::Image image(juce::Image::ARGB, 100, 20, true);
        {
            juce::Graphics g(image);
            lookAndFeel.drawProgressBar(g, bar, 100, 20, c.progress, {});
        }
        for (int x = 0; x < 100; ++x)
            for (int y = 0; y < 20; y += 7)
                ASSERT_EQ(image.getPixelAt(x, y), x < c.filled ? foreground : background) << x << "," << y;
    }
    // The bar borrows the look and feel without owning it, so the pointer is taken back before the
    // two objects go away.
    bar.setLookAndFeel(nullptr);
}

TEST(UpdaterCommandLine, Table)
{
    // A bare "--" ends the options; what follows becomes the relaunch arguments, wrapped in double
    // quotes unless they already start with one. A rejected SKU is still reported in `sku`, with
    // `valid` false, and the last of two SKUs wins.
    struct Case
    {
        std::vector<std::string> args;
        bool valid;
        std::string sku;
        std::vector<std::string> relaunch;
    } cases[] = {
        {{}, false, "", {}},
        {{"--product-sku"}, false, "", {}},
        {{"--product-sku", ""}, false, "", {}},
        {{"--product-sku", "../etc"}, false, "../etc", {}},
        {{"--product-sku", "a/b"}, false, "a/b", {}},
        {{"-v", "--product-sku", "TAV", "extra"}, true, "TAV", {}},
        {{"--product-sku", "ONE", "--product-sku", "TWO"}, true, "TWO", {}},
        {{"--", "--product-sku", "TAV"}, false, "", {"\"--product-sku\"", "\"TAV\""}},
        {{"--product-sku", "TAV", "--", "/opt/Tavrin", "X", "", "\"q\"", "\""},
         true,
         "TAV",
         {"\"/opt/Tavrin\"", "\"X\"", "\"\"", "\"q\"", "\""}},
    };
    for (const auto& c : cases)
    {
        const Updater::CommandLine line = Updater::ParseCommandLine(c.args);
        EXPECT_EQ(line.valid, c.valid) << testing::PrintToString(c.args);
        EXPECT_EQ(line.sku, c.sku) << testing::PrintToString(c.args);
        EXPECT_EQ(line.relaunch, c.relaunch) << testing::PrintToString(c.args);
    }
    // RelaunchPath takes the wrapping off again; a lone quote has no partner and gives an empty
    // path.
    EXPECT_EQ(Updater::RelaunchPath("\"/opt/Tavrin\""), "/opt/Tavrin");
    EXPECT_EQ(Updater::RelaunchPath("\""), "");
    EXPECT_EQ(Updater::RelaunchPath("\"\""), "");
}
