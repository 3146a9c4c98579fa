#pragma once
// One row of the multi-part save panel: an LED (on: save the part under a new name), a label,
// the editor of the new name (shown while the LED is on) and a red comment its owner writes.
// Every change is announced by "ChangeName_StateChanged" with the row's component name.
// Built in code; message thread only.

#include "DeclarativeUI/SmartComponent.h"
#include "widgets/Button.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <boost/signals2.hpp>

#include <string>

namespace Velmara::JuceVelmaraLib::DeclarativeUI
{
class ChangeNameComponent : public SmartComponent,
                            public ISmartComponentListener,
                            public juce::TextEditor::Listener
{
public:
    static constexpr const char* sSignal_ChangeName_StateChanged = "ChangeName_StateChanged";
    static constexpr const char* sLedOnImage = "bitmap/buttons/VoicesLEDOn.png";
    static constexpr const char* sLedOffImage = "bitmap/buttons/VoicesLEDOff.png";

    // Starts with the LED on and the editor holding `initialText`, at most `maxChars` long.
    ChangeNameComponent(std::string const& name, std::string const& presentName, std::string const& initialText,
                        std::string const& labelText, int maxChars);
    ~ChangeNameComponent() override;

    // The editor follows the LED; with the LED off it holds the present name again. Emits.
    void UpdateAfterButtonStateChanged();
    // Switches the LED on as its "SwitchOn" slot does, then as above.
    void SetActive();
    // 1, plus 1 while the LED is on, plus 1 while the comment has text.
    int GetNbLinesDisplayed() const;

    void onSmartComponentClicked(SmartComponent* component, juce::MouseEvent const& event) override;
    void textEditorTextChanged(juce::TextEditor& editor) override;
    void textEditorReturnKeyPressed(juce::TextEditor& editor) override;
    void textEditorEscapeKeyPressed(juce::TextEditor& editor) override;
    void resized() override;

    bool IsLedOn() const { return mLed.GetToggleState(); }
    std::string GetNewName() const { return mEditor.getText().toStdString(); }

    std::string mPresentName;
    Button mLed;
    SmartComponent mLabel;
    juce::TextEditor mEditor;
    SmartComponent mComment;

private:
    void Emit(const char* what);

    boost::signals2::signal<void(std::string const&)> mStateChanged;
};
}  // namespace Velmara::JuceVelmaraLib::DeclarativeUI
