/*
 * Drives SmartComponent through direct calls to its mouse handlers, visibility and slot methods,
 * child map and state files, and compares what listeners, slots, log and files received. Listeners
 * and slots append to one shared trace of words, so a single joined string checks both which calls
 * came and in what order. Components take over the children they accept in their map, while
 * listeners stay owned by the test, which removes them before they go out of scope unless the
 * component dies first. Log lines are read through LogCapture objects that exist before the calls
 * they watch.
 */
#include "DeclarativeUI/SmartComponent.h"
#include "GuiTestSupport.h"
#include "LogCapture.h"
#include "TestSupport.h"
#include "XmlSnippet.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>

using namespace Velmara;
using namespace Velmara::JuceVelmaraLib::DeclarativeUI;
using tavrin::test::LogCapture;
using tavrin::test::MouseEventAt;
using tavrin::test::PaintOffscreen;
using tavrin::test::PixelAt;

namespace
{
// Appends every call it gets to a shared trace.
struct TraceListener : ISmartComponentListener
{
    // The trace is kept by reference, so it has to outlive the listener; several listeners may
    // share one trace. allowVisible is the answer given to each show or hide request.
    TraceListener(std::string name, std::vector<std::string>& trace, bool allowVisible = true)
        : ISmartComponentListener(std::move(name)), mTrace(trace), mAllowVisible(allowVisible)
    {
    }
    void Add(const std::string& what) { mTrace.push_back(what); }
    void onSmartComponentClicked(SmartComponent*, juce::MouseEvent const&) override { Add("clicked"); }
    void onSmartComponentEntry(SmartComponent*, juce::MouseEvent const&) override { Add("entry"); }
    void onSmartComponentExit(SmartComponent*, juce::MouseEvent const&) override { Add("exit"); }
    void onSmartComponentReleased(SmartComponent*, juce::MouseEvent const&) override { Add("released"); }
    void onSmartComponentDrag(SmartComponent*, juce::MouseEvent const&) override { Add("drag"); }
    bool onSmartComponentSetVisible(SmartComponent*, bool visible) override
    {
        Add(GetListenerName() + (visible ? ":show" : ":hide"));
        return mAllowVisible;
    }
    void onSmartComponentDeleted(SmartComponent* component) override
    {
        Add(GetListenerName() + ":deleted:" + component->GetNameString() + ":children=" +
            std::to_string(component->GetChildren().size()));
    }
    std::vector<std::string>& mTrace;
    bool mAllowVisible;
};

// Slots that record the mouse-down signals; `throwing` makes the text slot throw.
struct SignalRecorder : Slots
{
    SignalRecorder(std::vector<std::string>& trace, bool throwing = false)
    {
        // The slot runs after this constructor has returned: trace is captured by reference and
        // must still exist, while throwing is a parameter and so is captured by value.
        RegisterSlot<void(std::string const&)>("Text", FunctionType::kString, [&trace, throwing](std::string const& s) {
            if (throwing)
                throw std::runtime_error("slot failed");
            trace.push_back("MouseDown:" + s);
        });
        RegisterSlot<void()>("Void", FunctionType::kVoid, [&trace] { trace.push_back("MouseDownVoid"); });
    }
};

std::string Join(const std::vector<std::string>& items)
{
    // An empty trace gives an empty text; otherwise the words are parted by single blanks, so
    // {"clicked", "released"} becomes "clicked released".
    std::string text;
    for (const std::string& item : items)
        text += (text.empty() ? "" : " ") + item;
    return text;
}

// Replaces the URL launcher for one test.
struct ScopedLauncher
{
    explicit ScopedLauncher(SmartComponent::UrlLauncher launcher) { SmartComponent::SetUrlLauncher(std::move(launcher)); }
    // Runs also when an ASSERT leaves the test early, so no launcher with a reference to a dead
    // local trace stays behind.
    ~ScopedLauncher() { SmartComponent::SetUrlLauncher(nullptr); }
};

enum class Event
{
    kDown,
    kUp,
    kDrag,
    kEnter,
    kExit
};

void Send(SmartComponent& c, Event event)
{
    // The handlers are called directly and not through JUCE's event delivery, so what a disabled
    // component drops has to be decided in the handlers themselves. Point (3, 4) lies inside the
    // 20 x 20 component.
    const juce::MouseEvent e = MouseEventAt(c, {3.f, 4.f});
    switch (event)
    {
        case Event::kDown: c.mouseDown(e); break;
        case Event::kUp: c.mouseUp(e); break;
        case Event::kDrag: c.mouseDrag(e); break;
        case Event::kEnter: c.mouseEnter(e); break;
        case Event::kExit: c.mouseExit(e); break;
    }
}
}  // namespace

TEST(SmartComponentMouse, ListenerCallsAndSignalsPerState)
{
    // Covers both flags with all five events, 20 rows. The signals of a press come first and are
    // sent even when the component is disabled; the address and the listener's click, release and
    // drag need it enabled; entry and exit come in either state. With clickOnMouseDown the click
    // moves from release to press.
    struct Case
    {
        bool enabled;
        bool clickOnMouseDown;
        Event event;
        const char* expected;
    } cases[] = {
        {true, false, Event::kDown, "MouseDown:c MouseDownVoid url"},
        {true, false, Event::kUp, "clicked released"},
        {true, false, Event::kDrag, "drag"},
        {true, false, Event::kEnter, "entry"},
        {true, false, Event::kExit, "exit"},
        {true, true, Event::kDown, "MouseDown:c MouseDownVoid url clicked"},
        {true, true, Event::kUp, "released"},
        {true, true, Event::kDrag, "drag"},
        {true, true, Event::kEnter, "entry"},
        {true, true, Event::kExit, "exit"},
        {false, false, Event::kDown, "MouseDown:c MouseDownVoid"},
        {false, false, Event::kUp, ""},
        {false, false, Event::kDrag, ""},
        {false, false, Event::kEnter, "entry"},
        {false, false, Event::kExit, "exit"},
        {false, true, Event::kDown, "MouseDown:c MouseDownVoid"},
        {false, true, Event::kUp, ""},
        {false, true, Event::kDrag, ""},
        {false, true, Event::kEnter, "entry"},
        {false, true, Event::kExit, "exit"},
    };
    for (const Case& c : cases)
    {
        std::vector<std::string> trace;
        ScopedLauncher launcher([&trace](std::string const& url) {
            trace.push_back(url == "https://example.org/" ? "url" : "url:" + url);
            return true;
        });
        SmartComponent component("c");
        component.setSize(20, 20);
        component.mUrl = "https://example.org/";
        component.mClickOnMouseDown = c.clickOnMouseDown;
        component.setEnabled(c.enabled);
        TraceListener listener("L", trace);
        component.AddListener(&listener);
        SignalRecorder recorder(trace);
        SignalConnector connector(&component, &recorder);
        ASSERT_TRUE(connector.Connect(SmartComponent::sSignal_MouseDown, "Text"));
        ASSERT_TRUE(connector.Connect(SmartComponent::sSignal_MouseDownVoid, "Void"));

        Send(component, c.event);
        EXPECT_EQ(Join(trace), c.expected) << "enabled " << c.enabled << " click-on-down " << c.clickOnMouseDown
                                           << " event " << static_cast<int>(c.event);
        component.RemoveListener(&listener);
    }
}

TEST(SmartComponentMouse, EventLinesInGuiEvent)
{
    LogCapture log("gui_event info\n");
    juce::Component parent("P");
    parent.setSize(100, 50);
    SmartComponent component("c");
    parent.addChildComponent(component);
    component.setBounds(10, 5, 20, 30);
    // Only the press names the image: the expected Move line below ends after the component's
    // name. The x and y are the event's own point within the component, not its place (10, 5) in
    // the parent.
    component.mBgImagePath = "bitmap/bg.png";
    component.mouseDown(MouseEventAt(component, {3.f, 4.f}));
    component.mouseMove(MouseEventAt(component, {6.f, 7.f}));
    for (const char* line : {"Down Component c (x:3,y:4)(w:20,h:30) Parent P (w:100,h:50) on component c - BgImage = "
                             "bitmap/bg.png\n",
                             "Move Component c (x:6,y:7)(w:20,h:30) Parent P (w:100,h:50) on component c\n"})
        EXPECT_TRUE(log.Contains(line)) << line << "\n" << log.Text();
}

TEST(SmartComponentMouse, ThrowingMouseDownSlotIsLoggedAndThePressGoesOn)
{
    LogCapture log("gui error\n");
    std::vector<std::string> trace;
    SmartComponent component("c");
    component.setSize(10, 10);
    component.mClickOnMouseDown = true;
    TraceListener listener("L", trace);
    component.AddListener(&listener);
    SignalRecorder recorder(trace, true);
    SignalConnector connector(&component, &recorder);
    ASSERT_TRUE(connector.Connect(SmartComponent::sSignal_MouseDown, "Text"));
    ASSERT_TRUE(connector.Connect(SmartComponent::sSignal_MouseDownVoid, "Void"));

    EXPECT_NO_THROW(component.mouseDown(MouseEventAt(component)));
    // The throwing slot leaves no word of its own; the second signal and the click show that the
    // exception ends only the first signal's call.
    EXPECT_EQ(Join(trace), "MouseDownVoid clicked");
    EXPECT_TRUE(log.Contains("| error  | Exception in slots of MouseDown of component c : slot failed")) << log.Text();
    component.RemoveListener(&listener);
}

TEST(SmartComponentMouse, ThrowingPaintIsLogged)
{
    struct Broken : SmartComponent
    {
        Broken() : SmartComponent("broken") {}
        // Throws from inside painting; the paint call has to catch it, since PaintOffscreen is
        // expected to return normally, and to log it under the component's name.
        void cpaint(juce::Graphics&) const override { throw std::runtime_error("no paint"); }
    };
    LogCapture log("gui error\n");
    Broken component;
    component.setSize(4, 4);
    EXPECT_NO_THROW(PaintOffscreen(component));
    EXPECT_TRUE(log.Contains("Exception in paint of component broken : no paint")) << log.Text();
}

TEST(SmartComponentMouse, ListenerThatDestroysTheComponentEndsTheEvent)
{
    std::vector<std::string> trace;
    // Made with new and not deleted by the test itself: the listener deletes it in the middle of
    // its own mouseUp, so after the click the handler must not touch the object again.
    auto* component = new SmartComponent("c");
    component->setSize(10, 10);
    struct Closer : TraceListener
    {
        using TraceListener::TraceListener;
        void onSmartComponentClicked(SmartComponent* c, juce::MouseEvent const&) override
        {
            Add("clicked");
            delete c;
        }
    } closer("closer", trace);
    component->AddListener(&closer);
    component->mouseUp(MouseEventAt(*component));
    // Destroyed during the click: told of it, and no release follows.
    EXPECT_EQ(Join(trace), "clicked closer:deleted:c:children=0");
}

TEST(SmartComponentUrl, OnlyPlainWebAddressesReachTheOpener)
{
    tavrin::test::TempDir dir;
    const std::filesystem::path out = dir.path() / "opened.txt";
    const std::filesystem::path standIn = dir.path() / "xdg-open";
    // The script appends one line per run: the number of arguments, then each argument, every one
    // followed by a bar. A run with one address u thus writes "1|u|".
    tavrin::test::WriteFile(standIn, "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" >> '" + out.string() + "'\necho >> '" +
                                         out.string() + "'\n");
    std::filesystem::permissions(standIn, std::filesystem::perms::owner_all);
    // Copied to a string before setenv, which may invalidate the pointer that getenv returned; an
    // unset PATH counts as empty.
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    // The test folder goes first, so its xdg-open is found ahead of one installed on the system.
    setenv("PATH", (dir.str() + ":" + oldPath).c_str(), 1);

    // Refused are other schemes, a path to a program, shell text, a line break or blank in the
    // address, a scheme without a host and an empty text. No opener may start for them: a run
    // would add its own line to the file compared at the end.
    for (const std::string& refused : {std::string("file:///etc/passwd"), standIn.string(), std::string("http://a\nb"),
                                      std::string("$(touch x)"), std::string("javascript:x"), std::string("https://"),
                                      std::string("https://a b"), std::string("")})
        EXPECT_FALSE(SmartComponent::OpenUrl(refused)) << refused;
    EXPECT_TRUE(SmartComponent::OpenUrl("https://example.org/a?b=1"));
    // The opener runs apart from the test, so its file is awaited. PATH is put back only after
    // that, when the script has surely been found; the file may exist before its text is complete,
    // hence the second wait on the content.
    EXPECT_TRUE(tavrin::test::WaitFor([&] { return std::filesystem::exists(out); }));
    setenv("PATH", oldPath.c_str(), 1);
    // One run, with the address as its only argument.
    EXPECT_TRUE(tavrin::test::WaitFor([&] { return tavrin::test::ReadFile(out) == "1|https://example.org/a?b=1|\n"; }))
        << tavrin::test::ReadFile(out);
}

TEST(SmartComponentVisibility, EveryListenerIsAskedAndOneRefusalKeepsTheState)
{
    std::vector<std::string> trace;
    SmartComponent component("c");
    component.setVisible(true);
    TraceListener a("a", trace), b("b", trace, false), c("c", trace);
    for (TraceListener* l : {&a, &b, &c})
        component.AddListener(l);
    // b refuses while a and c agree; all three are asked nonetheless, and one refusal is enough to
    // leave the component visible.
    component.setVisible(false);
    EXPECT_TRUE(component.isVisible());
    std::sort(trace.begin(), trace.end());
    EXPECT_EQ(Join(trace), "a:hide b:hide c:hide");

    component.RemoveListener(&b);
    component.Close("");
    EXPECT_FALSE(component.isVisible());
    for (TraceListener* l : {&a, &c})
        component.RemoveListener(l);
}

TEST(SmartComponentVisibility, OpenOrCloseAndCloseOrOpen)
{
    struct Case
    {
        int value;
        bool openOrCloseShows;
    } cases[] = {{0, false}, {-3, false}, {1, true}};
    for (const Case& c : cases)
    {
        SmartComponent component("c");
        // Starts in the state opposite to the first expected one, so that each call has to change
        // something. For value 1: hidden, shown by OpenOrClose, hidden by CloseOrOpen; 0 and -3 go
        // the other way round.
        component.setVisible(!c.openOrCloseShows);
        component.OpenOrClose(c.value);
        EXPECT_EQ(component.isVisible(), c.openOrCloseShows) << c.value;
        component.CloseOrOpen(c.value);
        EXPECT_EQ(component.isVisible(), !c.openOrCloseShows) << c.value;
    }
}

TEST(SmartComponentVisibility, SlotsReachTheVirtualOperations)
{
    struct Counting : SmartComponent
    {
        Counting() : SmartComponent("c") {}
        void Open(std::string const& text) override { opened += text + ";"; }
        std::string opened;
    } component;
    SignalInfo slot;
    ASSERT_TRUE(component.GetSlot(SmartComponent::sSlot_OpenComponent, slot));
    // any_cast throws unless the type matches the stored one exactly, so the signature written
    // here is part of what the slot promises.
    boost::any_cast<std::function<void(std::string const&)>>(slot.mValue)("x");
    ASSERT_TRUE(component.GetSlot(SmartComponent::sSlot_OpenOrCloseComponent, slot));
    boost::any_cast<std::function<void(int)>>(slot.mValue)(1);
    // "x;" comes from the open slot and the bare ";" from OpenOrClose(1), which calls Open with an
    // empty text.
    EXPECT_EQ(component.opened, "x;;");
    ASSERT_TRUE(component.GetSlot(SmartComponent::sSlot_SetText, slot));
    boost::any_cast<std::function<void(std::string const&)>>(slot.mValue)("hello");
    EXPECT_EQ(component.mText, "hello");
}

TEST(SmartComponentChildren, DuplicateNameIsRefusedAndNothingIsDestroyed)
{
    SmartComponent parent("p");
    auto* first = new SmartComponent("kid");
    ASSERT_TRUE(parent.AddChildInMap(first));
    // Held by a unique_ptr because a refused child stays with the caller; first, once accepted,
    // belongs to the parent and is not deleted here.
    auto second = std::make_unique<SmartComponent>("kid");
    EXPECT_FALSE(parent.AddChildInMap(second.get()));
    // The newcomer is still the caller's; reading it is safe.
    EXPECT_EQ(second->GetNameString(), "kid");
    EXPECT_EQ(parent.GetLastChild(), first);
    EXPECT_EQ(parent.GetChild("kid"), first);
    EXPECT_FALSE(parent.AddChildInMap(nullptr));
}

TEST(SmartComponentChildren, ParentListenersAreToldBeforeTheChildrenDie)
{
    std::vector<std::string> trace;
    TraceListener parentListener("P", trace), childListener("K", trace);
    {
        auto parent = std::make_unique<SmartComponent>("parent");
        auto* child = new SmartComponent("child");
        parent->addAndMakeVisible(child);
        ASSERT_TRUE(parent->AddChildInMap(child));
        parent->AddListener(&parentListener);
        child->AddListener(&childListener);
    }
    // The parent is reported while its child is still in the map, hence children=1; only then is
    // the child destroyed and reported.
    EXPECT_EQ(Join(trace), "P:deleted:parent:children=1 K:deleted:child:children=0");
}

TEST(SmartComponentChildren, RecursiveLookupAndItsLogLine)
{
    LogCapture log("gui info\n");
    SmartComponent root("root");
    auto* a = new SmartComponent("a");
    auto* b = new SmartComponent("b");
    ASSERT_TRUE(root.AddChildInMap(a));
    ASSERT_TRUE(root.AddChildInMap(b));
    auto* deep = new SmartComponent("deep");
    ASSERT_TRUE(b->AddChildInMap(deep));

    // Without the second argument only direct children are searched; deep sits one level lower,
    // under b. This call also writes the line with counter 0 checked below.
    EXPECT_EQ(root.GetChild("deep"), nullptr);
    EXPECT_EQ(root.GetChild("deep", true), deep);
    EXPECT_EQ(root.GetChild("none", true), nullptr);
    EXPECT_EQ(root.GetLastChild(), b);
    EXPECT_TRUE(log.Contains("Child deep not found for component root - recursive search : 0\n")) << log.Text();
    // The line comes from the search at counter 0: the first child's.
    EXPECT_TRUE(log.Contains("Child none not found for component a - recursive search : 1\n")) << log.Text();
    EXPECT_FALSE(log.Contains("Child none not found for component root")) << log.Text();
    EXPECT_FALSE(SmartComponent("lonely").GetLastChild());
}

TEST(SmartComponentChildren, BoundsHelpers)
{
    juce::Component parent("P");
    parent.setSize(300, 200);
    SmartComponent c("c");
    parent.addChildComponent(c);
    c.setBounds(10, 20, 30, 40);
    // The x and y are the arguments passed in, not the position (10, 20); width and height are the
    // component's. Without a parent the second half is left out, as the next line shows.
    EXPECT_EQ(c.GetInfoBounds(1, 2), "Component c (x:1,y:2)(w:30,h:40) Parent P (w:300,h:200)");
    EXPECT_EQ(SmartComponent("alone").GetInfoBounds(0, 0), "Component alone (x:0,y:0)(w:0,h:0)");
    // The point is in the parent's coordinates and the far edges count as inside: 10 + 30 = 40 and
    // 20 + 40 = 60 still hit, while 41 and 9 miss.
    for (const auto& [x, y, inside] : {std::tuple{10, 20, true}, {40, 60, true}, {41, 30, false}, {9, 30, false}})
        EXPECT_EQ(c.IsThisChildClicked(x, y), inside) << x << "," << y;
}

TEST(SmartComponentState, UiStateListsChildrenInNameOrderAndReadsBack)
{
    tavrin::test::TempDir dir;
    const std::string path = (dir.path() / "uistate.xml").string();
    SmartComponent root("root");
    // Added in reverse so that the name order in the file cannot come from the order of adding.
    for (const char* name : {"b", "a"})
        ASSERT_TRUE(root.AddChildInMap(new SmartComponent(name)));
    ASSERT_TRUE(root.GetChild("a")->AddChildInMap(new SmartComponent("a1")));
    ASSERT_TRUE(root.WriteStateToFile(path));

    const std::string text = tavrin::test::ReadFile(path);
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?>", 0), 0u) << text;
    EXPECT_NE(text.find("<rootnode>"), std::string::npos);
    EXPECT_LT(text.find("name=\"a\""), text.find("name=\"a1\""));
    EXPECT_LT(text.find("name=\"a1\""), text.find("name=\"b\""));

    // A tree with the same children under another root name takes the stored names.
    SmartComponent other("other");
    for (const char* name : {"a", "b"})
        ASSERT_TRUE(other.AddChildInMap(new SmartComponent(name)));
    ASSERT_TRUE(other.GetChild("a")->AddChildInMap(new SmartComponent("a1")));
    EXPECT_TRUE(other.ReadStateFromFile(path));
    EXPECT_EQ(other.GetNameString(), "root");
}

TEST(SmartComponentState, ReadFailuresAndTheirLines)
{
    LogCapture log("description error\nmidi error\n");
    tavrin::test::TempDir dir;
    struct Case
    {
        const char* content;  // null: no file
        const char* line;
    } cases[] = {
        {nullptr, "[ ReadStateFromFile ]  Error on opening XML file : inFilename = "},
        {"<rootnode><smartcomponent", "[ ReadStateFromFile ]  Error on opening XML file : inFilename = "},
        {"<rootnode/>", "[ ReadStateFromFile ]  Root as no child node. (File:"},
        {"<rootnode><smartcomponent/></rootnode>", "could not find smart component's name in properties"},
        {"<rootnode><smartcomponent name='r'><smartcomponent name='z'/></smartcomponent></rootnode>",
         "could not find smart component z in r's childrens"},
        {"<rootnode><smartcomponent name='r'><smartcomponent/></smartcomponent></rootnode>",
         "could not find smart component  in r's childrens"},
    };
    int index = 0;
    for (const Case& c : cases)
    {
        // Each case gets its own file name, so the null case finds no file and no case reads
        // another's content.
        const std::string path = (dir.path() / ("state" + std::to_string(index++) + ".xml")).string();
        if (c.content)
            tavrin::test::WriteFile(path, c.content);
        // The tree has one child, a, so the stored child z, and a child stored without a name,
        // find no match.
        SmartComponent root("root");
        ASSERT_TRUE(root.AddChildInMap(new SmartComponent("a")));
        EXPECT_FALSE(root.ReadStateFromFile(path)) << path;
        EXPECT_TRUE(log.Contains(c.line)) << c.line << "\n" << log.Text();
    }
    EXPECT_TRUE(log.Contains("| midi") && log.Contains("SmartComponent:"));
    EXPECT_TRUE(log.Contains(" Read State failed (File:"));
}

TEST(SmartComponentState, SetStatePropertiesRenamesOrRefuses)
{
    LogCapture log("description error\n");
    SmartComponent component("c");
    EXPECT_TRUE(component.SetStateProperties({{"name", "X"}, {"other", "1"}}));
    EXPECT_EQ(component.GetNameString(), "X");
    // Only the name is state: other is accepted and dropped. A set without a name is refused and
    // leaves X in place.
    EXPECT_EQ(component.GetStateProperties(), (SmartComponent::StateProperties{{"name", "X"}}));
    EXPECT_FALSE(component.SetStateProperties({}));
    EXPECT_EQ(component.GetNameString(), "X");
    EXPECT_TRUE(log.Contains("| description     | error  | could not find smart component's name in properties"))
        << log.Text();
}

TEST(SmartComponentState, UnwritableFileStillAnswersTrueWithItsLine)
{
    LogCapture log("midi error\n");
    SmartComponent root("root");
    // The failed save shows only in the log; a caller cannot learn of it from the returned true.
    EXPECT_TRUE(root.WriteStateToFile("/nonexistent-folder/uistate.xml"));
    EXPECT_TRUE(log.Contains("[ WriteStateToFile ]  Failed to save xml on file /nonexistent-folder/uistate.xml"))
        << log.Text();
}
