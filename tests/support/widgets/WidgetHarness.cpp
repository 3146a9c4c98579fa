/*
 * Builds layout fragments from XML text, records what their widgets report, and drives them with
 * real X pointer events and key presses. A fragment writes its file, builds it over fake parameter
 * controllers and keeps the outcome; a probe then subscribes to one of its components, and a
 * screen window puts that component on the desktop. Waiting is done by running the JUCE message
 * loop in short slices until a condition holds, so the callers belong on the message thread. The
 * look-and-feel is process-wide state: a build brings it in, and it is destroyed with the fragment
 * and once more at the end of the test run.
 */
#include "WidgetHarness.h"

#include "GuiTestSupport.h"
#include "VLookAndFeel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <vector>

using Velmara::JuceVelmaraLib::IParameterController;
using Velmara::JuceVelmaraLib::DeclarativeUI::IViewControlled;
using Velmara::JuceVelmaraLib::DeclarativeUI::SmartComponent;
using Velmara::JuceVelmaraLib::DeclarativeUI::UIBuilder;
using Velmara::JuceVelmaraLib::DeclarativeUI::ElementRegistry;
using Velmara::JuceVelmaraLib::DeclarativeUI::GetDefaultElementRegistry;

namespace tavrin::test
{
namespace
{
// The layout builder makes the process's look-and-feel; the plug-in destroys it when its last
// controller ends, a test program at the end of the run, before the registries it destroys
// are gone (their statics are destroyed in an order of their own at exit).
struct LookAndFeelTeardown : testing::Environment
{
    void TearDown() override
    {
        // JUCE goes back to its own default first, so that no component looks up a style through
        // an instance that is already destroyed.
        juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
        CSingleton<Velmara::JuceVelmaraLib::VLookAndFeel>::destroyInstance();
    }
};
// The constant exists for its initialiser, which registers the environment before main starts the
// tests. GoogleTest takes ownership of the object, so it must not be deleted here.
testing::Environment* const kLookAndFeelTeardown = testing::AddGlobalTestEnvironment(new LookAndFeelTeardown);
}  // namespace

// ---------------------------------------------------------------------------------------------
// Fixture resource folder

std::filesystem::path WidgetFixtureRoot()
{
    // Starting from the executable rather than the working directory makes the result the same
    // wherever the test is launched from.
    const juce::File program = juce::File::getSpecialLocation(juce::File::currentExecutableFile);
    const std::filesystem::path root =
        std::filesystem::path(program.getParentDirectory().getFullPathName().toStdString()) / "resources";
    // The one file log.conf stands for the whole folder: when it is absent the run stops here,
    // with the CMake function to call in the message.
    if (!std::filesystem::exists(root / "log.conf"))
        throw std::runtime_error("no widget fixtures in " + root.string() + " (tavrin_widget_fixtures in CMake)");
    return root;
}

std::string WidgetLogConf()
{
    return ReadFile(WidgetFixtureRoot() / "log.conf");
}

// ---------------------------------------------------------------------------------------------
// Layouts

FakeLayoutBuilder::FakeLayoutBuilder(FakeParameterModel& model, SmartComponent* root,
                                     Velmara::JuceVelmaraLib::IPresetManager* presetManager,
                                     ElementRegistry const* registry)
    : UIBuilder(presetManager, root, registry != nullptr ? *registry : GetDefaultElementRegistry()), mModel(model)
{
}

// Ignores the component and keeps no pointer to the new controller, so its lifetime is up to the
// caller. The controller works on the shared model, which must therefore outlive the builder.
IParameterController* FakeLayoutBuilder::CreateParameterController(unsigned id, SmartComponent*,
                                                                   IViewControlled* view) const
{
    return new FakeParameterController(id, mModel, view);
}

// The component name and the last flag play no part: one parameter name gives the same id wherever
// it stands in the layout.
uint32_t FakeLayoutBuilder::ConvertParamStringToId(std::string const&, std::string const& parameter, bool) const
{
    return mModel.IdOf(parameter);
}

LayoutFragment::LayoutFragment(std::string const& components, FakeParameterModel& model)
    : LayoutFragment(components, model, Options())
{
}

// The whole build happens in this constructor, so everything that influences it has to arrive
// through the options. The fragment's own temporary folder is its first member and so is destroyed
// last.
LayoutFragment::LayoutFragment(std::string const& components, FakeParameterModel& model, Options const& options)
{
    mPath = (mDir.path() / "fragment_gui.xml").string();
    // Sections and components are pasted in as raw XML without escaping, so callers supply
    // well-formed markup. With default options the wrapper reads w="240" h="120", the same size
    // the root component is given below.
    WriteFile(mPath, "<rootnode>" + options.sections + "<components x=\"0\" y=\"0\" w=\"" +
                         std::to_string(options.width) + "\" h=\"" + std::to_string(options.height) + "\">" +
                         components + "</components></rootnode>");
    mRoot = std::make_unique<SmartComponent>(SmartComponent::sRootWindowName);
    mRoot->setSize(options.width, options.height);
    mBuilder = std::make_unique<FakeLayoutBuilder>(model, mRoot.get(), options.presetManager, options.registry);
    mBuilder->SetWriteUiState(false);
    // The strictness settings have to be in place before BuildUI.
    mBuilder->SetStrictParamNames(options.strictNames);
    if (options.strictNames)
        mBuilder->SetOptions(Velmara::JuceVelmaraLib::DeclarativeUI::kOptionStrictParameters);
    // A false result does not throw; the test asks Built() and reads the reason with BuildError().
    mBuilt = mBuilder->BuildUI(mPath);
}

LayoutFragment::~LayoutFragment()
{
    // The explicit resets matter: mBuilder is declared after mRoot, so implicit destruction would
    // take the builder away first, while the components still exist.
    mRoot.reset();
    mBuilder.reset();
    // The build installed the process-wide look-and-feel; as the last controller of the plug-in
    // does, it goes (with the colour and font registries) before JUCE shuts down, and the next
    // use makes it again.
    CSingleton<Velmara::JuceVelmaraLib::VLookAndFeel>::destroyInstance();
}

SmartComponent* LayoutFragment::Find(std::string const& title) const
{
    return mBuilder->GetComponent(title);
}

// Works on the captured log text and takes the first match only. The search text contains this
// fragment's path, so errors about other files are passed over.
std::string LayoutFragment::BuildError(LogText& log) const
{
    const std::string text = log.Text();
    // This must equal the builder's log wording character for character, or a failed build looks
    // as if it had logged nothing.
    const std::string head = "[XML] Error on parse file " + mPath + " : ";
    const std::string::size_type at = text.find(head);
    if (at == std::string::npos)
        return std::string();
    const std::string::size_type from = at + head.size();
    const std::string::size_type end = text.find('\n', from);
    // Cuts at the end of the line, or takes the rest when the log has no final newline: "<head>bad
    // width\nnext" gives "bad width".
    return text.substr(from, end == std::string::npos ? std::string::npos : end - from);
}

// ---------------------------------------------------------------------------------------------
// Probe

WidgetProbe::WidgetProbe(SmartComponent& component, std::function<void(std::string const&)> sink)
    : ISmartComponentListener("WidgetProbe"), mComponent(&component), mSink(std::move(sink))
{
    mComponent->AddListener(this);
}

WidgetProbe::~WidgetProbe()
{
    // The pointer is null if the component was deleted first, and then there is nothing left to
    // unsubscribe from.
    if (mComponent)
        mComponent->RemoveListener(this);
}

// Like its siblings, first registers a slot on the probe and then connects the component's signal
// to it by name. The slot's type prefix keeps two signatures of one signal apart, such as "int
// value" and "double value". Once the component is gone the slot is still registered, but the
// result is false.
bool WidgetProbe::ListenInt(std::string const& name)
{
    using Velmara::JuceVelmaraLib::DeclarativeUI::FunctionType;
    RegisterSlot<void(int)>("int " + name, FunctionType::kInt,
                            [this, name](int value) { Record(name + " " + std::to_string(value)); });
    return mComponent && Velmara::JuceVelmaraLib::DeclarativeUI::SignalConnector(mComponent, this).Connect(name, "int " + name);
}

bool WidgetProbe::ListenVoid(std::string const& name)
{
    using Velmara::JuceVelmaraLib::DeclarativeUI::FunctionType;
    RegisterSlot<void()>("void " + name, FunctionType::kVoid, [this, name] { Record(name); });
    return mComponent && Velmara::JuceVelmaraLib::DeclarativeUI::SignalConnector(mComponent, this).Connect(name, "void " + name);
}

bool WidgetProbe::ListenDouble(std::string const& name)
{
    using Velmara::JuceVelmaraLib::DeclarativeUI::FunctionType;
    RegisterSlot<void(double)>("double " + name, FunctionType::kDouble, [this, name](double value) {
        char text[32];
        // Six fixed decimals make records comparable as text: 0.5 on "value" becomes "value
        // 0.500000". The buffer holds 31 characters, and longer output is cut.
        std::snprintf(text, sizeof text, "%.6f", value);
        Record(name + " " + text);
    });
    return mComponent &&
           Velmara::JuceVelmaraLib::DeclarativeUI::SignalConnector(mComponent, this).Connect(name, "double " + name);
}

bool WidgetProbe::ListenString(std::string const& name)
{
    using Velmara::JuceVelmaraLib::DeclarativeUI::FunctionType;
    RegisterSlot<void(std::string const&)>("string " + name, FunctionType::kString,
                                           [this, name](std::string const& value) { Record(name + " " + value); });
    return mComponent &&
           Velmara::JuceVelmaraLib::DeclarativeUI::SignalConnector(mComponent, this).Connect(name, "string " + name);
}

bool WidgetProbe::ListenStringInt(std::string const& name)
{
    using Velmara::JuceVelmaraLib::DeclarativeUI::FunctionType;
    RegisterSlot<void(std::string const&, int)>(
        "string int " + name, FunctionType::kStringInt,
        [this, name](std::string const& text, int value) { Record(name + " " + text + " " + std::to_string(value)); });
    return mComponent &&
           Velmara::JuceVelmaraLib::DeclarativeUI::SignalConnector(mComponent, this).Connect(name, "string int " + name);
}

bool WidgetProbe::ListenIntInt(std::string const& name)
{
    using Velmara::JuceVelmaraLib::DeclarativeUI::FunctionType;
    RegisterSlot<void(int, int)>("int int " + name, FunctionType::kIntInt, [this, name](int first, int second) {
        Record(name + " " + std::to_string(first) + " " + std::to_string(second));
    });
    return mComponent &&
           Velmara::JuceVelmaraLib::DeclarativeUI::SignalConnector(mComponent, this).Connect(name, "int int " + name);
}

bool WidgetProbe::ListenIntOf(Velmara::JuceVelmaraLib::DeclarativeUI::Signals& source, std::string const& name)
{
    using Velmara::JuceVelmaraLib::DeclarativeUI::FunctionType;
    // The separate prefix keeps this slot from colliding with one made by ListenInt for the same
    // signal name. The record does not name the source, so equal signals of two owners read the
    // same.
    const std::string slot = "int of " + name;
    RegisterSlot<void(int)>(slot, FunctionType::kInt,
                            [this, name](int value) { Record(name + " " + std::to_string(value)); });
    return Velmara::JuceVelmaraLib::DeclarativeUI::SignalConnector(&source, this).Connect(name, slot);
}

int WidgetProbe::Count(std::string const& event) const
{
    // Compares whole records: "value 3" does not count "value 30", and "value" alone does not
    // count either.
    return static_cast<int>(std::count(mEvents.begin(), mEvents.end(), event));
}

void WidgetProbe::Record(std::string event)
{
    // The sink runs before the move, which empties the string, so it sees an event that is not yet
    // in Events().
    if (mSink)
        mSink(event);
    mEvents.push_back(std::move(event));
}

void WidgetProbe::onSmartComponentClicked(SmartComponent*, juce::MouseEvent const&) { Record("clicked"); }
void WidgetProbe::onSmartComponentReleased(SmartComponent*, juce::MouseEvent const&) { Record("released"); }
void WidgetProbe::onSmartComponentEntry(SmartComponent*, juce::MouseEvent const&) { Record("entry"); }
void WidgetProbe::onSmartComponentExit(SmartComponent*, juce::MouseEvent const&) { Record("exit"); }
void WidgetProbe::onSmartComponentDrag(SmartComponent*, juce::MouseEvent const&) { Record("drag"); }
void WidgetProbe::onSmartComponentChanged(SmartComponent*) { Record("changed"); }
// Forgetting the pointer here is what lets the destructor and the Listen methods test whether the
// component is still alive.
void WidgetProbe::onSmartComponentDeleted(SmartComponent*) { mComponent = nullptr; }

// ---------------------------------------------------------------------------------------------
// Message loop and keys

void PumpMessages(int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(milliseconds);
}

bool PumpUntil(std::function<bool()> const& condition, int timeoutMs)
{
    // The condition is tested before any pumping, so one that already holds returns at once
    // without handling a message.
    const juce::uint32 end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(timeoutMs);
    while (!condition())
    {
        if (juce::Time::getMillisecondCounter() >= end)
            return condition();
        PumpMessages(10);
    }
    return true;
}

bool SendKey(juce::Component& target, juce::KeyPress const& key)
{
    if (juce::ComponentPeer* peer = target.getPeer())
    {
        // The peer hands keys to the focused component, so without this the key could go to
        // another one.
        target.grabKeyboardFocus();
        return peer->handleKeyPress(key);
    }
    // Without a window keyPressed is called directly, from the target upwards, so key listeners
    // attached to these components are not consulted.
    for (juce::Component* c = &target; c != nullptr; c = c->getParentComponent())
        if (c->keyPressed(key))
            return true;
    return false;
}

// ---------------------------------------------------------------------------------------------
// Window

ScreenWindow::ScreenWindow(juce::Component& content, juce::Point<int> topLeft) : mContent(content)
{
    if (std::getenv("DISPLAY") == nullptr)
        throw std::runtime_error("a window needs an X display (run under tools/xvfb-test.sh)");
    // Xlib's default error handler ends the process, so this comes before the window is created.
    InstallNonFatalXErrorHandler();
    // Set before addToDesktop because JUCE decides then whether the window is semi-transparent.
    // The content keeps the flag afterwards and has to paint its whole area.
    mContent.setOpaque(true);
    mContent.addToDesktop(juce::ComponentPeer::windowIsTemporary);
    // Once the component is on the desktop its position is in screen coordinates, hence the order.
    mContent.setTopLeftPosition(topLeft);
    mContent.setVisible(true);
    if (mContent.getPeer() == nullptr)
        throw std::runtime_error("no window peer for " + mContent.getName().toStdString());
    const auto window = reinterpret_cast<unsigned long>(Peer().getNativeHandle());
    // Shown once the server answers for the window's pixels.
    PumpUntil([&] { return ReadX11WindowPixel(window, 0, 0) >= 0; }, 2000);
    PumpMessages(50);
}

ScreenWindow::~ScreenWindow()
{
    // Releases a held button while the window still exists; the pointer belongs to the X server,
    // so its state would carry over into the next window.
    Leave();
    mContent.removeFromDesktop();
    PumpMessages(10);
}

juce::ComponentPeer& ScreenWindow::Peer() const
{
    juce::ComponentPeer* peer = mContent.getPeer();
    if (peer == nullptr)
        throw std::runtime_error("the window of " + mContent.getName().toStdString() + " is gone");
    return *peer;
}

juce::Point<int> ScreenWindow::ScreenPoint(juce::Component& target, juce::Point<int> at) const
{
    return target.localPointToGlobal(at);
}

void ScreenWindow::PointerTo(juce::Point<int> screen)
{
    if (!MoveX11Pointer(screen.x, screen.y))
        throw std::runtime_error("the pointer cannot be moved (XTest)");
    // The peer handles the motion before anything else happens: JUCE then knows the component
    // under the pointer.
    juce::Desktop& desktop = juce::Desktop::getInstance();
    // Null when no component lies at the point, and then the wait is for JUCE to see nothing under
    // the pointer. Running out of time is not an error here.
    juce::Component* const expected = desktop.findComponentAt(screen);
    PumpUntil([&] { return desktop.getMainMouseSource().getComponentUnderMouse() == expected; }, 1000);
    PumpMessages(10);
}

void ScreenWindow::Button(unsigned button, bool down)
{
    if (!PressX11Button(button, down))
        throw std::runtime_error("the pointer button cannot be pressed (XTest)");
    // JUCE's flag covers all buttons together, so a release would not be noticed while a second
    // button was held.
    PumpUntil([&] { return juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown() == down; }, 1000);
    PumpMessages(20);
}

void ScreenWindow::Move(juce::Component& target, juce::Point<int> at)
{
    PointerTo(ScreenPoint(target, at));
}

void ScreenWindow::Press(juce::Component& target, juce::Point<int> at, juce::ModifierKeys buttons)
{
    PointerTo(ScreenPoint(target, at));
    // X numbers the buttons 1 left, 2 middle, 3 right. Right wins over middle, and anything else
    // counts as left; keyboard modifiers are not passed on.
    mButton = buttons.isRightButtonDown() ? 3u : buttons.isMiddleButtonDown() ? 2u : 1u;
    Button(mButton, true);
}

void ScreenWindow::Release(juce::Component& target, juce::Point<int> at)
{
    // Moves before letting go, so a release away from the press point is a drag. Without an
    // earlier press this is only a move.
    PointerTo(ScreenPoint(target, at));
    if (mButton != 0)
        Button(mButton, false);
    mButton = 0;
}

void ScreenWindow::Click(juce::Component& target, juce::Point<int> at, juce::ModifierKeys buttons)
{
    Press(target, at, buttons);
    Release(target, at);
}

void ScreenWindow::Leave()
{
    if (mButton != 0)
        Button(mButton, false);
    mButton = 0;
    // With the content at the default (40, 40) the pointer goes to (30, 30) on the screen. Without
    // a peer it stays where it is.
    if (mContent.getPeer() != nullptr)
        PointerTo(mContent.localPointToGlobal(juce::Point<int>(-10, -10)));
}

juce::Image ScreenWindow::Capture()
{
    Peer();  // throws when the window is gone
    return CaptureOnScreen(mContent);
}

std::string ScreenWindow::Screenshot(std::string const& name)
{
    return ScreenshotOnScreen(mContent, name);
}

juce::Image CaptureOnScreen(juce::Component& window)
{
    juce::ComponentPeer* peer = window.getPeer();
    if (peer == nullptr)
        return juce::Image(juce::Image::RGB, 1, 1, true);
    const auto handle = reinterpret_cast<unsigned long>(peer->getNativeHandle());
    const int w = window.getWidth();
    const int h = window.getHeight();
    window.repaint();  // a window mapped after its first painting shows nothing yet
    peer->performAnyPendingRepaintsNow();
    PumpMessages(60);
    // Looked up again because the messages just handled may have closed the window.
    if ((peer = window.getPeer()) != nullptr)
        peer->performAnyPendingRepaintsNow();
    PumpMessages(20);
    std::vector<unsigned long> pixels;
    // An empty result means the pixels could not be read yet, so the read is repeated for up to
    // the default five seconds.
    PumpUntil([&] {
        pixels = ReadX11WindowImage(handle, w, h);
        return !pixels.empty();
    });
    // At least 1 x 1, and cleared to black, which is what the caller gets if the pixel count does
    // not match the window size.
    juce::Image shot(juce::Image::RGB, std::max(1, w), std::max(1, h), true);
    if (pixels.size() == static_cast<std::size_t>(w) * static_cast<std::size_t>(h))
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                shot.setPixelAt(x, y, juce::Colour(static_cast<juce::uint32>(0xff000000 | pixels[y * w + x])));
    return shot;
}

juce::Component* WaitForOtherWindow(juce::Component const& except, int timeoutMs)
{
    juce::Component* shown = nullptr;
    PumpUntil(
        [&] {
            for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
            {
                juce::Component* c = juce::Desktop::getInstance().getComponent(i);
                // The scan does not stop at the first match, so of several windows the last in
                // desktop order is returned.
                if (c != &except && c->isShowing() && c->getPeer() != nullptr)
                    shown = c;
            }
            return shown != nullptr;
        },
        timeoutMs);
    return shown;
}

std::string ScreenshotOnScreen(juce::Component& window, std::string const& name)
{
    std::error_code ec;
    // The error code keeps a failure here from throwing; the outcome shows in the path returned by
    // the save.
    std::filesystem::create_directories(std::filesystem::path(TAVRIN_BINARY_DIR) / "artefacts" / "widgets", ec);
    const std::string path = SavePngArtefact(CaptureOnScreen(window), "widgets/" + name);
    std::cout << "screenshot: " << path << std::endl;
    return path;
}
// ---------------------------------------------------------------------------------------------
// Modal popup menus

juce::Component* ShowingMenu()
{
    juce::Desktop& desktop = juce::Desktop::getInstance();
    // JUCE names its popup menu windows "menu". With several open, the first in desktop order is
    // returned.
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (juce::Component* c = desktop.getComponent(i); c != nullptr && c->getName() == "menu" && c->isShowing())
            return c;
    return nullptr;
}

void MenuKey(juce::Component& menu, int key)
{
    // Goes to the menu's peer without taking focus, unlike SendKey, and does nothing when the menu
    // has no peer.
    if (juce::ComponentPeer* peer = menu.getPeer())
        peer->handleKeyPress(juce::KeyPress(key));
}

// Create it before the call that opens the menu: that call blocks in the modal loop, and only this
// timer gets to run the action. The five seconds count from here, not from the menu's appearance.
MenuDriver::MenuDriver(std::function<void(juce::Component& menu)> action) : mAction(std::move(action))
{
    mStart = juce::Time::getMillisecondCounter();
    startTimer(20);
}

MenuDriver::~MenuDriver()
{
    // The posted message holds a raw pointer to this object and may still be queued, so clearing
    // the shared flag makes it return without touching anything.
    stopTimer();
    *mAlive = false;
}

void MenuDriver::timerCallback()
{
    if (juce::Time::getMillisecondCounter() - mStart > 5000)
    {
        stopTimer();
        juce::PopupMenu::dismissAllActiveMenus();
        return;
    }
    // The action is posted once at most, but the timer goes on so that the time limit still
    // applies afterwards.
    if (mSaw || ShowingMenu() == nullptr)
        return;
    mSaw = true;
    // A copy of the shared pointer keeps the flag readable after the driver is destroyed.
    std::shared_ptr<bool> alive = mAlive;
    juce::MessageManager::callAsync([this, alive] {
        if (!*alive)
            return;
        PumpMessages(150);  // drawn, and past the menu's first moments
        // Fetched afresh because the menu may have closed during the wait; SawMenu() is then true
        // although the action never ran.
        if (juce::Component* menu = ShowingMenu())
            mAction(*menu);
    });
}

std::function<void(juce::Component&)> MenuPick(int k)
{
    return [k](juce::Component& menu) {
        // Item 2 takes three Downs and then Return. JUCE's Down skips separators and disabled
        // entries, so k counts only the selectable ones.
        for (int i = 0; i <= k; ++i)
            MenuKey(menu, juce::KeyPress::downKey);
        MenuKey(menu, juce::KeyPress::returnKey);
    };
}
}  // namespace tavrin::test
