#include "Exception.h"
#include "LogCapture.h"
#include "TestLocale.h"
#include "VColour.h"
#include "VLookAndFeel.h"
#include "XmlSnippet.h"

#include <gtest/gtest.h>

using namespace Velmara;
using namespace Velmara::JuceVelmaraLib;

namespace
{
struct LookAndFeel : ::testing::Test
{
    VLookAndFeel* lf = nullptr;
    void SetUp() override
    {
        CSingleton<VLookAndFeel>::destroyInstance();
        CSingleton<VColour>::destroyInstance();
        lf = CSingleton<VLookAndFeel>::getInstance();
    }
    void TearDown() override { CSingleton<VLookAndFeel>::destroyInstance(); }

    // Parses a "lookandfeel" section and applies it; the CException text without location, or "".
    std::string Apply(const std::string& children)
    {
        std::string text = "<rootnode><lookandfeel>" + children + "</lookandfeel></rootnode>";
        std::vector<char> buffer(text.begin(), text.end());
        std::unique_ptr<XmlDocument> doc;
        XmlNode* root = ParseXmlGetRootNode(buffer, doc);
        try
        {
            EXPECT_TRUE(lf->InitFromXML(root->first_node("lookandfeel")));
        }
        catch (const CException& e)
        {
            return tavrin::test::MessageOf(e);
        }
        return "";
    }

    template <class C>
    juce::Image Paint(C& component, int w, int h)
    {
        component.setLookAndFeel(lf);
        component.setSize(w, h);
        juce::Image image(juce::Image::ARGB, w, h, true);
        {
            juce::Graphics g(image);
            component.paintEntireComponent(g, false);
        }
        component.setLookAndFeel(nullptr);
        return image;
    }
};

juce::uint32 Pixel(const juce::Image& image, int x, int y)
{
    return image.getPixelAt(x, y).getARGB();
}

bool HasPixel(const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
{
    for (int x = area.getX(); x < area.getRight(); ++x)
        for (int y = area.getY(); y < area.getBottom(); ++y)
            if (image.getPixelAt(x, y) == colour)
                return true;
    return false;
}
}  // namespace

TEST_F(LookAndFeel, InitFromXmlTable)
{
    struct Case
    {
        const char* children;
        const char* error;  // "" when accepted
    };
    const Case cases[] = {
        {"<constants name=\"combo-roundedcorner\" value=\"7.5px\"/>", ""},
        {"<colour name=\"popupmenu-bg\" value=\"ff112233\"/>", ""},
        {"<user_togglebutton/>", ""},
        {"<constants name=\"combo-corner\" value=\"1\"/>", "Attribute combo-corner not initialized on lookandfeel CTOR"},
        {"<constants value=\"1\"/>", "Attribute (name) required not defined"},
        {"<colour name=\"popupmenu-bg\"/>", "Attribute (value) required not defined"},
        {"<colour name=\"no-such\" value=\"red\"/>", "Colour no-such not defined."},
        {"<font name=\"x\"/>", "[XML] Invalid Node in LookAndFeel: font"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Apply(c.children), c.error) << c.children;
    EXPECT_FLOAT_EQ(lf->GetConstant(VLookAndFeel::sCombo_RoundedCorner), 7.5f);
    EXPECT_FALSE(lf->IsStandardToggleDrawing());
    EXPECT_TRUE(lf->InitFromXML(nullptr));
}

// Hosts take their locale from the user's environment; layout numbers read the same under it.
TEST_F(LookAndFeel, FractionalConstantsUnderACommaLocale)
{
    tavrin::test::ScopedCommaLocale comma;
    ASSERT_TRUE(comma.active());
    ASSERT_EQ(Apply("<constants name=\"combo-roundedcorner\" value=\"2.75\"/>"), "");
    EXPECT_FLOAT_EQ(lf->GetConstant(VLookAndFeel::sCombo_RoundedCorner), 2.75f);
}

TEST_F(LookAndFeel, ErrorStopsTheSectionButKeepsEarlierElements)
{
    EXPECT_EQ(Apply("<constants name=\"combo-txt-padding\" value=\"4\"/>"
                    "<colour name=\"combobox-bg\" value=\"ff445566\"/>"
                    "<bogus/>"
                    "<constants name=\"scrollbar-roundedcorner\" value=\"3\"/>"),
              "[XML] Invalid Node in LookAndFeel: bogus");
    EXPECT_FLOAT_EQ(lf->GetConstant(VLookAndFeel::sCombo_Padding), 4.0f);
    EXPECT_FLOAT_EQ(lf->GetConstant(VLookAndFeel::sScrollBar_RoundedCorner), 0.0f);
    EXPECT_EQ(CSingleton<VColour>::getInstance()->GetColour(VColour::sComboBoxBg).getARGB(), 0xFF445566u);
    // The JUCE colour ids are re-read only by a section that completes.
    EXPECT_EQ(lf->findColour(juce::ComboBox::backgroundColourId).getARGB(), 0xFF050505u);
    EXPECT_EQ(Apply(""), "");
    EXPECT_EQ(lf->findColour(juce::ComboBox::backgroundColourId).getARGB(), 0xFF445566u);
}

TEST_F(LookAndFeel, PopupMenuBackgroundFollowsTheRegistry)
{
    ASSERT_EQ(Apply("<colour name=\"popupmenu-bg\" value=\"ff112233\"/>"), "");
    juce::Image image(juce::Image::ARGB, 10, 10, true);
    {
        juce::Graphics g(image);
        lf->drawPopupMenuBackground(g, 10, 10);
    }
    EXPECT_EQ(Pixel(image, 5, 5), 0xFF112233u);
}

TEST_F(LookAndFeel, ComboBoxArrows)
{
    for (const bool two : {false, true})
    {
        SCOPED_TRACE(two);
        if (two)
        {
            ASSERT_EQ(Apply("<constants name=\"combo-two-triangles\" value=\"1\"/>"), "");
        }
        juce::ComboBox box;
        const juce::Image image = Paint(box, 100, 24);
        // Background inset by the padding (2), arrows at the left in the arrow colour (white).
        EXPECT_EQ(Pixel(image, 50, 12), 0xFF050505u);
        EXPECT_EQ(Pixel(image, 50, 0), 0u);
        EXPECT_EQ(Pixel(image, 12, 15), 0xFFFFFFFFu);  // down arrow
        EXPECT_EQ(Pixel(image, 12, 9) == 0xFFFFFFFFu, two);  // up arrow
    }
}

TEST_F(LookAndFeel, UserToggleButtonDrawing)
{
    const juce::Colour blue(0xFF008FF7);
    juce::ToggleButton standard("t");
    standard.setToggleState(true, juce::dontSendNotification);
    const juce::Image before = Paint(standard, 100, 20);
    EXPECT_FALSE(HasPixel(before, {0, 0, 20, 20}, blue));
    EXPECT_NE(Pixel(before, 10, 1), 0xFF2A2A2Au);

    ASSERT_EQ(Apply("<user_togglebutton/>"), "");
    juce::ToggleButton user("t");
    user.setToggleState(true, juce::dontSendNotification);
    const juce::Image ticked = Paint(user, 100, 20);
    EXPECT_EQ(Pixel(ticked, 10, 1), 0xFF2A2A2Au);
    EXPECT_TRUE(HasPixel(ticked, {3, 5, 13, 11}, blue));

    user.setToggleState(false, juce::dontSendNotification);
    const juce::Image unticked = Paint(user, 100, 20);
    EXPECT_FALSE(HasPixel(unticked, {0, 0, 20, 20}, blue));
}

TEST_F(LookAndFeel, LinearBarSliderFillsUpToItsValue)
{
    juce::Slider slider(juce::Slider::LinearBar, juce::Slider::NoTextBox);
    slider.setRange(0.0, 1.0);
    slider.setValue(0.5, juce::dontSendNotification);
    const juce::Image image = Paint(slider, 100, 20);
    const juce::uint32 thumb = lf->findColour(juce::Slider::thumbColourId).getARGB();
    EXPECT_EQ(Pixel(image, 20, 10), thumb);
    EXPECT_NE(Pixel(image, 80, 10), thumb);
}

TEST_F(LookAndFeel, DestroyingItResetsTheRegistries)
{
    ASSERT_EQ(Apply("<colour name=\"ravolt-blue\" value=\"ff000001\"/>"), "");
    CSingleton<VLookAndFeel>::destroyInstance();
    EXPECT_EQ(CSingleton<VColour>::peekInstance(), nullptr);
    EXPECT_EQ(CSingleton<VColour>::getInstance()->GetColour(VColour::sRavolt2Blue).getARGB(), 0xFF008FF7u);
}
