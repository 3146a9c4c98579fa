// Tavrin's example editor in the direct host, embedded in a real X11 window under Xvfb: it
// shows its layout (screenshot artefacts), a knob dragged by the pointer through XTest is one
// edit gesture towards the host whose value the engine then plays, MIDI learn shows its pop-up
// beside the clicked knob and the assignment a controller made, the host's about call opens the
// about panel, and a host that pumps the UI queue at removal never reaches a destroyed widget.

#include "PluginBundles.h"

#include "PlugFrame.h"
#include "TestEngineJournal.h"
#include "TestSupport.h"
#include "X11ParentWindow.h"

#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmidicontrollers.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

using namespace Steinberg;

namespace tavrin::test
{
#ifdef TAVRIN_PRODUCT_BUNDLE
namespace
{
constexpr unsigned long kBlue = 0x0000ff;
constexpr long kBackground = 0x1c2026;  // the layout's background
constexpr long kBarColour = 0x262c34;   // the preset and MIDI bars, the about panel
constexpr long kKnobArc = 0xe69628;
constexpr Vst::ParamID kGain = 0;
constexpr int kWidth = 560, kHeight = 200;
// Where the example layout puts the "Gain" knob (48 x 48) and the "MIDI Learn" button (90 x 24).
constexpr int kGainX = 50, kGainY = 80;
constexpr int kLearnX = 6 + 45, kLearnY = 164 + 6 + 12;
constexpr int kAboutButtonX = 214 + 30, kAboutButtonY = 164 + 6 + 12;
// The about panel (280 x 124) centred in the editor; a point right of its texts, between the
// knobs' row and the preset bar: the background until it opens.
constexpr int kPanelX = (kWidth - 280) / 2, kPanelY = (kHeight - 124) / 2;
constexpr int kPanelProbeX = kPanelX + 274, kPanelProbeY = kPanelY + 4;

using Call = host::ComponentHandler::Call;

TUID& ProcessorId()
{
    static TUID id;
    std::memcpy(id, "VelmKEWNTavrProc", 16);
    return id;
}

// The pixels of a window region, read once.
struct Shot
{
    Shot(unsigned long window, int w, int h) : width(w), pixels(ReadX11WindowImage(window, w, h)) {}
    long at(int x, int y) const
    {
        size_t const i = static_cast<size_t>(y) * width + x;
        return i < pixels.size() ? static_cast<long>(pixels[i]) : -1;
    }
    // Pixels of the rectangle for which `match` holds.
    int count(int x0, int y0, int w, int h, std::function<bool(long)> const& match) const
    {
        int n = 0;
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x)
                n += match(at(x, y)) ? 1 : 0;
        return n;
    }
    int width;
    std::vector<unsigned long> pixels;
};

bool Bright(long rgb)
{
    return rgb >= 0 && ((rgb >> 16) & 0xff) > 0xa0 && ((rgb >> 8) & 0xff) > 0xa0 && (rgb & 0xff) > 0xa0;
}

// One instance of a loaded bundle with its editor attached to a parent window of its own and a
// frame whose run loop alone dispatches the editor's messages.
struct OpenEditor
{
    OpenEditor(host::PluginModule& module, std::u16string hostName = u"Tavrin Direct Host", int parentY = 0,
               IPtr<host::RunLoop> sharedLoop = nullptr)
        : parent(700, 400, kBlue, 0, parentY), loop(sharedLoop ? sharedLoop : owned(new host::RunLoop()))
    {
        if (!parent.ok())
        {
            ADD_FAILURE() << "no parent window";
            return;
        }
        frame = owned(new host::PlugFrame(loop));
        std::string error;
        instance = host::PluginInstance::Create(module.factory(), ProcessorId(), host::Connection::kDirect, error,
                                                false, std::move(hostName));
        if (!instance)
        {
            ADD_FAILURE() << error;
            return;
        }
        view = instance->controller()->createView(Vst::ViewType::kEditor);
        if (!view)
        {
            ADD_FAILURE() << "no view";
            return;
        }
        view->setFrame(frame);
        if (view->attached(parent.handle(), kPlatformTypeX11EmbedWindowID) != kResultOk)
            ADD_FAILURE() << "attached failed";
        else if (!loop->runUntil([&] { return parent.pixel(300, 150) == kBackground; }))
            ADD_FAILURE() << "the layout never appeared";
    }
    ~OpenEditor() { Close(); }
    bool ok() const { return view != nullptr && !::testing::Test::HasFatalFailure(); }
    void Close()
    {
        if (!view)
            return;
        EXPECT_EQ(view->removed(), kResultOk);
        view->setFrame(nullptr);
        EXPECT_EQ(view->release(), 0u);
        view = nullptr;
    }
    // Lets the run loop dispatch for a while.
    void Settle(int ms = 60) { loop->runUntil([] { return false; }, std::chrono::milliseconds(ms)); }
    void Click(int x, int y)
    {
        ASSERT_TRUE(MoveX11Pointer(x, y));
        Settle();
        ASSERT_TRUE(PressX11Button(1, true));
        Settle();
        ASSERT_TRUE(PressX11Button(1, false));
        Settle();
    }
    Shot Take() const { return Shot(parent.id(), kWidth, kHeight); }
    void Save(std::string const& name) const
    {
        std::string const png = std::string(TAVRIN_BINARY_DIR) + "/artefacts/" + name;
        EXPECT_TRUE(WriteRgbPng(png, ReadX11WindowImage(parent.id(), kWidth, kHeight), kWidth, kHeight)) << png;
    }

    host::X11ParentWindow parent;
    IPtr<host::RunLoop> loop;
    IPtr<host::PlugFrame> frame;
    std::unique_ptr<host::PluginInstance> instance;
    IPlugView* view = nullptr;
};

class TavrinEditorView : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs an X display";
        std::string error;
        module = host::PluginModule::Load(CopyProductBundleInto(dir.path()).string(), error);
        ASSERT_TRUE(module) << error;
    }
    TempDir dir;
    std::unique_ptr<host::PluginModule> module;
};

TEST_F(TavrinEditorView, ShowsItsLayoutAndAKnobDragIsOneGestureTheEnginePlays)
{
    std::string error;
    host::X11ParentWindow parent(700, 400, kBlue);
    ASSERT_TRUE(parent.ok());
    auto loop = owned(new host::RunLoop());
    auto frame = owned(new host::PlugFrame(loop));
    auto instance = host::PluginInstance::Create(module->factory(), ProcessorId(), host::Connection::kDirect, error);
    ASSERT_TRUE(instance) << error;

    IPlugView* view = instance->controller()->createView(Vst::ViewType::kEditor);
    ASSERT_NE(view, nullptr);
    ViewRect size;
    ASSERT_EQ(view->getSize(&size), kResultOk);
    EXPECT_EQ(size.getWidth(), kWidth);  // the layout's size, before attaching
    EXPECT_EQ(size.getHeight(), kHeight);
    view->setFrame(frame);
    ASSERT_EQ(view->attached(parent.handle(), kPlatformTypeX11EmbedWindowID), kResultOk);
    // The layout's background, the MIDI bar along the bottom and the Gain knob's orange arc
    // (its value is 0.8).
    ASSERT_TRUE(loop->runUntil([&] { return parent.pixel(300, 150) == kBackground; }));
    EXPECT_EQ(parent.pixel(300, 180), kBarColour);
    auto const knobPainted = [&] {
        return Shot(parent.id(), kWidth, kHeight).count(kGainX, kGainY, 48, 48, [](long p) { return p == kKnobArc; }) > 0;
    };
    EXPECT_TRUE(loop->runUntil(knobPainted));
    EXPECT_EQ(parent.pixel(600, 300), static_cast<long>(kBlue));
    std::string const png = std::string(TAVRIN_BINARY_DIR) + "/artefacts/tavrin-direct-host-editor.png";
    EXPECT_TRUE(WriteRgbPng(png, ReadX11WindowImage(parent.id(), kWidth, kHeight), kWidth, kHeight)) << png;

    // Drag the knob 60 px down from its centre, as a user would.
    instance->componentHandler().clear();
    auto const settle = [&] { loop->runUntil([] { return false; }, std::chrono::milliseconds(60)); };
    ASSERT_TRUE(MoveX11Pointer(kGainX + 24, kGainY + 24));
    settle();
    ASSERT_TRUE(PressX11Button(1, true));
    settle();
    for (int dy = 10; dy <= 60; dy += 10)
    {
        MoveX11Pointer(kGainX + 24, kGainY + 24 + dy);
        settle();
    }
    ASSERT_TRUE(PressX11Button(1, false));
    settle();

    std::vector<Call> const calls = instance->componentHandler().calls();
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls.front().kind, Call::Kind::kBegin);
    EXPECT_EQ(calls.back().kind, Call::Kind::kEnd);
    double last = 1.0;
    for (size_t i = 0; i < calls.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(calls[i].id, kGain);
        if (i > 0 && i + 1 < calls.size())
        {
            EXPECT_EQ(calls[i].kind, Call::Kind::kPerform);
            EXPECT_LE(calls[i].value, last);  // downwards: never up
            last = calls[i].value;
        }
    }
    EXPECT_LT(last, 0.8);
    EXPECT_DOUBLE_EQ(instance->controller()->getParamNormalized(kGain), last);

    // The host hands the edited value to the processor with the next block: the engine plays
    // a held note at that gain (the test engine's level wave is gain * velocity).
    ASSERT_EQ(instance->setup(48000, 256), kResultOk);
    ASSERT_EQ(instance->start(), kResultOk);
    host::ProcessBlock block(256, {2}, {}, 48000);
    block.inputChanges().addPoint(kGain, 0, last);
    block.inputEvents().addNoteOn(0, 60, 1.0f);
    ASSERT_EQ(instance->process(block, 256), kResultOk);
    float const expected = TestEngine::VoiceSample(60, 127, static_cast<float>(last), 0, 0);
    EXPECT_LT(expected, TestEngine::VoiceSample(60, 127, 0.8f, 0, 0));
    for (int32 i = 0; i < 256; i += 51)
        EXPECT_NEAR(block.output(0, 0)[i], expected, 1e-4f) << i;
    instance->stop();

    EXPECT_EQ(view->removed(), kResultOk);
    view->setFrame(nullptr);
    EXPECT_EQ(view->release(), 0u);
    EXPECT_EQ(loop->registeredFdCount(), 0u);
    EXPECT_EQ(loop->timerCount(), 0u);
}

// "MIDI Learn" on, a click on the Gain knob opens the MIDI assignment pop-up beside it (right of
// the knob: there is no room on its left); a controller the host then routes through the MIDI
// mapping is learnt for Gain and the pop-up shows the assignment.
TEST_F(TavrinEditorView, MidiLearnShowsThePopUpBesideTheKnobAndTheLearntController)
{
    OpenEditor e(*module);
    ASSERT_TRUE(e.ok());
    // Where the pop-up (310 x 120) goes: 20 px right of the knob, at the top (the editor is too
    // short for it above or below the knob). Its controller text sits at (110, 55) in it.
    constexpr int kPopX = kGainX + 48 + 20, kPopY = 0;
    constexpr int kControllerTextX = kPopX + 110, kControllerTextY = kPopY + 55;
    auto const inPopUpBody = [&](Shot const& s) { return s.at(kPopX + 155, kPopY + 60); };
    Shot const before = e.Take();
    EXPECT_EQ(inPopUpBody(before), kBackground);

    e.Click(kLearnX, kLearnY);
    e.Click(kGainX + 24, kGainY + 24);
    ASSERT_TRUE(e.loop->runUntil([&] { return inPopUpBody(e.Take()) != kBackground; })) << "no pop-up";
    Shot const open = e.Take();
    // Left of it the layout is untouched: the Gain knob stays in view.
    EXPECT_EQ(open.at(kPopX - 6, 60), kBackground);
    // Not assigned yet: no controller text.
    EXPECT_EQ(open.count(kControllerTextX, kControllerTextY, 100, 20, Bright), 0);
    e.Save("tavrin-editor-midi-learn.png");

    // Controller 7 of channel 1 as a host routes it: the mapping names a parameter, whose value
    // goes to the controller.
    FUnknownPtr<Vst::IMidiMapping> mapping(e.instance->controller());
    ASSERT_TRUE(mapping);
    Vst::ParamID helper = 0;
    ASSERT_EQ(mapping->getMidiControllerAssignment(0, 0, 7, helper), kResultTrue);
    ASSERT_EQ(e.instance->controller()->setParamNormalized(helper, 0.5), kResultOk);
    ASSERT_TRUE(e.loop->runUntil([&] {
        return e.Take().count(kControllerTextX, kControllerTextY, 100, 20, Bright) > 0;
    })) << "the pop-up never showed the assignment";
    e.Settle(200);
    e.Save("tavrin-editor-midi-assigned.png");

    // The close button hides it.
    e.Click(kPopX + 279 + 9, kPopY + 11 + 9);
    EXPECT_TRUE(e.loop->runUntil([&] { return inPopUpBody(e.Take()) == kBackground; })) << "still shown";
}

// The host's openAboutBox opens the layout's about panel, centred in the editor, with the
// product's name and this build's lines; a click outside it closes it again.
TEST_F(TavrinEditorView, HostAboutCallOpensTheAboutPanel)
{
    OpenEditor e(*module);
    ASSERT_TRUE(e.ok());
    EXPECT_EQ(e.parent.pixel(kPanelProbeX, kPanelProbeY), kBackground);
    FUnknownPtr<Vst::IEditController2> controller2(e.instance->controller());
    ASSERT_TRUE(controller2);
    EXPECT_EQ(controller2->openAboutBox(true), kResultOk);  // a query: nothing opens
    e.Settle(200);
    EXPECT_EQ(e.parent.pixel(kPanelProbeX, kPanelProbeY), kBackground);

    ASSERT_EQ(controller2->openAboutBox(false), kResultOk);
    ASSERT_TRUE(e.loop->runUntil([&] { return e.parent.pixel(kPanelProbeX, kPanelProbeY) == kBarColour; }))
        << "no about panel";
    e.Settle(200);
    Shot const shot = e.Take();
    // Its texts: the name (light) and, below it, this build's four lines.
    EXPECT_GT(shot.count(kPanelX + 12, kPanelY + 10, 256, 22, Bright), 0);
    for (int line = 0; line < 4; ++line)
        EXPECT_GT(shot.count(kPanelX + 12, kPanelY + 38 + 20 * line, 256, 18,
                             [](long p) { return p >= 0 && ((p >> 16) & 0xff) > 0x80; }),
                  0)
            << "line " << line;
    e.Save("tavrin-editor-about.png");

    e.Click(500, 60);
    EXPECT_TRUE(e.loop->runUntil([&] { return e.parent.pixel(kPanelProbeX, kPanelProbeY) == kBackground; }))
        << "still open";
}

// The MIDI bar's "About" button opens the same panel through the layout's connection.
TEST_F(TavrinEditorView, TheAboutButtonOpensTheAboutPanel)
{
    OpenEditor e(*module);
    ASSERT_TRUE(e.ok());
    EXPECT_EQ(e.parent.pixel(kPanelProbeX, kPanelProbeY), kBackground);
    e.Click(kAboutButtonX, kAboutButtonY);
    ASSERT_TRUE(e.loop->runUntil([&] { return e.parent.pixel(kPanelProbeX, kPanelProbeY) == kBarColour; }))
        << "no about panel";
    e.Settle(200);
    EXPECT_GT(e.Take().count(kPanelX + 12, kPanelY + 10, 256, 22, Bright), 0);  // the name line
    e.Save("tavrin-editor-about-button.png");
    e.Click(500, 60);
    EXPECT_TRUE(e.loop->runUntil([&] { return e.parent.pixel(kPanelProbeX, kPanelProbeY) == kBackground; }))
        << "still open";
}

// Resting the pointer on "MIDI Configs" shows its tooltip text in a bubble window below it (the
// screen's pixels: the bubble is a window of its own); leaving the button hides it again.
TEST_F(TavrinEditorView, TheMidiMenuButtonShowsItsTooltip)
{
    OpenEditor e(*module);  // its parent window at the screen's top left corner
    ASSERT_TRUE(e.ok());
    constexpr int kScreenW = kWidth, kScreenH = kHeight + 80;
    auto const screen = [] { return Shot(X11RootWindow(), kScreenW, kScreenH); };
    ASSERT_TRUE(MoveX11Pointer(kWidth - 20, 60));  // on the background, away from every widget
    e.Settle(700);
    Shot const before = screen();
    // Pixels changed below the editor, where the bubble goes (the button's own hover stays above).
    auto const changedBelow = [&](Shot const& now) {
        int n = 0;
        for (int y = kHeight; y < kScreenH; ++y)
            for (int x = 0; x < kScreenW; ++x)
                n += now.at(x, y) != before.at(x, y) ? 1 : 0;
        return n;
    };
    constexpr int kMenuX = 100 + 55, kMenuY = 164 + 6 + 12;
    ASSERT_TRUE(MoveX11Pointer(kMenuX, kMenuY));
    ASSERT_TRUE(e.loop->runUntil([&] { return changedBelow(screen()) > 1000; })) << "no tooltip";
    e.Settle(300);
    Shot const shown = screen();
    // Its text: light pixels in the bubble.
    EXPECT_GT(shown.count(0, kHeight, kScreenW, kScreenH - kHeight, Bright), 50);
    std::string const png = std::string(TAVRIN_BINARY_DIR) + "/artefacts/tavrin-editor-tooltip.png";
    EXPECT_TRUE(WriteRgbPng(png, shown.pixels, kScreenW, kScreenH)) << png;

    ASSERT_TRUE(MoveX11Pointer(kWidth - 20, 60));
    EXPECT_TRUE(e.loop->runUntil([&] { return changedBelow(screen()) == 0; })) << "the tooltip stayed";
}

// Two editors of one module on one run loop, in a host that gets JUCE's queue pumped at
// removal. Values a host thread sets queue updates for the first editor's widgets: queued
// before its removal they are delivered by the pumping to widgets off the screen; queued after
// it, they outlive the widgets, and the run loop, kept running by the second editor, drops them.
TEST_F(TavrinEditorView, PumpingAtRemovalAndAfterItNeverReachesADestroyedWidget)
{
    OpenEditor first(*module, u"REAPER");
    ASSERT_TRUE(first.ok());
    OpenEditor second(*module, u"REAPER", 420, first.loop);
    ASSERT_TRUE(second.ok());
    auto const arc = [](OpenEditor const& e) {
        return e.Take().count(kGainX, kGainY, 48, 48, [](long p) { return p == kKnobArc; });
    };
    ASSERT_TRUE(first.loop->runUntil([&] { return arc(first) > 0 && arc(second) > 0; }));
    int const fullArc = arc(first);

    // A host thread moves Gain: the knob's update is queued, and the run loop delivers it.
    auto const fromHostThread = [](OpenEditor& e, double value) {
        std::thread([&] { e.instance->controller()->setParamNormalized(kGain, value); }).join();
    };
    fromHostThread(first, 0.1);
    ASSERT_TRUE(first.loop->runUntil([&] { return arc(first) < fullArc; })) << "the update never came";

    for (double value : {0.3, 0.5, 0.7})
        fromHostThread(first, value);
    EXPECT_EQ(first.view->removed(), kResultOk);  // pumps what is queued
    for (double value : {0.2, 0.4, 0.6})
        fromHostThread(first, value);
    first.view->setFrame(nullptr);
    EXPECT_EQ(first.view->release(), 0u);
    first.view = nullptr;

    // The second editor keeps the loop dispatching; it still works.
    second.Settle(500);
    EXPECT_EQ(second.parent.pixel(300, 150), kBackground);
    fromHostThread(second, 0.1);
    EXPECT_TRUE(second.loop->runUntil([&] { return arc(second) < fullArc; }));
    second.Close();
    EXPECT_EQ(first.loop->registeredFdCount(), 0u);
    EXPECT_EQ(first.loop->timerCount(), 0u);
}
}  // namespace
#endif
}  // namespace tavrin::test
