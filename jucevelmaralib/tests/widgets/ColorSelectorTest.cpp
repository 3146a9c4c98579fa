// The colour designer from the shared element "color_selector": its window, entries and
// keys, every edit written to "color.txt" on the desktop (never through a link), the
// "ColorChanged" signal, closing, and a screenshot.

#include "WidgetHarness.h"
#include "widgets/ColorSelector.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

using namespace Velmara::JuceVelmaraLib;
using namespace Velmara::JuceVelmaraLib::DeclarativeUI;
using namespace tavrin::test;

namespace
{
// HOME in a temporary folder with a Desktop, restored when destroyed.
class TemporaryHome
{
public:
    // Creates the Desktop folder before HOME points to its parent, so code that looks up the path
    // finds it ready. The change affects the whole process, so tests declare this object ahead of
    // the designer.
    TemporaryHome()
    {
        // getenv gives null when HOME is not set; mPrevious then stays empty.
        if (const char* home = std::getenv("HOME"))
            mPrevious = home;
        std::filesystem::create_directories(Desktop());
        setenv("HOME", mDir.str().c_str(), 1);
    }
    ~TemporaryHome()
    {
        // An empty mPrevious stands for no HOME, so the variable is removed and not set to an
        // empty string.
        if (mPrevious.empty())
            unsetenv("HOME");
        else
            setenv("HOME", mPrevious.c_str(), 1);
    }
    std::filesystem::path Desktop() const { return mDir.path() / "Desktop"; }

private:
    // Destroyed after the destructor's body has run, so HOME is put back before the folder goes.
    TempDir mDir;
    std::string mPrevious;
};

// The designer is a window of its own and not a child of the layout's root, so it is looked up
// among JUCE's top-level components. Returns the first match, or null when none is open.
ColorSelector* FindDesigner()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* selector = dynamic_cast<ColorSelector*>(desktop.getComponent(i)))
            return selector;
    return nullptr;
}

// Members are initialised in order of declaration: the layout needs the model, and the search for
// the window works only once the layout has opened it.
struct Designer
{
    FakeParameterModel model;
    LayoutFragment layout{"", model, {240, 120, "<sharedcomponents><color_selector/></sharedcomponents>", false}};
    ColorSelector* selector = FindDesigner();
};

// A colour picked as the user does: the selector's sliders and its change message go through
// the message loop.
void Pick(ColorSelector& selector, juce::Colour colour, int const& updates)
{
    // The parameter is a reference to the live counter, so the wait can see it grow past this
    // copy.
    const int before = updates;
    selector.GetSelector().setCurrentColour(colour, juce::sendNotificationAsync);
    PumpUntil([&] { return updates > before; }, 2000);
    // Gives a second, unwanted update time to arrive, so that a test expecting exactly one would
    // notice it.
    PumpMessages(20);
}

// Receives the colour change through its overridden slot and counts the calls.
struct ColourCounter : SmartComponent
{
    ColourCounter() : SmartComponent("Counter") {}
    void UpdateOnColorChanged() override { ++updates; }
    int updates = 0;
};
}  // namespace

TEST(ColorSelector, SharedElementOpensTheDesigner)
{
    Designer designer;
    ASSERT_TRUE(designer.layout.Built());
    ASSERT_NE(designer.selector, nullptr);
    ColorSelector& selector = *designer.selector;
    EXPECT_TRUE(selector.isVisible());
    EXPECT_EQ(selector.getWidth(), 400);
    EXPECT_EQ(selector.getHeight(), 200);
    EXPECT_EQ(selector.getName(), "Color Selector : MyColor");
    ASSERT_EQ(selector.GetEntries().size(), 1u);
    EXPECT_EQ(selector.GetEntries()[0].second, "MyColor");
    EXPECT_EQ(selector.GetEntries()[0].first, juce::Colours::red);
    EXPECT_EQ(selector.GetCurrent(), 0);
    EXPECT_EQ(selector.GetSelector().getCurrentColour(), juce::Colours::red);
    EXPECT_EQ(selector.getContentComponent(), &selector.GetSelector());
    PumpMessages(100);
    EXPECT_FALSE(ScreenshotOnScreen(selector, "color-selector").empty());

    // Closing hides the window without deleting it, so the selector may still be asked for its
    // visibility.
    selector.closeButtonPressed();
    EXPECT_FALSE(selector.isVisible());
}

TEST(ColorSelector, EveryEditRewritesColorTxt)
{
    TemporaryHome home;
    Designer designer;
    ASSERT_NE(designer.selector, nullptr);
    ColorSelector& selector = *designer.selector;
    // The second argument makes "Panel" the current entry, the one a picked colour goes to.
    selector.SetEntries({{juce::Colours::red, "MyColor"}, {juce::Colour(0x80102030), "Panel"}}, 1);
    ColourCounter counter;
    SignalConnector connector(&selector, &counter);
    ASSERT_TRUE(connector.Connect(ColorSelector::sSignal_ColorChanged, SmartComponent::sSlot_UpdateOnColorChanged));

    Pick(selector, juce::Colour(0xff00ff00), counter.updates);
    const std::filesystem::path file = home.Desktop() / "color.txt";
    EXPECT_EQ(ColorSelector::ColorFilePath(), file.string());
    // Each line is the name and the colour as aarrggbb. Panel's 80102030 has become ff00ff00,
    // while MyColor, not current, keeps its red.
    EXPECT_EQ(ReadFile(file), "MyColor : ffff0000\nPanel : ff00ff00\n");
    EXPECT_EQ(counter.updates, 1);
    // A shorter text replaces the whole file.
    selector.SetEntries({{juce::Colour(0x01020304), "A"}}, -1);
    // With -1 as current no entry takes the white, yet the file is still written and the signal
    // still sent.
    Pick(selector, juce::Colours::white, counter.updates);
    // The leading zero of 01020304 is dropped, which leaves seven digits.
    EXPECT_EQ(ReadFile(file), "A : 1020304\n");  // as juce::Colour::toString writes it
    EXPECT_EQ(counter.updates, 2);
}

TEST(ColorSelector, ALinkAtTheFilePathIsLeftAlone)
{
    TemporaryHome home;
    Designer designer;
    ASSERT_NE(designer.selector, nullptr);
    const std::filesystem::path elsewhere = home.Desktop().parent_path() / "precious.txt";
    WriteFile(elsewhere, "keep me\n");
    const std::filesystem::path file = home.Desktop() / "color.txt";
    // Placed before the first save, so the designer finds a link where it wants to write.
    std::filesystem::create_symlink(elsewhere, file);
    WidgetLog log;
    EXPECT_FALSE(designer.selector->SaveColorInFile());
    // Repeats the attempt through an edit. No counter is connected here, so the test waits a fixed
    // time instead of using Pick.
    designer.selector->GetSelector().setCurrentColour(juce::Colours::blue, juce::sendNotificationAsync);
    PumpMessages(100);
    EXPECT_EQ(ReadFile(elsewhere), "keep me\n");
    // The link must neither be followed nor replaced by a plain file.
    EXPECT_TRUE(std::filesystem::is_symlink(file));
    EXPECT_TRUE(log.Contains("Cannot open " + file.string()));
}

TEST(ColorSelector, KeysStepThroughTheEntries)
{
    Designer designer;
    ASSERT_NE(designer.selector, nullptr);
    ColorSelector& selector = *designer.selector;
    struct Row
    {
        int entries;
        int from;
        bool backspace;
        int to;
    };
    // Backspace steps down and the other key up, wrapping at both ends: of three entries, 0 goes
    // down to 2 and 2 goes up to 0. A single entry stays at 0 either way.
    const Row rows[] = {{3, 0, true, 2}, {3, 2, false, 0}, {3, 1, false, 2}, {3, 1, true, 0}, {1, 0, true, 0},
                        {1, 0, false, 0}};
    const juce::Colour colours[] = {juce::Colours::red, juce::Colours::green, juce::Colours::blue};
    const char* const names[] = {"Zero", "One", "Two"};
    for (Row const& row : rows)
    {
        std::vector<ColorSelector::Entry> entries;
        for (int i = 0; i < row.entries; ++i)
            entries.push_back({colours[i], names[i]});
        selector.SetEntries(entries, row.from);
        // Exactly one of the two flags is set, so each row tests one direction.
        selector.StepForKeys(row.backspace, !row.backspace);
        EXPECT_EQ(selector.GetCurrent(), row.to) << row.entries << " " << row.from;
        EXPECT_EQ(selector.getName(), juce::String("Color Selector : ") + names[row.to]);
        EXPECT_EQ(selector.GetSelector().getCurrentColour(), colours[row.to]);
    }
    selector.SetEntries({}, 0);
    selector.StepForKeys(true, false);
    // With no entries the requested index 0 becomes -1, and stepping leaves it there.
    EXPECT_EQ(selector.GetCurrent(), -1);
    EXPECT_TRUE(selector.keyStateChanged(true));  // always used
}

// The component given to the constructor is told of changes without a SignalConnector. It is
// declared before the selector, so it outlives it.
TEST(ColorSelector, LinkedComponentFollowsColourChanges)
{
    TemporaryHome home;
    ColourCounter counter;
    ColorSelector selector(&counter);
    selector.SetEntries({{juce::Colours::red, "MyColor"}}, 0);
    Pick(selector, juce::Colours::green, counter.updates);
    EXPECT_EQ(counter.updates, 1);
    EXPECT_EQ(selector.GetEntries()[0].first, juce::Colours::green);
}
