#pragma once
// The plug-in's VST3 audio processor. It makes no sound itself: it reads the content file,
// keeps the processor-side copy of every parameter value, owns the engine host (engines,
// per-block driver, data manager with its rings and worker), queues value changes from the
// controller, the host state and the default preset for the engine, and sends the engine's
// feedback to the controller as messages.
//
// Threads: the host's UI thread (creation, initialize, set-up, state, notify, terminate),
// the host's audio thread (process: no lock, no allocation, no record) and the data
// manager's worker (engine outputs into the stores and on to the controller).

#include "FirstCtorLastDtor.h"
#include "Params/InternalParamValues.h"
#include "VelmaraProcessor/ProcessDataManager.h"

#include "vst3/AudioEffect.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Velmara
{
namespace JuceVelmaraLib
{
struct PresetData;
}

namespace WrapperLib
{
class PlugInsManager;
class PlugInsMixer;

class BaseProcessor : public Steinberg::Vst::AudioEffect, public IBlockExchangeProcessor
{
public:
    // Where a processor finds its files: by default the content and layout files named
    // after the running module in the resource folders, and the engine libraries in the
    // plug-in's own folders.
    struct Files
    {
        std::string mParamXML;
        std::string mGUIXML;
        std::vector<std::string> mEngineFolders; // empty: the default folders
    };

    // Selection of the parameters kept in the processor's host state: saved in state and
    // transmitted to the processor, on save and on restore alike.
    static constexpr uint32_t kStateSelection = 0x09;

    BaseProcessor();
    explicit BaseProcessor(Files const& files);
    ~BaseProcessor() override;

    // Registered with the factory: the new processor's IAudioProcessor face, or null.
    static Steinberg::FUnknown* createInstance(void* context);

    // IComponent / IPluginBase
    Steinberg::tresult PLUGIN_API initialize(Steinberg::FUnknown* context) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API terminate() SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API setActive(Steinberg::TBool state) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API setState(Steinberg::IBStream* state) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API getState(Steinberg::IBStream* state) SMTG_OVERRIDE;

    // IConnectionPoint: the peer is guarded, the worker sends to it.
    Steinberg::tresult PLUGIN_API connect(Steinberg::Vst::IConnectionPoint* other) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API disconnect(Steinberg::Vst::IConnectionPoint* other) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API notify(Steinberg::Vst::IMessage* message) SMTG_OVERRIDE;

    // IAudioProcessor
    Steinberg::tresult PLUGIN_API setBusArrangements(Steinberg::Vst::SpeakerArrangement* inputs,
                                                     Steinberg::int32 numIns,
                                                     Steinberg::Vst::SpeakerArrangement* outputs,
                                                     Steinberg::int32 numOuts) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API setupProcessing(Steinberg::Vst::ProcessSetup& setup) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API setProcessing(Steinberg::TBool state) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API process(Steinberg::Vst::ProcessData& data) SMTG_OVERRIDE;

    // IParametersModifier
    float GetVstParameterValue(unsigned id) const override;
    void SetVstValue(unsigned id, float value, ControllerId cid) override;
    // The data pointer stays valid until the calling thread's next call.
    void GetInternalParamDataAndSize(unsigned id, unsigned& size, void const*& data) const override;
    bool SetInternalValue(unsigned id, unsigned size, void const* data, ControllerId cid) override;

    // One internal value to the controller (the data manager's worker).
    bool SendInternalParameter(void const* data, unsigned size, unsigned id) override;
    bool FindAudioThreadValueCell(unsigned id, std::atomic<float>*& cell) override;
    // Stores an internal value without passing it to the engine; false when the id is not
    // internal or the size is not the parameter's.
    virtual bool ApplyInternalParameter(void const* data, unsigned size, unsigned id);
    // One block of audio (the engine's, or silence).
    virtual void DoProcessing(Steinberg::Vst::ProcessData& data);
    // Sets the silence flags of every channel whose samples are all below the threshold.
    virtual void CheckSilence(Steinberg::Vst::ProcessData& data);

    // The engine host, for tests and diagnostics (null outside initialize..terminate).
    ProcessDataManager* GetProcessDataManager() const { return mProcessDataManager.get(); }
    PlugInsManager* GetPlugInsManager() const { return mPlugInsManager.get(); }
    PlugInsMixer* GetPlugInsMixer() const { return mPlugInsMixer.get(); }
    std::string const& GetParamXML() const { return mParamXML; }
    std::string const& GetGUIXML() const { return mGUIXML; }

    OBJ_METHODS(BaseProcessor, AudioEffect)

private:
    bool AllocateAndInitParameters();
    void ApplyDefaultPreset();
    void ReleaseEngineHost();

    // First member: ends the logger, when this is the last instance, after all the others.
    CountedInstance mInstance{"Last Destructor BaseProcessor"};
    uint32_t mNbVstParams = 0;
    std::unique_ptr<std::atomic<float>[]> mVstParamValues;
    InternalParamValues mInternalParamValues;
    // Internal values are written by the UI thread and the worker, never by the audio thread.
    mutable std::mutex mInternalMutex;
    std::unique_ptr<PlugInsMixer> mPlugInsMixer;
    std::unique_ptr<PlugInsManager> mPlugInsManager;
    std::unique_ptr<ProcessDataManager> mProcessDataManager;
    std::string mParamXML;
    std::string mGUIXML;
    std::vector<std::string> mEngineFolders;
    // Guards the peer against connect/disconnect while the worker sends.
    mutable std::mutex mPeerMutex;
};
}  // namespace WrapperLib
}  // namespace Velmara
