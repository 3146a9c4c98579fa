/*
 * Implements a value that is either a float or a privately owned byte block, with mType telling
 * which. Assignment and SetFloat can switch the kind; FromBuffer only overwrites the contents and
 * leaves kind and size as they are. Copies are deep, so two values do not share a block.
 */
#include "Params/ParamValue.h"

#include "WrapperLog.h"

#include <cstring>

namespace Velmara
{
namespace WrapperLib
{
using Processor::ParamInfo;

ParamValue::ParamValue() = default;

ParamValue::ParamValue(float value) : mFloatValue(value) {}

// The in-class defaults first make this a float 0.0, and the assignment then does the deep copy.
ParamValue::ParamValue(ParamValue const& other)
{
    *this = other;
}

ParamValue::~ParamValue() = default;

ParamValue ParamValue::ZeroedData(unsigned long size)
{
    ParamValue value;
    value.mType = ParamInfo::kData;
    value.mDataByteSize = size;
    // Size 0 still allocates one byte, because FromBuffer takes a null block as not initialized.
    // The reported size stays 0.
    value.mData.reset(new uint8_t[size == 0 ? 1 : size]());
    return value;
}

ParamValue& ParamValue::operator=(ParamValue const& other)
{
    if (this == &other)
        return *this;
    if (other.mType == ParamInfo::kFloat)
    {
        SetFloat(other.mFloatValue);
    }
    else if (other.mType == ParamInfo::kData)
    {
        // Allocated and filled before any member changes, so a failed allocation leaves the old
        // value intact.
        std::unique_ptr<uint8_t[]> block(new uint8_t[other.mDataByteSize == 0 ? 1 : other.mDataByteSize]());
        if (other.mData && other.mDataByteSize)
            std::memcpy(block.get(), other.mData.get(), other.mDataByteSize);
        mData = std::move(block);
        mDataByteSize = other.mDataByteSize;
        mType = ParamInfo::kData;
        mFloatValue = 0.0f;
    }
    else
    {
        COND_ASSERT(false, "internal");
    }
    return *this;
}

void ParamValue::SetFloat(float value)
{
    mData.reset();
    // Lets GetDataSize serve both kinds: InternalParamValues compares incoming sizes with it.
    mDataByteSize = sizeof(float);
    mType = ParamInfo::kFloat;
    mFloatValue = value;
}

float ParamValue::GetFloat() const
{
    if (mType != ParamInfo::kFloat)
    {
        WRAPPER_FAILED_CHECK(false, "internal", "type is wrong");
        return 0.0f;
    }
    return mFloatValue;
}

bool ParamValue::FromBuffer(void const* data, ParamInfo::Type type, unsigned long size)
{
    if (!data)
        return false;
    // The caller's type picks the branch and mType is not consulted, so callers should pass the
    // value's own type.
    switch (type)
    {
    case ParamInfo::kFloat:
        if (size >= sizeof(float))
            std::memcpy(&mFloatValue, data, sizeof(float));
        if (size != sizeof(float))
        {
            VLOG_ERROR("internal", "datasize should be 4");
            return false;
        }
        return true;
    case ParamInfo::kData:
        if (!mData)
        {
            VLOG_ERROR("internal", "param value : data copied but buffer not initialized ");
            return false;
        }
        // The block never grows here; its capacity comes from ZeroedData or from the value last
        // assigned.
        if (size > mDataByteSize)
        {
            VLOG_ERROR("internal", "param value : data copied is bigger than the buffer size ",
                       WRAPPER_VAR("mDataByteSize", mDataByteSize), WRAPPER_VAR("inDataSize", size));
            return false;
        }
        // Clears the whole block so that shorter input leaves no old tail: 3 bytes copied into a
        // block of 8 are followed by 5 zeros.
        std::memset(mData.get(), 0, mDataByteSize);
        if (size)
            std::memcpy(mData.get(), data, size);
        return true;
    default:
        VLOG_ERROR("internal", WRAPPER_VAR("mType", static_cast<int>(type)));
        return false;
    }
}
}  // namespace WrapperLib
}  // namespace Velmara
