#pragma once
// Access to parameter values for the preset, state and engine code, on either side of the
// plug-in (the audio processor over its value stores, the edit controller over its
// parameter objects).

#include "Params/ControllerId.h"

#include <atomic>
#include <cstring>
#include <string>

namespace Velmara
{
namespace WrapperLib
{
class IParametersModifier
{
public:
    // Current normalised value of a host parameter.
    virtual float GetVstParameterValue(unsigned id) const = 0;
    // Sets a host parameter's value on behalf of `cid`.
    virtual void SetVstValue(unsigned id, float value, ControllerId cid) = 0;
    // Current value of an internal parameter as bytes: a float gives size 4 and the float's
    // address, a byte value its size and buffer, a missing value 0 and null.
    virtual void GetInternalParamDataAndSize(unsigned id, unsigned& size, void const*& data) const = 0;
    // Sets an internal parameter's value from `size` bytes on behalf of `cid`.
    virtual bool SetInternalValue(unsigned id, unsigned size, void const* data, ControllerId cid) = 0;

    // The value as text: the bytes up to the first zero byte, at most `size` of them.
    bool GetInternalParamValue(unsigned id, std::string& text) const
    {
        unsigned size = 0;
        void const* data = nullptr;
        GetInternalParamDataAndSize(id, size, data);
        if (!data)
            return false;
        char const* bytes = static_cast<char const*>(data);
        text.assign(bytes, strnlen(bytes, size));
        return true;
    }

    // Set at the end of a successful initialisation, cleared at termination; while clear,
    // values are stored but not passed on.
    bool IsInitialized() const { return mInitialized.load(std::memory_order_acquire); }
    void SetInitialized(bool initialized) { mInitialized.store(initialized, std::memory_order_release); }

protected:
    IParametersModifier() = default;
    ~IParametersModifier() = default;

private:
    std::atomic<bool> mInitialized{false};
};
}  // namespace WrapperLib
}  // namespace Velmara
