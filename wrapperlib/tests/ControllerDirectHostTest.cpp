// The controller as a host meets it: created by a factory beside a small processor, connected
// through the direct host's copying message proxy.

#include "ControllerTestSupport.h"
#include "DirectHost.h"

#include "Preset/PresetArchive.h"
#include "vst3/AudioEffect.h"
#include "vst3/PluginFactory.h"

#include <gtest/gtest.h>
#include <pluginterfaces/base/ibstream.h>

#include <atomic>
#include <mutex>
#include <thread>

using namespace controllertest;
using namespace Steinberg;
using namespace Steinberg::Vst;

namespace
{
FUID const kProcessorCid(0x54617672, 0x43746C54, 0x65737450, 0x726F6301);
FUID const kControllerCid(0x54617672, 0x43746C54, 0x65737443, 0x74726C01);

// The processor side: its state is a preset archive, and every value message it receives is
// recorded and answered with the engine load as feedback.
class ProcessorStub : public AudioEffect
{
public:
    ProcessorStub() { setControllerClass(kControllerCid); }
    static FUnknown* createInstance(void*) { return static_cast<IAudioProcessor*>(new ProcessorStub); }

    tresult PLUGIN_API initialize(FUnknown* context) SMTG_OVERRIDE
    {
        tresult const result = AudioEffect::initialize(context);
        if (result == kResultOk)
            addAudioOutput(STR16("Stereo Out"), SpeakerArr::kStereo);
        return result;
    }

    tresult PLUGIN_API getState(IBStream* state) SMTG_OVERRIDE
    {
        Velmara::JuceVelmaraLib::PresetData preset;
        preset.mVstValues["gain"] = 0.75f;
        std::string const bytes = Velmara::JuceVelmaraLib::PresetArchiveText(preset);
        int32 written = 0;
        return state->write(const_cast<char*>(bytes.data()), static_cast<int32>(bytes.size()), &written);
    }

    tresult PLUGIN_API notify(IMessage* message) SMTG_OVERRIDE
    {
        unsigned id = 0;
        void const* data = nullptr;
        unsigned long size = 0;
        if (!message || !SteinbergMessageHelper::SteinbergMessageToParamData(*message, id, data, size))
            return AudioEffect::notify(message);
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mReceived.push_back(id);
        }
        float const load = 0.5f;
        SteinbergMessageHelper::SendParamData(*this, InternalParamIds::kParamIdCpu, &load, sizeof(load));
        return kResultOk;
    }

    // Feedback from a thread of the processor's own, as its worker sends it.
    void SendFromWorker(int count)
    {
        std::thread worker([this, count] {
            for (int i = 1; i <= count; ++i)
            {
                float const load = static_cast<float>(i) / static_cast<float>(count);
                SteinbergMessageHelper::SendParamData(*this, InternalParamIds::kParamIdCpu, &load, sizeof(load));
            }
        });
        worker.join();
    }

    std::vector<unsigned> Received()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mReceived;
    }

private:
    std::mutex mMutex;
    std::vector<unsigned> mReceived;
};

struct Paths
{
    std::string content;
};

FUnknown* CreateController(void* context)
{
    Paths const* paths = static_cast<Paths const*>(context);
    return static_cast<IEditController*>(new BaseController(paths->content, std::string()));
}

struct HostFixture
{
    HostFixture() : factory(PFactoryInfo("Velmara", "", "", PFactoryInfo::kUnicode))
    {
        FillRegistry();
        std::filesystem::create_directories(dir.path() / "Resources");
        paths.content = (dir.path() / "Resources" / "Tavrin.xml").string();
        PClassInfo2 processor(kProcessorCid, PClassInfo::kManyInstances, kVstAudioEffectClass, "Tavrin",
                              kDistributable, "Instrument|Synth", nullptr, "1.0.0", kVstVersionString);
        factory.registerClass(&processor, &ProcessorStub::createInstance);
        PClassInfo2 controller(kControllerCid, PClassInfo::kManyInstances, kVstComponentControllerClass, "Tavrin", 0,
                               "", nullptr, "1.0.0", kVstVersionString);
        factory.registerClass(&controller, &CreateController, &paths);
    }
    ~HostFixture() { ParameterDescriptors::destroyInstance(); }

    tavrin::test::TempDir dir;
    Paths paths;
    CPluginFactory factory;
};
}  // namespace

TEST(ControllerDirectHost, StateFeedbackAndEditsThroughTheHost)
{
    HostFixture fixture;
    std::string error;
    TUID cid;
    kProcessorCid.toTUID(cid);
    auto instance = host::PluginInstance::Create(&fixture.factory, cid, host::Connection::kProxy, error);
    ASSERT_TRUE(instance) << error;
    auto* controller = dynamic_cast<BaseController*>(instance->controller());
    ASSERT_NE(controller, nullptr);
    auto* processor = dynamic_cast<ProcessorStub*>(instance->component());
    ASSERT_NE(processor, nullptr);

    // The host passed the processor's state to the controller: the value came back as an edit.
    EXPECT_FLOAT_EQ(controller->GetVstParameterValue(kGain), 0.75f);
    auto calls = instance->componentHandler().calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front().id, kGain);

    // A transmitted internal value reaches the processor; its feedback comes back through notify.
    // (The state pass already sent the transmitted internal value "data" back to the processor.)
    EXPECT_EQ(processor->Received(), std::vector<unsigned>{kData});
    instance->componentHandler().clear();
    float const one = 1.0f;
    ASSERT_TRUE(controller->SetInternalValue(InternalParamIds::kParamIdPluginEnabled, sizeof(one), &one,
                                             kControllerIdFirstGui));
    EXPECT_EQ(processor->Received(), (std::vector<unsigned>{kData, InternalParamIds::kParamIdPluginEnabled}));
    EXPECT_FLOAT_EQ(controller->GetBaseParameter(InternalParamIds::kParamIdCpu)->GetParamValue().GetFloat(), 0.5f);
    EXPECT_TRUE(instance->componentHandler().calls().empty());

    // Feedback sent from another thread is applied on the controller's thread.
    processor->SendFromWorker(50);
    controller->DrainEngineFeedback();
    EXPECT_FLOAT_EQ(controller->GetBaseParameter(InternalParamIds::kParamIdCpu)->GetParamValue().GetFloat(), 1.0f);

    // A GUI edit of a host parameter goes to the host.
    ASSERT_TRUE(controller->SetParamFromX(kControllerIdFirstGui, kWave, Velmara::WrapperLib::ParamValue(1.0f / 3.0f), false));
    calls = instance->componentHandler().calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].kind, host::ComponentHandler::Call::Kind::kPerform);
    EXPECT_EQ(calls[0].id, kWave);
    EXPECT_NEAR(calls[0].value, 1.0 / 3.0, 1e-6);

    // The controller's own state through the host, into a second instance. The stand-in preset
    // manager keeps an identity that is not in the preset library.
    controller->SetPresetManager(std::make_unique<Velmara::WrapperLib::CurrentPresetState>());
    controller->GetPresetManager()->SetCurrentPreset(
        Velmara::JuceVelmaraLib::PresetDataId("Bright", "Leads", "Lead", true));
    std::vector<char> state;
    ASSERT_TRUE(instance->getControllerState(state));
    auto second = host::PluginInstance::Create(&fixture.factory, cid, host::Connection::kProxy, error);
    ASSERT_TRUE(second) << error;
    auto* restored = dynamic_cast<BaseController*>(second->controller());
    ASSERT_NE(restored, nullptr);
    restored->SetPresetManager(std::make_unique<Velmara::WrapperLib::CurrentPresetState>());
    ASSERT_EQ(second->setControllerState(state), kResultOk);
    EXPECT_EQ(restored->GetPresetManager()->GetCurrentPresetId().mName, "Bright");
    EXPECT_FLOAT_EQ(restored->GetVstParameterValue(kWave), 1.0f / 3.0f);
}
