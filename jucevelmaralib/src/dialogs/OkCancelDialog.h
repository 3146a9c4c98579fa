#pragma once
// The question and naming dialog of the editor: a 400 x 200 dialog with Cancel (text button 0)
// and Ok (text button 1). Before Ok may close it, every entry's and then every combo box's text
// passes the typed-name check; a failure is shown in bold red and disables Ok. Return in a
// filled entry clicks Ok, Escape clicks Cancel. Message thread only.

#include "dialogs/VelmaraDialog.h"

#include <string>

namespace Velmara::JuceVelmaraLib
{
class OkCancelDialog : public VelmaraDialog
{
public:
    static constexpr int kWidth = 400;
    static constexpr int kHeight = 200;
    static constexpr int kCancelIndex = 0;
    static constexpr int kOkIndex = 1;

    // Empty button texts give "Ok" and "Cancel". `okCallback` runs once the checks passed;
    // true closes the dialog with 1.
    OkCancelDialog(std::string const& name, juce::String const& description, DialogCallback okCallback,
                   std::string const& okText = std::string(), std::string const& cancelText = std::string());

    void SetEnableButtonOk(bool enabled);
    // The typed-name check against the edit length (see NameCheck.h); a refused text is shown
    // with ShowErrorMessage(message, false).
    bool IsTxtValid(std::string const& text);

    // Enables or disables Ok as `enableOk` says, then shows the text as an error.
    void ShowErrorMessage(juce::String const& text, bool enableOk) override;
    void buttonClicked(juce::Button* button) override;
    void textEditorTextChanged(juce::TextEditor& editor) override;
    void textEditorReturnKeyPressed(juce::TextEditor& editor) override;
    void textEditorEscapeKeyPressed(juce::TextEditor& editor) override;
    void comboBoxChanged(juce::ComboBox* comboBox) override;

private:
    // Steps of an Ok click: values collected, entries then combo boxes checked, the Ok
    // handling when all passed, then the custom component's callback in any case.
    void OkClicked(juce::Button* ok);
};
}  // namespace Velmara::JuceVelmaraLib
