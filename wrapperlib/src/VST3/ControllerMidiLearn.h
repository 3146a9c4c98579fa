#pragma once
// The MIDI side of the host's value changes, owned by the edit controller: a controller value
// that arrives on a MIDI controller helper parameter (channel filter, bank select, MIDI learn,
// then the assigned parameter's scaled value), and the helper of a parameter that the host
// changes itself.

#include <pluginterfaces/base/funknown.h>
#include <pluginterfaces/vst/vsttypes.h>

namespace Velmara
{
namespace WrapperLib
{
class BaseController;

class ControllerMidiLearn
{
public:
    explicit ControllerMidiLearn(BaseController& controller) : mController(controller) {}

    // True when the id is one of the MIDI controller helper parameters.
    bool IsHelperId(Steinberg::Vst::ParamID id) const;
    // A controller value on a helper parameter, routed through the current configuration.
    Steinberg::tresult HelperValue(Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue value);
    // The host sets a parameter assigned to a controller: that controller's helper is set to
    // -1, so that it holds no stale controller value. A value the parameter already holds
    // (the host handing an edit back) changes nothing.
    void HostChangedParameter(Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue value);

private:
    BaseController& mController;
};
}  // namespace WrapperLib
}  // namespace Velmara
