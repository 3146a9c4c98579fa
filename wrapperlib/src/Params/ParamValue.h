#pragma once
// The value of one parameter: a float or an owned block of bytes.

#include "VelmaraProcessor/IProcessor.h"

#include <cstdint>
#include <memory>

namespace Velmara
{
namespace WrapperLib
{
class ParamValue
{
public:
    ParamValue(); // the float 0.0
    explicit ParamValue(float value);
    ParamValue(ParamValue const& other);
    ParamValue& operator=(ParamValue const& other);
    virtual ~ParamValue();

    // A data value of `size` zero bytes.
    static ParamValue ZeroedData(unsigned long size);

    // Copies `size` bytes of `data` into the value as `type`; false (with a record) when
    // they do not fit the value.
    bool FromBuffer(void const* data, Processor::ParamInfo::Type type, unsigned long size);

    // The float; for a data value a failed-check record and 0.0.
    float GetFloat() const;
    // Makes the value the float `value`.
    void SetFloat(float value);
    // Address of the stored float (for byte access to a float value).
    float const* FloatAddress() const { return &mFloatValue; }

    void const* GetData() const { return mData.get(); }
    unsigned long GetDataSize() const { return mDataByteSize; }
    Processor::ParamInfo::Type GetType() const { return mType; }
    bool IsFloat() const { return mType == Processor::ParamInfo::kFloat; }

private:
    float mFloatValue = 0.0f;
    std::unique_ptr<uint8_t[]> mData;
    unsigned long mDataByteSize = sizeof(float);
    Processor::ParamInfo::Type mType = Processor::ParamInfo::kFloat;
};
}  // namespace WrapperLib
}  // namespace Velmara
