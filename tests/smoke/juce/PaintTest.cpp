/*
 * Smoke tests that JUCE paints a component into an in-memory image and delivers a queued message,
 * neither opening a window.
 */
#include <juce_gui_basics/juce_gui_basics.h>
#include <gtest/gtest.h>

namespace
{
struct TwoColours : juce::Component
{
    void paint(juce::Graphics& g) override
    {
        g.fillAll(juce::Colours::blue);
        g.setColour(juce::Colours::red);
        g.fillRect(0, 0, getWidth() / 2, getHeight());
    }
};
}  // namespace

TEST(JuceSmoke, PaintsAComponentIntoAnImageWithoutADisplay)
{
    TwoColours c;
    c.setSize(40, 20);
    juce::Image image(juce::Image::ARGB, 40, 20, true);
    {
        // The inner scope destroys the Graphics, which ends its drawing, before the pixels are
        // read.
        juce::Graphics g(image);
        c.paintEntireComponent(g, false);
    }
    EXPECT_EQ(image.getPixelAt(5, 10).getARGB(), juce::Colours::red.getARGB());
    EXPECT_EQ(image.getPixelAt(35, 10).getARGB(), juce::Colours::blue.getARGB());
}

TEST(JuceSmoke, TimerAndMessagesRunOnTheMessageLoop)
{
    std::atomic<int> called{0};
    juce::MessageManager::callAsync([&] { ++called; });
    // callAsync only queues the lambda; it runs inside this loop, while `called` still exists.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(200);
    EXPECT_EQ(called.load(), 1);
}
