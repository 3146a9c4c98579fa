// The widget harness itself: fixtures made at build time, the recording controllers, layout
// fragments through the real builder, the message pump, keys and the window under Xvfb.

#include "DeclarativeUI/IViewControlled.h"
#include "DeclarativeUI/VelmaraImageManager.h"
#include "WidgetHarness.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Velmara::JuceVelmaraLib;
using namespace Velmara::JuceVelmaraLib::DeclarativeUI;
using namespace tavrin::test;

namespace
{
// A parameter view that records what it re-reads.
class View : public SmartComponent, public IViewControlled
{
public:
    // The view hands itself over as the component of its own parameter binding. SmartComponent is
    // the first base, so that part is already built when IViewControlled receives the pointer.
    View(IParameterControllerGenerator const& generator, unsigned id)
        : SmartComponent("V"), IViewControlled(&generator, id, this)
    {
    }
    // Ids are kept in order and with repeats, so the tests can tell how often a view was asked to
    // re-read and not only whether it was.
    void UpdateViewFromModel(unsigned id) override { updates.push_back(id); }
    std::vector<unsigned> updates;
};

struct ClickListener : ISmartComponentListener
{
    ClickListener() : ISmartComponentListener("Clicks") {}
    void onSmartComponentClicked(SmartComponent*, juce::MouseEvent const& e) override
    {
        // The position is relative to the component that got the event, which is why a click at
        // (5, 6) in the pad is recorded as (5, 6) and not as a window position.
        clicks.push_back(e.getPosition());
    }
    std::vector<juce::Point<int>> clicks;
};
}  // namespace

TEST(WidgetHarness, FixtureImagesHaveClearCornersAndDistinctColours)
{
    const std::filesystem::path root = WidgetFixtureRoot();
    EXPECT_NE(WidgetLogConf().find("gui debug"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(root / "fonts" / "DejaVuSans.ttf"));
    struct Row
    {
        std::string file;
        juce::uint32 colour;
    };
    const Row rows[] = {{"bitmap/button/On.png", fixture::kOn},
                        {"bitmap/button/Off.png", fixture::kOff},
                        {"bitmap/button/HoverOn.png", fixture::kHoverOn},
                        {"bitmap/button/HoverOff.png", fixture::kHoverOff},
                        {"bitmap/skins/dark/button/On.png", fixture::kDarkOn},
                        {"bitmap/skins/light/button/Off.png", fixture::kLightOff}};
    for (Row const& row : rows)
    {
        const juce::Image image = juce::ImageFileFormat::loadFrom(juce::File((root / row.file).string()));
        ASSERT_TRUE(image.isValid()) << row.file;
        EXPECT_EQ(image.getWidth(), 24);
        EXPECT_EQ(image.getHeight(), 24);
        // Two opposite corners are fully clear, while the point (4, 12), halfway down near the
        // left edge, has the plain colour. PNG loses nothing, so the colour is compared exactly.
        EXPECT_EQ(image.getPixelAt(0, 0).getAlpha(), 0) << row.file;
        EXPECT_EQ(image.getPixelAt(23, 23).getAlpha(), 0) << row.file;
        EXPECT_EQ(image.getPixelAt(4, 12).getARGB(), row.colour) << row.file;
    }
    for (PredefinedImgId id : {PredefinedImgId::kCrossBtnPressed, PredefinedImgId::kCrossBtnHover,
                               PredefinedImgId::kCrossBtnInactive})
        EXPECT_TRUE(VelmaraImageManager::getInstance()->GetImage(id).isValid()) << static_cast<int>(id);
}

TEST(WidgetHarness, ControllersRecordEditsAndFollowTheHost)
{
    FakeParameterModel model;
    // The name is set before the layout is made, and the lookup by name further down depends on
    // it.
    model.Param(4).name = "Cutoff";
    // An empty fragment still provides a builder, which is all the views below need.
    LayoutFragment layout("", model);
    ASSERT_TRUE(layout.Built());
    View first(layout.Builder(), 4);
    View second(layout.Builder(), 4);
    View other(layout.Builder(), 5);
    // Three views on two parameters give three controllers, so there is one for each view and not
    // one for each parameter.
    EXPECT_EQ(model.LiveControllers(), 3);
    EXPECT_EQ(layout.Builder().ConvertParamStringToId("X", "Cutoff", false), 4u);
    // An unknown name gives the id with all bits set, so this value must not be used for a real
    // parameter.
    EXPECT_EQ(layout.Builder().ConvertParamStringToId("X", "Nothing", false), 0xFFFFFFFFu);

    IParameterController& controller = *first.GetParameterController(4);
    controller.StartEditing();
    // With false the editing view is left out of the update, so a widget does not re-read a value
    // it has just set itself.
    controller.NotifyController(0.25f, false);
    controller.StopEditing();
    controller.SelectController(true);
    EXPECT_EQ(model.Calls(),
              (std::vector<std::string>{"start 4", "notify 4 0.250000", "stop 4", "select 4 right"}));
    EXPECT_FLOAT_EQ(model.Param(4).value, 0.25f);
    // The other view of the parameter re-reads it, the editing one only when it asks to.
    EXPECT_TRUE(first.updates.empty());
    EXPECT_EQ(second.updates, std::vector<unsigned>{4});
    // With true the editing view is told as well. The second view hears of this change too, its
    // second update so far.
    controller.NotifyController(0.5f, true);
    EXPECT_EQ(first.updates, std::vector<unsigned>{4});

    model.SetFromHost(4, 1.f);
    // A change from the host reaches both views of parameter 4. The first has now heard of 0.5 and
    // 1.0, the second of 0.25, 0.5 and 1.0, and the view of parameter 5 of none.
    EXPECT_EQ(first.updates, (std::vector<unsigned>{4, 4}));
    EXPECT_EQ(second.updates, (std::vector<unsigned>{4, 4, 4}));
    EXPECT_TRUE(other.updates.empty());
    EXPECT_FLOAT_EQ(first.GetParameterController(4)->GetValue(), 1.f);
}

TEST(WidgetHarness, FragmentBuildsThroughTheBuilderAndReportsItsError)
{
    FakeParameterModel model;
    WidgetLog log;
    LayoutFragment good("<smartcomponent title='Panel' x='10' y='10' w='40' h='20'/>", model);
    ASSERT_TRUE(good.Built());
    EXPECT_EQ(good.Get<SmartComponent>("Panel").getBounds(), juce::Rectangle<int>(10, 10, 40, 20));
    EXPECT_EQ(good.BuildError(log), "");

    // Like the good fragment but without the x attribute, so the build has to stop with an error
    // that names it.
    LayoutFragment bad("<smartcomponent title='Panel' y='10' w='40' h='20'/>", model);
    EXPECT_FALSE(bad.Built());
    // rfind() with position 0 only finds the text at the very start, so this checks the beginning
    // of the message and leaves the rest open.
    EXPECT_EQ(bad.BuildError(log).rfind("Attribute (x) required not defined", 0), 0u) << bad.BuildError(log);
    // Get() throws on a fragment that failed to build, so tests assert Built() first to get a
    // readable message.
    EXPECT_THROW(bad.Get<SmartComponent>("Panel"), std::runtime_error);
}

TEST(WidgetHarness, TimersRunUnderThePump)
{
    struct Counter : juce::Timer
    {
        int ticks = 0;
        void timerCallback() override { ++ticks; }
    } counter;
    counter.startTimer(5);
    // JUCE calls timers on the message thread, so the count can only grow while messages are
    // pumped. Three ticks of 5 ms fit many times into the 3 seconds allowed.
    EXPECT_TRUE(PumpUntil([&] { return counter.ticks >= 3; }, 3000));
    counter.stopTimer();
}

TEST(WidgetHarness, WindowDeliversMouseAndKeysAndSavesTheScreen)
{
    FakeParameterModel model;
    LayoutFragment layout("<smartcomponent title='Pad' x='20' y='20' w='60' h='40' bg-color='ffc03030'/>", model,
                          {120, 80, "", false});
    ASSERT_TRUE(layout.Built());
    SmartComponent& pad = layout.Get<SmartComponent>("Pad");
    // Declared after the layout and therefore destroyed before it, so it must be removed from the
    // pad at the end of the test.
    ClickListener clicks;
    pad.AddListener(&clicks);
    layout.Root().mBgColour = juce::Colour(0xff102030);

    ScreenWindow window(layout.Root());
    // (30, 20) is the middle of the 60 x 40 pad, in the pad's own coordinates.
    window.Move(pad, {30, 20});
    EXPECT_TRUE(pad.isMouseOver(false));
    window.Click(pad, {5, 6});
    ASSERT_EQ(clicks.clicks.size(), 1u);
    EXPECT_EQ(clicks.clicks[0], juce::Point<int>(5, 6));
    // The root's point (5, 5) lies outside the pad, which starts at (20, 20), so the count of
    // clicks must not change.
    window.Click(layout.Root(), {5, 5});  // outside the pad
    EXPECT_EQ(clicks.clicks.size(), 1u);

    struct Keys : juce::KeyListener
    {
        std::vector<int> codes;
        bool keyPressed(juce::KeyPress const& key, juce::Component*) override
        {
            codes.push_back(key.getKeyCode());
            // Returning true marks the key as used, and SendKey() is expected to report that back
            // as true.
            return true;
        }
    } keys;
    // The component has to accept keyboard focus before the key is sent to it.
    pad.setWantsKeyboardFocus(true);
    pad.addKeyListener(&keys);
    EXPECT_TRUE(SendKey(pad, juce::KeyPress(juce::KeyPress::returnKey)));
    EXPECT_EQ(keys.codes, std::vector<int>{juce::KeyPress::returnKey});
    // `keys` is destroyed before the pad, so the pad must not keep a pointer to it.
    pad.removeKeyListener(&keys);

    const juce::Image shot = window.Capture();
    EXPECT_EQ(shot.getPixelAt(2, 2).getARGB(), 0xff102030u);
    // (50, 40) is the pad's middle in the window: 20 + 30 across and 20 + 20 down. (2, 2) above
    // lies on the root's background.
    EXPECT_EQ(shot.getPixelAt(50, 40).getARGB(), 0xffc03030u);
    EXPECT_FALSE(window.Screenshot("harness").empty());
    pad.RemoveListener(&clicks);
}
