#pragma once
// The GUI side of one binding between a widget and a parameter: registered with the
// edit controller's parameter manager, which gives it its controller id. It listens to
// its parameter and ignores the changes that carry its own id.
//
// Notifications arrive on any thread. A derived class that reacts to them registers with the
// deferred form: it calls Register() at the end of its own constructor and Unregister() first in
// its destructor, so that no notification reaches it half built or half destroyed. Unregistering
// waits for a notification in flight (the parameter holds its listener lock through a round).

#include "Params/IParamListener.h"

#include <atomic>
#include <cstdint>

namespace Velmara
{
namespace WrapperLib
{
class IParamManager;

class GuiParamController : public IParamListener
{
public:
    // Registers at once.
    GuiParamController(IParamManager* manager, uint32_t paramId, void* component);
    struct DeferredRegistration
    {
    };
    // Registers only when Register() is called.
    GuiParamController(IParamManager* manager, uint32_t paramId, void* component, DeferredRegistration);

    void ParamChangedNotification(uint32_t paramId, ParamValue const& value, ControllerId source) override;
    ~GuiParamController() override;
    virtual void SelectThisController(uint32_t paramId, bool selected);
    virtual void UpdateControllerFromModel(ParamValue const* value) = 0;
    virtual void SetMidiAssignModeOn(bool on) = 0;
    virtual void SetControllerSelectedForMidiAssignment(bool selected) = 0;
    virtual void SetMidiCCAssigned(int controller, int channel, bool assigned) = 0;

    void ChangeParamId(uint32_t paramId);
    void UpdateFromModel();
    bool SetParamValueAndNotify(ParamValue const& value);
    void SetParamEditionStart();
    void SetParamEditionEnd();

protected:
    // A float holding a parameter id, truncated toward zero; false when it names no id (not
    // finite, out of range).
    static bool ParamIdFromFloat(float value, uint32_t& id);
    void Register();
    // Does nothing when not registered.
    void Unregister();

    IParamManager* mManager;
    uint32_t mParamId;
    std::atomic<ControllerId> mControllerId; // read by notifications on any thread
    void* mComponent;

private:
    bool mRegistered = false;
};
}  // namespace WrapperLib
}  // namespace Velmara
