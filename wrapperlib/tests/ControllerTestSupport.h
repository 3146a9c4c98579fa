/*
 * Puts a VST3 controller between a fake host and a fake processor, so that a test can drive it and
 * read what leaves it on either side. FillRegistry rebuilds the shared parameter registry, and the
 * id constants hold only for the set it builds. ControllerFixture prepares the registry and the
 * folders first; Start then creates the controller over them and attaches both fakes. Values for
 * the processor arrive at RecordingPeer as messages, while edits meant for the host land in the
 * component handler. The controller pointer is null until Start has run, and two fixtures must not
 * live at once because they share the registry.
 */
#pragma once
// A small parameter set in the registries, a controller over it and a recording host.

#include "HostObjects.h"
#include "LogCapture.h"
#include "Params/InternalParamIds.h"
#include "TestSupport.h"
#include "VST3/BaseController.h"
#include "VST3/SteinbergMessageHelper.h"
#include "VelmaraProcessor/ParameterDescriptors.h"

#include <pluginterfaces/vst/ivstmessage.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace controllertest
{
using namespace Velmara::WrapperLib;
namespace host = tavrin::test::host;

// Host ids of the fixture.
constexpr unsigned kGain = 0;       // float, default flags, unit "dB", default 0.25
// Ids follow the order in which FillRegistry adds the descriptors, which carry no id themselves,
// so one inserted in the middle shifts the constants after it.
constexpr unsigned kWave = 1;       // 4 items
constexpr unsigned kNoModify = 2;   // flags 0x0B | 0x40
constexpr unsigned kUnsaved = 3;    // flags 0x08 only
constexpr unsigned kNoAssign = 4;   // not MIDI-assignable
constexpr unsigned kFirstHelper = 5;
// Internal ids after the six mandatory ones.
constexpr unsigned kData = 0x80000006u;    // 16 bytes, sent to the processor
// The six mandatory names take 0x80000000 to 0x80000005, "data" follows as 0x80000006, and this
// one is the eighth.
constexpr unsigned kLocal = 0x80000007u;   // float, not sent to the processor ("PresetMode")

inline void FillRegistry()
{
    // The reader is set on the class, so one installed by an earlier test would otherwise still be
    // in force.
    BaseController::SetContentReader(nullptr);
    // Without this the new descriptors would be added behind those of an earlier test and get
    // other ids.
    ParameterDescriptors::destroyInstance();
    ParameterDescriptors* registry = ParameterDescriptors::getInstance();
    ParameterDescriptor gain;
    gain.mName = "gain";
    gain.mUnitText = "dB";
    gain.mDefaultValue = ParamValue(0.25f);
    registry->AddVstParamDescriptor(gain);
    ParameterDescriptor wave;
    wave.mName = "wave";
    wave.mDiscrete = true;
    wave.mItemTexts = {"level", "square", "ramp", "silent"};
    wave.mDefaultValue = ParamValue(0.0f);
    wave.mVstUnitId = 0;
    registry->AddVstParamDescriptor(wave);
    ParameterDescriptor noModify;
    noModify.mName = "nomodify";
    // Or-ed onto the defaults, 0x0B | 0x40 = 0x4B, so this parameter differs from a plain one in a
    // single flag.
    noModify.mFlags = kDefaultParamFlags | kNotPresetModified;
    registry->AddVstParamDescriptor(noModify);
    ParameterDescriptor unsaved;
    unsaved.mName = "unsaved";
    // Assigned, not or-ed, which leaves kSavedInState out.
    unsaved.mFlags = kTransmittedToProcessor;
    unsaved.mVstFlags = kVstFlagsNotAutomatable;
    registry->AddVstParamDescriptor(unsaved);
    ParameterDescriptor noAssign;
    noAssign.mName = "noassign";
    noAssign.mMidiAssignable = false;
    registry->AddVstParamDescriptor(noAssign);
    // Added after the five named parameters, which is why kFirstHelper is 5.
    registry->AddMidiControllerHelpers();

    for (char const* name : InternalParamIds::kMandatoryNames)
    {
        ParameterDescriptor internal;
        internal.mName = name;
        internal.mFlags = kTransmittedToProcessor;
        registry->AddInternalParamDescriptor(internal);
    }
    ParameterDescriptor data;
    data.mName = "data";
    // The default value is the only place here that gives the parameter its type and its size.
    data.mDefaultValue = ParamValue::ZeroedData(16);
    data.mFlags = kSavedInState | kTransmittedToProcessor;
    registry->AddInternalParamDescriptor(data);
    ParameterDescriptor local;
    local.mName = InternalParamIds::kParamPresetMode;
    local.mFlags = kSavedInState;
    local.mDefaultValue = ParamValue(0.0f);
    registry->AddInternalParamDescriptor(local);
}

// The processor's side of the connection: decodes and records every value.
class RecordingPeer : public host::HostObject<Steinberg::Vst::IConnectionPoint>
{
public:
    struct Value
    {
        unsigned id;
        std::vector<uint8_t> bytes;
    };
    Steinberg::tresult PLUGIN_API connect(IConnectionPoint*) override { return Steinberg::kResultOk; }
    Steinberg::tresult PLUGIN_API disconnect(IConnectionPoint*) override { return Steinberg::kResultOk; }
    Steinberg::tresult PLUGIN_API notify(Steinberg::Vst::IMessage* message) override
    {
        unsigned id = 0;
        void const* data = nullptr;
        unsigned long size = 0;
        if (!message || !SteinbergMessageHelper::SteinbergMessageToParamData(*message, id, data, size))
            return Steinberg::kResultFalse;
        std::lock_guard<std::mutex> lock(mMutex);
        auto const* bytes = static_cast<uint8_t const*>(data);
        // The bytes are copied so that a recorded value outlives the message it came in.
        mValues.push_back(Value{id, std::vector<uint8_t>(bytes, bytes + size)});
        return Steinberg::kResultOk;
    }
    std::vector<Value> values()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mValues;
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mValues.clear();
    }

private:
    std::mutex mMutex;
    std::vector<Value> mValues;
};

// Folders as installed: <root>/Resources (content and factory MIDI file), <root>/tmp.
struct ControllerFixture
{
    ControllerFixture()
    {
        FillRegistry();
        resources = dir.path() / "Resources";
        std::filesystem::create_directories(resources);
        tavrin::test::WriteFile(resources / "Tavrin.xml", "<rootnode/>");
    }
    ~ControllerFixture()
    {
        if (controller)
        {
            // The controller is shut down and released while the fakes and the registry it works
            // with still exist.
            controller->terminate();
            controller->release();
        }
        peer->release();
        handler->release();
        application->release();
        ParameterDescriptors::destroyInstance();
    }

    Steinberg::tresult Start()
    {
        controller = new BaseController((resources / "Tavrin.xml").string(), (resources / "Tavrin_gui.xml").string());
        // Only this result is returned; the handler and the peer are attached even if it is a
        // failure.
        Steinberg::tresult const result = controller->initialize(application);
        controller->setComponentHandler(handler);
        controller->connect(peer);
        return result;
    }

    // The fixture itself creates neither MIDI file nor the tmp folder.
    std::filesystem::path UserMidiFile() const { return dir.path() / "tmp" / "plugin.prefmidi.xml"; }
    std::filesystem::path FactoryMidiFile() const { return resources / "plugin.prefmidi.xml"; }

    size_t PerformEdits() const
    {
        size_t count = 0;
        for (auto const& call : handler->calls())
            count += call.kind == host::ComponentHandler::Call::Kind::kPerform;
        return count;
    }

    // Declared first and so destroyed last, after the destructor body has shut the controller
    // down.
    tavrin::test::TempDir dir;
    std::filesystem::path resources;
    host::HostApplication* application = new host::HostApplication;
    host::ComponentHandler* handler = new host::ComponentHandler;
    RecordingPeer* peer = new RecordingPeer;
    BaseController* controller = nullptr;
};
}  // namespace controllertest
