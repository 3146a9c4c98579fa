// Overlays and windows as the layout makes them: the transparent panel, placement, opening and
// closing through the component slots, clicks outside and inside, and the window's title bar
// and close button.

#include "GuiTestSupport.h"
#include "VColour.h"
#include "WidgetHarness.h"
#include "widgets/Button.h"
#include "widgets/VTopLevelComponent.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Velmara::JuceVelmaraLib;
using namespace Velmara::JuceVelmaraLib::DeclarativeUI;
using namespace tavrin::test;

namespace
{
using Strings = std::vector<std::string>;

// Emits into an overlay's component slots as a layout connection does.
struct SlotDriver : Signals
{
    // The signals are members because RegisterSignal is given their addresses, so they must exist
    // as long as the driver can emit. The two int signals carry the value that decides between
    // opening and closing, the two void ones carry nothing.
    boost::signals2::signal<void(int)> openOrClose, closeOrOpen;
    boost::signals2::signal<void()> open, close;
    explicit SlotDriver(SmartComponent& target)
    {
        // Registration comes first because Connect looks a signal up by the name given here. The
        // declared FunctionType has to agree with the template signature.
        RegisterSignal<void(int)>("OpenOrClose", FunctionType::kInt, &openOrClose);
        RegisterSignal<void(int)>("CloseOrOpen", FunctionType::kInt, &closeOrOpen);
        RegisterSignal<void()>("Open", FunctionType::kVoid, &open);
        RegisterSignal<void()>("Close", FunctionType::kVoid, &close);
        SignalConnector connector(this, &target);
        // The expectations are non-fatal, so a slot that fails to connect is reported here and the
        // test goes on to fail again at the step that uses it.
        EXPECT_TRUE(connector.Connect("OpenOrClose", SmartComponent::sSlot_OpenOrCloseComponent));
        EXPECT_TRUE(connector.Connect("CloseOrOpen", SmartComponent::sSlot_CloseOrOpenComponent));
        EXPECT_TRUE(connector.Connect("Open", SmartComponent::sSlot_OpenComponentVoid));
        EXPECT_TRUE(connector.Connect("Close", SmartComponent::sSlot_CloseComponentVoid));
    }
};

// A button "Under" at the left of the root and the overlay "T" in the middle.
std::string CoveredLayout(std::string const& overlayAttributes)
{
    // In the 240 x 120 root the overlay is centred over x 70 to 169, so it never covers the button
    // at x 4 to 27. Only the transparent panel can come between the mouse and the button, which is
    // what the click test relies on. The extra attributes are spliced into the toplevel element as
    // they stand.
    return "<button title='Under' x='4' y='4' w='24' h='24' img-path='bitmap/button/'/>"
           "<toplevel title='T' x='0' y='0' w='100' h='50' bg-color='ff406080' " +
           overlayAttributes + "/>";
}

// Visible window colours in the registry. The layout's teardown takes the registries down
// with its look-and-feel, so the defaults come back on their next use.
void SetWindowColours()
{
    // Opaque and distinct colours let the screenshot test compare exact ARGB values and tell bar,
    // text and body apart. Call this before building the layout, as a window without its own
    // bg-color is expected to carry sWindowBg once built.
    auto& colours = *VColour::getInstance();
    colours.SetColour(VColour::sWindowTitleBg, juce::Colour(0xffd0d0e0));
    colours.SetColour(VColour::sWindowTitleText, juce::Colour(0xff202020));
    colours.SetColour(VColour::sWindowBg, juce::Colour(0xff607080));
}

int ZIndex(juce::Component& component)
{
    // JUCE numbers children from the back, so 0 is the rearmost and the highest index is drawn in
    // front. The component must have a parent, since the pointer is used unchecked.
    return component.getParentComponent()->getIndexOfChildComponent(&component);
}

// Both hidden, or both visible with the overlay above the panel and both on top.
void ExpectOpen(VTopLevelComponent& overlay, bool open, std::string const& context)
{
    // The context string is added to each expectation, because the helper is called in a loop and
    // a failure would otherwise not tell which step caused it.
    SmartComponent& panel = overlay.GetTransparentPanel();
    EXPECT_EQ(overlay.isVisible(), open) << context;
    EXPECT_EQ(panel.isVisible(), open) << context;
    if (open)
    {
        // Order is checked only in the open state; a closed pair may sit anywhere among the
        // children. With three children in the parent, the overlay must be at index 2 and the
        // panel at 1, so nothing can slip in between them.
        EXPECT_TRUE(overlay.isAlwaysOnTop() && panel.isAlwaysOnTop()) << context;
        EXPECT_EQ(ZIndex(overlay), overlay.getParentComponent()->getNumChildComponents() - 1) << context;
        EXPECT_EQ(ZIndex(panel), ZIndex(overlay) - 1) << context;
    }
}
}  // namespace

TEST(Overlay, BuiltOverlayPutsItsHiddenPanelInTheParentAndIsCentred)
{
    struct Row
    {
        std::string element;
        juce::Point<int> topLeft;
    };
    // The origin is half the parent less half the overlay, each half truncated: 240/2 - 100/2 = 70
    // and 120/2 - 50/2 = 35. The odd 101 x 51 overlay gives 120 - 50 and 60 - 25, the same point,
    // and a height of 201 gives 60 - 100 = -40. The x and y attributes have no influence, as the
    // first row's 3, 3 shows.
    const Row rows[] = {
        {"<toplevel title='T' x='3' y='3' w='100' h='50'/>", {70, 35}},
        {"<toplevel title='T' x='0' y='0' w='101' h='51' close-on-click='0'/>", {70, 35}},
        // Larger than the 240 x 120 parent: negative origin on that axis.
        {"<toplevel title='T' x='0' y='0' w='300' h='50' check-bounds='0'/>", {-30, 35}},
        {"<toplevel title='T' x='0' y='0' w='100' h='201' check-bounds='0'/>", {70, -40}},
        {"<window title='T' x='0' y='0' w='100' h='50' window-title='W'/>", {70, 35}},
    };
    for (Row const& row : rows)
    {
        FakeParameterModel model;
        WidgetLog log;
        LayoutFragment layout(row.element, model);
        // Fatal on purpose: the lookups below need a built layout, and the message names the
        // element that failed.
        ASSERT_TRUE(layout.Built()) << row.element << ": " << layout.BuildError(log);
        auto& overlay = layout.Get<VTopLevelComponent>("T");
        SmartComponent& panel = overlay.GetTransparentPanel();
        EXPECT_EQ(overlay.getPosition(), row.topLeft) << row.element;
        EXPECT_TRUE(overlay.isVisible()) << row.element;  // as built, until closed or opened
        // The panel's name is derived from the overlay's title, here T, which is also how it
        // appears in the click log.
        EXPECT_EQ(panel.GetNameString(), "T_TransparentPanel");
        EXPECT_EQ(panel.getParentComponent(), &layout.Root());
        // Until the first opening the panel waits hidden at the very back, although the overlay
        // itself is already visible. Opening is what brings both to the front.
        EXPECT_EQ(ZIndex(panel), 0);
        EXPECT_FALSE(panel.isVisible());
        EXPECT_EQ(panel.getBounds(), juce::Rectangle<int>(0, 0, 240, 120));
        EXPECT_TRUE(panel.mClickOnMouseDown);
        EXPECT_EQ(overlay.GetParentSmartComponent(), &layout.Root());
        // The panel keeps its size when the parent grows.
        layout.Root().setSize(400, 300);
        EXPECT_EQ(panel.getBounds(), juce::Rectangle<int>(0, 0, 240, 120));
    }
}

TEST(Overlay, BadElementsFailTheBuildWithTheirText)
{
    // The first row leaves out a required attribute, the second gives a flag a word where only 0
    // or 1 is accepted. The error names both the attribute and the node.
    const std::pair<std::string, std::string> rows[] = {
        {"<window title='W' x='0' y='0' w='100' h='50'/>", "Attribute (window-title) required not defined"},
        {"<toplevel title='T' x='0' y='0' w='100' h='50' close-on-click='true'/>",
         "Invalid argument for attribute close-on-click in node toplevel: required 0 or 1"},
    };
    for (auto const& row : rows)
    {
        FakeParameterModel model;
        WidgetLog log;
        LayoutFragment layout(row.first, model);
        EXPECT_FALSE(layout.Built()) << row.first;
        // rfind with position 0 can match only at the start, so this is a prefix test: the message
        // may go on with further details after the expected text.
        EXPECT_EQ(layout.BuildError(log).rfind(row.second, 0), 0u) << layout.BuildError(log);
        EXPECT_EQ(layout.Find("W"), nullptr);
    }
}

TEST(Overlay, ParentMustBeASmartComponent)
{
    juce::Component plain;
    plain.setSize(100, 100);
    const std::string text = "The parent component of toplevel T should be a smartcomponent";
    VTopLevelComponent orphan("T", false);
    try
    {
        // No builder runs here, so the step that follows the loading of children is called by
        // hand. It is the one that looks for the parent and throws.
        orphan.UpdateAfterChildrenLoading();
        // Reached only if nothing was thrown. ADD_FAILURE doesn't end the test, so the case of the
        // plain parent is still tried.
        ADD_FAILURE() << "no parent accepted";
    }
    catch (std::exception const& e)
    {
        EXPECT_EQ(std::string(e.what()).rfind(text, 0), 0u) << e.what();
    }
    VTopLevelComponent overlay("T", false);
    // Now there is a parent, but it is a bare juce::Component. It has to be refused with the same
    // text as a missing one.
    plain.addAndMakeVisible(overlay);
    try
    {
        overlay.UpdateAfterChildrenLoading();
        ADD_FAILURE() << "plain parent accepted";
    }
    catch (std::exception const& e)
    {
        EXPECT_EQ(std::string(e.what()).rfind(text, 0), 0u) << e.what();
    }
    // The refusal must leave nothing half done: no parent is remembered and the panel has not been
    // added to the plain component.
    EXPECT_EQ(overlay.GetParentSmartComponent(), nullptr);
    EXPECT_EQ(overlay.GetTransparentPanel().getParentComponent(), nullptr);
}

TEST(Overlay, OpenAndCloseThroughTheComponentSlots)
{
    FakeParameterModel model;
    LayoutFragment layout(CoveredLayout(""), model);
    ASSERT_TRUE(layout.Built());
    auto& overlay = layout.Get<VTopLevelComponent>("T");
    // Declared after the layout and therefore destroyed before it, so the signals are gone by the
    // time the overlay is.
    SlotDriver driver(overlay);
    struct Step
    {
        std::function<void()> act;
        bool open;
        const char* what;
    };
    // Each step starts from the state the previous one left, so their order matters; repeated
    // steps show that closing or opening twice changes nothing. The int slots mirror each other: 1
    // opens through OpenOrClose while 2 closes through CloseOrOpen. The value -3 closes through
    // OpenOrClose, so not every non-zero number counts as open.
    const Step steps[] = {
        {[&] { driver.close(); }, false, "close"},
        {[&] { driver.close(); }, false, "close when closed"},
        {[&] { driver.open(); }, true, "open"},
        {[&] { driver.open(); }, true, "open twice"},
        {[&] { driver.openOrClose(0); }, false, "OpenOrClose 0"},
        {[&] { driver.openOrClose(1); }, true, "OpenOrClose 1"},
        {[&] { driver.openOrClose(-3); }, false, "OpenOrClose -3"},
        {[&] { driver.closeOrOpen(0); }, true, "CloseOrOpen 0"},
        {[&] { driver.closeOrOpen(2); }, false, "CloseOrOpen 2"},
    };
    // Counted before the first step, so that an opening which added another panel to the root
    // would show up as a higher number.
    const int children = layout.Root().getNumChildComponents();
    for (Step const& step : steps)
    {
        step.act();
        ExpectOpen(overlay, step.open, step.what);
        EXPECT_EQ(layout.Root().getNumChildComponents(), children) << step.what;  // one panel, one overlay
    }
    // Closed, both stay marked on top.
    EXPECT_TRUE(overlay.isAlwaysOnTop() && overlay.GetTransparentPanel().isAlwaysOnTop());
}

TEST(Overlay, VisibilityVetoOfAListenerKeepsTheOverlayClosed)
{
    FakeParameterModel model;
    LayoutFragment layout(CoveredLayout(""), model);
    ASSERT_TRUE(layout.Built());
    auto& overlay = layout.Get<VTopLevelComponent>("T");
    // A built overlay starts out visible, so it has to be closed first; otherwise the veto would
    // have nothing to prevent.
    overlay.Close("");
    struct Veto : ISmartComponentListener
    {
        Veto() : ISmartComponentListener("Veto") {}
        void onSmartComponentClicked(SmartComponent*, juce::MouseEvent const&) override {}
        bool onSmartComponentSetVisible(SmartComponent*, bool) override { return false; }
    } veto;
    // The listener is attached to the overlay alone. Open still shows the panel, whose visibility
    // this veto isn't asked about, so the two differ afterwards, unlike in the other tests.
    overlay.AddListener(&veto);
    overlay.Open("");
    EXPECT_FALSE(overlay.isVisible());
    EXPECT_TRUE(overlay.GetTransparentPanel().isVisible());
    // The veto object is declared after the layout and dies first, so it must be taken off the
    // overlay while both are alive.
    overlay.RemoveListener(&veto);
}

TEST(Overlay, ClickOutsideLandsOnThePanelAndClosesOnlyWithCloseOnClick)
{
    struct Row
    {
        std::string attributes;
        bool closesOnOutsideClick;
    };
    // The row without the attribute shows that the default is the same as 0.
    const Row rows[] = {{"", false}, {"close-on-click='0'", false}, {"close-on-click='1'", true}};
    for (Row const& row : rows)
    {
        FakeParameterModel model;
        // A fresh log for each row, since the checks below look for the panel's message first as
        // absent and then as present.
        WidgetLog log;
        LayoutFragment layout(CoveredLayout(row.attributes), model);
        ASSERT_TRUE(layout.Built());
        auto& overlay = layout.Get<VTopLevelComponent>("T");
        auto& under = layout.Get<Button>("Under");
        // The probes count the events each widget announces, which tells a click that was
        // swallowed from one that arrived without a visible effect.
        WidgetProbe underProbe(under);
        WidgetProbe overlayProbe(overlay);
        ScreenWindow window(layout.Root());
        overlay.Open("");
        PumpMessages(20);
        if (row.attributes.empty())
            EXPECT_FALSE(window.Screenshot("toplevel-open").empty());

        // Inside the overlay: it stays open whatever the flag.
        window.Click(overlay, {50, 25});
        // The point (50, 25) is the middle of the 100 x 50 overlay. The log must be checked before
        // the next click, because that one writes the panel's message.
        EXPECT_TRUE(overlay.isVisible()) << row.attributes;
        EXPECT_EQ(overlayProbe.Count("clicked"), 1) << row.attributes;
        EXPECT_EQ(log.Text().find("Click on transparent panel"), std::string::npos);

        // On the covered button: the panel takes it.
        window.Click(under, {12, 12});
        // The point (12, 12) is the middle of the button and lies at (16, 16) in the root, well
        // outside the overlay. Neither a click nor a release may reach the button, and its toggle
        // state stays off.
        EXPECT_EQ(underProbe.Count("clicked") + underProbe.Count("released"), 0) << row.attributes << " " << ::testing::PrintToString(underProbe.Events());
        EXPECT_FALSE(under.GetToggleState()) << row.attributes;
        EXPECT_NE(log.Text().find("Click on transparent panel T_TransparentPanel"), std::string::npos);
        // Panel and overlay have to go together: a panel left behind would keep blocking the
        // widgets under it.
        EXPECT_EQ(overlay.isVisible(), !row.closesOnOutsideClick) << row.attributes;
        EXPECT_EQ(overlay.GetTransparentPanel().isVisible(), !row.closesOnOutsideClick) << row.attributes;

        if (row.closesOnOutsideClick)
        {
            // Closed: the button is reachable again.
            window.Click(under, {12, 12});
            // The same click at the same point now toggles the button on, so it was the panel that
            // held it back before.
            EXPECT_TRUE(under.GetToggleState());
        }
    }
}

TEST(Overlay, WindowTitleBarCloseButtonAndScreenshot)
{
    {
        FakeParameterModel model;
        WidgetLog log;
        SetWindowColours();
        // In the 340 x 140 root the 300 x 80 window is centred at (170 - 150, 70 - 40) = (20, 30).
        // The second window differs in having its own bg-color, to set against the registry's
        // colour.
        LayoutFragment layout("<window title='W' x='0' y='0' w='300' h='80' window-title='Settings'/>"
                              "<window title='Tinted' x='0' y='0' w='20' h='20' window-title='x' bg-color='ff00ff00'/>",
                              model, {340, 140});
        ASSERT_TRUE(layout.Built()) << layout.BuildError(log);
        auto& windowComponent = layout.Get<VWindow>("W");
        EXPECT_EQ(windowComponent.GetTitle(), "Settings");
        EXPECT_EQ(windowComponent.mBgColour, juce::Colour(0xff607080));
        EXPECT_EQ(layout.Get<VWindow>("Tinted").mBgColour, juce::Colour(0xff00ff00));  // the layout's colour wins
        // Windows are visible as built and this one shares the centre of the root with W, so it is
        // closed before any pixels are read.
        layout.Get<VWindow>("Tinted").Close("");
        Button& close = windowComponent.GetCloseButton();
        EXPECT_EQ(close.GetNameString(), "W_Close");
        EXPECT_FALSE(close.IsToggle());
        // The 16 x 16 button keeps 5 pixels from the top and right edges: 300 - 16 - 5 = 279.
        EXPECT_EQ(close.getBounds(), juce::Rectangle<int>(279, 5, 16, 16));
        EXPECT_TRUE(close.isVisible());

        ScreenWindow window(layout.Root());
        windowComponent.Open("");
        PumpMessages(30);
        const std::string png = window.Screenshot("window-300");
        EXPECT_FALSE(png.empty());
        const juce::Image shot = window.Capture();
        const juce::Point<int> origin = windowComponent.getPosition();  // (20, 30)
        // Translates window coordinates into the captured root: at(10, 3) reads the image at (30,
        // 33).
        auto at = [&](int x, int y) { return shot.getPixelAt(origin.x + x, origin.y + y); };
        EXPECT_EQ(at(10, 3).getARGB(), 0xffd0d0e0u);   // title bar
        EXPECT_EQ(at(10, 40).getARGB(), 0xff607080u);  // body
        // The dark line is sampled at y 26, and at y 28 the plain body colour must already be
        // back.
        EXPECT_LT(at(10, 26).getBrightness(), 0.45f);  // the line under the bar
        EXPECT_EQ(at(10, 28).getARGB(), 0xff607080u);
        // The title's dark pixels sit in the middle of the bar.
        int left = 300, right = -1;
        // The scan stops at x 270, short of the close button at 279, and at y 21, above the dark
        // line, so that only the title can count as dark. The text colour has a brightness of
        // about 0.13 and the bar about 0.88, so 0.3 separates them.
        for (int x = 0; x < 270; ++x)
            for (int y = 4; y < 22; ++y)
                if (at(x, y).getBrightness() < 0.3f)
                {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        // Without a dark pixel the starting values 300 and -1 remain and this fails, before a
        // meaningless middle is computed.
        ASSERT_GE(right, left);
        // Half of the window's 300 pixels is 150. The tolerance allows for the glyphs' uneven side
        // spacing and antialiased edges.
        EXPECT_NEAR((left + right) / 2.0, 150.0, 4.0);

        // The close button hides window and panel; its other listeners hear the same click.
        WidgetProbe closeProbe(close);
        // The point (8, 8) is the middle of the button. The probe is one more listener beside the
        // window, and closing must not keep the click from it.
        window.Click(close, {8, 8});
        EXPECT_FALSE(windowComponent.isVisible());
        EXPECT_FALSE(windowComponent.GetTransparentPanel().isVisible());
        EXPECT_EQ(closeProbe.Count("clicked"), 1);
    }
}
