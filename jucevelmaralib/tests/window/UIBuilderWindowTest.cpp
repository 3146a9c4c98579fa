// A layout of the plain component elements built by the layout builder into a real window
// under Xvfb; the window is read back and saved as a PNG under the build tree.

#include "DeclarativeUI/IParameterController.h"
#include "DeclarativeUI/SmartComponent.h"
#include "DeclarativeUI/UIBuilder.h"
#include "GuiTestSupport.h"
#include "Resources.h"
#include "TestSupport.h"
#include "VLookAndFeel.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <filesystem>

using namespace Velmara;
using namespace Velmara::JuceVelmaraLib;
using namespace Velmara::JuceVelmaraLib::DeclarativeUI;

namespace
{
// Makes UIBuilder usable without a plug-in behind it, by supplying the controller hook the test
// needs to compile and run.
class PlainBuilder : public UIBuilder
{
public:
    using UIBuilder::UIBuilder;
    IParameterController* CreateParameterController(unsigned, SmartComponent*, IViewControlled*) const override
    {
        // The two layouts below bind no parameter, so there is nothing for a controller to do.
        return nullptr;
    }
};

// ROW is replaced by 0 to 3, the end included, giving Swatch0 to Swatch3 at x = 10, 85, 160 and
// 235. With a width of 60 the last one ends at 295, inside the 320 of the root. The badge has no
// size of its own, so its image must supply it.
const char* const kLayout = R"(<rootnode>
  <constants>
    <double name="GAP" value="10"/>
    <string name="ROW" value="0"/>
  </constants>
  <sharedcomponents>
    <predefined-style title="swatch" w="60" h="40" border-color="ffffffff"/>
  </sharedcomponents>
  <components x="0" y="0" w="320" h="200" bg-color="ff202830">
    <label title="Title" x="GAP" y="GAP" w="300" h="24" text="Tavrin layout" text-color="ffffe080" fontsize="18"/>
    <array>
      <replace src="ROW" from="0" to="3"/>
      <components>
        <smartcomponent title="SwatchROW" x="GAP + ROW*75" y="50" predefined-style="swatch" bg-color="ff3080c0"/>
      </components>
    </array>
    <smartcomponent title="Badge" x="270" y="8" bg-image="img/badge.png"/>
    <xmlfile_component title="Panel" filename="panel.xml"/>
  </components>
</rootnode>)";

// Included through xmlfile_component under the name panel.xml. It covers x 10 to 310 and y 110 to
// 190, clear of the swatches, which end at y = 90.
const char* const kPanel = R"(<rootnode>
  <components x="10" y="110" w="300" h="80" bg-color="ff60a040" rounded-corners-size="12">
    <label title="PanelText" x="0" y="0" w="FILL" h="FILL" text="included panel" text-color="ff000000"/>
  </components>
</rootnode>)";
}  // namespace

TEST(UIBuilderWindow, FixtureLayoutOnScreen)
{
    ASSERT_NE(std::getenv("DISPLAY"), nullptr);
    tavrin::test::TempDir dir;
    tavrin::test::WriteFile(dir.path() / "main_gui.xml", kLayout);
    tavrin::test::WriteFile(dir.path() / "panel.xml", kPanel);
    // A 32x32 badge image, found relative to the current folder.
    ASSERT_TRUE(tavrin::test::WriteSolidPng(dir.path() / "img/badge.png", 32, 32, juce::Colour(0xffe07020)));
    // The current folder belongs to the whole process, so it is kept here and put back once the
    // tree is built; the resources folder is treated the same way.
    const std::filesystem::path previousFolder = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    const std::string previous = Resources::getInstance()->GetResourcesFolder();
    Resources::getInstance()->SetResourcesFolder(dir.str());

    SmartComponent root(SmartComponent::sRootWindowName);
    {
        // The builder ends with this block while root lives on, so the window checks below also
        // show that the components can be drawn without it.
        PlainBuilder builder(nullptr, &root);
        builder.SetWriteUiState(false);
        ASSERT_TRUE(builder.BuildUI(dir.str() + "/main_gui.xml"));
        // The last swatch exists only if the array's upper bound is included.
        EXPECT_NE(builder.GetComponent("Swatch3"), nullptr);
        EXPECT_NE(builder.GetComponent("PanelText"), nullptr);
        // Fatal, because the next check dereferences the result.
        ASSERT_NE(builder.GetComponent("Badge"), nullptr);
        EXPECT_EQ(builder.GetComponent("Badge")->getBounds(), juce::Rectangle<int>(270, 8, 32, 32));
    }
    Resources::getInstance()->SetResourcesFolder(previous);
    std::filesystem::current_path(previousFolder);
    // The root takes its bounds from the components element; they are checked before the window is
    // moved to (40, 40).
    ASSERT_EQ(root.getBounds(), juce::Rectangle<int>(0, 0, 320, 200));

    root.setOpaque(true);
    root.addToDesktop(juce::ComponentPeer::windowIsTemporary);
    root.setTopLeftPosition(40, 40);
    root.setVisible(true);
    auto* peer = root.getPeer();
    ASSERT_NE(peer, nullptr);
    const auto window = reinterpret_cast<unsigned long>(peer->getNativeHandle());
    // -1 matches no colour, so the loop runs at least once; it ends at the first match or after
    // about five seconds.
    long swatch = -1;
    for (int i = 0; i < 100 && swatch != 0x3080c0; ++i)
    {
        root.repaint();
        juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
        // (40, 70) is the centre of the first swatch, which starts at (10, 50) and measures 60 by
        // 40.
        swatch = tavrin::test::ReadX11WindowPixel(window, 40, 70);
    }
    EXPECT_EQ(swatch, 0x3080c0);                                           // first swatch, from the array
    // Left of the panel and between the swatches and the panel, where no child covers the root.
    EXPECT_EQ(tavrin::test::ReadX11WindowPixel(window, 5, 100), 0x202830);  // the root's own colour
    EXPECT_EQ(tavrin::test::ReadX11WindowPixel(window, 200, 180), 0x60a040);  // the included panel
    // The centre of the badge: 270 + 16 and 8 + 16.
    EXPECT_EQ(tavrin::test::ReadX11WindowPixel(window, 286, 24), 0xe07020);   // the badge image

    // The picture is drawn afresh from the components, not copied from the X window; the pixel
    // checks above are what test the window.
    const juce::Image shot = root.createComponentSnapshot(root.getLocalBounds());
    EXPECT_NE(tavrin::test::SavePngArtefact(shot, "uibuilder-layout"), "");
    root.removeFromDesktop();
    CSingleton<VLookAndFeel>::destroyInstance();
}
