/*
 * Implements the controller side of a VST3 plug-in: it builds parameter objects from the shared
 * descriptor registry and moves their values between host, processor, presets and MIDI. Checked
 * writes meet in WriteParam, which marks the preset as modified, stores the value and then
 * forwards it to the host or the processor. Engine feedback takes another path: notify applies it
 * at once on the UI thread or leaves it in mUiWork, and later host calls drain it into
 * ApplyInternalParameter. Writes are forwarded only after initialize has finished, and terminate
 * drops what depends on the parameters before the SDK releases them.
 */
#include "VST3/BaseController.h"

#include "IBaseView.h"

#include "Log.h"
#include "PathUtils.h"
#include "Preset/ControllerBoundPresetManager.h"
#include "Preset/DefaultPreset.h"
#include "Resources.h"
#include "Params/InternalParamIds.h"
#include "VST3/EditorHost.h"
#include "VST3/ModuleFiles.h"
#include "VST3/PresetStream.h"
#include "VST3/SteinbergMessageHelper.h"
#include "VelmaraProcessor/ContentLoader.h"
#include "VelmaraProcessor/ParameterDescriptors.h"
#include "GuardedCall.h"
#include "WrapperLog.h"

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/base/ustring.h>

#include <boost/filesystem.hpp>

#include <algorithm>
#include <chrono>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

using namespace Steinberg;

namespace Velmara
{
namespace WrapperLib
{
namespace
{
// A parameter value from raw bytes: a float for a float parameter, else the bytes zero-padded
// to `size`.
bool ValueFromBytes(ParameterDescriptor const& descriptor, void const* data, uint32_t size, ParamValue& value)
{
    // For a float, bytes beyond the first four are ignored and fewer than four are refused,
    // leaving `value` untouched.
    if (descriptor.mDefaultValue.IsFloat())
    {
        if (size < sizeof(float))
            return false;
        float number = 0.0f;
        // Copied byte by byte because message or preset data need not be aligned for a float.
        std::memcpy(&number, data, sizeof(float));
        value.SetFloat(number);
        return true;
    }
    value = ParamValue::ZeroedData(size);
    // Size 0 succeeds without looking at `data`, so a null pointer is fine for an empty value.
    return size == 0 || value.FromBuffer(data, Processor::ParamInfo::kData, size);
}
}  // namespace

namespace
{
char const* const kMidiConfigFile = "plugin.prefmidi.xml";
// Shared by every controller in the process. A null reader makes initialize skip the content
// check.
BaseController::ContentReader sContentReader = &BaseController::ReadContentFile;

// Process-wide, so several instances loading presets at once advance the same counters and share
// the pauses.
std::atomic<uint32_t> sShortThrottleCounter{0};
std::atomic<uint32_t> sLongThrottleCounter{0};
std::atomic<uint64_t> sShortPauses{0};
std::atomic<uint64_t> sLongPauses{0};

ParameterDescriptors const& Registry()
{
    return *ParameterDescriptors::getInstance();
}

// Decides whether a write counts as a change. NaN equals nothing, itself included, so writing NaN
// over NaN is still a change. Data values must agree in size first: the same text with one more
// trailing zero byte is different.
bool SameValue(ParamValue const& a, ParamValue const& b)
{
    if (a.GetType() != b.GetType())
        return false;
    if (a.IsFloat())
    {
        float const x = a.GetFloat();
        float const y = b.GetFloat();
        return !std::isnan(x) && !std::isnan(y) && x == y;
    }
    if (a.GetDataSize() != b.GetDataSize())
        return false;
    // The size test comes first so that memcmp is not given null pointers for two empty values.
    return a.GetDataSize() == 0 || std::memcmp(a.GetData(), b.GetData(), a.GetDataSize()) == 0;
}

// Text for the log only. Floats come out with six decimals whatever the locale, so 0.5 gives
// "0.500000".
std::string ValueText(ParamValue const& value)
{
    if (value.IsFloat())
    {
        // The largest float needs a sign, 39 digits, a point and 6 decimals, 47 characters in all,
        // so 64 are enough.
        char digits[64];
        auto const written = std::to_chars(digits, digits + sizeof(digits), value.GetFloat(), std::chars_format::fixed, 6);
        return written.ec == std::errc() ? std::string(digits, written.ptr) : std::string();
    }
    char const* bytes = static_cast<char const*>(value.GetData());
    // The data need not be zero-terminated, so the search for the end is bounded by the data size.
    return bytes ? std::string(bytes, strnlen(bytes, value.GetDataSize())) : std::string();
}

// What a state entry logs when its body throws (`what` null: not a std::exception).
void StateFailed(char const* what)
{
    if (what)
        WRAPPER_FAILED_CHECK(false, "state", what);
    else
        WRAPPER_FAILED_CHECK(false, "state");
}
}  // namespace

void BaseController::SetContentReader(ContentReader reader)
{
    sContentReader = reader;
}

bool BaseController::ReadContentFile(std::string const& path)
{
    ContentLoader loader;
    // Every outcome except kReadFailed counts as readable.
    return loader.CheckAndGetContent(path) != MultiThreadLoader::kReadFailed;
}

// The paths are resolved in the body because both members must be constructed before
// ResolveModuleFiles can work on them.
BaseController::BaseController() : BaseController(std::string(), std::string())
{
    ResolveModuleFiles(mParamXML, mGUIXML);
}

// Starts with a plain CurrentPresetState so that mPresetManager is usable before initialize
// installs the bound manager. Both mUiWork callbacks capture `this`, so none may run once the
// object is going away. The restart callback tests componentHandler because the host may not have
// set one yet.
BaseController::BaseController(std::string paramXml, std::string guiXml)
    : mParamXML(std::move(paramXml)),
      mGUIXML(std::move(guiXml)),
      mPresetManager(new CurrentPresetState),
      mUiWork([this](unsigned id, void const* data, unsigned size) { ApplyInternalParameter(data, size, id); },
              [this](int32_t flags) {
                  // The host's refusal is of no consequence.
                  if (componentHandler)
                      componentHandler->restartComponent(flags);
              })
{
    VLOG_DEBUG("init", "In : ", WRAPPER_LOCATION("BaseController"), "instances ", FirstCtorLastDtor::Count());
    // Only the callback is set up here; the answer is worked out at each call, as the parameters
    // are created later, in initialize.
    SetAssignableCheck([this](int32_t id) { return IsMidiAssignableParamId(id); });
}

BaseController::~BaseController()
{
    VLOG_DEBUG("exit", "In : ", WRAPPER_LOCATION("~BaseController"), "instances ", FirstCtorLastDtor::Count());
    // Cleared before the parameters are deleted, because queued work would write into them through
    // `this`.
    mUiWork.Clear();
    // terminate releases the view; one still set here means that step did not complete.
    WRAPPER_FAILED_CHECK_TEXT(mPlugView == nullptr, "mPlugView == 0", "internal",
                              "PlugView should have been reset in terminate");
    CSingleton<CLog>::getInstance()->StopWorkingThread();
    DeleteInternalParameters();
    // mInstance, released last, ends the logger when this was the last instance.
}

// An exception from the constructor becomes a null result instead of crossing into the host. The
// cast picks one base because several of them derive from FUnknown and a direct conversion would
// be ambiguous.
FUnknown* BaseController::createInstance(void*)
{
    return GuardedCall(
        nullptr,
        [] {
            VLOG_DEBUG("init", "In : ", WRAPPER_LOCATION("createInstance"));
            return static_cast<Vst::IEditController*>(new BaseController());
        },
        [](char const*) { VLOG_ERROR("internal", "could not create instance of controller\n"); });
}

// The two interfaces handled here need an explicit cast: each base can lie at its own offset in
// the object, and the caller gets the address through a void pointer. The reference is added
// before the pointer is handed out, so the caller must release it.
tresult PLUGIN_API BaseController::queryInterface(TUID const iid, void** obj)
{
    if (FUnknownPrivate::iidEqual(iid, Vst::IMidiMapping::iid))
    {
        addRef();
        *obj = static_cast<Vst::IMidiMapping*>(this);
        return kResultOk;
    }
    if (FUnknownPrivate::iidEqual(iid, Vst::IUnitInfo::iid))
    {
        addRef();
        *obj = static_cast<Vst::IUnitInfo*>(this);
        return kResultOk;
    }
    return EditControllerEx1::queryInterface(iid, obj);
}

// Several bases declare addRef and release; forwarding both to the SDK class keeps one reference
// count for the whole object.
uint32 PLUGIN_API BaseController::addRef()
{
    return EditControllerEx1::addRef();
}

uint32 PLUGIN_API BaseController::release()
{
    return EditControllerEx1::release();
}

// Builds everything in dependency order: SDK base, root unit, content check, parameters, folders,
// preset manager, MIDI configurations, current preset. A failing step returns before
// SetInitialized, so later writes are stored but not forwarded. Exceptions end as kResultFalse.
tresult PLUGIN_API BaseController::initialize(FUnknown* context)
{
    auto const body = [this, context]() -> tresult {
        VLOG_DEBUG("init", "In : ", WRAPPER_LOCATION("initialize"));
        VLOG_NOTICE("description", "VST3 32 bits");
        InitializeJuce(this);
        tresult const result = EditControllerEx1::initialize(context);
        if (result != kResultOk)
            return result;
        Vst::UnitInfo root{};
        root.id = Vst::kRootUnitId;
        root.parentUnitId = Vst::kNoParentUnitId;
        UString(root.name, str16BufferSize(Vst::String128)).assign(USTRING("Root"));
        root.programListId = Vst::kNoProgramListId;
        addUnit(new Vst::Unit(root));

        // Checked before any parameter is created, so an unreadable parameter file leaves the
        // controller without parameters rather than with a partial set.
        if (sContentReader && !sContentReader(mParamXML))
            return kResultFalse;
        CreateAndAddAllParameters();

        // The parameter file lies in the resources folder, and that folder's parent holds "tmp"
        // and "preset" beside it.
        std::string const resources = GetFolder(mParamXML);
        std::string const parent = GetFolder(resources);
        VLOG_NOTICE("description", "Set Resources Folder to : ", resources);
        Resources::getInstance()->SetResourcesFolder(resources);
        // The error_code overload reports a failure without throwing, so a folder that cannot be
        // created does not abort the initialization.
        boost::system::error_code error;
        boost::filesystem::create_directories(parent + "/tmp", error);

        // Installed after the parameters exist, since it is bound to this controller, and before
        // the first preset is chosen below.
        SetPresetManager(std::make_unique<ControllerBoundPresetManager>(*this, this));
        mPresetManager->SetPresetRootFolder(parent + "/preset");
        mPresetManager->RefreshLibraryCache();

        LoadMIDIConfigs(resources + "/" + kMidiConfigFile);
        // The same path terminate saves to. It is loaded after the shipped configuration, and only
        // when the file can be opened.
        std::string const user = parent + "/tmp/" + kMidiConfigFile;
        if (std::ifstream(user).good())
            LoadMIDIConfigs(user);

        mPresetManager->SetCurrentPreset(InitFromPreset(*this, mGUIXML, parent + "/preset/Factory"));

        float const none = -1.0f;
        // Also proves that the parameter exists: the write fails when its descriptor has no name
        // or its slot is empty. As the controller is not marked initialized yet, WriteParam stores
        // the value and sends nothing to the processor.
        if (!SetInternalValue(InternalParamIds::kParamIdMidiAssignmentChanged, sizeof(none), &none,
                              kControllerIdInternal))
        {
            VLOG_ERROR("internal",
                       "The parameter kParamIdMidiAssignmentChanged could not be retrieved. param file = ",
                       mParamXML);
            return kResultFalse;
        }
        // From here on WriteParam forwards values; everything set above was only stored.
        SetInitialized(true);
        VLOG_DEBUG("init", "Out : ", WRAPPER_LOCATION("initialize"));
        return kResultOk;
    };
    return GuardedCall(kResultFalse, body, [](char const*) { WRAPPER_FAILED_CHECK(false, "internal"); });
}

// Removes from the back, so parameters are destroyed in the reverse order of their creation.
void BaseController::DeleteInternalParameters()
{
    while (!mInternalParameters.empty())
        mInternalParameters.pop_back();
}

// Can run again on a filled controller: the old internal and VST parameters are dropped first.
// Internal ones are owned by mInternalParameters, while VST ones belong to the SDK container and
// are only borrowed by mVstParams.
void BaseController::CreateAndAddAllParameters()
{
    DeleteInternalParameters();
    mOptionalParamIds.clear();
    ParameterDescriptors const& registry = Registry();
    auto const& internals = registry.InternalParamDescriptors();
    for (uint32_t i = 0; i < internals.size(); ++i)
    {
        ParameterDescriptor const& descriptor = internals[i];
        uint32_t const id = InternalParamIds::InternalId(i);
        if (descriptor.mName.empty())
            VLOG_ERROR("internal", "descriptor is not initialized");
        // These ids are looked up by name through GetOptionalParamId, because a parameter file may
        // leave them out.
        if (descriptor.mName == InternalParamIds::kParamPresetLoading
            || descriptor.mName == InternalParamIds::kParamBuildNumber
            || descriptor.mName == InternalParamIds::kParamPresetMode)
            mOptionalParamIds[descriptor.mName] = id;
        // A slot is kept for every index, so that an id always selects its own entry.
        mInternalParameters.emplace_back(descriptor.mName.empty() ? nullptr : new InternalParam(id, descriptor));
    }

    parameters.removeAll();
    auto const& vsts = registry.VstParamDescriptors();
    // Indexed by id and filled with null, so an id whose descriptor has no name keeps an empty
    // slot and the ids after it do not shift.
    mVstParams.assign(vsts.size(), nullptr);
    for (uint32_t id = 0; id < vsts.size(); ++id)
    {
        ParameterDescriptor const& descriptor = vsts[id];
        if (descriptor.mName.empty())
        {
            VLOG_ERROR("internal", "descriptor is not initialized");
            continue;
        }
        if (!descriptor.mDefaultValue.IsFloat())
            WRAPPER_FAILED_CHECK(false, "internal", "type is wrong");
        // The host sees a default inside 0..1 (the helpers' -1, "no controller value", gives 0).
        mVstParams[id] = new VstParam(id, descriptor.mDiscrete, descriptor.mName, descriptor.mUnitText,
                                      descriptor.HostStartValue(), descriptor.mVstFlags, descriptor.mItemTexts,
                                      descriptor.mVstUnitId, descriptor.mMapping);
        // The container takes ownership; the pointer in mVstParams is valid only until the
        // container is emptied.
        parameters.addParameter(mVstParams[id]);
    }
}

// Same lookup as FindBaseParameter, with a logged error on failure; use the other one where a
// missing parameter is normal.
BaseParameter* BaseController::GetBaseParameter(unsigned id) const
{
    BaseParameter* found = FindBaseParameter(id);
    if (!found)
        VLOG_ERROR("internal", "Error on read parameters ", WRAPPER_VAR("inParamId", id),
                   WRAPPER_VAR("InternalParamIds::GetParamIndex(inParamId)", InternalParamIds::InternalIndex(id)),
                   WRAPPER_VAR("mInternalParameters.size()", mInternalParameters.size()),
                   WRAPPER_VAR("parameters.getParameterCount()",
                               const_cast<Vst::ParameterContainer&>(parameters).getParameterCount()));
    return found;
}

// Returns null for an internal index past the end and for a slot kept empty by a nameless
// descriptor. Callers must test the result.
BaseParameter* BaseController::FindBaseParameter(unsigned id) const
{
    BaseParameter* found = nullptr;
    if (InternalParamIds::IsInternalParam(id))
    {
        uint32_t const index = InternalParamIds::InternalIndex(id);
        if (index < mInternalParameters.size())
            found = mInternalParameters[index].get();
    }
    else
        found = FindVstParam(id);
    return found;
}

// Leaves `id` untouched when the name is not known, so the caller has to check the result.
bool BaseController::GetOptionalParamId(std::string const& name, unsigned& id) const
{
    auto const found = mOptionalParamIds.find(name);
    if (found == mOptionalParamIds.end())
        return false;
    id = found->second;
    return true;
}

bool BaseController::IsMidiAssignableParamId(int32_t id) const
{
    if (id < 0)
        return false;
    ParameterDescriptors const& registry = Registry();
    uint32_t const uid = static_cast<uint32_t>(id);
    // Parameters from the first MIDI helper on are carriers for controller values and cannot be
    // assigned themselves. With the first helper at 80, id 79 may be assignable and 80 is refused.
    // Without helpers the limit is the parameter count, which also bounds the index below.
    uint32_t const limit = registry.FirstMIDIHelper() == ParameterDescriptors::kNoMidiHelper
                               ? registry.VstParamCount()
                               : registry.FirstMIDIHelper();
    if (uid >= limit)
        return false;
    ParameterDescriptor const& descriptor = registry.VstParamDescriptors()[uid];
    return !descriptor.mName.empty() && descriptor.mMidiAssignable && FindVstParam(uid) != nullptr;
}

std::string BaseController::toStringVstParametersExceptMidiCC() const
{
    std::ostringstream text;
    text << "Vst Parameters :\n";
    ParameterDescriptors const& registry = Registry();
    uint32_t const count = registry.VstParamCount();
    // Relies on the helpers being the last entries of the list. The count is compared first
    // because the subtraction is unsigned and would wrap on a shorter list.
    uint32_t const shown = count >= ParameterDescriptors::kMidiHelperCount
                                   && registry.FirstMIDIHelper() != ParameterDescriptors::kNoMidiHelper
                               ? count - ParameterDescriptors::kMidiHelperCount
                               : count;
    for (uint32_t id = 0; id < shown; ++id)
        text << "    Name:" << registry.VstParamDescriptors()[id].mName << " Id:" << id
             << " Val:" << GetVstParameterValue(id) << "\n";
    return text.str();
}

// ---- values ----------------------------------------------------------------------------------

float BaseController::GetVstParameterValue(unsigned id) const
{
    // 0 stands for an internal id and for a missing parameter as well as for a real value of 0,
    // and nothing is logged.
    if (InternalParamIds::IsInternalParam(id))
        return 0.0f;
    VstParam* param = FindVstParam(id);
    return param ? param->GetParamValue().GetFloat() : 0.0f;
}

void BaseController::SetVstValue(unsigned id, float value, ControllerId cid)
{
    if (Registry().GetDescriptor(id).mName.empty())
    {
        VLOG_ERROR("internal", "descriptor is not initialized");
        return;
    }
    if (InternalParamIds::IsInternalParam(id) || !FindVstParam(id))
    {
        VLOG_ERROR("internal", "local value not initialized");
        return;
    }
    // The result is dropped: a host that refuses the edit is logged in WriteParam but not reported
    // to the caller.
    SetParamFromX(cid, id, ParamValue(value), false);
}

// Hands out a pointer to the parameter's value, not a copy, so it must not be kept past the next
// write of that parameter. A missing parameter gives size 0 and null.
void BaseController::GetInternalParamDataAndSize(unsigned id, unsigned& size, void const*& data) const
{
    size = 0;
    data = nullptr;
    BaseParameter* param = GetBaseParameter(id);
    if (!param)
        return;
    ParamValue const& value = param->GetParamValue();
    if (value.GetType() == Processor::ParamInfo::kFloat)
    {
        size = sizeof(float);
        data = value.FloatAddress();
        return;
    }
    if (value.GetType() == Processor::ParamInfo::kData)
    {
        size = static_cast<unsigned>(value.GetDataSize());
        data = value.GetData();
        return;
    }
    WRAPPER_FAILED_CHECK(false, "internal", "type is wrong");
}

bool BaseController::SetInternalValue(unsigned id, unsigned size, void const* data, ControllerId cid)
{
    ParameterDescriptor const& descriptor = Registry().GetDescriptor(id);
    if (descriptor.mName.empty())
    {
        VLOG_ERROR("internal", "descriptor is not initialized");
        return false;
    }
    // Data may be shorter than the default but not longer. Null is accepted only with size 0,
    // which gives an empty data value; a float with fewer than four bytes is refused in
    // ValueFromBytes.
    if (size > descriptor.mDefaultValue.GetDataSize() || (size > 0 && !data))
    {
        VLOG_ERROR("state", " desc size shorter than param size received ", WRAPPER_VAR("inByteSize", size),
                   WRAPPER_VAR("desc.mData.GetDataSize()", descriptor.mDefaultValue.GetDataSize()),
                   WRAPPER_VAR("inParamId", id));
        return false;
    }
    ParamValue value;
    if (!ValueFromBytes(descriptor, data, size, value))
        return false;
    return SetParamFromX(cid, id, value, false);
}

// Slows down a burst of preset edits sent to the host. fetch_add returns the count before the
// call, so the first call sees 0 and the 52nd sees 51, pauses 10 ms and starts over. The long
// counter does the same on the 202nd call, with 50 ms.
void BaseController::ThrottlePresetEdit()
{
    if (sShortThrottleCounter.fetch_add(1, std::memory_order_relaxed) >= 51)
    {
        sShortThrottleCounter.store(0, std::memory_order_relaxed);
        sShortPauses.fetch_add(1, std::memory_order_relaxed);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (sLongThrottleCounter.fetch_add(1, std::memory_order_relaxed) >= 201)
    {
        sLongThrottleCounter.store(0, std::memory_order_relaxed);
        sLongPauses.fetch_add(1, std::memory_order_relaxed);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

BaseController::ThrottleCounts BaseController::GetThrottleCounts()
{
    // The two counts are read one after the other, so they are not one snapshot while another
    // thread is loading a preset.
    return ThrottleCounts{sShortPauses.load(), sLongPauses.load()};
}

// Clears the running counters too, so the next short pause comes after a full 52 calls.
void BaseController::ResetThrottle()
{
    sShortThrottleCounter = 0;
    sLongThrottleCounter = 0;
    sShortPauses = 0;
    sLongPauses = 0;
}

// The last argument is ignored. Null for `before` makes WriteParam compare with the value the
// parameter holds now.
bool BaseController::SetParamFromX(ControllerId cid, unsigned id, ParamValue const& value, bool)
{
    return WriteParam(cid, id, value, nullptr);
}

// Marks, stores, then forwards, in that order. Once the value is stored, a false result means only
// that the host or the processor did not take it; the controller keeps the new value. `before` is
// for callers whose parameter already holds the new value.
bool BaseController::WriteParam(ControllerId cid, unsigned id, ParamValue const& value, ParamValue const* before)
{
    ParameterDescriptor const& descriptor = Registry().GetDescriptor(id);
    if (value.GetType() != descriptor.mDefaultValue.GetType()
        || value.GetDataSize() > descriptor.mDefaultValue.GetDataSize())
        return false;
    BaseParameter* param = GetBaseParameter(id);
    if (!param)
        return false;

    // Only these sources count as an edit by the user; writes from others leave the preset's
    // modified mark alone.
    bool const byUser = cid == kControllerIdHost || cid == kControllerIdMidi || cid >= kControllerIdFirstGui;
    uint32_t const savedMask = kSavedInState | kSavedInPreset | kSavedInPrefFile;
    // Must run before SetValue, after which the old value is gone and every write would look
    // unchanged. A parameter counts when it is saved somewhere and not flagged kNotPresetModified.
    if (byUser && (descriptor.mFlags & savedMask) && !(descriptor.mFlags & kNotPresetModified)
        && !SameValue(value, before ? *before : param->GetParamValue()) && mPresetManager)
        mPresetManager->ModifyParameter(id);

    param->SetValue(value, cid);

    // A value from the host or the audio thread is not sent on, which would echo it to where it
    // came from. Before initialization is complete nothing is forwarded either.
    if (cid == kControllerIdHost || cid == kControllerIdAudioThread || !IsInitialized())
        return true;

    if (!InternalParamIds::IsInternalParam(id))
    {
        float const number = value.GetFloat();
        VLOG_INFO("parameters", "send vst ", id, " (", descriptor.mName, ") to host ", number);
        if (performEdit(id, number) != kResultOk)
        {
            VLOG_WARNING("message", "could not send vst param perform edit : id ", id, " name ", descriptor.mName);
            return false;
        }
        // Only edits from a preset load are slowed; single edits from a control go out without
        // delay.
        if (cid == kControllerIdPreset)
            ThrottlePresetEdit();
        return true;
    }
    if (descriptor.mFlags & kTransmittedToProcessor)
    {
        VLOG_INFO("parameters", "send internal ", id, " to processor - val = ", ValueText(value));
        // A local copy gives the float an address that stays valid until SendInternalParameter
        // returns.
        float const number = value.IsFloat() ? value.GetFloat() : 0.0f;
        void const* data = value.IsFloat() ? static_cast<void const*>(&number) : value.GetData();
        unsigned const size = value.IsFloat() ? sizeof(float) : static_cast<unsigned>(value.GetDataSize());
        if (!SendInternalParameter(data, size, id))
            return false;
    }
    return true;
}

// ---- host ------------------------------------------------------------------------------------

Vst::ParamValue PLUGIN_API BaseController::getParamNormalized(Vst::ParamID id)
{
    // A host read is used as an occasion to run waiting work, here including a pending restart.
    DrainUiWork();
    if (InternalParamIds::IsInternalParam(id))
    {
        WRAPPER_FAILED_CHECK_TEXT(false, "false", "internal", "This id is Not a vst ParamId");
        return 0.0;
    }
    VstParam* param = FindVstParam(id);
    if (!param)
        return 0.0;
    ParamValue const& value = param->GetParamValue();
    if (!value.IsFloat())
    {
        WRAPPER_FAILED_CHECK(false, "internal", "type is wrong");
        return 0.0;
    }
    return value.GetFloat();
}

tresult PLUGIN_API BaseController::setParamNormalized(Vst::ParamID id, Vst::ParamValue value)
{
    try
    {
        VLOG_INFO("parameters", "setParamNormalized", "[", __LINE__, "] receive id : ", id, " - value : ", value);
        // A value delivery: hosts may deliver it while they process, so a host restart asked
        // meanwhile waits for later.
        ControllerUiWork::Delivery delivery;
        DrainEngineFeedback();
        // Written as a negated range so that NaN fails too. For example 1.2 and NaN give
        // kResultFalse, while -1, meaning no controller value, is accepted and stores nothing.
        if (!(value >= 0.0 && value <= 1.0))
            return value == -1.0 ? kResultOk : kResultFalse;
        // A MIDI controller value; routed by the MIDI mapping.
        if (mMidiLearn.IsHelperId(id))
            return mMidiLearn.HelperValue(id, value);
        mMidiLearn.HostChangedParameter(id, value);
        // The SDK stores the value: what the parameter held before decides the modified mark.
        Vst::Parameter* parameter = FindVstParam(id);
        // Narrowed to float like the new value below, so both are compared at the same precision
        // and an unchanged value is not taken for an edit.
        ParamValue const before(static_cast<float>(parameter ? parameter->getNormalized() : 0.0));
        if (EditControllerEx1::setParamNormalized(id, value) != kResultOk)
            return kResultFalse;
        // With the host as source WriteParam stops after storing, so the value does not return to
        // the host as an edit.
        WriteParam(kControllerIdHost, id, ParamValue(static_cast<float>(value)), parameter ? &before : nullptr);
        return kResultOk;
    }
    catch (...)
    {
        WRAPPER_FAILED_CHECK(false, "internal");
    }
    return kResultFalse;
}

int32 PLUGIN_API BaseController::getProgramListCount()
{
    return 0;
}

tresult PLUGIN_API BaseController::getProgramListInfo(int32, Vst::ProgramListInfo&)
{
    return kResultFalse;
}

tresult PLUGIN_API BaseController::getProgramName(Vst::ProgramListID, int32, Vst::String128)
{
    return kResultFalse;
}

// The three are cleared together because the map holds positions in programLists, which would be
// stale once the list is empty.
void BaseController::UpdateAfterLibraryScan()
{
    units.clear();
    programLists.clear();
    programIndexMap.clear();
}

tresult PLUGIN_API BaseController::connect(Vst::IConnectionPoint* other)
{
    VLOG_DEBUG("init", "BaseController connect()\n");
    return EditControllerEx1::connect(other);
}

tresult PLUGIN_API BaseController::disconnect(Vst::IConnectionPoint* other)
{
    VLOG_DEBUG("exit", "BaseController::disconnect()\n");
    return EditControllerEx1::disconnect(other);
}

// ---- processor messages ---------------------------------------------------------------------

bool BaseController::SendInternalParameter(void const* data, unsigned size, unsigned id)
{
    ParameterDescriptor const& descriptor = Registry().GetDescriptor(id);
    uint32_t const index = InternalParamIds::InternalIndex(id);
    if (descriptor.mName.empty())
    {
        VLOG_ERROR("description", "BC::paramid descriptor not found", " - idx = ", index, " name : ", descriptor.mName);
        return false;
    }
    // Null is refused whatever the size, so an empty value without a data pointer cannot be sent.
    if (size > descriptor.mDefaultValue.GetDataSize() || !data)
    {
        VLOG_ERROR("description", "BC::incoherent datasizeof no data", " - idx = ", index, " name : ",
                   descriptor.mName);
        return false;
    }
    // Only logged; the message still goes out. WriteParam tests the flag itself before it calls
    // this.
    if (!(descriptor.mFlags & kTransmittedToProcessor))
        VLOG_ERROR("message", "BC::this message should not be send to the processor", " - idx = ", index,
                   " name : ", descriptor.mName);
    switch (SteinbergMessageHelper::SendParamData(*this, id, data, size))
    {
    case SteinbergMessageHelper::SendResult::kOk:
        return true;
    case SteinbergMessageHelper::SendResult::kNotAllocated:
        VLOG_ERROR("message", "BC::could not allocate msg", " - idx = ", index, " name : ", descriptor.mName);
        return false;
    case SteinbergMessageHelper::SendResult::kNotEncoded:
        VLOG_ERROR("message", "BC::could not convert data to steinberg msg", " - idx = ", index, " name : ",
                   descriptor.mName);
        return false;
    case SteinbergMessageHelper::SendResult::kNotSent:
        // Leaves the switch for the error below, where a result not listed here would end as well.
        break;
    }
    VLOG_ERROR("message", "BC::could not send steinberg msg", " - idx = ", index, " name : ", descriptor.mName);
    return false;
}

// End point of engine feedback. It stores through SetValue instead of WriteParam, so the value is
// neither sent back to the processor nor marked as a preset change.
bool BaseController::ApplyInternalParameter(void const* data, unsigned size, unsigned id)
{
    if (!data)
    {
        VLOG_ERROR("internal", "feedback data parameter of applyprocessing feedback is null");
        return false;
    }
    if (!InternalParamIds::IsInternalParam(id))
    {
        VLOG_ERROR("process", "could not apply processing feedback");
        return false;
    }
    BaseParameter* param = GetBaseParameter(id);
    if (!param)
    {
        VLOG_ERROR("process", "can' t apply param ", WRAPPER_VAR("inId", id), " as parameter is not found ");
        // An absent parameter is logged but does not count as a failure for the caller.
        return true;
    }
    ParameterDescriptor const& descriptor = Registry().GetDescriptor(id);
    // The sizes the write path takes: no more than the parameter holds, a whole float.
    ParamValue value;
    if (size > descriptor.mDefaultValue.GetDataSize() || !ValueFromBytes(descriptor, data, size, value))
    {
        VLOG_ERROR("process", "can' t apply param ", WRAPPER_VAR("inId", id), " of ", size, " bytes",
                   WRAPPER_VAR("desc.mData.GetDataSize()", descriptor.mDefaultValue.GetDataSize()));
        return false;
    }
    param->SetValue(value, kControllerIdInternal);
    return true;
}

void BaseController::DrainEngineFeedback()
{
    // Applies feedback only; a pending restart stays queued for RunPendingUiWork or DrainUiWork.
    mUiWork.ApplyFeedback();
}

void BaseController::RunPendingUiWork()
{
    // Feedback goes first, so that values the host reads back during the restart are current.
    mUiWork.ApplyFeedback();
    mUiWork.RunRestart();
}

// Called at the start of the state methods and of getParamNormalized, before they touch parameter
// values.
void BaseController::DrainUiWork()
{
    mUiWork.ApplyFeedback();
    mUiWork.RunRestart();
}

// Parameter messages are handled here and every message is also passed to the SDK class.
// Exceptions end as kResultFalse.
tresult PLUGIN_API BaseController::notify(Vst::IMessage* message)
{
    if (!message)
    {
        VLOG_ERROR("message", "input message ptr is null");
        return kResultFalse;
    }
    try
    {
        unsigned id = 0;
        void const* data = nullptr;
        unsigned long size = 0;
        bool decoded = false;
        if (SteinbergMessageHelper::IsParamDataMessage(*message))
            decoded = SteinbergMessageHelper::SteinbergMessageToParamData(*message, id, data, size);
        if (decoded)
        {
            VLOG_DEBUG("parameters", "BaseController::Apply internal parameter ", id);
            IEditorHost* host = GetEditorHost();
            // Without an editor host the UI thread cannot be recognized, so the value is kept for
            // later like one from another thread.
            if (host && host->IsUiThread())
            {
                ControllerUiWork::Delivery delivery;
                // Values queued earlier are applied first; otherwise a later drain would overwrite
                // this newer one.
                DrainEngineFeedback();
                ApplyInternalParameter(data, static_cast<unsigned>(size), id);
            }
            else if (!mUiWork.KeepFeedback(id, data, static_cast<unsigned>(size)))
            {
                // Any other thread (the processor's worker, as hosts deliver): values are kept
                // for the UI thread, so nobody reads a parameter while it is replaced. An id of
                // no internal parameter is only reported.
                if (!InternalParamIds::IsInternalParam(id))
                    VLOG_ERROR("process", "could not apply processing feedback");
                else
                    VLOG_ERROR("process", "can' t apply param ", WRAPPER_VAR("inId", id),
                               " as parameter is not found ");
            }
        }
        tresult const sdk = EditControllerEx1::notify(message);
        // A refusal by the SDK matters only for messages that were not decoded here, since it need
        // not know the parameter messages.
        if (!decoded && sdk != kResultOk)
        {
            VLOG_ERROR("message", "could not convert message");
            return kResultFalse;
        }
        return kResultOk;
    }
    catch (...)
    {
        VLOG_ERROR("message", "exception when sending message");
    }
    return kResultFalse;
}

// ---- state -----------------------------------------------------------------------------------

bool BaseController::ApplyArchive(IBStream* stream, JuceVelmaraLib::PresetData& preset, uint32_t selection)
{
    // The archive is read into the caller's object, so setState can still use the preset's name
    // and bank after loading.
    preset << *stream;
    return mPresetManager->LoadState(*this, preset, selection);
}

tresult PLUGIN_API BaseController::setComponentState(IBStream* state)
{
    auto const body = [this, state]() -> tresult {
        VLOG_INFO("state", "In : ", WRAPPER_LOCATION("setComponentState"));
        // A missing or empty stream is accepted and changes nothing, as with a host that has no
        // saved state.
        if (!state || !HasStateBytes(*state))
            return kResultOk;
        // Older feedback is applied before loading, so it cannot overwrite the loaded values
        // afterwards.
        DrainUiWork();
        // The processor saves what is saved in state and transmitted to it; the controller-only
        // values are the controller's own state and keep their values.
        JuceVelmaraLib::PresetData preset;
        return ApplyArchive(state, preset, kSavedInState | kTransmittedToProcessor) ? kResultOk : kResultFalse;
    };
    return GuardedCall(kResultFalse, body, StateFailed);
}

// Unlike setComponentState, this loads everything saved in state, controller-only values included,
// and restores which preset is current.
tresult PLUGIN_API BaseController::setState(IBStream* state)
{
    auto const body = [this, state]() -> tresult {
        VLOG_INFO("state", "In : ", WRAPPER_LOCATION("setState"));
        if (!state || !HasStateBytes(*state))
            return kResultOk;
        DrainUiWork();
        JuceVelmaraLib::PresetData preset;
        if (!ApplyArchive(state, preset, kSavedInState))
            return kResultFalse;
        // Both parts are needed to identify a preset; without them the values are loaded and the
        // current preset stays as it was.
        if (!preset.mId.mName.empty() && !preset.mId.mBank.empty())
        {
            mPresetManager->SetCurrentPreset(preset.mId);
            mPresetManager->PushOnCurrentState(preset);
        }
        return kResultOk;
    };
    return GuardedCall(kResultFalse, body, StateFailed);
}

tresult PLUGIN_API BaseController::getState(IBStream* state)
{
    auto const body = [this, state]() -> tresult {
        VLOG_INFO("state", "In : ", WRAPPER_LOCATION("getState"));
        // Null is a failure here, unlike in the setters, because there is nowhere to write the
        // state.
        if (!state)
            return kResultFalse;
        // Brings the parameters up to date so that the saved state includes values the engine has
        // just reported.
        DrainUiWork();
        JuceVelmaraLib::PresetData const preset = mPresetManager->SaveState(*this, kSavedInState);
        if (!WriteHostState(*state, preset, "debug_lastcontrollerstate.bin"))
            return kResultFalse;
        return kResultOk;
    };
    return GuardedCall(kResultFalse, body, StateFailed);
}

// ---- termination -----------------------------------------------------------------------------

tresult PLUGIN_API BaseController::terminate()
{
    // Tears down in dependency order: view, MIDI configuration, queued work, preset manager,
    // parameters, SDK base, JUCE. The view loop also stops when release returns 0, so a destroyed
    // view is not released again.
    auto const body = [this] {
        VLOG_DEBUG("exit", "In : ", WRAPPER_LOCATION("terminate"));
        // A view the host still holds: released until destroying it clears mPlugView.
        while (mPlugView)
            if (mPlugView->release() == 0)
                break;
        std::string const resources = Resources::getInstance()->GetResourcesFolder();
        if (resources.empty())
            VLOG_ERROR("description", "Resources Folder not yet defined");
        else
            SaveMIDIConfigs(GetFolder(resources) + "/tmp/" + kMidiConfigFile, std::string());
        // The last point where the parameters still exist to receive feedback; what remains queued
        // is then dropped.
        DrainEngineFeedback();
        mUiWork.Clear();
        // The bound manager refers to this controller and its parameters, so it goes before them.
        // A plain one takes its place to keep the pointer non-null.
        mPresetManager.reset(new CurrentPresetState);
        DeleteInternalParameters();
        mVstParams.clear();  // the SDK's terminate releases them
        VLOG_DEBUG("exit", "Out : ", WRAPPER_LOCATION("terminate"));
        // The result is kept instead of returned at once, because the flag and JUCE must be reset
        // whatever the SDK answers.
        tresult const result = EditControllerEx1::terminate();
        SetInitialized(false);
        ShutdownJuce(this);
        return result;
    };
    return GuardedCall(kResultFalse, body, [](char const*) { VLOG_ERROR("internal", "could not terminate"); });
}

void BaseController::SetPresetManager(std::unique_ptr<IControllerPresetManager> manager)
{
    // Null selects a plain CurrentPresetState, so callers can use mPresetManager without testing
    // it.
    mPresetManager = manager ? std::move(manager) : std::make_unique<CurrentPresetState>();
}

// ---- MIDI (the mapping and MIDI learn are in BaseControllerMidi.cpp) ----------------------

void BaseController::ParamChangedNotification(uint32_t, ParamValue const&, ControllerId) {}
}  // namespace WrapperLib
}  // namespace Velmara
