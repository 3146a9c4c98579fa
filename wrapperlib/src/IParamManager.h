#pragma once
// The edit controller as the editor sees it: edit gestures, the write path, registration of
// the GUI parameter controllers and parameter lookup. Implemented by the edit controller.

#include "Params/ControllerId.h"
#include "Params/ParamValue.h"

#include <pluginterfaces/base/funknown.h>

namespace Velmara
{
namespace WrapperLib
{
class GuiParamController;
class IMidiAssignmentManager;
class ParamInterface;

class IParamManager
{
public:
    virtual IMidiAssignmentManager* GetMidiAssignmentManager() = 0;
    // The SDK's beginEdit/endEdit answers.
    virtual Steinberg::tresult SetParamEditionStart(ControllerId cid, unsigned id) = 0;
    virtual Steinberg::tresult SetParamEditionEnd(ControllerId cid, unsigned id) = 0;
    virtual bool SetParamFromX(ControllerId cid, unsigned id, ParamValue const& value, bool unused) = 0;
    virtual void DoGuiReponseForParamEdit(unsigned /*id*/, void* /*component*/) {}
    virtual void BeginGuiReponseForParamEdit(unsigned /*id*/, void* /*component*/) {}
    virtual void EndGuiReponseForParamEdit(unsigned /*id*/, void* /*component*/) {}
    virtual ControllerId RegisterControllerAndGetId(unsigned id, GuiParamController* controller) = 0;
    virtual void UnregisterController(unsigned id, GuiParamController* controller) = 0;
    // Throws std::out_of_range ("<id> not found") when there is no such parameter.
    virtual ParamInterface* GetParamInterface(unsigned id) const = 0;
    virtual void DebugMethod(unsigned, unsigned, float, void*) {}

protected:
    ~IParamManager() = default;
};
}  // namespace WrapperLib
}  // namespace Velmara
