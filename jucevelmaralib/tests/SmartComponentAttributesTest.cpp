/*
 * Tests SmartComponent::GetSmartComponentAttribute, which applies the attributes of an XML element
 * to a component. Apply is the common path: it parses the element, builds the requested kind of
 * parent, puts a new component "c" into it and turns the outcome into one string, bounds or error,
 * so that a case fits in a table row. SShared brings in the string constants, geometry macros and
 * predefined styles; the styles refer to nodes of a parsed snippet, which has to stay alive during
 * the call. Both tables also run under a comma locale, because decimals must read the same there.
 */
#include "DeclarativeUI/SmartComponent.h"
#include "DeclarativeUI/VelmaraImageManager.h"
#include "GuiTestSupport.h"
#include "PathUtils.h"
#include "TestLocale.h"
#include "VColour.h"
#include "XmlSnippet.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <random>

using namespace Velmara;
using namespace Velmara::JuceVelmaraLib;
using namespace Velmara::JuceVelmaraLib::DeclarativeUI;
using tavrin::test::MessageOf;
using tavrin::test::XmlSnippet;

namespace
{
// The parent decides what the macros and checks have to work with: a sibling to measure from, only
// a size, or nothing. Without a parent FILL leaves no width, and a position of 500 passes because
// there are no bounds to exceed.
enum class Parent
{
    kNone,
    kEmpty,        // a SmartComponent "P" of 200 x 100 without recorded children
    kWithSibling,  // the same with a recorded child at (10, 20, 30, 40)
    kPlain,        // a plain juce::Component "P" of 200 x 100
};

// An image "bitmap/<random>/img.png" of 24 x 12 in the resource folder beside the test program.
struct ImageFixture
{
    // The image manager is dropped here and again at the end, so no instance from another test is
    // used and none outlives the files. The random folder name keeps runs that share the resource
    // folder apart.
    ImageFixture()
    {
        CSingleton<VelmaraImageManager>::destroyInstance();
        resources = GetFolder(GetDyLibFullPath()) + "/resources";
        folder = "bitmap/sc-" + std::to_string(std::random_device()()) + "/";
        // EXPECT rather than ASSERT, because gtest's ASSERT macros return from the function and
        // cannot be used in a constructor.
        EXPECT_TRUE(tavrin::test::WriteSolidPng(resources / folder / "img.png", 24, 12, juce::Colours::green));
    }
    ~ImageFixture()
    {
        CSingleton<VelmaraImageManager>::destroyInstance();
        std::filesystem::remove_all(resources / folder);
    }
    std::filesystem::path resources;
    std::string folder;
};

// Builds the parent, applies the element's attributes to a new component "c" and answers its
// bounds "x,y,w,h", or "!" + the error. `inspect` may look at the component afterwards.
std::string Apply(const std::string& element, Parent kind, const SShared& shared = SShared(),
                  const std::function<void(SmartComponent&)>& inspect = nullptr)
{
    XmlSnippet xml(element);
    juce::Component plain("P");
    SmartComponent smart("P");
    juce::Component* parent = kind == Parent::kPlain ? &plain : &smart;
    parent->setSize(200, 100);
    if (kind == Parent::kWithSibling)
    {
        auto* sibling = new SmartComponent("S");
        smart.addAndMakeVisible(sibling);
        sibling->setBounds(10, 20, 30, 40);
        // Being a JUCE child is not enough: the sibling is also recorded with the parent, which
        // sets this case apart from kEmpty. It must be in place before the attributes of "c" are
        // read.
        smart.AddChildInMap(sibling);
    }
    // Declared after both possible parents, so it is destroyed first and leaves its parent while
    // that still exists.
    SmartComponent component("c");
    if (kind != Parent::kNone)
        parent->addAndMakeVisible(component);
    std::string result;
    try
    {
        SmartComponent::GetSmartComponentAttribute(xml.first(), component, shared);
        const auto b = component.getBounds();
        result = std::to_string(b.getX()) + "," + std::to_string(b.getY()) + "," + std::to_string(b.getWidth()) + "," +
                 std::to_string(b.getHeight());
    }
    catch (const CException& e)
    {
        // Only CException becomes a result; another exception type would leave Apply and fail the
        // test.
        result = "!" + MessageOf(e);
    }
    // Runs after an error as well, so a test can look at a component whose attributes were only
    // partly applied.
    if (inspect)
        inspect(component);
    return result;
}

struct PlacementCase
{
    const char* element;
    Parent parent;
    const char* expected;
};

// The sibling at (10, 20, 30, 40) gives PXB 10, PXE 40, PYB 20 and PYE 60. So offset-x='10' gives
// x = 40+10 = 50 and keeps y 20, while offset-y='5' gives y = 60+5 = 65 and keeps x 10; an
// explicit x beats the offset. In the 200 x 100 parent at (30, 20), FILL is 200-30 = 170 for w and
// 100-20 = 80 for h, so FILL/2 is 85 and FILL-10 is 70. Without a sibling PXB is negative and
// therefore refused as a position.
const PlacementCase kPlacements[] = {
    {"<e/>", Parent::kEmpty, "!Attribute (x) required not defined"},
    {"<e x='1'/>", Parent::kEmpty, "!Attribute (y) required not defined"},
    // Without offsets the size defaults to the component's own (0 by 0 here).
    {"<e x='1' y='1'/>", Parent::kEmpty, "!Width is negative or null for component c"},
    {"<e x='1' y='1' w='5'/>", Parent::kEmpty, "!Height is negative or null for component c"},
    {"<e x='1' y='2' w='3' h='4'/>", Parent::kEmpty, "1,2,3,4"},
    // Offsets from the previous sibling, whose size is taken.
    {"<e offset-x='5'/>", Parent::kEmpty, "!Width is negative or null for component c"},
    {"<e offset-x='5' w='10' h='10'/>", Parent::kEmpty, "5,0,10,10"},
    {"<e offset-x='10'/>", Parent::kWithSibling, "50,20,30,40"},
    {"<e offset-y='5' h='10'/>", Parent::kWithSibling, "10,65,30,10"},
    {"<e offset-x='10' x='0'/>", Parent::kWithSibling, "0,20,30,40"},
    {"<e x='PXE' y='PYB' w='5' h='5'/>", Parent::kWithSibling, "40,20,5,5"},
    {"<e x='PXB+1' y='PYE' w='PXE-PXB' h='PH-PYE'/>", Parent::kWithSibling, "11,60,30,40"},
    {"<e x='PXB' y='0' w='5' h='5'/>", Parent::kEmpty, "!Position X is negative for component c"},
    // FILL is the rest of the parent while w, then h, is read.
    {"<e x='30' y='20' w='FILL' h='FILL'/>", Parent::kEmpty, "30,20,170,80"},
    {"<e x='30' y='20' w='FILL/2' h='FILL-10'/>", Parent::kPlain, "30,20,85,70"},
    {"<e x='0' y='0' w='FILL' h='5'/>", Parent::kNone, "!Width is negative or null for component c"},
    {"<e x='0' y='0' w='PW' h='PH'/>", Parent::kEmpty, "0,0,200,100"},
    // Bounds checks.
    {"<e check-bounds='1' x='30' y='0' w='180' h='10'/>", Parent::kEmpty,
     "!Horizontal Bounds Failure: c (x:30.000000,w:180.000000) Parent : P (w:200)\n"},
    {"<e x='0' y='50.5' w='10' h='60'/>", Parent::kEmpty,
     "!Vertical Bounds Failure: c (y:50.500000,h:60.000000) Parent : P (h:100)\n"},
    {"<e check-bounds='0' x='30' y='0' w='180' h='10'/>", Parent::kEmpty, "30,0,180,10"},
    {"<e x='500' y='0' w='10' h='10'/>", Parent::kNone, "500,0,10,10"},
    {"<e check-bounds='true' x='0' y='0' w='1' h='1'/>", Parent::kEmpty,
     "!Invalid argument for attribute check-bounds in node c: required 0 or 1"},
    // Signs, fractions and bad values.
    {"<e x='1.9' y='2.5' w='10.9' h='0.5+3'/>", Parent::kEmpty, "1,2,10,3"},
    {"<e x='-2' y='0' w='1' h='1'/>", Parent::kEmpty, "!Position X is negative for component c"},
    {"<e x='0' y='-0.5' w='1' h='1'/>", Parent::kEmpty, "!Position Y is negative for component c"},
    {"<e x='0' y='0' w='0' h='1'/>", Parent::kEmpty, "!Width is negative or null for component c"},
    {"<e x='0' y='0' w='1' h='-1'/>", Parent::kEmpty, "!Height is negative or null for component c"},
    {"<e x='Q' y='0' w='1' h='1'/>", Parent::kEmpty, "!Unknown character in expression Q"},
    {"<e x='0/0' y='0' w='1' h='1'/>", Parent::kEmpty, "![XML] Bound out of range: x of component c"},
    // Style fallback; the element wins.
    {"<e predefined-style='st' x='1' y='2'/><style w='20' h='30' x='9'/>", Parent::kEmpty, "1,2,20,30"},
    {"<e predefined-style='nope' x='1' y='2' w='1' h='1'/>", Parent::kEmpty, "!Style nope not existing"},
};

// Builds the shared state for one placement row. The style entry points into the given snippet, so
// the caller must keep that alive for as long as the result is used. With a null snippet or one
// without a style element, "st" stays undefined.
SShared WithStyleOf(const XmlSnippet* xml)
{
    SShared shared;
    ResetGeometryMacros(shared);
    // With the sibling ending at 40, x='PXE' must still give 40 and not 77.
    shared.mDoubleConstants["PXE"] = 77.;  // stale values of an earlier component are not used
    if (xml && xml->find("style"))
        shared.mPredefinedStyles["st"] = xml->find("style");
    return shared;
}
}  // namespace

// Values are computed as doubles and cut to whole numbers last: x='1.9' gives 1 and h='0.5+3'
// gives 3. The checks come before the cut, so y='-0.5' is refused although it would become 0, and
// y 50.5 with h 60 fails because 110.5 exceeds 100.
TEST(CommonAttributes, PlacementRows)
{
    for (const PlacementCase& c : kPlacements)
    {
        // The row is parsed here a second time, apart from the parse inside Apply, to supply the
        // style node. The snippet lives until the end of the iteration and so outlasts the call.
        XmlSnippet styles(c.element);
        EXPECT_EQ(Apply(c.element, c.parent, WithStyleOf(&styles)), c.expected) << c.element;
    }
}

TEST(CommonAttributes, PlacementRowsUnderCommaLocale)
{
    tavrin::test::ScopedCommaLocale comma;
    // Stops the test if the locale could not be set, since it would then merely repeat the
    // previous one.
    ASSERT_TRUE(comma.active());
    for (const PlacementCase& c : kPlacements)
    {
        XmlSnippet styles(c.element);
        EXPECT_EQ(Apply(c.element, c.parent, WithStyleOf(&styles)), c.expected) << c.element;
    }
}

TEST(CommonAttributes, BackgroundImageGivesTheSizeAndTheHoverImage)
{
    ImageFixture images;
    SShared shared;
    shared.mStringConstants["DIR"] = images.folder;
    std::string hover, bg;
    // The element has no w or h, so the 24 x 12 of the image becomes the size. DIR is replaced by
    // the fixture's folder inside the path.
    EXPECT_EQ(Apply("<e bg-image='DIRimg.png' x='3' y='4'/>", Parent::kEmpty, shared,
                    [&](SmartComponent& c) {
                        // Copied out here because the component is gone once Apply returns.
                        bg = c.mBgImagePath;
                        hover = c.mHoverImagePath;
                        EXPECT_TRUE(c.mHoverImage.isValid());
                    }),
              "3,4,24,12");
    EXPECT_EQ(bg, images.folder + "img.png");
    EXPECT_EQ(hover, bg);
    // A hover image of its own replaces the background's.
    Apply("<e bg-image='DIRimg.png' bg-image-hover='DIRother.png' x='3' y='4'/>", Parent::kEmpty, shared,
          [&](SmartComponent& c) {
              EXPECT_EQ(c.mHoverImagePath, images.folder + "other.png");
              // No other.png was written, so the path is kept while the image stays invalid; the
              // background image does not step in.
              EXPECT_FALSE(c.mHoverImage.isValid());
          });
}

TEST(CommonAttributes, LookAndBehaviourRows)
{
    using Probe = std::function<std::string(SmartComponent&)>;
    // A row is a set of attributes, a probe that turns the affected state into text, and the text
    // expected.
    struct Case
    {
        const char* attributes;
        Probe probe;
        const char* expected;
    };
    const auto justification = [](SmartComponent& c) { return std::to_string(c.mTextJustification); };
    const auto border = [](SmartComponent& c) { return std::to_string(c.mBorder); };
    const auto text = [](SmartComponent& c) { return c.mText; };
    // Takes a pointer to a colour member and returns a probe for it, so one lambda can serve
    // different colours.
    const auto colour = [](juce::Colour SmartComponent::*member) {
        return [member](SmartComponent& c) { return (c.*member).toString().toStdString(); };
    };
    // Two digits: whether the component itself takes clicks, then whether its children do. "01"
    // thus lets clicks through to the children only.
    const auto intercepts = [](SmartComponent& c) {
        bool self = false, children = false;
        c.getInterceptsMouseClicks(self, children);
        return std::to_string(self) + std::to_string(children);
    };
    // juce::String is used for the height because std::to_string formats a float by the C locale,
    // which is a comma locale here, and would pad it to six decimals.
    const auto font = [](SmartComponent& c) {
        return juce::String(c.mFont.getHeight()).toStdString() + (c.mFont.isBold() ? " bold" : "") +
               (c.mFont.isItalic() ? " italic" : "") + (c.mFont.isUnderlined() ? " underlined" : "");
    };
    // An explicit text-justify wins over the value that text sets by itself. A border colour turns
    // the border on even beside border='0', and a corner size does the same for rounded corners,
    // with PW/50 = 200/50 = 4. The alias NAME is replaced in text but not in tooltip or url. Whole
    // numbers are read up to the first character that does not fit, so '7x' gives 7 and 'abc'
    // gives 0.
    const Case cases[] = {
        // Order effects.
        {"text='abc' text-justify='1'", justification, "1"},
        {"text='abc'", justification, "36"},
        {"border='0' border-color='ff00ff00'", border, "1"},
        {"border='1'", border, "1"},
        {"border='0'", border, "0"},
        {"rounded-corners='0' rounded-corners-size='PW/50'",
         [](SmartComponent& c) { return std::to_string(c.mRoundedCorners) + " " + juce::String(c.mRoundedCornersSize).toStdString(); },
         "1 4"},
        {"uppercase='0'", [](SmartComponent& c) { return std::to_string(c.mUppercase); }, "1"},
        // Aliases on the marked texts only.
        {"text='Hi NAME'", text, "Hi Bob"},
        {"tooltip='NAME' url='https://x.org/NAME'",
         [](SmartComponent& c) { return c.mTooltipText + " " + c.mUrl; }, "NAME https://x.org/NAME"},
        // Numbers.
        {"fontsize='12.5' bold='1' italic='1' underline='1'", font, "12.5 bold italic underlined"},
        {"text-x='7x' text-y='-2' text-w='abc' text-h='5'",
         [](SmartComponent& c) {
             return std::to_string(c.mTextX) + "," + std::to_string(c.mTextY) + "," + std::to_string(c.mTextW) +
                    "," + std::to_string(c.mTextH);
         },
         "7,-2,0,5"},
        // Colours.
        {"bg-color='red' fg-color='ff0000ff' hover-color='336699'",
         [](SmartComponent& c) {
             return (c.mBgColour.toString() + " " + c.mFgColour.toString() + " " + c.mHoverColour.toString())
                 .toStdString();
         },
         "ffff0000 ff0000ff 336699"},
        {"text-color='blue' disable-color='green'",
         [](SmartComponent& c) { return (c.mTextColour.toString() + " " + c.mDisableColour.toString()).toStdString(); },
         "ff0000ff ff008000"},
        {"", colour(&SmartComponent::mTextColour), "ff000000"},
        // Behaviour.
        {"disable='1'", [](SmartComponent& c) { return std::to_string(c.isEnabled()); }, "0"},
        {"intercept-mouse='0'", intercepts, "00"},
        {"intercept-mouse='0' allow-click-on-children='1'", intercepts, "01"},
        // "1" leaves JUCE's default as it is.
        {"intercept-mouse='1' allow-click-on-children='1'", intercepts, "10"},
        {"alpha-hit-test='0' text-display='0'",
         [](SmartComponent& c) { return std::to_string(c.mAlphaHitTest) + std::to_string(c.mTextDisplay); }, "00"},
        {"dropshadow='1'",
         [](SmartComponent& c) { return std::to_string(c.getComponentEffect() == &c.mDropShadow); }, "1"},
        {"hide='1'", [](SmartComponent& c) { return std::to_string(c.isVisible()); }, "0"},
        // "hide" comes last: after a failing attribute the component is still shown.
        {"hide='1' rounded-corners='yes'", [](SmartComponent& c) { return std::to_string(c.isVisible()); }, "1"},
        // Style values stand in for missing ones.
        {"predefined-style='st' text='own'",
         [](SmartComponent& c) { return c.mText + " " + c.mBgColour.toString().toStdString(); }, "own ff00ff00"},
    };
    // The style offers both a colour and a text, so the last row shows both outcomes: the
    // element's own text wins and the missing colour is filled in.
    XmlSnippet style("<style bg-color='ff00ff00' text='styled'/>");
    SShared shared;
    shared.mStringConstants["NAME"] = "Bob";
    shared.mPredefinedStyles["st"] = style.first();
    tavrin::test::ScopedCommaLocale comma;  // decimals read the same under a comma locale
    for (const Case& c : cases)
    {
        std::string observed;
        // The fixed geometry fits the parent, so placement cannot be what fails. The result of
        // Apply is ignored because one row provokes an error on purpose and is judged by its probe
        // alone.
        Apply(std::string("<e x='0' y='0' w='10' h='10' ") + c.attributes + "/>", Parent::kEmpty, shared,
              [&](SmartComponent& component) { observed = c.probe(component); });
        EXPECT_EQ(observed, c.expected) << c.attributes;
    }
}
