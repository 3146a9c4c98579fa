// The modal dialog body and the Ok-cancel dialog without a window: row and button geometry,
// the description and error display, collected values, the Ok checks and their order, and
// typing, Return and combo box changes.

#include "LogCapture.h"
#include "dialogs/DialogTexts.h"
#include "dialogs/OkCancelDialog.h"
#include "dialogs/VelmaraDialog.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Velmara::JuceVelmaraLib;
using tavrin::test::LogCapture;

namespace
{
const std::string kEmptyName = EditorTexts::kNameIsEmpty;
const std::string kCharacters = EditorTexts::kUseAlphanumericOnly;

// Runs the posted messages (the clicks that Return and Escape trigger).
void Pump()
{
    // Dispatches for 30 ms and does not stop at an empty queue, so messages posted by a handled
    // message run too. A posted click has no effect before this is called.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(30);
}

std::string Description(VelmaraDialog& dialog)
{
    return dialog.GetDescription().getText().toStdString();
}

bool OkEnabled(VelmaraDialog& dialog)
{
    return dialog.GetTextButton(OkCancelDialog::kOkIndex)->isEnabled();
}

void ClickOk(VelmaraDialog& dialog)
{
    // Calls the listener method itself, so the click is handled before this returns, and also
    // while Ok is disabled.
    dialog.buttonClicked(dialog.GetTextButton(OkCancelDialog::kOkIndex));
}

// An Ok-cancel dialog whose Ok callback counts its calls and answers `answer`.
struct Named
{
    int okCalls = 0;
    bool answer = true;
    // The callback captures this, so a Named must stay where it was built: the dialog of a copy
    // would count in the old object. The two fields come first because the callback uses them.
    OkCancelDialog dialog{"Save As", "Name the preset", [this](VelmaraDialog*) {
                              ++okCalls;
                              return answer;
                          }};
};
}  // namespace

// --- geometry ---

TEST(VelmaraDialogLayout, TextButtonsAreRightAlignedAndShrinkWhenTheyDoNotFit)
{
    struct Row
    {
        int buttons;
        int width;
        std::vector<int> xs;
    };
    // Each button takes its width plus a gap of 20, and the row ends at the right edge: two of 80
    // start at 400 - 2 x 100 = 200. Six do not fit at 100, so each gets 400 / 6 = 66, which leaves
    // a width of 46 and puts the remainder of 4 on the left.
    const Row rows[] = {
        {1, 80, {300}},
        {2, 80, {200, 300}},
        {4, 80, {0, 100, 200, 300}},
        {5, 60, {0, 80, 160, 240, 320}},  // 5 x 100 > 400: 400 / 5 - 20
        {6, 46, {4, 70, 136, 202, 268, 334}},
    };
    for (Row const& row : rows)
    {
        VelmaraDialog dialog("D", 400, 200, nullptr);
        for (int i = 0; i < row.buttons; ++i)
            dialog.AddTextButton("B" + juce::String(i), &VelmaraDialog::DoNothing);
        // Checked after the last one is added, because a new button moves the earlier ones: the
        // first stands at 300 alone and at 200 once there are two.
        for (int i = 0; i < row.buttons; ++i)
        {
            const juce::Rectangle<int> bounds = dialog.GetTextButton(i)->getBounds();
            // The row's y is the dialog's height less 27: 200 - 27 = 173.
            EXPECT_EQ(bounds, juce::Rectangle<int>(row.xs[static_cast<size_t>(i)], 173, row.width, 22))
                << row.buttons << " buttons, button " << i;
        }
    }
}

TEST(VelmaraDialogLayout, RowsStackBelowTheDescriptionBetweenThePaddings)
{
    VelmaraDialog dialog("D", 400, 300, nullptr);
    dialog.SetLabelDescription("", 40);
    // An empty text takes no room even with a height of 40, so the first row begins at 5 + 0 + 5 =
    // 10.
    EXPECT_EQ(dialog.GetDescription().getBounds(), juce::Rectangle<int>(10, 5, 0, 0));
    dialog.AddTextEntry("preset", "Preset", "Init", 24, 64, &VelmaraDialog::DoNothing);
    dialog.AddComboBox("bank", "Bank", std::set<std::string>{"User", "Drums"}, "User", 22, 64);
    dialog.AddToggleButton("all", "All parts", true, 20, &VelmaraDialog::DoNothing);
    // A row starts 5 below the one before: 10 + 24 + 5 = 39, then 39 + 22 + 5 = 66.
    EXPECT_EQ(dialog.GetTextEntry("preset")->getBounds(), juce::Rectangle<int>(100, 10, 200, 24));
    EXPECT_EQ(dialog.GetComboBox("bank")->getBounds(), juce::Rectangle<int>(100, 39, 200, 22));
    EXPECT_EQ(dialog.GetToggleButton("all")->getBounds(), juce::Rectangle<int>(100, 66, 200, 20));

    // A description moves the rows down to its bottom plus the spacing.
    dialog.SetLabelDescription("Choose a name", 30);
    EXPECT_EQ(dialog.GetDescription().getBounds(), juce::Rectangle<int>(10, 5, 380, 30));
    EXPECT_EQ(dialog.GetTextEntry("preset")->getY(), 40);
    EXPECT_EQ(dialog.GetToggleButton("all")->getY(), 96);
}

TEST(VelmaraDialogLayout, DescriptionOfHeightMinusOneTakesTheSpaceAboveTheButtons)
{
    VelmaraDialog dialog("D", 400, 200, nullptr);
    dialog.SetLabelDescription("Delete the preset?", -1);
    // The space runs from y 5 to 5 above the button row at 173, so 173 - 5 - 5 = 163, though no
    // button was added.
    EXPECT_EQ(dialog.GetDescription().getBounds(), juce::Rectangle<int>(10, 5, 380, 163));
}

TEST(VelmaraDialogLayout, CustomComponentGrowsTheDialogAndSitsBelowTheRows)
{
    VelmaraDialog dialog("D", 400, 200, nullptr);
    dialog.AddTextEntry("preset", "Preset", "", 24, 64, &VelmaraDialog::DoNothing);
    dialog.AddTextButton("Ok", &VelmaraDialog::DoNothing);
    juce::Component custom;
    custom.setSize(200, 150);
    dialog.AddCustomComp(&custom, [] {});
    EXPECT_EQ(dialog.getWidth(), 400);
    EXPECT_EQ(dialog.getHeight(), 350);
    // SetLabelDescription was not called, so the rows begin at 5 instead of the 10 that even an
    // empty description gives.
    EXPECT_EQ(custom.getBounds(), juce::Rectangle<int>(10, 34, 200, 150));  // entry at y 5, 24 high
    EXPECT_EQ(dialog.GetTextButton(0)->getY(), 350 - 27);

    // The component's own size changes follow; the dialog keeps its size before the component.
    custom.setSize(200, 60);
    // 200 + 60: counted from the original height, not from the current 350.
    EXPECT_EQ(dialog.getHeight(), 260);
    EXPECT_EQ(custom.getPosition(), juce::Point<int>(10, 34));
}

TEST(VelmaraDialogLayout, CustomComponentTooWideOrWithoutWidthTakesTheInnerWidth)
{
    // The inner width is 400 - 2 x 10 = 380. So 381 is the first width that is too wide, while 380
    // itself, checked below, is kept.
    for (int width : {0, 381, 1000})
    {
        VelmaraDialog dialog("D", 400, 200, nullptr);
        juce::Component custom;
        custom.setSize(width, 50);
        dialog.AddCustomComp(&custom, [] {});
        EXPECT_EQ(custom.getWidth(), 380) << width;
        EXPECT_EQ(custom.getHeight(), 50) << width;
    }
    VelmaraDialog dialog("D", 400, 200, nullptr);
    juce::Component custom;
    custom.setSize(380, 50);
    dialog.AddCustomComp(&custom, [] {});
    EXPECT_EQ(custom.getWidth(), 380);
}

// --- description and values ---

TEST(VelmaraDialog, ErrorMessageIsBoldRedAndThirtyHigh)
{
    VelmaraDialog dialog("D", 400, 200, nullptr);
    // Hidden first, so the last check shows that the message makes the label visible again.
    dialog.GetDescription().setVisible(false);
    dialog.ShowErrorMessage("Name taken", true);
    juce::Label& label = dialog.GetDescription();
    EXPECT_EQ(label.getText(), "Name taken");
    EXPECT_EQ(label.getBounds(), juce::Rectangle<int>(10, 5, 380, 30));
    EXPECT_TRUE(label.getFont().isBold());
    EXPECT_EQ(label.findColour(juce::Label::textColourId), juce::Colours::red);
    EXPECT_TRUE(label.isVisible());
}

TEST(VelmaraDialog, AttributeValuesAreThoseCollectedAndAMissingNameIsLogged)
{
    LogCapture log("gui debug\n");
    Named named;
    // A false answer keeps the dialog open, so the collected values can be read after the click.
    named.answer = false;
    named.dialog.AddTextEntry("preset", "Preset", "Init", 24, 64, &VelmaraDialog::DoNothing);
    named.dialog.AddComboBox("bank", "Bank", std::vector<std::string>{"User"}, "User", 22, 64);
    // The entry already shows Init, yet its value is empty until a click gathers it.
    EXPECT_EQ(named.dialog.GetAttributeValue("preset"), "");  // nothing collected yet
    // Neither change notifies listeners, so the values below come from what the click reads. Drums
    // is not among the items: free text is collected as it stands.
    named.dialog.GetTextEntry("preset")->setText("Warm Pad", false);
    named.dialog.GetComboBox("bank")->setText("Drums", juce::dontSendNotification);
    ClickOk(named.dialog);
    EXPECT_EQ(named.okCalls, 1);
    EXPECT_EQ(named.dialog.GetAttributeValue("preset"), "Warm Pad");
    EXPECT_EQ(named.dialog.GetAttributeValue("bank"), "Drums");
    EXPECT_EQ(named.dialog.GetAttributeValue("colour"), "");
    EXPECT_TRUE(log.Contains("Attribute colour not found for dialog Save As"));
}

TEST(VelmaraDialog, ComboBoxItemsKeepTheContainerOrderUnderIdsFromOne)
{
    VelmaraDialog dialog("D", 400, 200, nullptr);
    // A std::set hands over its strings sorted, so Bass comes first although User was written
    // first. Ids begin at 1 because juce::ComboBox keeps 0 for no selection. Keys is not an item
    // and is shown as free text.
    dialog.AddComboBox("bank", "Bank", std::set<std::string>{"User", "Drums", "Bass"}, "Keys", 22, 32);
    juce::ComboBox& box = *dialog.GetComboBox("bank");
    ASSERT_EQ(box.getNumItems(), 3);
    EXPECT_EQ(box.getItemText(0), "Bass");
    EXPECT_EQ(box.getItemId(0), 1);
    EXPECT_EQ(box.getItemText(2), "User");
    EXPECT_EQ(box.getItemId(2), 3);
    EXPECT_EQ(box.getText(), "Keys");
    EXPECT_TRUE(box.isTextEditable());
    EXPECT_EQ(dialog.mEditLength, 32);
}

TEST(VelmaraDialog, ToggleCallbacksRunOnClickAndTheResultIsIgnored)
{
    VelmaraDialog dialog("D", 400, 200, nullptr);
    std::vector<std::string> calls;
    dialog.AddToggleButton("all", "All", false, 20, [&](VelmaraDialog*) {
        calls.push_back("toggle");
        return true;
    });
    dialog.AddTextButton("Close", [&](VelmaraDialog*) {
        calls.push_back("close");
        return false;
    });
    // One callback answers true and the other false, yet both run and the dialog can still be
    // used. A button that was not added to the dialog, like the stranger, runs neither.
    dialog.buttonClicked(dialog.GetToggleButton("all"));
    dialog.buttonClicked(dialog.GetTextButton(0));
    juce::TextButton stranger("Other");
    dialog.buttonClicked(&stranger);
    EXPECT_EQ(calls, (std::vector<std::string>{"toggle", "close"}));
}

TEST(VelmaraDialog, EntryCallbackRunsForTheInitialTextAndEachChangeButReturnAndEscapeDoNotClose)
{
    VelmaraDialog dialog("D", 400, 200, nullptr);
    int calls = 0;
    dialog.AddTextEntry("preset", "Preset", "Init", 24, 64, [&](VelmaraDialog*) {
        ++calls;
        return true;
    });
    // The call for the initial text arrives as a posted message, so the loop has to run before
    // counting. Return and Escape below then add one call each.
    Pump();
    EXPECT_EQ(calls, 1);
    juce::TextEditor& entry = *dialog.GetTextEntry("preset");
    EXPECT_EQ(entry.getText(), "Init");
    dialog.textEditorReturnKeyPressed(entry);
    dialog.textEditorEscapeKeyPressed(entry);
    EXPECT_EQ(calls, 3);
}

TEST(VelmaraDialog, EmptyOrThrowingCallbackIsLoggedAndKeepsTheDialog)
{
    LogCapture log("gui debug\n");
    VelmaraDialog dialog("D", 400, 200, nullptr);
    // An empty std::function throws std::bad_function_call when it is called, so it takes the same
    // path as a callback that throws by itself.
    dialog.AddTextButton("Empty", DialogCallback());
    dialog.AddTextButton("Throws", [](VelmaraDialog*) -> bool { throw std::runtime_error("disk full"); });
    dialog.AddTextEntry("preset", "Preset", "", 24, 64, DialogCallback());
    EXPECT_NO_THROW(dialog.buttonClicked(dialog.GetTextButton(0)));
    EXPECT_NO_THROW(dialog.buttonClicked(dialog.GetTextButton(1)));
    EXPECT_NO_THROW(dialog.textEditorReturnKeyPressed(*dialog.GetTextEntry("preset")));
    const std::string text = log.Text();
    // What follows the colon is the exception's what(). For bad_function_call that wording belongs
    // to the standard library, so another one may need other text here.
    EXPECT_NE(text.find("Dialog button callback failed: bad_function_call"), std::string::npos) << text;
    EXPECT_NE(text.find("Dialog button callback failed: disk full"), std::string::npos) << text;
    EXPECT_NE(text.find("Dialog text entry callback failed"), std::string::npos) << text;
}

// --- Ok-cancel ---

TEST(OkCancelDialog, IsFourHundredByTwoHundredWithCancelThenOk)
{
    OkCancelDialog dialog("Delete", "Delete the preset?", &VelmaraDialog::DoNothing);
    EXPECT_EQ(dialog.getWidth(), 400);
    EXPECT_EQ(dialog.getHeight(), 200);
    EXPECT_EQ(dialog.GetTitle(), "Delete");
    ASSERT_EQ(dialog.GetTextButtonCount(), 2);
    EXPECT_EQ(dialog.GetTextButton(0)->getButtonText(), "Cancel");
    EXPECT_EQ(dialog.GetTextButton(1)->getButtonText(), "Ok");
    EXPECT_EQ(dialog.GetTextButton(0)->getX(), 200);
    EXPECT_EQ(dialog.GetTextButton(1)->getX(), 300);
    // The text from the constructor takes the whole space above the buttons, as a height of -1
    // does.
    EXPECT_EQ(dialog.GetDescription().getBounds(), juce::Rectangle<int>(10, 5, 380, 163));
    EXPECT_EQ(dialog.mEditLength, 128);

    // The Ok label is passed before the Cancel label, the reverse of the button order.
    OkCancelDialog renamed("Copy", "", &VelmaraDialog::DoNothing, "Copy", "Keep");
    EXPECT_EQ(renamed.GetTextButton(0)->getButtonText(), "Keep");
    EXPECT_EQ(renamed.GetTextButton(1)->getButtonText(), "Copy");
}

TEST(OkCancelDialog, RefusedNameIsShownAndDisablesOkAValidOneChangesNothing)
{
    Named named;
    // The entry's 64 replaces the dialog's initial limit of 128, under which the 65 characters
    // below would not be too long.
    named.dialog.AddTextEntry("preset", "Preset", "", 24, 64, &VelmaraDialog::DoNothing);
    EXPECT_TRUE(named.dialog.IsTxtValid("Kick (2)"));
    EXPECT_EQ(Description(named.dialog), "Name the preset");
    EXPECT_TRUE(OkEnabled(named.dialog));

    EXPECT_FALSE(named.dialog.IsTxtValid(std::string(65, 'a')));
    EXPECT_EQ(Description(named.dialog), "The name's length cannot exceed 64 characters");
    EXPECT_FALSE(OkEnabled(named.dialog));
    EXPECT_TRUE(named.dialog.GetDescription().getFont().isBold());
    EXPECT_EQ(named.dialog.GetDescription().getHeight(), 30);

    EXPECT_FALSE(named.dialog.IsTxtValid(".."));
    EXPECT_EQ(Description(named.dialog), EditorTexts::kNameIsNotAFileName);
}

TEST(OkCancelDialog, OkChecksEntriesInOrderThenComboBoxesAndRunsTheCustomCallbackEveryTime)
{
    struct Row
    {
        const char* what;
        std::string first, second, combo;
        std::string description;  // after the click
        // Also gives the expected state of Ok, which stays enabled just where the callback ran.
        int okCalls;
    };
    // The first row has faults in all three fields, which shows that the first one found is the
    // one reported. In the second row the message is about the second entry's colon, not about the
    // empty combo box.
    const Row rows[] = {
        {"first entry empty: only it is reported", "", "a/b", "..", kEmptyName, 0},
        {"second entry bad", "Lead", "a:b", "", kCharacters, 0},
        {"entries pass, combo bad", "Lead", "Pad", "..", EditorTexts::kNameIsNotAFileName, 0},
        {"all pass", "Lead", "Pad", "User", "Name the preset", 1},
    };
    for (Row const& row : rows)
    {
        Named named;
        // The Ok callback answers false, so the row that passes also leaves the dialog open for
        // the checks.
        named.answer = false;
        int customCalls = 0;
        named.dialog.AddTextEntry("first", "First", row.first, 24, 64, &VelmaraDialog::DoNothing);
        named.dialog.AddTextEntry("second", "Second", row.second, 24, 64, &VelmaraDialog::DoNothing);
        named.dialog.AddComboBox("bank", "Bank", std::vector<std::string>{"User"}, row.combo, 22, 64);
        juce::Component custom;
        custom.setSize(100, 20);
        named.dialog.AddCustomComp(&custom, [&] { ++customCalls; });
        ClickOk(named.dialog);
        EXPECT_EQ(Description(named.dialog), row.description) << row.what;
        EXPECT_EQ(named.okCalls, row.okCalls) << row.what;
        EXPECT_EQ(OkEnabled(named.dialog), row.okCalls == 1) << row.what;
        EXPECT_EQ(customCalls, 1) << row.what;
        // Collected before the checks, so readable while the dialog stays open.
        EXPECT_EQ(named.dialog.GetAttributeValue("first"), row.first) << row.what;
        EXPECT_EQ(named.dialog.GetAttributeValue("bank"), row.combo) << row.what;
    }
}

TEST(OkCancelDialog, TypingAValidComboTextOrSetEnableButtonOkEnablesOk)
{
    Named named;
    named.dialog.AddTextEntry("preset", "Preset", "", 24, 64, &VelmaraDialog::DoNothing);
    named.dialog.AddComboBox("bank", "Bank", std::vector<std::string>{"User"}, "User", 22, 64);
    juce::TextEditor& entry = *named.dialog.GetTextEntry("preset");
    juce::ComboBox& box = *named.dialog.GetComboBox("bank");

    // The empty entry is refused before the Ok callback is reached, which is why its count is
    // still 0 at the end.
    ClickOk(named.dialog);
    ASSERT_FALSE(OkEnabled(named.dialog));
    named.dialog.textEditorTextChanged(entry);  // still empty
    EXPECT_FALSE(OkEnabled(named.dialog));
    // The text is set silently and the listener method is called by hand, so no message loop is
    // needed and the result can be checked at once.
    entry.setText("W", false);
    named.dialog.textEditorTextChanged(entry);
    EXPECT_TRUE(OkEnabled(named.dialog));

    box.setText("Bank:2", juce::dontSendNotification);
    named.dialog.comboBoxChanged(&box);
    EXPECT_FALSE(OkEnabled(named.dialog));
    EXPECT_EQ(Description(named.dialog), kCharacters);
    box.setText("Bank 2", juce::dontSendNotification);
    named.dialog.comboBoxChanged(&box);
    EXPECT_TRUE(OkEnabled(named.dialog));
    EXPECT_EQ(Description(named.dialog), kCharacters);  // an earlier error stays shown

    named.dialog.SetEnableButtonOk(false);
    EXPECT_FALSE(OkEnabled(named.dialog));
    // The second argument becomes the state of Ok, so showing a message can also enable the
    // button.
    named.dialog.ShowErrorMessage("Shown", true);
    EXPECT_TRUE(OkEnabled(named.dialog));
    EXPECT_EQ(named.okCalls, 0);
}

TEST(OkCancelDialog, ReturnInAFilledEntryClicksOkLaterAnEmptyOneDoesNothing)
{
    Named named;
    named.answer = false;
    named.dialog.AddTextEntry("preset", "Preset", "", 24, 64, &VelmaraDialog::DoNothing);
    juce::TextEditor& entry = *named.dialog.GetTextEntry("preset");
    // Disabled beforehand to show two things: Return in an empty entry leaves Ok as it is, and
    // Return in a filled one gets its click through all the same.
    named.dialog.SetEnableButtonOk(false);

    named.dialog.textEditorReturnKeyPressed(entry);
    Pump();
    EXPECT_EQ(named.okCalls, 0);
    EXPECT_FALSE(OkEnabled(named.dialog));
    // The name was not even checked: refusing the empty text would have replaced the description.
    EXPECT_EQ(Description(named.dialog), "Name the preset");

    entry.setText("Init", false);
    named.dialog.textEditorReturnKeyPressed(entry);
    EXPECT_EQ(named.okCalls, 0);  // the click is a later message
    Pump();
    EXPECT_EQ(named.okCalls, 1);
}

TEST(OkCancelDialog, ThrowingOkCallbackOrEmptyCustomCallbackIsLoggedAndTheDialogStays)
{
    LogCapture log("gui debug\n");
    OkCancelDialog dialog("Save", "", [](VelmaraDialog*) -> bool { throw std::runtime_error("no bank"); });
    juce::Component custom;
    custom.setSize(100, 20);
    dialog.AddCustomComp(&custom, std::function<void()>());
    // Both callbacks fail in the same click. Each failure is logged by itself, so one does not
    // keep the other from running, and Ok stays enabled.
    EXPECT_NO_THROW(ClickOk(dialog));
    const std::string text = log.Text();
    EXPECT_NE(text.find("Dialog button callback failed: no bank"), std::string::npos) << text;
    EXPECT_NE(text.find("Dialog custom component callback failed: bad_function_call"), std::string::npos) << text;
    EXPECT_TRUE(OkEnabled(dialog));
}
