#pragma once
// The GUI side of one binding between a widget and a parameter: registered with the
// edit controller's parameter manager, which gives it its controller id. It listens to
// its parameter and ignores the changes that carry its own id.

#include "Params/IParamListener.h"

#include <cstdint>

namespace Velmara
{
namespace WrapperLib
{
class IParamManager;

class GuiParamController : public IParamListener
{
public:
    GuiParamController(IParamManager* manager, uint32_t paramId, void* component);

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
    IParamManager* mManager;
    uint32_t mParamId;
    ControllerId mControllerId;
    void* mComponent;
};
}  // namespace WrapperLib
}  // namespace Velmara
