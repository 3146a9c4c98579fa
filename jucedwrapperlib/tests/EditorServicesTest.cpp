// The edit controller's editor services: ids, lookup, edit gestures, the view's life through
// the controller, and JUCE's GUI system shared by the controllers of a process.
#include "../../wrapperlib/tests/ControllerTestSupport.h"

#include "DeclarativeUI/VelmaraImageManager.h"
#include "HostRunLoopBridge.h"
#include "JucedBaseView.h"
#include "LogCapture.h"
#include "PlugFrame.h"
#include "VLookAndFeel.h"
#include "X11ParentWindow.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>

using namespace Steinberg;
using controllertest::ControllerFixture;
using Velmara::JucedWrapperLib::JucedBaseView;
using Velmara::JuceVelmaraLib::VLookAndFeel;
using Velmara::WrapperLib::BaseController;

namespace
{
// Counts matches of part in text, moving on by one character after each hit, so overlapping
// matches count too: "aa" is found twice in "aaa".
size_t Occurrences(std::string const& text, std::string const& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}
}  // namespace

// Ids come from one counter that starts at 6 and grows by 2 per call, whatever parameter is named.
// The four calls give 6, 8, 10 and 12, and the unregistration between them takes no id.
TEST(EditorServices, GuiControllerIdsAre6_8_10OverTheControllersLife)
{
    ControllerFixture f;
    ASSERT_EQ(f.Start(), kResultOk);
    // Parameters that do not exist still give an id (and are not registered anywhere).
    EXPECT_EQ(f.controller->RegisterControllerAndGetId(4000, nullptr), 6u);
    EXPECT_EQ(f.controller->RegisterControllerAndGetId(0x80001000u, nullptr), 8u);
    f.controller->UnregisterController(4000, nullptr);
    // Parameter 4000 was unregistered just before, yet the counter goes on to 10, and 4000 itself
    // then gets 12 instead of its earlier 6.
    EXPECT_EQ(f.controller->RegisterControllerAndGetId(4001, nullptr), 10u);
    EXPECT_EQ(f.controller->RegisterControllerAndGetId(4000, nullptr), 12u);
}

TEST(EditorServices, UnregisteringAMissingParameterLogsTheFailedCheck)
{
    ControllerFixture f;
    ASSERT_EQ(f.Start(), kResultOk);
    tavrin::test::LogCapture log("internal error\n");
    f.controller->UnregisterController(4000, nullptr);
    // The failed check writes its condition and also the id it was called with, so the log shows
    // which parameter was missing.
    EXPECT_TRUE(log.Contains("assert fail  => param != nullptr"));
    EXPECT_TRUE(log.Contains("[LOG] ## inParamId = 4000"));
}

TEST(EditorServices, GetParamInterfaceFindsParametersAndThrowsForAMissingId)
{
    ControllerFixture f;
    ASSERT_EQ(f.Start(), kResultOk);
    EXPECT_EQ(f.controller->GetParamInterface(controllertest::kGain), f.controller->GetBaseParameter(controllertest::kGain));
    EXPECT_EQ(f.controller->GetParamInterface(controllertest::kData), f.controller->GetBaseParameter(controllertest::kData));

    tavrin::test::LogCapture log("internal error\n");
    // A try block instead of EXPECT_THROW, because the text of the exception is checked as well;
    // FAIL leaves the test if nothing is thrown.
    try
    {
        f.controller->GetParamInterface(123456);
        FAIL() << "no exception";
    }
    catch (std::out_of_range const& e)
    {
        EXPECT_STREQ(e.what(), "123456 not found");
    }
    // The log is written before the exception leaves the call, and its 0 says that 123456 is not
    // an internal id.
    EXPECT_TRUE(log.Contains("paraminterface is null "));
    EXPECT_TRUE(log.Contains("[LOG] ## InternalParamIds::IsInternalParam(inParamId) = 0"));
}

TEST(EditorServices, EditGesturesReachTheHostsComponentHandler)
{
    ControllerFixture f;
    ASSERT_EQ(f.Start(), kResultOk);
    // Drops any calls recorded while the controller started, so that exactly the three of this
    // gesture are counted.
    f.handler->clear();
    // The gesture is start, value, end under controller id 6, and the host's handler must see it
    // as begin, perform, end in that order.
    EXPECT_EQ(f.controller->SetParamEditionStart(6, controllertest::kGain), kResultOk);
    EXPECT_TRUE(f.controller->SetParamFromX(6, controllertest::kGain, Velmara::WrapperLib::ParamValue(0.75f), false));
    EXPECT_EQ(f.controller->SetParamEditionEnd(6, controllertest::kGain), kResultOk);
    using Kind = tavrin::test::host::ComponentHandler::Call::Kind;
    auto const calls = f.handler->calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].kind, Kind::kBegin);
    EXPECT_EQ(calls[1].kind, Kind::kPerform);
    // 0.75 has an exact binary form, so it passes from float to the host's double unchanged; 0.1f,
    // for example, would not compare equal to 0.1 here.
    EXPECT_DOUBLE_EQ(calls[1].value, 0.75);
    EXPECT_EQ(calls[2].kind, Kind::kEnd);
    EXPECT_EQ(calls[2].id, controllertest::kGain);
}

TEST(EditorServices, ViewCreatedAttachedAndDestroyedThroughTheController)
{
    tavrin::test::host::X11ParentWindow parent(700, 400, 0x0000ff);
    ASSERT_TRUE(parent.ok());
    ControllerFixture f;
    ASSERT_EQ(f.Start(), kResultOk);
    tavrin::test::LogCapture log("gui debug\nparameters notice\n");

    EXPECT_EQ(f.controller->openAboutBox(false), kResultOk); // no view yet
    // One reference goes to the caller, as to a host; the controller keeps its own pointer, which
    // GetPlugView returns until the view is destroyed.
    IPlugView* view = f.controller->createView(Vst::ViewType::kEditor);
    ASSERT_NE(view, nullptr);
    ASSERT_NE(f.controller->GetPlugView(), nullptr);
    EXPECT_EQ(dynamic_cast<JucedBaseView&>(*f.controller->GetPlugView()).GetLayoutFile(), f.controller->GetGuiXmlPath());
    ViewRect size;
    ASSERT_EQ(view->getSize(&size), kResultOk);
    EXPECT_EQ(size.getWidth(), 600);
    EXPECT_EQ(size.getHeight(), 300);

    auto loop = owned(new tavrin::test::host::RunLoop());
    auto frame = owned(new tavrin::test::host::PlugFrame(loop));
    view->setFrame(frame);
    ASSERT_EQ(view->attached(parent.handle(), kPlatformTypeX11EmbedWindowID), kResultOk);
    // 5 host parameters + 2048 MIDI helpers, 6 mandatory + 2 internal parameters.
    EXPECT_TRUE(log.Contains("Notify all vst parameters (2053) - nb listeners = "));
    EXPECT_TRUE(log.Contains("Notify all internal parameters (8) - nb listeners = "));
    EXPECT_EQ(f.controller->openAboutBox(true), kResultOk);
    EXPECT_EQ(f.controller->openAboutBox(false), kResultOk);
    f.controller->ShowParamMidiConfigDialog(controllertest::kGain, nullptr); // no pop-up yet: nothing
    EXPECT_EQ(view->removed(), kResultOk);
    // The frame is taken away after removal and before release, so the view no longer has a host
    // object to call when it is destroyed.
    view->setFrame(nullptr);

    // Zero means that nobody else holds the view, so this call destroys it, and the controller's
    // pointer is cleared on the way.
    EXPECT_EQ(view->release(), 0u);
    EXPECT_EQ(f.controller->GetPlugView(), nullptr);
    EXPECT_FALSE(log.Contains("mPlugView already destroyed and null"));
    // The SDK callback once more for the same view: logged, nothing else.
    f.controller->editorDestroyed(nullptr);
    EXPECT_TRUE(log.Contains("inView is null"));
    EXPECT_TRUE(log.Contains("mPlugView already destroyed and null"));
    EXPECT_EQ(loop->registeredFdCount(), 0u);
}

// The host removes the last instance (JUCE's GUI system is shut down with it) and creates a
// new one: its editor shows and paints, and messages posted from another thread are delivered,
// with only the host's run loop dispatching.
TEST(EditorServices, EditorOfANewInstanceWorksAfterTheLastOneWasRemoved)
{
    // Both rounds must pass the same checks; the second starts after the first controller has
    // taken JUCE's GUI system down.
    for (int life = 1; life <= 2; ++life)
    {
        SCOPED_TRACE("instance " + std::to_string(life));
        tavrin::test::host::X11ParentWindow parent(700, 400, 0x0000ff);
        ASSERT_TRUE(parent.ok());
        // Loop and frame stand outside the inner block, so they are still there when the
        // controller is destroyed at its end.
        auto loop = owned(new tavrin::test::host::RunLoop());
        auto frame = owned(new tavrin::test::host::PlugFrame(loop));
        {
            ControllerFixture f;
            // The layout is written before Start and fills the editor with green, so a centre
            // pixel that is no longer the parent's blue proves a paint.
            tavrin::test::WriteFile(f.resources / "Tavrin_gui.xml",
                                    "<rootnode><components x='0' y='0' w='600' h='300' bg-color='ff00c000'/></rootnode>");
            ASSERT_EQ(f.Start(), kResultOk);
            IPlugView* view = f.controller->createView(Vst::ViewType::kEditor);
            ASSERT_NE(view, nullptr);
            view->setFrame(frame);
            ASSERT_EQ(view->attached(parent.handle(), kPlatformTypeX11EmbedWindowID), kResultOk);
            EXPECT_GT(loop->registeredFdCount(), 0u);
            EXPECT_TRUE(loop->runUntil([&] { return parent.pixel(300, 150) != 0x0000ff; }));

            std::atomic<bool> delivered{false};
            // The join means the message is already queued when the loop starts, and nothing but
            // the loop is left to deliver it.
            std::thread([&] { juce::MessageManager::callAsync([&] { delivered = true; }); }).join();
            EXPECT_TRUE(loop->runUntil([&] { return delivered.load(); }));

            EXPECT_EQ(view->removed(), kResultOk);
            view->setFrame(nullptr);
            EXPECT_EQ(view->release(), 0u);
            EXPECT_EQ(loop->registeredFdCount(), 0u);
        }
        // The fixture is gone here. getInstance would create a new message manager, so the check
        // has to use the call that does not.
        EXPECT_EQ(juce::MessageManager::getInstanceWithoutCreating(), nullptr);
    }
}

TEST(EditorServices, TerminateReleasesAViewTheHostStillHolds)
{
    ControllerFixture f;
    ASSERT_EQ(f.Start(), kResultOk);
    IPlugView* view = f.controller->createView(Vst::ViewType::kEditor);
    ASSERT_NE(view, nullptr);
    view->addRef(); // the host holds two references
    tavrin::test::LogCapture log("gui notice\ninternal error\n");
    // Terminate destroys the view although two references are left, so the pointer is dead from
    // here on and the test does not release it.
    EXPECT_EQ(f.controller->terminate(), kResultOk);
    EXPECT_EQ(f.controller->GetPlugView(), nullptr);
    EXPECT_TRUE(log.Contains("DTOR JucedBaseView"));
    f.controller->release();
    f.controller = nullptr;
    // Checked after the release, so that messages from the controller's destruction are included.
    EXPECT_FALSE(log.Contains("mPlugView == 0"));
}

TEST(EditorServices, TwoControllersStartAndStopJucesGuiSystemOnce)
{
    // The list of running plug-ins is static, so one left by an earlier test would shift the
    // counts expected below.
    ASSERT_TRUE(BaseController::sActivePlugins.isEmpty());
    tavrin::test::LogCapture log("gui error\n");
    {
        ControllerFixture first;
        ControllerFixture second;
        ASSERT_EQ(first.Start(), kResultOk);
        EXPECT_EQ(&juce::LookAndFeel::getDefaultLookAndFeel(), VLookAndFeel::peekInstance());
        ASSERT_EQ(second.Start(), kResultOk);
        EXPECT_TRUE(log.Contains("JUCE already initialized, 1 running."));
        EXPECT_EQ(BaseController::sActivePlugins.size(), 2);

        // A second initialise of one controller is not counted twice.
        first.controller->initialize(first.application);
        EXPECT_EQ(BaseController::sActivePlugins.size(), 2);

        // Creates the image manager, so that the null pointer expected after shutdown proves it
        // was destroyed and not just that it never existed.
        Velmara::JuceVelmaraLib::DeclarativeUI::VelmaraImageManager::getInstance();
        EXPECT_EQ(first.controller->terminate(), kResultOk);
        EXPECT_TRUE(log.Contains("JUCE shutdowned asked, still 1 running."));
        EXPECT_NE(VLookAndFeel::peekInstance(), nullptr);
        // Terminated twice: the GUI system stays up for the other controller.
        first.controller->terminate();
        EXPECT_EQ(BaseController::sActivePlugins.size(), 1);
        EXPECT_EQ(&juce::LookAndFeel::getDefaultLookAndFeel(), VLookAndFeel::peekInstance());

        EXPECT_EQ(second.controller->terminate(), kResultOk);
        EXPECT_TRUE(BaseController::sActivePlugins.isEmpty());
        EXPECT_EQ(VLookAndFeel::peekInstance(), nullptr);
        EXPECT_EQ(Velmara::JuceVelmaraLib::DeclarativeUI::VelmaraImageManager::peekInstance(), nullptr);
        // getDefaultLookAndFeel falls back to an object of JUCE's own when none is set, so the
        // check is on the class and not on a null pointer.
        EXPECT_EQ(dynamic_cast<VLookAndFeel*>(&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
        first.controller->release();
        first.controller = nullptr;
        second.controller->release();
        second.controller = nullptr;
    }
    // Two starts, a repeated initialise and three terminates must leave one start message and one
    // shutdown message.
    std::string const text = log.Text();
    EXPECT_EQ(Occurrences(text, "JUCE INITIALIZE GUI"), 1u);
    EXPECT_EQ(Occurrences(text, "JUCE SHUTDOWN GUI 0 instance"), 1u);
}

// A layout that names a parameter the content does not declare: the editor is offered but stays
// hidden, the log says which name, and nothing of the layout stays behind.
TEST(EditorServices, LayoutNamingAnUndeclaredParameterLeavesTheEditorHidden)
{
    tavrin::test::host::X11ParentWindow parent(700, 400, 0x0000ff);
    ASSERT_TRUE(parent.ok());
    auto loop = owned(new tavrin::test::host::RunLoop());
    auto frame = owned(new tavrin::test::host::PlugFrame(loop));
    tavrin::test::LogCapture log("description error\ngui error\n");
    {
        ControllerFixture f;
        tavrin::test::WriteFile(f.resources / "Tavrin_gui.xml",
                                "<rootnode><components x='0' y='0' w='600' h='300' bg-color='ff00c000'>"
                                "<knob title='K' param='Nowhere' x='10' y='10' w='40' h='40'/></components></rootnode>");
        ASSERT_EQ(f.Start(), kResultOk);
        IPlugView* view = f.controller->createView(Vst::ViewType::kEditor);
        ASSERT_NE(view, nullptr);
        view->setFrame(frame);
        // Attaching succeeds although the layout failed, so the host gets no error; the failure
        // shows in the unmapped window and in the log.
        ASSERT_EQ(view->attached(parent.handle(), kPlatformTypeX11EmbedWindowID), kResultOk);
        // Given time to paint, the parent still shows only its own colour.
        EXPECT_FALSE(loop->runUntil([&] { return parent.pixel(300, 150) != 0x0000ff; }, std::chrono::milliseconds(1000)));
        for (auto const& child : parent.children())
            EXPECT_FALSE(child.viewable);
        EXPECT_EQ(view->removed(), kResultOk);
        view->setFrame(nullptr);
        EXPECT_EQ(view->release(), 0u);
        EXPECT_EQ(loop->registeredFdCount(), 0u);
    }
    // The name Nowhere did not resolve, hence the index -1; the message also gives the component's
    // title K.
    EXPECT_TRUE(log.Contains("Vst Parameter (id:Nowhere,idx:-1) not defined for component K")) << log.Text();
}
