// The zoom view from layout fragments: binding the attached child into the viewport, the zoom
// buttons, command-drags, the fit, scrolling, the bounds of a zoom, and a command-drag on an
// attached knob under the real X pointer.

#include "GuiTestSupport.h"
#include "WidgetHarness.h"
#include "widgets/Slider.h"
#include "widgets/ZoomableComponent.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

using namespace Velmara::JuceVelmaraLib;
using namespace Velmara::JuceVelmaraLib::DeclarativeUI;
using namespace tavrin::test;

namespace
{
// Off Apple systems JUCE's command key is Ctrl, so these flags are what the tests call a
// command-drag. The left button is included because a drag is made with it held.
const juce::ModifierKeys kCtrl(juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier);
const juce::ModifierKeys kCtrlShift(kCtrl.getRawFlags() | juce::ModifierKeys::shiftModifier);
const juce::ModifierKeys kLeft(juce::ModifierKeys::leftButtonModifier);

constexpr unsigned kGain = 7;

std::string Num(int v) { return std::to_string(v); }

// A zoom view "Zm" of view w x h over a child "Zm_Child" of child w x h, with the two zoom
// buttons at the top left; `attached` is the zoom view's "attached_comp" attribute text.
struct Zoom
{
    // `attached` is the whole attribute text, so an empty string leaves the attribute out. When
    // `child` is given it replaces the default child, and childW and childH are then not used.
    Zoom(int viewW, int viewH, int childW, int childH, std::string const& attached = "attached_comp='Zm_Child'",
         std::string const& child = "")
    {
        // The parameter gets its name and value before the layout is built, because a knob in the
        // child refers to it by the name "Gain".
        model.Param(kGain).name = "Gain";
        model.Param(kGain).value = 0.5f;
        const std::string inner = child.empty() ? "<smartcomponent title='Zm_Child' x='0' y='0' w='" + Num(childW) +
                                                      "' h='" + Num(childH) + "' check-bounds='0' bg-color='ff4080c0'/>"
                                                : child;
        layout = std::make_unique<LayoutFragment>(
            "<zoomablecomponent title='Zm' x='0' y='0' w='" + Num(viewW) + "' h='" + Num(viewH) + "' " + attached +
                ">" + inner +
                "<button title='h_zoom_in' x='4' y='4' w='24' h='24' img-path='bitmap/button/'/>"
                "<button title='h_zoom_out' x='32' y='4' w='24' h='24' img-path='bitmap/button/'/>"
                "</zoomablecomponent>",
            model, LayoutFragment::Options{viewW, viewH, "", false});
    }
    ZoomableComponent& Z() const { return layout->Get<ZoomableComponent>("Zm"); }
    SmartComponent& Child() const { return layout->Get<SmartComponent>("Zm_Child"); }

    // A drag of `dy` pixels from the child's point (10, 10), as the zoom view hears it from
    // the child it listens to.
    void Drag(int dy, juce::ModifierKeys mods) const
    {
        // The events are relative to the child, not to the zoom view. One press and one move are
        // sent without a release, so the whole distance arrives as a single step.
        const juce::Point<float> from(10.f, 10.f);
        Z().mouseDown(MouseEventAt(Child(), from, mods));
        Z().mouseDrag(MouseEventAt(Child(), from + juce::Point<float>(0.f, static_cast<float>(dy)), mods, true));
    }

    WidgetLog log;
    FakeParameterModel model;
    std::unique_ptr<LayoutFragment> layout;
};
}  // namespace

TEST(ZoomableComponent, BindsTheAttachedChildIntoItsViewport)
{
    Zoom zoom(400, 200, 400, 200);
    ASSERT_TRUE(zoom.layout->Built()) << zoom.layout->BuildError(zoom.log);
    juce::Viewport* viewport = zoom.Z().GetViewport();
    ASSERT_NE(viewport, nullptr);
    EXPECT_EQ(viewport->getName(), "Viewport");
    EXPECT_EQ(viewport->getParentComponent(), &zoom.Z());
    // The viewport fills the whole zoom view.
    EXPECT_EQ(viewport->getBounds(), juce::Rectangle<int>(0, 0, 400, 200));
    EXPECT_EQ(viewport->getViewedComponent(), &zoom.Child());
    EXPECT_EQ(zoom.Z().GetAttached(), &zoom.Child());
    // The buttons stay above the viewport.
    auto& in = zoom.layout->Get<SmartComponent>("h_zoom_in");
    // In JUCE a higher child index is nearer to the front. If the viewport were in front, it would
    // cover the buttons and take their clicks.
    EXPECT_GT(zoom.Z().getIndexOfChildComponent(&in), zoom.Z().getIndexOfChildComponent(viewport));
}

TEST(ZoomableComponent, WithoutAnAttachedChildNothingIsBound)
{
    // Here the named component exists but is a grandchild of the zoom view, and only a direct
    // child can be attached.
    const std::string nested =
        "<smartcomponent title='Box' x='0' y='0' w='400' h='200'>"
        "<smartcomponent title='Zm_Child' x='0' y='0' w='400' h='200'/></smartcomponent>";
    struct Row
    {
        const char* what;
        std::string attached;
        std::string child;
    };
    const Row rows[] = {{"no attribute", "", ""},
                        {"unknown name", "attached_comp='Other'", ""},
                        {"not a direct child", "attached_comp='Zm_Child'", nested}};
    for (Row const& row : rows)
    {
        SCOPED_TRACE(row.what);
        Zoom zoom(400, 200, 400, 200, row.attached, row.child);
        ASSERT_TRUE(zoom.layout->Built()) << zoom.layout->BuildError(zoom.log);
        EXPECT_EQ(zoom.Z().GetViewport(), nullptr);
        EXPECT_EQ(zoom.Z().GetAttached(), nullptr);
        SmartComponent& child = zoom.Child();
        const juce::Rectangle<int> before = child.getBounds();
        {
            ScreenWindow window(zoom.layout->Root());
            window.Click(zoom.layout->Get<SmartComponent>("h_zoom_in"), {12, 12});
            window.Click(zoom.layout->Get<SmartComponent>("h_zoom_out"), {12, 12});
        }
        // With nothing attached, the buttons above and these three calls must all return without
        // touching the child or a null viewport.
        zoom.Z().Zoom(ZoomableComponent::kHorizontal, 2.f);
        zoom.Z().Scroll(ZoomableComponent::kHorizontal, -100);
        zoom.Z().Reset();
        EXPECT_EQ(child.getBounds(), before);
        // The child also stays in the component tree, not taken out for a viewport that was never
        // made.
        EXPECT_NE(child.getParentComponent(), nullptr);
    }
}

TEST(ZoomableComponent, ZoomsScrollsAndFits)
{
    struct Row
    {
        const char* what;
        int viewW, viewH, childW, childH;
        std::function<void(Zoom&)> act;
        juce::Rectangle<int> expected;
    };
    // Wraps a call on the component so that it fits the table, whose actions take the whole
    // fixture because the drags need it.
    auto api = [](std::function<void(ZoomableComponent&)> call) {
        return [call](Zoom& zoom) { call(zoom.Z()); };
    };
    // The axes are plain ints, so the table can also pass 2, an unknown axis that must change
    // nothing.
    const int h = ZoomableComponent::kHorizontal;
    const int v = ZoomableComponent::kVertical;
    // A drag scales by 1 + dy / child height. Up 100 on a child 200 high is 0.5, so 800 becomes
    // 400; up 150 is 0.25, so 800 would become 200 but stops at the view's 300. Down 150 on a
    // height of 300 is 1.5, giving 450, centred at (200 - 450) / 2 = -125. The upper bound is 16
    // times the view: 16 x 400 = 6400 and 16 x 200 = 3200. Scrolling ends where the right edges
    // meet, at 400 - 1000 = -600. A view of size 0 sets no bounds, so 100 x 0.5 stays 50, centred
    // at -25.
    const Row rows[] = {
        {"command-drag up 100 in 200 high", 400, 200, 800, 200, [](Zoom& z) { z.Drag(-100, kCtrl); }, {0, 0, 400, 200}},
        {"command-drag up stops at the view", 300, 200, 800, 200, [](Zoom& z) { z.Drag(-150, kCtrl); },
         {0, 0, 300, 200}},
        {"command-drag down 200 doubles", 400, 200, 800, 200, [](Zoom& z) { z.Drag(200, kCtrl); }, {0, 0, 1600, 200}},
        {"drag without command", 400, 200, 800, 200, [](Zoom& z) { z.Drag(200, kLeft); }, {0, 0, 800, 200}},
        {"command-shift-drag 150 down centres", 400, 200, 400, 300, [](Zoom& z) { z.Drag(150, kCtrlShift); },
         {0, -125, 400, 450}},
        {"command-double-click fits", 400, 200, 900, 500,
         [](Zoom& z) { z.Z().mouseDoubleClick(MouseEventAt(z.Child(), {5.f, 5.f}, kCtrl)); }, {0, 0, 400, 200}},
        {"plain double-click keeps", 400, 200, 900, 500,
         [](Zoom& z) { z.Z().mouseDoubleClick(MouseEventAt(z.Child(), {5.f, 5.f}, kLeft)); }, {0, 0, 900, 500}},
        {"Reset fits", 400, 200, 900, 500, api([](ZoomableComponent& c) { c.Reset(); }), {0, 0, 400, 200}},
        {"Scroll right edge to the view's", 400, 200, 1000, 200,
         api([h](ZoomableComponent& c) { c.Scroll(h, -1000); }), {-600, 0, 1000, 200}},
        {"Scroll never past the left edge", 400, 200, 1000, 200,
         api([h](ZoomableComponent& c) { c.Scroll(h, -100); c.Scroll(h, 300); }), {0, 0, 1000, 200}},
        {"Scroll vertically", 400, 200, 400, 500, api([v](ZoomableComponent& c) { c.Scroll(v, -120); }),
         {0, -120, 400, 500}},
        {"Zoom horizontally keeps the height", 400, 200, 400, 300,
         api([h](ZoomableComponent& c) { c.Zoom(h, 2.5f); }), {0, 0, 1000, 300}},
        {"Zoom vertically never below the view", 400, 200, 400, 300,
         api([v](ZoomableComponent& c) { c.Zoom(v, 0.1f); }), {0, 0, 400, 200}},
        {"unknown axis", 400, 200, 500, 300, api([](ZoomableComponent& c) { c.Zoom(2, 3.f); c.Scroll(2, -50); }),
         {0, 0, 500, 300}},
        {"zoom-in stops at 16 times the view", 400, 200, 400, 200,
         api([h](ZoomableComponent& c) { for (int i = 0; i < 60; ++i) c.Zoom(h, 1.1f); }), {0, 0, 6400, 200}},
        {"a view shrunk to no size bounds nothing", 400, 200, 300, 100,
         api([h, v](ZoomableComponent& c) { c.setSize(0, 0); c.Zoom(h, 2.f); c.Zoom(v, 0.5f); }), {0, -25, 600, 50}},
        {"command-shift-drag stops at 16 times", 400, 200, 400, 200,
         [](Zoom& z) { for (int i = 0; i < 8; ++i) z.Drag(z.Child().getHeight(), kCtrlShift); },
         {0, -1500, 400, 3200}},
    };
    for (Row const& row : rows)
    {
        SCOPED_TRACE(row.what);
        // A new fixture for each row, since every expected rectangle is worked out from the
        // starting size.
        Zoom zoom(row.viewW, row.viewH, row.childW, row.childH);
        ASSERT_TRUE(zoom.layout->Built()) << zoom.layout->BuildError(zoom.log);
        row.act(zoom);
        EXPECT_EQ(zoom.Child().getBounds(), row.expected);
    }
}

TEST(ZoomableComponent, ButtonsStepTheWidthInAWindow)
{
    // The child is given as text with two coloured boxes inside, so the sizes 0, 0 are not used.
    // The boxes make the zoom visible in the screenshot.
    Zoom zoom(400, 200, 0, 0, "attached_comp='Zm_Child'",
              "<smartcomponent title='Zm_Child' x='0' y='0' w='400' h='200' check-bounds='0' bg-color='ff4080c0'>"
              "<smartcomponent title='Left' x='120' y='60' w='60' h='60' bg-color='ffe04040'/>"
              "<smartcomponent title='Right' x='300' y='60' w='60' h='60' bg-color='ff40e040'/></smartcomponent>");
    ASSERT_TRUE(zoom.layout->Built()) << zoom.layout->BuildError(zoom.log);
    ScreenWindow window(zoom.layout->Root());
    auto& in = zoom.layout->Get<SmartComponent>("h_zoom_in");
    auto& out = zoom.layout->Get<SmartComponent>("h_zoom_out");
    // (12, 12) is the middle of a 24 x 24 button. 400 x 0.9 would be 360, which is less than the
    // view, so the width stays at 400.
    window.Click(out, {12, 12});
    EXPECT_EQ(zoom.Child().getWidth(), 400);  // never below the view
    window.Click(in, {12, 12});
    // Each step in multiplies by 1.1: 400 becomes 440, then 484. A step out multiplies by 0.9, so
    // one in and one out do not lead back to the same width.
    EXPECT_EQ(zoom.Child().getWidth(), 440);
    window.Click(in, {12, 12});
    EXPECT_EQ(zoom.Child().getWidth(), 484);
    window.Click(out, {12, 12});
    EXPECT_EQ(zoom.Child().getWidth(), 435);  // int(484 x 0.9)
    EXPECT_EQ(zoom.Child().getHeight(), 200);
    // Zoomed both ways and scrolled: the scroll bars show where the view is.
    zoom.Z().Zoom(ZoomableComponent::kHorizontal, 2.f);
    zoom.Z().Zoom(ZoomableComponent::kVertical, 1.5f);
    zoom.Z().Scroll(ZoomableComponent::kHorizontal, -100);
    // 435 x 2 = 870 wide and 200 x 1.5 = 300 high. The height is centred at (200 - 300) / 2 = -50,
    // and x comes from the scroll of -100.
    EXPECT_EQ(zoom.Child().getBounds(), juce::Rectangle<int>(-100, -50, 870, 300));
    EXPECT_TRUE(zoom.Z().GetViewport()->getHorizontalScrollBar().isVisible());
    EXPECT_TRUE(zoom.Z().GetViewport()->getVerticalScrollBar().isVisible());
    EXPECT_FALSE(window.Screenshot("zoomable_component").empty());
}

TEST(ZoomableComponent, CtrlDragOnAnAttachedKnobZoomsAndFineTunes)
{
    // The knob sits inside the attached child, so one drag has to reach two listeners: the knob
    // itself and the zoom view that listens to the child.
    Zoom zoom(400, 200, 0, 0, "attached_comp='Zm_Child'",
              "<smartcomponent title='Zm_Child' x='0' y='0' w='400' h='200' bg-color='ff303030'>"
              "<knob title='K' param='Gain' image-nb='8' image='bitmap/slider/knob_8.png' x='100' y='50' w='100' "
              "h='100'/></smartcomponent>");
    ASSERT_TRUE(zoom.layout->Built()) << zoom.layout->BuildError(zoom.log);
    auto& knob = zoom.layout->Get<Slider>("K");
    ScreenWindow window(zoom.layout->Root());
    const unsigned long control = 0xffe3;  // XK_Control_L
    // The key is pressed on the X server so that the pointer events which follow carry Ctrl as
    // from a real keyboard. It has to be down before the press.
    ASSERT_TRUE(PressX11Key(control, true));
    window.Press(knob, {50, 50});
    window.Move(knob, {50, 90});  // 40 pixels down
    window.Release(knob, {50, 90});
    // The key state belongs to the X server and not to this test, so without the release later
    // tests would run with Ctrl held.
    ASSERT_TRUE(PressX11Key(control, false));
    PumpMessages(20);
    // Zoomed by the drag (x 1.2 when heard in one step), and fine-tuned: 40 pixels of a
    // 4000-pixel travel rather than of 250.
    EXPECT_GT(zoom.Child().getWidth(), 400);
    // 0.5 - 40 / 4000 = 0.49. Over the normal travel it would be 0.5 - 40 / 250 = 0.34, far
    // outside the tolerance, so this tells fine tuning from a plain drag.
    EXPECT_NEAR(zoom.model.Param(kGain).value, 0.49f, 0.002f);
}
