/*
 * Keeps the internal parameters' values in a vector in descriptor order, so an id without its top
 * bit is the position. Init must fill the store before values are looked up, and Terminate empties
 * it. Reads hand out a pointer into the vector, while writes copy bytes into the existing value.
 */
#include "Params/InternalParamValues.h"

#include "Params/InternalParamIds.h"
#include "VelmaraProcessor/ParameterDescriptors.h"
#include "WrapperLog.h"

namespace Velmara
{
namespace WrapperLib
{
bool InternalParamValues::Init()
{
    std::vector<ParameterDescriptor> const& descriptors =
        ParameterDescriptors::getInstance()->InternalParamDescriptors();
    // Filled separately and then moved in, so an exception while copying leaves the present values
    // alone.
    std::vector<ParamValue> values;
    values.reserve(descriptors.size());
    for (ParameterDescriptor const& descriptor : descriptors)
        values.push_back(descriptor.mDefaultValue);
    mValues = std::move(values);
    mReady = true;
    return true;
}

void InternalParamValues::Terminate()
{
    mReady = false;
    mValues.clear();
}

ParamValue* InternalParamValues::GetInternalParamValueData(uint32_t paramId)
{
    bool const internal = InternalParamIds::IsInternalParam(paramId);
    WRAPPER_FAILED_CHECK_TEXT(internal, "InternalParamIds::IsInternalParam(inParamId)", "parameters",
                              "not internal param id");
    uint32_t const index = InternalParamIds::InternalIndex(paramId);
    // The bit is tested as well as the index, because 5 and 0x80000005 both give index 5.
    if (!internal || index >= mValues.size())
        return nullptr;
    // The pointer is valid until the next Init or Terminate replaces or clears the vector.
    return &mValues[index];
}

bool InternalParamValues::SetInternalParamValueData(uint32_t paramId, unsigned long size, void const* data)
{
    WRAPPER_FAILED_CHECK_TEXT(InternalParamIds::IsInternalParam(paramId),
                              "InternalParamIds::IsInternalParam(inParamId)", "parameters", "not internal param id");
    ParamValue& value = mValues.at(InternalParamIds::InternalIndex(paramId));
    WRAPPER_FAILED_CHECK_TEXT(size <= value.GetDataSize(), "inDataSize <= value.GetDataSize()", "parameters",
                              "nbad size");
    WRAPPER_FAILED_CHECK_TEXT(data != nullptr, "inData != nullptr", "parameters", "no data");
    // Passing the value's own type keeps its kind. A float needs exactly 4 bytes; a data value
    // also takes fewer and zeroes the rest.
    return value.FromBuffer(data, value.GetType(), size);
}
}  // namespace WrapperLib
}  // namespace Velmara
