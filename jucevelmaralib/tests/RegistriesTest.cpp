/*
 * Tests the two shared lookups VColour and VFont, both reached through CSingleton. The fixture
 * destroys both instances before and after a test, so a colour changed or a font loaded in one
 * test cannot affect the next, whatever order they run in. The colour tests go from parsing text
 * to the table of named colours, the font tests from an installed typeface to a file in the fonts
 * folder and then to refused names. Failures are compared by their exact message through
 * ThrownMessage, and LogCapture shows what was logged on the way.
 */
#include "Exception.h"
#include "LogCapture.h"
#include "PathUtils.h"
#include "VColour.h"
#include "VFont.h"
#include "XmlSnippet.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace Velmara;
using namespace Velmara::JuceVelmaraLib;
using tavrin::test::LogCapture;
using tavrin::test::ThrownMessage;

namespace
{
// Fresh registries for every test.
struct Registries : ::testing::Test
{
    void SetUp() override
    {
        CSingleton<VColour>::destroyInstance();
        CSingleton<VFont>::destroyInstance();
    }
    void TearDown() override { SetUp(); }
};
}  // namespace

TEST_F(Registries, ColourFromText)
{
    struct Case
    {
        const char* text;
        juce::uint32 argb;
    };
    // A name gives an opaque colour, while hex text is taken as ARGB: "336699" has no alpha digits
    // and so ends up with alpha 0. Leading blanks and "0x" are accepted, of nine digits the last
    // eight count ("1ff0000ff" gives FF0000FF), and the trailing "zz" is ignored.
    const Case cases[] = {
        {"Red", 0xFFFF0000},      {"red", 0xFFFF0000},      {"white", 0xFFFFFFFF},
        {"ff0000ff", 0xFF0000FF}, {"0x80102030", 0x80102030}, {"  FF00FF00", 0xFF00FF00},
        {"336699", 0x00336699},   {"1ff0000ff", 0xFF0000FF}, {"ccddeeffzz", 0xCCDDEEFF},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VColour::GetColorFromText(c.text).getARGB(), c.argb) << c.text;
    // "White" fails although "white" and "Red" are found, so names cannot be relied on to ignore
    // case.
    for (const char* refused : {"White", "zz", ""})
        EXPECT_THROW(VColour::GetColorFromText(refused), std::invalid_argument) << refused;

    XmlDocument doc;
    XmlNode* node = CreateXmlNode(doc, "colour", nullptr, "value", "blue");
    EXPECT_EQ(VColour::GetColorFromAttribute(node->first_attribute("value")), juce::Colours::blue);
    EXPECT_EQ(ThrownMessage([] { VColour::GetColorFromAttribute(nullptr); }),
              "Attribute color empty - should be tested before calling function");
}

TEST_F(Registries, NamedColours)
{
    LogCapture log("gui debug\n");
    VColour* colours = CSingleton<VColour>::getInstance();
    EXPECT_EQ(colours->GetColour(VColour::sPopupMenuBg).getARGB(), 0xFF2A2F39u);
    EXPECT_EQ(colours->GetColour(VColour::sWindowBg), juce::Colours::grey.withAlpha(0.9f));
    EXPECT_EQ(colours->GetColour(VColour::sWindowTitleBg).getARGB(), 0x01005700u);

    // Reading an unknown name falls back to red and logs an error, whereas setting one further
    // down throws.
    EXPECT_EQ(colours->GetColour("no-such-colour"), juce::Colours::red);
    EXPECT_TRUE(log.Contains("| gui             | error  | Colour no-such-colour not found."));

    colours->SetColour(VColour::sRavolt2Blue, juce::Colours::green);
    EXPECT_EQ(colours->GetColour(VColour::sRavolt2Blue), juce::Colours::green);
    EXPECT_EQ(ThrownMessage([&] { colours->SetColour("no-such-colour", juce::Colours::green); }),
              "Colour no-such-colour not defined.");

    // The green set above belongs to the destroyed instance; the new one starts from the default
    // again.
    CSingleton<VColour>::destroyInstance();
    EXPECT_EQ(CSingleton<VColour>::getInstance()->GetColour(VColour::sRavolt2Blue).getARGB(), 0xFF008FF7u);
}

TEST_F(Registries, InstalledFont)
{
    LogCapture log("gui debug\n");
    const juce::Font font = CSingleton<VFont>::getInstance()->GetFont("DejaVu Sans");
    EXPECT_EQ(font.getTypefaceName(), "DejaVu Sans");
    EXPECT_EQ(CSingleton<VFont>::getInstance()->GetLoadCount(), 0);
    EXPECT_FALSE(log.Contains("not available on the system"));
}

TEST_F(Registries, FontFromTheFontsFolderIsReadOnce)
{
    LogCapture log("gui debug\n");
    VFont* fonts = CSingleton<VFont>::getInstance();
    const juce::Font first = fonts->GetFont("DejaVuSans.ttf");
    const juce::Font second = fonts->GetFont("DejaVuSans.ttf");
    EXPECT_EQ(fonts->GetLoadCount(), 1);
    EXPECT_EQ(first.getTypefaceName(), "DejaVu Sans");
    EXPECT_GT(first.getStringWidth("Tavrin"), 0);
    // Both fonts share one typeface, so the second call reused the loaded file.
    EXPECT_EQ(first.getTypefacePtr(), second.getTypefacePtr());
    const std::string text = log.Text();
    const std::string line = "| gui             | info   | Font DejaVuSans.ttf not available on the system";
    const auto once = text.find(line);
    ASSERT_NE(once, std::string::npos) << text;
    // The search restarts one character after the first hit: the message must appear twice,
    // although the file was loaded once.
    EXPECT_NE(text.find(line, once + 1), std::string::npos);
}

TEST_F(Registries, MissingAndRefusedFonts)
{
    VFont* fonts = CSingleton<VFont>::getInstance();
    EXPECT_EQ(ThrownMessage([&] { fonts->GetFont("NoSuchFont.ttf"); }),
              "Font NoSuchFont.ttf not existing on folder fonts/");
    // The resource folder holding "fonts/" is beside the test program: "../" would reach it
    // from a sibling folder, and an absolute path names the same file directly.
    const std::string absolute = GetFolder(GetDyLibFullPath()) + "/resources/fonts/DejaVuSans.ttf";
    for (const std::string& refused : {std::string("../fonts/DejaVuSans.ttf"), absolute,
                                       std::string("x/../../resources/fonts/DejaVuSans.ttf")})
    {
        const std::string text = ThrownMessage([&] { fonts->GetFont(refused); });
        EXPECT_EQ(text, "Font " + refused + " refused: not a relative name inside folder fonts/") << refused;
    }
    // Neither the missing file nor the refused names count as a load.
    EXPECT_EQ(fonts->GetLoadCount(), 0);
}
