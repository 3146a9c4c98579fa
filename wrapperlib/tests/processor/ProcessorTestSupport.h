#pragma once
// The audio processor in the direct test host: a content file bound to the test engine
// written into a fresh folder, a factory whose processor class makes a BaseProcessor on
// that content and whose controller class records every processor-controller message.

#include "../EngineHostSupport.h"

#include "DirectHost.h"
#include "TavrinVersion.h"
#include "VST3/BaseProcessor.h"
#include "VST3/PluginIds.h"
#include "VST3/SteinbergMessageHelper.h"
#include "VelmaraProcessor/PlugInsMixer.h"

#include "vst3/PluginFactory.h"

#include <public.sdk/source/vst/vsteditcontroller.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace processortest
{
using namespace Velmara::WrapperLib;
using tavrin::test::host::Connection;
using tavrin::test::host::PluginInstance;
using tavrin::test::host::ProcessBlock;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// Host ids of the test content (the 2048 MIDI controller helpers follow).
constexpr uint32_t kGain = 0;  // engine "gain", default 0.5
constexpr uint32_t kWave = 1;  // engine "wave", 4 items
constexpr uint32_t kMute = 2;  // engine "mute"
// Internal ids: the six mandatory ones, then these.
constexpr uint32_t kCpu = InternalParamIds::kParamIdCpu;
constexpr uint32_t kCommand = 0x80000006u; // engine "command", 64 bytes, not in the state
constexpr uint32_t kData = 0x80000007u;    // engine "data", 16 bytes
constexpr uint32_t kSpare = 0x80000008u;   // engine "spare", float, default 0.25
constexpr uint32_t kScratch = 0x80000009u; // float to the processor, not in the state, no engine parameter
constexpr uint32_t kLocal = 0x8000000Au;   // float kept by the controller only (no 0x08)

inline std::string ContentXml(std::string const& engine)
{
    return R"(<?xml version="1.0" encoding="utf-8"?>
<rootnode version="1.0.0">
  <processor instance="engine" libname=")" +
           engine + R"(" libpath="."/>
  <vst>
    <param name="Gain" processor_instance="engine" processor_paramname="gain" paramid="0" defaultvalnorm="0.5"/>
    <param name="Wave" processor_instance="engine" processor_paramname="wave" paramid="1">
      <item text="level"/><item text="square"/><item text="ramp"/><item text="silent"/>
    </param>
    <param name="Mute" processor_instance="engine" processor_paramname="mute" paramid="2" defaultvalnorm="0"/>
  </vst>
  <internal>
    <param name="PluginEnabled" processor_instance="engine" paramid="0"/>
    <param name="MIDI Assign" processor_instance="engine" paramid="1"/>
    <param name="CurrentParamIdSelectedForMidiCCAssignment" processor_instance="engine" paramid="2"/>
    <param name="MIDI Channel" processor_instance="engine" paramid="3"/>
    <param name="ParamIdMidiAssignmentChanged" processor_instance="engine" paramid="4" notsetmodified="1" transmittedtoprocessor="0"/>
    <param name="CPU" processor_instance="engine" paramid="5"/>
    <param name="Command" processor_instance="engine" processor_paramname="command" paramid="next" datasize="64" datatype="text" savedinstate="0"/>
    <param name="Data" processor_instance="engine" processor_paramname="data" paramid="next" datasize="16" datatype="text"/>
    <param name="Spare" processor_instance="engine" processor_paramname="spare" paramid="next" defaultvalnorm="0.25"/>
    <param name="Scratch" processor_instance="engine" paramid="next" defaultvalnorm="0.5" savedinstate="0"/>
    <param name="Local" processor_instance="engine" paramid="next" transmittedtoprocessor="0"/>
  </internal>
</rootnode>
)";
}

// One value the controller received.
struct Received
{
    unsigned mId;
    std::vector<uint8_t> mBytes;
    std::chrono::steady_clock::time_point mWhen;

    float AsFloat() const
    {
        float value = 0.0f;
        if (mBytes.size() >= 4)
            std::memcpy(&value, mBytes.data(), 4);
        return value;
    }
    std::string AsText() const
    {
        return std::string(reinterpret_cast<char const*>(mBytes.data()),
                           strnlen(reinterpret_cast<char const*>(mBytes.data()), mBytes.size()));
    }
};

// The controller side: records the processor's messages (on whatever thread they come)
// and sends values to the processor as the editor would.
class RecordingController : public Steinberg::Vst::EditController
{
public:
    static Steinberg::FUnknown* createInstance(void*)
    {
        return static_cast<Steinberg::Vst::IEditController*>(new RecordingController);
    }

    Steinberg::tresult PLUGIN_API notify(Steinberg::Vst::IMessage* message) override
    {
        unsigned id = 0;
        void const* data = nullptr;
        unsigned long size = 0;
        if (message && SteinbergMessageHelper::IsParamDataMessage(*message) &&
            SteinbergMessageHelper::SteinbergMessageToParamData(*message, id, data, size))
        {
            auto const* bytes = static_cast<uint8_t const*>(data);
            {
                std::lock_guard<std::mutex> lock(mMutex);
                mReceived.push_back(Received{id, std::vector<uint8_t>(bytes, bytes + size),
                                             std::chrono::steady_clock::now()});
            }
            mChanged.notify_all();
            return Steinberg::kResultOk;
        }
        return EditController::notify(message);
    }

    Steinberg::tresult PLUGIN_API setComponentState(Steinberg::IBStream*) override { return Steinberg::kResultOk; }

    // An edit in the editor of an internal parameter that goes to the engine.
    bool Edit(unsigned id, void const* data, unsigned long size)
    {
        return SteinbergMessageHelper::SendParamData(*this, id, data, size) ==
               SteinbergMessageHelper::SendResult::kOk;
    }
    bool EditFloat(unsigned id, float value) { return Edit(id, &value, sizeof(value)); }
    bool EditText(unsigned id, std::string const& text) { return Edit(id, text.c_str(), text.size() + 1); }

    std::vector<Received> ReceivedOf(unsigned id) const
    {
        std::lock_guard<std::mutex> lock(mMutex);
        std::vector<Received> of;
        for (Received const& r : mReceived)
            if (r.mId == id)
                of.push_back(r);
        return of;
    }

    // Waits until `count` values of `id` have come, at most `timeout`.
    bool WaitFor(unsigned id, size_t count, std::chrono::milliseconds timeout)
    {
        std::unique_lock<std::mutex> lock(mMutex);
        return mChanged.wait_for(lock, timeout, [&] {
            size_t n = 0;
            for (Received const& r : mReceived)
                n += r.mId == id ? 1 : 0;
            return n >= count;
        });
    }

private:
    mutable std::mutex mMutex;
    std::condition_variable mChanged;
    std::vector<Received> mReceived;
};

inline Steinberg::FUnknown* CreateTestProcessor(void* context)
{
    return static_cast<Steinberg::Vst::IAudioProcessor*>(
        new BaseProcessor(*static_cast<BaseProcessor::Files const*>(context)));
}

// A factory of the processor on the given files and of the recording controller.
inline Steinberg::IPtr<Steinberg::IPluginFactory> MakeFactory(BaseProcessor::Files const* files)
{
    using namespace Steinberg;
    PFactoryInfo info("Velmara", "https://velmara.example", "support@velmara.example", PFactoryInfo::kUnicode);
    auto* factory = new CPluginFactory(info);
    PClassInfo2 processor(kProcessorUID, PClassInfo::kManyInstances, kVstAudioEffectClass, "Tavrin",
                          Vst::kDistributable, "Instrument|Synth", nullptr, TAVRIN_VERSION_STRING, kVstVersionString);
    factory->registerClass(&processor, &CreateTestProcessor, const_cast<BaseProcessor::Files*>(files));
    PClassInfo2 controller(kControllerUID, PClassInfo::kManyInstances, kVstComponentControllerClass, "Tavrin", 0, "",
                           nullptr, TAVRIN_VERSION_STRING, kVstVersionString);
    factory->registerClass(&controller, &RecordingController::createInstance);
    return owned(static_cast<IPluginFactory*>(factory));
}

// Each test: fresh registries, a content file of its own (read once, as the path is new),
// processors made through the direct host.
class ProcessorFixture : public ::testing::Test
{
protected:
    void SetUp() override { enginetest::DropContent(); }
    void TearDown() override
    {
        mInstances.clear();
        enginetest::DropContent();
    }

    // Writes the content for `engine` (a test-engine variant or a missing name).
    void UseContent(std::string const& engine = "testengine")
    {
        mFiles.mParamXML = (mDir.path() / (engine + ".xml")).string();
        mFiles.mGUIXML = (mDir.path() / (engine + "_gui.xml")).string();
        mFiles.mEngineFolders = {enginetest::EngineFolder()};
        tavrin::test::WriteFile(mFiles.mParamXML, ContentXml(engine));
        mFactory = MakeFactory(&mFiles);
    }

    // A new instance (component and controller connected as `connection` says), set up at
    // 48000 Hz for blocks of up to 1024 samples and processing.
    PluginInstance* Make(Connection connection = Connection::kProxy, bool keepFailedComponent = false)
    {
        std::string error;
        std::unique_ptr<PluginInstance> instance =
            PluginInstance::Create(mFactory.get(), kProcessorUID, connection, error, keepFailedComponent);
        EXPECT_TRUE(instance) << error;
        if (!instance)
            return nullptr;
        EXPECT_EQ(instance->setup(48000.0, 1024), Steinberg::kResultOk);
        EXPECT_EQ(instance->start(), Steinberg::kResultOk);
        mInstances.push_back(std::move(instance));
        return mInstances.back().get();
    }

    static BaseProcessor& Processor(PluginInstance& instance)
    {
        return *dynamic_cast<BaseProcessor*>(instance.component());
    }
    static RecordingController& Controller(PluginInstance& instance)
    {
        return *dynamic_cast<RecordingController*>(instance.controller());
    }

    tavrin::test::TempDir mDir;
    BaseProcessor::Files mFiles;
    Steinberg::IPtr<Steinberg::IPluginFactory> mFactory;
    std::vector<std::unique_ptr<PluginInstance>> mInstances;
};
}  // namespace processortest
