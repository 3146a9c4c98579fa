// Tooltips in a real window under Xvfb: the hover delay, the texts of both managers, the
// hides (release, exit, a chooser click, a click on the bubble), the wrap and the deadline
// across the millisecond counter's wrap.

#include "GuiTestSupport.h"
#include "WidgetHarness.h"
#include "VLookAndFeel.h"
#include "widgets/Combobox.h"
#include "widgets/Slider.h"
#include "widgets/Tooltip.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace Velmara::JuceVelmaraLib;
using namespace Velmara::JuceVelmaraLib::DeclarativeUI;
using namespace tavrin::test;

namespace
{
// The multi-param rows of ParameterTexts spell 3 and 4 out as their index range and expect Cutoff
// and Res there, so changing these ids means changing those rows too.
constexpr unsigned kCutoff = 3;
constexpr unsigned kRes = 4;
constexpr unsigned kWave = 5;

// Gives the layout the shared parameter tooltip manager that Shown::Params() dereferences; a test
// that uses Params() or ParamBubble() has to pass this section or one like it.
const std::string kParamTooltip = "<sharedcomponents><param_tooltip/></sharedcomponents>";

// `extra` replaces the default binding instead of adding to it, so a caller who passes attributes
// must repeat param='Cutoff' if the knob is still to show Cutoff. At 32 x 32 the knob's centre is
// the {16, 16} used for the mouse below.
std::string Knob(std::string const& extra = "param='Cutoff'")
{
    return std::string("<knob title='K' x='20' y='40' w='32' h='32' image='") + fixture::kKnob8 + "' " + extra + "/>";
}

// A layout on the desktop with the model's Cutoff (1.2 kHz) and Res (0.7).
struct Shown
{
    // The model is filled before the layout is built, so that the layout finds the names it binds
    // to. A failed build throws, since googletest's ASSERT macros cannot be used in a constructor;
    // the exception then fails the test before anything touches an unbuilt layout.
    Shown(std::string const& components, std::string const& sections, int w = 240, int h = 120)
    {
        model.Param(kCutoff).name = "Cutoff";
        model.Param(kCutoff).text = "1.2 kHz";
        model.Param(kRes).name = "Res";
        model.Param(kRes).text = "0.7";
        model.Param(kWave).name = "Wave";
        // No text is set for Wave, unlike the other two, so its tooltip shows the fake model's own
        // "t5".
        model.Param(kWave).Discrete({"Sine", "Saw"});
        layout = std::make_unique<LayoutFragment>(components, model, LayoutFragment::Options{w, h, sections, false});
        if (!layout->Built())
            throw std::runtime_error("layout not built: " + layout->BuildError(log));
        layout->Root().mBgColour = juce::Colour(0xff303030);
        window = std::make_unique<ScreenWindow>(layout->Root());
    }
    ~Shown()
    {
        // The window was made around the layout's root, so it goes first. Both go before the pump,
        // while the log and the model are still alive.
        window.reset();
        layout.reset();
        PumpMessages(250);  // the fade of a bubble left behind
    }
    // Both accessors reach through the builder's shared data, so they hold only while the layout
    // lives and has a <param_tooltip> section.
    ParamTooltipManager& Params() const { return *layout->Builder().GetShared().mParamTooltipManager; }
    Tooltip& ParamBubble() const { return *Params().GetBubble(); }
    // Hovers `title` and waits for the bubble; whether it came within `ms`.
    bool HoverUntilShown(Tooltip& bubble, std::string const& title, int ms = 1500)
    {
        // The title must exist in the layout, as the result is dereferenced unchecked. A bubble
        // still visible from an earlier hover makes the wait below succeed at once, so a test must
        // see it hidden before it hovers again.
        SmartComponent& c = *layout->Find(title);
        window->Move(c, {c.getWidth() / 2, c.getHeight() / 2});
        return PumpUntil([&] { return bubble.isVisible(); }, ms);
    }

    // Members are destroyed in reverse order, so the log and the model outlive the layout that
    // refers to them.
    WidgetLog log;
    FakeParameterModel model;
    std::unique_ptr<LayoutFragment> layout;
    std::unique_ptr<ScreenWindow> window;
};
}  // namespace

// Brackets the hover delay from both sides: nothing may show within 400 ms, and 600 ms must be
// enough.
TEST(Tooltip, HoverDelayArmsTheBubble)
{
    struct Row
    {
        int hoverMs;
        bool shown;
    };
    for (Row const& row : {Row{400, false}, Row{600, true}})
    {
        SCOPED_TRACE(row.hoverMs);
        Shown s(Knob(), kParamTooltip);
        Tooltip& bubble = s.ParamBubble();
        Slider& knob = s.layout->Get<Slider>("K");
        // Taken before the move, so the time spent delivering the move counts towards the measured
        // delay.
        const juce::uint32 entered = juce::Time::getMillisecondCounter();
        s.window->Move(knob, {16, 16});
        juce::uint32 shownAt = 0;
        // The predicate does two jobs: it notes the first moment the bubble is seen and ends the
        // wait only when the hover time is over. The extra 200 ms is just a cap, so the result is
        // not checked. The unsigned subtraction stays right if the counter wraps in between.
        PumpUntil([&] {
            if (shownAt == 0 && bubble.isVisible())
                shownAt = juce::Time::getMillisecondCounter();
            return juce::Time::getMillisecondCounter() - entered >= static_cast<juce::uint32>(row.hoverMs);
        }, row.hoverMs + 200);
        // Leaving at 400 ms and pumping 100 ms more gives a show that was still pending the chance
        // to appear. shownAt is no longer updated here, so isOnDesktop() is the check that would
        // notice it.
        s.window->Leave();
        PumpMessages(100);
        if (!row.shown)
        {
            EXPECT_EQ(shownAt, 0u);
            EXPECT_FALSE(bubble.isOnDesktop());
            continue;
        }
        // This has to stop the test: with shownAt still 0 the unsigned difference below would wrap
        // to a huge value for nearly every `entered` and meet the lower bound by accident.
        ASSERT_NE(shownAt, 0u);
        EXPECT_GE(shownAt - entered, 480u);  // not before the hover delay
        EXPECT_EQ(bubble.GetText(), "Cutoff: 1.2 kHz");
    }
}

// Each row builds a fresh layout, hovers the knob and compares the whole text. The listing of all
// notified parameters ends every line with a newline, while the single form has none.
TEST(Tooltip, ParameterTexts)
{
    struct Row
    {
        const char* name;
        std::string sections;
        std::string knob;
        // Marks both parameters of the knob as notified before the hover; only for rows whose knob
        // binds two.
        bool notifyBoth;
        std::string expected;
    };
    const std::string all = "<sharedcomponents><param_tooltip display-all-notified='1'/></sharedcomponents>";
    const Row rows[] = {
        {"name and value", kParamTooltip, Knob(), false, "Cutoff: 1.2 kHz"},
        {"tooltip name", kParamTooltip, Knob("param='Cutoff' param-tooltip-name='Filter'"), false,
         "Filter: 1.2 kHz"},
        {"all notified lines", all, Knob("multi-param='PARAM_IDX' param-idx-min='3' param-idx-max='4'"), true,
         "Cutoff: 1.2 kHz\nRes: 0.7\n"},
        {"one parameter under all notified", all, Knob(), false, "Cutoff: 1.2 kHz"},
        // The current parameter of a run is its last.
        {"two parameters without all notified", kParamTooltip,
         Knob("multi-param='PARAM_IDX' param-idx-min='3' param-idx-max='4'"), false, "Res: 0.7"},
    };
    for (Row const& row : rows)
    {
        SCOPED_TRACE(row.name);
        // The PARAM_IDX constant is declared for every row, though only the multi-param rows use
        // it: with the range 3 to 4 the placeholder becomes "3" and then "4".
        Shown s(row.knob,
                "<constants><string name='PARAM_IDX' value='0'/></constants>" + row.sections);
        Slider& knob = s.layout->Get<Slider>("K");
        if (row.notifyBoth)
        {
            // Indices 0 and 1 below count the knob's own parameters, not model ids, so both must
            // exist first.
            ASSERT_EQ(knob.GetParamCount(), 2u);
            knob.ChangeParameterNotifiedState(0, 1);
            knob.ChangeParameterNotifiedState(1, 1);
        }
        ASSERT_TRUE(s.HoverUntilShown(s.ParamBubble(), "K"));
        EXPECT_EQ(s.ParamBubble().GetText().toStdString(), row.expected);
    }
}

TEST(Tooltip, WidgetsWithTheFlagOffAreNotRecorded)
{
    // F differs from K only in its title, its place and param-tooltip='0'. K and C leave the
    // attribute out, which shows that recording is the default for a knob and for a combobox.
    Shown s(Knob() + "<knob title='F' x='100' y='40' w='32' h='32' image='" + std::string(fixture::kKnob8) + "' param='Cutoff' param-tooltip='0'/>"
                     "<combobox title='C' x='140' y='40' w='80' h='24' param='Res'/>",
            kParamTooltip);
    EXPECT_TRUE(s.Params().IsRecorded(s.layout->Find("K")));
    EXPECT_TRUE(s.Params().IsRecorded(s.layout->Find("C")));
    EXPECT_FALSE(s.Params().IsRecorded(s.layout->Find("F")));
}

TEST(Tooltip, HidesOnExitReleaseAndChooserClick)
{
    // Exit and release fade the bubble after their delays; a chooser click hides it at once.
    Shown s(Knob() + "<combobox title='C' x='120' y='40' w='100' h='24' param='Wave'/>", kParamTooltip);
    // One bubble serves the whole layout, so the same reference is watched for the knob and for
    // the chooser.
    Tooltip& bubble = s.ParamBubble();

    ASSERT_TRUE(s.HoverUntilShown(bubble, "K"));
    s.window->Leave();
    PumpMessages(40);
    EXPECT_TRUE(bubble.isVisible());  // 50 ms delay, then the 77 ms check
    // By the figures above the hide begins about 127 ms after the exit at the latest (50 + 77), so
    // 600 ms leaves ample room on a slow machine.
    EXPECT_TRUE(PumpUntil([&] { return !bubble.isVisible(); }, 600));
    PumpMessages(250);  // the fade's window goes

    Slider& knob = s.layout->Get<Slider>("K");
    ASSERT_TRUE(s.HoverUntilShown(bubble, "K"));
    // Press, a drag of 6 pixels upwards and release, all over the knob, so that the pointer never
    // exits and the release alone causes the hide.
    s.window->Press(knob, {16, 16});
    s.window->Move(knob, {16, 10});
    s.window->Release(knob, {16, 10});
    // 300 ms lies well past the exit's short delay and well before the release's 500 ms, so a
    // bubble still visible here shows that the release uses its own delay.
    PumpMessages(300);
    EXPECT_TRUE(bubble.isVisible());  // the release hides 500 ms later
    EXPECT_TRUE(PumpUntil([&] { return !bubble.isVisible(); }, 1000));
    PumpMessages(250);  // the fade's window goes

    Combobox& chooser = s.layout->Get<Combobox>("C");
    ASSERT_TRUE(s.HoverUntilShown(bubble, "C"));
    EXPECT_EQ(bubble.GetText(), "Wave: t5");
    // The chooser's press as its listeners get it (a real click opens its menu, which would
    // hold the test's message loop).
    const juce::MouseEvent press(juce::Desktop::getInstance().getMainMouseSource(), {50.f, 12.f},
                                 juce::ModifierKeys::leftButtonModifier, 0.f, 0.f, 0.f, 0.f, 0.f, &chooser,
                                 &chooser, juce::Time::getCurrentTime(), {50.f, 12.f}, juce::Time::getCurrentTime(),
                                 1, false);
    // The manager is called directly, and no messages are pumped before the checks, so a hide that
    // relied on a timer would fail them.
    s.Params().onSmartComponentClicked(&chooser, press);
    EXPECT_FALSE(bubble.isVisible());
    // isAnimating() covers every component the desktop's animator handles, so the 250 ms waits
    // after the two earlier hides are needed: a leftover fade would fail this check.
    EXPECT_FALSE(juce::Desktop::getInstance().getAnimator().isAnimating());  // no fade
}

TEST(Tooltip, ClickOnTheBubbleKeepsIt)
{
    Shown s(Knob(), kParamTooltip);
    Tooltip& bubble = s.ParamBubble();
    Slider& knob = s.layout->Get<Slider>("K");
    ASSERT_TRUE(s.HoverUntilShown(bubble, "K"));
    // The release asks for a hide 500 ms later; a click on the bubble before then cancels it.
    s.window->Press(knob, {16, 16});
    s.window->Release(knob, {16, 16});
    // A deadline of 0 stands for no hide pending. This proves that the release set one, without
    // which the zero after the click would mean nothing.
    ASSERT_NE(bubble.GetHideDeadline(), 0u);
    s.window->Click(bubble, {bubble.getWidth() / 2, bubble.getHeight() / 2});
    EXPECT_EQ(bubble.GetHideDeadline(), 0u);
    // Pumps well beyond the 500 ms of the cancelled hide, so that a deadline still alive somewhere
    // would have taken effect.
    PumpMessages(800);
    EXPECT_TRUE(bubble.isVisible());
    // The click cancels only the pending hide; a later request must still work.
    bubble.Hide(10);
    EXPECT_TRUE(PumpUntil([&] { return !bubble.isVisible(); }, 600));
}

TEST(Tooltip, TextTooltipWrapsLongTexts)
{
    struct Row
    {
        std::string text;
        // Used for both height bounds: at least this many lines must fit, and the height must stay
        // under one more line plus 2 pixels.
        int minLines;
    };
    const Row rows[] = {{"Short", 1},
                        {"A long tooltip text that cannot stand on one line of two hundred and fifty-six pixels "
                         "and wraps onto further lines",
                         2}};
    for (Row const& row : rows)
    {
        SCOPED_TRACE(row.text);
        Shown s("<smartcomponent title='P' x='20' y='40' w='40' h='30' tooltip='" + row.text + "'/>",
                "<sharedcomponents><text_tooltip/></sharedcomponents>");
        // The text manager is reached through the widget's listeners, of which the first is taken.
        // An empty set gives a null pointer, and the cast of null is null again, so both a missing
        // and a wrong listener end at the assertion below.
        auto* manager = dynamic_cast<TextTooltipManager*>(s.layout->Find("P")->GetListeners().empty()
                                                              ? nullptr
                                                              : *s.layout->Find("P")->GetListeners().begin());
        ASSERT_NE(manager, nullptr);
        Tooltip& bubble = *manager->GetBubble();
        ASSERT_TRUE(s.HoverUntilShown(bubble, "P"));
        EXPECT_EQ(bubble.GetText().toStdString(), row.text);
        int w = 0, h = 0;
        bubble.getContentSize(w, h);
        // The widths and heights below are measured with this font, so it must match the one the
        // bubble lays its text out with.
        juce::Font font(14.f);
        const int oneLine = static_cast<int>(font.getStringWidthFloat(row.text));
        EXPECT_LE(w, Tooltip::kMaxLineWidth + Tooltip::kContentMargin);
        // A text that fits must give a bubble as wide as the text, within 1 pixel for the fraction
        // cut off by the cast. A wrapped text is as wide as its longest line, and must exceed half
        // the maximum so that it does not break far too early.
        if (oneLine <= Tooltip::kMaxLineWidth)
            EXPECT_NEAR(w, oneLine + Tooltip::kContentMargin, 1);
        else
            EXPECT_GT(w, Tooltip::kMaxLineWidth / 2 + Tooltip::kContentMargin);
        // With a 14 pixel font and the margin left out, one line must give a height from 14 to
        // below 30, and two lines one from 28 to below 44.
        EXPECT_GE(h, row.minLines * static_cast<int>(font.getHeight()) + Tooltip::kContentMargin);
        EXPECT_LT(h, (row.minLines + 1) * static_cast<int>(font.getHeight()) + Tooltip::kContentMargin + 2);
    }
}

TEST(Tooltip, RecordingTwiceLogsOnce)
{
    Shown s(Knob(), kParamTooltip);
    Slider& knob = s.layout->Get<Slider>("K");
    // Building the layout has already recorded the knob, so the explicit call below is the second
    // recording.
    ASSERT_EQ(s.Params().RecordedCount(), 1u);
    s.Params().RecordComponent(&knob, &knob);
    // The title K follows "manager" without a space; the text must match the logged message
    // exactly.
    const std::string line = "Component already recorded in tooltip managerK";
    const std::string text = s.log.Text();
    EXPECT_NE(text.find(line), std::string::npos) << text;
    // The first and the last occurrence coincide only if the line was logged exactly once.
    EXPECT_EQ(text.find(line), text.rfind(line));
    EXPECT_EQ(s.Params().RecordedCount(), 1u);
    EXPECT_EQ(knob.GetListeners().count(&s.Params()), 1u);
}

TEST(Tooltip, DeadlineAcrossTheCounterWrap)
{
    struct Row
    {
        juce::uint32 now;
        juce::uint32 deadline;
        bool passed;
    };
    // The rows fit a signed reading of now - deadline, passed only when above 0. For 5 against
    // 0xFFFFFFF0 the difference is 21, so it has passed although 5 is the smaller number; the
    // reverse gives -21. Equal times are not yet passed. 0x7FFFFFFF against 0xFFFFFFFF is exactly
    // half the range, 0x80000000, which counts as not passed.
    const Row rows[] = {
        {100, 200, false},               {201, 200, true},        {200, 200, false},
        {5, 0xFFFFFFF0u, true},          {0xFFFFFFF0u, 5, false}, {0x7FFFFFFFu, 0xFFFFFFFFu, false},
        {0xFFFFFFFFu + 0u, 0xFFFFFFFEu, true},
    };
    for (Row const& row : rows)
        EXPECT_EQ(Tooltip::DeadlinePassed(row.now, row.deadline), row.passed) << row.now << " " << row.deadline;
}

TEST(Tooltip, DestroyingTheLayoutMidFadeLeavesNoWindow)
{
    // Counted before the layout's window exists, so the count at the end must come back to this
    // number with the window, the bubble and the fade all gone.
    const int before = juce::Desktop::getInstance().getNumComponents();
    {
        Shown s(Knob(), kParamTooltip);
        ASSERT_TRUE(s.HoverUntilShown(s.ParamBubble(), "K"));
        s.window->Leave();
        // Waits for the fade to start, not to finish, so that the closing brace destroys the
        // layout in the middle of it.
        ASSERT_TRUE(PumpUntil([] { return juce::Desktop::getInstance().getAnimator().isAnimating(); }, 600));
    }
    EXPECT_TRUE(PumpUntil([&] { return juce::Desktop::getInstance().getNumComponents() == before; }, 1000))
        << juce::Desktop::getInstance().getNumComponents() << " vs " << before;
}

TEST(Tooltip, ScreenshotBesideAKnob)
{
    // The editor's look, as the plug-in installs it.
    struct DefaultLook
    {
        // `look` is declared before the layout and so is destroyed after it: the default is reset
        // only when no component of this test is left. Passing nullptr returns JUCE to its own
        // default look.
        DefaultLook() { juce::LookAndFeel::setDefaultLookAndFeel(VLookAndFeel::getInstance()); }
        ~DefaultLook() { juce::LookAndFeel::setDefaultLookAndFeel(nullptr); }
    } look;
    Shown s(Knob(), kParamTooltip, 240, 120);
    Tooltip& bubble = s.ParamBubble();
    ASSERT_TRUE(s.HoverUntilShown(bubble, "K"));
    PumpMessages(100);
    // The window and the bubble as one picture, each at its place on the screen.
    const juce::Image windowImage = s.window->Capture();
    const juce::Image bubbleImage = CaptureOnScreen(bubble);
    const juce::Rectangle<int> windowArea = s.layout->Root().getScreenBounds();
    const juce::Rectangle<int> bubbleArea = bubble.getScreenBounds();
    // The bubble may reach beyond the window, so the picture covers the union of both and each
    // image is shifted by the union's origin. With the window at (100, 100) and the bubble at
    // (130, 80) the origin is (100, 80), and they are drawn at (0, 20) and (30, 0).
    const juce::Rectangle<int> all = windowArea.getUnion(bubbleArea);
    juce::Image picture(juce::Image::ARGB, all.getWidth(), all.getHeight(), true);
    {
        juce::Graphics g(picture);
        g.fillAll(juce::Colours::black);
        g.drawImageAt(windowImage, windowArea.getX() - all.getX(), windowArea.getY() - all.getY());
        g.drawImageAt(bubbleImage, bubbleArea.getX() - all.getX(), bubbleArea.getY() - all.getY());
    }
    EXPECT_FALSE(SavePngArtefact(picture, "tooltip_by_knob").empty());
    EXPECT_FALSE(SavePngArtefact(bubbleImage, "tooltip_bubble").empty());
    // Legible: the bubble's body is the tooltip background, and its text pixels stand apart.
    const juce::Colour body = bubbleImage.getPixelAt(bubbleImage.getWidth() / 2, 6);
    // Brightness runs from 0 to 1. The body must be below 0.5 and a text pixel above 0.7, so a
    // pixel as dark as the body is never counted as text.
    int light = 0;
    for (int y = 0; y < bubbleImage.getHeight(); ++y)
        for (int x = 0; x < bubbleImage.getWidth(); ++x)
            if (bubbleImage.getPixelAt(x, y).getBrightness() > 0.7f)
                ++light;
    EXPECT_LT(body.getBrightness(), 0.5f);
    EXPECT_GT(light, 20);
    // The bubble's body lies inside its bounds, 15 pixels in; it leaves the knob uncovered.
    EXPECT_FALSE(bubble.getScreenBounds().reduced(15).intersects(s.layout->Get<Slider>("K").getScreenBounds()))
        << bubble.getScreenBounds().toString() << " / " << s.layout->Get<Slider>("K").getScreenBounds().toString();
}
