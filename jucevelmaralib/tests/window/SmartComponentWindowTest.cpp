/*
 * Builds a small component tree from layout attributes, shows it in a real X11 window and checks
 * colours read back from that window. Images are written to disk first, the XML snippet then gives
 * the components their geometry and look, and AddChild hangs the children under the root. Painting
 * and hovering happen in the message loop, so the checks wait in PumpUntil instead of reading
 * once. The children must be added in order, because the label takes its place from the panel
 * before it.
 */
#include "DeclarativeUI/SmartComponent.h"
#include "DeclarativeUI/VelmaraImageManager.h"
#include "GuiTestSupport.h"
#include "PathUtils.h"
#include "TestSupport.h"
#include "XmlSnippet.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

using namespace Velmara;
using namespace Velmara::JuceVelmaraLib::DeclarativeUI;
using tavrin::test::XmlSnippet;

namespace
{
// Pumps the message loop until `condition` holds (at most about five seconds).
bool PumpUntil(const std::function<bool()>& condition)
{
    // 100 slices of 50 ms make up the five seconds; a condition that already holds returns without
    // pumping.
    for (int i = 0; i < 100; ++i)
    {
        if (condition())
            return true;
        juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    }
    // One more look, so that what the last slice brought about still counts.
    return condition();
}

// A tree placed from layout attributes, each child as the layout builder places it: added,
// attributes read, then recorded.
SmartComponent* AddChild(SmartComponent& parent, const std::string& name, XmlNode const* element,
                         const SShared& shared)
{
    auto* child = new SmartComponent(name);
    parent.addAndMakeVisible(child);
    SmartComponent::GetSmartComponentAttribute(element, *child, shared);
    // A non-fatal check, since the ASSERT macros of gtest need a function returning void and this
    // one returns the child.
    EXPECT_TRUE(parent.AddChildInMap(child));
    return child;
}
}  // namespace

TEST(SmartComponentWindow, HoveredTreeOnScreen)
{
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs an X display (tools/xvfb-test.sh)";
    tavrin::test::InstallNonFatalXErrorHandler();
    CSingleton<VelmaraImageManager>::destroyInstance();
    const std::filesystem::path resources = GetFolder(GetDyLibFullPath()) + "/resources";
    // The random number keeps runs apart and gives the test a folder of its own to remove at the
    // end.
    const std::string folder = "bitmap/window-" + std::to_string(std::random_device()()) + "/";
    ASSERT_TRUE(tavrin::test::WriteSolidPng(resources / folder / "bg.png", 8, 8, juce::Colour(0xff2060c0)));
    ASSERT_TRUE(tavrin::test::WriteSolidPng(resources / folder / "hover.png", 8, 8, juce::Colour(0xffe08020)));

    // The elements are siblings here; the tree comes from the AddChild calls, not from nesting in
    // the XML.
    XmlSnippet layout("<root x='0' y='0' w='240' h='140' bg-color='ff202020'/>"
                      "<panel x='20' y='20' w='120' h='60' bg-image='DIRbg.png' bg-image-hover='DIRhover.png'"
                      " border-color='ffffffff'/>"
                      "<label offset-y='10' h='30' bg-color='ff30a030' text='Smart label' text-color='white'"
                      " fontsize='16' bold='1' uppercase='1' rounded-corners-size='8'/>"
                      "<badge x='PXE+20' y='PYB' w='FILL-20' h='30' bg-color='ffa03030'"
                      " fg-color='40ffffff' text='fg' text-color='black'/>");
    SShared shared;
    ResetGeometryMacros(shared);
    // The folder name ends in a slash, so with the number 42 DIRbg.png stands for
    // bitmap/window-42/bg.png.
    shared.mStringConstants["DIR"] = folder;

    SmartComponent root(SmartComponent::sRootWindowName);
    SmartComponent::GetSmartComponentAttribute(layout.find("root"), root, shared);
    root.setTopLeftPosition(40, 40);
    SmartComponent* panel = AddChild(root, "panel", layout.find("panel"), shared);
    SmartComponent* label = AddChild(root, "label", layout.find("label"), shared);
    AddChild(root, "badge", layout.find("badge"), shared);
    // The label gives no x, y or w: it keeps the panel's 20 and 120 and starts at 20 + 60 + 10 =
    // 90.
    EXPECT_EQ(label->getBounds(), juce::Rectangle<int>(20, 90, 120, 30));

    // Set before addToDesktop, which reads the flag when it chooses the window style.
    root.setOpaque(true);
    root.addToDesktop(juce::ComponentPeer::windowIsTemporary);
    root.setVisible(true);
    juce::ComponentPeer* peer = root.getPeer();
    ASSERT_NE(peer, nullptr);
    const auto window = reinterpret_cast<unsigned long>(peer->getNativeHandle());
    auto pixel = [&](int x, int y) { return tavrin::test::ReadX11WindowPixel(window, x, y); };
    ASSERT_TRUE(PumpUntil([&] { return pixel(60, 50) == 0x2060c0; })) << std::hex << pixel(60, 50);

    // The pointer over the panel, as a user moves it: the hover image replaces the background.
    const juce::Point<int> over = panel->localPointToGlobal(juce::Point<int>(60, 30));
    // Panel point (60, 30) is (80, 50) in the root; the pixel tested next lies 20 to its left,
    // still inside the panel.
    ASSERT_TRUE(tavrin::test::MoveX11Pointer(over.x, over.y));
    EXPECT_TRUE(PumpUntil([&] { return panel->isMouseOver(false) && pixel(60, 50) == 0xe08020; }))
        << std::hex << pixel(60, 50);

    std::vector<unsigned long> pixels;
    ASSERT_TRUE(PumpUntil([&] {
        pixels = tavrin::test::ReadX11WindowImage(window, root.getWidth(), root.getHeight());
        return !pixels.empty();
    }));
    juce::Image shot(juce::Image::RGB, root.getWidth(), root.getHeight(), true);
    // The pixels come row by row, so (x, y) is at y * width + x; the alpha byte is set here to
    // make them opaque.
    for (int y = 0; y < root.getHeight(); ++y)
        for (int x = 0; x < root.getWidth(); ++x)
            shot.setPixelAt(x, y, juce::Colour(static_cast<juce::uint32>(0xff000000 | pixels[y * root.getWidth() + x])));
    const std::string png = tavrin::test::SavePngArtefact(shot, "smartcomponent-hover");
    EXPECT_FALSE(png.empty());
    std::cout << "screenshot: " << png << std::endl;

    EXPECT_EQ(shot.getPixelAt(5, 5).getARGB() & 0xffffff, 0x202020u);      // root background
    EXPECT_EQ(shot.getPixelAt(20, 20).getARGB() & 0xffffff, 0xffffffu);    // panel border
    EXPECT_EQ(shot.getPixelAt(80, 50).getARGB() & 0xffffff, 0xe08020u);    // hover image
    // Two rows below the label's top edge but 60 columns in, well past the 8 pixel corner.
    EXPECT_EQ(shot.getPixelAt(80, 92).getARGB() & 0xffffff, 0x30a030u);    // label, inside its corners
    EXPECT_NE(shot.getPixelAt(20, 90).getARGB() & 0xffffff, 0x30a030u);    // rounded corner
    const juce::Colour badge = shot.getPixelAt(200, 95);                   // red under a white veil
    // White at alpha 0x40 is about a quarter: red goes from 160 to about 184 and green from 48 to
    // about 100.
    EXPECT_GT(badge.getRed(), 0xa0);
    EXPECT_GT(badge.getGreen(), 0x30);

    root.removeFromDesktop();
    CSingleton<VelmaraImageManager>::destroyInstance();
    std::filesystem::remove_all(resources / folder);
}
