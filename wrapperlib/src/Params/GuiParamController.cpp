/*
 * Links a GUI-side object to one parameter through the parameter manager. Registering yields the
 * controller id that outgoing edits carry, which is how ParamChangedNotification recognises them
 * when they come back. Other changes are sorted by parameter id into a value update, a MIDI
 * selection or the MIDI assign mode, each handled by a virtual method of the derived class.
 */
#include "Params/GuiParamController.h"

#include "IMidiAssignmentManager.h"
#include "IParamManager.h"
#include "Params/InternalParamIds.h"
#include "Params/ParamInterface.h"
#include "Params/ParamValue.h"

#include <cmath>

namespace Velmara
{
namespace WrapperLib
{
GuiParamController::GuiParamController(IParamManager* manager, uint32_t paramId, void* component)
    : GuiParamController(manager, paramId, component, DeferredRegistration{})
{
    Register();
}

GuiParamController::GuiParamController(IParamManager* manager, uint32_t paramId, void* component,
                                       DeferredRegistration)
    : mManager(manager), mParamId(paramId), mControllerId(0), mComponent(component)
{
}

GuiParamController::~GuiParamController()
{
    // Does nothing if the derived destructor has already unregistered.
    Unregister();
}

void GuiParamController::Register()
{
    if (mRegistered)
        return;
    mControllerId = mManager->RegisterControllerAndGetId(mParamId, this);
    mRegistered = true;
}

void GuiParamController::Unregister()
{
    if (!mRegistered)
        return;
    mRegistered = false;
    mManager->UnregisterController(mParamId, this);
}

void GuiParamController::ParamChangedNotification(uint32_t paramId, ParamValue const& value, ControllerId source)
{
    if (source == mControllerId)
        return;
    // Tested before the MIDI ids, so a controller bound to one of those parameters receives it as
    // an ordinary value.
    if (paramId == mParamId)
    {
        UpdateControllerFromModel(&value);
        return;
    }
    if (paramId == InternalParamIds::kParamIdSelectedForMidiCCAssignment)
    {
        // GetFloat records a non-float value and gives 0; a value that names no id selects nothing.
        uint32_t selected = 0;
        bool const named = ParamIdFromFloat(value.GetFloat(), selected);
        // A selection naming another parameter, or none, passes false here, which clears an
        // earlier selection.
        SetControllerSelectedForMidiAssignment(named && selected == mParamId);
        return;
    }
    if (paramId == InternalParamIds::kParamIdMidiAssign)
        SetMidiAssignModeOn(value.GetFloat() > 0.0f);
}

bool GuiParamController::ParamIdFromFloat(float value, uint32_t& id)
{
    // The range is checked first because casting a float outside the uint32_t range is undefined.
    // 7.9 gives 7 and -0.5 gives 0, while -1.0 and 4294967296.0 (2 to the power 32) are refused.
    if (!std::isfinite(value) || value <= -1.0f || value >= 4294967296.0f)
        return false;
    id = static_cast<uint32_t>(value);
    return true;
}

void GuiParamController::SelectThisController(uint32_t paramId, bool selected)
{
    if (IMidiAssignmentManager* midi = mManager->GetMidiAssignmentManager())
        midi->SetLastSelectedParameterId(paramId, selected, mComponent);
}

void GuiParamController::ChangeParamId(uint32_t paramId)
{
    // Must run while mParamId still holds the old id, since that id is passed to the manager to
    // unregister.
    Unregister();
    mParamId = paramId;
    Register();
    // Shows the new parameter's current value without waiting for its next change. The manager
    // must know the id, because the returned parameter is dereferenced at once.
    UpdateControllerFromModel(&mManager->GetParamInterface(mParamId)->GetParamValue());
}

void GuiParamController::UpdateFromModel()
{
    UpdateControllerFromModel(&mManager->GetParamInterface(mParamId)->GetParamValue());
}

bool GuiParamController::SetParamValueAndNotify(ParamValue const& value)
{
    return mManager->SetParamFromX(mControllerId, mParamId, value, false);
}

void GuiParamController::SetParamEditionStart()
{
    mManager->SetParamEditionStart(mControllerId, mParamId);
}

void GuiParamController::SetParamEditionEnd()
{
    mManager->SetParamEditionEnd(mControllerId, mParamId);
}
}  // namespace WrapperLib
}  // namespace Velmara
