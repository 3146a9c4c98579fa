/*
 * Runs the processor side of the plug-in between the VST3 host and the engine. initialize reads
 * the content file, fills the value stores, applies the default preset and only then builds the
 * engine host, while terminate takes these down in the opposite direction. Values from the
 * controller arrive through notify and are stored before they are queued for the engine; process
 * hands each audio block to the mixer. The VST values are atomics the audio thread can reach
 * without a lock, the internal values sit behind mInternalMutex, and mPeerMutex covers the
 * connection to the controller. Calls from the host are mostly wrapped so that exceptions become
 * result codes.
 */
#include "VST3/BaseProcessor.h"

#include "Log.h"
#include "PathUtils.h"
#include "Params/InternalParamIds.h"
#include "Preset/DefaultPreset.h"
#include "Preset/PresetData.h"
#include "Preset/PresetManager.h"
#include "Resources.h"
#include "VST3/ModuleFiles.h"
#include "VST3/PluginIds.h"
#include "VST3/PresetStream.h"
#include "VST3/SteinbergMessageHelper.h"
#include "VelmaraProcessor/ContentLoader.h"
#include "VelmaraProcessor/ParameterDescriptors.h"
#include "VelmaraProcessor/PlugInsManager.h"
#include "VelmaraProcessor/PlugInsMixer.h"
#include "GuardedCall.h"
#include "WrapperLog.h"

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/base/ustring.h>

#include <cmath>
#include <cstring>
#include <exception>
#include <limits>

namespace Velmara
{
namespace WrapperLib
{
using JuceVelmaraLib::PresetData;
using Steinberg::kResultFalse;
using Steinberg::kResultOk;
using Steinberg::tresult;
namespace Vst = Steinberg::Vst;

namespace
{
constexpr char const* kDebugStateFile = "debug_lastprocessorstate.bin";

// Silence threshold of one sample (about -77.6 dB).
constexpr double kSilenceThreshold = 0.000132184039;
}  // namespace

// ---- creation ----

BaseProcessor::BaseProcessor()
{
    VLOG_DEBUG("init", "In : ", WRAPPER_LOCATION("BaseProcessor"));
    setControllerClass(kControllerUID);
    // Only this constructor looks the two files up; the other takes them from the caller.
    // mEngineFolders stays empty here, which makes initialize leave the library folders of the
    // engine manager at their defaults.
    ResolveModuleFiles(mParamXML, mGUIXML);
    VLOG_DEBUG("init", "Out : ", WRAPPER_LOCATION("BaseProcessor"));
}

BaseProcessor::BaseProcessor(Files const& files)
    : mParamXML(files.mParamXML), mGUIXML(files.mGUIXML), mEngineFolders(files.mEngineFolders)
{
    VLOG_DEBUG("init", "In : ", WRAPPER_LOCATION("BaseProcessor"));
    setControllerClass(kControllerUID);
    VLOG_DEBUG("init", "Out : ", WRAPPER_LOCATION("BaseProcessor"));
}

BaseProcessor::~BaseProcessor()
{
    VLOG_DEBUG("exit", "In : ", WRAPPER_LOCATION("~BaseProcessor"), "instances ", FirstCtorLastDtor::Count());
    // With the flag clear, SetVstValue and SetInternalValue still store but no longer queue
    // anything, so no new work is started for an engine host that is about to go.
    SetInitialized(false);
    // The worker goes first: it must not reach the value stores once they are gone.
    ReleaseEngineHost();
    CSingleton<CLog>::getInstance()->StopWorkingThread();
    // mInstance, released last, ends the logger when this was the last instance.
}

Steinberg::FUnknown* BaseProcessor::createInstance(void*)
{
    // An exception from the logger set-up or the constructor ends here and the host gets a null
    // pointer, since nothing may be thrown through the factory's C-style interface.
    return GuardedCall(
        nullptr,
        [] {
            std::string conf;
            // The log configuration is loaded before the first record is written, so the settings
            // already apply to the creation of this instance.
            if (Resources::getInstance()->GetAbsolutePath("log.conf", conf))
                CSingleton<CLog>::getInstance()->reloadConf(conf);
            VLOG_DEBUG("init", "In : ", WRAPPER_LOCATION("createInstance"));
            // The class inherits FUnknown along several paths, so a direct conversion would be
            // ambiguous; the cast picks the IAudioProcessor path. The object starts with one
            // reference, which passes to the caller.
            return static_cast<Vst::IAudioProcessor*>(new BaseProcessor());
        },
        [](char const*) { VLOG_ERROR("parameters", "could not create instance of processor\n"); });
}

// ---- initialisation and termination ----

tresult PLUGIN_API BaseProcessor::initialize(Steinberg::FUnknown* context)
{
    VLOG_DEBUG("init", "In : ", WRAPPER_LOCATION("initialize"));
    tresult const result = AudioEffect::initialize(context);
    if (result != kResultOk)
    {
        VLOG_ERROR("init", "AudioEffect::initialize failed ", result);
        return result;
    }
    addAudioOutput(STR16("Stereo Out"), Vst::SpeakerArr::kStereo, Vst::kMain, Vst::BusInfo::kDefaultActive);
    addEventInput(STR16("Midi In"), 0, Vst::kMain, Vst::BusInfo::kDefaultActive);

    // Both flags live outside the lambda because its result says only whether the host was built.
    // An engine that does not load is reported by the last line of the method, after everything
    // has been set up.
    bool engineInit = false;
    bool engineLoaded = false;
    auto const built = [&]() -> tresult {
        ContentLoader loader;
        // Only kReadFailed stops the start-up; any other answer of the loader lets it go on.
        if (loader.CheckAndGetContent(mParamXML) == MultiThreadLoader::kReadFailed)
        {
            VLOG_ERROR("init", "content file could not be read: ", mParamXML);
            return kResultFalse;
        }
        Resources& resources = *Resources::getInstance();
        // The resources object is a singleton shared by the instances in the process, so a folder
        // that is already set is kept. Only an empty one is replaced, by the folder of this
        // processor's content file.
        if (resources.GetResourcesFolder().empty())
        {
            std::string const folder = GetFolder(mParamXML);
            VLOG_NOTICE("description", "Processor : Set Resources Folder to : ", folder);
            resources.SetResourcesFolder(folder);
        }
        // The order matters from here on: the stores must exist before the preset writes into
        // them, and both come before the engine host, whose SetUp receives this processor and may
        // ask it for values.
        if (!AllocateAndInitParameters())
            return kResultFalse;
        ApplyDefaultPreset();

        // Drops an engine host left by an earlier initialize that was not followed by terminate,
        // so its worker is gone before a new one is made.
        ReleaseEngineHost();
        mPlugInsManager.reset(new PlugInsManager());
        if (!mEngineFolders.empty())
            mPlugInsManager->SetLibraryFolders(mEngineFolders);
        mPlugInsMixer.reset(new PlugInsMixer());
        mProcessDataManager.reset(new ProcessDataManager());

        engineInit = mPlugInsManager->Init(this);
        engineLoaded = mPlugInsManager->LoadPlugIns();

        mProcessDataManager->SetUp(this);
        if (!mPlugInsMixer->HasManagers())
            mPlugInsMixer->SetManagers(mPlugInsManager.get(), mProcessDataManager.get());
        // Set last: from here on a stored value is also pushed to the engine, which needs the
        // plug-ins manager and the data manager in place.
        SetInitialized(true);
        return kResultOk;
    };
    if (GuardedCall(kResultFalse, built, [](char const* what) {
            WRAPPER_FAILED_CHECK_TEXT(false, "false", "internal", what ? what : "unknown exception in initialize");
        }) != kResultOk)
        return kResultFalse;
    VLOG_DEBUG("init", "Out : ", WRAPPER_LOCATION("initialize"));
    return engineInit && engineLoaded ? kResultOk : kResultFalse;
}

bool BaseProcessor::AllocateAndInitParameters()
{
    {
        // Safe to run again without terminate in between: a ready internal store and an existing
        // VST array are both kept with their current values. The lock is held for the internal
        // store only, because the VST array is published by the move at the end.
        std::lock_guard<std::mutex> lock(mInternalMutex);
        if (!mInternalParamValues.IsReady() && !mInternalParamValues.Init())
            return false;
    }
    if (mVstParamValues)
        return true;
    ParameterDescriptors const& params = *ParameterDescriptors::getInstance();
    uint32_t const count = params.VstParamCount();
    // Built in a local pointer, so an exception in the loop leaves mVstParamValues null and the
    // next call starts afresh. With no parameters one spare cell is allocated, but mNbVstParams is
    // 0 and every id is then out of range.
    std::unique_ptr<std::atomic<float>[]> values(new std::atomic<float>[count ? count : 1]);
    for (uint32_t id = 0; id < count; ++id)
    {
        // Every cell must be stored to, because a new array of atomics is not guaranteed to hold a
        // defined value before C++20.
        ParameterDescriptor const& descriptor = params.VstParamDescriptors()[id];
        if (!descriptor.mDefaultValue.IsFloat())
            WRAPPER_FAILED_CHECK_TEXT(false, "false", "internal", "type is wrong");
        // The start value the controller gives the host too.
        values[id].store(descriptor.HostStartValue(), std::memory_order_relaxed);
    }
    mVstParamValues = std::move(values);
    mNbVstParams = count;
    return true;
}

void BaseProcessor::ApplyDefaultPreset()
{
    // Runs while the initialised flag is clear: the values are stored, nothing is queued. A
    // missing attribute or a multi-linked default preset throws to initialize.
    std::string const resources = Resources::getInstance()->GetResourcesFolder();
    InitFromPreset(*this, mGUIXML, GetFolder(resources) + "/preset/Factory");
}

void BaseProcessor::ReleaseEngineHost()
{
    // Reverse order of creation. The data manager goes first since its worker uses the other
    // parts, then the mixer, which was given plain pointers to both managers, and the plug-ins
    // manager last. Calling it with nothing built does nothing, so the destructor may follow
    // terminate.
    mProcessDataManager.reset();
    mPlugInsMixer.reset();
    mPlugInsManager.reset();
}

tresult PLUGIN_API BaseProcessor::terminate()
{
    VLOG_DEBUG("exit", "In : ", WRAPPER_LOCATION("terminate"));
    // isInitialized belongs to the base and is not the IsInitialized flag tested by the value
    // setters; the two names differ only in the first letter.
    if (!isInitialized())
        return AudioEffect::terminate(); // refused by the base
    auto const body = [this] {
        SetInitialized(false);
        // Done before either mutex is taken. The worker may be waiting for mInternalMutex to store
        // a value or for mPeerMutex to send one; holding a lock while waiting for the worker to
        // end would block both threads for good.
        ReleaseEngineHost();
        {
            std::lock_guard<std::mutex> lock(mInternalMutex);
            mInternalParamValues.Terminate();
        }
        // The count goes to 0 before the array is freed, so a later read or write finds its id out
        // of range and GetVstParameterValue answers 0.
        mNbVstParams = 0;
        mVstParamValues.reset();
        tresult result = kResultFalse;
        {
            // The base's terminate drops the connection to the peer, which is the same state that
            // connect and disconnect change under this lock.
            std::lock_guard<std::mutex> lock(mPeerMutex);
            result = AudioEffect::terminate();
        }
        VLOG_DEBUG("exit", "Out : ", WRAPPER_LOCATION("terminate"));
        return result;
    };
    return GuardedCall(kResultFalse, body, [](char const* what) {
        if (what)
            VLOG_ERROR("exit", "exception in terminate: ", what);
        else
            VLOG_ERROR("exit", "exception in terminate");
    });
}

tresult PLUGIN_API BaseProcessor::setActive(Steinberg::TBool state)
{
    return AudioEffect::setActive(state);
}

// ---- processing ----

tresult PLUGIN_API BaseProcessor::setBusArrangements(Vst::SpeakerArrangement* inputs, Steinberg::int32 numIns,
                                                     Vst::SpeakerArrangement* outputs, Steinberg::int32 numOuts)
{
    // Accepts stereo only. A positive count with a null array is refused, a count of zero passes,
    // and only the first arrangement on each side is looked at. The method merely answers the
    // host: it stores nothing and leaves the buses as initialize declared them.
    if (numIns > 0 && (!inputs || Vst::SpeakerArr::getChannelCount(inputs[0]) != 2))
        return kResultFalse;
    if (numOuts > 0 && (!outputs || Vst::SpeakerArr::getChannelCount(outputs[0]) != 2))
        return kResultFalse;
    return kResultOk;
}

tresult PLUGIN_API BaseProcessor::setupProcessing(Vst::ProcessSetup& setup)
{
    VLOG_NOTICE("init", "In : ", WRAPPER_LOCATION("setupProcessing"));
    tresult const result = AudioEffect::setupProcessing(setup);
    if (result != kResultOk)
        VLOG_ERROR("init", "AudioEffect::setupProcessing failed ");
    // The mixer exists only after initialize. It gets the sample rate whatever the base answered,
    // and the host receives the base's answer.
    if (mPlugInsMixer)
        mPlugInsMixer->SetSampleRate(static_cast<float>(setup.sampleRate));
    else
        VLOG_ERROR("init", "No plugin mixer at this stage ");
    return result;
}

tresult PLUGIN_API BaseProcessor::setProcessing(Steinberg::TBool state)
{
    // The base's own version answers kNotImplemented by default, so its result is dropped and the
    // host is told that the call succeeded.
    AudioEffect::setProcessing(state);
    return kResultOk;
}

tresult PLUGIN_API BaseProcessor::process(Vst::ProcessData& data)
{
    // Hosts may call process without samples just to deliver parameter changes. Such a call
    // returns before DoProcessing, so no output buffer is touched.
    if (data.numSamples <= 0)
    {
        // A flush: the host's changes are stored and kept for the next block.
        if (data.inputParameterChanges && mPlugInsMixer)
            mPlugInsMixer->Flush(data);
        return kResultOk;
    }
    try
    {
        DoProcessing(data);
        return kResultOk;
    }
    catch (...)
    {
        // Writing a record can throw as well, so each attempt has its own handler and the last one
        // swallows everything. An exception that left this method would go through the host's
        // audio callback.
        try
        {
            WRAPPER_FAILED_CHECK_TEXT(false, "false", "internal", "Unknown error in BaseProcessr process");
        }
        catch (...)
        {
            try
            {
                VLOG_ERROR("internal", "Unknown error in BaseProcessr process");
            }
            catch (...)
            {
            }
        }
    }
    return kResultFalse;
}

void BaseProcessor::DoProcessing(Vst::ProcessData& data)
{
    // Before initialize and after terminate there is no mixer, and the outputs are cleared so the
    // host does not play whatever the buffers held.
    if (mPlugInsMixer)
        mPlugInsMixer->Process(data);
    else
        PlugInsMixer::ZeroOutputs(data);
}

void BaseProcessor::CheckSilence(Vst::ProcessData& data)
{
    if (!data.outputs)
        return;
    for (Steinberg::int32 b = 0; b < data.numOutputs; ++b)
    {
        Vst::AudioBusBuffers& bus = data.outputs[b];
        // Flags are cleared first for every bus, so an inactive bus is left with none set. An
        // index without a declared bus gives a null pointer and is still examined.
        bus.silenceFlags = 0;
        Vst::AudioBus* declared = getAudioOutput(b);
        if (declared && !declared->isActive())
            continue;
        // The flags are a 64-bit mask with one bit per channel, so a shift by 64 or more would be
        // undefined; further channels get no flag.
        for (Steinberg::int32 c = 0; c < bus.numChannels && c < 64; ++c)
        {
            bool silent = true;
            float const* samples = bus.channelBuffers32 ? bus.channelBuffers32[c] : nullptr;
            // Looks at every tenth sample and stops at the first one above the threshold: a block
            // of 64 samples is judged by the seven at 0, 10, up to 60. A channel without a buffer
            // skips the loop and counts as silent.
            for (Steinberg::int32 s = 0; samples && s < data.numSamples && silent; s += 10)
                silent = std::fabs(static_cast<double>(samples[s])) <= kSilenceThreshold;
            // Channel c owns bit c: a stereo bus with both channels silent ends with the mask 3,
            // one with only the right channel silent with 2.
            if (data.numSamples < 1 || silent)
                bus.silenceFlags |= uint64_t(1) << c;
        }
    }
}

// ---- values ----

float BaseProcessor::GetVstParameterValue(unsigned id) const
{
    // An unknown id, or a call outside initialize and terminate, gives 0, which the caller cannot
    // tell from a stored 0.
    if (id < mNbVstParams && mVstParamValues)
        return mVstParamValues[id].load(std::memory_order_relaxed);
    return 0.0f;
}

void BaseProcessor::SetVstValue(unsigned id, float value, ControllerId cid)
{
    // The audio thread writes no record: the block exchange counts what it could not use.
    bool const audio = cid == kControllerIdAudioThread;
    ParameterDescriptors const& params = *ParameterDescriptors::getInstance();
    // An id inside the range may still belong to a descriptor that was never filled in, recognised
    // by its empty name. It is refused like an id out of range, only with its own record.
    if (id < params.VstParamCount() && params.VstParamDescriptors()[id].mName.empty())
    {
        if (!audio)
            VLOG_ERROR("parameters", "descriptor is not initialized ", id);
        return;
    }
    if (id >= params.VstParamCount() || id >= mNbVstParams || !mVstParamValues)
    {
        if (!audio)
            VLOG_ERROR("parameters", "bad paramid ", id);
        return;
    }
    // Relaxed order is enough, because each value stands alone and no other data is published
    // through it.
    mVstParamValues[id].store(value, std::memory_order_relaxed);
    // Values from the audio thread come from the engine itself, so pushing them back would send
    // them in a circle. While the flag is clear, as during the default preset, storing is all that
    // happens.
    if (audio || !IsInitialized())
        return;
    if (mPlugInsManager && mProcessDataManager)
    {
        if (!mProcessDataManager->PushParamDataFromProcessorNotify(id, &value, sizeof(float), *mPlugInsManager))
            VLOG_ERROR("parameters", "Processor: could not process vst paramdata (id:", id, ")");
    }
    else
    {
        VLOG_ERROR("parameters", "Processor: could not process vst paramdata (id:", id,
                   ") PluginManager or ProcessDataMgr not initialized");
    }
}

bool BaseProcessor::FindAudioThreadValueCell(unsigned id, std::atomic<float>*& cell)
{
    // The cell SetVstValue stores into.
    ParameterDescriptors const& params = *ParameterDescriptors::getInstance();
    // Applies the same tests as SetVstValue, so a null cell means that a store to this id would be
    // refused. The result is true even then. The pointer is good only until terminate frees the
    // array.
    bool const known = id < params.VstParamCount() && !params.VstParamDescriptors()[id].mName.empty();
    cell = known && id < mNbVstParams && mVstParamValues ? &mVstParamValues[id] : nullptr;
    return true;
}

void BaseProcessor::GetInternalParamDataAndSize(unsigned id, unsigned& size, void const*& data) const
{
    // A copy per thread: the value may change under the caller once the lock is gone.
    thread_local std::vector<uint8_t> tCopy;
    std::lock_guard<std::mutex> lock(mInternalMutex);
    // The getter of the store is not const, hence the cast. An id without a value gives size 0 and
    // a null pointer.
    ParamValue const* value = mInternalParamValues.IsReady()
                                  ? const_cast<InternalParamValues&>(mInternalParamValues).GetInternalParamValueData(id)
                                  : nullptr;
    if (!value)
    {
        size = 0;
        data = nullptr;
        return;
    }
    // A float is handed out as its raw bytes, so the caller treats both kinds of value alike.
    if (value->IsFloat())
    {
        float const f = value->GetFloat();
        tCopy.resize(sizeof(float));
        std::memcpy(tCopy.data(), &f, sizeof(float));
        size = sizeof(float);
        data = tCopy.data();
    }
    else if (value->GetType() == Processor::ParamInfo::kData)
    {
        size_t const bytes = static_cast<size_t>(value->GetDataSize());
        // At least one byte is kept, so an empty data value returns size 0 with a non-null pointer
        // and differs from a missing value, whose pointer is null. The copy is shared by all
        // processors used on the same thread.
        tCopy.resize(bytes ? bytes : 1);
        if (bytes && value->GetData())
            std::memcpy(tCopy.data(), value->GetData(), bytes);
        size = static_cast<unsigned>(bytes);
        data = tCopy.data();
    }
    else
    {
        VLOG_ERROR("internal", "type is wrong");
    }
}

bool BaseProcessor::SetInternalValue(unsigned id, unsigned size, void const* data, ControllerId cid)
{
    if (!InternalParamIds::IsInternalParam(id))
    {
        VLOG_ERROR("parameters", "Not an internal param : id=", id);
        return false;
    }
    ParameterDescriptors const& params = *ParameterDescriptors::getInstance();
    ParameterDescriptor const& descriptor = params.GetDescriptor(id);
    if (descriptor.mName.empty())
    {
        VLOG_ERROR("parameters", "descriptor is not initialized");
        return false;
    }
    // The default value's size is the upper limit: shorter data passes this test, whereas
    // ApplyInternalParameter asks for exactly the same size.
    if (descriptor.mDefaultValue.GetDataSize() < size)
    {
        VLOG_ERROR("parameters", " desc size shorter than param size received ", WRAPPER_VAR("inByteSize", size),
                   WRAPPER_VAR("desc.mData.GetDataSize()", descriptor.mDefaultValue.GetDataSize()),
                   WRAPPER_VAR("inParamId", id));
        return false;
    }
    if (InternalParamIds::InternalIndex(id) >= params.InternalParamCount())
    {
        VLOG_ERROR("parameters", "bad paramid ", WRAPPER_VAR("inParamId", id));
        return false;
    }
    if (!data)
    {
        VLOG_ERROR("parameters", "no data for internal param ", descriptor.mName);
        return false;
    }
    bool stored = false;
    {
        // The lock covers the store alone and is released before the push, so the engine's queue
        // is never entered with it held.
        std::lock_guard<std::mutex> lock(mInternalMutex);
        if (mInternalParamValues.IsReady())
            stored = mInternalParamValues.SetInternalParamValueData(id, size, data);
    }
    // A value that was not stored is not passed on either. The engine's own outputs are not
    // passed back to it.
    if (!stored)
        return false;
    if (cid == kControllerIdAudioThread)
        return true;
    // The value has been stored at this point; false says only that it did not reach the engine.
    if (!IsInitialized())
        return false;
    if (mPlugInsManager && mProcessDataManager)
        return mProcessDataManager->PushParamDataFromProcessorNotify(id, data, size, *mPlugInsManager);
    VLOG_ERROR("parameters", "Processor: could not process internal paramdata (id:", id,
               ") PluginManager or ProcessDataMgr not initialized");
    return false;
}

bool BaseProcessor::ApplyInternalParameter(void const* data, unsigned size, unsigned id)
{
    if (!InternalParamIds::IsInternalParam(id) || !data)
        return false;
    ParameterDescriptors const& params = *ParameterDescriptors::getInstance();
    if (InternalParamIds::InternalIndex(id) >= params.InternalParamCount())
        return false;
    ParameterDescriptor const& descriptor = params.GetDescriptor(id);
    if (descriptor.mName.empty() || descriptor.mDefaultValue.GetDataSize() != size)
        return false;
    // Nothing is queued and no record is written on this path; the caller learns of a refusal only
    // from the result.
    std::lock_guard<std::mutex> lock(mInternalMutex);
    return mInternalParamValues.IsReady() && mInternalParamValues.SetInternalParamValueData(id, size, data);
}

// ---- messages ----

tresult PLUGIN_API BaseProcessor::connect(Vst::IConnectionPoint* other)
{
    std::lock_guard<std::mutex> lock(mPeerMutex);
    return AudioEffect::connect(other);
}

tresult PLUGIN_API BaseProcessor::disconnect(Vst::IConnectionPoint* other)
{
    std::lock_guard<std::mutex> lock(mPeerMutex);
    return AudioEffect::disconnect(other);
}

tresult PLUGIN_API BaseProcessor::notify(Vst::IMessage* message)
{
    if (!message)
    {
        VLOG_ERROR("message", "input message ptr is null");
        return kResultFalse;
    }
    auto const body = [this, message]() -> tresult {
        unsigned id = 0;
        // Every message is decoded: one of another kind is recorded as such and left to the SDK.
        tresult result = kResultFalse;
        void const* data = nullptr;
        unsigned long size = 0;
        if (SteinbergMessageHelper::SteinbergMessageToParamData(*message, id, data, size))
        {
            ParameterDescriptor const& descriptor = ParameterDescriptors::getInstance()->GetDescriptor(id);
            // Only a value the engine takes may come this way.
            bool const toEngine = InternalParamIds::IsInternalParam(id) && !descriptor.mName.empty() &&
                                  (descriptor.mFlags & kTransmittedToProcessor) != 0;
            if (!toEngine)
            {
                VLOG_ERROR("message", "message refused, parameter not transmitted to the processor (id:", id,
                           ", name:", descriptor.mName, ")");
            }
            else if (size <= std::numeric_limits<unsigned>::max() &&
                     SetInternalValue(id, static_cast<unsigned>(size), data, kControllerIdInternal))
            {
                result = kResultOk;
            }
            else
            {
                VLOG_ERROR("message", "could not process the paramdata (id:", id, ", name:", descriptor.mName, ")");
                result = AudioEffect::notify(message);
            }
        }
        else
        {
            // Not a parameter message, so the base may deal with it. A result other than kResultOk
            // is recorded below with the id still 0.
            result = AudioEffect::notify(message);
        }
        // The message belongs to its sender (or to the host's copy): not released here.
        if (result != kResultOk)
            WRAPPER_FAILED_CHECK_TEXT(false, "res == Steinberg::kResultOk", "message", "could not convert message",
                                      WRAPPER_VAR("paramid", id),
                                      WRAPPER_VAR("InternalParamIds::GetParamIndex(paramid)",
                                                  InternalParamIds::InternalIndex(id)));
        return result;
    };
    return GuardedCall(kResultFalse, body, [](char const*) { VLOG_ERROR("message", "exception in notify"); });
}

bool BaseProcessor::SendInternalParameter(void const* data, unsigned size, unsigned id)
{
    SteinbergMessageHelper::SendResult result = SteinbergMessageHelper::SendResult::kNotSent;
    {
        // The lock lasts for the whole send, so the host cannot disconnect the controller halfway
        // through. The records below are written after it is released, which keeps connect and
        // disconnect from waiting on the logger.
        std::lock_guard<std::mutex> lock(mPeerMutex);
        result = SteinbergMessageHelper::SendParamData(*this, id, data, size);
    }
    if (result == SteinbergMessageHelper::SendResult::kOk)
        return true;
    uint32_t const index = InternalParamIds::InternalIndex(id);
    std::string const& name = ParameterDescriptors::getInstance()->GetDescriptor(id).mName;
    switch (result)
    {
    case SteinbergMessageHelper::SendResult::kNotAllocated:
        VLOG_ERROR("message", "BP::could not allocate message - idx = ", index, " name : ", name);
        break;
    case SteinbergMessageHelper::SendResult::kNotEncoded:
        VLOG_ERROR("message", "BP::could not process message to steinberg message - idx = ", index, " name : ", name);
        break;
    default:
        VLOG_ERROR("message", "BP::could not send message to the controller - idx = ", index, " name : ", name);
        break;
    }
    return false;
}

// ---- host state ----

tresult PLUGIN_API BaseProcessor::getState(Steinberg::IBStream* state)
{
    VLOG_INFO("state", "In : ", WRAPPER_LOCATION("getState"));
    auto const body = [this, state]() -> tresult {
        if (!state)
        {
            VLOG_ERROR("state", "getState without a stream");
            return kResultFalse;
        }
        // The values are gathered into a preset first and written afterwards, so the stream
        // receives nothing if gathering them throws.
        PresetData const preset = LoadStateParametersIntoPreset(*this, kStateSelection);
        if (!WriteHostState(*state, preset, kDebugStateFile))
            return kResultFalse;
        VLOG_INFO("state", "Out : ", WRAPPER_LOCATION("getState"));
        return kResultOk;
    };
    return GuardedCall(kResultFalse, body, [](char const* what) {
        WRAPPER_FAILED_CHECK_TEXT(false, "false", "state", what ? what : "unknown exception in getState");
    });
}

tresult PLUGIN_API BaseProcessor::setState(Steinberg::IBStream* state)
{
    VLOG_DEBUG("state", "In : ", WRAPPER_LOCATION("setState"));
    // Restoring from no stream counts as success with nothing to do, while getState treats a
    // missing stream as a failure.
    if (!state)
        return kResultOk;
    auto const body = [this, state]() -> tresult {
        if (!HasStateBytes(*state))
            return kResultOk; // nothing stored: nothing changes
        // The whole archive is read before any value changes: a corrupt state changes nothing.
        PresetData preset;
        preset << *state;
        // Uses the same selection as getState, so exactly the kinds of parameter that were saved
        // are taken back. The values go through this processor's setters and are queued for the
        // engine if it is initialised.
        bool const applied = LoadStateParametersFromPreset(*this, preset, kStateSelection);
        VLOG_DEBUG("state", "Out : ", WRAPPER_LOCATION("setState"));
        return applied ? kResultOk : kResultFalse;
    };
    return GuardedCall(kResultFalse, body, [](char const* what) {
        if (what)
            WRAPPER_FAILED_CHECK_TEXT(false, "false", "state", "processor state refused: ", what);
        else
            WRAPPER_FAILED_CHECK_TEXT(false, "false", "state", "processor state refused");
    });
}
}  // namespace WrapperLib
}  // namespace Velmara
