// The block exchange around the test engine: what reaches the engine in a block, what comes
// back through the worker, ring limits, the load report, and blocks without an engine.

#include "BlockExchangeSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

using namespace enginetest;
using Steinberg::Vst::Event;
using TestEngine::Call;
using TestEngine::Entry;

namespace
{
std::vector<Entry> Of(Rig& rig, Call call)
{
    // Needs a journal reader; there is no check for null here. Entries pile up over several blocks
    // until the reader is cleared.
    return rig.mJournal.mReader->Read(call);
}

Entry LastProcess(Rig& rig)
{
    std::vector<Entry> const blocks = Of(rig, Call::kProcess);
    // back() on an empty vector is undefined, so a default entry is returned when no block has
    // reached the engine.
    return blocks.empty() ? Entry{} : blocks.back();
}

bool WaitForSent(Rig& rig, unsigned id, size_t count = 1)
{
    // Waits for at least count deliveries, for up to five seconds, because the worker sends them
    // in its own time. More deliveries also satisfy it, so a test of an exact number has to
    // compare the size itself.
    return tavrin::test::WaitFor([&] { return rig.mProcessor.Sent(id).size() >= count; }, std::chrono::seconds(5));
}

TEST(BlockExchange, HostAutomationReachesTheEngineScaledAtItsOffsets)
{
    Rig rig;
    HostBlock block(512);
    block.mChanges.Add(kWave, {{0, 0.0}, {100, 0.6}, {511, 1.0}});
    block.mChanges.Add(kGain, {{100, 0.25}});
    // Has no engine parameter: it adds no entry to the journal, but its value is still stored, as
    // checked below.
    block.mChanges.Add(kUnbound, {{5, 0.5}});
    ASSERT_TRUE(rig.mMixer.Process(block.Data(512)));

    std::vector<Entry> const changes = Of(rig, Call::kParamChangeIn);
    // Three points of kWave, one of kGain and none of kUnbound make four.
    ASSERT_EQ(changes.size(), 4u);
    struct Expect
    {
        uint32_t mIndex;
        int32_t mOffset;
        // Entries follow the order of the queues, not of time: kGain at offset 100 comes after
        // kWave at 511. The 0.6 sent for kWave arrives as 2/3, while its end values 0 and 1 and
        // the 0.25 of kGain arrive as they were sent.
        float mValue;
    } const expected[] = {{1, 0, 0.0f}, {1, 100, 2.0f / 3.0f}, {1, 511, 1.0f}, {0, 100, 0.25f}};
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(changes[i].mIndex, expected[i].mIndex) << i;
        EXPECT_EQ(changes[i].mOffset, expected[i].mOffset) << i;
        EXPECT_FLOAT_EQ(changes[i].mValue, expected[i].mValue) << i;
    }
    // The host's values are stored on the processor side, the last point winning.
    EXPECT_FLOAT_EQ(rig.mProcessor.GetVstParameterValue(kWave), 1.0f);
    EXPECT_FLOAT_EQ(rig.mProcessor.GetVstParameterValue(kUnbound), 0.5f);
    Entry const process = LastProcess(rig);
    // For a process call the entry holds the block length in mOffset, the sample rate in mValue,
    // the tempo in mValue2 and the number of output channels in mSize.
    EXPECT_EQ(process.mOffset, 512);
    EXPECT_FLOAT_EQ(process.mValue, 48000.0f);
    EXPECT_FLOAT_EQ(process.mValue2, 90.0f);
    EXPECT_EQ(process.mSize, 2u);
}

TEST(BlockExchange, ProblemsOnTheAudioThreadAreCountedAndReportedByTheWorker)
{
    Rig rig;
    LogCapture log({"process", "midi", "parameters"});
    HostBlock block(64);
    block.mChanges.Add(999, {{0, 0.5}});
    block.mChanges.Add(kMissing, {{0, 0.5}});
    block.mChanges.Add(kGain, {{0, 0.5}, {3, 0.1}});
    // back() is the kGain queue just added. Its first point reads normally and its second fails,
    // which leads to the "error when reading event" report.
    block.mChanges.mQueues.back().mFailAt = 1;
    for (int i = 0; i < 3; ++i)
        rig.mMixer.Process(block.Data(64));
    // The total is not lowered by reporting, so it is exactly one for each of the three blocks,
    // however many passes the worker has made meanwhile.
    EXPECT_EQ(rig.mData->TotalCount(BlockEvent::kParamUnknown), 3u);
    // Makes sure a pass follows the last block, so everything counted so far has been reported
    // before the log is read.
    rig.mData->ServeOnce();
    // The worker may have reported part of them already; every report names the last one.
    std::string const text = log.Text();
    // The searches leave out the number between the two parts of the text, since three occurrences
    // may be split over several reports.
    EXPECT_NE(text.find("error paramid unknown ("), std::string::npos) << text;
    EXPECT_NE(text.find(" times, last paramid 999)"), std::string::npos) << text;
    EXPECT_NE(text.find("can't forward parameter as it was not connected to a processor param ("), std::string::npos);
    EXPECT_NE(text.find(" times, last paramid 5)"), std::string::npos);
    EXPECT_NE(text.find("error when reading event ("), std::string::npos);
    EXPECT_EQ(rig.mData->PendingCount(BlockEvent::kParamUnknown), 0u) << "reported once";
}

TEST(BlockExchange, MidiEventsBecomePacketsAndOddOnesAreDropped)
{
    Rig rig;
    HostBlock block(256);
    uint8_t cc[3] = {0xB3, 7, 100};
    uint8_t badCc[3] = {0xB0, 0x80, 1};
    uint8_t sysex[3] = {0xF0, 1, 2};
    Event data{};
    data.type = Event::kDataEvent;
    data.sampleOffset = 20;
    data.data.size = 3;
    // The event keeps only a pointer, so the byte arrays have to live until Process() returns. The
    // copies made below get their own pointer for the same reason.
    data.data.bytes = cc;
    Event pressure{};
    pressure.type = Event::kPolyPressureEvent;
    pressure.sampleOffset = 30;
    pressure.polyPressure.channel = 2;
    pressure.polyPressure.pitch = 61;
    pressure.polyPressure.pressure = 0.5f;
    Event other{};
    other.type = Event::kNoteExpressionValueEvent;
    block.mEvents.mEvents = {HostEvents::Note(true, 0, 60, 1.0f, 1), HostEvents::Note(false, 10, 60, 0.5f, 1), data,
                             pressure, other,
                             HostEvents::Note(true, 1, 128, 1.0f),   // pitch out of range
                             HostEvents::Note(true, 1, 60, 1.5f),    // velocity out of range
                             HostEvents::Note(true, 1, 60, 1.0f, 16)}; // channel out of range
    Event bad = data;
    // The status byte is a valid control change, but the controller number 0x80 is above 127, so
    // this counts as out of range and not as an unknown kind of data.
    bad.data.bytes = badCc;
    block.mEvents.mEvents.push_back(bad);
    Event notCc = data;
    notCc.data.bytes = sysex;
    block.mEvents.mEvents.push_back(notCc);
    ASSERT_TRUE(rig.mMixer.Process(block.Data(256)));

    std::vector<Entry> const midi = Of(rig, Call::kMidiIn);
    ASSERT_EQ(midi.size(), 4u);
    // The status byte joins the message type and the channel: 0x90 with channel 1 gives 0x91, and
    // 0xA0 with channel 2 gives 0xA2. Velocity and pressure are multiplied by 127 and cut off, so
    // 0.5 gives 63.5 and then 63.
    uint8_t const expected[4][3] = {{0x91, 60, 127}, {0x81, 60, 63}, {0xB3, 7, 100}, {0xA2, 61, 63}};
    int32_t const offsets[4] = {0, 10, 20, 30};
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(midi[i].mBytes[0], expected[i][0]) << i;
        EXPECT_EQ(midi[i].mBytes[1], expected[i][1]) << i;
        EXPECT_EQ(midi[i].mBytes[2], expected[i][2]) << i;
        EXPECT_EQ(midi[i].mOffset, offsets[i]) << i;
    }
    // Pitch 128, velocity 1.5, channel 16 and the bad controller number make four. With the four
    // packets, the note expression and the 0xF0 data, all ten events are accounted for.
    EXPECT_EQ(rig.mData->TotalCount(BlockEvent::kEventOutOfRange), 4u);
    EXPECT_EQ(rig.mData->TotalCount(BlockEvent::kEventNotHandled), 1u);
    EXPECT_EQ(rig.mData->TotalCount(BlockEvent::kDataEventNotImplemented), 1u);
    // Two valid notes were sent but one is a note-off, and the three refused note-ons are not
    // counted.
    EXPECT_EQ(rig.mData->TotalCount(BlockEvent::kNoteOn), 1u);

    // More than 1024 events: the first 1024 and one overflow.
    block.mEvents.mEvents.assign(1100, HostEvents::Note(true, 0, 64, 0.5f));
    ASSERT_TRUE(rig.mMixer.Process(block.Data(256)));
    EXPECT_EQ(LastProcess(rig).mCounts[0], 1024u);
    // The overflow counts once for the block, not once for each of the 76 events dropped.
    EXPECT_EQ(rig.mData->TotalCount(BlockEvent::kMidiOverflow), 1u);
}

TEST(BlockExchange, QueuedValuesAndDataReachTheNextBlock)
{
    Rig rig;
    LogCapture log({"internal", "message"});
    float const spare = 0.75f;
    // The value waits in the manager until a block picks it up; the engine has seen nothing yet.
    ASSERT_TRUE(rig.mData->PushParamDataFromProcessorNotify(kSpare, &spare, 4, rig.mManager));
    // Data shorter than its parameter arrives zero-padded; longer is refused, as is a float
    // that is not 4 bytes and a parameter not sent to the engine.
    ASSERT_TRUE(rig.mData->PushParamDataFromProcessorNotify(kData, "ab", 2, rig.mManager));
    // One byte more than the 16 the parameter holds.
    EXPECT_FALSE(rig.mData->PushParamDataFromProcessorNotify(kData, "0123456789abcdefX", 17, rig.mManager));
    EXPECT_FALSE(rig.mData->PushParamDataFromProcessorNotify(kSpare, "ab", 2, rig.mManager));
    EXPECT_FALSE(rig.mData->PushParamDataFromProcessorNotify(kNotSent, &spare, 4, rig.mManager));
    // Being accepted does not mean that the engine will hear of it: the counts below show one
    // change and one message, neither of them from this call.
    EXPECT_TRUE(rig.mData->PushParamDataFromProcessorNotify(kShort, "a", 1, rig.mManager)) << "no engine parameter";
    EXPECT_NE(log.Text().find("message and data size are not coherent for param Data"), std::string::npos);
    EXPECT_NE(log.Text().find("this message should not be transmitted to the processor for param NotSent"),
              std::string::npos);

    HostBlock block(64);
    ASSERT_TRUE(rig.mMixer.Process(block.Data(64)));
    std::vector<Entry> const changes = Of(rig, Call::kParamChangeIn);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].mIndex, 5u);
    EXPECT_FLOAT_EQ(changes[0].mValue, 0.75f);
    std::vector<Entry> const messages = Of(rig, Call::kMessageIn);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].mIndex, 4u);
    EXPECT_EQ(messages[0].mSize, 16u);
    // The other 14 bytes are zero by the rules of aggregate initialisation, so the comparison
    // covers the padding too.
    uint8_t const padded[16] = {'a', 'b'};
    EXPECT_EQ(std::memcmp(messages[0].mBytes, padded, 16), 0);
}

TEST(BlockExchange, RingAndArrayLimits)
{
    Rig rig;
    float const value = 0.5f;
    for (size_t i = 0; i < ProcessDataManager::kParamInputCapacity; ++i)
        ASSERT_TRUE(rig.mData->PushParamDataFromProcessorNotify(kSpare, &value, 4, rig.mManager)) << i;

    // The queued changes fill the block; the host's points are stored but dropped.
    HostBlock block(64);
    block.mChanges.Add(kGain, {{0, 0.125}, {1, 0.25}});
    ASSERT_TRUE(rig.mMixer.Process(block.Data(64)));
    // The second count of a process entry is the parameter changes, as the first is the MIDI
    // packets and the third the messages.
    EXPECT_EQ(LastProcess(rig).mCounts[1], ProcessDataManager::kParamInputCapacity);
    // Counted per point here, unlike the MIDI overflow: both kGain points find the block full. The
    // last one is still stored, as the next check shows.
    EXPECT_EQ(rig.mData->TotalCount(BlockEvent::kParamOverflow), 2u);
    EXPECT_FLOAT_EQ(rig.mProcessor.GetVstParameterValue(kGain), 0.25f);

    for (size_t i = 0; i < ProcessDataManager::kMessageInputCapacity; ++i)
        ASSERT_TRUE(rig.mData->PushParamDataFromProcessorNotify(kData, "x", 1, rig.mManager)) << i;
    // The block still lists the kGain points, and they would be handed over again with the next
    // call.
    block.mChanges.mQueues.clear();
    ASSERT_TRUE(rig.mMixer.Process(block.Data(64)));
    EXPECT_EQ(LastProcess(rig).mCounts[2], ProcessDataManager::kMessageInputCapacity);
}

// A restore of more values than the rings hold: what does not fit is kept, the latest per
// parameter, and reaches the following blocks in order behind what was queued first.
TEST(BlockExchange, ValuesBeyondTheRingsReachLaterBlocks)
{
    Rig rig;
    float const old = 0.5f;
    // Fills both rings first, so that each push further down has no room left and must be kept
    // aside.
    for (size_t i = 0; i < ProcessDataManager::kParamInputCapacity; ++i)
        ASSERT_TRUE(rig.mData->PushParamDataFromProcessorNotify(kSpare, &old, 4, rig.mManager)) << i;
    for (size_t i = 0; i < ProcessDataManager::kMessageInputCapacity; ++i)
        ASSERT_TRUE(rig.mData->PushParamDataFromProcessorNotify(kData, "old", 3, rig.mManager)) << i;
    float const spare[] = {0.25f, 0.75f};
    // These pushes return true as well. For kSpare 0.75 takes the place of 0.25, and for kData
    // "latest" takes the place of "first".
    for (float const v : spare)
        ASSERT_TRUE(rig.mData->PushParamDataFromProcessorNotify(kSpare, &v, 4, rig.mManager));
    float const gain = 0.125f;
    ASSERT_TRUE(rig.mData->PushParamDataFromProcessorNotify(kGain, &gain, 4, rig.mManager));
    ASSERT_TRUE(rig.mData->PushParamDataFromProcessorNotify(kData, "first", 5, rig.mManager));
    ASSERT_TRUE(rig.mData->PushParamDataFromProcessorNotify(kData, "latest", 6, rig.mManager));

    HostBlock block(64);
    ASSERT_TRUE(rig.mMixer.Process(block.Data(64)));
    std::vector<Entry> changes = Of(rig, Call::kParamChangeIn);
    ASSERT_EQ(changes.size(), ProcessDataManager::kParamInputCapacity);
    // Even the last change of this block is an old 0.5, so no kept value has overtaken the queued
    // ones.
    EXPECT_FLOAT_EQ(changes.back().mValue, 0.5f);
    ASSERT_EQ(Of(rig, Call::kMessageIn).size(), ProcessDataManager::kMessageInputCapacity);

    // The worker moves the kept values on; the next block gets each parameter's latest.
    rig.mJournal.mReader->Clear();
    rig.mData->ServeOnce();
    ASSERT_TRUE(rig.mMixer.Process(block.Data(64)));
    changes = Of(rig, Call::kParamChangeIn);
    // Three values were kept aside but only two arrive: index 5 with 0.75, then index 0 with
    // 0.125, in the order in which the parameters were first kept.
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].mIndex, 5u);
    EXPECT_FLOAT_EQ(changes[0].mValue, 0.75f);
    EXPECT_EQ(changes[1].mIndex, 0u);
    EXPECT_FLOAT_EQ(changes[1].mValue, 0.125f);
    std::vector<Entry> const messages = Of(rig, Call::kMessageIn);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].Text(), "latest");

    // Nothing is left behind.
    rig.mJournal.mReader->Clear();
    rig.mData->ServeOnce();
    ASSERT_TRUE(rig.mMixer.Process(block.Data(64)));
    EXPECT_TRUE(Of(rig, Call::kParamChangeIn).empty());
    EXPECT_TRUE(Of(rig, Call::kMessageIn).empty());
}

TEST(BlockExchange, EngineOutputsReachTheProcessorAndTheController)
{
    Rig rig;
    LogCapture log({"parameters", "message", "process"});
    HostBlock block(64);
    // Each command gets a block of its own, so every output passes through the exchange
    // separately.
    ASSERT_TRUE(rig.Command("emitparam 5 0.5 1"));         // bound to the internal "Spare"
    ASSERT_TRUE(rig.mMixer.Process(block.Data(64)));
    ASSERT_TRUE(rig.Command("emitparam 0x80000003 0.25 1")); // an internal id taken as it is
    ASSERT_TRUE(rig.mMixer.Process(block.Data(64)));
    ASSERT_TRUE(rig.Command("emitmessage 4 1 hello"));     // bound to the internal "Data"
    ASSERT_TRUE(rig.mMixer.Process(block.Data(64)));
    ASSERT_TRUE(rig.Command("emitparam 0 0.5 1"));         // a host parameter: refused
    ASSERT_TRUE(rig.mMixer.Process(block.Data(64)));
    ASSERT_TRUE(rig.Command("emitparam 77 0.5 1"));        // bound to nothing
    ASSERT_TRUE(rig.mMixer.Process(block.Data(64)));
    ASSERT_TRUE(rig.Command("emitparam 0x80000009 0.5 1")); // a 2-byte parameter: skipped
    ASSERT_TRUE(rig.mMixer.Process(block.Data(64)));

    // Waits for the three accepted outputs first; the worker delivers them some time after the
    // blocks have returned.
    ASSERT_TRUE(WaitForSent(rig, kSpare));
    ASSERT_TRUE(WaitForSent(rig, 0x80000003u));
    ASSERT_TRUE(WaitForSent(rig, kData));
    EXPECT_FLOAT_EQ(FakeProcessor::AsFloat(rig.mProcessor.Sent(kSpare)[0]), 0.5f);
    std::vector<uint8_t> const hello = rig.mProcessor.Sent(kData)[0].mBytes;
    EXPECT_EQ(std::string(hello.begin(), hello.end()), "hello");
    // The decimal id is 0x80000009. A float needs four bytes and this parameter has two, so it is
    // skipped, and the loop below checks that nothing was set for it.
    ASSERT_TRUE(log.Contains("engine output skipped: parameter shorter than a float (id 2147483657, size 2)"));
    EXPECT_TRUE(log.Contains("Audio Engine cannot send vst parameter to processor (ParamId = 0)"));
    EXPECT_TRUE(log.Contains("Audio Engine parameter not found on processor (ProcessorParamId =77)"));
    for (FakeProcessor::Set const& set : rig.mProcessor.Sets())
    {
        // Whatever came from the engine carries this controller id, which sets it apart from
        // values of other origin.
        EXPECT_EQ(set.mCid, kControllerIdAudioThread);
        EXPECT_NE(set.mId, 0x80000009u);
    }

    // An unchanged value is not sent again.
    size_t const before = rig.mProcessor.Sent(kSpare).size();
    ASSERT_TRUE(rig.Command("emitparam 5 0.5 1"));
    ASSERT_TRUE(rig.mMixer.Process(block.Data(64)));
    // Without a full pass here the count could stay the same just because the worker had not yet
    // looked at the block.
    rig.mData->ServeOnce();
    EXPECT_EQ(rig.mProcessor.Sent(kSpare).size(), before);
}

TEST(BlockExchange, AWorkerPassThatHangsIsReported)
{
    Rig rig;
    LogCapture log({"common"});
    HostBlock block(64);
    {
        // Keeps the processor from taking values, so the worker gets stuck when it delivers the
        // 0.5. Leaving the scope lets it go on, and the value then arrives after all.
        auto const hung = rig.mProcessor.Hold();
        ASSERT_TRUE(rig.Command("emitparam 5 0.5 1"));
        ASSERT_TRUE(rig.mMixer.Process(block.Data(64)));
        // The watchdog speaks at the first whole second past its 2 s limit.
        std::this_thread::sleep_for(std::chrono::milliseconds(3600));
    }
    ASSERT_TRUE(WaitForSent(rig, kSpare));
    EXPECT_TRUE(log.Contains("Execution time too long : Locked in ProcessDataManager::RunWorkingThread"));
}

TEST(BlockExchange, OutputLimitsPerBlockAndPerPass)
{
    Rig rig;
    LogCapture log({"process", "message"});
    HostBlock block(64);
    // Asks for 300 messages on engine parameter 4 within a single block.
    ASSERT_TRUE(rig.Command("emitmessage 4 300 m"));
    ASSERT_TRUE(rig.mMixer.Process(block.Data(64)));
    EXPECT_EQ(rig.mData->TotalCount(BlockEvent::kOutputMessageOverflow), 1u);
    // 256 of the 300 get through. Waiting for that many also lets the worker reach the point where
    // both limits are logged.
    ASSERT_TRUE(WaitForSent(rig, kData, 256));
    ASSERT_TRUE(log.Contains("overflow too many output messages (1 times, last count 300)"));
    ASSERT_TRUE(log.Contains("too many messages pushed on mMessageOutputQueue by audioengine"));
    rig.mData->ServeOnce();
    // One more pass brings nothing new: the other 44 messages are dropped, not put off to a later
    // pass.
    EXPECT_EQ(rig.mProcessor.Sent(kData).size(), 256u);
}

TEST(BlockExchange, LoadIsReportedEveryHalfSecondOfAudio)
{
    Rig rig;
    HostBlock block(512);
    rig.mData->ServeOnce();
    // At 48000 Hz, 47 blocks of 512 samples (24064 >= 24000) make one report.
    for (int i = 0; i < 46; ++i)
        ASSERT_TRUE(rig.mMixer.Process(block.Data(512)));
    rig.mData->ServeOnce();
    // Looked at only after a pass, since a report that was due would not show before one.
    EXPECT_TRUE(rig.mProcessor.Sent(InternalParamIds::kParamIdCpu).empty());
    ASSERT_TRUE(rig.mMixer.Process(block.Data(512)));
    rig.mData->ServeOnce();
    std::vector<FakeProcessor::Set> const sent = rig.mProcessor.Sent(InternalParamIds::kParamIdCpu);
    ASSERT_EQ(sent.size(), 1u);
    float const load = FakeProcessor::AsFloat(sent[0]);
    EXPECT_GT(load, 0.0f);
    // Can be compared directly because no block has run since the report was made, so the average
    // has not moved on.
    EXPECT_FLOAT_EQ(load, rig.mMixer.GetAverageLoad());
    for (int i = 0; i < 47; ++i)
        ASSERT_TRUE(rig.mMixer.Process(block.Data(512)));
    rig.mData->ServeOnce();
    // Another 47 blocks bring one more report, not one for each pass.
    EXPECT_EQ(rig.mProcessor.Sent(InternalParamIds::kParamIdCpu).size(), 2u);
}

TEST(BlockExchange, WithoutAnEngineOrWithOddBusesTheOutputIsSilent)
{
    {
        // This variant fails to initialise, so there is no engine to process the block.
        Rig rig("testengine_initfails");
        HostBlock block(128);
        // Starts from a value other than zero, so the zeros found afterwards must have been
        // written by the call and are not left over.
        block.Fill(7.0f);
        block.mChanges.Add(kGain, {{0, 0.3}});
        EXPECT_FALSE(rig.mMixer.Process(block.Data(128)));
        for (auto const& channel : block.mChannels)
            EXPECT_EQ(channel[0] + channel[127], 0.0f);
        // One bit per channel: bits 0 and 1 for stereo here, and bits 0 to 5, or 0x3F, for the six
        // channels below.
        EXPECT_EQ(block.mBus.silenceFlags, 3u);
        EXPECT_FLOAT_EQ(rig.mProcessor.GetVstParameterValue(kGain), 0.3f) << "values are still stored";
    }
    {
        Rig rig;
        HostBlock block(128, 6);
        block.Fill(7.0f);
        // Succeeds, unlike the case without an engine: the engine still runs, but it is given no
        // output because six channels are not supported.
        EXPECT_TRUE(rig.mMixer.Process(block.Data(128)));
        EXPECT_EQ(LastProcess(rig).mSize, 0u) << "the engine gets no output";
        for (auto const& channel : block.mChannels)
            EXPECT_EQ(channel[5], 0.0f);
        EXPECT_EQ(block.mBus.silenceFlags, 0x3Fu);
        EXPECT_EQ(rig.mData->TotalCount(BlockEvent::kChannelsNotSupported), 1u);
    }
}

TEST(BlockExchange, ChangesOfAnEmptyBlockReachTheNextOne)
{
    Rig rig;
    HostBlock block(64);
    block.mChanges.Add(kGain, {{0, 0.4}});
    // A block of zero samples stores its values at once but makes no process call, so the change
    // is kept for the engine.
    ASSERT_TRUE(rig.mMixer.Flush(block.Data(0)));
    EXPECT_FLOAT_EQ(rig.mProcessor.GetVstParameterValue(kGain), 0.4f);
    EXPECT_TRUE(Of(rig, Call::kProcess).empty());
    // Without this the 0.4 would be sent by the host a second time, and the test could not tell it
    // from the kept one.
    block.mChanges.mQueues.clear();
    block.mChanges.Add(kGain, {{10, 0.6}});
    ASSERT_TRUE(rig.mMixer.Process(block.Data(64)));
    std::vector<Entry> const changes = Of(rig, Call::kParamChangeIn);
    ASSERT_EQ(changes.size(), 2u);
    // The kept value comes first and at offset 0, ahead of the new one at offset 10, so the engine
    // ends on 0.6.
    EXPECT_FLOAT_EQ(changes[0].mValue, 0.4f);
    EXPECT_EQ(changes[0].mOffset, 0);
    EXPECT_FLOAT_EQ(changes[1].mValue, 0.6f);
    EXPECT_EQ(changes[1].mOffset, 10);
}

// Host UI thread, audio thread and worker together (run under the thread sanitizer).
TEST(BlockExchange, ThreeThreads)
{
    Rig rig;
    // Parameters 5 and 4 are the engine's side of kSpare and kData. The commands are queued before
    // the audio thread starts, so they are ahead of every value pushed below.
    ASSERT_TRUE(rig.Command("echo 5"));
    ASSERT_TRUE(rig.Command("echo 4"));
    HostBlock block(64);
    std::atomic<bool> done{false};
    // From here on this thread alone uses the mixer and the block; the test thread keeps to the
    // data manager and the processor. Both objects are captured by reference, so the thread has to
    // be joined before they go.
    std::thread audio([&] {
        while (!done.load())
        {
            rig.mMixer.Process(block.Data(64));
            std::this_thread::yield();
        }
    });
    // Sends 2000 rising values that end at exactly 1.0, and 20 data messages among them.
    for (int i = 1; i <= 2000; ++i)
    {
        float const value = static_cast<float>(i) / 2000.0f;
        rig.mData->PushParamDataFromProcessorNotify(kSpare, &value, 4, rig.mManager);
        if (i % 100 == 0)
            rig.mData->PushParamDataFromProcessorNotify(kData, "abc", 3, rig.mManager);
    }
    // Echoes beyond what the output ring holds are dropped; once it drained, the last value
    // goes again.
    uint64_t const passes = rig.mData->Passes();
    // Two passes, because one may already have been under way when the number was read; only the
    // second is sure to have begun after the loop.
    ASSERT_TRUE(tavrin::test::WaitFor([&] { return rig.mData->Passes() >= passes + 2; }, std::chrono::seconds(5)));
    float const last = 1.0f;
    rig.mData->PushParamDataFromProcessorNotify(kSpare, &last, 4, rig.mManager);
    bool const echoed = tavrin::test::WaitFor(
        [&] {
            std::vector<FakeProcessor::Set> const sent = rig.mProcessor.Sent(kSpare);
            // If the 1.0 from the loop came through already, the repeat is not sent again and this
            // is true at once. The value is exact in a float, so comparing with == is fine.
            return !sent.empty() && FakeProcessor::AsFloat(sent.back()) == 1.0f;
        },
        std::chrono::seconds(10));
    done.store(true);
    audio.join();
    EXPECT_TRUE(echoed);
    EXPECT_TRUE(WaitForSent(rig, kData, 1));
}

TEST(BlockExchange, WorkerStopsPromptlyAndReleasesQueuedBuffers)
{
    Rig rig;
    // No block runs in this test, so nothing hands these messages to the engine and their buffers
    // are still held at the end.
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(rig.mData->PushParamDataFromProcessorNotify(kData, "abcdef", 6, rig.mManager));
    uint64_t const passes = rig.mData->Passes();
    // Waits for a pass so that the worker is known to be running when it is stopped.
    EXPECT_TRUE(tavrin::test::WaitFor([&] { return rig.mData->Passes() > passes; }, std::chrono::seconds(5)));
    rig.mData.reset(); // buffers still queued are released (checked by the address sanitizer)
}
}  // namespace
