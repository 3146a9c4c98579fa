/*
 * Puts the name check between the Ok button and the base dialog's click handling. Return and
 * Escape trigger the buttons instead of acting themselves, so they take the same path through
 * buttonClicked as the mouse. A refused text disables Ok; a later edit that leaves an entry
 * filled, or a valid combo box text, enables it again.
 */
#include "dialogs/OkCancelDialog.h"

#include "ExceptionGuard.h"
#include "dialogs/DialogTexts.h"
#include "dialogs/NameCheck.h"

namespace Velmara::JuceVelmaraLib
{
namespace
{
const char* const kGui = "gui";

juce::String ButtonText(std::string const& text, const char* fallback)
{
    return juce::String::fromUTF8(text.empty() ? fallback : text.c_str());
}
}  // namespace

OkCancelDialog::OkCancelDialog(std::string const& name, juce::String const& description, DialogCallback okCallback,
                               std::string const& okText, std::string const& cancelText)
    : VelmaraDialog(name, kWidth, kHeight, nullptr)
{
    SetLabelDescription(description, -1);
    // Cancel must be added first: the position in the button list has to match kCancelIndex and
    // kOkIndex, and it is also the modal result, 0 or 1.
    AddTextButton(ButtonText(cancelText, MessagesTexts::kCancel), &VelmaraDialog::DoNothing);
    AddTextButton(ButtonText(okText, MessagesTexts::kOK), std::move(okCallback));
}

void OkCancelDialog::SetEnableButtonOk(bool enabled)
{
    SetEnableButton(kOkIndex, enabled);
}

bool OkCancelDialog::IsTxtValid(std::string const& text)
{
    const std::string error = TypedNameError(text, mEditLength);
    if (error.empty())
        return true;
    ShowErrorMessage(juce::String::fromUTF8(error.c_str()), false);
    return false;
}

void OkCancelDialog::ShowErrorMessage(juce::String const& text, bool enableOk)
{
    // Virtual dispatch brings base class calls here too, so the flag the base ignores takes
    // effect.
    SetEnableButtonOk(enableOk);
    VelmaraDialog::ShowErrorMessage(text, enableOk);
}

void OkCancelDialog::OkClicked(juce::Button* ok)
{
    // The Ok callback may destroy the dialog, so this pointer is tested before members are used
    // again below.
    juce::Component::SafePointer<OkCancelDialog> self(this);
    CollectValues();
    bool passed = true;
    // Stopping at the first refused text keeps its message on screen; a further failure would
    // replace it.
    for (juce::TextEditor* entry : TextEntries())
        if (!IsTxtValid(entry->getText().toStdString()))
        {
            passed = false;
            break;
        }
    if (passed)
        for (juce::ComboBox* box : ComboBoxes())
            if (!IsTxtValid(box->getText().toStdString()))
            {
                passed = false;
                break;
            }
    if (passed)
        HandleClick(ok);
    if (self && GetCustomComponent() != nullptr)
        RunLoggingExceptions(kGui, "Dialog custom component callback", [&] { RunCustomCallback(); });
}

void OkCancelDialog::buttonClicked(juce::Button* button)
{
    RunLoggingExceptions(kGui, "Dialog buttonClicked", [&] {
        if (button != nullptr && button == GetTextButton(kOkIndex))
            OkClicked(button);
        else
            HandleClick(button);
    });
}

void OkCancelDialog::textEditorTextChanged(juce::TextEditor& editor)
{
    if (editor.getText().isNotEmpty())
        SetEnableButtonOk(true);
}

void OkCancelDialog::textEditorReturnKeyPressed(juce::TextEditor& editor)
{
    if (editor.getText().isEmpty())
        return;
    // A disabled JUCE button ignores a triggered click, so Ok is enabled first. The text is still
    // checked when the click arrives.
    SetEnableButtonOk(true);
    if (juce::TextButton* ok = GetTextButton(kOkIndex))
        ok->triggerClick();
}

void OkCancelDialog::textEditorEscapeKeyPressed(juce::TextEditor&)
{
    if (juce::TextButton* cancel = GetTextButton(kCancelIndex))
        cancel->triggerClick();
}

void OkCancelDialog::comboBoxChanged(juce::ComboBox* comboBox)
{
    RunLoggingExceptions(kGui, "Dialog comboBoxChanged", [&] {
        if (comboBox != nullptr && IsTxtValid(comboBox->getText().toStdString()))
            SetEnableButtonOk(true);
    });
}
}  // namespace Velmara::JuceVelmaraLib
