#pragma once
// A binding to one parameter for an object that is not a widget: the parameter's changes from
// elsewhere reach a member function of the owner; the MIDI learn calls of the base do nothing.
// The owner writes the parameter through the base (SetParamValueAndNotify), so its own writes
// do not come back to it.

#include "Params/GuiParamController.h"
#include "Params/ParamValue.h"

#include <cstdint>

namespace Velmara
{
namespace WrapperLib
{
template <class Owner>
class OwnableGuiParamController : public GuiParamController
{
public:
    using Callback = void (Owner::*)(unsigned int paramId, ParamValue const& value);

    // Registers with `manager` last, once the callback and owner are set.
    OwnableGuiParamController(IParamManager* manager, uint32_t paramId, void* component, Callback callback,
                              Owner* owner)
        : GuiParamController(manager, paramId, component, DeferredRegistration{}), mCallback(callback), mOwner(owner)
    {
        Register();
    }
    // Unregistered first: no notification reaches the owner once this runs.
    ~OwnableGuiParamController() override { Unregister(); }

    OwnableGuiParamController(OwnableGuiParamController const&) = delete;
    OwnableGuiParamController& operator=(OwnableGuiParamController const&) = delete;

    void UpdateControllerFromModel(ParamValue const* value) override
    {
        if (mCallback && mOwner && value)
            (mOwner->*mCallback)(mParamId, *value);
    }
    void SetMidiAssignModeOn(bool) override {}
    void SetControllerSelectedForMidiAssignment(bool) override {}
    void SetMidiCCAssigned(int, int, bool) override {}

private:
    Callback mCallback;
    Owner* mOwner;
};
}  // namespace WrapperLib
}  // namespace Velmara
