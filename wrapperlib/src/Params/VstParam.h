#pragma once
// A parameter the host sees: the VST3 SDK parameter with our listeners, its value curve
// and its value texts in UTF-16.

#include "MappingTools.h"
#include "Params/BaseParameter.h"

#include <public.sdk/source/vst/vstparameters.h>

namespace Velmara
{
namespace WrapperLib
{
class VstParam : public Steinberg::Vst::Parameter, public BaseParameter
{
public:
    VstParam(uint32_t paramId, bool discrete, std::string const& name, std::string const& unitText,
             float defaultNormalized, int32_t vstFlags, std::vector<std::string> const& itemTexts, int32_t unitId,
             MappingTools::Mapping const& mapping);

    Steinberg::Vst::ParamValue toPlain(Steinberg::Vst::ParamValue normalized) const override;
    Steinberg::Vst::ParamValue toNormalized(Steinberg::Vst::ParamValue plain) const override;
    void toString(Steinberg::Vst::ParamValue normalized, Steinberg::Vst::String128 text) const override;
    bool fromString(Steinberg::Vst::TChar const* text, Steinberg::Vst::ParamValue& normalized) const override;

    ParamValue const& GetParamValue() override;
    // Host and state values are stored as they are; others are limited to 0..1 and
    // announced to the SDK parameter's dependents when they change it.
    void SetValueSpecialized(ParamValue const& value, ControllerId source) override;

private:
    MappingTools::Mapping mMapping;
};
}  // namespace WrapperLib
}  // namespace Velmara
