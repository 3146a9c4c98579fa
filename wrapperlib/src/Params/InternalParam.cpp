/*
 * Implements a parameter that copies its title and start value from its descriptor and keeps its
 * value in the base's mValue alone.
 */
#include "Params/InternalParam.h"

#include "VelmaraProcessor/ParameterDescriptors.h"

namespace Velmara
{
namespace WrapperLib
{
InternalParam::InternalParam(uint32_t paramId, ParameterDescriptor const& descriptor)
    : BaseParameter(paramId, descriptor.mDiscrete, descriptor.mItemTexts), mTitle(descriptor.mName)
{
    // Assigned directly instead of through SetValue, so construction sends no notification.
    mValue = descriptor.mDefaultValue;
    SetValueSpecialized(descriptor.mDefaultValue, kControllerIdInternal);
}

ParamValue const& InternalParam::GetParamValue()
{
    return mValue;
}

// Empty because SetValue has already stored the value in mValue.
void InternalParam::SetValueSpecialized(ParamValue const&, ControllerId) {}

std::string const& InternalParam::GetTitle() const
{
    return mTitle;
}
}  // namespace WrapperLib
}  // namespace Velmara
