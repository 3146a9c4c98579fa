#pragma once
// The processor's store of internal parameter values, indexed by id & 0x7FFFFFFF.

#include "Params/ParamValue.h"

#include <cstdint>
#include <vector>

namespace Velmara
{
namespace WrapperLib
{
class InternalParamValues
{
public:
    // One value per internal descriptor, each its descriptor's default.
    bool Init();
    void Terminate();
    bool IsReady() const { return mReady; }

    // The value of an internal id; none for an id outside the store.
    ParamValue* GetInternalParamValueData(uint32_t paramId);
    // Copies `size` bytes into the value of an internal id, as the value's own kind.
    // An index outside the store throws std::out_of_range.
    bool SetInternalParamValueData(uint32_t paramId, unsigned long size, void const* data);

private:
    std::vector<ParamValue> mValues;
    bool mReady = false;
};
}  // namespace WrapperLib
}  // namespace Velmara
