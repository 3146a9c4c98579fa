// The name row of the multi-part save panel, built in code as its panel builds it: the lines
// it shows, its layout, the LED resetting the name, Return and Escape, the character limit.

#include "GuiTestSupport.h"
#include "WidgetHarness.h"
#include "Preset/ChangeNameComponent.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Velmara::JuceVelmaraLib;
using namespace Velmara::JuceVelmaraLib::DeclarativeUI;
using namespace tavrin::test;

namespace
{
using Strings = std::vector<std::string>;

// A row of 300 x 60 whose LED images come from the fixture resource folder.
struct RowFixture
{
    explicit RowFixture(std::string const& initial = "Pad_1", int maxChars = 32)
        : row("Save_0", "Pad", initial, "Save Preset Pad on group 1 as...", maxChars)
    {
        row.setSize(300, 60);
        PumpMessages(20);  // the initial text's change message
    }

    // The LED clicked as the user clicks it: it toggles itself, then tells its listeners.
    void ClickLed()
    {
        row.mLed.SetToggleState(!row.mLed.GetToggleState());
        row.onSmartComponentClicked(&row.mLed, juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(),
                                                                {}, juce::ModifierKeys(), 0.0f, 0.0f, 0.0f, 0.0f,
                                                                0.0f, &row.mLed, &row.mLed, juce::Time(), {},
                                                                juce::Time(), 1, false));
    }

    ChangeNameComponent row;
};
}  // namespace

TEST(ChangeNameComponent, LinesFollowTheLedAndTheComment)
{
    struct Row
    {
        const char* what;
        bool ledOn;
        const char* comment;
        int lines;
    };
    const Row rows[] = {{"fresh", true, "", 2},
                        {"with a comment", true, "Please enter a name for this config", 3},
                        {"LED off", false, "", 1},
                        {"LED off with a warning", false, "WARNING : Save will overwrite preset Pad", 2}};
    for (Row const& r : rows)
    {
        SCOPED_TRACE(r.what);
        RowFixture f;
        if (!r.ledOn)
            f.ClickLed();
        f.row.mComment.mText = r.comment;
        EXPECT_EQ(f.row.GetNbLinesDisplayed(), r.lines);
        EXPECT_EQ(f.row.mEditor.isVisible(), r.ledOn);
    }
}

TEST(ChangeNameComponent, ARowOfSixtyPixelsGivesLinesOfThirty)
{
    RowFixture f;
    f.row.resized();
    EXPECT_EQ(f.row.mLed.getBounds(), juce::Rectangle<int>(0, 7, 16, 16));  // the fixture LED, centred on line 1
    EXPECT_EQ(f.row.mLabel.getBounds(), juce::Rectangle<int>(16, 0, 300, 30));
    EXPECT_EQ(f.row.mEditor.getBounds(), juce::Rectangle<int>(0, 30, 300, 30));
    EXPECT_EQ(f.row.mComment.getHeight(), 0);
    EXPECT_EQ(f.row.mComment.getY(), 60);
    EXPECT_EQ(f.row.mLabel.mText, "Save Preset Pad on group 1 as...");
    EXPECT_EQ(f.row.mComment.mTextColour, juce::Colours::red);
    EXPECT_EQ(f.row.mLed.GetOn().second.getPixelAt(8, 8).getARGB(), fixture::kLedOn);
    EXPECT_EQ(f.row.mLed.GetOff().second.getPixelAt(8, 8).getARGB(), fixture::kLedOff);

    // With a comment the three lines share the height.
    f.row.mComment.mText = "Please enter a name for this config";
    f.row.setSize(300, 90);
    EXPECT_EQ(f.row.mEditor.getBounds(), juce::Rectangle<int>(0, 30, 300, 30));
    EXPECT_EQ(f.row.mComment.getBounds(), juce::Rectangle<int>(0, 60, 300, 30));
}

TEST(ChangeNameComponent, LedOffPutsThePresentNameBackAndTells)
{
    RowFixture f;
    WidgetProbe probe(f.row);
    ASSERT_TRUE(probe.ListenString(ChangeNameComponent::sSignal_ChangeName_StateChanged));
    f.row.mEditor.setText("Typed", false);

    f.ClickLed();
    EXPECT_FALSE(f.row.IsLedOn());
    EXPECT_EQ(f.row.GetNewName(), "Pad");
    EXPECT_FALSE(f.row.mEditor.isEnabled());
    EXPECT_EQ(probe.Count("ChangeName_StateChanged Save_0"), 1);
    EXPECT_EQ(f.row.mEditor.getHeight(), 0);

    // On again: the editor shows the present name, ready to be changed.
    f.ClickLed();
    EXPECT_TRUE(f.row.mEditor.isVisible());
    EXPECT_TRUE(f.row.mEditor.isEnabled());
    EXPECT_EQ(f.row.GetNewName(), "Pad");
    EXPECT_GE(probe.Count("ChangeName_StateChanged Save_0"), 2);
}

TEST(ChangeNameComponent, ReturnEscapeAndTypingTell)
{
    struct Row
    {
        const char* what;
        juce::KeyPress key;
    };
    const Row rows[] = {{"Return", juce::KeyPress(juce::KeyPress::returnKey)},
                        {"Escape", juce::KeyPress(juce::KeyPress::escapeKey)},
                        {"a typed letter", juce::KeyPress('x', juce::ModifierKeys(), 'x')}};
    for (Row const& r : rows)
    {
        SCOPED_TRACE(r.what);
        RowFixture f;
        WidgetProbe probe(f.row);
        ASSERT_TRUE(probe.ListenString(ChangeNameComponent::sSignal_ChangeName_StateChanged));
        EXPECT_TRUE(SendKey(f.row.mEditor, r.key));
        EXPECT_TRUE(PumpUntil([&] { return probe.Count("ChangeName_StateChanged Save_0") == 1; }, 2000));
    }
}

TEST(ChangeNameComponent, TheEditorTakesNoMoreThanTheLimit)
{
    RowFixture f("", 4);
    f.row.mEditor.insertTextAtCaret("abcdefgh");
    EXPECT_EQ(f.row.GetNewName(), "abcd");
    f.row.mEditor.insertTextAtCaret("z");
    EXPECT_EQ(f.row.GetNewName(), "abcd");
}
