// The Tavrin bundle with its example content and engine, through the direct host: the engine's
// signal for the notes played, and a bundle whose content names a missing engine.

#include "PluginBundles.h"

#include "TestEngineJournal.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace Steinberg;
namespace fs = std::filesystem;

namespace tavrin::test
{
#ifdef TAVRIN_PRODUCT_BUNDLE
namespace
{
constexpr float kGain = 0.8f;  // the example content's default gain

TUID& ProcessorId()
{
    static TUID id;
    std::memcpy(id, "VelmKEWNTavrProc", 16);
    return id;
}

// One block of n samples with a note-on at offset 0 when pitch >= 0.
void Play(host::PluginInstance& instance, host::ProcessBlock& block, int32 n, int16 pitch, float velocity = 1.0f)
{
    block.clearForNextBlock();
    if (pitch >= 0)
        block.inputEvents().addNoteOn(0, pitch, velocity);
    ASSERT_EQ(instance.process(block, n), kResultOk);
}

TEST(TavrinBundle, RendersTheEngineSignalForTheNotesPlayed)
{
    TempDir dir;
    std::string error;
    auto module = host::PluginModule::Load(CopyProductBundleInto(dir.path()).string(), error);
    ASSERT_TRUE(module) << error;
    auto instance = host::PluginInstance::Create(module->factory(), ProcessorId(), host::Connection::kDirect, error);
    ASSERT_TRUE(instance) << error;
    ASSERT_EQ(instance->setup(48000, 256), kResultOk);
    ASSERT_EQ(instance->start(), kResultOk);
    host::ProcessBlock block(256, {2}, {}, 48000);

    Play(*instance, block, 256, -1);
    EXPECT_EQ(host::Peak(block.output(0, 0), 256), 0.f);
    Play(*instance, block, 256, 60, 1.0f);
    // Wave "Level": every sample of a held note is gain * velocity; the right channel its negation.
    const float expected = TestEngine::VoiceSample(60, 127, kGain, 0, 0);
    for (int32 i = 0; i < 256; i += 51)
    {
        EXPECT_NEAR(block.output(0, 0)[i], expected, 1e-4f) << i;
        EXPECT_NEAR(block.output(0, 1)[i], -expected, 1e-4f) << i;
    }
    instance->stop();
}

TEST(TavrinBundle, MissingEngineLoadsReportsFailureRendersSilenceKeepsState)
{
    TempDir dir;
    const fs::path bundle = CopyProductBundle(dir, "libname=\"testengine\"", "libname=\"noengine\"");
    std::string error;
    auto module = host::PluginModule::Load(bundle.string(), error);
    ASSERT_TRUE(module) << error;
    auto instance =
        host::PluginInstance::Create(module->factory(), ProcessorId(), host::Connection::kDirect, error, true);
    ASSERT_TRUE(instance) << error;
    EXPECT_EQ(instance->componentInitializeResult(), kResultFalse);

    ASSERT_EQ(instance->setup(48000, 256), kResultOk);
    ASSERT_EQ(instance->start(), kResultOk);
    host::ProcessBlock block(256, {2}, {}, 48000);
    Play(*instance, block, 256, 60);
    EXPECT_EQ(host::Peak(block.output(0, 0), 256), 0.f);
    EXPECT_EQ(host::Peak(block.output(0, 1), 256), 0.f);

    // The host moves "Gain" (id 0); the processor's state keeps it and gives it back.
    block.clearForNextBlock();
    block.inputChanges().addPoint(0, 0, 0.25);
    ASSERT_EQ(instance->process(block, 256), kResultOk);
    std::vector<char> saved;
    ASSERT_TRUE(instance->getComponentState(saved));
    ASSERT_FALSE(saved.empty());
    block.clearForNextBlock();
    block.inputChanges().addPoint(0, 0, 0.75);
    ASSERT_EQ(instance->process(block, 256), kResultOk);
    ASSERT_EQ(instance->setComponentState(saved), kResultOk);
    std::vector<char> again;
    ASSERT_TRUE(instance->getComponentState(again));
    EXPECT_EQ(again, saved);
    ASSERT_EQ(instance->syncControllerFromComponent(), kResultOk);
    EXPECT_NEAR(instance->controller()->getParamNormalized(0), 0.25, 1e-6);
    instance->stop();
}
}  // namespace
#endif
}  // namespace tavrin::test
