// The image button as the layout makes it: attributes and their failures, completion and
// fallback, hit test, press and release in a real window, slots, skins and painting.

#include "DeclarativeUI/VelmaraImageManager.h"
#include "GuiTestSupport.h"
#include "WidgetHarness.h"
#include "XmlSnippet.h"
#include "widgets/Button.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Velmara::JuceVelmaraLib;
using namespace Velmara::JuceVelmaraLib::DeclarativeUI;
using namespace tavrin::test;

namespace
{
using Strings = std::vector<std::string>;

juce::uint32 Argb(juce::Image const& image, int x, int y) { return image.getPixelAt(x, y).getARGB(); }

// The disc colour of a fixture image (its pixel left of the dark mark), 0 for a null image.
juce::uint32 Disc(juce::Image const& image) { return image.isValid() ? Argb(image, 4, 12) : 0u; }

// The signals "ToggleStateChanged" of a probe's record.
Strings ToggleSignals(WidgetProbe const& probe)
{
    // Keeps the value alone: the name and the space after it are cut off, so "ToggleStateChanged
    // 1" becomes "1". The test must have called ListenInt for the signal, or the list stays empty.
    Strings signals;
    for (std::string const& event : probe.Events())
        if (event.rfind(Button::sSignal_ToggleStateChanged, 0) == 0)
            signals.push_back(event.substr(std::string(Button::sSignal_ToggleStateChanged).size() + 1));
    return signals;
}

// Emits into a button's slots as a layout connection does.
struct SlotDriver : Velmara::JuceVelmaraLib::DeclarativeUI::Signals
{
    // These are registered by address below, so the driver has to stay in place for as long as its
    // connections are used.
    boost::signals2::signal<void()> on, off;
    boost::signals2::signal<void(int)> change;
    boost::signals2::signal<void(std::string const&)> skin;
    explicit SlotDriver(SmartComponent& target)
    {
        // The function type has to agree with the signature in the template argument, and the name
        // is what Connect looks for, so registration comes before connecting.
        RegisterSignal<void()>("On", FunctionType::kVoid, &on);
        RegisterSignal<void()>("Off", FunctionType::kVoid, &off);
        RegisterSignal<void(int)>("Change", FunctionType::kInt, &change);
        RegisterSignal<void(std::string const&)>("Skin", FunctionType::kString, &skin);
        // The connector ends with the constructor, while the tests emit afterwards. The
        // connections therefore do not depend on it, only on the signals held by the driver.
        SignalConnector connector(this, &target);
        EXPECT_TRUE(connector.Connect("On", Button::sSlot_SwitchOn));
        EXPECT_TRUE(connector.Connect("Off", Button::sSlot_SwitchOff));
        EXPECT_TRUE(connector.Connect("Change", Button::sSlot_ChangeToggleState));
        EXPECT_TRUE(connector.Connect("Skin", SmartComponent::sSlot_ReloadSkin));
    }
};

std::string ButtonElement(std::string const& extra, std::string const& title = "B")
{
    // The button is 48 by 48 over images of 24 by 24, so everything is drawn at twice its size and
    // button coordinates are double the image's.
    return "<button title='" + title + "' x='10' y='10' w='48' h='48' img-path='bitmap/button/' " + extra + "/>";
}
}  // namespace

// Each image is a pair of name and picture, and both halves are compared, because a right name
// could still go with a wrong or missing picture.
TEST(Button, AttributesChooseTheImages)
{
    FakeParameterModel model;
    struct Row
    {
        std::string attributes;
        Strings names;  // On, HoverOn, Off, HoverOff
        std::vector<juce::uint32> discs;
    };
    const std::string light = "bitmap/skins/light/button/";
    // A path alone supplies four fixed file names. A hover image without a name of its own takes
    // name and picture from the plain image of the same state, as HoverOff does from Off in the
    // third row. It does not work the other way: in that row On stays empty and null although
    // HoverOn was given, and in the fourth row Off does the same beside HoverOff.
    const Row rows[] = {
        {"img-path='bitmap/button/'",
         {"bitmap/button/On.png", "bitmap/button/HoverOn.png", "bitmap/button/Off.png", "bitmap/button/HoverOff.png"},
         {fixture::kOn, fixture::kHoverOn, fixture::kOff, fixture::kHoverOff}},
        // "img-on" after "img-path": On and HoverOn from it, Off and HoverOff from the path.
        {"img-path='bitmap/button/' img-on='" + light + "On.png'",
         {light + "On.png", light + "On.png", "bitmap/button/Off.png", "bitmap/button/HoverOff.png"},
         {fixture::kLightOn, fixture::kLightOn, fixture::kOff, fixture::kHoverOff}},
        // Aliases in the names; hover images alone.
        {"img-off='DIROff.png' img-hover-on='DIRHoverOn.png'",
         {"", "bitmap/button/HoverOn.png", "bitmap/button/Off.png", "bitmap/button/Off.png"},
         {0u, fixture::kHoverOn, fixture::kOff, fixture::kOff}},
        {"img-on='bitmap/button/On.png' img-hover-off='bitmap/button/HoverOn.png'",
         {"bitmap/button/On.png", "bitmap/button/On.png", "", "bitmap/button/HoverOn.png"},
         {fixture::kOn, fixture::kOn, 0u, fixture::kHoverOn}},
    };
    for (Row const& row : rows)
    {
        // The constant DIR is replaced inside longer text too, so 'DIROff.png' becomes
        // 'bitmap/button/Off.png'. The size equals that of the images.
        LayoutFragment layout("<button title='B' x='0' y='0' w='24' h='24' " + row.attributes + "/>", model,
                              {240, 120, "<constants><string name='DIR' value='bitmap/button/'/></constants>", false});
        ASSERT_TRUE(layout.Built()) << row.attributes;
        Button& b = layout.Get<Button>("B");
        EXPECT_EQ((Strings{b.GetOn().first, b.GetHoverOn().first, b.GetOff().first, b.GetHoverOff().first}), row.names)
            << row.attributes;
        // Before completion filled them, the hover images were loaded from their names; a null
        // hover image now shares the plain one.
        EXPECT_EQ((std::vector<juce::uint32>{Disc(b.GetOn().second), Disc(b.GetHoverOn().second),
                                             Disc(b.GetOff().second), Disc(b.GetHoverOff().second)}),
                  row.discs)
            << row.attributes;
    }
}

TEST(Button, ModesFromTheElement)
{
    FakeParameterModel model;
    struct Row
    {
        std::string attributes;
        bool toggle;
        bool trigger;
    };
    // Toggle is simply the opposite of monostable. The press trigger follows monostable when
    // istrigonmousedown is absent, and the explicit attribute wins when it is present, in both
    // directions.
    const Row rows[] = {
        {"", true, false},
        {"monostable='0'", true, false},
        {"monostable='1'", false, true},
        {"monostable='1' istrigonmousedown='0'", false, false},
        {"istrigonmousedown='1'", true, true},
    };
    for (Row const& row : rows)
    {
        LayoutFragment layout(ButtonElement(row.attributes), model);
        ASSERT_TRUE(layout.Built()) << row.attributes;
        Button& b = layout.Get<Button>("B");
        EXPECT_EQ(b.IsToggle(), row.toggle) << row.attributes;
        EXPECT_EQ(b.mClickOnMouseDown, row.trigger) << row.attributes;
        EXPECT_FALSE(b.GetToggleState());
    }
}

TEST(Button, BadElementsFailTheBuildWithTheirText)
{
    FakeParameterModel model;
    WidgetLog log;
    // The named colour and 00ffffff are the same value, so both spellings must be refused. A
    // colour button has no picture to take its size from, hence both w and h are required for
    // either colour attribute, and a width of 0 is refused although it is present.
    const std::pair<std::string, std::string> rows[] = {
        {"<button title='B' x='0' y='0' text-color-active='transparentwhite' img-path='bitmap/button/'/>",
         "Cannot use transparentwhite colour for attribute text-color-active on component buttonas it is the "
         "default value"},
        {"<button title='B' x='0' y='0' text-color-active='00ffffff' img-path='bitmap/button/'/>",
         "Cannot use transparentwhite colour for attribute text-color-active on component buttonas it is the "
         "default value"},
        {"<button title='B' x='0' y='0' w='20' bg-color='ff102030'/>", "Attribute (h) required not defined"},
        {"<button title='B' x='0' y='0' h='20' bg-active-color='ff102030'/>", "Attribute (w) required not defined"},
        {"<button title='B' x='0' y='0' img-path='bitmap/button/' monostable='yes'/>",
         "Invalid argument for attribute monostable in node button: required 0 or 1"},
        {"<button title='B' x='0' y='0' w='0' h='20' bg-color='ff102030'/>",
         "Attribute (w) of a colour button must be above 0, not 0"},
    };
    for (auto const& [element, text] : rows)
    {
        LayoutFragment layout(element, model);
        EXPECT_FALSE(layout.Built()) << element;
        // Compares the start of the message up to its opening bracket and leaves the rest open.
        // The second part of the output shows the whole message when it differs.
        EXPECT_EQ(layout.BuildError(log).rfind(text + "(", 0), 0u) << layout.BuildError(log);
        // A failed build must not leave a half-made button to be found under its title.
        EXPECT_EQ(layout.Find("B"), nullptr);
    }
}

TEST(Button, ColourAloneShowsTheFallbackWhenOn)
{
    FakeParameterModel model;
    // Declared before the layout, because the messages checked below are written while the button
    // is being built.
    WidgetLog log;
    // The width is an expression over a constant, 20 + 10, so the colour image must measure 30 by
    // 20.
    LayoutFragment layout("<button title='B' x='0' y='0' w='SIDE + 10' h='20' bg-color='ff3060a0'/>", model,
                          {240, 120, "<constants><double name='SIDE' value='20'/></constants>", false});
    ASSERT_TRUE(layout.Built());
    Button& b = layout.Get<Button>("B");
    EXPECT_EQ(b.GetOff().first, "ff3060a0");
    // Stops the test if the size is wrong, since the next line reads (29, 19), the last pixel of a
    // 30 by 20 image.
    ASSERT_EQ(b.GetOff().second.getBounds(), juce::Rectangle<int>(0, 0, 30, 20));
    EXPECT_EQ(Argb(b.GetOff().second, 29, 19), 0xff3060a0u);
    EXPECT_TRUE(b.GetOn().second.isNull());
    EXPECT_TRUE(log.Contains("One of the images On or Off are null, set a red button\n[LOG] ## "
                             "getName().toStdString() = B\n[LOG] ## mOn.first = "));
    EXPECT_TRUE(log.Contains("Hover On image is null, set it to On Image for component B"));
    EXPECT_FALSE(log.Contains("ALL the 4 images are null"));

    // On: the fallback, an opaque image of the background colour.
    b.SetToggleState(true);
    ASSERT_TRUE(b.GetFallback().isValid());
    EXPECT_FALSE(b.GetFallback().hasAlphaChannel());
    // Comparing addresses shows which stored image was chosen. Comparing pixels could not tell the
    // fallback from the Off image here, as both have the same colour.
    EXPECT_EQ(&b.GetImageToPaint(), &b.GetFallback());
    const juce::Image painted = PaintOffscreen(b);
    EXPECT_EQ(Argb(painted, 15, 10), 0xff3060a0u);
    b.SetToggleState(false);
    EXPECT_EQ(&b.GetImageToPaint(), &b.GetOff().second);

    // With neither colour nor image the button still builds. The four null images are reported in
    // the log and do not count as a failure.
    LayoutFragment empty("<button title='E' x='0' y='0' w='10' h='10'/>", model);
    ASSERT_TRUE(empty.Built());
    EXPECT_TRUE(log.Contains("ALL the 4 images are null!!!!!!!!!\n[LOG] ## getName().toStdString() = E"));
}

// The second button has the same images with alpha-hit-test='0' and serves as the control: there
// the corners must hit as well, so a miss on the first one comes from the image's transparency.
TEST(Button, HitTestReadsTheOffImageWhateverTheState)
{
    FakeParameterModel model;
    // On is opaque everywhere, Off a disc with clear corners; the button is twice the image.
    LayoutFragment layout("<button title='B' x='0' y='0' w='48' h='48' bg-active-color='ffff0000'"
                          " img-off='bitmap/button/Off.png'/>"
                          "<button title='A' x='50' y='0' w='48' h='48' bg-active-color='ffff0000'"
                          " img-off='bitmap/button/Off.png' alpha-hit-test='0'/>",
                          model);
    ASSERT_TRUE(layout.Built());
    Button& b = layout.Get<Button>("B");
    Button& all = layout.Get<Button>("A");
    struct Row
    {
        int x, y;
        bool hits;
    };
    // (45, 24) maps to pixel 22.5 -> 22, inside the disc: truncated, not rounded to 23.
    const Row rows[] = {{2, 2, false}, {24, 24, true}, {46, 24, false}, {45, 24, true}, {47, 47, false}};
    // On is opaque all over, so if the hit test followed the state the corners would start to hit
    // in the second round.
    for (bool on : {false, true})
    {
        b.SetToggleState(on);
        for (Row const& row : rows)
        {
            EXPECT_EQ(b.hitTest(row.x, row.y), row.hits) << row.x << "," << row.y << " on " << on;
            EXPECT_TRUE(all.hitTest(row.x, row.y));
        }
    }
}

TEST(Button, PressAndReleaseTable)
{
    FakeParameterModel model;
    struct Row
    {
        std::string attributes;
        bool releaseInside;
        bool afterPress;
        bool afterRelease;
        Strings signals;  // "ToggleStateChanged" values, press and release
        // A click belongs to the moment the button acts: with a press trigger it is counted even
        // if the mouse leaves before the release. A release is counted only inside the button.
        int clicks;
        int releases;
    };
    // A toggle without press trigger acts at the release, and only inside. With the trigger
    // everything happens at the press, so leaving the button no longer undoes it. A monostable
    // button goes back to off wherever the mouse is let go. With its trigger off it stays off
    // throughout but still signals 0 at each release, even outside, where no click is counted.
    const Row rows[] = {
        {"", true, false, true, {"1"}, 1, 1},
        {"", false, false, false, {}, 0, 0},
        {"istrigonmousedown='1'", true, true, true, {"1"}, 1, 1},
        {"istrigonmousedown='1'", false, true, true, {"1"}, 1, 0},
        {"monostable='1'", true, true, false, {"1", "0"}, 1, 1},
        {"monostable='1'", false, true, false, {"1", "0"}, 1, 0},
        {"monostable='1' istrigonmousedown='0'", true, false, false, {"0"}, 1, 1},
        {"monostable='1' istrigonmousedown='0'", false, false, false, {"0"}, 0, 0},
    };
    for (Row const& row : rows)
    {
        const std::string what = row.attributes + (row.releaseInside ? " inside" : " outside");
        LayoutFragment layout(ButtonElement(row.attributes), model);
        ASSERT_TRUE(layout.Built()) << what;
        Button& b = layout.Get<Button>("B");
        WidgetProbe probe(b);
        ASSERT_TRUE(probe.ListenInt(Button::sSignal_ToggleStateChanged));
        ScreenWindow window(layout.Root());
        window.Press(b, {24, 24});
        EXPECT_EQ(b.GetToggleState(), row.afterPress) << what;
        // Inside, the release is at another point than the press, so a small move during the click
        // must not matter. Outside, x -6 is beyond the left edge.
        window.Release(b, row.releaseInside ? juce::Point<int>(30, 30) : juce::Point<int>(-6, 24));
        EXPECT_EQ(b.GetToggleState(), row.afterRelease) << what;
        EXPECT_EQ(ToggleSignals(probe), row.signals) << what;
        // Listeners hear of a change once for each signal, including the signal 0 of a button that
        // was off already.
        EXPECT_EQ(probe.Count("changed"), static_cast<int>(row.signals.size())) << what;
        EXPECT_EQ(probe.Count("clicked"), row.clicks) << what;
        EXPECT_EQ(probe.Count("released"), row.releases) << what;
    }
}

// Disabling shuts out the mouse only. The slots are the layout's own way of driving the button and
// have to work regardless.
TEST(Button, SlotsSwitchEvenADisabledButtonWhichIgnoresTheMouse)
{
    FakeParameterModel model;
    LayoutFragment layout(ButtonElement("disable='1' text='Go' text-color='ffffffff' text-color-active='ff00ff00'"),
                          model);
    ASSERT_TRUE(layout.Built());
    Button& b = layout.Get<Button>("B");
    ASSERT_FALSE(b.isEnabled());
    WidgetProbe probe(b);
    ASSERT_TRUE(probe.ListenInt(Button::sSignal_ToggleStateChanged));
    ASSERT_TRUE(probe.ListenString(SmartComponent::sSignal_MouseDown));

    {
        // The window lives in this block alone, so it is gone before the slots are driven and the
        // checks after it depend on no window.
        ScreenWindow window(layout.Root());
        window.Click(b, {24, 24});
    }
    EXPECT_FALSE(b.GetToggleState());
    EXPECT_EQ(probe.Count("clicked") + probe.Count("released") + probe.Count("changed"), 0);
    EXPECT_EQ(probe.Count("MouseDown B"), 0);

    SlotDriver driver(b);
    driver.on();
    EXPECT_TRUE(b.GetToggleState());
    // The text colour changes together with the state: text-color-active when on, text-color when
    // off.
    EXPECT_EQ(b.mTextColour, juce::Colour(0xff00ff00));
    driver.on();  // already on: told again
    // The slot takes any int: 0 means off and everything else on, which the -3 further down
    // confirms for negative numbers.
    driver.change(0);
    EXPECT_FALSE(b.GetToggleState());
    EXPECT_EQ(b.mTextColour, juce::Colour(0xffffffff));
    driver.change(-3);
    EXPECT_TRUE(b.GetToggleState());
    driver.off();
    EXPECT_FALSE(b.GetToggleState());
    // Five emissions give five signals. The repeated on is not swallowed, so a receiver must cope
    // with hearing the same state twice.
    EXPECT_EQ(ToggleSignals(probe), (Strings{"1", "1", "0", "1", "0"}));
    EXPECT_EQ(probe.Count("changed"), 5);
}

// The mouse path and the slot path each catch the exception themselves and name their own entry
// point in the log, so both are tried. An exception that got through would end the test at the
// click or the emission.
TEST(Button, ThrowingListenerIsLoggedAndTheButtonGoesOn)
{
    FakeParameterModel model;
    WidgetLog log;
    LayoutFragment layout(ButtonElement("istrigonmousedown='1'"), model);
    ASSERT_TRUE(layout.Built());
    Button& b = layout.Get<Button>("B");
    struct Thrower : ISmartComponentListener
    {
        Thrower() : ISmartComponentListener("Thrower") {}
        void onSmartComponentClicked(SmartComponent*, juce::MouseEvent const&) override {}
        void onSmartComponentChanged(SmartComponent*) override { throw std::runtime_error("listener broken"); }
    } thrower;
    b.AddListener(&thrower);
    ScreenWindow window(layout.Root());
    window.Click(b, {24, 24});
    // The listener threw while being told, yet the state is already the new one: the button
    // changes first and informs afterwards.
    EXPECT_TRUE(b.GetToggleState());
    EXPECT_TRUE(log.Contains("Button mouseDown failed: listener broken"));
    // This driver is a temporary that lives to the end of the statement, long enough to connect
    // and emit once.
    SlotDriver(b).off();
    EXPECT_FALSE(b.GetToggleState());
    EXPECT_TRUE(log.Contains("Button slot SwitchOff failed: listener broken"));
    // Taken out by hand because the listener, declared after the layout, is destroyed before the
    // button that holds its address.
    b.RemoveListener(&thrower);
}

TEST(Button, SkinChangeReloadsFileImagesAndKeepsColourImages)
{
    FakeParameterModel model;
    // The skin's name is a constant inside the image path, so the first load resolves to the dark
    // folder. The second button has no file behind it and nothing to load again.
    LayoutFragment layout("<button title='S' x='0' y='0' img-path='bitmap/skins/__SKIN__/button/'/>"
                          "<button title='C' x='30' y='0' w='20' h='20' bg-color='ff804020'/>",
                          model, {240, 120, "<constants><string name='__SKIN__' value='dark'/></constants>", false});
    ASSERT_TRUE(layout.Built());
    Button& s = layout.Get<Button>("S");
    Button& c = layout.Get<Button>("C");
    EXPECT_EQ(Disc(s.GetOn().second), fixture::kDarkOn);
    EXPECT_EQ(Disc(s.GetOff().second), fixture::kDarkOff);
    // A copied juce::Image shares its pixel data, and == asks whether two images share it. The
    // last check thus proves that the fallback was kept and not merely drawn again in the same
    // colour.
    const juce::Image fallback = c.GetFallback();

    SlotDriver(s).skin("light");
    SlotDriver(c).skin("light");
    EXPECT_EQ(Disc(s.GetOn().second), fixture::kLightOn);
    EXPECT_EQ(Disc(s.GetOff().second), fixture::kLightOff);
    // The button was given no size, so the width of the reloaded picture is checked as well.
    EXPECT_EQ(s.GetOn().second.getWidth(), 24);
    EXPECT_EQ(Argb(c.GetOff().second, 5, 5), 0xff804020u);
    EXPECT_TRUE(c.GetFallback() == fallback);
}

TEST(Button, ImageUnderTheMouseAndStatesOnScreen)
{
    FakeParameterModel model;
    // Five buttons side by side, each showing one state, so that a single capture covers them all.
    // The last ends at x 310 in a window 320 wide.
    LayoutFragment layout(ButtonElement("", "Off") +
                              "<button title='On' x='70' y='10' w='48' h='48' img-path='bitmap/button/'/>"
                              "<button title='Hover' x='130' y='10' w='48' h='48' img-path='bitmap/button/'"
                              " hover-color='80ffffff'/>"
                              "<button title='Disabled' x='190' y='10' w='48' h='48' img-path='bitmap/button/'"
                              " disable='1' disable-color='d0404040'/>"
                              "<button title='Text' x='250' y='10' w='60' h='48' img-path='bitmap/button/'"
                              " text='On' text-color='ff000000' text-color-active='ffffffff'/>",
                          model, {320, 70, "", false});
    ASSERT_TRUE(layout.Built()) << layout.Path();
    Button& on = layout.Get<Button>("On");
    Button& hover = layout.Get<Button>("Hover");
    Button& text = layout.Get<Button>("Text");
    // The states are set from code and not by clicks, which would move the mouse over these
    // buttons and bring up their hover images.
    on.SetToggleState(true);
    text.SetToggleState(true);
    layout.Root().mBgColour = juce::Colour(0xff202020);

    ScreenWindow window(layout.Root());
    // The image table: state x mouse over.
    window.Move(hover, {24, 24});
    EXPECT_EQ(&hover.GetImageToPaint(), &hover.GetHoverOff().second);
    hover.SetToggleState(true);
    EXPECT_EQ(&hover.GetImageToPaint(), &hover.GetHoverOn().second);
    // The mouse is over another button, so this one shows its plain On image.
    EXPECT_EQ(&on.GetImageToPaint(), &on.GetOn().second);
    // Back to off before the capture, since the pixel check below expects the tint over HoverOff.
    hover.SetToggleState(false);

    const juce::Image shot = window.Capture();
    EXPECT_FALSE(window.Screenshot("button-states").empty());
    const auto at = [&](Button& b, int x, int y) { return shot.getPixelAt(b.getX() + x, b.getY() + y).getARGB(); };
    Button& off = layout.Get<Button>("Off");
    EXPECT_EQ(at(off, 8, 24), fixture::kOff);
    EXPECT_EQ(at(off, 1, 1), 0xff202020u);  // clear corner
    EXPECT_EQ(at(on, 8, 24), fixture::kOn);
    // Hovered and off: the hover image under a half-white silhouette.
    const juce::Colour hovered(at(hover, 8, 24));
    const juce::Colour hoverImage(fixture::kHoverOff);
    // Blending half white over the image can only raise its green, so a larger value proves the
    // tint without fixing the exact mix.
    EXPECT_GT(hovered.getGreen(), hoverImage.getGreen());
    EXPECT_EQ(at(hover, 1, 1), 0xff202020u);  // the tint keeps to the image's shape
    // Disabled: the off image darkened by the disable silhouette, its corners untouched.
    const juce::Colour disabled(at(layout.Get<Button>("Disabled"), 8, 24));
    // The alpha d0 is 208 of 255, about 82 percent, so roughly 18 percent of the image's blue
    // remains, plus about 52 from the grey's 64. For a strongly blue image that is well under
    // half.
    EXPECT_LT(disabled.getBlue(), juce::Colour(fixture::kOff).getBlue() / 2);
    EXPECT_EQ(at(layout.Get<Button>("Disabled"), 1, 1), 0xff202020u);
    EXPECT_EQ(text.mTextColour, juce::Colour(0xffffffff));
}
