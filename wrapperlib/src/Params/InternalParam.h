#pragma once
// A parameter the host does not see: the plug-in's own state and the engine's feedback.

#include "Params/BaseParameter.h"

namespace Velmara
{
namespace WrapperLib
{
class InternalParam : public BaseParameter
{
public:
    // Takes id, discrete flag, items, title and start value from the descriptor.
    InternalParam(uint32_t paramId, ParameterDescriptor const& descriptor);

    ParamValue const& GetParamValue() override;
    void SetValueSpecialized(ParamValue const& value, ControllerId source) override;
    virtual std::string const& GetTitle() const;

private:
    std::string mTitle;
};
}  // namespace WrapperLib
}  // namespace Velmara
