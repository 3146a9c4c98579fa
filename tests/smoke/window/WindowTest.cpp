/*
 * Opens a real X11 window, lets JUCE paint it and reads a pixel back from the X server to prove
 * the drawing arrived.
 */
#include "TestSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <gtest/gtest.h>

namespace
{
struct Green : juce::Component
{
    void paint(juce::Graphics& g) override { g.fillAll(juce::Colour(0xff00c000)); }
};
}  // namespace

TEST(WindowSmoke, OpensARealWindowAndReadsAPixelBack)
{
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs an X display (run under xvfb-run)";
    Green c;
    // Set before addToDesktop, which derives the window's transparency style from it.
    c.setOpaque(true);
    c.setBounds(10, 10, 120, 80);
    c.addToDesktop(juce::ComponentPeer::windowIsTemporary);
    c.setVisible(true);
    auto* peer = c.getPeer();
    ASSERT_NE(peer, nullptr);
    const auto window = reinterpret_cast<unsigned long>(peer->getNativeHandle());

    long pixel = -1;
    // Painting is asynchronous, so this polls up to 100 times 50 ms, about 5 s, and stops at the
    // first green pixel.
    for (int i = 0; i < 100 && pixel != 0x00c000; ++i)
    {
        c.repaint();
        juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
        pixel = tavrin::test::ReadX11WindowPixel(window, 60, 40);
    }
    EXPECT_EQ(pixel, 0x00c000);
    c.removeFromDesktop();
}
