// The about panel as the layout makes it: the build's texts in its children, a missing child,
// a click outside it closes it, OpenAboutBox through the builder, and a screenshot.

#include "DeclarativeUI/AboutPanel.h"
#include "WidgetHarness.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

using namespace Velmara::JuceVelmaraLib;
using namespace Velmara::JuceVelmaraLib::DeclarativeUI;
using namespace tavrin::test;

namespace
{
// Builds a small layout with an about panel and checks how the panel fills its labels, opens and
// closes. Label and Panel assemble the XML, LayoutFragment turns it into components, and the tests
// look these up by title, so the titles must stay in step with those the panel fills in. Opening
// goes through the builder's OpenAboutBox, closing through a simulated click outside the panel.
std::string Label(std::string const& title, int y)
{
    return "<label title='" + title + "' x='5' y='" + std::to_string(y) +
           "' w='190' h='16' text-color='ffffffff' text-justify='left'/>";
}

// Under covers 240 x 120 behind the 200 x 90 panel, which leaves an area outside the panel to
// click on. Centring gives the position (240 - 200) / 2 = 20 and (120 - 90) / 2 = 15, in place of
// the 0, 0 written here.
std::string Panel(bool withArch)
{
    return "<label title='Under' x='0' y='0' w='240' h='120' bg-color='ff204060'/>"
           "<aboutpanel title='AboutPanel' x='0' y='0' w='200' h='90' bg-color='ff303040'>" +
           Label("AboutPanel_Version", 5) + Label("AboutPanel_Build", 25) +
           (withArch ? Label("AboutPanel_BuildArch", 45) : std::string()) + Label("AboutPanel_BuildTime", 65) +
           "</aboutpanel>";
}
}  // namespace

TEST(AboutPanel, ChildrenShowThisBuild)
{
    FakeParameterModel model;
    // Without the architecture label the panel must still build and fill the other three.
    for (bool withArch : {true, false})
    {
        LayoutFragment layout(Panel(withArch), model);
        ASSERT_TRUE(layout.Built()) << withArch;
        EXPECT_EQ(layout.Get<SmartComponent>("AboutPanel_Version").mText, "1.0.1.9");
        const std::string build = layout.Get<SmartComponent>("AboutPanel_Build").mText;
        // regex_match must cover the whole text, so extra characters around the seven digits fail.
        // A pattern is used because the text changes from build to build.
        EXPECT_TRUE(std::regex_match(build, std::regex("[0-9a-f]{7}|unknown"))) << build;
        const std::string time = layout.Get<SmartComponent>("AboutPanel_BuildTime").mText;
        EXPECT_TRUE(std::regex_match(time, std::regex("20[0-9]{6}-[0-9]{2}h[0-9]{2}m[0-9]{2}_9"))) << time;
        if (withArch)
        {
            EXPECT_EQ(layout.Get<SmartComponent>("AboutPanel_BuildArch").mText, "64");
        }
        else
        {
            EXPECT_EQ(layout.Find("AboutPanel_BuildArch"), nullptr);
        }
        // Centred in its parent like every overlay.
        EXPECT_EQ(layout.Get<AboutPanel>("AboutPanel").getPosition(), juce::Point<int>(20, 15));
    }
}

TEST(AboutPanel, OpenedByTheBuilderAndClosedByAClickOutside)
{
    FakeParameterModel model;
    LayoutFragment layout(Panel(true), model);
    ASSERT_TRUE(layout.Built());
    AboutPanel& panel = layout.Get<AboutPanel>("AboutPanel");
    // Closed first, so that its visibility below can come only from OpenAboutBox.
    panel.Close(std::string());
    ASSERT_FALSE(panel.isVisible());

    ScreenWindow window(layout.Root());
    layout.Builder().OpenAboutBox();
    EXPECT_TRUE(panel.isVisible());
    EXPECT_TRUE(panel.GetTransparentPanel().isVisible());
    PumpMessages(30);
    EXPECT_FALSE(window.Screenshot("aboutpanel").empty());

    // A click on the panel itself leaves it open; one outside closes it.
    window.Click(panel, {100, 85});
    EXPECT_TRUE(panel.isVisible());
    // (5, 5) lies outside the panel, which starts at (20, 15); the earlier click at (100, 85) was
    // inside it, below the last label, which ends at 65 + 16 = 81.
    window.Click(layout.Root(), {5, 5});
    EXPECT_FALSE(panel.isVisible());
    EXPECT_FALSE(panel.GetTransparentPanel().isVisible());
}

// A component of another type carries the title AboutPanel, so matching the title is not enough:
// it stays closed and the log says that no panel was found.
TEST(AboutPanel, OpenAboutBoxWithoutPanelIsLogged)
{
    FakeParameterModel model;
    WidgetLog log;
    LayoutFragment layout("<toplevel title='AboutPanel' x='0' y='0' w='50' h='50'/>", model);
    ASSERT_TRUE(layout.Built());
    SmartComponent& other = layout.Get<SmartComponent>("AboutPanel");
    other.Close(std::string());
    layout.Builder().OpenAboutBox();
    EXPECT_FALSE(other.isVisible());
    EXPECT_TRUE(log.Contains("No component called AboutPanel"));
}
