// The edit controller's services towards the editor: edit gestures, GUI controller
// registration, parameter lookup, the editor view's life and JUCE's GUI system, all through
// the process's editor host.
#include "VST3/BaseController.h"

#include "IBaseView.h"
#include "Log.h"
#include "Params/GuiParamController.h"
#include "Params/InternalParamIds.h"
#include "VST3/EditorHost.h"
#include "WrapperLog.h"

#include <exception>
#include <stdexcept>
#include <string>

using namespace Steinberg;

namespace Velmara
{
namespace WrapperLib
{
// Shared by every controller in the process. Whether it is empty decides when the GUI system
// starts and stops, so entries are added and removed by InitializeJuce and ShutdownJuce together
// with that decision.
juce::Array<BaseController*> BaseController::sActivePlugins;

tresult BaseController::SetParamEditionStart(ControllerId, unsigned id)
{
    // Feedback already waiting is applied before the gesture opens, so it does not arrive as a
    // change in the middle of it. A pending host restart is left alone here, unlike in createView.
    DrainEngineFeedback();
    return beginEdit(id);
}

tresult BaseController::SetParamEditionEnd(ControllerId, unsigned id)
{
    return endEdit(id);
}

ControllerId BaseController::RegisterControllerAndGetId(unsigned id, GuiParamController* controller)
{
    // An id is handed out even when no parameter exists for the given one; the controller is then
    // simply not attached to anything.
    if (BaseParameter* param = FindBaseParameter(id))
        param->AddController(controller);
    ControllerId const given = mNextControllerId;
    // The counter only moves forward and UnregisterController gives nothing back: after 6, 8 and
    // 10, removing the controller that got 8 still makes the next id 12.
    mNextControllerId += kControllerIdGuiStep;
    return given;
}

void BaseController::UnregisterController(unsigned id, GuiParamController* controller)
{
    BaseParameter* param = FindBaseParameter(id);
    // An unknown id is reported here, and the null test below keeps it from being dereferenced.
    WRAPPER_FAILED_CHECK(param != nullptr, "internal", WRAPPER_VAR("inParamId", id),
                         WRAPPER_VAR("InternalParamIds::GetParamIndex(inParamId)", InternalParamIds::InternalIndex(id)));
    if (param)
        param->RemoveController(controller);
}

ParamInterface* BaseController::GetParamInterface(unsigned id) const
{
    // Uses the lookup without an error record, so a missing id is logged once, by the message
    // below.
    if (BaseParameter* param = FindBaseParameter(id))
        return param;
    VLOG_ERROR("internal", "paraminterface is null ", WRAPPER_VAR("inParamId", id),
               WRAPPER_VAR("InternalParamIds::IsInternalParam(inParamId)", InternalParamIds::IsInternalParam(id)));
    // A missing id never comes back as null: callers must pass an existing id or be ready to catch
    // this exception.
    throw std::out_of_range(std::to_string(id) + " not found");
}

void BaseController::DoGuiReponseForParamEdit(unsigned id, void* component)
{
    // The pointer is set by createView and cleared by editorDestroyed. With no editor open the
    // response is dropped, as in the similar forwarders below.
    if (mPlugView)
        mPlugView->DoGuiReponseForParamEdit(id, component);
}

void BaseController::BeginGuiReponseForParamEdit(unsigned id, void* component)
{
    if (mPlugView)
        mPlugView->BeginGuiReponseForParamEdit(id, component);
}

void BaseController::EndGuiReponseForParamEdit(unsigned id, void* component)
{
    if (mPlugView)
        mPlugView->EndGuiReponseForParamEdit(id, component);
}

void BaseController::ShowParamMidiConfigDialog(unsigned id, void* component)
{
    // SetLastSelectedParameterId stores the selection before calling this, so without a view the
    // parameter stays selected for learning and only the dialog is missing.
    if (mPlugView)
        mPlugView->ShowParamMidiConfigDialog(id, component);
}

void BaseController::HideParamMidiConfigDialog()
{
    if (mPlugView)
        mPlugView->HideParamMidiConfigDialog();
}

IPlugView* PLUGIN_API BaseController::createView(FIDString)
{
    VLOG_DEBUG("init", "In : ", WRAPPER_LOCATION("createView"));
    // Exceptions must not cross into the host, so both handlers log and fall through to the null
    // test, which decides the answer.
    try
    {
        // An asked host restart is carried out here as well as the kept feedback, before the view
        // is built from the parameters.
        DrainUiWork();
        // Left, top, right and bottom, so the view is asked for at 600 by 300. The host's view
        // name is not looked at.
        ViewRect rect(0, 0, 600, 300);
        if (IEditorHost* host = GetEditorHost())
            mPlugView = host->CreateView(*this, rect, mGUIXML);
    }
    catch (std::exception const& e)
    {
        VLOG_ERROR("internal", "exception catched when creating view :", e.what());
    }
    catch (...)
    {
        VLOG_ERROR("internal", "non std exception catched when creating view");
    }
    // Without an editor host nothing was created. Returning null tells the host that there is no
    // editor to show.
    if (!mPlugView)
    {
        VLOG_ERROR("gui", "gui not loaded");
        return nullptr;
    }
    VLOG_DEBUG("init", "Out : ", WRAPPER_LOCATION("createView"));
    return static_cast<IPlugView*>(mPlugView);
}

tresult PLUGIN_API BaseController::openAboutBox(TBool onlyCheck)
{
    // With onlyCheck set the host is just asking whether an about box exists, so nothing may open;
    // the answer is the same either way.
    if (mPlugView && !onlyCheck)
        mPlugView->OpenAboutBox();
    return kResultOk;
}

void BaseController::editorAttached(Vst::EditorView*)
{
    VLOG_DEBUG("init", "In : ", WRAPPER_LOCATION("editorAttached"));
}

void BaseController::editorRemoved(Vst::EditorView*)
{
    // The view pointer is kept on removal; it is cleared when the view is destroyed.
    VLOG_DEBUG("exit", "In : ", WRAPPER_LOCATION("editorRemoved"));
}

void BaseController::editorDestroyed(Vst::EditorView* view)
{
    VLOG_DEBUG("exit", "In : ", WRAPPER_LOCATION("editorDestroyed"));
    if (!view)
        VLOG_ERROR("gui", "inView is null");
    // The controller's own pointer decides, not the argument: a second call for a view already
    // gone ends here, while a null argument with a live pointer still deletes the view.
    if (!mPlugView)
    {
        VLOG_ERROR("gui", "mPlugView already destroyed and null");
        return;
    }
    if (!view)
        VLOG_WARNING("gui", "mPlugView != null but inView == null -> we delete mPlugView anyway");
    if (IEditorHost* host = GetEditorHost())
        host->DeleteView();
    // Cleared after the deletion so that later edit responses and dialog requests do not reach a
    // deleted view.
    mPlugView = nullptr;
    VLOG_DEBUG("exit", "Out : ", WRAPPER_LOCATION("editorDestroyed"));
}

void BaseController::NotifyAllVstParameters()
{
    // Host parameter ids run without gaps from 0, so the count is also the end of the id range.
    int32 const count = parameters.getParameterCount();
    size_t listeners = 0;
    for (int32 id = 0; id < count; ++id)
    {
        BaseParameter* param = FindBaseParameter(static_cast<unsigned>(id));
        if (!param)
        {
            VLOG_ERROR("parameters", "Vst parameter notification failed ", WRAPPER_VAR("param_id", id));
            // A missing parameter does not stop the round; the remaining ones are still notified.
            continue;
        }
        // The source is given as the controller itself rather than one of the registered GUI
        // controllers.
        param->Notify(kControllerIdInternal);
        listeners += param->ListenerCount();
    }
    VLOG_NOTICE("parameters", "Notify all vst parameters (", count, ") - nb listeners = ", listeners);
}

void BaseController::NotifyAllInternalParams()
{
    size_t const count = mInternalParameters.size();
    size_t listeners = 0;
    for (size_t index = 0; index < count; ++index)
    {
        // The parameter is found by its position in the vector; the id derived from that position
        // is needed for the error record.
        uint32_t const id = InternalParamIds::InternalId(static_cast<uint32_t>(index));
        BaseParameter* param = mInternalParameters[index].get();
        if (!param)
        {
            VLOG_ERROR("parameters", "Internal parameter notification failed ", WRAPPER_VAR("param_idx", index),
                       WRAPPER_VAR("internal_param_id", id));
            continue;
        }
        param->Notify(kControllerIdInternal);
        listeners += param->ListenerCount();
    }
    VLOG_NOTICE("parameters", "Notify all internal parameters (", count, ") - nb listeners = ", listeners);
}

void InitializeJuce(BaseController* controller)
{
    // A controller initialised twice is counted once, so that one terminate stops it.
    if (BaseController::sActivePlugins.contains(controller))
        return;
    // Tested before this controller is added, since afterwards the list could not be empty and the
    // GUI system would never start.
    if (BaseController::sActivePlugins.isEmpty())
    {
        VLOG_ERROR("gui", "JUCE INITIALIZE GUI");
        if (IEditorHost* host = GetEditorHost())
            host->StartGuiSystem();
    }
    else
    {
        VLOG_ERROR("gui", "JUCE already initialized, ", BaseController::sActivePlugins.size(), " running.");
    }
    BaseController::sActivePlugins.add(controller);
}

void ShutdownJuce(BaseController* controller)
{
    // A controller that did not start the GUI system (never initialised, or terminated twice)
    // must not stop it under the others.
    int const index = BaseController::sActivePlugins.indexOf(controller);
    if (index < 0)
        return;
    // Removed before the emptiness test, so the list shows who is left. With controllers A and B
    // running, ending A leaves B listed and the GUI system up; ending B then stops it.
    BaseController::sActivePlugins.remove(index);
    if (!BaseController::sActivePlugins.isEmpty())
    {
        VLOG_ERROR("gui", "JUCE shutdowned asked, still ", BaseController::sActivePlugins.size(), " running.");
        return;
    }
    VLOG_ERROR("gui", "JUCE SHUTDOWN GUI ", 0, " instance");
    if (IEditorHost* host = GetEditorHost())
        host->StopGuiSystem();
}
}  // namespace WrapperLib
}  // namespace Velmara
