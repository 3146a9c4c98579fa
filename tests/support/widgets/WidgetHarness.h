#pragma once
// The widget test harness: every widget test reaches its widget as a user's layout would,
// through the real layout builder, over recording parameter controllers, and drives it in a
// real window under Xvfb.
//
// - The fixture resource folder beside the test program (made at build time by
//   tavrin_make_widget_fixtures; add a target with tavrin_widget_fixtures(<target>)).
// - WidgetLog: log capture with the fixture's log.conf (widget categories at "debug").
// - FakeLayoutBuilder / LayoutFragment: a layout fragment built by the real UIBuilder whose
//   parameter controllers are the recording FakeParameterController of a FakeParameterModel.
// - PumpMessages / PumpUntil: the message loop, timers included.
// - SendKey: a key press through the window's peer (or straight to the component).
// - ScreenWindow: the component on the desktop, mouse events through its peer, the window's
//   pixels read back from the X server and saved as PNG under <build>/artefacts/widgets/.

#include "DeclarativeUI/SmartComponent.h"
#include "DeclarativeUI/UIBuilder.h"
#include "FakeParameterController.h"
#include "LogCapture.h"
#include "TestSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace tavrin::test
{
// ---------------------------------------------------------------------------------------------
// Fixture resource folder

// "<folder of the test program>/resources"; throws std::runtime_error when the fixtures were not
// made for this program.
std::filesystem::path WidgetFixtureRoot();
// The text of the fixture's log.conf.
std::string WidgetLogConf();

// Colours of the fixture images (ARGB of their discs). Each folder holds On.png, Off.png,
// HoverOn.png and HoverOff.png, 24 x 24, with fully transparent corners.
namespace fixture
{
inline constexpr const char* kButtonPrefix = "bitmap/button/";
inline constexpr juce::uint32 kOn = 0xff20c040;
inline constexpr juce::uint32 kOff = 0xff2050d0;
inline constexpr juce::uint32 kHoverOn = 0xff90f0a0;
inline constexpr juce::uint32 kHoverOff = 0xff80a0ff;
// "bitmap/skins/__SKIN__/button/" with the skins "dark" and "light".
inline constexpr const char* kSkinnedButtonPrefix = "bitmap/skins/__SKIN__/button/";
inline constexpr juce::uint32 kDarkOn = 0xff106020;
inline constexpr juce::uint32 kDarkOff = 0xff102868;
inline constexpr juce::uint32 kLightOn = 0xffe0e040;
inline constexpr juce::uint32 kLightOff = 0xffe08020;
// A fully transparent 24 x 24 image.
inline constexpr const char* kClearImage = "bitmap/clear/Off.png";
// Slider images: "knob_8.png" has 8 frames of 32 x 32, frame k filled with kKnobFrames[k]
// except a transparent slot at columns 4k..4k+3; "knob.png" is the same strip; the fader
// cursor is 20 x 10 (kCursor, a dark line across rows 4-5); the bar image 40 x 10.
inline constexpr const char* kKnob8 = "bitmap/slider/knob_8.png";
inline constexpr const char* kKnobNoCount = "bitmap/slider/knob.png";
inline constexpr const char* kFaderCursor = "bitmap/slider/cursor.png";
inline constexpr const char* kBarImage = "bitmap/slider/bar.png";
inline constexpr juce::uint32 kKnobFrames[8] = {0xffff0000, 0xffff8000, 0xffffff00, 0xff00ff00,
                                                0xff00ffff, 0xff0000ff, 0xff8000ff, 0xffff00ff};
inline constexpr juce::uint32 kCursor = 0xffe0e0e0;
// Animation frames: kFramePrefix + k + ".png", k = 1 .. kFrameCount, 24 x 24 of FrameColour(k).
inline constexpr const char* kFramePrefix = "bitmap/frames/f";
inline constexpr int kFrameCount = 6;
inline constexpr juce::uint32 FrameColour(int k) { return 0xff0000a0u | (static_cast<juce::uint32>(40 * k) << 16); }
// Level meter image, 10 x 100: row r opaque with red 2r + 40, green 200, blue 60.
inline constexpr const char* kMeterImage = "bitmap/meter/meter.png";
inline constexpr juce::uint32 MeterRowColour(int r) { return 0xff00c83cu | (static_cast<juce::uint32>(2 * r + 40) << 16); }
// Keyboard key folders kKeyboardFolder + "piano", "stray", "full88", "wide", "five", "single", "nowidth",
// "badname", "badnote", "badx", "undecodable" (see MakeWidgetFixtures.cpp); keys 100 high,
// opaque.
inline constexpr const char* kKeyboardFolder = "bitmap/keyboard/";
inline constexpr juce::uint32 kKeyUp = 0xfff0ece0;
inline constexpr juce::uint32 kKeyDown = 0xffe08030;
// The name rows' LED: "bitmap/buttons/VoicesLEDOn.png" and "...Off.png", 16 x 16 discs.
inline constexpr juce::uint32 kLedOn = 0xff30e050;
inline constexpr juce::uint32 kLedOff = 0xff405048;
// Audio (8 kHz mono WAVs of a 100 Hz sine): "audio/" holds rise.wav (1 s, amplitude rising
// from 0 to full), steady.wav (2 s, half level), full.wav (1 s, full level), empty.wav (no
// samples), readme.txt and the folder sub/ (inner.wav of 1 s, notes.txt, the folder deeper/
// with deep.wav).
inline constexpr const char* kAudioFolder = "audio";
}  // namespace fixture

// Log capture under the fixture's log.conf.
class WidgetLog : public LogCapture
{
public:
    WidgetLog() : LogCapture(WidgetLogConf()) {}
};

// ---------------------------------------------------------------------------------------------
// Layouts through the real builder

// The layout builder of the tests: its parameter controllers are recording fakes over `model`;
// a parameter name resolves to the id of the model's parameter of that name, else is unknown
// (0xFFFFFFFF), so a name made of digits is read as the id unless names are strict.
class FakeLayoutBuilder : public Velmara::JuceVelmaraLib::DeclarativeUI::UIBuilder
{
public:
    // `registry` null: the builder's default one.
    FakeLayoutBuilder(FakeParameterModel& model, Velmara::JuceVelmaraLib::DeclarativeUI::SmartComponent* root,
                      Velmara::JuceVelmaraLib::IPresetManager* presetManager = nullptr,
                      Velmara::JuceVelmaraLib::DeclarativeUI::ElementRegistry const* registry = nullptr);

    Velmara::JuceVelmaraLib::IParameterController* CreateParameterController(
        unsigned id, Velmara::JuceVelmaraLib::DeclarativeUI::SmartComponent* component,
        Velmara::JuceVelmaraLib::DeclarativeUI::IViewControlled* view) const override;
    uint32_t ConvertParamStringToId(std::string const& component, std::string const& parameter,
                                    bool internal) const override;

private:
    FakeParameterModel& mModel;
};

// A layout file made of `components` (the children of its "components" element, which is
// the root: x 0, y 0, Options' size) and Options' other sections ("constants",
// "sharedcomponents", "actions"), built at construction into a root component.
class LayoutFragment
{
public:
    struct Options
    {
        int width = 240;
        int height = 120;
        std::string sections;      // placed before "components"
        bool strictNames = false;  // as the editor: unknown parameter names fail the build, and so
                                   // does a parameter-bound tab group of the wrong item count
        Velmara::JuceVelmaraLib::IPresetManager* presetManager = nullptr;  // for the preset UI elements
        // The elements known (default: the filled process-wide registry); a test adds its
        // probes to a filled copy. It must outlive the fragment.
        Velmara::JuceVelmaraLib::DeclarativeUI::ElementRegistry const* registry = nullptr;
    };

    LayoutFragment(std::string const& components, FakeParameterModel& model);
    LayoutFragment(std::string const& components, FakeParameterModel& model, Options const& options);
    // The components first, then the builder (its listeners and shared objects), then the
    // look-and-feel the build installed.
    ~LayoutFragment();
    LayoutFragment(LayoutFragment const&) = delete;
    LayoutFragment& operator=(LayoutFragment const&) = delete;

    bool Built() const { return mBuilt; }
    std::string const& Path() const { return mPath; }
    Velmara::JuceVelmaraLib::DeclarativeUI::SmartComponent& Root() { return *mRoot; }
    FakeLayoutBuilder& Builder() { return *mBuilder; }

    // The built component of that title; null when there is none.
    Velmara::JuceVelmaraLib::DeclarativeUI::SmartComponent* Find(std::string const& title) const;
    // The built component of that title as a T; throws std::runtime_error when there is none.
    template <class T>
    T& Get(std::string const& title) const
    {
        if (auto* component = dynamic_cast<T*>(Find(title)))
            return *component;
        throw std::runtime_error("no component " + title + " of the asked class in " + mPath);
    }

    // The text the failed build logged after "[XML] Error on parse file <path> : " (the
    // exception's message with its source tail), "" when no such line was recorded.
    std::string BuildError(LogText& log) const;

private:
    TempDir mDir;
    std::string mPath;
    std::unique_ptr<Velmara::JuceVelmaraLib::DeclarativeUI::SmartComponent> mRoot;
    std::unique_ptr<FakeLayoutBuilder> mBuilder;
    bool mBuilt = false;
};

// ---------------------------------------------------------------------------------------------
// What a widget tells its listeners and signals

// Listens to one component and records, in order, "clicked", "released", "changed",
// "entry", "exit", "drag" and every listened signal as "<signal> <value>" (ints and doubles
// as written by std::to_string's integer form or "%.6f", texts as they are). Each record
// also goes to `sink` when one is set (a model's journal, to see edits and signals in one
// order). Removes itself from the component when destroyed first.
class WidgetProbe : public Velmara::JuceVelmaraLib::DeclarativeUI::ISmartComponentListener,
                    public Velmara::JuceVelmaraLib::DeclarativeUI::Slots
{
public:
    explicit WidgetProbe(Velmara::JuceVelmaraLib::DeclarativeUI::SmartComponent& component,
                         std::function<void(std::string const&)> sink = {});
    ~WidgetProbe() override;

    // Records the component's signal `name` of signature void(int) / void(double) /
    // void(std::string); false when it cannot be connected.
    bool ListenInt(std::string const& name);
    // Records a signal of signature void() as its name.
    bool ListenVoid(std::string const& name);
    bool ListenDouble(std::string const& name);
    bool ListenString(std::string const& name);
    // Records a signal of signature void(std::string, int) as "<signal> <text> <int>".
    bool ListenStringInt(std::string const& name);
    // Records a signal of signature void(int, int) as "<signal> <int> <int>".
    bool ListenIntInt(std::string const& name);
    // Records the void(int) signal `name` of another signal owner (a tab group, an action).
    bool ListenIntOf(Velmara::JuceVelmaraLib::DeclarativeUI::Signals& source, std::string const& name);

    std::vector<std::string> const& Events() const { return mEvents; }
    void Clear() { mEvents.clear(); }
    int Count(std::string const& event) const;

    void onSmartComponentClicked(Velmara::JuceVelmaraLib::DeclarativeUI::SmartComponent*,
                                 juce::MouseEvent const&) override;
    void onSmartComponentReleased(Velmara::JuceVelmaraLib::DeclarativeUI::SmartComponent*,
                                  juce::MouseEvent const&) override;
    void onSmartComponentEntry(Velmara::JuceVelmaraLib::DeclarativeUI::SmartComponent*,
                               juce::MouseEvent const&) override;
    void onSmartComponentExit(Velmara::JuceVelmaraLib::DeclarativeUI::SmartComponent*,
                              juce::MouseEvent const&) override;
    void onSmartComponentDrag(Velmara::JuceVelmaraLib::DeclarativeUI::SmartComponent*,
                              juce::MouseEvent const&) override;
    void onSmartComponentChanged(Velmara::JuceVelmaraLib::DeclarativeUI::SmartComponent*) override;
    void onSmartComponentDeleted(Velmara::JuceVelmaraLib::DeclarativeUI::SmartComponent*) override;

private:
    void Record(std::string event);

    Velmara::JuceVelmaraLib::DeclarativeUI::SmartComponent* mComponent;
    std::function<void(std::string const&)> mSink;
    std::vector<std::string> mEvents;
};

// ---------------------------------------------------------------------------------------------
// Message loop and keys

// Runs the message loop (posted messages, timers, repaints) for `milliseconds`.
void PumpMessages(int milliseconds);
// Runs it until `condition` holds or `timeoutMs` passed; whether it held.
bool PumpUntil(std::function<bool()> const& condition, int timeoutMs = 5000);

// A key press as the user types it: through the peer of `target`'s window to the focused
// component (the target takes the focus first), or, without a window, to `target` and then
// its parents until one uses it. Whether a component used it.
bool SendKey(juce::Component& target, juce::KeyPress const& key);

// ---------------------------------------------------------------------------------------------
// A real window under Xvfb

// The pixels of a window already on the desktop (a menu, a dialog window) as the X server
// holds them, once pending repaints are drawn; a 1 x 1 image without a peer.
juce::Image CaptureOnScreen(juce::Component& window);
// The window (a popup menu) that appears on the desktop besides `except`, waiting up to
// `timeoutMs`; null when none appeared.
juce::Component* WaitForOtherWindow(juce::Component const& except, int timeoutMs = 5000);
// CaptureOnScreen saved as "<build>/artefacts/widgets/<name>.png"; returns the path ("" on
// failure) and prints it.
std::string ScreenshotOnScreen(juce::Component& window, std::string const& name);

class ScreenWindow
{
public:
    // Puts `content` on the desktop at `topLeft` and waits until the X server shows it. Throws
    // std::runtime_error without a display (run the test under tools/xvfb-test.sh).
    explicit ScreenWindow(juce::Component& content, juce::Point<int> topLeft = {40, 40});
    ~ScreenWindow();
    ScreenWindow(ScreenWindow const&) = delete;
    ScreenWindow& operator=(ScreenWindow const&) = delete;

    juce::ComponentPeer& Peer() const;

    // The X server's own pointer (XTest), so that the peer receives the events as from a user;
    // `at` is in `target`'s coordinates (it may lie outside target). Each returns once JUCE
    // handled the event. One button at a time.
    void Move(juce::Component& target, juce::Point<int> at);
    void Press(juce::Component& target, juce::Point<int> at,
               juce::ModifierKeys buttons = juce::ModifierKeys::leftButtonModifier);
    void Release(juce::Component& target, juce::Point<int> at);
    void Click(juce::Component& target, juce::Point<int> at,
               juce::ModifierKeys buttons = juce::ModifierKeys::leftButtonModifier);
    // The mouse leaves the window (to the point left of its top-left corner).
    void Leave();

    // The window's pixels as the X server holds them, once pending repaints are drawn.
    juce::Image Capture();
    // Capture saved as "<build>/artefacts/widgets/<name>.png"; returns the path ("" on failure)
    // and prints it.
    std::string Screenshot(std::string const& name);

private:
    juce::Point<int> ScreenPoint(juce::Component& target, juce::Point<int> at) const;
    void PointerTo(juce::Point<int> screen);
    void Button(unsigned button, bool down);

    juce::Component& mContent;
    unsigned mButton = 0;  // the X button held, 0 for none
};

// ---------------------------------------------------------------------------------------------
// Modal popup menus

// The popup menu window on the desktop, null when none shows.
juce::Component* ShowingMenu();
// A key press into the menu window's peer.
void MenuKey(juce::Component& menu, int key);

// Acts on the popup menu once it shows, from inside the menu's modal loop (as a posted
// message, so that timers and repaints go on meanwhile); a menu left open after five seconds
// is dismissed so that a failing test ends.
class MenuDriver : private juce::Timer
{
public:
    explicit MenuDriver(std::function<void(juce::Component& menu)> action);
    ~MenuDriver() override;
    bool SawMenu() const { return mSaw; }

private:
    void timerCallback() override;

    std::function<void(juce::Component&)> mAction;
    std::shared_ptr<bool> mAlive = std::make_shared<bool>(true);
    juce::uint32 mStart = 0;
    bool mSaw = false;
};

// Picks item `k` (from 0) with the keyboard: the first Down highlights the first item.
std::function<void(juce::Component&)> MenuPick(int k);
}  // namespace tavrin::test
