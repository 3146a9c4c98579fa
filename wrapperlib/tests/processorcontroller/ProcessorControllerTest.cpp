// The audio processor and the edit controller together in the direct test host.

#include "../processor/ProcessorTestSupport.h"

#include "FirstCtorLastDtor.h"
#include "VST3/BaseController.h"

using namespace processortest;
using TestEngine::Call;
using TestEngine::Entry;

namespace
{
Steinberg::FUnknown* CreateController(void* context)
{
    auto const* files = static_cast<BaseProcessor::Files const*>(context);
    return static_cast<Steinberg::Vst::IEditController*>(new BaseController(files->mParamXML, std::string()));
}

class ProcessorControllerTest : public ProcessorFixture
{
protected:
    // The processor on the test content and the product's controller on the same file.
    void UseProductController()
    {
        using namespace Steinberg;
        UseContent();
        PFactoryInfo info("Velmara", "https://velmara.example", "support@velmara.example", PFactoryInfo::kUnicode);
        auto* factory = new CPluginFactory(info);
        PClassInfo2 processor(kProcessorUID, PClassInfo::kManyInstances, kVstAudioEffectClass, "Tavrin",
                              Vst::kDistributable, "Instrument|Synth", nullptr, TAVRIN_VERSION_STRING, kVstVersionString);
        factory->registerClass(&processor, &CreateTestProcessor, &mFiles);
        PClassInfo2 controller(kControllerUID, PClassInfo::kManyInstances, kVstComponentControllerClass, "Tavrin", 0,
                               "", nullptr, TAVRIN_VERSION_STRING, kVstVersionString);
        factory->registerClass(&controller, &CreateController, &mFiles);
        mFactory = owned(static_cast<IPluginFactory*>(factory));
    }
};

TEST_F(ProcessorControllerTest, StateAndEditorEditsBetweenTheTwoSides)
{
    enginetest::Journal journal("testengine");
    UseProductController();
    PluginInstance* first = Make(Connection::kProxy);
    ASSERT_TRUE(first);
    ProcessBlock block(512, {2}, {}, 48000.0);
    block.inputChanges().addPoint(kGain, 0, 0.875);
    ASSERT_EQ(first->process(block, 512), Steinberg::kResultOk);

    // An editor edit of an internal parameter reaches the engine in the next block.
    auto* controller = dynamic_cast<BaseController*>(first->controller());
    ASSERT_NE(controller, nullptr);
    journal.mReader->Clear();
    ASSERT_TRUE(controller->SetParamFromX(kControllerIdFirstGui, kSpare, ParamValue(0.625f), false));
    block.clearForNextBlock();
    ASSERT_EQ(first->process(block, 512), Steinberg::kResultOk);
    std::vector<std::pair<uint32_t, float>> changes;
    for (Entry const& e : journal.mReader->Read(Call::kParamChangeIn))
        changes.emplace_back(e.mIndex, e.mValue);
    EXPECT_THAT(changes, ::testing::ElementsAre(std::make_pair(5u, 0.625f)));

    // The processor's state, as a host moves it into a new instance, reaches both sides.
    std::vector<char> state;
    ASSERT_TRUE(first->getComponentState(state));
    PluginInstance* second = Make(Connection::kProxy);
    ASSERT_TRUE(second);
    ASSERT_EQ(second->setComponentState(state), Steinberg::kResultOk);
    ASSERT_EQ(second->syncControllerFromComponent(), Steinberg::kResultOk);
    auto* restored = dynamic_cast<BaseController*>(second->controller());
    ASSERT_NE(restored, nullptr);
    BaseProcessor& processor = Processor(*second);
    EXPECT_EQ(processor.GetVstParameterValue(kGain), 0.875f);
    EXPECT_FLOAT_EQ(restored->GetVstParameterValue(kGain), 0.875f);
    std::string spare;
    ASSERT_TRUE(restored->GetInternalParamValue(kSpare, spare));
    unsigned size = 0;
    void const* data = nullptr;
    restored->GetInternalParamDataAndSize(kSpare, size, data);
    ASSERT_EQ(size, 4u);
    float value = 0.0f;
    std::memcpy(&value, data, 4);
    EXPECT_FLOAT_EQ(value, 0.625f);
}

// Defaults outside 0..1 (an item beyond the list, a negative value): both sides start the
// parameter at the same host value, and the content load says so once per parameter.
TEST_F(ProcessorControllerTest, DefaultsOutsideTheHostRangeStartAlikeOnBothSides)
{
    UseProductController();
    std::string content = ContentXml("testengine");
    auto const replace = [&](std::string const& from, std::string const& to) {
        size_t const at = content.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        content.replace(at, from.size(), to);
    };
    replace(R"(paramid="1">)", R"(paramid="1" default_item="5">)");
    replace(R"(paramid="2" defaultvalnorm="0")", R"(paramid="2" defaultvalnorm="-0.5")");
    tavrin::test::WriteFile(mFiles.mParamXML, content);
    LogCapture log({"description"});
    PluginInstance* instance = Make(Connection::kProxy);
    ASSERT_TRUE(instance);
    auto* controller = dynamic_cast<BaseController*>(instance->controller());
    ASSERT_NE(controller, nullptr);
    BaseProcessor& processor = Processor(*instance);
    struct Row
    {
        unsigned id;
        float start;
        char const* record;
    };
    for (Row const row : {Row{kWave, 1.0f, "default value of host param Wave is 1.66667, outside 0..1: the parameter starts at 1"},
                          Row{kMute, 0.0f, "default value of host param Mute is -0.5, outside 0..1: the parameter starts at 0"}})
    {
        EXPECT_EQ(processor.GetVstParameterValue(row.id), row.start) << row.id;
        EXPECT_EQ(controller->getParamNormalized(row.id), row.start) << row.id;
        EXPECT_TRUE(log.Contains(row.record));
        std::string const text = log.Text();
        EXPECT_EQ(text.find(row.record), text.rfind(row.record)) << "once: " << row.record;
    }
}

// Hosted instances, initialised and processing, share the logger: it outlives the first
// instance and ends with the second, and nothing the host's teardown records makes it again.
TEST_F(ProcessorControllerTest, TheLoggerEndsWithTheLastHostedInstance)
{
    UseProductController();
    ASSERT_TRUE(Make(Connection::kProxy));
    ASSERT_TRUE(Make(Connection::kProxy));
    EXPECT_EQ(FirstCtorLastDtor::Count(), 4);
    CLog* const log = CSingleton<CLog>::peekInstance();
    ASSERT_NE(log, nullptr);

    mInstances.erase(mInstances.begin());
    EXPECT_EQ(FirstCtorLastDtor::Count(), 2);
    EXPECT_EQ(CSingleton<CLog>::peekInstance(), log);

    mInstances.clear();
    EXPECT_EQ(FirstCtorLastDtor::Count(), 0);
    EXPECT_EQ(CSingleton<CLog>::peekInstance(), nullptr);
}
}  // namespace
