// The data text field from layout fragments: text to bytes and back for every data type, keys
// typed through the X server (XTest) into a real window, the commit on Return and on focus
// loss, Escape, refused texts that keep the stored value, the file name filter, a masked field
// that never shows or logs its value, layout errors, and the focus border on screen.

#include "GuiTestSupport.h"
#include "WidgetHarness.h"
#include "widgets/DataMessageTextBox.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace Velmara::JuceVelmaraLib;
using namespace Velmara::JuceVelmaraLib::DeclarativeUI;
using namespace tavrin::test;

namespace
{
// The expected journals contain this id as text, as in "data 3 ff 00 00 00".
constexpr unsigned kId = 3;
using Strings = std::vector<std::string>;
using Type = DataMessageTextBox::DataType;

// Field "D" on parameter 3 ("Data") at (10, 10), 120 x 24, in a 200 x 60 layout beside a
// second field "Other" (parameter 4) that takes the focus when clicked.
struct Field
{
    explicit Field(std::string const& attributes = "", std::string const& sections = "")
    {
        // Both names are set before the layout is built, because its elements refer to their
        // parameters by these names.
        model.Param(kId).name = "Data";
        model.Param(4).name = "Data2";
        layout = std::make_unique<LayoutFragment>(
            "<data_message_textbox title='D' param='Data' x='10' y='10' w='120' h='24' " + attributes +
                "/><data_message_textbox title='Other' param='Data2' x='150' y='10' w='40' h='24'/>",
            model, LayoutFragment::Options{200, 60, sections, false});
    }
    DataMessageTextBox& D() const { return layout->Get<DataMessageTextBox>("D"); }

    // The log comes first so that it is already there when the layout is built and its errors can
    // be read afterwards. The model precedes the layout built on it and so outlives it.
    WidgetLog log;
    FakeParameterModel model;
    std::unique_ptr<LayoutFragment> layout;
};

// A field in a real window whose editor has the keyboard focus.
struct Typing : Field
{
    explicit Typing(std::string const& attributes = "") : Field(attributes)
    {
        // A fatal gtest assertion needs a function that returns void and cannot be used in a
        // constructor, so a failed build is thrown with its message.
        if (!layout->Built())
            throw std::runtime_error(layout->BuildError(log));
        layout->Root().mBgColour = juce::Colour(0xff202020);
        window = std::make_unique<ScreenWindow>(layout->Root());
        // The signals are copied into the model's journal, which shows whether data was sent
        // before or after a key was reported.
        probe = std::make_unique<WidgetProbe>(D(), [this](std::string const& e) { model.Record(e); });
        probe->ListenVoid(DataMessageTextBox::sSignal_ReturnKeyPressed);
        probe->ListenVoid(DataMessageTextBox::sSignal_EscapeKeyPressed);
        window->Click(D(), {20, 12});
        // Focus arrives through the event loop some time after the click. Keys sent earlier might
        // not reach the editor.
        PumpUntil([&] { return D().GetEditor().hasKeyboardFocus(false); }, 2000);
        model.ClearCalls();
    }
    ~Typing()
    {
        // The probe and the window refer to widgets of the layout, which belongs to the base
        // class, so both are released before the base is destroyed.
        probe.reset();
        window.reset();
    }
    // Each character through the X server over the selected text, then until the editor holds
    // what it let in.
    void Type(std::string const& text)
    {
        // With everything selected, the first accepted character replaces the old text instead of
        // adding to it.
        D().GetEditor().selectAll();
        for (char c : text)
        {
            const juce::String before = D().GetEditor().getText();
            ASSERT_TRUE(TypeX11Char(c)) << c;
            // A character that the filter refuses never changes the text, so the wait then simply
            // runs out and the next character follows; that is not an error.
            PumpUntil([&] { return D().GetEditor().getText() != before; }, 300);
        }
    }
    // Return or Escape (the editor tells its listener through a posted message).
    void Key(unsigned long keysym, std::string const& signal)
    {
        ASSERT_TRUE(PressX11Key(keysym, true));
        ASSERT_TRUE(PressX11Key(keysym, false));
        PumpUntil([&] { return probe->Count(signal) > 0; }, 2000);
        // Emptying the probe makes the next call wait for a new signal and not count this one
        // again. The journal in the model keeps its own copy.
        probe->Clear();
    }
    void Return() { Key(0xff0d, DataMessageTextBox::sSignal_ReturnKeyPressed); }
    void Escape() { Key(0xff1b, DataMessageTextBox::sSignal_EscapeKeyPressed); }
    std::string Shown() const { return D().GetTextBoxText(); }

    std::unique_ptr<ScreenWindow> window;
    std::unique_ptr<WidgetProbe> probe;
};
}  // namespace

TEST(DataMessageTextBox, EncodesTextIntoFourLittleEndianBytes)
{
    struct Row
    {
        Type type;
        std::string text;
        std::string bytes;  // "" refused
        std::string shown;  // decoded back
    };
    // Numbers are stored lowest byte first: decimal 4660 is 0x1234 and becomes 34 12 00 00.
    // Leading zeros do not count towards the length, so a sixteen-digit 4660 is accepted, while
    // 4294967296 is one more than four bytes can hold. Text and file names keep their characters
    // as bytes, of whatever length. A file name loses its separators first, so "/./" shrinks to
    // "." and is refused, but "../x\y:z" leaves "..xyz".
    const Row rows[] = {
        {Type::kHex, "0x00FF", "ff 00 00 00", "0xff"},
        {Type::kHex, "", "00 00 00 00", "0x0"},
        {Type::kHex, "0x", "00 00 00 00", "0x0"},
        {Type::kHex, "123456789", "78 56 34 12", "0x12345678"},  // first 8 digits
        {Type::kHex, "0xffffffff", "ff ff ff ff", "0xffffffff"},
        {Type::kHex, "0x1x", "", ""},
        {Type::kHex, "x1", "", ""},
        {Type::kDecimal, "000", "00 00 00 00", "0"},
        {Type::kDecimal, "007", "07 00 00 00", "7"},
        {Type::kDecimal, "4294967295", "ff ff ff ff", "4294967295"},
        {Type::kDecimal, "123456789", "15 cd 5b 07", "123456789"},
        {Type::kDecimal, "0000000000004660", "34 12 00 00", "4660"},
        {Type::kDecimal, "4294967296", "", ""},
        {Type::kDecimal, "99999999999", "", ""},
        {Type::kString, "a/b", "61 2f 62", "a/b"},
        {Type::kFilename, "", "", ""},
        {Type::kFilename, "../x\\y:z", "2e 2e 78 79 7a", "..xyz"},  // set from elsewhere than the keys
        {Type::kFilename, "Kick 01.wav", "4b 69 63 6b 20 30 31 2e 77 61 76", "Kick 01.wav"},
        {Type::kFilename, "..", "", ""},
        {Type::kFilename, "/./", "", ""},
    };
    Field f;
    ASSERT_TRUE(f.layout->Built()) << f.layout->BuildError(f.log);
    for (Row const& row : rows)
    {
        SCOPED_TRACE(row.text);
        const std::string bytes = f.D().EncodeText(row.text, row.type);
        EXPECT_EQ(HexBytes(bytes), row.bytes);
        // An empty result means that nothing is to be sent, so there is nothing to decode back.
        if (!bytes.empty())
        {
            EXPECT_EQ(DataMessageTextBox::DecodeText(bytes, row.type), row.shown);
        }
    }
    const std::string log = f.log.Text();
    EXPECT_NE(log.find("the text entered in datamessagebox encode is too long : 123456789it will be truncated to the 8 "
                       "first digits"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("the text entered in datamessagebox encode is non hexadecimal : 0x1x"), std::string::npos);
    EXPECT_NE(log.find("the text entered in datamessagebox encode is too large : 4294967296"), std::string::npos);
    EXPECT_EQ(log.find("too long : 4294967295"), std::string::npos);  // decimal keeps ten digits
}

TEST(DataMessageTextBox, DecodesTheFirstFourBytes)
{
    struct Row
    {
        std::string bytes;
        std::string hex, dec;
    };
    // Missing bytes count as zero, so two bytes are enough for 0x1234, and a fifth byte is
    // ignored. The lengths are given explicitly because a plain literal would end at its first
    // zero byte.
    const Row rows[] = {
        {std::string("\x34\x12", 2), "0x1234", "4660"},
        {std::string(), "0x0", "0"},
        {std::string("\x01\x00\x00\x00\x7f", 5), "0x1", "1"},
        {std::string("\xff\xff\xff\xff", 4), "0xffffffff", "4294967295"},
    };
    for (Row const& row : rows)
    {
        SCOPED_TRACE(HexBytes(row.bytes));
        EXPECT_EQ(DataMessageTextBox::DecodeText(row.bytes, Type::kHex), row.hex);
        EXPECT_EQ(DataMessageTextBox::DecodeText(row.bytes, Type::kDecimal), row.dec);
        EXPECT_EQ(DataMessageTextBox::DecodeText(row.bytes, Type::kString), row.bytes);
    }
}

TEST(DataMessageTextBox, ReturnSendsTheBytesWithoutAGestureAndShowsTheCanonicalText)
{
    Typing t;
    t.Type("0x00FF");
    EXPECT_EQ(t.Shown(), "0x00FF");
    EXPECT_TRUE(t.model.Calls().empty());  // typing sends nothing
    t.Return();
    // One data entry and no start or stop around it: the bytes go out without a gesture, and
    // before the key is reported.
    EXPECT_EQ(t.model.Calls(), (Strings{"data 3 ff 00 00 00", "ReturnKeyPressed"}));
    EXPECT_EQ(t.Shown(), "0xff");
    EXPECT_EQ(t.D().GetLastText(), "0xff");
    EXPECT_EQ(HexBytes(t.model.Param(kId).data), "ff 00 00 00");
    EXPECT_FALSE(t.log.Contains("Gui change to"));
}

TEST(DataMessageTextBox, LeavingTheFieldCommits)
{
    Typing t("data-type='dec'");
    t.Type("0042");
    // The click moves the focus to the other field, and that alone must commit. The journal
    // therefore holds the data, 42 as 2a, but no ReturnKeyPressed.
    t.window->Click(t.layout->Get<SmartComponent>("Other"), {5, 5});
    PumpUntil([&] { return !t.model.Calls().empty(); }, 2000);
    EXPECT_EQ(t.model.Calls(), Strings{"data 3 2a 00 00 00"});
    EXPECT_EQ(t.Shown(), "42");
}

TEST(DataMessageTextBox, DigitsOutsideTheTypeAreNotTaken)
{
    struct Row
    {
        std::string attributes, typed, shown;
    };
    const Row rows[] = {
        {"", "0x1g2Z", "0x12"},                        // hex: digits, a-f, A-F and x
        {"data-type='dec'", "1a2-3", "123"},            // decimal: digits only
        {"data-type='filename'", "a/b:c", "abc"},       // a slash or a colon inserts nothing
        {"data-type='string'", "a/b:c", "a/b:c"},
    };
    for (Row const& row : rows)
    {
        SCOPED_TRACE(row.attributes);
        Typing t(row.attributes);
        t.Type(row.typed);
        // Gives a late keystroke time to arrive, so that a character let in by mistake would still
        // be seen.
        PumpMessages(30);
        EXPECT_EQ(t.Shown(), row.shown);
    }
}

TEST(DataMessageTextBox, FilenameFilterRemovesEveryForbiddenCharacter)
{
    Field f("data-type='filename'");
    ASSERT_TRUE(f.layout->Built()) << f.layout->BuildError(f.log);
    f.D().GetEditor().insertTextAtCaret("a\\b/c:d*e?f\"g<h>i|j");  // a paste goes through the filter
    EXPECT_EQ(f.D().GetTextBoxText(), "abcdefghij");

    juce::TextEditor editor;
    editor.setText("abcd");
    // The selection "bc" will be replaced, so its two characters do not count against the limit.
    editor.setHighlightedRegion({1, 3});
    RemoveCharactersFilter limited("/", 6);
    EXPECT_EQ(limited.filterNewText(editor, "x/yz/w"), "xyzw");  // 6 - (4 - 2) = 4 fit
    // A limit of 0 means no limit, and an empty set of characters removes nothing.
    RemoveCharactersFilter none("", 0);
    EXPECT_EQ(none.filterNewText(editor, "x/y"), "x/y");
}

TEST(DataMessageTextBox, RefusedTextSendsNothingAndRestoresTheLastCommit)
{
    Typing t;
    // A first commit gives the refused text something to fall back to; it is shown again in its
    // canonical form, "0x2".
    t.Type("2");
    t.Return();
    t.model.ClearCalls();
    // Each of these characters passes the typing filter, since x is allowed, so the refusal has to
    // come from the encoding on Return.
    t.Type("0x1x");
    t.Return();
    EXPECT_EQ(t.model.Calls(), Strings{"ReturnKeyPressed"});  // the stored value stays
    EXPECT_EQ(t.Shown(), "0x2");
    EXPECT_EQ(HexBytes(t.model.Param(kId).data), "02 00 00 00");
    EXPECT_TRUE(t.log.Contains("encode is non hexadecimal : 0x1x")) << t.log.Text();

    Typing dec("data-type='dec'");
    dec.Type("4294967296");
    dec.Return();
    EXPECT_EQ(dec.model.Calls(), Strings{"ReturnKeyPressed"});
    EXPECT_EQ(dec.Shown(), "");  // nothing committed before

    Typing name("data-type='filename'");
    name.Type("take.wav");
    name.Return();
    name.model.ClearCalls();
    name.D().SetTextBoxText("..");  // passes the typing filter, yet leads out of the folder
    name.Return();
    EXPECT_EQ(name.model.Calls(), Strings{"ReturnKeyPressed"});
    EXPECT_EQ(name.Shown(), "take.wav");
    EXPECT_TRUE(name.log.Contains("the text entered in datamessagebox is no file name : ..")) << name.log.Text();
}

TEST(DataMessageTextBox, EscapeRestoresTheLastCommitAndSendsNothing)
{
    Typing t("data-type='dec'");
    t.Type("12");
    t.Escape();  // before any commit: empty
    EXPECT_EQ(t.Shown(), "");
    t.Type("007");
    t.Return();
    t.Type("99");
    t.model.ClearCalls();
    t.Escape();
    // Escape goes back to the canonical text of the last commit, "7", and not to the "007" that
    // was typed.
    EXPECT_EQ(t.Shown(), "7");
    EXPECT_EQ(t.model.Calls(), Strings{"EscapeKeyPressed"});  // nothing sent
}

TEST(DataMessageTextBox, ShowsTheModelWithoutChangingTheLastCommit)
{
    Typing t;
    t.Type("5");
    t.Return();
    t.model.Param(kId).data = std::string("\x34\x12", 2);
    // The data was written straight into the model, so the views have to be told before the field
    // shows it.
    t.model.TellViews(kId, nullptr);
    EXPECT_EQ(t.Shown(), "0x1234");
    // What the field shows and what it last committed are kept apart: a change from the model
    // replaces the first only, so Escape returns to "0x5" and not to "0x1234".
    t.Escape();
    EXPECT_EQ(t.Shown(), "0x5");
}

TEST(DataMessageTextBox, TextBytesThatAreNotUtf8AreShownSafely)
{
    Field f("data-type='string'");
    ASSERT_TRUE(f.layout->Built()) << f.layout->BuildError(f.log);
    // The samples are a zero byte inside the text, two bytes that never occur in UTF-8, and a lead
    // byte without its continuation. Only the absence of a logged failure is checked for them, not
    // the text that appears.
    for (std::string const& bytes : {std::string("a\0b", 3), std::string("\xff\xfe", 2), std::string("\xc3(", 2)})
    {
        f.model.Param(kId).data = bytes;
        f.model.TellViews(kId, nullptr);
        EXPECT_FALSE(f.log.Contains("failed")) << f.log.Text();
    }
    f.model.Param(kId).data = "Kick \xc3\xa9";
    f.model.TellViews(kId, nullptr);
    EXPECT_EQ(f.D().GetTextBoxText(), "Kick \xc3\xa9");
}

TEST(DataMessageTextBox, MaskedValueStaysOffTheScreenAndOutOfTheLog)
{
    Typing t("password-char='*' focused-border-color='ffff4040'");
    // Nine digits are one too many for a hex value, which triggers the truncation message, one of
    // those that would otherwise quote the text.
    t.Type("123456789");
    t.Return();
    EXPECT_EQ(t.model.Calls(), (Strings{"data 3 78 56 34 12", "ReturnKeyPressed"}));
    // A lone "x" passes the typing filter but is no hex number, so the refusal message is written
    // as well.
    t.Type("x");
    t.Return();  // refused
    t.model.Param(kId).data = std::string("\x21\x43", 2);
    t.model.TellViews(kId, nullptr);
    t.Escape();
    EXPECT_EQ(t.D().GetEditor().getPasswordCharacter(), static_cast<juce::juce_wchar>('*'));
    const std::string log = t.log.Text();
    // These are the typed text, the eight digits that were kept, the text with the x appended, and
    // the value set by the model. Each could reach the log by a different way.
    for (std::string secret : {"123456789", "12345678", "0x12345678x", "4321"})
        EXPECT_EQ(log.find(secret), std::string::npos) << secret << "\n" << log;
    EXPECT_NE(log.find("too long : (the masked text of D)"), std::string::npos) << log;
    EXPECT_NE(log.find("non hexadecimal : (the masked text of D)"), std::string::npos) << log;

    // On screen: stars in white on black, no digit.
    const juce::Image shot = t.window->Capture();
    EXPECT_FALSE(SavePngArtefact(shot, "widgets/data_text_masked").empty());
    int light = 0;
    // The field covers (10, 10) to (130, 34). Staying two pixels inside keeps its border out of
    // the count.
    for (int y = 12; y < 32; ++y)
        for (int x = 12; x < 128; ++x)
            light += shot.getPixelAt(x, y).getBrightness() > 0.6f ? 1 : 0;
    EXPECT_GT(light, 10);  // the stars
    EXPECT_EQ(t.D().GetEditor().getText(), "0x12345678");  // what is held, never drawn
}

TEST(DataMessageTextBox, FocusedBorderColourWhileTheEditorHasTheFocus)
{
    Typing t("focused-border-color='ffff2020' highlight-color='ff2060ff' highlighted-text-color='ffffff00'");
    t.Type("0xAB");
    EXPECT_EQ(t.D().GetEditor().findColour(juce::TextEditor::highlightColourId).getARGB(), 0xff2060ffu);
    EXPECT_EQ(t.D().GetEditor().findColour(juce::TextEditor::highlightedTextColourId).getARGB(), 0xffffff00u);
    juce::Image shot = t.window->Capture();
    EXPECT_FALSE(SavePngArtefact(shot, "widgets/data_text_focused").empty());
    // The field starts at x = 10, so this column is its border.
    const juce::Colour focused = shot.getPixelAt(10, 20);  // the left border
    EXPECT_GT(focused.getRed(), 200);
    EXPECT_LT(focused.getGreen(), 80);
    EXPECT_LT(shot.getPixelAt(60, 14).getBrightness(), 0.1f);  // black inside

    t.window->Click(t.layout->Get<SmartComponent>("Other"), {5, 5});
    // The focus leaves some time after the click, so a capture taken at once could still show the
    // focused border.
    PumpUntil([&] { return !t.D().GetEditor().hasKeyboardFocus(false); }, 2000);
    shot = t.window->Capture();
    EXPECT_FALSE(SavePngArtefact(shot, "widgets/data_text_unfocused").empty());
    const juce::Colour normal = shot.getPixelAt(10, 20);
    EXPECT_GT(normal.getGreen(), 200);  // white again
    EXPECT_GT(normal.getBlue(), 200);
    EXPECT_EQ(t.Shown(), "0xab");  // the focus loss committed
}

TEST(DataMessageTextBox, LayoutErrorsNameTheField)
{
    struct Row
    {
        std::string attributes, error;
    };
    const Row rows[] = {
        {"data-type='bin'", "data_message_textbox D: unknown data type 'bin'"},
        {"password-char='ab'", "data_message_textbox D: password-char: must be only one character."},
        {"password-char=''", "data_message_textbox D: password-char: must be only one character."},
    };
    for (Row const& row : rows)
    {
        SCOPED_TRACE(row.attributes);
        Field f(row.attributes);
        EXPECT_FALSE(f.layout->Built());
        // The message must begin with the element and the title of the field, so the faulty one
        // can be found in a large layout; details may follow.
        EXPECT_EQ(f.layout->BuildError(f.log).rfind(row.error, 0), 0u) << f.layout->BuildError(f.log);
    }
}

TEST(DataMessageTextBox, TypeAndMaskFromTheStyle)
{
    // The mask is U+2022 written as three UTF-8 bytes. It is accepted as one character, so the
    // rule of a single character counts characters and not bytes.
    Field f("predefined-style='Secret'",
            "<sharedcomponents><predefined-style title='Secret' data-type='dec' password-char='\xe2\x80\xa2'/>"
            "</sharedcomponents>");
    ASSERT_TRUE(f.layout->Built()) << f.layout->BuildError(f.log);
    EXPECT_EQ(f.D().GetDataType(), Type::kDecimal);
    EXPECT_EQ(f.D().GetEditor().getPasswordCharacter(), static_cast<juce::juce_wchar>(0x2022));
    EXPECT_EQ(f.D().GetTextBoxText(), "0");  // the model's empty data
}
