/*
 * Runs one row in which the user either types a new name or, with the LED off, keeps the present
 * one. The LED's toggle state decides which: UpdateAfterButtonStateChanged reads it, adjusts the
 * editor, emits the state signal and lays the row out again. LED clicks and SetActive go through
 * that method, while typing, Return and Escape just emit. The signal carries only the component
 * name, so a receiver asks the row itself for the new name and LED state.
 */
#include "Preset/ChangeNameComponent.h"

#include "DeclarativeUI/VelmaraImageManager.h"
#include "ExceptionGuard.h"
#include "Log.h"

namespace Velmara::JuceVelmaraLib::DeclarativeUI
{
namespace
{
constexpr const char* kGui = "gui";

juce::Image LedImage(const char* path)
{
    return VelmaraImageManager::getInstance()->GetImage(path, std::string());
}
}  // namespace

ChangeNameComponent::ChangeNameComponent(std::string const& name, std::string const& presentName,
                                         std::string const& initialText, std::string const& labelText,
                                         int maxChars)
    : SmartComponent(name),
      ISmartComponentListener(name + "_Listener"),
      mPresentName(presentName),
      mLed("ChangeNameComponent_Button", LedImage(sLedOnImage), LedImage(sLedOnImage), LedImage(sLedOffImage),
           LedImage(sLedOffImage), true),
      mLabel("ChangeNameComponent_Label"),
      mEditor(juce::String(), 0),
      mComment("ChangeNameComponent_Comment")
{
    mLed.AddListener(this);
    mLed.SetToggleState(true);

    mLabel.mText = labelText;
    mLabel.mTextJustification = juce::Justification::centredLeft;
    // Drawn like the labels of the dialog that shows the row.
    mLabel.mTextColour = juce::LookAndFeel::getDefaultLookAndFeel().findColour(juce::Label::textColourId);
    mEditor.addListener(this);
    // In JUCE a limit of 0 means no limit, and the empty string allows any character.
    mEditor.setInputRestrictions(maxChars, juce::String());
    mEditor.setText(juce::String::fromUTF8(initialText.c_str()), true);
    mComment.mTextJustification = juce::Justification::centredLeft;
    mComment.mTextColour = juce::Colours::red;

    addAndMakeVisible(mLed);
    addAndMakeVisible(mLabel);
    addAndMakeVisible(mEditor);
    addAndMakeVisible(mComment);

    RegisterSignal<void(std::string const&)>(sSignal_ChangeName_StateChanged, FunctionType::kString,
                                             &mStateChanged);
    // Comes last because it emits and lays out: the children must be added and the signal
    // registered by then.
    UpdateAfterButtonStateChanged();
}

ChangeNameComponent::~ChangeNameComponent()
{
    mLed.RemoveListener(this);
    mEditor.removeListener(this);
}

void ChangeNameComponent::Emit(const char* what)
{
    RunLoggingExceptions(kGui, what, [&] { mStateChanged(GetNameString()); });
}

void ChangeNameComponent::UpdateAfterButtonStateChanged()
{
    const bool on = mLed.GetToggleState();
    VLOG_NOTICE(kGui, on ? "Activate" : "Disable", " button for ChangeNameComponent ", mPresentName);
    mEditor.setEnabled(on);
    mEditor.setVisible(on);
    mEditor.setWantsKeyboardFocus(on);
    mEditor.setSelectAllWhenFocused(on);
    // Puts the present name back, so GetNewName returns it while the LED is off.
    if (!on)
        mEditor.setText(juce::String::fromUTF8(mPresentName.c_str()), true);
    Emit("ChangeNameComponent state signal");
    resized();
}

void ChangeNameComponent::SetActive()
{
    mLed.SetToggleState(true);
    UpdateAfterButtonStateChanged();
}

int ChangeNameComponent::GetNbLinesDisplayed() const
{
    return 1 + (mLed.GetToggleState() ? 1 : 0) + (mComment.mText.empty() ? 0 : 1);
}

void ChangeNameComponent::onSmartComponentClicked(SmartComponent* component, juce::MouseEvent const&)
{
    if (component != &mLed)
        return;
    RunLoggingExceptions(kGui, "ChangeNameComponent LED click", [&] { UpdateAfterButtonStateChanged(); });
}

void ChangeNameComponent::textEditorTextChanged(juce::TextEditor&)
{
    Emit("ChangeNameComponent text change");
}

void ChangeNameComponent::textEditorReturnKeyPressed(juce::TextEditor&)
{
    Emit("ChangeNameComponent Return");
}

void ChangeNameComponent::textEditorEscapeKeyPressed(juce::TextEditor&)
{
    Emit("ChangeNameComponent Escape");
}

void ChangeNameComponent::resized()
{
    const int lines = GetNbLinesDisplayed();
    // The count is at least 1, so this never divides by zero. With a height of 60, the LED on and
    // no comment text, lines is 2 and h is 30: the label takes 0 to 30, the editor 30 to 60.
    const int h = getHeight() / lines;
    const int w = getWidth();
    mLed.setTopLeftPosition(0, (h - mLed.getHeight()) / 2);
    mLabel.setBounds(mLed.getWidth(), 0, w, h);
    // With the LED off the editor has height 0, so the comment moves up directly under the label.
    mEditor.setBounds(0, mLabel.getBottom(), w, mLed.GetToggleState() ? h : 0);
    mComment.setBounds(0, mEditor.getBottom(), w, mComment.mText.empty() ? 0 : h);
}
}  // namespace Velmara::JuceVelmaraLib::DeclarativeUI
