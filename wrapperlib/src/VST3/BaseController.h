#pragma once
// The VST3 edit controller: the parameters as the host and the editor see them, the one write
// path of every value change, host state, the engine's feedback from the processor and the
// MIDI assignment configurations.

#include "FirstCtorLastDtor.h"
#include "IMidiAssignmentManager.h"
#include "IParamManager.h"
#include "Params/ControllerId.h"
#include "Params/IParamListener.h"
#include "Params/InternalParam.h"
#include "Params/ParamValue.h"
#include "Params/VstParam.h"
#include "Preset/PresetData.h"
#include "Preset/PresetManager.h"
#include "VST3/ControllerMidiLearn.h"
#include "VST3/ControllerPresetManager.h"
#include "VST3/ControllerUiWork.h"
#include "VelmaraProcessor/IParametersModifier.h"

#include <pluginterfaces/vst/ivstmidicontrollers.h>
#include <public.sdk/source/vst/vsteditcontroller.h>

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Velmara
{
namespace JucedWrapperLib
{
class IBaseView;
}

namespace WrapperLib
{
class BaseController : public Steinberg::Vst::EditControllerEx1,
                       public Steinberg::Vst::IMidiMapping,
                       public IParamManager,
                       public IMidiAssignmentManager,
                       public IParamListener,
                       public IParametersModifier,
                       public IPresetManagerController
{
public:
    // Reads the content file at the path into the descriptor registries (once per process);
    // false when it cannot. The default is the content file reader; null takes the registries
    // as they are (filled by the caller).
    using ContentReader = bool (*)(std::string const& path);
    static void SetContentReader(ContentReader reader);
    static bool ReadContentFile(std::string const& path);

    // Paths resolved through the resource folders from the module's name.
    BaseController();
    BaseController(std::string paramXml, std::string guiXml);
    ~BaseController() override;

    static Steinberg::FUnknown* createInstance(void* context);

    // FUnknown
    Steinberg::tresult PLUGIN_API queryInterface(Steinberg::TUID const iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override;
    Steinberg::uint32 PLUGIN_API release() override;

    // SDK controller
    Steinberg::tresult PLUGIN_API initialize(Steinberg::FUnknown* context) override;
    Steinberg::tresult PLUGIN_API terminate() override;
    Steinberg::tresult PLUGIN_API connect(Steinberg::Vst::IConnectionPoint* other) override;
    Steinberg::tresult PLUGIN_API disconnect(Steinberg::Vst::IConnectionPoint* other) override;
    Steinberg::tresult PLUGIN_API notify(Steinberg::Vst::IMessage* message) override;
    Steinberg::tresult PLUGIN_API setComponentState(Steinberg::IBStream* state) override;
    Steinberg::tresult PLUGIN_API setState(Steinberg::IBStream* state) override;
    Steinberg::tresult PLUGIN_API getState(Steinberg::IBStream* state) override;
    Steinberg::Vst::ParamValue PLUGIN_API getParamNormalized(Steinberg::Vst::ParamID id) override;
    Steinberg::tresult PLUGIN_API setParamNormalized(Steinberg::Vst::ParamID id,
                                                     Steinberg::Vst::ParamValue value) override;
    Steinberg::int32 PLUGIN_API getProgramListCount() override;
    Steinberg::tresult PLUGIN_API getProgramListInfo(Steinberg::int32 listIndex,
                                                     Steinberg::Vst::ProgramListInfo& info) override;
    Steinberg::tresult PLUGIN_API getProgramName(Steinberg::Vst::ProgramListID listId, Steinberg::int32 programIndex,
                                                 Steinberg::Vst::String128 name) override;

    // IParametersModifier
    float GetVstParameterValue(unsigned id) const override;
    void SetVstValue(unsigned id, float value, ControllerId cid) override;
    void GetInternalParamDataAndSize(unsigned id, unsigned& size, void const*& data) const override;
    bool SetInternalValue(unsigned id, unsigned size, void const* data, ControllerId cid) override;

    // IMidiMapping
    Steinberg::tresult PLUGIN_API getMidiControllerAssignment(Steinberg::int32 busIndex, Steinberg::int16 channel,
                                                              Steinberg::Vst::CtrlNumber midiControllerNumber,
                                                              Steinberg::Vst::ParamID& id) override;
    bool SelectBankViaCC(int controller, float value) const override;
    void ParamChangedNotification(uint32_t paramId, ParamValue const& value, ControllerId source) override;
    void SetLastSelectedParameterId(unsigned id, bool forget, void* component) override;

    // The write path of every value change.
    bool SetParamFromX(ControllerId cid, unsigned id, ParamValue const& value, bool unused) override;

    // Editor services (IParamManager and the SDK's editor operations).
    IMidiAssignmentManager* GetMidiAssignmentManager() override { return this; }
    Steinberg::tresult SetParamEditionStart(ControllerId cid, unsigned id) override;
    Steinberg::tresult SetParamEditionEnd(ControllerId cid, unsigned id) override;
    // 6, 8, 10, ... in registration order over the controller's life.
    ControllerId RegisterControllerAndGetId(unsigned id, GuiParamController* controller) override;
    void UnregisterController(unsigned id, GuiParamController* controller) override;
    ParamInterface* GetParamInterface(unsigned id) const override;
    void DoGuiReponseForParamEdit(unsigned id, void* component) override;
    void BeginGuiReponseForParamEdit(unsigned id, void* component) override;
    void EndGuiReponseForParamEdit(unsigned id, void* component) override;
    virtual void ShowParamMidiConfigDialog(unsigned id, void* component);
    virtual void HideParamMidiConfigDialog();
    Steinberg::IPlugView* PLUGIN_API createView(Steinberg::FIDString name) override;
    Steinberg::tresult PLUGIN_API openAboutBox(Steinberg::TBool onlyCheck) override;
    void editorAttached(Steinberg::Vst::EditorView* view) override;
    void editorRemoved(Steinberg::Vst::EditorView* view) override;
    void editorDestroyed(Steinberg::Vst::EditorView* view) override;
    // Every parameter's listeners told the current value (when a view is attached).
    void NotifyAllVstParameters();
    void NotifyAllInternalParams();
    JucedWrapperLib::IBaseView* GetPlugView() const { return mPlugView; }
    std::string const& GetGuiXmlPath() const { return mGUIXML; }

    // Controllers that started JUCE's GUI system and have not stopped it (UI thread only).
    static juce::Array<BaseController*> sActivePlugins;

    bool IsMIDIAssignModeOn() const override;
    void GetMIDICCAssigned(unsigned id, int& controller, int& channel) const override;
    void SetMIDICCRelative(bool relative, int controller, int channel) override;
    bool SetMIDICCAssigned(unsigned id, int controller, int channel) override;
    // The parameter the controller drives in the current configuration, else 0xFFFFFFFF.
    virtual unsigned GetMidiCCParamId(int controller, int channel) const;
    virtual bool CanMidiCcBeAssigned(int controller, int channel) const;
    // MIDI learn: a moving controller is assigned to the parameter selected for learning.
    virtual void MIDICCAssignmentParamChanged(int controller, int channel);

    virtual void UpdateAfterLibraryScan();
    virtual void UpdateAfterPresetChange() {}
    virtual bool SendInternalParameter(void const* data, unsigned size, unsigned id);
    virtual bool ApplyInternalParameter(void const* data, unsigned size, unsigned id);
    virtual Steinberg::Vst::ParameterContainer& getParameters() { return parameters; }

    BaseParameter* GetBaseParameter(unsigned id) const;
    // The same without the error record for a missing id.
    BaseParameter* FindBaseParameter(unsigned id) const;
    // The host parameter of an id; null for an internal id or one without a parameter.
    VstParam* FindVstParam(unsigned id) const { return id < mVstParams.size() ? mVstParams[id] : nullptr; }
    bool GetOptionalParamId(std::string const& name, unsigned& id) const override;
    std::string toStringVstParametersExceptMidiCC() const;

    // The preset manager; the default keeps only the current identity and the modified mark.
    void SetPresetManager(std::unique_ptr<IControllerPresetManager> manager);
    IControllerPresetManager* GetPresetManager() const { return mPresetManager.get(); }

    // True when a host parameter of this id exists and MIDI learn may assign it (not internal,
    // not a MIDI controller helper, declared MIDI-assignable).
    bool IsMidiAssignableParamId(int32_t id) const;

    // Applies the engine feedback kept from other threads (posted to the message thread by
    // notify, done at every UI entry point).
    void DrainEngineFeedback();
    // What the posted work does: the kept feedback, then an asked host restart.
    void RunPendingUiWork();
    ControllerUiWork const& UiWork() const { return mUiWork; }

    // Pauses made between host edits of a preset load (process-wide counts).
    struct ThrottleCounts
    {
        uint64_t mShortPauses = 0;
        uint64_t mLongPauses = 0;
    };
    static ThrottleCounts GetThrottleCounts();
    static void ResetThrottle();

    std::string const& GetParamXmlPath() const { return mParamXML; }

    OBJ_METHODS(BaseController, EditControllerEx1)

private:
    // The write path; `before`, when given, is the value the parameter held before the host's
    // SDK call stored the new one, and decides the modified mark.
    bool WriteParam(ControllerId cid, unsigned id, ParamValue const& value, ParamValue const* before);
    void CreateAndAddAllParameters();
    // Stores the configuration under the current name and tells the listeners and the host.
    void StoreAssignmentChange(MidiAssignmentConfig& config, unsigned paramId);
    void DeleteInternalParameters();
    bool ApplyArchive(Steinberg::IBStream* stream, JuceVelmaraLib::PresetData& preset, uint32_t selection);
    static void ThrottlePresetEdit();
    // At a UI entry point: the kept feedback, and an asked restart unless a value is being
    // delivered on this thread.
    void DrainUiWork();

    // First member: ends the logger, when this is the last instance, after all the others.
    CountedInstance mInstance{"Last Destructor BaseController"};
    std::string mParamXML;
    std::string mGUIXML;
    JucedWrapperLib::IBaseView* mPlugView = nullptr;
    uint32_t mNextControllerId = kControllerIdFirstGui;
    std::vector<std::unique_ptr<InternalParam>> mInternalParameters;
    // The host parameters by id (ids run 0..N-1), owned by the SDK's container: found without
    // its id map, which costs a walk of a 50,000-entry tree per value of a restored state.
    std::vector<VstParam*> mVstParams;
    std::map<std::string, unsigned> mOptionalParamIds;
    std::unique_ptr<IControllerPresetManager> mPresetManager;
    // The MIDI work of the host's value changes.
    ControllerMidiLearn mMidiLearn{*this};

    // Engine feedback and host restarts for the thread of the host's UI calls.
    ControllerUiWork mUiWork;
};

// Start and stop JUCE's GUI system for a controller: the first one starts it and installs the
// look-and-feel, the last one resets the default, destroys the look-and-feel and image
// registries and shuts the GUI system down.
void InitializeJuce(BaseController* controller);
void ShutdownJuce(BaseController* controller);
}  // namespace WrapperLib
}  // namespace Velmara
