// The editor view in a Linux host: a real X11 parent window under Xvfb, a plug frame with a
// poll run loop, and nothing but that run loop dispatching JUCE's messages.
#include "HostRunLoopBridge.h"
#include "JucedBaseView.h"

#include "HostObjects.h"
#include "LogCapture.h"
#include "PlugFrame.h"
#include "TestSupport.h"
#include "X11ParentWindow.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <thread>

using namespace Steinberg;
using Velmara::JucedWrapperLib::HostRunLoopBridge;
using Velmara::JucedWrapperLib::JucedBaseView;
using tavrin::test::host::PlugFrame;
using tavrin::test::host::RunLoop;
using tavrin::test::host::X11ParentWindow;

namespace
{
// The parent's colour is unsigned, as the window takes it, while pixel values are compared as
// signed long; hence the casts where the two meet.
constexpr unsigned long kBlue = 0x0000ff;
constexpr long kGreen = 0x00c000;

// Paints itself in opaque 00c000, the colour that kGreen stands for in the window, so a green
// pixel proves that the component was painted there.
struct Filled : juce::Component
{
    void paint(juce::Graphics& g) override { g.fillAll(juce::Colour(0xff00c000)); }
};

// One view as a host holds it: a reference, a frame, a parent window.
struct ViewUnderTest
{
    // Builds the view from a layout file written just before, counts the calls of its push
    // callback, lays the green component over the root and then sets the frame. A null frame
    // leaves setFrame uncalled.
    explicit ViewUnderTest(IPlugFrame* frame, int width = 200, int height = 100,
                           Vst::EditController* controller = nullptr)
    {
        ViewRect rect(0, 0, width, height);
        // An empty layout of the editor's size; the test paints the root itself.
        tavrin::test::WriteFile(folder.path() / "test_gui.xml",
                                "<rootnode><components x=\"0\" y=\"0\" w=\"" + std::to_string(width) +
                                    "\" h=\"" + std::to_string(height) + "\"/></rootnode>");
        view = new JucedBaseView(controller, nullptr, &rect, (folder.path() / "test_gui.xml").string(),
                                 [this] { ++pushes; });
        // fill is a member here but also a child of the view's root; the destructor releases the
        // view first, so the parent goes before the child.
        view->GetViewComponent().addAndMakeVisible(fill);
        fill.setBounds(0, 0, width, height);
        if (frame)
            view->setFrame(frame);
    }
    // Takes the frame away and drops the reference without calling removed(), so a test that
    // leaves removal out closes the view through release alone.
    ~ViewUnderTest()
    {
        if (view)
        {
            view->setFrame(nullptr);
            view->release();
        }
    }
    tavrin::test::TempDir folder;
    JucedBaseView* view = nullptr;
    Filled fill;
    int pushes = 0;
};

// Counts child windows that are really shown. A view that is embedded but not mapped is a child
// and still adds 0.
size_t ViewableChildren(X11ParentWindow const& parent)
{
    size_t n = 0;
    for (auto const& child : parent.children())
        n += child.viewable ? 1 : 0;
    return n;
}

// Gives each test a blue parent window and a frame with a run loop, and checks after each one that
// the process-wide bridge holds no loop.
class EditorViewTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs an X display";
        ASSERT_TRUE(parent.ok());
        // A controller of an earlier test may have shut JUCE's GUI system down with its last
        // instance, as the plug-in does; a view only lives while the system runs, so it is
        // started again here as a new instance would (nothing happens when it runs).
        juce::initialiseJuce_GUI();
        frame = owned(new PlugFrame(loop));
    }
    // Runs after the test's own locals are destroyed and before the members below, so a view that
    // failed to unregister shows here and not in the next test.
    void TearDown() override { EXPECT_EQ(HostRunLoopBridge::Get().RunLoopCount(), 0u); }

    X11ParentWindow parent{400, 300, kBlue};
    IPtr<RunLoop> loop = owned(new RunLoop());
    IPtr<PlugFrame> frame;
};
}  // namespace

TEST_F(EditorViewTest, RootPixelsAppearInTheParentWindowThroughTheRunLoop)
{
    tavrin::test::LogCapture log("description error\ngui error\n");
    ViewUnderTest v(frame);
    ASSERT_TRUE(v.view->IsGuiBuilt()) << log.Text();
    ASSERT_EQ(v.view->attached(parent.handle(), kPlatformTypeX11EmbedWindowID), kResultOk);
    EXPECT_EQ(v.pushes, 1);
    EXPECT_GT(loop->registeredFdCount(), 0u);

    // Only the host's run loop dispatches: the paint comes through it.
    EXPECT_TRUE(loop->runUntil([&] { return parent.pixel(100, 50) == kGreen; }));
    EXPECT_EQ(parent.pixel(10, 10), kGreen);
    EXPECT_EQ(parent.pixel(300, 200), static_cast<long>(kBlue)); // outside the 200 x 100 editor
    ASSERT_EQ(ViewableChildren(parent), 1u);
    EXPECT_EQ(parent.children()[0].width, 200);

    EXPECT_EQ(v.view->removed(), kResultOk);
    EXPECT_EQ(loop->registeredFdCount(), 0u);
}

TEST_F(EditorViewTest, MessagePostedFromAnotherThreadIsDeliveredByTheHostRunLoop)
{
    ViewUnderTest v(frame);
    ASSERT_EQ(v.view->attached(parent.handle(), kPlatformTypeX11EmbedWindowID), kResultOk);

    std::atomic<bool> delivered{false};
    std::atomic<bool> onMessageThread{false};
    std::thread poster([&] {
        juce::MessageManager::callAsync([&] {
            onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
            delivered = true;
        });
    });
    // After the join the message is queued, so the next check shows that posting alone does not
    // run it.
    poster.join();
    EXPECT_FALSE(delivered.load()); // nobody else dispatches
    EXPECT_TRUE(loop->runUntil([&] { return delivered.load(); }));
    EXPECT_TRUE(onMessageThread.load());
    v.view->removed();
}

TEST_F(EditorViewTest, RemovedUnmapsAndAttachAgainShowsIt)
{
    ViewUnderTest v(frame);
    ASSERT_EQ(v.view->attached(parent.handle(), kPlatformTypeX11EmbedWindowID), kResultOk);
    // Waits until the window is shown, since the later count of 0 would prove nothing for one that
    // was never mapped.
    ASSERT_TRUE(loop->runUntil([&] { return ViewableChildren(parent) == 1; }));
    EXPECT_TRUE(v.view->GetOwnComponent().isOnDesktop());

    EXPECT_EQ(v.view->removed(), kResultOk);
    EXPECT_EQ(ViewableChildren(parent), 0u);
    EXPECT_FALSE(v.view->GetOwnComponent().isOnDesktop());
    EXPECT_FALSE(v.view->GetOwnComponent().isVisible());

    // Attached again, twice without removal: one embedded window, values pushed each time.
    ASSERT_EQ(v.view->attached(parent.handle(), kPlatformTypeX11EmbedWindowID), kResultOk);
    ASSERT_EQ(v.view->attached(parent.handle(), kPlatformTypeX11EmbedWindowID), kResultOk);
    // One push for the first attachment and one for each of the two repeated ones: 1 + 2 = 3.
    EXPECT_EQ(v.pushes, 3);
    EXPECT_TRUE(loop->runUntil([&] { return parent.pixel(20, 20) == kGreen; }));
    EXPECT_EQ(ViewableChildren(parent), 1u);
    v.view->removed();
    v.view->removed(); // a second removal is harmless
    EXPECT_EQ(loop->registeredFdCount(), 0u);
}

TEST_F(EditorViewTest, TwoViewsOpenThenClosedLeaveNoDescriptorRegistered)
{
    X11ParentWindow secondParent(300, 200, kBlue, 500, 400);
    ASSERT_TRUE(secondParent.ok());
    {
        ViewUnderTest first(frame);
        ViewUnderTest second(frame, 120, 80);
        ASSERT_EQ(first.view->attached(parent.handle(), kPlatformTypeX11EmbedWindowID), kResultOk);
        ASSERT_EQ(second.view->attached(secondParent.handle(), kPlatformTypeX11EmbedWindowID), kResultOk);
        EXPECT_EQ(HostRunLoopBridge::Get().RunLoopCount(), 1u); // one bridge for both
        // The count is taken with both editors open and compared again after the first closes; the
        // descriptors belong to the loop and not to a single view.
        const size_t fds = loop->registeredFdCount();
        EXPECT_GT(fds, 0u);
        EXPECT_EQ(HostRunLoopBridge::Get().RegisteredFds(loop).size(), fds);
        EXPECT_TRUE(loop->runUntil([&] { return parent.pixel(50, 50) == kGreen && secondParent.pixel(50, 50) == kGreen; }));

        first.view->removed();
        EXPECT_EQ(loop->registeredFdCount(), fds); // the second editor still needs them
        std::atomic<bool> delivered{false};
        std::thread([&] { juce::MessageManager::callAsync([&] { delivered = true; }); }).join();
        EXPECT_TRUE(loop->runUntil([&] { return delivered.load(); }));

        second.view->removed();
        EXPECT_EQ(loop->registeredFdCount(), 0u);
    }
    EXPECT_EQ(loop->registeredFdCount(), 0u);
    EXPECT_EQ(loop->timerCount(), 0u);
}

TEST_F(EditorViewTest, ReleasedWithoutRemovalUnregistersToo)
{
    {
        // Nothing calls removed() here; the end of the block releases the attached view, which
        // must unregister its descriptors and close its window.
        ViewUnderTest v(frame);
        ASSERT_EQ(v.view->attached(parent.handle(), kPlatformTypeX11EmbedWindowID), kResultOk);
        EXPECT_GT(loop->registeredFdCount(), 0u);
    }
    EXPECT_EQ(loop->registeredFdCount(), 0u);
    EXPECT_EQ(ViewableChildren(parent), 0u);
}

TEST_F(EditorViewTest, ChangedDescriptorSetIsRegisteredAgain)
{
    ViewUnderTest v(frame);
    ASSERT_EQ(v.view->attached(parent.handle(), kPlatformTypeX11EmbedWindowID), kResultOk);
    const size_t before = loop->registeredFdCount();

    // A pipe gives a descriptor of the test's own, which becomes readable exactly when the test
    // writes to it.
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    std::atomic<int> reads{0};
    // JUCE's set of descriptors grows while the editor is open, and the bridge has to pass the new
    // one to the host's loop at once, so the count is one higher directly after this call.
    juce::LinuxEventLoop::registerFdCallback(pipeFds[0], [&](int fd) {
        char c;
        // Taking the byte out empties the pipe; left in, it would keep the descriptor readable and
        // call this again, and the count would go past 1.
        if (::read(fd, &c, 1) == 1)
            ++reads;
    });
    EXPECT_EQ(loop->registeredFdCount(), before + 1);
    ASSERT_EQ(::write(pipeFds[1], "x", 1), 1);
    EXPECT_TRUE(loop->runUntil([&] { return reads.load() == 1; }));

    // Unregistered before the pipe is closed, so the loop does not poll a closed descriptor.
    juce::LinuxEventLoop::unregisterFdCallback(pipeFds[0]);
    EXPECT_EQ(loop->registeredFdCount(), before);
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    v.view->removed();
}

TEST_F(EditorViewTest, OnlyX11WindowIdsAreAccepted)
{
    ViewUnderTest v(frame);
    struct Case
    {
        const char* type;
        tresult expected;
    };
    // The lower-case name differs from the accepted one only in the case of its letters, so the
    // comparison is case-sensitive; an empty and a null type are refused like a wrong one.
    for (auto const& c : {Case{kPlatformTypeX11EmbedWindowID, kResultTrue}, Case{kPlatformTypeHWND, kResultFalse},
                          Case{kPlatformTypeNSView, kResultFalse}, Case{"x11embedwindowid", kResultFalse},
                          Case{"", kResultFalse}, Case{nullptr, kResultFalse}})
    {
        EXPECT_EQ(v.view->isPlatformTypeSupported(c.type), c.expected) << (c.type ? c.type : "(null)");
        // Attaching has to agree with the query: a refused type fails there too and puts nothing
        // on the desktop.
        if (c.expected != kResultTrue)
        {
            EXPECT_EQ(v.view->attached(parent.handle(), c.type), kResultFalse);
            EXPECT_FALSE(v.view->GetOwnComponent().isOnDesktop());
        }
    }
    EXPECT_EQ(v.view->attached(nullptr, kPlatformTypeX11EmbedWindowID), kResultFalse);
    EXPECT_EQ(v.pushes, 0);
    EXPECT_EQ(loop->registeredFdCount(), 0u);
}

TEST_F(EditorViewTest, HostWithoutRunLoopAttachesSafelyAndRegistersNothing)
{
    tavrin::test::LogCapture log("gui warning\n");
    // Two ways to have no run loop: a frame that offers none, and no frame at all. Both must
    // attach and close, just without a registration.
    IPtr<PlugFrame> bareFrame = owned(new PlugFrame(nullptr));
    for (IPlugFrame* f : {static_cast<IPlugFrame*>(bareFrame.get()), static_cast<IPlugFrame*>(nullptr)})
    {
        ViewUnderTest v(f);
        ASSERT_EQ(v.view->attached(parent.handle(), kPlatformTypeX11EmbedWindowID), kResultOk);
        EXPECT_EQ(HostRunLoopBridge::Get().RunLoopCount(), 0u);
        EXPECT_EQ(v.view->removed(), kResultOk);
    }
    EXPECT_TRUE(log.Contains("the host offers no run loop"));
}

TEST_F(EditorViewTest, FrameGivenAfterAttachMovesTheRegistration)
{
    ViewUnderTest v(nullptr);
    ASSERT_EQ(v.view->attached(parent.handle(), kPlatformTypeX11EmbedWindowID), kResultOk);
    // Without a frame there is no loop to register with, so attaching leaves the count at 0 and
    // setFrame has to do it later.
    EXPECT_EQ(loop->registeredFdCount(), 0u);
    v.view->setFrame(frame);
    EXPECT_GT(loop->registeredFdCount(), 0u);
    EXPECT_TRUE(loop->runUntil([&] { return parent.pixel(30, 30) == kGreen; }));

    IPtr<RunLoop> otherLoop = owned(new RunLoop());
    IPtr<PlugFrame> otherFrame = owned(new PlugFrame(otherLoop));
    // Changing the frame of an open view must take the descriptors off the old loop as well as add
    // them to the new one; otherwise both would dispatch.
    v.view->setFrame(otherFrame);
    EXPECT_EQ(loop->registeredFdCount(), 0u);
    EXPECT_GT(otherLoop->registeredFdCount(), 0u);
    v.view->removed();
    EXPECT_EQ(otherLoop->registeredFdCount(), 0u);
}

TEST_F(EditorViewTest, SizeBeforeAttachAndResizeFollowTheComponent)
{
    ViewUnderTest v(frame, 240, 120);
    ViewRect size;
    ASSERT_EQ(v.view->getSize(&size), kResultOk);
    EXPECT_EQ(size.left, 0);
    EXPECT_EQ(size.top, 0);
    EXPECT_EQ(size.getWidth(), 240);
    EXPECT_EQ(size.getHeight(), 120);
    EXPECT_EQ(v.view->canResize(), kResultOk);
    EXPECT_EQ(v.view->getSize(nullptr), kInvalidArgument);

    ASSERT_EQ(v.view->attached(parent.handle(), kPlatformTypeX11EmbedWindowID), kResultOk);
    // The rectangle has an offset, but the view keeps just its size: 330 - 10 = 320 wide and 180 -
    // 20 = 160 high, with right and bottom counted from 0.
    ViewRect bigger(10, 20, 330, 180);
    ASSERT_EQ(v.view->onSize(&bigger), kResultOk);
    ASSERT_EQ(v.view->getSize(&size), kResultOk);
    EXPECT_EQ(size.right, 320);
    EXPECT_EQ(size.bottom, 160);
    EXPECT_TRUE(loop->runUntil([&] {
        auto kids = parent.children();
        return kids.size() == 1 && kids[0].width == 320 && kids[0].height == 160;
    }));
    v.view->removed();
}

TEST(EditorViewLayoutName, GivenNameUnchangedEmptyNameFromTheModule)
{
    // Names with text come back as they are, relative or absolute. The empty one is made from the
    // name of the running module, here the test program, plus _gui.xml.
    EXPECT_EQ(JucedBaseView::LayoutFileName("Other_gui.xml"), "Other_gui.xml");
    EXPECT_EQ(JucedBaseView::LayoutFileName("/abs/Path_gui.xml"), "/abs/Path_gui.xml");
    EXPECT_EQ(JucedBaseView::LayoutFileName(""), "jucedwrapperlib_tests_gui.xml");

    tavrin::test::LogCapture log("description error\ngui notice\n");
    ViewRect rect(0, 0, 10, 10);
    auto* view = new JucedBaseView(nullptr, nullptr, &rect, "", {});
    EXPECT_TRUE(log.Contains("[XML] File not found jucedwrapperlib_tests_gui.xml"));
    EXPECT_TRUE(log.Contains("CTOR JucedBaseView"));
    // The path is empty for a file that was not found and set for one that was, so it tells a
    // missing layout from a used one.
    EXPECT_TRUE(view->GetLayoutPath().empty());
    view->release();
    EXPECT_TRUE(log.Contains("DTOR JucedBaseView"));

    tavrin::test::TempDir dir;
    tavrin::test::WriteFile(dir.path() / "Mine_gui.xml", "<root/>");
    const std::string path = (dir.path() / "Mine_gui.xml").string();
    view = new JucedBaseView(nullptr, nullptr, &rect, path, {});
    EXPECT_EQ(view->GetLayoutPath(), path);
    view->release();
}

// A host named "REAPER" or "Live" gets JUCE's queue pumped at removal; others do not.
TEST_F(EditorViewTest, SomeHostsGetTheMessageQueuePumpedAtRemoval)
{
    struct Case
    {
        std::u16string host;
        bool pumped;
    };
    // The first two hosts get the queue run inside removed(), the third does not, so with the same
    // posting delivered is true, true and false.
    for (auto const& c : {Case{u"REAPER", true}, Case{u"Live", true}, Case{u"Tavrin Direct Host", false}})
    {
        auto hostApp = owned(new tavrin::test::host::HostApplication(c.host));
        auto* controller = new Vst::EditController();
        // The host's name reaches the view through the controller, which gets the host application
        // at initialise.
        ASSERT_EQ(controller->initialize(hostApp), kResultOk);
        {
            ViewUnderTest v(nullptr, 50, 50, controller); // no run loop: only the pumping can deliver
            ASSERT_EQ(v.view->attached(parent.handle(), kPlatformTypeX11EmbedWindowID), kResultOk);
            std::atomic<bool> delivered{false};
            std::thread([&] { juce::MessageManager::callAsync([&] { delivered = true; }); }).join();
            v.view->removed();
            EXPECT_EQ(delivered.load(), c.pumped) << std::string(c.host.begin(), c.host.end());
            // Leave nothing queued for the next case.
            tavrin::test::WaitFor([&] {
                // In the third case the message is still queued here; it refers to the local flag,
                // so it has to run before that goes out of scope.
                juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
                return delivered.load();
            });
        }
        controller->terminate();
        controller->release();
    }
}

// A layout that cannot be found fails the build: attached, the view embeds its window but never
// maps it, so nothing of it reaches the parent (a host only sees its own background).
TEST_F(EditorViewTest, FailedBuildLeavesTheAttachedViewUnmapped)
{
    tavrin::test::LogCapture log("description error\ngui error\n");
    tavrin::test::TempDir dir;
    ViewRect rect(0, 0, 200, 100);
    auto* view = new JucedBaseView(nullptr, nullptr, &rect, (dir.path() / "missing_gui.xml").string(), [] {});
    Filled fill;
    view->GetViewComponent().addAndMakeVisible(fill);
    fill.setBounds(0, 0, 200, 100);
    view->setFrame(frame);
    EXPECT_FALSE(view->IsGuiBuilt());
    EXPECT_TRUE(log.Contains("[XML] File not found"));

    ASSERT_EQ(view->attached(parent.handle(), kPlatformTypeX11EmbedWindowID), kResultOk);
    EXPECT_TRUE(view->GetOwnComponent().isOnDesktop());
    EXPECT_FALSE(view->GetOwnComponent().isVisible());
    // The condition is never true, so the loop runs the full 300 ms and a window or paint that
    // comes late would still show.
    loop->runUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(ViewableChildren(parent), 0u);
    EXPECT_EQ(parent.pixel(100, 50), static_cast<long>(kBlue));

    view->removed();
    view->setFrame(nullptr);
    view->release();
}
