// The audio processor through the direct test host, around the test engine.

#include "ProcessorTestSupport.h"
#include "HostObjects.h"

#include "Preset/PresetArchive.h"
#include "Resources.h"

#include <public.sdk/source/common/memorystream.h>

#include <gmock/gmock.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <thread>
#include <tuple>

using namespace processortest;
using TestEngine::Call;
using TestEngine::Entry;
using Steinberg::kResultFalse;
using Steinberg::kResultOk;
namespace Vst = Steinberg::Vst;

namespace
{
using Journal = enginetest::Journal;

// The records of one kind in block `block`.
std::vector<Entry> InBlock(Journal const& journal, Call call, uint32_t block)
{
    // Entries keep their journal order, which tests comparing with ElementsAre rely on. Block
    // numbers start at 0 with the first block that the engine renders.
    std::vector<Entry> entries;
    for (Entry const& entry : journal.mReader->Read(call))
        if (entry.mBlock == block)
            entries.push_back(entry);
    return entries;
}

// Reduces the records to engine index and value. The sample offset is dropped, so tests that care
// about timing read mOffset from the entries themselves.
std::vector<std::pair<uint32_t, float>> ParamChanges(std::vector<Entry> const& entries)
{
    std::vector<std::pair<uint32_t, float>> changes;
    for (Entry const& entry : entries)
        changes.emplace_back(entry.mIndex, entry.mValue);
    return changes;
}

float InternalFloat(BaseProcessor& processor, unsigned id)
{
    unsigned size = 0;
    void const* data = nullptr;
    processor.GetInternalParamDataAndSize(id, size, data);
    // Returned when there is no data or its size is not that of a float. It lies far outside the
    // normalised range, so a failed lookup cannot pass for a stored value.
    float value = -100.0f;
    if (data && size == 4)
        std::memcpy(&value, data, 4);
    return value;
}

std::string InternalText(BaseProcessor& processor, unsigned id)
{
    // Stays empty when the processor writes nothing, so comparing with "" also accepts a value
    // that was not set.
    std::string text;
    processor.GetInternalParamValue(id, text);
    return text;
}

// Waits until the worker has made `passes` more passes (each serves every ring once).
void WaitForPasses(BaseProcessor& processor, uint64_t passes)
{
    ProcessDataManager* manager = processor.GetProcessDataManager();
    ASSERT_TRUE(manager);
    // The target is relative to the count at the time of the call. Passes made before the output
    // was queued therefore do not count, and a test may then check that something did not arrive.
    uint64_t const target = manager->Passes() + passes;
    ASSERT_TRUE(tavrin::test::WaitFor([&] { return manager->Passes() >= target; }));
}

Vst::Event DataEvent(Steinberg::int32 offset, uint8_t const* bytes)
{
    Vst::Event e{};
    e.type = Vst::Event::kDataEvent;
    e.sampleOffset = offset;
    e.data.size = 3;
    e.data.type = Vst::DataEvent::kMidiSysEx;
    // The event holds the pointer and not the bytes, so the array must outlive the processing of
    // the block. This is why the test declares its messages static.
    e.data.bytes = bytes;
    return e;
}

Vst::Event Note(bool on, Steinberg::int32 offset, Steinberg::int16 channel, Steinberg::int16 pitch, float velocity)
{
    Vst::Event e{};
    e.sampleOffset = offset;
    e.type = on ? Vst::Event::kNoteOnEvent : Vst::Event::kNoteOffEvent;
    // The two SDK structures order their fields differently: note-on has tuning before velocity
    // and ends with the note id, note-off has velocity and note id before tuning. The id -1 means
    // that the host gives none.
    if (on)
        e.noteOn = Vst::NoteOnEvent{channel, pitch, 0.0f, velocity, 0, -1};
    else
        e.noteOff = Vst::NoteOffEvent{channel, pitch, velocity, -1, 0.0f};
    return e;
}

Vst::Event PolyPressure(Steinberg::int32 offset, Steinberg::int16 channel, Steinberg::int16 pitch, float pressure)
{
    Vst::Event e{};
    e.sampleOffset = offset;
    e.type = Vst::Event::kPolyPressureEvent;
    e.polyPressure = Vst::PolyPressureEvent{channel, pitch, pressure, -1};
    return e;
}

class BaseProcessorTest : public ProcessorFixture
{
protected:
    // An instance whose state holds Gain 0.9, Wave 0.6, Spare and Data "hello"; Scratch
    // (0.125) is not in the state. Null when it could not be made.
    PluginInstance* MakeWithStateValues(float spare)
    {
        // Must come before Make, which builds the instance from the content set here.
        UseContent();
        PluginInstance* instance = Make(Connection::kProxy);
        if (!instance)
            return nullptr;
        ProcessBlock block(512, {2}, {}, 48000.0);
        // Gain and Wave are host parameters, so they are set as automation in a processed block.
        // Spare, Data and Scratch are internal and are edited through the controller's messages
        // below.
        block.inputChanges().addPoint(kGain, 0, 0.9);
        block.inputChanges().addPoint(kWave, 0, 0.6);
        RecordingController& controller = Controller(*instance);
        // The chain stops at the first step that fails, and the caller then gets null instead of
        // an instance with half of the values.
        bool const ready = instance->process(block, 512) == kResultOk && controller.EditFloat(kSpare, spare) &&
                           controller.EditText(kData, "hello") && controller.EditFloat(kScratch, 0.125f);
        return ready ? instance : nullptr;
    }
};

// ---- lifecycle ----

TEST_F(BaseProcessorTest, LifecycleReachesTheEngineInOrder)
{
    // Opened before the instance is made, so that the creation of the engine's factory is among
    // the records.
    Journal journal("testengine");
    UseContent();
    PluginInstance* instance = Make();
    ASSERT_TRUE(instance);
    EXPECT_EQ(instance->componentInitializeResult(), kResultOk);
    ProcessBlock block(512, {2}, {}, 48000.0);
    ASSERT_EQ(instance->process(block, 512), kResultOk);
    // Destroys the instance while the journal is still open; the terminate and delete records
    // expected below come from this step.
    mInstances.clear();

    std::vector<Call> calls;
    std::vector<std::pair<uint32_t, float>> sent;
    for (Entry const& entry : journal.mReader->Read())
    {
        // Information queries are left out, so the expected order does not depend on how often or
        // when the wrapper asks for them.
        if (entry.mCall == Call::kGetInfo || entry.mCall == Call::kGetParameterInfo)
            continue;
        calls.push_back(entry.mCall);
        if (entry.mCall == Call::kSetParameter)
            sent.emplace_back(entry.mIndex, entry.mValue);
    }
    // Parameters are sent after kInit and before kSetUpProcessing, so the engine has its values
    // before it learns the sample rate. At the end the factory goes before the processor it
    // created.
    EXPECT_THAT(calls, ::testing::ElementsAre(Call::kFactoryCreated, Call::kCreateProcessor, Call::kInit,
                                              Call::kSetParameter, Call::kSetParameter, Call::kSetParameter,
                                              Call::kSetParameter, Call::kSetUpProcessing, Call::kProcess,
                                              Call::kTerminate, Call::kFactoryDeleted, Call::kProcessorDeleted));
    // Every bound float once, with its current (default) value scaled for the engine.
    EXPECT_THAT(sent, ::testing::ElementsAre(std::make_pair(0u, 0.5f), std::make_pair(1u, 0.0f),
                                             std::make_pair(2u, 0.0f), std::make_pair(5u, 0.25f)));
    std::vector<Entry> const setups = journal.mReader->Read(Call::kSetUpProcessing);
    ASSERT_EQ(setups.size(), 1u);
    // The rate is the one given to ProcessBlock, passed on unchanged.
    EXPECT_EQ(setups[0].mValue, 48000.0f);
}

TEST_F(BaseProcessorTest, BusesAndArrangements)
{
    UseContent();
    PluginInstance* instance = Make();
    ASSERT_TRUE(instance);
    Vst::IComponent* component = instance->component();
    EXPECT_EQ(component->getBusCount(Vst::kAudio, Vst::kInput), 0);
    EXPECT_EQ(component->getBusCount(Vst::kAudio, Vst::kOutput), 1);
    EXPECT_EQ(component->getBusCount(Vst::kEvent, Vst::kInput), 1);
    Vst::BusInfo info{};
    ASSERT_EQ(component->getBusInfo(Vst::kAudio, Vst::kOutput, 0, info), kResultOk);
    EXPECT_EQ(std::u16string(reinterpret_cast<char16_t const*>(info.name)), u"Stereo Out");
    EXPECT_EQ(info.channelCount, 2);
    EXPECT_EQ(info.busType, Vst::kMain);
    EXPECT_TRUE(info.flags & Vst::BusInfo::kDefaultActive);
    ASSERT_EQ(component->getBusInfo(Vst::kEvent, Vst::kInput, 0, info), kResultOk);
    EXPECT_EQ(std::u16string(reinterpret_cast<char16_t const*>(info.name)), u"Midi In");
    // Event buses are expected to report 0 channels here, while the audio output reports 2.
    EXPECT_EQ(info.channelCount, 0);
    EXPECT_EQ(instance->processor()->canProcessSampleSize(Vst::kSample32), kResultOk);
    // Only 32-bit samples are offered; a host that asks for 64-bit must get something other than
    // kResultOk.
    EXPECT_NE(instance->processor()->canProcessSampleSize(Vst::kSample64), kResultOk);

    using Arr = Vst::SpeakerArrangement;
    struct Case
    {
        std::vector<Arr> ins;
        std::vector<Arr> outs;
        Steinberg::tresult expected;
    };
    // An output, when given, has to be stereo. A stereo input is accepted although the component
    // has no audio input bus, a mono input is not, and a request with no buses at all is accepted.
    Case const cases[] = {
        {{}, {Vst::SpeakerArr::kStereo}, kResultOk},
        {{}, {Vst::SpeakerArr::kMono}, kResultFalse},
        {{}, {Vst::SpeakerArr::k51}, kResultFalse},
        {{Vst::SpeakerArr::kStereo}, {Vst::SpeakerArr::kStereo}, kResultOk},
        {{Vst::SpeakerArr::kMono}, {Vst::SpeakerArr::kStereo}, kResultFalse},
        {{}, {}, kResultOk},
    };
    // Empty lists are passed as null with a count of 0, so setBusArrangements must not read
    // through the pointers in that case.
    for (Case c : cases)
        EXPECT_EQ(instance->processor()->setBusArrangements(c.ins.empty() ? nullptr : c.ins.data(),
                                                            static_cast<Steinberg::int32>(c.ins.size()),
                                                            c.outs.empty() ? nullptr : c.outs.data(),
                                                            static_cast<Steinberg::int32>(c.outs.size())),
                  c.expected)
            << c.ins.size() << " inputs, " << c.outs.size() << " outputs";
}

// ---- one block ----

TEST_F(BaseProcessorTest, AutomationAtOffsetsReachesTheEngineScaled)
{
    Journal journal("testengine");
    UseContent();
    PluginInstance* instance = Make();
    ASSERT_TRUE(instance);
    // Drops the records from creation, including the initial parameter values, so that what
    // follows belongs to the processed blocks.
    journal.mReader->Clear();
    ProcessBlock block(512, {2}, {}, 48000.0);
    block.inputChanges().addPoint(kGain, 0, 0.1);
    block.inputChanges().addPoint(kGain, 100, 0.5);
    // 511 is the last valid offset in a block of 512 samples.
    block.inputChanges().addPoint(kGain, 511, 0.9);
    block.inputChanges().addPoint(kWave, 0, 0.6); // item 2 of 4
    ASSERT_EQ(instance->process(block, 512), kResultOk);

    std::vector<Entry> const changes = InBlock(journal, Call::kParamChangeIn, 0);
    ASSERT_EQ(changes.size(), 4u);
    std::vector<std::tuple<uint32_t, int32_t, float>> seen;
    // The offset is part of the comparison: each automation point must arrive at its own sample
    // and not be reduced to the last value of the block. Wave 0.6 becomes item 2, and the engine
    // receives 2 / 3, the index divided by the last index.
    for (Entry const& e : changes)
        seen.emplace_back(e.mIndex, e.mOffset, e.mValue);
    EXPECT_THAT(seen, ::testing::ElementsAre(std::make_tuple(0u, 0, 0.1f), std::make_tuple(0u, 100, 0.5f),
                                             std::make_tuple(0u, 511, 0.9f), std::make_tuple(1u, 0, 2.0f / 3.0f)));
    // The processor keeps the last value of each, normalised, and queues nothing back.
    BaseProcessor& processor = Processor(*instance);
    EXPECT_EQ(processor.GetVstParameterValue(kGain), 0.9f);
    // The stored value is the 0.6 the host sent, not the 2 / 3 given to the engine, so the host
    // reads back exactly what it wrote.
    EXPECT_EQ(processor.GetVstParameterValue(kWave), 0.6f);
    block.clearForNextBlock();
    ASSERT_EQ(instance->process(block, 512), kResultOk);
    // A second block without automation must carry no changes; values already delivered in the
    // first block are not queued again.
    EXPECT_TRUE(InBlock(journal, Call::kParamChangeIn, 1).empty());
}

TEST_F(BaseProcessorTest, MidiEventsBecomePacketsAndBadOnesAreDropped)
{
    Journal journal("testengine");
    UseContent();
    PluginInstance* instance = Make();
    ASSERT_TRUE(instance);
    journal.mReader->Clear();
    static uint8_t const kControlChange[3] = {0xB1, 7, 100};
    // The second byte has its top bit set, while MIDI data bytes run from 0 to 127, so the whole
    // message is dropped.
    static uint8_t const kBadControlChange[3] = {0xB1, 0x80, 100};
    ProcessBlock block(512, {2}, {}, 48000.0);
    // The invalid events each break one limit: channel above 15 or below 0, pitch above 127 or
    // below 0, velocity above 1 or not a number, or a bad data byte.
    std::vector<Vst::Event> events = {
        Note(true, 0, 0, 60, 0.8f),
        PolyPressure(10, 2, 64, 0.5f),
        DataEvent(20, kControlChange),
        Note(false, 300, 0, 60, 0.5f),
        // Out of MIDI range: dropped.
        Note(true, 5, 16, 60, 0.8f),
        Note(true, 5, -1, 60, 0.8f),
        Note(true, 5, 0, 128, 0.8f),
        Note(true, 5, 0, 60, 1.5f),
        Note(true, 5, 0, 60, std::nanf("")),
        PolyPressure(5, 0, -3, 0.5f),
        DataEvent(5, kBadControlChange),
    };
    for (Vst::Event& e : events)
        block.inputEvents().addEvent(e);
    ASSERT_EQ(instance->process(block, 512), kResultOk);

    std::vector<std::tuple<int32_t, int, int, int>> packets;
    for (Entry const& e : InBlock(journal, Call::kMidiIn, 0))
        packets.emplace_back(e.mOffset, e.mBytes[0], e.mBytes[1], e.mBytes[2]);
    // Velocity and pressure are multiplied by 127 and cut to an integer: 0.8 gives 101.6 and so
    // 101, 0.5 gives 63.5 and so 63. The channel goes into the low half of the status byte, so
    // pressure on channel 2 starts with 0xA2.
    EXPECT_THAT(packets, ::testing::ElementsAre(std::make_tuple(0, 0x90, 60, 101), std::make_tuple(10, 0xA2, 64, 63),
                                                std::make_tuple(20, 0xB1, 7, 100), std::make_tuple(300, 0x80, 60, 63)));
    // Seven of the eleven events are invalid. Dropped events are counted, so they leave a trace
    // although no packet reaches the engine.
    EXPECT_EQ(Processor(*instance).GetProcessDataManager()->TotalCount(BlockEvent::kEventOutOfRange), 7u);
}

TEST_F(BaseProcessorTest, FlushBlockStoresAndQueuesItsChanges)
{
    Journal journal("testengine");
    UseContent();
    PluginInstance* instance = Make();
    ASSERT_TRUE(instance);
    journal.mReader->Clear();
    ProcessBlock block(512, {2}, {}, 48000.0);
    block.inputChanges().addPoint(kGain, 0, 0.3);
    block.inputChanges().addPoint(kWave, 0, 0.9); // item 3
    // A block of 0 samples is how a host delivers parameter changes without asking for audio. The
    // engine's process is not called, yet the values must be stored at once and kept for the next
    // real block.
    ASSERT_EQ(instance->process(block, 0), kResultOk);
    EXPECT_TRUE(journal.mReader->Read(Call::kProcess).empty());
    EXPECT_EQ(Processor(*instance).GetVstParameterValue(kGain), 0.3f);

    block.clearForNextBlock();
    ASSERT_EQ(instance->process(block, 512), kResultOk);
    // The flush was not rendered, so the block after it is still number 0. Wave 0.9 is item 3 of
    // 0..3 and arrives as 3 / 3 = 1.0.
    EXPECT_THAT(ParamChanges(InBlock(journal, Call::kParamChangeIn, 0)),
                ::testing::ElementsAre(std::make_pair(0u, 0.3f), std::make_pair(1u, 1.0f)));
}

TEST_F(BaseProcessorTest, UnsupportedChannelCountGivesSilence)
{
    UseContent();
    PluginInstance* instance = Make();
    ASSERT_TRUE(instance);
    struct Case
    {
        Steinberg::int32 channels;
        bool sound;
    };
    // The unsupported count runs first, so the later cases also show that the processor makes
    // sound again after a block it had to silence.
    for (Case c : {Case{6, false}, Case{1, true}, Case{2, true}})
    {
        ProcessBlock block(256, {c.channels}, {}, 48000.0);
        block.inputEvents().addNoteOn(0, 60, 1.0f);
        Vst::ProcessData& data = block.data(256);
        for (Steinberg::int32 ch = 0; ch < c.channels; ++ch)
            std::fill(block.output(0, ch), block.output(0, ch) + 256, 0.5f); // stale audio
        // Called on the processor with the prepared data, so that the silence flags can be read
        // from the same structure afterwards.
        ASSERT_EQ(instance->processor()->process(data), kResultOk);
        float peak = 0.0f;
        for (Steinberg::int32 ch = 0; ch < c.channels; ++ch)
            peak = std::max(peak, tavrin::test::host::Peak(block.output(0, ch), 256));
        if (c.sound)
        {
            EXPECT_GT(peak, 0.0f) << c.channels;
            EXPECT_EQ(data.outputs[0].silenceFlags, 0u) << c.channels;
        }
        else
        {
            // The buffers were filled with 0.5, so a peak of 0 proves that the processor wrote
            // zeros and did not just leave the output alone.
            EXPECT_EQ(peak, 0.0f) << c.channels;
            // One bit per channel: six silent channels give binary 111111, which is 0x3F.
            EXPECT_EQ(data.outputs[0].silenceFlags, 0x3Fu) << c.channels;
        }
        block.inputEvents().clear();
        // Ends the note before the next case, which starts its own note on the same pitch.
        block.inputEvents().addNoteOff(0, 60);
        instance->process(block, 256);
    }
}

// ---- messages ----

TEST_F(BaseProcessorTest, GuiEditOfAnInternalParameterReachesTheEngineNextBlock)
{
    Journal journal("testengine");
    UseContent();
    PluginInstance* instance = Make(Connection::kProxy);
    ASSERT_TRUE(instance);
    BaseProcessor& processor = Processor(*instance);
    RecordingController& controller = Controller(*instance);
    ProcessBlock block(512, {2}, {}, 48000.0);
    // Uses up block 0, so the initial values are out of the way and the edits below belong to
    // block 1.
    ASSERT_EQ(instance->process(block, 512), kResultOk);
    journal.mReader->Clear();

    ASSERT_TRUE(controller.EditFloat(kSpare, 0.7f));
    ASSERT_TRUE(controller.EditText(kData, "hi"));
    // The processor's own copy changes as soon as the message is handled, before a block runs. The
    // engine sees the change only in the next block.
    EXPECT_EQ(InternalFloat(processor, kSpare), 0.7f);
    EXPECT_EQ(InternalText(processor, kData), "hi");
    ASSERT_EQ(instance->process(block, 512), kResultOk);

    // Only Spare is listed: Data is a text and reaches the engine as a message, not as a parameter
    // change.
    EXPECT_THAT(ParamChanges(InBlock(journal, Call::kParamChangeIn, 1)),
                ::testing::ElementsAre(std::make_pair(5u, 0.7f)));
    std::vector<Entry> const messages = InBlock(journal, Call::kMessageIn, 1);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].mIndex, 4u);
    EXPECT_EQ(messages[0].mSize, 16u); // the parameter's size, zero-padded
    EXPECT_EQ(messages[0].Text(), "hi");
}

TEST_F(BaseProcessorTest, MessagesForParametersThatDoNotGoToTheEngineAreRefused)
{
    Journal journal("testengine");
    UseContent();
    PluginInstance* instance = Make(Connection::kDirect);
    ASSERT_TRUE(instance);
    BaseProcessor& processor = Processor(*instance);
    RecordingController& controller = Controller(*instance);
    LogCapture log({"message"});
    struct Case
    {
        unsigned id;
        char const* what;
    };
    // The three ids fail for different reasons: an internal parameter that is not passed to the
    // processor, a host parameter that has to come in as automation, and an id that does not
    // exist.
    for (Case c : {Case{kLocal, "internal without 0x08"}, Case{kGain, "host parameter"},
                   Case{0x80000063u, "no such parameter"}})
        EXPECT_FALSE(controller.EditFloat(c.id, 0.9f)) << c.what;
    // A float of the wrong size is refused too.
    double const wide = 0.9;
    // Spare is a float of 4 bytes and a double has 8, so the size check must refuse the edit
    // although the id is valid.
    EXPECT_FALSE(controller.Edit(kSpare, &wide, sizeof(wide)));
    // The log prints the id in decimal; 2147483658 is 0x8000000A.
    EXPECT_TRUE(log.Contains("message refused, parameter not transmitted to the processor (id:2147483658, name:Local)"));

    // The refused edits all carried 0.9, so these older values show that nothing was stored.
    EXPECT_EQ(InternalFloat(processor, kLocal), 0.5f);
    EXPECT_EQ(InternalFloat(processor, kSpare), 0.25f);
    EXPECT_EQ(processor.GetVstParameterValue(kGain), 0.5f);
    journal.mReader->Clear();
    ProcessBlock block(512, {2}, {}, 48000.0);
    ASSERT_EQ(instance->process(block, 512), kResultOk);
    // Refused edits must not be queued either: the first block after them carries no change.
    EXPECT_TRUE(InBlock(journal, Call::kParamChangeIn, 0).empty());
}

// A message of another kind is decoded too: recorded as not ours and left to the SDK, whose
// refusal gives the failed-check line.
TEST_F(BaseProcessorTest, MessagesOfAnotherKindAreRecordedAndLeftToTheSdk)
{
    UseContent();
    PluginInstance* instance = Make(Connection::kDirect);
    ASSERT_TRUE(instance);
    BaseProcessor& processor = Processor(*instance);
    struct Row
    {
        char const* id;
        Steinberg::tresult answer;
    };
    // The SDK base class handles "TextMessage" itself and answers kResultOk. It does not know the
    // second id, and its kResultFalse must be passed on unchanged.
    for (Row const row : {Row{"TextMessage", kResultOk}, Row{"somethingelse", kResultFalse}})
    {
        // A new capture for each row, so that lines logged for one message cannot satisfy or spoil
        // the checks for the other.
        LogCapture log({"message"});
        // owned takes over the reference that creation gives, so the message is released at the
        // end of the loop body.
        auto message = Steinberg::owned(new tavrin::test::host::Message);
        message->setMessageID(row.id);
        Steinberg::Vst::TChar const text[] = {'h', 'i', 0};
        message->getAttributes()->setString("Text", text);
        EXPECT_EQ(processor.notify(message), row.answer) << row.id;
        EXPECT_TRUE(log.Contains("the msg id received is not correct")) << row.id;
        std::string const failed = "assert fail  => res == Steinberg::kResultOk";
        if (row.answer != kResultOk)
        {
            EXPECT_TRUE(log.Contains(failed));
            EXPECT_TRUE(log.Contains("could not convert message\n[LOG] ## paramid = 0"));
        }
        else
            EXPECT_EQ(log.Text().find(failed), std::string::npos) << log.Text();
    }
}

TEST_F(BaseProcessorTest, EngineFeedbackReachesTheControllerWithin150ms)
{
    // Sanitizer builds run much slower, so they get a wider limit; the order and content of the
    // messages are checked the same way.
    auto const limit = std::chrono::milliseconds(kSanitized ? 2000 : 150);
    UseContent();
    PluginInstance* instance = Make(Connection::kProxy);
    ASSERT_TRUE(instance);
    BaseProcessor& processor = Processor(*instance);
    RecordingController& controller = Controller(*instance);
    ProcessBlock block(512, {2}, {}, 48000.0);
    ASSERT_TRUE(controller.EditText(kCommand, "echo 4"));
    // The echo command has to be processed in a block of its own before "ping" is sent, since the
    // engine must already be echoing index 4, which is Data.
    ASSERT_EQ(instance->process(block, 512), kResultOk);

    // An engine output message bound to an internal parameter.
    ASSERT_TRUE(controller.EditText(kData, "ping"));
    ASSERT_EQ(instance->process(block, 512), kResultOk);
    // Taken after the block has been rendered, so the limit covers the way from the engine's
    // output through the worker to the controller and not the rendering itself.
    auto const start = std::chrono::steady_clock::now();
    ASSERT_TRUE(controller.WaitFor(kData, 1, limit));
    EXPECT_LE(controller.ReceivedOf(kData)[0].mWhen - start, limit);
    EXPECT_EQ(controller.ReceivedOf(kData)[0].AsText(), "ping");
    // The echo is stored in the processor as well, so its copy and the controller's agree.
    EXPECT_EQ(InternalText(processor, kData), "ping");

    // An engine output parameter change aimed at an internal id.
    ASSERT_TRUE(controller.EditText(kCommand, "emitparam 0x80000008 0.875 1"));
    ASSERT_EQ(instance->process(block, 512), kResultOk);
    auto const second = std::chrono::steady_clock::now();
    ASSERT_TRUE(controller.WaitFor(kSpare, 1, limit));
    EXPECT_LE(controller.ReceivedOf(kSpare)[0].mWhen - second, limit);
    EXPECT_EQ(controller.ReceivedOf(kSpare)[0].AsFloat(), 0.875f);
    EXPECT_EQ(InternalFloat(processor, kSpare), 0.875f);
}

TEST_F(BaseProcessorTest, EngineOutputAimedAtAHostParameterIsRefused)
{
    UseContent();
    PluginInstance* instance = Make(Connection::kProxy);
    ASSERT_TRUE(instance);
    BaseProcessor& processor = Processor(*instance);
    RecordingController& controller = Controller(*instance);
    LogCapture log({"parameters"});
    ASSERT_TRUE(controller.EditText(kCommand, "emitparam 0 0.125 1")); // engine "gain" = host "Gain"
    ProcessBlock block(512, {2}, {}, 48000.0);
    ASSERT_EQ(instance->process(block, 512), kResultOk);
    EXPECT_TRUE(log.Contains("Audio Engine cannot send vst parameter to processor (ParamId = 0)"));
    // Gives the worker a full pass after the block. Without it the empty list below could merely
    // mean that the worker had not run yet.
    WaitForPasses(processor, 1);
    EXPECT_TRUE(controller.ReceivedOf(kGain).empty());
    // 0.5 is the default; the 0.125 that the engine tried to send must not have been stored.
    EXPECT_EQ(processor.GetVstParameterValue(kGain), 0.5f);
}

// The engine's "data" output is bound to the 16-byte "Data": what the processor refuses to
// store is not sent to the controller either.
TEST_F(BaseProcessorTest, EngineOutputTheProcessorRefusesIsNotSent)
{
    UseContent();
    PluginInstance* instance = Make(Connection::kProxy);
    ASSERT_TRUE(instance);
    BaseProcessor& processor = Processor(*instance);
    RecordingController& controller = Controller(*instance);
    LogCapture log({"parameters"});
    ProcessBlock block(512, {2}, {}, 48000.0);
    // The text has 19 characters and Data holds 16 bytes, so the processor refuses it as a whole
    // and does not store a shortened form.
    ASSERT_TRUE(controller.EditText(kCommand, "emitmessage 4 1 0123456789abcdefXYZ"));
    ASSERT_EQ(instance->process(block, 512), kResultOk);
    ASSERT_TRUE(log.Contains("engine output refused by the processor, not sent"));
    EXPECT_TRUE(controller.ReceivedOf(kData).empty());
    EXPECT_EQ(InternalText(processor, kData), "");

    // Exactly 16 characters fit without a closing zero. That this one arrives shows that the size
    // was the reason for the refusal above.
    ASSERT_TRUE(controller.EditText(kCommand, "emitmessage 4 1 0123456789abcdef"));
    ASSERT_EQ(instance->process(block, 512), kResultOk);
    ASSERT_TRUE(tavrin::test::WaitFor([&] { return !controller.ReceivedOf(kData).empty(); }));
    EXPECT_EQ(InternalText(processor, kData), "0123456789abcdef");
}

TEST_F(BaseProcessorTest, CpuLoadIsReportedEveryHalfSecondOfAudio)
{
    UseContent();
    PluginInstance* instance = Make(Connection::kProxy);
    ASSERT_TRUE(instance);
    BaseProcessor& processor = Processor(*instance);
    RecordingController& controller = Controller(*instance);
    ProcessBlock block(512, {2}, {}, 48000.0);
    block.inputEvents().addNoteOn(0, 60, 1.0f);
    // 46 blocks of 512 are 23552 samples: short of half a second at 48000 Hz.
    for (int i = 0; i < 46; ++i)
    {
        ASSERT_EQ(instance->process(block, 512), kResultOk);
        block.inputEvents().clear();
    }
    // Waits for two passes, so that a report sent too early would have reached the controller
    // before the check for none.
    WaitForPasses(processor, 2);
    EXPECT_TRUE(controller.ReceivedOf(kCpu).empty());
    // The 47th block takes the total from 23552 past the 24000 samples that make half a second.
    ASSERT_EQ(instance->process(block, 512), kResultOk); // 24064 samples
    ASSERT_TRUE(controller.WaitFor(kCpu, 1, std::chrono::seconds(5)));
    // Another 47 blocks bring the total to 94 * 512 = 48128 samples, just past one second, so
    // exactly one more report is due.
    for (int i = 0; i < 47; ++i)
        ASSERT_EQ(instance->process(block, 512), kResultOk);
    ASSERT_TRUE(controller.WaitFor(kCpu, 2, std::chrono::seconds(5)));
    WaitForPasses(processor, 2);
    std::vector<Received> const reports = controller.ReceivedOf(kCpu);
    // Checked after the extra passes, so that a surplus report would have arrived and be counted
    // here.
    ASSERT_EQ(reports.size(), 2u);
    for (Received const& r : reports)
    {
        EXPECT_GT(r.AsFloat(), 0.0f);
        EXPECT_TRUE(std::isfinite(r.AsFloat()));
    }
    // The processor keeps the last reported load, so its own value equals the second report.
    EXPECT_EQ(InternalFloat(processor, kCpu), reports[1].AsFloat());
}

// ---- state ----

TEST_F(BaseProcessorTest, StateRoundTripIntoAFreshInstance)
{
    Journal journal("testengine");
    PluginInstance* first = MakeWithStateValues(0.75f);
    ASSERT_TRUE(first);
    std::vector<char> state;
    ASSERT_TRUE(first->getComponentState(state));
    std::string const text(state.begin(), state.end());
    // The state is a text archive with parameter names in it, so a plain search shows what was
    // saved. Scratch and Command are internal parameters left out of it.
    EXPECT_NE(text.find("Gain"), std::string::npos);
    EXPECT_EQ(text.find("Scratch"), std::string::npos);
    EXPECT_EQ(text.find("Command"), std::string::npos);

    PluginInstance* second = Make(Connection::kProxy);
    ASSERT_TRUE(second);
    BaseProcessor& fresh = Processor(*second);
    // Differs from the 0.125 that Scratch has in the first instance. If the state wrongly carried
    // it, the value would change on restore.
    ASSERT_TRUE(Controller(*second).EditFloat(kScratch, 0.375f));
    ProcessBlock other(512, {2}, {}, 48000.0);
    // Delivers the Scratch edit and the initial values to the engine, so that after Clear the next
    // block contains only what the restore queued.
    ASSERT_EQ(second->process(other, 512), kResultOk);
    journal.mReader->Clear();
    ASSERT_EQ(second->setComponentState(state), kResultOk);
    EXPECT_EQ(fresh.GetVstParameterValue(kGain), 0.9f);
    EXPECT_EQ(fresh.GetVstParameterValue(kWave), 0.6f);
    EXPECT_EQ(InternalFloat(fresh, kSpare), 0.75f);
    EXPECT_EQ(InternalText(fresh, kData), "hello");
    // Restored with the selection it was saved with: what is not in it stays as it was.
    EXPECT_EQ(InternalFloat(fresh, kScratch), 0.375f);

    // The engine gets the restored values in the next block, and nothing else.
    ASSERT_EQ(second->process(other, 512), kResultOk);
    std::vector<Entry> const process = journal.mReader->Read(Call::kProcess);
    ASSERT_EQ(process.size(), 1u);
    // The block number is read from the journal's single process record, so the test does not
    // depend on how many blocks ran before.
    uint32_t const next = process[0].mBlock;
    std::vector<std::pair<uint32_t, float>> changes = ParamChanges(InBlock(journal, Call::kParamChangeIn, next));
    // The order in which restored values are queued is not part of what is tested, so both sides
    // are compared sorted by engine index.
    std::sort(changes.begin(), changes.end());
    // Index 2 is sent too, although it still has its initial 0.0: a restore queues the values it
    // sets without first looking for differences.
    EXPECT_THAT(changes, ::testing::ElementsAre(std::make_pair(0u, 0.9f), std::make_pair(1u, 2.0f / 3.0f),
                                                std::make_pair(2u, 0.0f), std::make_pair(5u, 0.75f)));
    std::vector<Entry> const messages = InBlock(journal, Call::kMessageIn, next);
    ASSERT_EQ(messages.size(), 1u); // "Data" only: "Command" is not in the state
    EXPECT_EQ(messages[0].mIndex, 4u);
    EXPECT_EQ(messages[0].Text(), "hello");

    std::vector<char> again;
    ASSERT_TRUE(second->getComponentState(again));
    // Saving the restored instance must give the same bytes, so repeated saving and loading does
    // not drift.
    EXPECT_EQ(again, state);
}

// "Data" holds 16 bytes: a text that fills them has no zero byte and still restores whole.
TEST_F(BaseProcessorTest, StateRestoresDataValuesThatFillTheirSize)
{
    struct Row
    {
        const char* stored;
        const char* restored;
    };
    // The second text is three characters too long and is cut to the first 16 bytes. A state is
    // shortened to fit, while engine output of the same length is refused.
    Row const rows[] = {{"0123456789abcdef", "0123456789abcdef"}, {"0123456789abcdefXYZ", "0123456789abcdef"}};
    Journal journal("testengine");
    UseContent();
    PluginInstance* instance = Make(Connection::kProxy);
    ASSERT_TRUE(instance);
    BaseProcessor& processor = Processor(*instance);
    ProcessBlock block(512, {2}, {}, 48000.0);
    for (Row const& row : rows)
    {
        Velmara::JuceVelmaraLib::PresetData preset;
        preset.mInternalValues["Data"] = row.stored;
        std::string const text = Velmara::JuceVelmaraLib::PresetArchiveText(preset);
        // Cleared for every row, so the single message expected below belongs to this row's
        // restore.
        journal.mReader->Clear();
        ASSERT_EQ(instance->setComponentState(std::vector<char>(text.begin(), text.end())), kResultOk) << row.stored;
        EXPECT_EQ(InternalText(processor, kData), row.restored);
        ASSERT_EQ(instance->process(block, 512), kResultOk);
        std::vector<Entry> const messages = journal.mReader->Read(Call::kMessageIn);
        ASSERT_EQ(messages.size(), 1u) << row.stored;
        EXPECT_EQ(messages[0].Text(), row.restored);
    }
}

// The exact bytes a host stores: a saved session must keep loading the same way.
TEST_F(BaseProcessorTest, StateBytesOfFixedValues)
{
    PluginInstance* instance = MakeWithStateValues(0.1f);
    ASSERT_TRUE(instance);
    std::vector<char> state;
    ASSERT_TRUE(instance->getComponentState(state));
    // Text archives put the length before each string, as in "5 hello". Host values are written as
    // numbers with nine digits (0.9f becomes 0.899999976), internal values as strings with six
    // decimals (0.1f becomes "0.100000"). Changing a name, the order or the number format changes
    // these bytes and fails the test.
    std::string const golden =
        "22 serialization::archive 10 0 0 0 0 0 0 0 0 0 0  0  7 Unknown 0 0 0 0 0 0 0 3 0 0 0 "
        "4 Gain 0.899999976 4 Mute 0 4 Wave 0.600000024 0 0 7 0 0 0 3 CPU 8 0.500000 "
        "41 CurrentParamIdSelectedForMidiCCAssignment 8 0.500000 4 Data 5 hello 11 MIDI Assign 8 0.500000 "
        "12 MIDI Channel 8 0.500000 13 PluginEnabled 8 0.500000 5 Spare 8 0.100000\n";
    EXPECT_EQ(std::string(state.begin(), state.end()), golden);

    // Restored into a fresh instance, the same bytes come back.
    PluginInstance* fresh = Make(Connection::kProxy);
    ASSERT_TRUE(fresh);
    // Loads the fixed text and not the bytes just saved, so reading is tied to the stored format
    // independently of writing.
    ASSERT_EQ(fresh->setComponentState(std::vector<char>(golden.begin(), golden.end())), kResultOk);
    std::vector<char> again;
    ASSERT_TRUE(fresh->getComponentState(again));
    EXPECT_EQ(std::string(again.begin(), again.end()), golden);
}

TEST_F(BaseProcessorTest, StateThatLacksParametersSetsTheirDefaults)
{
    Journal journal("testengine");
    UseContent();
    PluginInstance* instance = Make(Connection::kProxy);
    ASSERT_TRUE(instance);
    BaseProcessor& processor = Processor(*instance);
    // Moves Spare away from its default of 0.25, so that the reset done by the partial state can
    // be seen.
    ASSERT_TRUE(Controller(*instance).EditFloat(kSpare, 0.75f));
    ProcessBlock block(512, {2}, {}, 48000.0);
    ASSERT_EQ(instance->process(block, 512), kResultOk);
    journal.mReader->Clear();

    Velmara::JuceVelmaraLib::PresetData partial;
    // The only value in the archive; Spare is not named in it and must return to its default
    // instead of keeping 0.75.
    partial.mVstValues["Gain"] = 0.125f;
    std::string const archive = Velmara::JuceVelmaraLib::PresetArchiveText(partial);
    ASSERT_EQ(instance->setComponentState(std::vector<char>(archive.begin(), archive.end())), kResultOk);
    EXPECT_EQ(processor.GetVstParameterValue(kGain), 0.125f);
    EXPECT_EQ(InternalFloat(processor, kSpare), 0.25f);
    ASSERT_EQ(instance->process(block, 512), kResultOk);
    std::vector<std::pair<uint32_t, float>> changes = ParamChanges(InBlock(journal, Call::kParamChangeIn, 1));
    std::sort(changes.begin(), changes.end());
    // Contains and not ElementsAre, because the restore may queue other parameters in the same
    // block. The default for Spare must reach the engine and not only the processor's copy.
    EXPECT_THAT(changes, ::testing::Contains(std::make_pair(5u, 0.25f)));
    EXPECT_THAT(changes, ::testing::Contains(std::make_pair(0u, 0.125f)));
}

TEST_F(BaseProcessorTest, EmptyNullAndCorruptStatesChangeNothing)
{
    UseContent();
    PluginInstance* instance = Make(Connection::kProxy);
    ASSERT_TRUE(instance);
    BaseProcessor& processor = Processor(*instance);
    ProcessBlock block(512, {2}, {}, 48000.0);
    // A value other than the default 0.5, so that an unwanted reset would show as well as an
    // unwanted load.
    block.inputChanges().addPoint(kGain, 0, 0.7);
    ASSERT_EQ(instance->process(block, 512), kResultOk);
    std::vector<char> before;
    ASSERT_TRUE(instance->getComponentState(before));
    LogCapture log({"state"});

    // Having no state is not an error: a null stream and an empty one are both answered with
    // kResultOk and leave the values alone.
    EXPECT_EQ(instance->component()->setState(nullptr), kResultOk);
    EXPECT_EQ(instance->setComponentState({}), kResultOk);
    std::string const valid(before.begin(), before.end());
    // One text is no archive at all, one is a valid state cut in half, and one starts like an
    // archive but does not continue as one. The half state matters most: it must be refused before
    // any of its values are applied.
    for (std::string const& corrupt : {std::string("garbage"), valid.substr(0, valid.size() / 2),
                                       std::string("22 serialization::archive 99 0 0")})
        EXPECT_EQ(instance->setComponentState(std::vector<char>(corrupt.begin(), corrupt.end())), kResultFalse);
    EXPECT_TRUE(log.Contains("processor state refused"));
    EXPECT_EQ(processor.GetVstParameterValue(kGain), 0.7f);
    std::vector<char> after;
    ASSERT_TRUE(instance->getComponentState(after));
    // Comparing the complete saved state also covers parameters that are not checked one by one.
    EXPECT_EQ(after, before);
}

TEST_F(BaseProcessorTest, StateAfterAHostHeaderIsReadFromThePosition)
{
    UseContent();
    PluginInstance* instance = Make(Connection::kProxy);
    ASSERT_TRUE(instance);
    Velmara::JuceVelmaraLib::PresetData preset;
    preset.mVstValues["Gain"] = 0.375f;
    std::string const archive = Velmara::JuceVelmaraLib::PresetArchiveText(preset);
    auto stream = Steinberg::owned(new Steinberg::MemoryStream);
    Steinberg::int32 written = 0;
    stream->write(const_cast<char*>("HOSTHEAD"), 8, &written);
    stream->write(const_cast<char*>(archive.data()), static_cast<Steinberg::int32>(archive.size()), &written);
    // Writing leaves the position at the end. It is set to 8, just behind the eight bytes of
    // "HOSTHEAD", where the archive starts; setState must read from there and not go back to 0.
    stream->seek(8, Steinberg::IBStream::kIBSeekSet, nullptr);
    ASSERT_EQ(instance->component()->setState(stream), kResultOk);
    EXPECT_EQ(Processor(*instance).GetVstParameterValue(kGain), 0.375f);
}

TEST_F(BaseProcessorTest, DebugStateCopyOnlyWhenStateIsLoggedAtDebug)
{
    UseContent();
    PluginInstance* instance = Make(Connection::kProxy);
    ASSERT_TRUE(instance);
    tavrin::test::TempDir resources;
    // The resources object is shared by the whole process, so the folder is remembered here and
    // put back at the end for the tests that follow.
    std::string const previous = Velmara::Resources::getInstance()->GetResourcesFolder();
    Velmara::Resources::getInstance()->SetResourcesFolder(resources.str());
    std::filesystem::path const copy = resources.path() / "debug_lastprocessorstate.bin";
    std::vector<char> state;
    {
        // Captures another category, so state is not logged at debug level and no copy may be
        // written.
        LogCapture log({"message"});
        ASSERT_TRUE(instance->getComponentState(state));
    }
    EXPECT_FALSE(std::filesystem::exists(copy));
    {
        LogCapture log({"state"});
        ASSERT_TRUE(instance->getComponentState(state));
    }
    EXPECT_TRUE(std::filesystem::exists(copy));
    // The copy holds exactly the bytes handed to the host, so it can stand in for the state when
    // looking into a problem.
    EXPECT_EQ(tavrin::test::ReadFile(copy), std::string(state.begin(), state.end()));
    Velmara::Resources::getInstance()->SetResourcesFolder(previous);
}

TEST_F(BaseProcessorTest, InitializeAppliesTheLayoutsDefaultPreset)
{
    UseContent();
    std::filesystem::create_directories(mDir.path() / "Resources");
    std::string const previous = Velmara::Resources::getInstance()->GetResourcesFolder();
    Velmara::Resources::getInstance()->SetResourcesFolder((mDir.path() / "Resources").string());
    Velmara::JuceVelmaraLib::PresetData preset;
    // Name and bank have to match the preset and bank attributes in the layout written below, as
    // that is how the default preset is named there.
    preset.mId = Velmara::JuceVelmaraLib::PresetDataId("Init", "Basics", "Keys", true);
    preset.mVstValues["Gain"] = 0.625f;
    ASSERT_TRUE(preset.SaveToFile((mDir.path() / "preset").string()));
    tavrin::test::WriteFile(mFiles.mGUIXML, "<?xml version=\"1.0\"?><rootnode version=\"1.0.0\">"
                                            "<default_preset bank=\"Basics\" preset=\"Init\"/></rootnode>");
    // The default preset is applied while the instance is initialized, so the folders, the preset
    // file and the layout must all exist before this call.
    PluginInstance* instance = Make(Connection::kProxy);
    // Put back before the assertions, so that a failing one cannot leave later tests with this
    // folder.
    Velmara::Resources::getInstance()->SetResourcesFolder(previous);
    ASSERT_TRUE(instance);
    // 0.625 can only come from the preset, since the default of Gain is 0.5.
    EXPECT_EQ(Processor(*instance).GetVstParameterValue(kGain), 0.625f);
}

// ---- without an engine ----

class NoEngineTest : public ProcessorFixture, public ::testing::WithParamInterface<char const*>
{
};

TEST_P(NoEngineTest, RendersSilenceAndKeepsWorkingState)
{
    UseContent(GetParam());
    // The last argument is true in the tests that expect initialize to fail but still need the
    // instance.
    PluginInstance* instance = Make(Connection::kProxy, true);
    ASSERT_TRUE(instance);
    EXPECT_EQ(instance->componentInitializeResult(), kResultFalse);
    BaseProcessor& processor = Processor(*instance);

    ProcessBlock block(256, {2}, {}, 48000.0);
    block.inputEvents().addNoteOn(0, 60, 1.0f);
    block.inputChanges().addPoint(kGain, 0, 0.875);
    // The buffer is refilled with 0.5 each time, so each of the three blocks has to be silenced
    // anew.
    for (int i = 0; i < 3; ++i)
    {
        Vst::ProcessData& data = block.data(256);
        for (Steinberg::int32 ch = 0; ch < 2; ++ch)
            std::fill(block.output(0, ch), block.output(0, ch) + 256, 0.5f); // stale audio
        ASSERT_EQ(instance->processor()->process(data), kResultOk);
        EXPECT_EQ(tavrin::test::host::Peak(block.output(0, 0), 256), 0.0f);
        EXPECT_EQ(tavrin::test::host::Peak(block.output(0, 1), 256), 0.0f);
        // Two channels, so two bits.
        EXPECT_EQ(data.outputs[0].silenceFlags, 0x3u);
    }
    // Automation is stored even though no engine receives it.
    EXPECT_EQ(processor.GetVstParameterValue(kGain), 0.875f);
    Controller(*instance).EditFloat(kSpare, 0.625f);
    Controller(*instance).EditText(kData, "kept");
    // Messages from the controller are still handled, so edits made without an engine are part of
    // the state saved below.
    EXPECT_EQ(InternalFloat(processor, kSpare), 0.625f);

    std::vector<char> state;
    ASSERT_TRUE(instance->getComponentState(state));
    PluginInstance* fresh = Make(Connection::kProxy, true);
    ASSERT_TRUE(fresh);
    ASSERT_EQ(fresh->setComponentState(state), kResultOk);
    BaseProcessor& restored = Processor(*fresh);
    // The state saved without an engine loads into another instance without one, so a session
    // survives being opened and saved while the engine is not available.
    EXPECT_EQ(restored.GetVstParameterValue(kGain), 0.875f);
    EXPECT_EQ(InternalFloat(restored, kSpare), 0.625f);
    EXPECT_EQ(InternalText(restored, kData), "kept");
    std::vector<char> again;
    ASSERT_TRUE(fresh->getComponentState(again));
    EXPECT_EQ(again, state);
}

// One name has no engine behind it and the other engine fails in its own initialization; the
// processor must behave the same in both cases.
INSTANTIATE_TEST_SUITE_P(Engines, NoEngineTest, ::testing::Values("nosuchengine", "testengine_initfails"));

TEST_F(BaseProcessorTest, MissingContentFailsInitializeWithoutEngineHost)
{
    mFiles.mParamXML = (mDir.path() / "absent.xml").string();
    // The engine folder is the real one, so the absent parameter file is the only cause for the
    // failure.
    mFiles.mEngineFolders = {enginetest::EngineFolder()};
    mFactory = MakeFactory(&mFiles);
    PluginInstance* instance = Make(Connection::kProxy, true);
    ASSERT_TRUE(instance);
    EXPECT_EQ(instance->componentInitializeResult(), kResultFalse);
    BaseProcessor& processor = Processor(*instance);
    // Initialization stops before the data manager is made, so code that asks for it has to be
    // ready for null.
    EXPECT_EQ(processor.GetProcessDataManager(), nullptr);
    ProcessBlock block(128, {2}, {}, 48000.0);
    Vst::ProcessData& data = block.data(128);
    std::fill(block.output(0, 0), block.output(0, 0) + 128, 0.5f);
    // Processing still answers kResultOk and writes silence, so the host can go on with the rest
    // of its graph.
    EXPECT_EQ(instance->processor()->process(data), kResultOk);
    EXPECT_EQ(tavrin::test::host::Peak(block.output(0, 0), 128), 0.0f);
    EXPECT_EQ(data.outputs[0].silenceFlags, 0x3u);
}

// ---- threads: host UI, audio and worker at once ----

TEST_F(BaseProcessorTest, UiAudioAndWorkerThreadsTogether)
{
    UseContent();
    PluginInstance* instance = Make(Connection::kProxy);
    ASSERT_TRUE(instance);
    BaseProcessor& processor = Processor(*instance);
    RecordingController& controller = Controller(*instance);
    ASSERT_TRUE(controller.EditText(kCommand, "echo all"));

    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::thread audio([&] {
        ProcessBlock block(256, {2}, {}, 48000.0);
        int i = 0;
        while (!stop.load())
        {
            block.clearForNextBlock();
            // Gain climbs from 0 to 0.99 and starts again every 100 blocks, so the stored value
            // keeps changing while the main thread reads and saves it.
            block.inputChanges().addPoint(kGain, 0, (i % 100) / 100.0);
            block.inputChanges().addPoint(kWave, 128, (i % 4) / 4.0);
            // Even blocks start a note and the odd block after them ends the same pitch: block 6
            // starts 46, and block 7 computes 40 + (7 - 1) % 40 = 46.
            if (i % 2 == 0)
                block.inputEvents().addNoteOn(i % 256, static_cast<Steinberg::int16>(40 + i % 40), 0.7f);
            else
                block.inputEvents().addNoteOff(0, static_cast<Steinberg::int16>(40 + (i - 1) % 40));
            // Every seventh block, the first included, is a flush of 0 samples, so both ways of
            // taking in changes run against the other threads.
            if (instance->process(block, i % 7 == 0 ? 0 : 256) != kResultOk)
                ADD_FAILURE() << "block " << i;
            ++i;
            // Published through an atomic, so the main thread can wait for progress without a
            // lock.
            blocks.store(i);
        }
    });

    for (int i = 0; i < 200; ++i)
    {
        controller.EditFloat(kSpare, static_cast<float>(i) / 200.0f);
        controller.EditText(kData, "ui" + std::to_string(i));
        if (i % 20 == 0)
        {
            // Saves and restores on this thread while audio is running, as a host does from its UI
            // thread. The restore must succeed although values change between the two calls.
            std::vector<char> state;
            ASSERT_TRUE(instance->getComponentState(state));
            ASSERT_EQ(instance->setComponentState(state), kResultOk);
        }
        // The result is not used: the read itself, made while the audio thread writes the value,
        // is what is being exercised.
        processor.GetVstParameterValue(kGain);
    }
    // The engine's echoes reach the controller while the threads run.
    EXPECT_TRUE(controller.WaitFor(kData, 1, std::chrono::seconds(10)));
    // Makes sure that the audio thread really got going, as the loop above could otherwise finish
    // before much overlap took place.
    EXPECT_TRUE(tavrin::test::WaitFor([&] { return blocks.load() > 100; }));
    stop.store(true);
    // Must come before the instances are cleared, since the audio thread calls process on one of
    // them until it has seen stop.
    audio.join();
    // Destroys the instance here and not in the fixture's cleanup, so its shutdown after heavy use
    // is part of this test.
    mInstances.clear();
}
}  // namespace
