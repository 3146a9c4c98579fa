/*
 * Turns a parameter's bytes into editable text and the edited text back into bytes.
 * UpdateViewFromModel reads the parameter's data, DecodeText makes it text and ShowText puts it in
 * the editor without a change message. In the other direction Return and loss of focus run Commit,
 * which encodes with TryEncode, sends the bytes through SendText and shows the text decoded again
 * from those bytes. Commit also keeps that text in mLastText, which Escape or a refused entry puts
 * back. The box's own colours are swapped on focus and enablement changes, so their resting values
 * are stored separately.
 */
#include "widgets/DataMessageTextBox.h"

#include "DeclarativeUI/ElementRegistry.h"
#include "DeclarativeUI/ParametersAttributes.h"
#include "DeclarativeUI/UIBuilderUtils.h"
#include "Exception.h"
#include "ExceptionGuard.h"
#include "Log.h"
#include "VColour.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>

namespace Velmara::JuceVelmaraLib::DeclarativeUI
{
namespace
{
constexpr char kGui[] = "gui";

juce::String FromUtf8(std::string const& text)
{
    return juce::String::fromUTF8(text.data(), static_cast<int>(text.size()));
}

// True for the types whose data is one 32-bit number; the other two carry their text as bytes.
bool IsNumeric(DataMessageTextBox::DataType type)
{
    return type == DataMessageTextBox::DataType::kHex || type == DataMessageTextBox::DataType::kDecimal;
}

// Gives 0 to 15 for a digit of either case and -1 for anything else. It knows nothing of the base,
// so a decimal caller must itself refuse values above 9: 'a' gives 10 here.
int DigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Shifts make the byte order independent of the machine's own: 258 (0x102) becomes the bytes 02 01
// 00 00. DecodeText reads them back in the same order, so the two must change together.
std::string LittleEndian(uint32_t value)
{
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[static_cast<size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFFu);
    return bytes;
}
}  // namespace

juce::String RemoveCharactersFilter::filterNewText(juce::TextEditor& editor, juce::String const& newText)
{
    juce::String text = mCharacters.isEmpty() ? newText : newText.removeCharacters(mCharacters);
    if (mMaxLength > 0)
    {
        // The selected text is about to be replaced, so it does not count against the limit. With
        // a limit of 10, 8 characters present and 3 of them selected, 10 - (8 - 3) leaves room for
        // 5. An editor already over the limit gives a negative room, which the next line takes as
        // 0.
        const int room = mMaxLength - (editor.getTotalNumChars() - editor.getHighlightedRegion().getLength());
        text = text.substring(0, std::max(0, room));
    }
    return text;
}

DataMessageTextBox::DataMessageTextBox(std::string const& name, unsigned paramId,
                                       IParameterControllerGenerator const* generator, DataType type,
                                       juce::juce_wchar passwordChar)
    : SmartComponent(name), IViewControlled(generator, paramId, this), mDataType(type), mPasswordChar(passwordChar)
{
    addAndMakeVisible(mEditor);
    mEditor.addListener(this);
    RegisterSignal<void()>(sSignal_ReturnKeyPressed, FunctionType::kVoid, &mReturnKeyPressed);
    RegisterSignal<void()>(sSignal_EscapeKeyPressed, FunctionType::kVoid, &mEscapeKeyPressed);

    switch (mDataType)
    {
    case DataType::kHex:
        // The 0 sets no length limit; TryEncode deals with numbers that are too long. Lower-case x
        // is allowed so that the "0x" prefix DecodeText writes can be typed or pasted back.
        mEditor.setInputRestrictions(0, "0123456789ABCDEFabcdefx");
        break;
    case DataType::kDecimal:
        mEditor.setInputRestrictions(0, "0123456789");
        break;
    case DataType::kFilename:
        // The editor takes ownership of the filter (the true), so it is not deleted here.
        mEditor.setInputFilter(new RemoveCharactersFilter(sFilenameForbidden), true);
        break;
    case DataType::kString:
        break;
    }
    if (mPasswordChar != 0)
        mEditor.setPasswordCharacter(mPasswordChar);

    // Only the component's own painting shows.
    for (int id : {juce::TextEditor::backgroundColourId, juce::TextEditor::outlineColourId,
                   juce::TextEditor::focusedOutlineColourId, juce::TextEditor::shadowColourId})
        mEditor.setColour(id, juce::Colours::transparentBlack);

    mEnabledBackground = mBgColour;
    mBgColour = juce::Colours::black;
    mTextColour = juce::Colours::white;
    mBorderColour = juce::Colours::white;
    mBorder = true;
    repaint();
}

DataMessageTextBox::~DataMessageTextBox() { mEditor.removeListener(this); }

std::unique_ptr<DataMessageTextBox> DataMessageTextBox::Create(XmlNode const& element, std::string const& title,
                                                               SShared const& shared)
{
    XmlNode const* style = GetStyleNode(element.first_attribute(sTagAttribute_PredefinedStyle), shared.mPredefinedStyles);
    const SParameterAttribute binding = GetParameterAttribute(&element, title, shared);
    if (binding.mId == kParamIdUnset)
        GetOneParameterAttribute(&element, title, nullptr, shared);  // throws: no parameter named

    // Hexadecimal is what a field without a data-type attribute gets; an attribute with an unknown
    // value throws instead of falling back to it.
    DataType type = DataType::kHex;
    if (XmlAttribute const* attribute = GetFirstAttribute(sAttribute_DataType, &element, style))
    {
        const std::string value = AttributeText(attribute);
        if (value == sDataType_Dec)
            type = DataType::kDecimal;
        else if (value == sDataType_String)
            type = DataType::kString;
        else if (value == sDataType_Filename)
            type = DataType::kFilename;
        else if (value == sDataType_Hex)
            type = DataType::kHex;
        else
            THROW_CEXCEPTION(std::string(sTagNode) + " " + title + ": unknown data type '" + value + "'");
    }

    juce::juce_wchar passwordChar = 0;
    if (XmlAttribute const* attribute = GetFirstAttribute(sAttribute_PasswordChar, &element, style))
    {
        // One character, which may take several bytes.
        const juce::String value = FromUtf8(AttributeText(attribute));
        // The length counts characters, not bytes. Zero is refused because a mask character of 0
        // means an unmasked field.
        if (value.length() != 1 || value[0] == 0)
            THROW_CEXCEPTION(std::string(sTagNode) + " " + title + ": password-char: must be only one character.");
        passwordChar = value[0];
    }

    auto field = std::make_unique<DataMessageTextBox>(title, binding.mId, shared.mGenerator, type, passwordChar);
    if (XmlAttribute const* colour = GetFirstAttribute(sAttribute_HighlightColor, &element, style))
        field->SetHighlightColor(VColour::GetColorFromAttribute(colour));
    if (XmlAttribute const* colour = GetFirstAttribute(sAttribute_HighlightedTextColor, &element, style))
        field->SetHighlightedTextColor(VColour::GetColorFromAttribute(colour));
    if (XmlAttribute const* colour = GetFirstAttribute(sAttribute_FocusedBorderColor, &element, style))
        field->SetFocusedBorderColour(VColour::GetColorFromAttribute(colour));
    return field;
}

std::string DataMessageTextBox::GetTextBoxText() const { return mEditor.getText().toStdString(); }

void DataMessageTextBox::SetTextBoxText(std::string const& text)
{
    // Changes the editor only: textEditorTextChanged does nothing, so the parameter gets this text
    // no sooner than the next Commit.
    mEditor.setText(FromUtf8(text), juce::sendNotification);
}

void DataMessageTextBox::SetHighlightColor(juce::Colour colour)
{
    mEditor.setColour(juce::TextEditor::highlightColourId, colour);
}

void DataMessageTextBox::SetHighlightedTextColor(juce::Colour colour)
{
    mEditor.setColour(juce::TextEditor::highlightedTextColourId, colour);
}

void DataMessageTextBox::SetFocusedBorderColour(juce::Colour colour)
{
    mFocusedBorderColour = colour;
    // Until this flag is set, focusOfChildComponentChanged leaves the border colour alone, so a
    // field without a focus colour keeps its normal border.
    mFocusedBorderSet = true;
}

std::string DataMessageTextBox::Loggable(std::string const& text) const
{
    return IsMasked() ? "(the masked text of " + GetNameString() + ")" : text;
}

std::string DataMessageTextBox::EncodeText(std::string const& text, DataType type) const
{
    // A refused text and an accepted empty string both come out as "" here. Commit has to tell
    // them apart and therefore calls TryEncode itself.
    return TryEncode(text, type).value_or(std::string());
}

// Gives nothing for a refused text. Numbers pass through four steps in a fixed order: drop the
// prefix, drop leading zeros, check every digit, then limit the size. An empty text, or "0x"
// alone, has no digit to refuse and encodes as 0.
std::optional<std::string> DataMessageTextBox::TryEncode(std::string const& text, DataType type) const
{
    if (type == DataType::kString)
        return text;
    if (type == DataType::kFilename)
    {
        // Text set from elsewhere than the keyboard gets the typing filter too; a name made
        // of dots alone would lead out of the folder the name is meant for.
        std::string name;
        for (char c : text)
            if (std::strchr(sFilenameForbidden, c) == nullptr)  // NUL is found too: never in a name
                name += c;
        if (name == "." || name == "..")
        {
            VLOG_ERROR(kGui, "the text entered in datamessagebox is no file name : ", Loggable(text));
            return std::nullopt;
        }
        return name;
    }
    const bool hex = type == DataType::kHex;
    std::string digits = text;
    if (hex && digits.size() >= 2 && digits[0] == '0' && digits[1] == 'x')
        digits.erase(0, 2);
    // Leading zeros must go before the length check below, or they would use up the eight digits:
    // "0x0000000012" is reduced to "12" and is not truncated. A text of zeros alone keeps one.
    const size_t firstNonZero = digits.find_first_not_of('0');
    if (firstNonZero == std::string::npos)
        digits = digits.empty() ? digits : std::string("0");
    else
        digits.erase(0, firstNonZero);

    // Runs before the truncation, so a bad character beyond the eighth digit still refuses the
    // whole text. An x left inside the number is refused here as well.
    for (char c : digits)
    {
        const int value = DigitValue(c);
        if (value < 0 || (!hex && value > 9))
        {
            VLOG_ERROR(kGui, "the text entered in datamessagebox encode is non ", hex ? "hexa" : "", "decimal : ",
                       Loggable(text));
            return std::nullopt;
        }
    }
    if (hex && digits.size() > 8)
    {
        VLOG_WARNING(kGui, "the text entered in datamessagebox encode is too long : ", Loggable(text),
                     "it will be truncated to the 8 first digits");
        // Keeps the leading digits, not the low ones: "123456789" becomes 0x12345678.
        digits.resize(8);
    }

    uint64_t value = 0;
    const uint64_t base = hex ? 16u : 10u;
    for (char c : digits)
    {
        // The limit is tested after each digit, so the 64-bit value cannot overflow however long
        // the decimal text is. 4294967295 passes; 4294967296 is refused at its last digit.
        value = value * base + static_cast<uint64_t>(DigitValue(c));
        if (value > std::numeric_limits<uint32_t>::max())
        {
            // Decimal only: eight hex digits always fit.
            VLOG_ERROR(kGui, "the text entered in datamessagebox encode is too large : ", Loggable(text),
                       " (at most 4294967295); nothing is stored");
            return std::nullopt;
        }
    }
    return LittleEndian(static_cast<uint32_t>(value));
}

std::string DataMessageTextBox::DecodeText(std::string const& data, DataType type)
{
    if (!IsNumeric(type))
        return data;
    uint32_t value = 0;
    // Data shorter than four bytes is read as if its high bytes were 0, and bytes after the fourth
    // are ignored. The cast to unsigned char keeps bytes from 0x80 up from being sign-extended
    // over the higher ones.
    for (size_t i = 0; i < 4 && i < data.size(); ++i)
        value |= static_cast<uint32_t>(static_cast<unsigned char>(data[i])) << (8 * i);
    if (type == DataType::kDecimal)
        return std::to_string(value);
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string digits;
    // The body runs once even for 0, which gives "0x0" and not a bare "0x". Digits come out lowest
    // first, hence the insertion at the front: 255 gives "0xff".
    do
    {
        digits.insert(digits.begin(), kDigits[value & 0xFu]);
        value >>= 4;
    } while (value != 0);
    return "0x" + digits;
}

void DataMessageTextBox::SendText(std::string data)
{
    GetParameterController(GetParamIdFromIdx(0))->NotifyController(std::move(data), false);
}

void DataMessageTextBox::ShowText(std::string const& text)
{
    mEditor.setText(FromUtf8(text), juce::dontSendNotification);
}

void DataMessageTextBox::Commit()
{
    std::optional<std::string> encoded = TryEncode(GetTextBoxText(), mDataType);
    if (!encoded)
    {
        // A refused text must not wipe the stored value.
        ShowText(mLastText);
        return;
    }
    std::string data = std::move(*encoded);
    // Has to come before data is moved into SendText. Decoding the encoded bytes shows the user
    // what was stored, not what was typed: "00FF" in a hex field comes back as "0xff".
    const std::string shown = DecodeText(data, mDataType);
    mLastText = shown;
    SendText(std::move(data));
    ShowText(shown);
}

void DataMessageTextBox::textEditorReturnKeyPressed(juce::TextEditor&)
{
    RunLoggingExceptions(kGui, "DataMessageTextBox Return", [&] {
        // The commit comes first so that the signal's slots run after the new value was sent. A
        // refused text returns normally from Commit and still raises the signal; an exception from
        // Commit skips it.
        Commit();
        mReturnKeyPressed();
    });
}

void DataMessageTextBox::textEditorEscapeKeyPressed(juce::TextEditor&)
{
    RunLoggingExceptions(kGui, "DataMessageTextBox Escape", [&] {
        // Restores the text before the signal, so a slot that reads the field no longer sees the
        // abandoned edit. Nothing is sent to the parameter.
        ShowText(mLastText);
        mEscapeKeyPressed();
    });
}

void DataMessageTextBox::textEditorFocusLost(juce::TextEditor&)
{
    RunLoggingExceptions(kGui, "DataMessageTextBox focus lost", [&] { Commit(); });
}

void DataMessageTextBox::UpdateViewFromModel(unsigned)
{
    RunLoggingExceptions(kGui, "DataMessageTextBox UpdateViewFromModel", [&] {
        // The id passed in is not needed: the field reads the parameter at index 0, the same one
        // SendText writes.
        ShowText(DecodeText(GetParameterController(GetParamIdFromIdx(0))->GetData(), mDataType));
    });
}

void DataMessageTextBox::enablementChanged()
{
    // Reads mEnabledBackground and never mBgColour, which may hold the disabled colour by now.
    mBgColour = isEnabled() ? mEnabledBackground : mDisableColour;
    repaint();
}

void DataMessageTextBox::focusOfChildComponentChanged(juce::Component::FocusChangeType cause)
{
    // The editor is a child and takes the keyboard focus, so its focus changes arrive here and not
    // as this component's own. The base class is called in either case.
    if (mFocusedBorderSet)
    {
        mBorderColour = mEditor.hasKeyboardFocus(false) ? mFocusedBorderColour : mNormalBorderColour;
        repaint();
    }
    SmartComponent::focusOfChildComponentChanged(cause);
}

void DataMessageTextBox::UpdateAfterChildrenLoading()
{
    mEditor.setBounds(0, 0, getWidth(), getHeight());
    mEditor.applyColourToAllText(mTextColour, true);
    mEditor.setColour(juce::TextEditor::textColourId, mTextColour);
    mEditor.applyFontToAllText(mFont, true);
    // From here on these two are the resting colours that losing focus and being enabled go back
    // to. Code that sets mBorderColour or mBgColour later must update them too, or the next focus
    // or enablement change undoes it.
    mNormalBorderColour = mBorderColour;
    mEnabledBackground = mBgColour;
    UpdateViewFromModel(GetParamIdFromIdx(0));
}

void DataMessageTextBox::resized() { mEditor.setBounds(0, 0, getWidth(), getHeight()); }

void RegisterDataTextElements(ElementRegistry& registry)
{
    registry.AddComponent(DataMessageTextBox::sTagNode, [](XmlNode const& element, std::string const& title,
                                                           SShared const& shared, IPresetManager*, UIBuilder&) {
        // The conversion to the base pointer fixes the lambda's return type, which would otherwise
        // be deduced as a pointer to DataMessageTextBox.
        return std::unique_ptr<SmartComponent>(DataMessageTextBox::Create(element, title, shared));
    });
}
}  // namespace Velmara::JuceVelmaraLib::DeclarativeUI
