#pragma once
// Receiver of parameter changes.

#include "Params/ControllerId.h"
#include "Params/ParamValue.h"

#include <cstdint>

namespace Velmara
{
namespace WrapperLib
{
class IParamListener
{
public:
    // Called on the thread that changed the parameter, for every change, with its source.
    virtual void ParamChangedNotification(uint32_t paramId, ParamValue const& value, ControllerId source) = 0;
    virtual ~IParamListener() {}
};
}  // namespace WrapperLib
}  // namespace Velmara
