// The console host opens the fixture's editor (the plug-in's editor view) through JUCE's VST3
// hosting, which offers its own run loop on Linux, and closes it again.
#include "Vst3TestSupport.h"

#include <gtest/gtest.h>

TEST(ConsoleHostEditor, OpensAndClosesTheEditorThreeTimes)
{
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs an X display";
    tavrin::test::TempDir dir;
    const auto run = tavrin::test::RunHost("'" + tavrin::test::kFixtureBundle + "' --out '"
                                           + (dir.path() / "out.wav").string() + "' --editor 3");
    EXPECT_EQ(run.status, 0) << run.output;
    for (int cycle = 1; cycle <= 3; ++cycle)
    {
        const std::string n = std::to_string(cycle);
        // The fixture paints its view's root 0x00c000: the view is embedded and JUCE's messages run.
        EXPECT_NE(run.output.find("editor " + n + ": opened 320x200, pixel 00c000"), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("editor " + n + ": closed"), std::string::npos) << run.output;
    }
    EXPECT_NE(run.output.find("result: ok"), std::string::npos) << run.output;
}
