/*
 * Drives the edit controller through its host interfaces and its own write path, and checks what
 * reaches the host, the processor and the preset manager. The fixture's handler records edits sent
 * to the host, its peer the values sent to the processor; a test typically seeds a value, clears
 * these recorders, acts once and compares. Engine feedback takes two steps: notify only keeps a
 * value, and a later UI call or a drain applies it. Descriptors, the content reader and the
 * throttle counts are shared beyond one controller, so tests that replace them do so before Start
 * or reset them around their work.
 */
#include "ControllerTestSupport.h"

#include "Preset/PresetArchive.h"
#include "PathUtils.h"
#include "VST3/BaseProcessor.h"

#include <gtest/gtest.h>
#include <pluginterfaces/base/ustring.h>
#include <public.sdk/source/common/memorystream.h>

#include <atomic>
#include <cstring>
#include <thread>

using namespace controllertest;
using Steinberg::kResultFalse;
using Steinberg::kResultOk;
using Call = host::ComponentHandler::Call;

namespace
{
// Keeps the low byte of each UTF-16 unit, which is correct UTF-8 only for ASCII; the titles, units
// and value texts compared here are ASCII.
std::string ToUtf8(Steinberg::Vst::TChar const* text)
{
    std::string out;
    for (; *text; ++text)
        out += static_cast<char>(*text);
    return out;
}

// The archive text as the preset code itself writes it, so the states fed to the controller have
// the format it reads in use.
std::string Archive(Velmara::JuceVelmaraLib::PresetData const& preset)
{
    return Velmara::JuceVelmaraLib::PresetArchiveText(preset);
}

// Returns a stream positioned at its first byte. The write leaves the position at the end, and
// without the seek a reader would find nothing. The returned pointer holds the only reference.
Steinberg::IPtr<Steinberg::MemoryStream> StreamOf(std::string const& bytes)
{
    auto stream = Steinberg::owned(new Steinberg::MemoryStream);
    Steinberg::int32 written = 0;
    stream->write(const_cast<char*>(bytes.data()), static_cast<Steinberg::int32>(bytes.size()), &written);
    stream->seek(0, Steinberg::IBStream::kIBSeekSet, nullptr);
    return stream;
}

// Parses the stream's memory directly and ignores its position, so a stream that getState has just
// filled needs no seek. The result of the read is not looked at; a failed read shows in the values
// the caller compares.
Velmara::JuceVelmaraLib::PresetData ReadBack(Steinberg::MemoryStream& stream)
{
    Velmara::JuceVelmaraLib::PresetData preset;
    Velmara::JuceVelmaraLib::ReadPresetArchive(stream.getData(), static_cast<size_t>(stream.getSize()), preset);
    return preset;
}

// Packs a value with the plug-in's own conversion helper, so notify receives the same message form
// that the helper gives elsewhere.
Steinberg::IPtr<host::Message> ValueMessage(unsigned id, void const* data, unsigned long size)
{
    auto message = Steinberg::owned(new host::Message);
    SteinbergMessageHelper::ParamDataToSteinbergMessage(id, data, size, *message);
    return message;
}

// Valid only after BindState: the cast is unchecked, and a controller that still has its own
// library-backed manager holds another type.
CurrentPresetState& State(BaseController& c)
{
    return *static_cast<CurrentPresetState*>(c.GetPresetManager());
}

// Binds the stand-in preset manager, which shows the modified mark and keeps identities that are
// not in the preset library.
CurrentPresetState& BindState(BaseController& c)
{
    // Ownership moves to the controller; the returned reference lasts until the controller gets
    // another manager or is destroyed.
    c.SetPresetManager(std::make_unique<CurrentPresetState>());
    return State(c);
}
}  // namespace

TEST(BaseController, HostSeesParameterInfosOneRootUnitAndNoProgramLists)
{
    ControllerFixture fixture;
    ASSERT_EQ(fixture.Start(), kResultOk);
    BaseController& c = *fixture.controller;
    // The plug-in's own host parameters take the ids below kFirstHelper, and one helper per
    // controller and channel follows: 16 channels * 128 controllers = 2048.
    ASSERT_EQ(c.getParameterCount(), static_cast<Steinberg::int32>(kFirstHelper + 2048));

    struct Expect
    {
        unsigned id;
        char const* title;
        char const* units;
        int steps;
        int flags;
        double defaultValue;
    };
    // The last row shows how a helper id is built, channel * 128 + controller: 129 = 1 * 128 + 1,
    // controller 1 on the channel with index 1, which the title counts from one as [2].
    Expect const table[] = {
        {kGain, "gain", "dB", 0, kVstFlagsCanAutomate, 0.25},
        {kWave, "wave", "", 3, kVstFlagsCanAutomate, 0.0},
        {kUnsaved, "unsaved", "", 0, kVstFlagsNotAutomatable, 0.5},
        {kFirstHelper + 129, "MIDI CC helper 1 [2]", "", 0, kVstFlagsMidiCCHelper, 0.0},
    };
    for (Expect const& e : table)
    {
        Steinberg::Vst::ParameterInfo info{};
        // The id serves as the index here, so this also checks that parameters are listed in id
        // order without gaps.
        ASSERT_EQ(c.getParameterInfo(static_cast<Steinberg::int32>(e.id), info), kResultOk);
        EXPECT_EQ(info.id, e.id);
        EXPECT_EQ(ToUtf8(info.title), e.title);
        EXPECT_EQ(ToUtf8(info.shortTitle), e.title);
        EXPECT_EQ(ToUtf8(info.units), e.units);
        EXPECT_EQ(info.stepCount, e.steps) << e.title;
        EXPECT_EQ(info.flags, e.flags) << e.title;
        EXPECT_GE(info.defaultNormalizedValue, 0.0) << e.title;
        EXPECT_LE(info.defaultNormalizedValue, 1.0) << e.title;
        // The default of a helper is checked only for lying within 0 to 1; the value in its table
        // row is not compared.
        if (e.id < kFirstHelper)
        {
            EXPECT_DOUBLE_EQ(info.defaultNormalizedValue, e.defaultValue) << e.title;
        }
        EXPECT_EQ(info.unitId, 0);
    }

    // With 3 steps the four wave values lie at 0, 1/3, 2/3 and 1. So 2/3 is index 2, "ramp", and
    // the text "square", index 1, must parse back to 1/3. The tolerance allows for float rounding.
    Steinberg::Vst::String128 text{};
    ASSERT_EQ(c.getParamStringByValue(kWave, 2.0 / 3.0, text), kResultOk);
    EXPECT_EQ(ToUtf8(text), "ramp");
    Steinberg::Vst::ParamValue parsed = -1;
    Steinberg::Vst::String128 square{};
    Steinberg::UString(square, 128).assign(USTRING("square"));
    ASSERT_EQ(c.getParamValueByString(kWave, square, parsed), kResultOk);
    EXPECT_NEAR(parsed, 1.0 / 3.0, 1e-6);

    EXPECT_EQ(c.getUnitCount(), 1);
    Steinberg::Vst::UnitInfo unit{};
    ASSERT_EQ(c.getUnitInfo(0, unit), kResultOk);
    EXPECT_EQ(ToUtf8(unit.name), "Root");
    EXPECT_EQ(unit.parentUnitId, Steinberg::Vst::kNoParentUnitId);
    EXPECT_EQ(c.getProgramListCount(), 0);
    Steinberg::Vst::ProgramListInfo list{};
    EXPECT_EQ(c.getProgramListInfo(0, list), kResultFalse);

    // Only the presence of the interface matters. A successful queryInterface adds a reference,
    // and without the release the controller would outlive the fixture's own references.
    Steinberg::Vst::IMidiMapping* mapping = nullptr;
    ASSERT_EQ(c.queryInterface(Steinberg::Vst::IMidiMapping::iid, reinterpret_cast<void**>(&mapping)), kResultOk);
    mapping->release();
    // Internal ids are not host parameters.
    EXPECT_EQ(c.getParamNormalized(kData), 0.0);
}

TEST(BaseController, SetParamNormalizedTable)
{
    ControllerFixture fixture;
    ASSERT_EQ(fixture.Start(), kResultOk);
    BaseController& c = *fixture.controller;
    struct Case
    {
        double value;
        Steinberg::tresult result;
        double stored;
    };
    // Exactly -1.0 is accepted and leaves the value as it was, while other values outside 0 to 1,
    // such as -0.2 and 1.5, are refused. Both limits are valid values.
    Case const cases[] = {
        {-1.0, kResultOk, 0.25}, {1.5, kResultFalse, 0.25}, {-0.2, kResultFalse, 0.25},
        {0.75, kResultOk, 0.75}, {0.0, kResultOk, 0.0},     {1.0, kResultOk, 1.0},
    };
    for (Case const& k : cases)
    {
        // Each row starts again from 0.25, so an ignored or refused value reads back as 0.25 and
        // no result of the row before can pass for it.
        fixture.controller->setParamNormalized(kGain, 0.25);
        fixture.handler->clear();
        EXPECT_EQ(c.setParamNormalized(kGain, k.value), k.result) << k.value;
        EXPECT_DOUBLE_EQ(c.getParamNormalized(kGain), k.stored) << k.value;
        EXPECT_FLOAT_EQ(c.GetVstParameterValue(kGain), static_cast<float>(k.stored)) << k.value;
        // A host change is never sent back to the host.
        EXPECT_EQ(fixture.PerformEdits(), 0u) << k.value;
    }
}

// A host change marks the current preset modified when it changes a value the preset saves.
TEST(BaseController, HostChangeMarksThePresetModifiedWhenTheValueChanged)
{
    ControllerFixture fixture;
    ASSERT_EQ(fixture.Start(), kResultOk);
    BaseController& c = *fixture.controller;
    CurrentPresetState& state = BindState(c);
    struct Row
    {
        unsigned id;
        double value;
        bool modified;
    };
    // The rows after the first two rely on the defaults: wave starts at 0, kNoModify and kUnsaved
    // at 0.5. Each row therefore really changes its value, and the false ones are false because of
    // the parameter and not because nothing changed.
    Row const rows[] = {
        {kGain, 0.25, false},     // the value it holds
        {kGain, 0.75, true},
        {kWave, 2.0 / 3.0, true},
        {kNoModify, 0.75, false}, // flag 0x40
        {kUnsaved, 0.75, false},  // saved nowhere
    };
    for (Row const& row : rows)
    {
        // Writing as kControllerIdState puts gain back to 0.25 without marking the preset. The
        // mark is cleared afterwards in any case, so only the host change below can raise it.
        c.SetParamFromX(kControllerIdState, kGain, ParamValue(0.25f), false);
        state.ClearModified();
        ASSERT_EQ(c.setParamNormalized(row.id, row.value), kResultOk);
        EXPECT_EQ(state.IsModified(), row.modified) << row.id << " " << row.value;
    }
}

TEST(BaseController, WritePathTable)
{
    ControllerFixture fixture;
    ASSERT_EQ(fixture.Start(), kResultOk);
    BaseController& c = *fixture.controller;
    BindState(c);
    float const same = 0.5f;
    // One row is one write: who writes which id, whether the value differs from the one held, and
    // what must follow from it, namely the modified mark, the number of host edits and the number
    // of messages to the processor.
    struct Case
    {
        unsigned id;
        ControllerId cid;
        bool changed;
        bool modified;
        size_t performEdits;
        size_t messages;
    };
    // The source decides who is told. Host and audio-thread writes cause no host edit; the other
    // sources cause one for a host parameter, even when the value is unchanged, as the row with
    // kControllerIdFirstGui + 2 shows. The mark needs a changed value, a host, MIDI or GUI source
    // and a parameter that counts for presets, so state, preset and internal writes leave it down.
    // kLocal marks but goes nowhere, while the load value goes to the processor as a message
    // unless the host wrote it.
    Case const cases[] = {
        {kGain, kControllerIdHost, true, true, 0, 0},
        {kGain, kControllerIdHost, false, false, 0, 0},
        {kGain, kControllerIdMidi, true, true, 1, 0},
        {kGain, kControllerIdFirstGui, true, true, 1, 0},
        {kGain, kControllerIdFirstGui + 2, false, false, 1, 0},
        {kGain, kControllerIdState, true, false, 1, 0},
        {kGain, kControllerIdPreset, true, false, 1, 0},
        {kGain, kControllerIdInternal, true, false, 1, 0},
        {kGain, kControllerIdAudioThread, true, false, 0, 0},
        {kNoModify, kControllerIdFirstGui, true, false, 1, 0},
        {kUnsaved, kControllerIdFirstGui, true, false, 1, 0},
        {kLocal, kControllerIdFirstGui, true, true, 0, 0},
        {InternalParamIds::kParamIdCpu, kControllerIdFirstGui, true, false, 0, 1},
        {InternalParamIds::kParamIdCpu, kControllerIdHost, true, false, 0, 0},
    };
    for (Case const& k : cases)
    {
        SCOPED_TRACE(testing::Message() << "id " << k.id << " cid " << k.cid << " changed " << k.changed);
        // Seeds 0.5 through the audio-thread source, which by the table's own row causes neither a
        // host edit nor a message. The clears must follow the seed, so that the counts below
        // belong to the one write under test.
        c.SetParamFromX(kControllerIdAudioThread, k.id, ParamValue(same), false);
        State(c).ClearModified();
        fixture.handler->clear();
        fixture.peer->clear();
        // A row with changed set writes 0.9 over 0.5, the others write the 0.5 that is already
        // there.
        float const value = k.changed ? 0.9f : same;
        EXPECT_TRUE(c.SetParamFromX(k.cid, k.id, ParamValue(value), false));
        EXPECT_EQ(State(c).IsModified(), k.modified);
        EXPECT_EQ(fixture.PerformEdits(), k.performEdits);
        EXPECT_EQ(fixture.peer->values().size(), k.messages);
        EXPECT_FLOAT_EQ(c.GetBaseParameter(k.id)->GetParamValue().GetFloat(), value);
    }
    // Data values: other bytes mark, the same bytes do not; a value larger than declared is refused.
    std::vector<char> bytes(16, 0);
    std::strcpy(bytes.data(), "hello");
    // The value has the 16 bytes declared for "data": five letters, then zeros. The full size is
    // copied, so a later comparison covers the padding too.
    ParamValue data = ParamValue::ZeroedData(16);
    data.FromBuffer(bytes.data(), Velmara::Processor::ParamInfo::kData, bytes.size());
    State(c).ClearModified();
    EXPECT_TRUE(c.SetParamFromX(kControllerIdFirstGui, kData, data, false));
    EXPECT_TRUE(State(c).IsModified());
    State(c).ClearModified();
    // The second write carries the same 16 bytes. It still succeeds, but it must not raise the
    // mark that was cleared just before.
    EXPECT_TRUE(c.SetParamFromX(kControllerIdFirstGui, kData, data, false));
    EXPECT_FALSE(State(c).IsModified());
    auto const sent = fixture.peer->values();
    // Stops the test here when nothing was sent, since back() on an empty vector is undefined.
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back().id, kData);
    // Reading the bytes as a C string is possible because zeros follow "hello" within the 16
    // bytes.
    EXPECT_EQ(std::string(reinterpret_cast<char const*>(sent.back().bytes.data())), "hello");
    std::vector<char> tooLong(17, 'x');
    ParamValue big = ParamValue::ZeroedData(17);
    // Refused writes: 17 bytes for the 16-byte "data", a data value for the float gain, and an id
    // the controller does not accept. Each returns false.
    EXPECT_FALSE(c.SetParamFromX(kControllerIdFirstGui, kData, big, false));
    EXPECT_FALSE(c.SetParamFromX(kControllerIdFirstGui, kGain, data, false));
    EXPECT_FALSE(c.SetParamFromX(kControllerIdFirstGui, 0x80000100u, ParamValue(0.1f), false));

    // The host refuses an edit: logged, the value stays.
    fixture.handler->setPerformEditResult(kResultFalse);
    // False reports the host's refusal and not a failed store: the write happens before the host
    // is asked or in spite of its answer, so the controller reads 0.125 afterwards.
    EXPECT_FALSE(c.SetParamFromX(kControllerIdFirstGui, kGain, ParamValue(0.125f), false));
    EXPECT_FLOAT_EQ(c.GetVstParameterValue(kGain), 0.125f);
}

TEST(BaseController, HostChangeOfAssignedParameterResetsOnlyRealHelpers)
{
    ControllerFixture fixture;
    ASSERT_EQ(fixture.Start(), kResultOk);
    BaseController& c = *fixture.controller;
    // Gain is assigned to controller 7 on channel index 2, which has a helper parameter. Wave is
    // assigned to entry 128 on channel index 0, which lies past the 128 controllers that have
    // helpers.
    MidiAssignmentConfig config;
    config.SetName("Live");
    *config.GetEntry(7, 2) = MidiAssignment{1, static_cast<int32_t>(kGain), 0, 0, 127};
    *config.GetEntry(128, 0) = MidiAssignment{1, static_cast<int32_t>(kWave), 0, 0, 127};
    c.UpdateOrCreateMidiConfigWithName("Live", config);
    c.SetCurrentMidiConfigName("Live");

    // The helper of gain's assignment: 2 * 128 + 7 = 263 places after the first helper.
    unsigned const helper = kFirstHelper + 2 * 128 + 7;
    c.SetParamFromX(kControllerIdAudioThread, helper, ParamValue(0.3f), false);
    c.SetParamFromX(kControllerIdAudioThread, kFirstHelper + 0, ParamValue(0.3f), false);
    // This helper belongs to controller 0 on channel index 1. It is also where the id formula
    // lands for entry 128 on channel index 0, as 0 * 128 + 128 = 128. A reset that applied the
    // formula to aftertouch would clear this unrelated value, so it is seeded with 0.3 to make
    // that visible.
    c.SetParamFromX(kControllerIdAudioThread, kFirstHelper + 128, ParamValue(0.3f), false);
    ASSERT_EQ(c.setParamNormalized(kGain, 0.6), kResultOk);
    // -1 is held at the bottom of the host range: no stale controller value remains.
    EXPECT_LE(c.GetBaseParameter(helper)->GetParamValue().GetFloat(), 0.0f);
    EXPECT_FLOAT_EQ(c.GetVstParameterValue(kGain), 0.6f);

    // Aftertouch has no helper: nothing else is reset.
    ASSERT_EQ(c.setParamNormalized(kWave, 1.0), kResultOk);
    // Both neighbours keep their 0.3: the first helper, at offset 0, and the one at offset 128
    // that the formula would have reached.
    EXPECT_FLOAT_EQ(c.GetBaseParameter(kFirstHelper + 0)->GetParamValue().GetFloat(), 0.3f);
    EXPECT_FLOAT_EQ(c.GetBaseParameter(kFirstHelper + 128)->GetParamValue().GetFloat(), 0.3f);
}

TEST(BaseController, StateRestoresIdentityOnlyWithNameAndBank)
{
    ControllerFixture fixture;
    ASSERT_EQ(fixture.Start(), kResultOk);
    BaseController& c = *fixture.controller;
    BindState(c);

    // Right after initialisation: the empty identity.
    auto initial = Steinberg::owned(new Steinberg::MemoryStream);
    ASSERT_EQ(c.getState(initial), kResultOk);
    auto const first = ReadBack(*initial);
    // The archive written before any preset was chosen has a default-constructed identity. It
    // holds gain and "data" but not "unsaved", which stays out of states.
    EXPECT_EQ(first.mId, Velmara::JuceVelmaraLib::PresetDataId());
    EXPECT_EQ(first.mVstValues.count("gain"), 1u);
    EXPECT_EQ(first.mVstValues.count("unsaved"), 0u);
    EXPECT_EQ(first.mInternalValues.count("data"), 1u);

    // Differs from each identity in the cases below, so a state that does not restore its own
    // identity is recognised by this one still being current.
    Velmara::JuceVelmaraLib::PresetDataId const current("Current", "Factory Bank", "Lead", true);
    c.GetPresetManager()->SetCurrentPreset(current);
    struct Case
    {
        char const* name;
        char const* bank;
        bool restored;
    };
    // A name without a bank and a bank without a name are both incomplete and keep the current
    // identity. Only the last row replaces it. The values are restored in all three.
    Case const cases[] = {{"Pad", "", false}, {"", "Bank", false}, {"Pad", "Bank", true}};
    for (Case const& k : cases)
    {
        Velmara::JuceVelmaraLib::PresetData preset;
        preset.mId = Velmara::JuceVelmaraLib::PresetDataId(k.name, k.bank, "Pads", false);
        preset.mVstValues["gain"] = 0.875f;
        preset.mInternalValues["data"] = "abc";
        // "PresetMode" is the name of the parameter kLocal, so this text must read back below as
        // the float 2.0.
        preset.mInternalValues[InternalParamIds::kParamPresetMode] = "2";
        preset.mChildren = {Velmara::JuceVelmaraLib::PresetDataId("Part", "Bank", "Pads", false)};
        // Sets the starting point anew for each row: the known identity, and gain at 0.1 so that
        // 0.875 can only come from the archive. The host edits are cleared last, so those counted
        // below come from the load.
        c.GetPresetManager()->SetCurrentPreset(current);
        c.SetParamFromX(kControllerIdAudioThread, kGain, ParamValue(0.1f), false);
        fixture.handler->clear();
        ASSERT_EQ(c.setState(StreamOf(Archive(preset))), kResultOk);
        EXPECT_FLOAT_EQ(c.GetVstParameterValue(kGain), 0.875f);
        std::string text;
        ASSERT_TRUE(c.GetInternalParamValue(kData, text));
        EXPECT_EQ(text, "abc");
        EXPECT_FLOAT_EQ(c.GetBaseParameter(kLocal)->GetParamValue().GetFloat(), 2.0f);
        EXPECT_EQ(c.GetPresetManager()->GetCurrentPresetId(), k.restored ? preset.mId : current) << k.name;
        // The part list follows the identity: one part when the preset was restored, none when the
        // identity was turned down, although the archive names a part each time.
        EXPECT_EQ(State(c).Parts().size(), k.restored ? 1u : 0u);
        EXPECT_FALSE(State(c).IsModified());
        // State values reach the host once initialised.
        EXPECT_GE(fixture.PerformEdits(), 1u);
    }

    // The saved state carries the current identity and round-trips the values.
    auto saved = Steinberg::owned(new Steinberg::MemoryStream);
    // Continues from the last row, where "Pad" became current; the saved state must therefore
    // carry that name and the values loaded with it.
    ASSERT_EQ(c.getState(saved), kResultOk);
    auto const back = ReadBack(*saved);
    EXPECT_EQ(back.mId.mName, "Pad");
    EXPECT_FLOAT_EQ(back.mVstValues.at("gain"), 0.875f);
    EXPECT_EQ(back.mInternalValues.at("data"), "abc");

    // Processor state: values only, a missing entry takes its default; an empty stream is fine.
    Velmara::JuceVelmaraLib::PresetData processor;
    // This archive has an identity but no values. Gain falls from 0.875 to its default of 0.25,
    // and the current preset stays "Pad", because a component state does not change the identity.
    processor.mId = Velmara::JuceVelmaraLib::PresetDataId("Other", "Bank", "X", false);
    ASSERT_EQ(c.setComponentState(StreamOf(Archive(processor))), kResultOk);
    EXPECT_FLOAT_EQ(c.GetVstParameterValue(kGain), 0.25f);
    EXPECT_EQ(c.GetPresetManager()->GetCurrentPresetId().mName, "Pad");
    EXPECT_EQ(c.setComponentState(StreamOf("")), kResultOk);
    EXPECT_EQ(c.setComponentState(nullptr), kResultOk);
    // An unreadable text is a failure, unlike the empty and null component streams above, and it
    // leaves the values alone: gain is still 0.25.
    EXPECT_EQ(c.setState(StreamOf("not an archive at all")), kResultFalse);
    EXPECT_FLOAT_EQ(c.GetVstParameterValue(kGain), 0.25f);
}

// "data" holds 16 bytes: a text that fills them has no zero byte and still restores whole,
// from either archive; a longer one is cut to the parameter's size.
TEST(BaseController, StatesRestoreDataValuesThatFillTheirSize)
{
    ControllerFixture fixture;
    ASSERT_EQ(fixture.Start(), kResultOk);
    BaseController& c = *fixture.controller;
    struct Row
    {
        const char* stored;
        const char* restored;
        bool component;
    };
    // The first two rows fill the 16 bytes exactly, once through the controller's state and once
    // through the component's. The third has 19 characters and loses its last three, "XYZ".
    Row const rows[] = {{"0123456789abcdef", "0123456789abcdef", false},
                        {"fedcba9876543210", "fedcba9876543210", true},
                        {"0123456789abcdefXYZ", "0123456789abcdef", false}};
    for (Row const& row : rows)
    {
        Velmara::JuceVelmaraLib::PresetData preset;
        preset.mInternalValues["data"] = row.stored;
        auto stream = StreamOf(Archive(preset));
        // Messages of the row before must not count, since the first and third rows expect the
        // same 16 characters.
        fixture.peer->clear();
        EXPECT_EQ(row.component ? c.setComponentState(stream) : c.setState(stream), kResultOk) << row.stored;
        std::string text;
        ASSERT_TRUE(c.GetInternalParamValue(kData, text));
        EXPECT_EQ(text, row.restored);
        // The restored value also reaches the processor, whole.
        bool sent = false;
        // Builds the string from the whole byte range. Reading it as a C string would run past the
        // end, as 16 characters in 16 bytes leave no zero.
        for (auto const& value : fixture.peer->values())
            sent = sent || (value.id == kData && std::string(value.bytes.begin(), value.bytes.end()) == row.restored);
        EXPECT_TRUE(sent) << row.stored;
    }
    // Saving is checked as well: after the third row the state holds the 16 characters that were
    // kept, not the 19 of the archive.
    auto saved = Steinberg::owned(new Steinberg::MemoryStream);
    ASSERT_EQ(c.getState(saved), kResultOk);
    EXPECT_EQ(ReadBack(*saved).mInternalValues.at("data"), "0123456789abcdef");
}

// A session saved with a multi-part preset current reloads with its mode and parts, through
// the controller's own library-backed preset manager.
TEST(BaseController, StateKeepsTheModeAndPartsOfTheCurrentPreset)
{
    using Velmara::JuceVelmaraLib::PresetData;
    using Velmara::JuceVelmaraLib::PresetDataId;
    PresetDataId const partA("Bright", "Mine", "Keys", false);
    PresetDataId const partB("Dark", "Mine", "Keys", false);
    // Writes the same small library into a fixture's preset folder: two single presets and "Duo",
    // which names them as its parts A, B. Both sessions run it before Start, so their controllers
    // find the files under the same identities.
    auto const library = [&](ControllerFixture& fixture) {
        std::string const root = (fixture.dir.path() / "preset").string();
        PresetData duo;
        duo.mId = PresetDataId("Duo", "Mine", "Keys", false);
        duo.mMode = PresetData::kModeMultiLinked;
        duo.mChildren = {partA, partB};
        duo.mVstValues["gain"] = 0.5f;
        for (PresetDataId const& id : {partA, partB})
        {
            PresetData single;
            single.mId = id;
            single.mVstValues["gain"] = 0.25f;
            EXPECT_TRUE(single.SaveToFile(root));
        }
        EXPECT_TRUE(duo.SaveToFile(root));
        return duo;
    };

    std::string archive;
    {
        ControllerFixture fixture;
        PresetData const duo = library(fixture);
        ASSERT_EQ(fixture.Start(), kResultOk);
        BaseController& c = *fixture.controller;
        c.GetPresetManager()->SetCurrentPreset(duo.mId);
        // The parts of "Duo" come from the library here. If this failed, the swap below would
        // prove nothing.
        ASSERT_EQ(c.GetPresetManager()->CurrentPresetData().mChildren, duo.mChildren);
        // The session swapped its parts since.
        PresetData swapped;
        // Carries parts only. Pushing it replaces the part list while the identity and the mode of
        // "Duo" stay, which the saved state confirms.
        swapped.mChildren = {partB, partA};
        c.GetPresetManager()->PushOnCurrentState(swapped);
        auto saved = Steinberg::owned(new Steinberg::MemoryStream);
        ASSERT_EQ(c.getState(saved), kResultOk);
        PresetData const back = ReadBack(*saved);
        EXPECT_EQ(back.mId, duo.mId);
        EXPECT_EQ(back.mMode, PresetData::kModeMultiLinked);
        EXPECT_EQ(back.mChildren, swapped.mChildren);
        // The bytes are copied out because the stream and the first fixture end with this scope.
        // The archive is all that passes from the first session to the second.
        archive.assign(saved->getData(), static_cast<size_t>(saved->getSize()));
    }

    ControllerFixture fixture;
    PresetData const duo = library(fixture);
    ASSERT_EQ(fixture.Start(), kResultOk);
    BaseController& c = *fixture.controller;
    ASSERT_EQ(c.setState(StreamOf(archive)), kResultOk);
    PresetData const current = c.GetPresetManager()->CurrentPresetData();
    EXPECT_EQ(current.mId, duo.mId);
    EXPECT_EQ(current.mMode, PresetData::kModeMultiLinked);
    // The library file still lists A, B, so the order B, A shows that the parts stored in the
    // session win over those of the preset file.
    EXPECT_EQ(current.mChildren, (std::vector<PresetDataId>{partB, partA}));
}

// Host states are loads of the controller's preset manager: "PresetLoading" is raised around
// them, on either archive.
TEST(BaseController, StateRestoresRaisePresetLoading)
{
    ControllerFixture fixture;
    ParameterDescriptor loading;
    loading.mName = InternalParamIds::kParamPresetLoading;
    loading.mFlags = kNotPresetModified;
    loading.mDefaultValue = ParamValue(0.0f);
    // Added before Start, because the controller makes its parameters from the descriptors when it
    // initialises; the id returned here is the one it is found by later.
    unsigned const id = ParameterDescriptors::getInstance()->AddInternalParamDescriptor(loading);
    ASSERT_EQ(fixture.Start(), kResultOk);
    BaseController& c = *fixture.controller;
    struct Listener : IParamListener
    {
        void ParamChangedNotification(uint32_t, ParamValue const& value, ControllerId) override
        {
            values.push_back(value.GetFloat());
        }
        std::vector<float> values;
    } listener;
    c.GetBaseParameter(id)->AddListener(&listener);
    Velmara::JuceVelmaraLib::PresetData preset;
    preset.mVstValues["gain"] = 0.75f;
    ASSERT_EQ(c.setState(StreamOf(Archive(preset))), kResultOk);
    ASSERT_EQ(c.setComponentState(StreamOf(Archive(preset))), kResultOk);
    // Each load raises the value to 1 and puts it back to 0, so the two loads give two pairs. An
    // end left out or a doubled notification would change the list.
    EXPECT_EQ(listener.values, (std::vector<float>{1.0f, 0.0f, 1.0f, 0.0f}));
    EXPECT_FLOAT_EQ(c.GetVstParameterValue(kGain), 0.75f);
    // The listener was declared after the fixture and is destroyed before it, so it has to leave
    // the parameter first; otherwise the parameter would keep a pointer to a dead object.
    c.GetBaseParameter(id)->RemoveListener(&listener);
}

// The exact bytes a host stores: a saved session must keep loading the same way.
TEST(BaseController, StateBytesOfFixedValues)
{
    std::string golden;
    {
        ControllerFixture fixture;
        ASSERT_EQ(fixture.Start(), kResultOk);
        BaseController& c = *fixture.controller;
        BindState(c).SetCurrentPreset(Velmara::JuceVelmaraLib::PresetDataId("Pad", "Bank", "Pads", false));
        c.SetParamFromX(kControllerIdAudioThread, kGain, ParamValue(0.875f), false);
        c.SetParamFromX(kControllerIdAudioThread, kUnsaved, ParamValue(0.5f), false); // not in the state
        // The size 4 counts the zero after "abc". The archive stores the text without it, as
        // length 3 and the three letters.
        ASSERT_TRUE(c.SetInternalValue(kData, 4, "abc", kControllerIdAudioThread));
        float const mode = 0.5f;
        ASSERT_TRUE(c.SetInternalValue(kLocal, sizeof(mode), &mode, kControllerIdAudioThread));
        auto saved = Steinberg::owned(new Steinberg::MemoryStream);
        ASSERT_EQ(c.getState(saved), kResultOk);
        // In this text each string follows its length, so "0.500000" is preceded by 8. The entries
        // stand in name order: gain, noassign, nomodify, wave, then PresetMode before data, since
        // capitals sort first. A renamed, added or reordered entry changes the bytes and fails the
        // comparison.
        golden.assign(saved->getData(), static_cast<size_t>(saved->getSize()));
    }
    // Internal floats carry six decimals, as in presets and in the processor's state.
    EXPECT_EQ(golden, "22 serialization::archive 10 0 0 0 0 0 0 0 0 0 3 Pad 4 Bank 4 Pads 0 0 0 0 0 0 0 4 0 0 0 "
                      "4 gain 0.875 8 noassign 0.5 8 nomodify 0.5 4 wave 0 0 0 2 0 0 0 "
                      "10 PresetMode 8 0.500000 4 data 3 abc\n");

    // Restored into a fresh controller, the same bytes come back.
    ControllerFixture fixture;
    // The fresh controller holds only defaults, so matching bytes show that the identity, gain and
    // both internal values came from the archive without loss.
    ASSERT_EQ(fixture.Start(), kResultOk);
    BindState(*fixture.controller);
    ASSERT_EQ(fixture.controller->setState(StreamOf(golden)), kResultOk);
    auto again = Steinberg::owned(new Steinberg::MemoryStream);
    ASSERT_EQ(fixture.controller->getState(again), kResultOk);
    EXPECT_EQ(std::string(again->getData(), static_cast<size_t>(again->getSize())), golden);
}

TEST(BaseController, EngineFeedbackThroughNotify)
{
    ControllerFixture fixture;
    ASSERT_EQ(fixture.Start(), kResultOk);
    BaseController& c = *fixture.controller;

    struct Listener : IParamListener
    {
        void ParamChangedNotification(uint32_t id, ParamValue const&, ControllerId source) override
        {
            calls.emplace_back(id, source);
        }
        // Keeps the source with the id, so the test can tell that the value arrived as
        // kControllerIdInternal.
        std::vector<std::pair<uint32_t, ControllerId>> calls;
    } listener;
    c.GetBaseParameter(InternalParamIds::kParamIdCpu)->AddListener(&listener);

    float const load = 0.42f;
    auto message = ValueMessage(InternalParamIds::kParamIdCpu, &load, sizeof(load));
    EXPECT_EQ(c.notify(message), kResultOk);
    // Without a message thread the value waits for the host's next UI call.
    EXPECT_TRUE(listener.calls.empty());
    // Called for its side effect: a UI call applies the kept values first. The gain it returns is
    // of no interest.
    c.getParamNormalized(kGain);
    EXPECT_FLOAT_EQ(c.GetBaseParameter(InternalParamIds::kParamIdCpu)->GetParamValue().GetFloat(), 0.42f);
    ASSERT_EQ(listener.calls.size(), 1u);
    EXPECT_EQ(listener.calls[0].second, kControllerIdInternal);
    // Feedback is not sent back to the processor.
    EXPECT_TRUE(fixture.peer->values().empty());
    c.GetBaseParameter(InternalParamIds::kParamIdCpu)->RemoveListener(&listener);

    // Opened only now, so the texts searched for below can come only from the refusals that
    // follow.
    LogCapture log({"process", "message"});
    // Gain is a host parameter, and feedback is accepted for internal ones only; the refusal is
    // both returned and logged.
    EXPECT_FALSE(c.ApplyInternalParameter(&load, sizeof(load), kGain));
    EXPECT_NE(log.Text().find("could not apply processing feedback"), std::string::npos);
    // A null message and a message with an unknown id are both turned down with kResultFalse.
    EXPECT_EQ(c.notify(nullptr), kResultFalse);
    auto other = Steinberg::owned(new host::Message);
    other->setMessageID("somethingelse");
    EXPECT_EQ(c.notify(other), kResultFalse);
    EXPECT_NE(log.Text().find("could not convert message"), std::string::npos);
}

// Engine feedback takes the sizes the write path takes.
TEST(BaseController, FeedbackOfAWrongSizeIsRefused)
{
    ControllerFixture fixture;
    ASSERT_EQ(fixture.Start(), kResultOk);
    BaseController& c = *fixture.controller;
    char const full[17] = "0123456789abcdef";
    // Passes 16 of the 17 bytes, leaving out the literal's closing zero, so the value fills "data"
    // completely. It is also what must survive the refusals below.
    ASSERT_TRUE(c.ApplyInternalParameter(full, 16, kData));
    struct Row
    {
        unsigned id;
        unsigned size;
    };
    char const big[24] = "0123456789abcdefXYZ";
    // "data" takes at most 16 bytes, so 17 is the nearest size too large. The load is a float of 4
    // bytes: 2 is too short and 8 too long. The buffer of 24 bytes covers the largest row.
    Row const rows[] = {{kData, 17}, {kData, 24}, {InternalParamIds::kParamIdCpu, 2}, {InternalParamIds::kParamIdCpu, 8}};
    LogCapture log({"process"});
    for (Row const& row : rows)
        EXPECT_FALSE(c.ApplyInternalParameter(big, row.size, row.id)) << row.id << " " << row.size;
    EXPECT_TRUE(log.Contains("can' t apply param "));
    std::string text;
    ASSERT_TRUE(c.GetInternalParamValue(kData, text));
    EXPECT_EQ(text, "0123456789abcdef");
    ParamValue const& cpu = c.GetBaseParameter(InternalParamIds::kParamIdCpu)->GetParamValue();
    // The refused sizes have not changed the load value's own size either; it is still one float.
    EXPECT_EQ(cpu.GetDataSize(), sizeof(float));
}

// A host that creates the controller on one thread and makes its UI calls from another; the
// processor's worker (which may even get the creating thread's id again) floods it with
// values. They are kept, the latest per parameter, and applied on the UI thread alone.
TEST(BaseController, FeedbackIsKeptLatestPerParameterAndAppliedOnTheUiThread)
{
    ControllerFixture fixture;
    std::thread creator([&] { EXPECT_EQ(fixture.Start(), kResultOk); });
    creator.join();
    // A failed expectation inside the thread does not end the test, so the pointer is checked here
    // before it is used.
    ASSERT_TRUE(fixture.controller);
    BaseController& c = *fixture.controller;

    // Each thread has its own copy, false until the worker sets it. This identifies the worker
    // even if it was given the id of the finished creator thread, which a comparison of ids could
    // not do. It is static because a member function of a local class cannot use an automatic
    // variable.
    static thread_local bool tOnWorker = false;
    struct Listener : IParamListener
    {
        void ParamChangedNotification(uint32_t id, ParamValue const&, ControllerId) override
        {
            ids.push_back(id);
            // Stays true once it was true, so a single notification on the worker among all of
            // them is enough to fail the test.
            onWorker = onWorker || tOnWorker;
        }
        std::vector<uint32_t> ids;
        bool onWorker = false;
    } listener;
    c.GetBaseParameter(kData)->AddListener(&listener);
    c.GetBaseParameter(InternalParamIds::kParamIdCpu)->AddListener(&listener);

    constexpr int kCount = 200000;
    std::thread worker([&] {
        tOnWorker = true;
        for (int i = 1; i <= kCount; ++i)
        {
            char bytes[16] = {};
            std::snprintf(bytes, sizeof(bytes), "v%d", i);
            auto data = ValueMessage(kData, bytes, sizeof(bytes));
            c.notify(data);
            // Reaches exactly 1.0 in the last pass, 200000 / 200000, which is the value expected
            // after the drain.
            float const load = static_cast<float>(i) / kCount;
            auto cpu = ValueMessage(InternalParamIds::kParamIdCpu, &load, sizeof(load));
            c.notify(cpu);
        }
    });
    worker.join();
    EXPECT_FALSE(listener.onWorker);
    // After 400000 messages no listener was called, and two values are kept, one per parameter: a
    // newer value replaces the older one and the store does not grow.
    EXPECT_TRUE(listener.ids.empty());
    EXPECT_EQ(c.UiWork().KeptCount(), 2u);

    // The host's next UI call applies each parameter's latest value, once.
    c.getParamNormalized(kGain);
    // Each id appears once, although 200000 values came in for each, so the values that were
    // replaced were never announced.
    EXPECT_EQ(listener.ids, (std::vector<uint32_t>{kData, InternalParamIds::kParamIdCpu}));
    std::string text;
    ASSERT_TRUE(c.GetInternalParamValue(kData, text));
    EXPECT_EQ(text, "v" + std::to_string(kCount));
    EXPECT_FLOAT_EQ(c.GetBaseParameter(InternalParamIds::kParamIdCpu)->GetParamValue().GetFloat(), 1.0f);
    EXPECT_EQ(c.UiWork().KeptCount(), 0u);
    c.GetBaseParameter(kData)->RemoveListener(&listener);
    c.GetBaseParameter(InternalParamIds::kParamIdCpu)->RemoveListener(&listener);
}

// Neither side finds the files of this module (the test program): both report it alike.
TEST(BaseController, MissingModuleFilesAreReportedAsTheProcessorReportsThem)
{
    // The module's file name without folder and extension; the names of both searched files are
    // derived from it.
    std::string const module = Velmara::RemoveExt(Velmara::RemovePath(Velmara::GetDyLibFullPath()));
    for (bool controller : {false, true})
    {
        // The capture must exist before the object is made, because the files are looked for
        // during construction. One capture per pass keeps the controller's records from satisfying
        // the processor's check.
        LogCapture log({"description"});
        // The inner casts choose one interface first. Each class inherits FUnknown through several
        // interfaces, so a direct conversion to it would be ambiguous.
        Steinberg::FUnknown* made = controller ? static_cast<Steinberg::FUnknown*>(
                                                     static_cast<Steinberg::Vst::IEditController*>(new BaseController()))
                                               : static_cast<Steinberg::FUnknown*>(
                                                     static_cast<Steinberg::Vst::IAudioProcessor*>(new BaseProcessor()));
        for (std::string const& wanted :
             {std::string("assert fail  => fileStatus"), std::string("[XML] File not found, unlock and exit."),
              "\n[LOG] ## filename = " + module + ".xml\n[LOG] ## mParamXML = ",
              "\n[LOG] ## filename_gui = " + module + "_gui.xml\n[LOG] ## mGUIXML = "})
            EXPECT_TRUE(log.Contains(wanted)) << (controller ? "controller: " : "processor: ") << wanted;
        // Gives back the one reference that the object was created with.
        made->release();
    }
}

// Run under the thread sanitizer: the worker's values are applied on the controller's thread
// while that thread reads the same parameter.
TEST(BaseController, FeedbackFromWorkerThreadIsAppliedOnControllerThread)
{
    ControllerFixture fixture;
    ASSERT_EQ(fixture.Start(), kResultOk);
    BaseController& c = *fixture.controller;
    constexpr int kCount = 2000;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        for (int i = 1; i <= kCount; ++i)
        {
            char bytes[16] = {};
            std::snprintf(bytes, sizeof(bytes), "v%d", i);
            auto message = ValueMessage(kData, bytes, sizeof(bytes));
            c.notify(message);
        }
        // Set after the last notify, so once the loop below sees it, the final value has been
        // handed over and the next drain can apply it.
        done = true;
    });
    std::string last;
    std::thread::id const worker_id = worker.get_id();
    (void)worker_id;
    size_t reads = 0;
    // Drains and reads while the worker still posts, which is the overlap being tested. The loop
    // goes on until the worker is done and the last text, "v2000", was read.
    while (!done || last != "v" + std::to_string(kCount))
    {
        c.DrainEngineFeedback();
        ASSERT_TRUE(c.GetInternalParamValue(kData, last));
        // The text is empty until the first value is applied and starts with 'v' from then on;
        // anything else would be a half-written value.
        ASSERT_TRUE(last.empty() || last[0] == 'v') << last;
        ++reads;
        // Limits the loop after the worker has ended. A lost final value then fails the last
        // comparison instead of hanging the test.
        if (done && reads > 1000000)
            break;
    }
    worker.join();
    c.DrainEngineFeedback();
    ASSERT_TRUE(c.GetInternalParamValue(kData, last));
    EXPECT_EQ(last, "v" + std::to_string(kCount));
}

TEST(BaseController, InitializeReadsFactoryThenUserCopyAndTerminateSavesUserCopy)
{
    ControllerFixture fixture;
    std::string const factory =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><rootnode><defaultmidiconfig name=\"F\"/>"
        "<midiconfig name=\"F\"><assignment controller=\"1\" channel=\"0\" paramid=\"0\"/></midiconfig>"
        "<midiconfig name=\"Shared\"/></rootnode>";
    // Overlaps the factory file on purpose: "Shared" is empty there and has an assignment here,
    // "Mine" exists only here, and the two files name different defaults.
    std::string const user =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><rootnode><defaultmidiconfig name=\"Shared\"/>"
        "<midiconfig name=\"Shared\"><assignment controller=\"2\" channel=\"3\" paramid=\"1\"/></midiconfig>"
        "<midiconfig name=\"Mine\"/></rootnode>";
    // Both files have to be in place before Start, since initialize reads them. The user file's
    // folder has to be created first.
    tavrin::test::WriteFile(fixture.FactoryMidiFile(), factory);
    std::filesystem::create_directories(fixture.UserMidiFile().parent_path());
    tavrin::test::WriteFile(fixture.UserMidiFile(), user);
    ASSERT_EQ(fixture.Start(), kResultOk);
    BaseController& c = *fixture.controller;
    // The factory's names come first and keep their places, and the user's new one follows. The
    // user's default, "Shared", wins over "F".
    EXPECT_EQ(c.GetMidiConfigNameList(), (std::vector<std::string>{"F", "Shared", "Mine"}));
    EXPECT_EQ(c.GetCurrentMidiConfigName(), "Shared");
    int cc = 0, channel = 0;
    // Controller 2 on channel 3 is the user's assignment for parameter 1, wave, so the user's
    // "Shared" has replaced the factory's empty one.
    c.GetMIDICCAssigned(kWave, cc, channel);
    EXPECT_EQ(cc, 2);
    EXPECT_EQ(channel, 3);

    // Deletes a configuration before terminate so that the saved file can be told from the one
    // written above. The file holds the whole list, including "F", which came from the factory
    // file.
    c.DeleteMidiConfigWithName("Mine");
    ASSERT_EQ(c.terminate(), kResultOk);
    std::string const saved = tavrin::test::ReadFile(fixture.UserMidiFile());
    EXPECT_EQ(saved.find("Mine"), std::string::npos);
    EXPECT_NE(saved.find("<midiconfig name=\"F\">"), std::string::npos);
    EXPECT_NE(saved.find("<defaultmidiconfig name=\"Shared\"/>"), std::string::npos);
    c.release();
    // The test has ended the controller itself, so the fixture's pointer is cleared and no longer
    // refers to it.
    fixture.controller = nullptr;
}

// The host parameters are found by id while the controller has them, never after terminate
// released them, and again after a new initialize.
TEST(BaseController, HostParametersByIdFromInitializeToTerminate)
{
    ControllerFixture fixture;
    ASSERT_EQ(fixture.Start(), kResultOk);
    BaseController& c = *fixture.controller;
    uint32_t const count = ParameterDescriptors::getInstance()->VstParamCount();
    // Moves gain away from its default of 0.25, so the last check can tell a newly made parameter
    // from one that survived terminate.
    ASSERT_EQ(c.setParamNormalized(kGain, 0.75), kResultOk);
    EXPECT_DOUBLE_EQ(c.getParamNormalized(kGain), 0.75);
    EXPECT_FLOAT_EQ(c.GetVstParameterValue(kGain), 0.75f);
    EXPECT_NE(c.GetBaseParameter(count - 1), nullptr);  // the last helper
    // Ids run from 0 to count - 1; the first one past the end finds nothing.
    EXPECT_EQ(c.FindBaseParameter(count), nullptr);

    ASSERT_EQ(c.terminate(), kResultOk);
    EXPECT_EQ(c.FindBaseParameter(kGain), nullptr);
    // Without a parameter the host reads 0.0, which differs from both the 0.75 set before and the
    // default.
    EXPECT_DOUBLE_EQ(c.getParamNormalized(kGain), 0.0);
    c.SetVstValue(kGain, 0.5f, kControllerIdState);  // no parameter: nothing happens

    ASSERT_EQ(c.initialize(fixture.application), kResultOk);
    EXPECT_NE(c.FindBaseParameter(kGain), nullptr);
    EXPECT_DOUBLE_EQ(c.getParamNormalized(kGain), 0.25);  // the default again
}

TEST(BaseController, MissingMandatoryInternalParameterFailsInitialisation)
{
    ControllerFixture fixture;
    // Throws away the fixture's descriptors and leaves a single host parameter, so no internal
    // descriptor exists when Start looks for the mandatory ones.
    ParameterDescriptors::destroyInstance();
    ParameterDescriptor gain;
    gain.mName = "gain";
    ParameterDescriptors::getInstance()->AddVstParamDescriptor(gain);
    EXPECT_EQ(fixture.Start(), kResultFalse);
    EXPECT_FALSE(fixture.controller->IsInitialized());
    // The handler is set explicitly so that the missing edit below is due to the failed
    // initialisation and not to a missing handler.
    fixture.controller->setComponentHandler(fixture.handler);
    fixture.controller->SetParamFromX(kControllerIdFirstGui, kGain, ParamValue(0.9f), false);
    EXPECT_EQ(fixture.PerformEdits(), 0u);
}

TEST(BaseController, PresetLoadThrottlesHostEdits)
{
    ControllerFixture fixture;
    ASSERT_EQ(fixture.Start(), kResultOk);
    BaseController& c = *fixture.controller;
    // The counts are static and would include edits of earlier tests. They are reset again at the
    // end for the tests that follow.
    BaseController::ResetThrottle();
    for (int i = 0; i < 300; ++i)
        c.SetParamFromX(kControllerIdPreset, kGain, ParamValue((i % 100) / 100.0f), false);
    BaseController::ThrottleCounts const counts = BaseController::GetThrottleCounts();
    // Pauses slow the edits down but drop none: the host still gets all 300. The value runs
    // through 0 to 0.99 three times, so neighbouring edits always differ.
    EXPECT_EQ(counts.mShortPauses, 5u);
    EXPECT_EQ(counts.mLongPauses, 1u);
    EXPECT_EQ(fixture.PerformEdits(), 300u);
    BaseController::ResetThrottle();
}

TEST(BaseController, InitialisesFromTheContentFile)
{
    ControllerFixture fixture;
    // Without the fixture's descriptors and with the real file reader, the parameters can come
    // only from the content file copied below.
    ParameterDescriptors::destroyInstance();
    BaseController::SetContentReader(&BaseController::ReadContentFile);
    std::filesystem::copy_file(std::filesystem::path(TAVRIN_TEST_DATA_DIR) / "content" / "testengine.xml",
                               fixture.resources / "Tavrin.xml", std::filesystem::copy_options::overwrite_existing);
    ASSERT_EQ(fixture.Start(), kResultOk);
    BaseController& c = *fixture.controller;
    // The file brings 5 host parameters; the 2048 helpers are added to them whatever the file
    // holds.
    EXPECT_EQ(c.getParameterCount(), static_cast<Steinberg::int32>(5 + 2048));
    Steinberg::Vst::ParameterInfo info{};
    ASSERT_EQ(c.getParameterInfo(1, info), kResultOk);
    EXPECT_EQ(ToUtf8(info.title), "Wave");
    EXPECT_EQ(info.stepCount, 2);
    unsigned id = 0;
    // An optional parameter is looked up by name. The file has "PresetLoading", found with an
    // internal id, and lacks "PresetMode", which is reported by false and not by a failed start.
    EXPECT_TRUE(c.GetOptionalParamId("PresetLoading", id));
    EXPECT_TRUE(InternalParamIds::IsInternalParam(id));
    EXPECT_FALSE(c.GetOptionalParamId("PresetMode", id));
    // The reader is static and would also serve the controllers of later tests, so it is put back.
    BaseController::SetContentReader(nullptr);
}

TEST(BaseController, UnreadableContentFileFailsInitialisation)
{
    ControllerFixture fixture;
    ParameterDescriptors::destroyInstance();
    BaseController::SetContentReader(&BaseController::ReadContentFile);
    // The elements are never closed, so the file exists but cannot be parsed. Start fails and no
    // parameter is left, not even a helper, while the root unit is still reported.
    tavrin::test::WriteFile(fixture.resources / "Tavrin.xml", "<rootnode><vst>");
    EXPECT_EQ(fixture.Start(), kResultFalse);
    EXPECT_EQ(fixture.controller->getParameterCount(), 0);
    EXPECT_EQ(fixture.controller->getUnitCount(), 1);
    BaseController::SetContentReader(nullptr);
}

TEST(BaseController, DebugCopyOfTheStateOnlyWhenStateIsLoggedAtDebug)
{
    ControllerFixture fixture;
    ASSERT_EQ(fixture.Start(), kResultOk);
    auto const copy = fixture.resources / "debug_lastcontrollerstate.bin";
    // The first save runs without a capture and must leave no file. It has to come first, as a
    // copy left by the other save would spoil this check.
    auto quiet = Steinberg::owned(new Steinberg::MemoryStream);
    ASSERT_EQ(fixture.controller->getState(quiet), kResultOk);
    EXPECT_FALSE(std::filesystem::exists(copy));
    // The capture on "state" brings that category to debug level, and that alone makes the second
    // save write its copy.
    LogCapture log({"state"});
    auto logged = Steinberg::owned(new Steinberg::MemoryStream);
    ASSERT_EQ(fixture.controller->getState(logged), kResultOk);
    ASSERT_TRUE(std::filesystem::exists(copy));
    // The copy must match the bytes the host was given, so it can stand in for them when a saved
    // session is examined.
    EXPECT_EQ(tavrin::test::ReadFile(copy), std::string(logged->getData(), static_cast<size_t>(logged->getSize())));
}

TEST(BaseController, InitializeAppliesTheLayoutsDefaultPreset)
{
    ControllerFixture fixture;
    Velmara::JuceVelmaraLib::PresetData preset;
    preset.mId = Velmara::JuceVelmaraLib::PresetDataId("Init", "Basics", "Keys", true);
    preset.mVstValues["gain"] = 0.75f;
    // Preset and layout are both written before Start: the layout names the preset by bank and
    // name, and initialize looks it up in the library folder.
    ASSERT_TRUE(preset.SaveToFile((fixture.dir.path() / "preset").string()));
    tavrin::test::WriteFile(fixture.resources / "Tavrin_gui.xml",
                            "<?xml version=\"1.0\"?><rootnode version=\"1.0.0\">"
                            "<default_preset bank=\"Basics\" preset=\"Init\"/></rootnode>");
    ASSERT_EQ(fixture.Start(), kResultOk);
    BaseController& c = *fixture.controller;
    // 0.75 instead of the descriptor's default of 0.25 shows that the preset was loaded, and its
    // identity became the current one.
    EXPECT_FLOAT_EQ(c.GetVstParameterValue(kGain), 0.75f);
    EXPECT_EQ(c.GetPresetManager()->GetCurrentPresetId(), preset.mId);
    // Applied before the controller was initialised: nothing went to the host.
    EXPECT_EQ(fixture.PerformEdits(), 0u);

    auto saved = Steinberg::owned(new Steinberg::MemoryStream);
    ASSERT_EQ(c.getState(saved), kResultOk);
    EXPECT_EQ(ReadBack(*saved).mId, preset.mId);
}

TEST(BaseController, ProcessorStateLeavesControllerOnlyParametersAlone)
{
    ControllerFixture fixture;
    ASSERT_EQ(fixture.Start(), kResultOk);
    BaseController& c = *fixture.controller;
    float const local = 2.0f;
    // Both values are moved off their defaults, so the load can show the difference: gain goes
    // back to its default, kLocal keeps its 2.0.
    ASSERT_TRUE(c.SetInternalValue(kLocal, sizeof(local), &local, kControllerIdFirstGui));
    c.SetParamFromX(kControllerIdAudioThread, kGain, ParamValue(0.9f), false);

    // The processor's archive: transmitted values only, whatever else it may carry.
    Velmara::JuceVelmaraLib::PresetData processor;
    processor.mInternalValues["data"] = "xyz";
    // The parameter of this name is kLocal, and the controller's own state does restore it. In the
    // processor's archive the same entry is ignored, so the 1 must not replace the 2.0.
    processor.mInternalValues[InternalParamIds::kParamPresetMode] = "1";
    ASSERT_EQ(c.setComponentState(StreamOf(Archive(processor))), kResultOk);
    EXPECT_FLOAT_EQ(c.GetVstParameterValue(kGain), 0.25f) << "missing from the archive: its default";
    std::string text;
    ASSERT_TRUE(c.GetInternalParamValue(kData, text));
    EXPECT_EQ(text, "xyz");
    EXPECT_FLOAT_EQ(c.GetBaseParameter(kLocal)->GetParamValue().GetFloat(), 2.0f);
}
