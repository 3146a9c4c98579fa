#pragma once
// Shared pieces of the engine-host and block-exchange tests: a content of parameters bound
// to the test engine, a value store standing for the processor, and the engine's journal.

#include "LogCapture.h"
#include "TestEngineJournal.h"

#include "Params/InternalParamIds.h"
#include "VelmaraProcessor/EngineLibrary.h"
#include "VelmaraProcessor/IParametersModifier.h"
#include "VelmaraProcessor/ParameterDescriptors.h"
#include "VelmaraProcessor/PlugInsManager.h"
#include "VelmaraProcessor/ProcessDataManager.h"

#include <dlfcn.h>

#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace enginetest
{
using namespace Velmara::WrapperLib;

inline std::string EngineFolder()
{
    return std::string(TAVRIN_TESTENGINE_DIR) + "/";
}

// The content file's relative library path of a variant.
inline std::string EngineRelative(std::string const& variant)
{
    return Velmara::Processor::EngineLibraryRelativePath(".", variant);
}

inline std::string EngineFile(std::string const& variant)
{
    return Velmara::Processor::EngineLibraryRelativePath(TAVRIN_TESTENGINE_DIR, variant);
}

// Holds a library loaded (so its journal outlives the manager) and reads its journal.
struct Journal
{
    explicit Journal(std::string const& variant)
    {
        mHandle = dlopen(EngineFile(variant).c_str(), RTLD_NOW | RTLD_LOCAL);
        if (mHandle)
        {
            mReader = std::make_unique<TestEngine::JournalReader>(mHandle);
            mReader->Clear();
        }
    }
    ~Journal()
    {
        if (mHandle)
            dlclose(mHandle);
    }
    std::vector<TestEngine::Call> Calls() const
    {
        std::vector<TestEngine::Call> calls;
        for (TestEngine::Entry const& entry : mReader->Read())
            calls.push_back(entry.mCall);
        return calls;
    }
    void* mHandle = nullptr;
    std::unique_ptr<TestEngine::JournalReader> mReader;
};

inline ParameterDescriptor Param(std::string const& name, std::string const& engineName, int32_t processorId = 0)
{
    ParameterDescriptor descriptor;
    descriptor.mName = name;
    descriptor.mProcessorId = processorId;
    descriptor.mProcessorParamName = engineName;
    descriptor.mNoProcessorParam = engineName.empty();
    return descriptor;
}

inline ParameterDescriptor Discrete(std::string const& name, std::string const& engineName,
                                    std::vector<std::string> items, std::vector<uint32_t> values)
{
    ParameterDescriptor descriptor = Param(name, engineName);
    descriptor.mDiscrete = true;
    descriptor.mItemTexts = std::move(items);
    descriptor.mDiscreteProcessorValues = std::move(values);
    return descriptor;
}

inline ParameterDescriptor Data(std::string const& name, std::string const& engineName, unsigned long size)
{
    ParameterDescriptor descriptor = Param(name, engineName);
    descriptor.mDefaultValue = ParamValue::ZeroedData(size);
    return descriptor;
}

// Host ids of the test content.
enum HostId : uint32_t
{
    kGain = 0,    // "gain"
    kWave = 1,    // "wave", 4 items
    kMute = 2,    // "mute", 2 items
    kUnbound = 3, // no engine parameter
    kNoName = 4,  // engine parameter name left empty
    kMissing = 5, // "nosuch": not in the engine
    kHostCount = 6
};

// Internal ids of the test content: the six mandatory ones, then these.
constexpr uint32_t kCommand = 0x80000006u; // "command", 64 bytes
constexpr uint32_t kData = 0x80000007u;    // "data", 16 bytes
constexpr uint32_t kSpare = 0x80000008u;   // "spare", float
constexpr uint32_t kShort = 0x80000009u;   // 2 bytes, no engine parameter
constexpr uint32_t kNotSent = 0x8000000Au; // float without flag 0x08
constexpr uint32_t kInternalCount = 11;

// Fills fresh registries with the test content and one engine library.
inline void MakeContent(std::string const& variant = "testengine")
{
    ParameterDescriptors::destroyInstance();
    ProcessorDescriptors::destroyInstance();
    PlugInsManager::ForgetProcessBindings();
    ParameterDescriptors& params = *ParameterDescriptors::getInstance();
    params.AddVstParamDescriptor(Param("Gain", "gain"));
    params.AddVstParamDescriptor(Discrete("Wave", "wave", {"level", "square", "ramp", "silent"}, {0, 1, 2, 3}));
    params.AddVstParamDescriptor(Discrete("Mute", "mute", {"off", "on"}, {0, 1}));
    params.AddVstParamDescriptor(Param("Unbound", ""));
    ParameterDescriptor noName = Param("NoName", "");
    noName.mNoProcessorParam = false;
    params.AddVstParamDescriptor(noName);
    params.AddVstParamDescriptor(Param("Missing", "nosuch"));
    for (uint32_t i = 0; i < InternalParamIds::kMandatoryCount; ++i)
    {
        ParameterDescriptor internal = Param(InternalParamIds::kMandatoryNames[i], "");
        internal.mMidiAssignable = false;
        params.AddInternalParamDescriptor(internal);
    }
    params.AddInternalParamDescriptor(Data("Command", "command", 64));
    params.AddInternalParamDescriptor(Data("Data", "data", 16));
    ParameterDescriptor spare = Param("Spare", "spare");
    spare.mDefaultValue = ParamValue(0.25f);
    params.AddInternalParamDescriptor(spare);
    params.AddInternalParamDescriptor(Data("Short", "", 2));
    ParameterDescriptor notSent = Param("NotSent", "");
    notSent.mFlags = kSavedInState;
    params.AddInternalParamDescriptor(notSent);
    ProcessorDescriptors::getInstance()->AddDescriptor(EngineRelative(variant), "main");
}

inline void DropContent()
{
    ParameterDescriptors::destroyInstance();
    ProcessorDescriptors::destroyInstance();
    PlugInsManager::ForgetProcessBindings();
}

// The processor's value stores, as a test needs them. Host values are plain atomics (the
// audio thread stores them); internal values, their changes and the messages sent to the
// controller are kept under a lock (host and worker threads only).
class FakeProcessor : public IBlockExchangeProcessor
{
public:
    struct Set
    {
        unsigned mId;
        std::vector<uint8_t> mBytes;
        ControllerId mCid;
    };

    FakeProcessor()
    {
        ParameterDescriptors const& params = *ParameterDescriptors::getInstance();
        mFloats.reset(new std::atomic<float>[params.VstParamCount() + 1]);
        mFloatCount = params.VstParamCount();
        for (uint32_t i = 0; i < mFloatCount; ++i)
        {
            ParamValue const& value = params.VstParamDescriptors()[i].mDefaultValue;
            mFloats[i].store(value.IsFloat() ? value.GetFloat() : 0.0f);
        }
        for (ParameterDescriptor const& descriptor : params.InternalParamDescriptors())
            mInternal.push_back(descriptor.mDefaultValue);
        mInternalFloatCopy.resize(mInternal.size());
    }

    float GetVstParameterValue(unsigned id) const override { return id < mFloatCount ? mFloats[id].load() : 0.0f; }
    void SetVstValue(unsigned id, float value, ControllerId) override
    {
        if (id < mFloatCount)
            mFloats[id].store(value);
    }
    void GetInternalParamDataAndSize(unsigned id, unsigned& size, void const*& data) const override
    {
        std::lock_guard<std::mutex> lock(mMutex);
        uint32_t const index = InternalParamIds::InternalIndex(id);
        size = 0;
        data = nullptr;
        if (!InternalParamIds::IsInternalParam(id) || index >= mInternal.size())
            return;
        ParamValue const& value = mInternal[index];
        size = static_cast<unsigned>(value.GetDataSize());
        if (value.IsFloat())
        {
            mInternalFloatCopy[index] = value.GetFloat();
            data = &mInternalFloatCopy[index];
        }
        else
        {
            data = value.GetData();
        }
    }
    bool SetInternalValue(unsigned id, unsigned size, void const* data, ControllerId cid) override
    {
        std::lock_guard<std::mutex> lock(mMutex);
        uint32_t const index = InternalParamIds::InternalIndex(id);
        if (index >= mInternal.size())
            return false;
        bool const ok = mInternal[index].FromBuffer(data, mInternal[index].GetType(), size);
        auto const* bytes = static_cast<uint8_t const*>(data);
        mSets.push_back(Set{id, std::vector<uint8_t>(bytes, bytes + size), cid});
        return ok;
    }
    bool SendInternalParameter(void const* data, unsigned size, unsigned id) override
    {
        std::lock_guard<std::mutex> lock(mMutex);
        auto const* bytes = static_cast<uint8_t const*>(data);
        mSent.push_back(Set{id, std::vector<uint8_t>(bytes, bytes + size), kControllerIdAudioThread});
        return true;
    }

    // Blocks the value store while the lock is held, as a store that hangs would.
    std::unique_lock<std::mutex> Hold() const { return std::unique_lock<std::mutex>(mMutex); }

    void SetInternalFloat(unsigned id, float value)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mInternal[InternalParamIds::InternalIndex(id)] = ParamValue(value);
    }
    std::vector<Set> Sets() const
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mSets;
    }
    // What reached the controller, optionally only of one id.
    std::vector<Set> Sent(unsigned id = 0) const
    {
        std::lock_guard<std::mutex> lock(mMutex);
        std::vector<Set> sent;
        for (Set const& set : mSent)
            if (id == 0 || set.mId == id)
                sent.push_back(set);
        return sent;
    }
    static float AsFloat(Set const& set)
    {
        float value = 0.0f;
        if (set.mBytes.size() >= 4)
            std::memcpy(&value, set.mBytes.data(), 4);
        return value;
    }

private:
    std::unique_ptr<std::atomic<float>[]> mFloats;
    uint32_t mFloatCount = 0;
    mutable std::mutex mMutex;
    std::vector<ParamValue> mInternal;
    mutable std::vector<float> mInternalFloatCopy;
    std::vector<Set> mSets;
    std::vector<Set> mSent;
};
using FakeValues = FakeProcessor;
}  // namespace enginetest
