/*
 * Hosts a JUCE component tree in the window a VST3 host provides. The constructor builds the tree
 * from the layout file, attached() puts it on the host's window and joins the host's run loop
 * through HostRunLoopBridge, and removed() undoes both. Two components are nested: the own
 * component is the desktop window, and the view component inside it is the root the builder fills
 * and the parent of the MIDI dialog. mRunLoop records the loop this view is registered with, so
 * that each attach to the bridge is matched by one detach.
 */
#include "JucedBaseView.h"

#include "HostRunLoopBridge.h"
#include "IParamManager.h"
#include "Log.h"
#include "ParamMidiAssignDialog.h"
#include "Timing.h"
#include "PathUtils.h"
#include "Resources.h"
#include "Utf.h"
#include "WrapperLog.h"

#include <pluginterfaces/base/funknown.h>
#include <pluginterfaces/vst/ivsthostapplication.h>

#include <cstring>
#include <exception>
#include <filesystem>

namespace Velmara
{
namespace JucedWrapperLib
{
namespace
{
// The scan is bounded by the array size, so a name that fills all 128 units without a terminator
// still ends there.
std::string ToUtf8(Steinberg::Vst::String128 const text)
{
    size_t length = 0;
    while (length < 128 && text[length] != 0)
        ++length;
    return Utf::Utf16ToUtf8(reinterpret_cast<char16_t const*>(text), length);
}
}  // namespace

JucedViewComponent::JucedViewComponent(WrapperLib::IParamManager* paramManager)
    : SmartComponent("JUCE_VIEW_COMPONENT"), mParamManager(paramManager)
{
}

// Destroying twice is harmless: the second call finds no dialog and returns, so the view's
// destructor may do it earlier.
JucedViewComponent::~JucedViewComponent() { DestroyMidiAssignDialog(); }

ParamMidiAssignDialog* JucedViewComponent::GetMidiAssignDialog()
{
    // The pointer is null until CreateMidiAssignDialog has run, and stays null without a parameter
    // manager, so the callers test it.
    WRAPPER_FAILED_CHECK(mMidiAssignDialog != 0, "gui");
    return mMidiAssignDialog.get();
}

void JucedViewComponent::CreateMidiAssignDialog()
{
    // A repeated call keeps the first dialog. The dialog takes the manager by reference, so
    // without one none is made.
    if (mMidiAssignDialog || !mParamManager)
        return;
    mMidiAssignDialog = std::make_unique<ParamMidiAssignDialog>(*mParamManager);
    // addChildComponent leaves the dialog invisible; it appears only through
    // ShowParamMidiConfigDialog.
    addChildComponent(mMidiAssignDialog.get());
    mMidiAssignDialog->setAlwaysOnTop(true);
}

void JucedViewComponent::DestroyMidiAssignDialog()
{
    if (!mMidiAssignDialog)
        return;
    // Taken out of the parent before it is freed, while both components are still whole.
    removeChildComponent(mMidiAssignDialog.get());
    mMidiAssignDialog.reset();
}

std::string JucedBaseView::LayoutFileName(std::string const& given)
{
    if (!given.empty())
        return given;
    // With no name given, the library's own file name decides: Foo.so leads to Foo_gui.xml.
    return RemoveExt(RemovePath(GetDyLibFullPath())) + "_gui.xml";
}

JucedBaseView::JucedBaseView(Steinberg::Vst::EditController* controller, WrapperLib::IParamManager* paramManager,
                             Steinberg::ViewRect* rect, std::string const& layoutFile,
                             std::function<void()> pushAllValues, JuceVelmaraLib::IPresetManager* presetManager)
    : IBaseView(controller, rect),
      mParamManager(paramManager),
      mMidiAssignmentManager(paramManager ? paramManager->GetMidiAssignmentManager() : nullptr),
      mPushAllValues(std::move(pushAllValues)),
      mOwnComponent("JUCE_BASE_VIEW"),
      mViewComponent(std::make_unique<JucedViewComponent>(paramManager))
{
    // Until the layout sets it, the root has the size the controller asked for.
    auto const& r = getRect();
    // A negative width or height from the host becomes 0.
    mViewComponent->setSize(r.getWidth() > 0 ? r.getWidth() : 0, r.getHeight() > 0 ? r.getHeight() : 0);
    mBuilder = std::make_unique<JucedUIBuilder>(presetManager, mViewComponent.get());
    // Both managers must be in place before BuildUI, because the builder throws when a parameter
    // controller is asked for without one.
    mBuilder->SetParamManager(paramManager);
    mBuilder->SetMidiAssignmentManager(mMidiAssignmentManager);
    mGuiBuilt = true;

    VLOG_NOTICE("gui", "CTOR JucedBaseView");

    mLayoutFile = LayoutFileName(layoutFile);
    // An absolute name is used only if it is a regular file, and the error_code overload reports a
    // failed check without throwing. A relative name is looked up in the resources.
    if (std::filesystem::path(mLayoutFile).is_absolute())
    {
        std::error_code error;
        if (std::filesystem::is_regular_file(mLayoutFile, error))
            mLayoutPath = mLayoutFile;
    }
    else if (!Resources::getInstance()->GetAbsolutePath(mLayoutFile, mLayoutPath))
    {
        // Emptied so that the test below sees a failed lookup whatever the call left in the
        // string.
        mLayoutPath.clear();
    }
    if (mLayoutPath.empty())
        VLOG_ERROR("description", "[XML] File not found ", mLayoutFile);

    // Layout names the content does not declare fail the build.
    mBuilder->SetOptions(JuceVelmaraLib::DeclarativeUI::kOptionStrictParameters);
    mBuilder->SetStrictParamNames(true);
    // The result decides whether attached() shows the window.
    mGuiBuilt = mBuilder->BuildUI(mLayoutPath);

    // Entered after the build: the layout gives the root its size, which the own component
    // then takes (a root checked against an empty parent would never fit).
    mOwnComponent.addChildComponent(mViewComponent.get());
    // This size is what getSize() reports to the host until onSize() changes it.
    mOwnComponent.setBounds(0, 0, mViewComponent->getWidth(), mViewComponent->getHeight());
    mViewComponent->setTopLeftPosition(0, 0);
    mViewComponent->setVisible(true);

    if (!mViewComponent->HasMidiAssignDialog())
        mViewComponent->CreateMidiAssignDialog();
}

JucedBaseView::~JucedBaseView()
{
    // The dialog refers to the parameter manager and is a child of the root, so it goes before the
    // tree.
    mViewComponent->DestroyMidiAssignDialog();
    VLOG_NOTICE("gui", "DTOR JucedBaseView");
    // A host that releases the view without removing it first.
    if (mOwnComponent.isOnDesktop())
        mOwnComponent.removeFromDesktop();
    // Does nothing after a normal removed(), which has already cleared mRunLoop.
    DetachRunLoop();
    // The built tree first (its controllers unregister), then the builder that made it.
    mOwnComponent.removeChildComponent(mViewComponent.get());
    // The builder was given a raw pointer to this component, so nothing may use the builder for
    // building from here on.
    mViewComponent.reset();
    mBuilder.reset();
}

Steinberg::tresult PLUGIN_API JucedBaseView::isPlatformTypeSupported(Steinberg::FIDString type)
{
    // Only an X11 window id can be embedded; any other handle would be taken for one.
    if (type && std::strcmp(type, Steinberg::kPlatformTypeX11EmbedWindowID) == 0)
        return Steinberg::kResultTrue;
    return Steinberg::kResultFalse;
}

Steinberg::tresult PLUGIN_API JucedBaseView::attached(void* parent, Steinberg::FIDString type)
{
    // A null type is refused as well, and the log then prints "(null)" for it.
    if (!parent || isPlatformTypeSupported(type) != Steinberg::kResultTrue)
    {
        VLOG_ERROR("view", WRAPPER_LOCATION("attached"), " refused parent of type ", type ? type : "(null)");
        return Steinberg::kResultFalse;
    }
    try
    {
        VLOG_NOTICE("gui", "In : ", "JucedBaseView::attached");
        // Covers a second attach without a removed() in between: the old window is given up before
        // a new one is made.
        if (mOwnComponent.isOnDesktop())
            mOwnComponent.removeFromDesktop();
        mPlatformType = type;
        mOwnComponent.setOpaque(true);
        // Kept hidden while the window is set up and the values are pushed; the end of the try
        // block decides whether it is shown.
        mOwnComponent.setVisible(false);

        // The X11 window id is the parent handle of the JUCE peer.
        mOwnComponent.addToDesktop(juce::ComponentPeer::windowIgnoresKeyPresses, parent);
        mOwnComponent.setWantsKeyboardFocus(true);

        if (!mPushAllValues)
        {
            WRAPPER_FAILED_CHECK_TEXT(false, "mController != nullptr", "gui");
        }
        else
        {
            // Pushed before the window is shown, so the widgets get the current values first. The
            // timing object covers this block only.
            CTiming timing("JucedBaseView::NotifyAllVstParameters", true);
            mPushAllValues();
        }

        // The host gets the base class's result; a host without a run loop only causes a warning
        // and does not change it.
        Steinberg::tresult result = IBaseView::attached(parent, type);
        AttachRunLoop();

        mViewComponent->setVisible(true);
        // After a failed build the view stays attached but its window remains hidden.
        mOwnComponent.setVisible(mGuiBuilt);
        VLOG_NOTICE("gui", "Out : ", "JucedBaseView::attached");
        return result;
    }
    catch (std::exception const& e)
    {
        VLOG_ERROR("view", WRAPPER_LOCATION("attached"), " error when attaching window ", e.what());
        return Steinberg::kResultFalse;
    }
}

Steinberg::tresult PLUGIN_API JucedBaseView::removed()
{
    try
    {
        VLOG_NOTICE("gui", "JucedBaseView::removed()");
        if (mOwnComponent.isOnDesktop())
            mOwnComponent.removeFromDesktop();
        mOwnComponent.setVisible(false);
        // For the hosts named in HostWantsPumpingAtRemoval, JUCE messages still queued after the
        // window went are dispatched here, in 20 rounds of about 1 ms. It comes before
        // DetachRunLoop, while the run loop is still registered.
        if (HostWantsPumpingAtRemoval())
            for (int i = 0; i < 20; ++i)
                juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
    }
    catch (std::exception const& e)
    {
        VLOG_ERROR("view", WRAPPER_LOCATION("removed"), " error when detaching window ", e.what());
    }
    // Outside the try block, so the registration is also given back after a logged exception.
    DetachRunLoop();
    return IBaseView::removed();
}

Steinberg::tresult PLUGIN_API JucedBaseView::getSize(Steinberg::ViewRect* size)
{
    if (!size)
        return Steinberg::kInvalidArgument;
    *size = Steinberg::ViewRect(0, 0, mOwnComponent.getWidth(), mOwnComponent.getHeight());
    return Steinberg::kResultOk;
}

Steinberg::tresult PLUGIN_API JucedBaseView::onSize(Steinberg::ViewRect* newSize)
{
    if (!newSize)
        return Steinberg::kInvalidArgument;
    VLOG_DEBUG("gui", "JucedBaseView::onSize()");
    IBaseView::onSize(newSize);
    // Only the outer window component is resized here; the root keeps the size from the layout
    // unless something else changes it.
    mOwnComponent.setSize(newSize->getWidth(), newSize->getHeight());
    return Steinberg::kResultOk;
}

Steinberg::tresult PLUGIN_API JucedBaseView::setFrame(Steinberg::IPlugFrame* frame)
{
    // The base class must store the frame first, because RunLoopOfFrame reads it from plugFrame. A
    // null frame while attached therefore ends the old registration and makes no new one.
    IBaseView::setFrame(frame);
    // A frame given while attached moves the run-loop registration to its run loop.
    if (isAttached() && RunLoopOfFrame() != mRunLoop)
    {
        DetachRunLoop();
        AttachRunLoop();
    }
    return Steinberg::kResultOk;
}

Steinberg::tresult PLUGIN_API JucedBaseView::canResize()
{
    // kResultOk has the same value as kResultTrue, so the host reads this as a yes.
    return Steinberg::kResultOk;
}

void JucedBaseView::ShowParamMidiConfigDialog(unsigned parameterId, void* component)
{
    try
    {
        ParamMidiAssignDialog* dialog = mViewComponent->GetMidiAssignDialog();
        if (!dialog)
            return;
        // The dialog is one shared object, so it is switched to this parameter before it is placed
        // and shown.
        dialog->SetParamId(parameterId);
        dialog->Update();
        // The controllers give their owning widget, a smart component.
        auto* widget = static_cast<JuceVelmaraLib::DeclarativeUI::SmartComponent*>(component);
        // The void pointer must have been made from a SmartComponent pointer, as this cast does
        // not adjust it. With a null or disabled widget the dialog takes the new parameter but is
        // not shown by this call.
        if (widget && widget->isEnabled())
        {
            dialog->PlaceNextToComponent(*widget);
            dialog->Show();
        }
    }
    catch (std::exception const& e)
    {
        VLOG_ERROR("gui", WRAPPER_LOCATION("ShowParamMidiConfigDialog"), " ", e.what());
    }
    catch (...)
    {
        VLOG_ERROR("gui", WRAPPER_LOCATION("ShowParamMidiConfigDialog"), " unknown exception");
    }
}

void JucedBaseView::HideParamMidiConfigDialog()
{
    try
    {
        // With no dialog there is nothing to hide.
        if (ParamMidiAssignDialog* dialog = mViewComponent->GetMidiAssignDialog())
            dialog->Hide();
    }
    catch (std::exception const& e)
    {
        VLOG_ERROR("gui", WRAPPER_LOCATION("HideParamMidiConfigDialog"), " ", e.what());
    }
}

void JucedBaseView::OpenAboutBox()
{
    try
    {
        mBuilder->OpenAboutBox();
    }
    catch (std::exception const& e)
    {
        VLOG_ERROR("gui", WRAPPER_LOCATION("OpenAboutBox"), " ", e.what());
    }
}

// Returns a borrowed pointer that callers must not release, or null when there is no frame or it
// offers no run loop.
Steinberg::Linux::IRunLoop* JucedBaseView::RunLoopOfFrame() const
{
    if (!plugFrame)
        return nullptr;
    void* runLoop = nullptr;
    if (plugFrame->queryInterface(Steinberg::Linux::IRunLoop::iid, &runLoop) != Steinberg::kResultOk || !runLoop)
        return nullptr;
    // The frame keeps the run loop alive; the bridge takes its own reference.
    auto* loop = static_cast<Steinberg::Linux::IRunLoop*>(runLoop);
    // Gives back the reference that queryInterface added.
    loop->release();
    return loop;
}

void JucedBaseView::AttachRunLoop()
{
    // The bridge counts users per run loop, so a second attach from the same view would leave a
    // count that its single detach could not bring to zero.
    if (mRunLoop)
        return;
    Steinberg::Linux::IRunLoop* loop = RunLoopOfFrame();
    if (!loop)
    {
        VLOG_WARNING("gui", "the host offers no run loop: the editor's JUCE messages wait for the host to dispatch them");
        return;
    }
    // Recorded only on success, so DetachRunLoop never gives back a registration that was not
    // made.
    if (HostRunLoopBridge::Get().Attach(loop))
        mRunLoop = loop;
}

void JucedBaseView::DetachRunLoop()
{
    if (!mRunLoop)
        return;
    HostRunLoopBridge::Get().Detach(mRunLoop);
    // Cleared so that a later call, such as the destructor's after removed(), does not lower the
    // count again and cut off another editor on the same loop.
    mRunLoop = nullptr;
}

// Each step that fails, from a missing controller to a host without IHostApplication, means no
// pumping.
bool JucedBaseView::HostWantsPumpingAtRemoval() const
{
    if (!controller)
        return false;
    Steinberg::FUnknown* context = controller->getHostContext();
    if (!context)
        return false;
    void* object = nullptr;
    if (context->queryInterface(Steinberg::Vst::IHostApplication::iid, &object) != Steinberg::kResultOk || !object)
        return false;
    auto* host = static_cast<Steinberg::Vst::IHostApplication*>(object);
    Steinberg::Vst::String128 name{};
    std::string hostName;
    if (host->getName(name) == Steinberg::kResultOk)
        hostName = ToUtf8(name);
    // Balances queryInterface whether or not getName succeeded.
    host->release();
    // The match is exact and case-sensitive: a name with a version number added gives false, as
    // does the empty string left by a failed getName.
    return hostName == "Live" || hostName == "REAPER";
}

void DeleteVelmaraView() {}
}  // namespace JucedWrapperLib
}  // namespace Velmara
