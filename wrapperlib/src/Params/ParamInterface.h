#pragma once
// A parameter as the rest of the plug-in sees it.

#include "Params/IParamListener.h"

namespace Velmara
{
namespace WrapperLib
{
class ParamInterface
{
public:
    virtual void AddListener(IParamListener* listener) = 0;    // slot 0
    virtual void RemoveListener(IParamListener* listener) = 0; // slot 1
    virtual ParamValue const& GetParamValue() = 0;             // slot 2
    virtual ~ParamInterface() {}                               // slots 3-4
};
}  // namespace WrapperLib
}  // namespace Velmara
