#pragma once
// A one-line text field bound to a data parameter: the parameter's bytes shown as text (one
// 32-bit number in hexadecimal or decimal, or the bytes as text) and sent back as bytes when
// the user commits an edit (Return or leaving the field). Message thread only.

#include "DeclarativeUI/IViewControlled.h"
#include "DeclarativeUI/SmartComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <optional>
#include <string>

namespace Velmara::JuceVelmaraLib::DeclarativeUI
{
class ElementRegistry;

// Removes a set of characters from typed or pasted text and keeps it within a length.
class RemoveCharactersFilter : public juce::TextEditor::InputFilter
{
public:
    // maxLength 0: no limit.
    explicit RemoveCharactersFilter(juce::String characters, int maxLength = 0)
        : mCharacters(std::move(characters)), mMaxLength(maxLength)
    {
    }

    juce::String filterNewText(juce::TextEditor& editor, juce::String const& newText) override;

private:
    juce::String mCharacters;
    int mMaxLength;
};

class DataMessageTextBox : public SmartComponent, public IViewControlled, public juce::TextEditor::Listener
{
public:
    enum class DataType
    {
        kHex = 0,
        kDecimal = 1,
        kString = 2,
        kFilename = 3,
    };

    static constexpr const char* sTagNode = "data_message_textbox";
    static constexpr const char* sAttribute_DataType = "data-type";
    static constexpr const char* sDataType_Hex = "hex";
    static constexpr const char* sDataType_Dec = "dec";
    static constexpr const char* sDataType_String = "string";
    static constexpr const char* sDataType_Filename = "filename";
    static constexpr const char* sAttribute_PasswordChar = "password-char";
    static constexpr const char* sAttribute_HighlightColor = "highlight-color";
    static constexpr const char* sAttribute_HighlightedTextColor = "highlighted-text-color";
    static constexpr const char* sAttribute_FocusedBorderColor = "focused-border-color";
    static constexpr const char* sSignal_ReturnKeyPressed = "ReturnKeyPressed";
    static constexpr const char* sSignal_EscapeKeyPressed = "EscapeKeyPressed";
    // The characters a file name field never takes.
    static constexpr const char* sFilenameForbidden = "\\/:*?\"<>|";

    // passwordChar 0: the text is shown as typed.
    DataMessageTextBox(std::string const& name, unsigned paramId, IParameterControllerGenerator const* generator,
                       DataType type, juce::juce_wchar passwordChar = 0);
    ~DataMessageTextBox() override;

    // The layout factory; throws CException for an unknown data type, a password character
    // that is not one character, or a bad parameter binding.
    static std::unique_ptr<DataMessageTextBox> Create(XmlNode const& element, std::string const& title,
                                                      SShared const& shared);

    std::string GetTextBoxText() const;
    void SetTextBoxText(std::string const& text);
    void SetHighlightColor(juce::Colour colour);
    void SetHighlightedTextColor(juce::Colour colour);
    void SetFocusedBorderColour(juce::Colour colour);

    // Text to bytes: hex and decimal give 4 bytes, least significant first, or "" for a text
    // that holds no such number (logged); string gives the text's bytes, file name the text's
    // bytes without the forbidden characters ("" for a name of dots alone, logged).
    std::string EncodeText(std::string const& text, DataType type) const;
    // Bytes to text: "0x" and lower-case hex digits, decimal digits, or the bytes as they are.
    static std::string DecodeText(std::string const& data, DataType type);
    void SendText(std::string data);

    void textEditorTextChanged(juce::TextEditor&) override {}
    void textEditorReturnKeyPressed(juce::TextEditor&) override;
    void textEditorEscapeKeyPressed(juce::TextEditor&) override;
    void textEditorFocusLost(juce::TextEditor&) override;
    void UpdateViewFromModel(unsigned id) override;

    void enablementChanged() override;
    void focusOfChildComponentChanged(juce::Component::FocusChangeType cause) override;
    void UpdateAfterChildrenLoading() override;
    void resized() override;

    DataType GetDataType() const { return mDataType; }
    bool IsMasked() const { return mPasswordChar != 0; }
    std::string const& GetLastText() const { return mLastText; }
    juce::TextEditor& GetEditor() { return mEditor; }
    juce::Colour GetNormalBorderColour() const { return mNormalBorderColour; }
    juce::Colour GetFocusedBorderColour() const { return mFocusedBorderColour; }

private:
    // EncodeText, with nothing for a refused text.
    std::optional<std::string> TryEncode(std::string const& text, DataType type) const;
    // Encodes the editor's text and sends it; a text that encodes to nothing is refused and
    // the last committed text comes back.
    void Commit();
    void ShowText(std::string const& text);
    // The text for log lines: the text itself, or, for a masked field, the field's name only.
    std::string Loggable(std::string const& text) const;

    DataType mDataType;
    juce::juce_wchar mPasswordChar;
    juce::TextEditor mEditor;
    std::string mLastText;
    bool mFocusedBorderSet = false;
    juce::Colour mFocusedBorderColour = juce::Colours::transparentWhite;
    juce::Colour mNormalBorderColour = juce::Colours::transparentWhite;
    juce::Colour mEnabledBackground;
    boost::signals2::signal<void()> mReturnKeyPressed;
    boost::signals2::signal<void()> mEscapeKeyPressed;
};

// "data_message_textbox" in the element registry.
void RegisterDataTextElements(ElementRegistry& registry);
}  // namespace Velmara::JuceVelmaraLib::DeclarativeUI
