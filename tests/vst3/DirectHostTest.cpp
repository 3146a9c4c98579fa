/*
 * Drives the fixture plug-in in this process through its VST3 interfaces, with the test acting as
 * the host. Each test loads the module in SetUp and creates instances from it, either through
 * Start, which also sets up and starts processing, or directly when the test needs an inactive
 * component. Notes and parameter points go in through a ProcessBlock, and audio and output changes
 * are read back from it. Messages take another path: from processor to controller over a direct or
 * proxied connection, and on to a ComponentHandler that records the calls. Instances have to go
 * before the module, whose code they run.
 */
#include "Vst3TestSupport.h"

#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/vstspeaker.h>

#include <algorithm>

using namespace Steinberg;
using namespace Steinberg::Vst;
using tavrin::test::host::ComponentHandler;
using tavrin::test::host::Connection;
using tavrin::test::host::Peak;
using tavrin::test::host::ProcessBlock;

namespace
{
using Call = ComponentHandler::Call;

class DirectHost : public ::testing::Test
{
protected:
    void SetUp() override
    {
        module = tavrin::test::LoadFixture();
        ASSERT_TRUE(module);
    }
    // Returns null when creation fails, so callers assert on the result before using it. Failures
    // of setup or start are reported here but still return the instance.
    std::unique_ptr<tavrin::test::host::PluginInstance> Start(Connection connection = Connection::kDirect)
    {
        auto instance = tavrin::test::CreateFixtureInstance(*module, connection);
        if (instance)
        {
            EXPECT_EQ(instance->setup(44100.0, 512), kResultOk);
            EXPECT_EQ(instance->start(), kResultOk);
        }
        return instance;
    }
    // Declared in the fixture while the instances are locals of the test bodies, so the instances
    // are destroyed first.
    std::unique_ptr<tavrin::test::host::PluginModule> module;
};

std::u16string BusName(IComponent* component, MediaType type, BusDirection dir, int32 index)
{
    BusInfo info{};
    if (component->getBusInfo(type, dir, index, info) != kResultOk)
        return u"<none>";
    return reinterpret_cast<const char16_t*>(info.name);
}
}  // namespace

TEST_F(DirectHost, SeesTheFixtureBuses)
{
    auto instance = tavrin::test::CreateFixtureInstance(*module);
    ASSERT_TRUE(instance);
    IComponent* component = instance->component();
    EXPECT_EQ(component->getBusCount(kAudio, kOutput), 1);
    EXPECT_EQ(component->getBusCount(kAudio, kInput), 0);
    EXPECT_EQ(component->getBusCount(kEvent, kInput), 1);
    EXPECT_EQ(BusName(component, kAudio, kOutput, 0), u"Stereo Out");
    EXPECT_EQ(BusName(component, kEvent, kInput, 0), u"Midi In");
    SpeakerArrangement arrangement = 0;
    EXPECT_EQ(instance->processor()->getBusArrangement(kOutput, 0, arrangement), kResultOk);
    EXPECT_EQ(arrangement, SpeakerArr::kStereo);
    // There is no input bus, so index 0 is already out of range in that direction.
    EXPECT_EQ(instance->processor()->getBusArrangement(kInput, 0, arrangement), kInvalidArgument);
    EXPECT_EQ(instance->processor()->canProcessSampleSize(kSample32), kResultTrue);
    EXPECT_EQ(instance->processor()->canProcessSampleSize(kSample64), kResultFalse);
    // Setup has to agree with canProcessSampleSize and refuse 64-bit samples too.
    EXPECT_EQ(instance->setup(44100.0, 512, kSample64), kResultFalse);
}

TEST_F(DirectHost, BusArrangements)
{
    auto instance = tavrin::test::CreateFixtureInstance(*module);
    ASSERT_TRUE(instance);
    struct Case
    {
        const char* what;
        std::vector<SpeakerArrangement> outputs;
        tresult expected;
    };
    // Stereo on the single output is the one layout accepted. A wrong channel count and a wrong
    // number of buses are both refused.
    const Case cases[] = {
        {"stereo", {SpeakerArr::kStereo}, kResultOk},
        {"mono", {SpeakerArr::kMono}, kResultFalse},
        {"5.1", {SpeakerArr::k51}, kResultFalse},
        {"two outputs", {SpeakerArr::kStereo, SpeakerArr::kStereo}, kResultFalse},
    };
    for (const auto& c : cases)
    {
        // setBusArrangements takes a pointer to non-const data, so the constant case is copied
        // first.
        auto outputs = c.outputs;
        EXPECT_EQ(instance->processor()->setBusArrangements(nullptr, 0, outputs.data(), static_cast<int32>(outputs.size())),
                  c.expected)
            << c.what;
    }
}

TEST_F(DirectHost, InvalidStateTransitionsAnswerFalse)
{
    auto instance = tavrin::test::CreateFixtureInstance(*module);
    ASSERT_TRUE(instance);
    IComponent* component = instance->component();
    // The instance comes back already initialized, so this is the second call. It must be refused
    // without side effects, which the bus count below confirms.
    EXPECT_EQ(component->initialize(static_cast<IHostApplication*>(&instance->hostApplication())), kResultFalse)
        << "second initialize";
    EXPECT_EQ(component->getBusCount(kAudio, kOutput), 1) << "the second initialize added buses";
    // The instance was created without Start, so it is still inactive here.
    EXPECT_EQ(component->setActive(false), kResultFalse) << "setActive(false) while inactive";
    EXPECT_EQ(component->setActive(true), kResultOk);
    EXPECT_EQ(component->setActive(false), kResultOk);
    EXPECT_EQ(component->setActive(false), kResultFalse) << "second setActive(false)";
    EXPECT_EQ(component->terminate(), kResultOk);
    EXPECT_EQ(component->terminate(), kResultFalse) << "second terminate";
    EXPECT_EQ(component->setActive(true), kResultFalse) << "setActive after terminate";
    // Shows that terminate is not final, and puts the component back into the initialized state it
    // had when the test received it.
    EXPECT_EQ(component->initialize(static_cast<IHostApplication*>(&instance->hostApplication())), kResultOk)
        << "initialize again after terminate";
}

TEST_F(DirectHost, AutomationPointsArriveInOrderWithTheirOffsets)
{
    auto instance = Start();
    ASSERT_TRUE(instance);
    ProcessBlock block(512, {2});
    // Without a sounding note the levels could be seen in the echoed points but not in the audio.
    block.inputEvents().addNoteOn(0, 69);
    // The points cover the first sample of the block, one inside it and the last one, 511, so an
    // off-by-one at either end would show.
    block.inputChanges().addPoint(tavrin::test::fixture::kLevelId, 0, 0.2);
    block.inputChanges().addPoint(tavrin::test::fixture::kLevelId, 100, 0.6);
    block.inputChanges().addPoint(tavrin::test::fixture::kLevelId, 511, 1.0);
    ASSERT_EQ(instance->process(block, 512), kResultOk);

    const auto* echo = block.outputChanges().find(tavrin::test::fixture::kLevelId);
    ASSERT_TRUE(echo);
    // The processor reports the points it received as output changes. Comparing the whole list
    // checks count, order, offsets and values together.
    const std::vector<std::pair<int32, double>> expected{{0, 0.2}, {100, 0.6}, {511, 1.0}};
    EXPECT_EQ(echo->Points(), expected);
    // Each level starts at its own offset in the audio as well.
    EXPECT_LE(Peak(block.output(0, 0), 100), 0.2f + 1e-6f);
    // Covers samples 100 to 510. Sample 511 is left out because the level is 1.0 from there on.
    // About four periods of 440 Hz fit in, so the peak has to come close to 0.6.
    EXPECT_GT(Peak(block.output(0, 0) + 100, 411), 0.55f);
    EXPECT_LE(Peak(block.output(0, 0) + 100, 411), 0.6f + 1e-6f);
}

TEST_F(DirectHost, RendersASinePerHeldNoteAtTheLevel)
{
    auto instance = Start();
    ASSERT_TRUE(instance);
    ProcessBlock block(512, {2});
    block.inputEvents().addNoteOn(0, 69);
    ASSERT_EQ(instance->process(block, 512), kResultOk);
    // At 44100 Hz, 512 samples hold about five periods of 440 Hz, so the sampled peak comes within
    // 0.005 of the level.
    EXPECT_NEAR(Peak(block.output(0, 0), 512), tavrin::test::fixture::kDefaultLevel, 0.005);
    EXPECT_NEAR(Peak(block.output(0, 1), 512), tavrin::test::fixture::kDefaultLevel, 0.005);

    // The same block is used again; its old note-on must be gone or the note would start once
    // more.
    block.clearForNextBlock();
    block.inputEvents().addNoteOff(0, 69);
    ASSERT_EQ(instance->process(block, 512), kResultOk);
    // Compared with exact zero: the note stops without a tail.
    EXPECT_EQ(Peak(block.output(0, 0), 512), 0.0f);
}

TEST_F(DirectHost, MessagesPassThroughTheCopyingProxy)
{
    struct Case
    {
        const char* text;
        std::vector<Call> expected;
    };
    // A level message must end up as one complete edit, begin, perform and end, with the value in
    // the middle call. A restart message carries its flag in the last field.
    const Case cases[] = {
        {"level 0.75",
         {{Call::Kind::kBegin, 0, 0, 0}, {Call::Kind::kPerform, 0, 0.75, 0}, {Call::Kind::kEnd, 0, 0, 0}}},
        {"restart", {{Call::Kind::kRestart, 0, 0, kParamValuesChanged}}},
    };
    for (const auto& c : cases)
    {
        // A new instance per case, so the recorded calls and passed ids start empty.
        auto instance = tavrin::test::CreateFixtureInstance(*module, Connection::kProxy);
        ASSERT_TRUE(instance);
        // As if the controller had sent it: the processor answers through its peer, the proxy.
        FUnknownPtr<IConnectionPoint> processorPoint(instance->component());
        ASSERT_TRUE(processorPoint);
        EXPECT_EQ(processorPoint->notify(instance->makeTextMessage(c.text)), kResultOk) << c.text;
        EXPECT_EQ(instance->componentHandler().calls(), c.expected) << c.text;
        // Exactly one message may cross the proxy towards the controller.
        EXPECT_EQ(instance->proxyToController()->passedIds(), std::vector<std::string>{"TextMessage"}) << c.text;
        EXPECT_GE(instance->hostApplication().messagesCreated(), 1) << c.text;
    }
}

TEST_F(DirectHost, MessagesPassOverADirectConnection)
{
    auto instance = tavrin::test::CreateFixtureInstance(*module, Connection::kDirect);
    ASSERT_TRUE(instance);
    FUnknownPtr<IConnectionPoint> processorPoint(instance->component());
    ASSERT_EQ(processorPoint->notify(instance->makeTextMessage("level 0.25")), kResultOk);
    const std::vector<Call> expected{
        {Call::Kind::kBegin, 0, 0, 0}, {Call::Kind::kPerform, 0, 0.25, 0}, {Call::Kind::kEnd, 0, 0, 0}};
    EXPECT_EQ(instance->componentHandler().calls(), expected);
    // The controller's own value has to follow, not just the handler's record. Exact comparison
    // works because 0.25 has an exact binary form.
    EXPECT_EQ(instance->controller()->getParamNormalized(0), 0.25);
}

TEST_F(DirectHost, ComponentStateRestoresTheControllerOfAnotherInstance)
{
    // Lives outside the inner scope, so the saved bytes outlast the instance that wrote them and
    // nothing but these bytes links it to the second one.
    std::vector<char> state;
    {
        auto instance = Start();
        ASSERT_TRUE(instance);
        ProcessBlock block(64, {2});
        block.inputChanges().addPoint(tavrin::test::fixture::kLevelId, 10, 0.8);
        ASSERT_EQ(instance->process(block, 64), kResultOk);
        ASSERT_TRUE(instance->getComponentState(state));
    }
    ASSERT_EQ(state.size(), 4u);
    auto other = tavrin::test::CreateFixtureInstance(*module);
    ASSERT_TRUE(other);
    // Confirms the starting value first, so the 0.8 found later must come from the state.
    EXPECT_EQ(other->controller()->getParamNormalized(0), tavrin::test::fixture::kDefaultLevel);
    ASSERT_EQ(other->setComponentState(state), kResultOk);
    // Two steps: the component takes the state, then the controller is brought in line with it.
    ASSERT_EQ(other->syncControllerFromComponent(), kResultOk);
    // Compared as float because four bytes of state cannot hold 0.8 in double precision.
    EXPECT_FLOAT_EQ(static_cast<float>(other->controller()->getParamNormalized(0)), 0.8f);
    EXPECT_EQ(other->setComponentState({}), kResultFalse) << "an empty state is refused";
}

TEST_F(DirectHost, ThreeInstancesLiveAndDieInOneProcess)
{
    std::vector<std::unique_ptr<tavrin::test::host::PluginInstance>> instances;
    for (int i = 0; i < 3; ++i)
    {
        // The middle instance uses the proxy, so both kinds of connection live side by side.
        instances.push_back(Start(i == 1 ? Connection::kProxy : Connection::kDirect));
        ASSERT_TRUE(instances.back());
    }
    for (auto& instance : instances)
    {
        ProcessBlock block(256, {2});
        block.inputEvents().addNoteOn(0, 60);
        ASSERT_EQ(instance->process(block, 256), kResultOk);
        EXPECT_GT(Peak(block.output(0, 0), 256), 0.0f);
        EXPECT_EQ(instance->stop(), kResultOk);
    }
    // Removes the middle instance first, so the order of destruction is neither that of creation
    // nor its reverse.
    instances.erase(instances.begin() + 1);
    instances.clear();
    // The module is still usable after its last instance went.
    auto again = Start();
    ASSERT_TRUE(again);
}
