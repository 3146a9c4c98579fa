// The edit controller's MIDI controller mapping and MIDI learn, in process with a recording
// component handler.

#include "ControllerTestSupport.h"

#include <gtest/gtest.h>

#include <pluginterfaces/vst/ivsteditcontroller.h>

#include <cmath>

using namespace controllertest;
using Steinberg::kResultFalse;
using Steinberg::kResultOk;
using Call = host::ComponentHandler::Call;

namespace
{
// Host ids: gain 0, wave 1, other 2, bend 3 (reserved pitch bend), locked 4 (not assignable),
// then the helpers. "modwheel" is an internal parameter named on the reserved list.
constexpr unsigned kMGain = 0;
// These ids follow from the order in which FillMidiRegistry adds the descriptors; a parameter
// inserted there shifts the ones after it, and the helpers too.
constexpr unsigned kMWave = 1;
constexpr unsigned kMOther = 2;
constexpr unsigned kMBend = 3;
constexpr unsigned kMLocked = 4;
// Helpers lie channel by channel, 128 controllers each: controller 7 on channel 2 is 5 + 2 * 128 +
// 7 = 268.
constexpr unsigned kMFirstHelper = 5;
// What GetMidiCCParamId gives for a controller without a parameter.
constexpr unsigned kNoParam = 0xFFFFFFFFu;
// "All" and the 16 channels.
constexpr int kChannelItems = 17;

void FillMidiRegistry()
{
    BaseController::SetContentReader(nullptr);
    // The registry is shared by the whole process, so what an earlier test left is dropped first;
    // otherwise gain would not get id 0.
    ParameterDescriptors::destroyInstance();
    ParameterDescriptors* registry = ParameterDescriptors::getInstance();
    for (char const* name : {"gain", "wave", "other", "bend", "locked"})
    {
        ParameterDescriptor descriptor;
        descriptor.mName = name;
        descriptor.mDefaultValue = ParamValue(0.5f);
        descriptor.mMidiAssignable = std::string(name) != "locked";
        registry->AddVstParamDescriptor(descriptor);
    }
    // Has to follow the five parameters above, because the helpers take the next free host ids
    // from 5 on.
    registry->AddMidiControllerHelpers();
    // Added in the order of the list, since an internal id comes from the order of adding and the
    // tests address these parameters through fixed constants.
    for (char const* name : InternalParamIds::kMandatoryNames)
    {
        ParameterDescriptor internal;
        internal.mName = name;
        internal.mDefaultValue = ParamValue(0.0f);
        // The channel filter needs its 17 items; ChannelItem below counts on that number.
        if (std::string(name) == "MIDI Channel")
        {
            internal.mDiscrete = true;
            internal.mItemTexts.push_back("All");
            for (int ch = 1; ch <= 16; ++ch)
                internal.mItemTexts.push_back("Channel " + std::to_string(ch));
        }
        registry->AddInternalParamDescriptor(internal);
    }
    // Added after the mandatory parameters so that their ids do not shift.
    ParameterDescriptor modwheel;
    modwheel.mName = "modwheel";
    modwheel.mDefaultValue = ParamValue(0.0f);
    registry->AddInternalParamDescriptor(modwheel);
    registry->AddParamOnReservedList("bend", 129);
    registry->AddParamOnReservedList("modwheel", 1);
}

// A started controller on the registry above, with short ways to act as the host and to read what
// the host was told. Tests call Settle after their preparation, so that later counts hold only
// what the step under test caused.
struct MidiFixture : ControllerFixture
{
    MidiFixture()
    {
        // Must come before Start, which builds the controller's parameters from the registry.
        FillMidiRegistry();
        EXPECT_EQ(Start(), kResultOk);
        Settle();
    }

    float Value(unsigned id) const { return controller->GetBaseParameter(id)->GetParamValue().GetFloat(); }
    void SetInternal(unsigned id, float value)
    {
        controller->SetParamFromX(kControllerIdInternal, id, ParamValue(value), false);
    }
    void LearnModeOn() { SetInternal(InternalParamIds::kParamIdMidiAssign, 1.0f); }
    // Aims at the middle of the item's share of the range, so rounding cannot tip it into a
    // neighbour: item 3 gives 3.5 / 17, about 0.206.
    void ChannelItem(int item) { SetInternal(InternalParamIds::kParamIdMidiChannel, (item + 0.5f) / kChannelItems); }
    // Sends a controller value the way a host does, by setting the helper parameter. Works for
    // controllers 0 to 127 only: 128 on channel 0 would land on controller 0 of channel 1.
    Steinberg::tresult Move(int cc, int channel, double value)
    {
        return controller->setParamNormalized(kMFirstHelper + channel * 128 + cc, value);
    }
    // Runs what was asked for later (as the posted work would) and forgets the host's calls.
    void Settle()
    {
        // The pending work runs before the record is cleared; the other way round, a restart asked
        // for earlier would be counted in the next step.
        controller->RunPendingUiWork();
        handler->clear();
        mRestarts = 0;
    }
    // The host restarts since the last Settle: none made inside the calls that asked for them,
    // one for each burst once the posted work has run.
    size_t Restarts()
    {
        EXPECT_EQ(CountRestarts(), mRestarts) << "a restart made inside the call that asked for it";
        controller->RunPendingUiWork();
        // The count runs from the last Settle, not from the last call, so asking twice with
        // nothing in between gives the same number again.
        mRestarts = CountRestarts();
        return mRestarts;
    }
    size_t CountRestarts() const
    {
        size_t count = 0;
        for (Call const& call : handler->calls())
            if (call.kind == Call::Kind::kRestart)
            {
                // Checked for each restart found, so one made for another reason fails the test
                // instead of being counted quietly.
                EXPECT_EQ(call.flags, Steinberg::Vst::kMidiCCAssignmentChanged);
                ++count;
            }
        return count;
    }
    // Restarts already seen by the last check. It goes back to zero together with the handler's
    // record.
    size_t mRestarts = 0;
    // The value changes reported to the host, in the order they were made.
    std::vector<Call> Performs() const
    {
        std::vector<Call> performs;
        for (Call const& call : handler->calls())
            if (call.kind == Call::Kind::kPerform)
                performs.push_back(call);
        return performs;
    }
    std::pair<int, int> Assigned(unsigned id) const
    {
        // -2 is neither a position nor the -1 for "none", so an output left unwritten shows up.
        int cc = -2;
        int channel = -2;
        controller->GetMIDICCAssigned(id, cc, channel);
        return {cc, channel};
    }
};

TEST(MidiMapping, HostQueriesAnswerReservedOrHelperIdsOnly)
{
    MidiFixture f;
    struct Case
    {
        int bus, channel, cc;
        Steinberg::tresult result;
        unsigned id;
    };
    // The helper id is 5 + channel * 128 + controller, so channel 15 with controller 127 gives
    // 2052. Helpers answer on bus 1 as well, but the reserved pitch bend does not. Controller 1 is
    // reserved for an internal parameter, whose id must not reach the host, so the helper is given
    // instead.
    Case const cases[] = {
        {0, 0, 129, kResultOk, kMBend},                   // reserved pitch bend
        {0, 5, 129, kResultOk, kMBend},
        {1, 0, 129, kResultFalse, 0},                     // reserved only on bus 0
        {0, 0, 128, kResultFalse, 0},                     // aftertouch not defined
        {0, 0, 7, kResultOk, kMFirstHelper + 7},
        {0, 15, 127, kResultOk, kMFirstHelper + 15 * 128 + 127},
        {1, 2, 7, kResultOk, kMFirstHelper + 2 * 128 + 7},
        {0, 0, 1, kResultOk, kMFirstHelper + 1},          // reserved name of an internal parameter
        {0, 16, 7, kResultFalse, 0},
        {0, -1, 7, kResultFalse, 0},
        {0, 0, -3, kResultFalse, 0},
        {0, 0, 130, kResultFalse, 0},
    };
    for (Case const& c : cases)
    {
        Steinberg::Vst::ParamID id = 0;
        EXPECT_EQ(f.controller->getMidiControllerAssignment(c.bus, static_cast<Steinberg::int16>(c.channel),
                                                            static_cast<Steinberg::Vst::CtrlNumber>(c.cc), id),
                  c.result)
            << c.bus << "/" << c.channel << "/" << c.cc;
        // The id is looked at only on success, as a refused query promises nothing about it.
        if (c.result == kResultOk)
        {
            EXPECT_EQ(id, c.id) << c.bus << "/" << c.channel << "/" << c.cc;
            EXPECT_FALSE(InternalParamIds::IsInternalParam(id));
        }
    }
}

TEST(MidiMapping, ChannelFilterByMidiChannelItem)
{
    MidiFixture f;
    // Calling SetMIDICCAssigned directly keeps the controllers the parameter already has, unlike
    // learning, so gain ends up on controller 7 of 16 channels at once.
    for (int ch = 0; ch < 16; ++ch)
        ASSERT_TRUE(f.controller->SetMIDICCAssigned(kMGain, 7, ch));
    for (int item : {0, 3, 16})
    {
        f.ChannelItem(item);
        for (int ch = 0; ch < 16; ++ch)
        {
            float const before = f.Value(kMGain);
            // Chosen on the other side of the present value, so a routed move always shows: 0.5 is
            // followed by 0.75, and that by 0.25.
            double const sent = before > 0.5f ? 0.25 : 0.75;
            EXPECT_EQ(f.Move(7, ch, sent), kResultOk);
            // Item 0 routes each channel and item 3 only channel index 2; elsewhere the value must
            // stay as it was.
            bool const routed = item == 0 || item - 1 == ch;
            EXPECT_FLOAT_EQ(f.Value(kMGain), routed ? static_cast<float>(sent) : before)
                << "item " << item << " channel " << ch;
        }
    }
}

TEST(MidiMapping, BankSelectIsNeitherRoutedNorLearnt)
{
    MidiFixture f;
    // Bank select controllers can be given to a parameter, but the entry then has no effect when
    // they move.
    ASSERT_TRUE(f.controller->SetMIDICCAssigned(kMGain, 0, 0));
    ASSERT_TRUE(f.controller->SetMIDICCAssigned(kMGain, 32, 0));
    f.LearnModeOn();
    // With the mode on and wave selected, another controller would be learnt at once, so only the
    // controller number can be what prevents it.
    f.controller->SetLastSelectedParameterId(kMWave, false, nullptr);
    f.Settle();
    EXPECT_EQ(f.Move(0, 0, 0.9), kResultOk);
    EXPECT_EQ(f.Move(32, 0, 0.1), kResultOk);
    EXPECT_EQ(f.Move(0, 3, 0.9), kResultOk);
    EXPECT_FLOAT_EQ(f.Value(kMGain), 0.5f);
    EXPECT_EQ(f.Assigned(kMWave), std::make_pair(-1, -1));
    EXPECT_EQ(f.Restarts(), 0u);
    EXPECT_TRUE(f.Performs().empty());
    // Controllers 0 and 32 are taken as bank selection whatever their value; 7 is not.
    EXPECT_TRUE(f.controller->SelectBankViaCC(0, 0.3f));
    EXPECT_TRUE(f.controller->SelectBankViaCC(32, 0.0f));
    EXPECT_FALSE(f.controller->SelectBankViaCC(7, 0.3f));
}

TEST(MidiMapping, ScalingIntoTheAssignmentRange)
{
    struct Case
    {
        char const* what;
        bool relative;
        int min, max;
        double value;
        float start, expected;
    };
    Case const cases[] = {
        {"absolute", false, 0, 127, 0.3, 0.9f, 0.3f},
        {"inverted", false, 127, 0, 0.3, 0.9f, 0.7f},
        {"relative centre", true, 0, 127, 0.5, 0.4f, 0.4f},
        {"relative quarter", true, 0, 127, 0.75, 0.4f, 0.65f},
        {"relative clamped", true, 0, 127, 1.0, 0.8f, 1.0f},
        {"relative clamped to part", true, 0, 64, 0.0, 0.1f, 0.0f},
    };
    for (Case const& c : cases)
    {
        // A new controller for each case, since the assignment and the gain value would carry
        // over.
        MidiFixture f;
        ASSERT_TRUE(f.controller->SetMIDICCAssigned(kMGain, 7, 0));
        f.controller->SetMIDICCRelative(c.relative, 7, 0);
        // The range has no setter of its own here, so a copy is changed and stored under the same
        // name, which replaces the current configuration.
        MidiAssignmentConfig config = f.controller->GetCurrentMidiConfig();
        config.GetEntry(7, 0)->mMin = c.min;
        config.GetEntry(7, 0)->mMax = c.max;
        f.controller->UpdateOrCreateMidiConfigWithName(config.GetName(), config);
        // Set before Settle, so that the starting value leaves no trace in the calls checked
        // below.
        f.controller->SetParamFromX(kControllerIdHost, kMGain, ParamValue(c.start), false);
        f.Settle();

        EXPECT_EQ(f.Move(7, 0, c.value), kResultOk) << c.what;
        EXPECT_NEAR(f.Value(kMGain), c.expected, 1e-6) << c.what;
        std::vector<Call> const performs = f.Performs();
        // The host must hear of the move once, with the scaled value of gain rather than the raw
        // controller value: in the inverted case 0.3 comes in and 0.7 goes out.
        ASSERT_EQ(performs.size(), 1u) << c.what;
        EXPECT_EQ(performs[0].id, kMGain);
        EXPECT_NEAR(performs[0].value, c.expected, 1e-6) << c.what;
        EXPECT_EQ(f.Restarts(), 0u) << c.what;  // changing a range is not an assignment change
    }
}

TEST(MidiMapping, UnassignedControllerOnlyFeedsLearn)
{
    MidiFixture f;
    // Accepted even though no parameter listens, because the helper itself exists.
    EXPECT_EQ(f.Move(9, 4, 0.6), kResultOk);
    EXPECT_TRUE(f.Performs().empty());
    for (unsigned id : {kMGain, kMWave, kMOther, kMBend})
        EXPECT_FLOAT_EQ(f.Value(id), 0.5f);
}

TEST(MidiLearn, LearningStealsTheControllerAndFreesTheOldOne)
{
    MidiFixture f;
    unsigned const a = kMGain;
    unsigned const b = kMWave;
    ASSERT_TRUE(f.controller->SetMIDICCAssigned(b, 7, 0));
    ASSERT_TRUE(f.controller->SetMIDICCAssigned(a, 10, 1));
    // The mode comes first, as a selection made while it is off is refused.
    f.LearnModeOn();
    f.controller->SetLastSelectedParameterId(a, false, nullptr);
    EXPECT_FLOAT_EQ(f.Value(InternalParamIds::kParamIdSelectedForMidiCCAssignment), static_cast<float>(a));
    f.Settle();

    // This one move does several things: wave, still the target, takes 0.3; then (7, 0) passes to
    // gain and gain's old (10, 1) is freed.
    EXPECT_EQ(f.Move(7, 0, 0.3), kResultOk);
    EXPECT_EQ(f.Assigned(b), std::make_pair(-1, -1));
    EXPECT_EQ(f.Assigned(a), std::make_pair(7, 0));
    EXPECT_EQ(f.controller->GetMidiCCParamId(10, 1), kNoParam);
    EXPECT_EQ(f.controller->GetMidiCCParamId(7, 0), a);
    // B unassigned, A's old controller freed, A assigned: one burst, one host restart.
    EXPECT_EQ(f.Restarts(), 1u);
    EXPECT_FLOAT_EQ(f.Value(InternalParamIds::kParamIdMidiAssignmentChanged), static_cast<float>(a));
    // The value that made the assignment is not applied to A (it went to the entry's old target).
    EXPECT_FLOAT_EQ(f.Value(a), 0.5f);
    EXPECT_FLOAT_EQ(f.Value(b), 0.3f);

    f.Settle();
    // Now the value reaches gain. Gain is still selected and the mode is still on, but it already
    // has this controller.
    EXPECT_EQ(f.Move(7, 0, 0.8), kResultOk);
    EXPECT_FLOAT_EQ(f.Value(a), 0.8f);
    EXPECT_EQ(f.Restarts(), 0u);  // same controller again: nothing changes
}

TEST(MidiLearn, LearningAFreeControllerForAnUnassignedParameter)
{
    MidiFixture f;
    f.LearnModeOn();
    f.controller->SetLastSelectedParameterId(kMOther, false, nullptr);
    f.Settle();
    // No old entry has to be freed and no other parameter loses one, yet the host is restarted
    // once here as well.
    EXPECT_EQ(f.Move(74, 9, 0.2), kResultOk);
    EXPECT_EQ(f.Assigned(kMOther), std::make_pair(74, 9));
    EXPECT_EQ(f.Restarts(), 1u);
    EXPECT_FLOAT_EQ(f.Value(kMOther), 0.5f);
}

TEST(MidiLearn, NoLearningWithoutModeOrSelection)
{
    MidiFixture f;
    // Mode off: selection refused, controllers not learnt.
    f.controller->SetLastSelectedParameterId(kMGain, false, nullptr);
    EXPECT_FLOAT_EQ(f.Value(InternalParamIds::kParamIdSelectedForMidiCCAssignment), 0.0f);
    // Writes the selection directly, past the check that just refused it, so that the mode being
    // off is the only thing left to stop the learning.
    f.SetInternal(InternalParamIds::kParamIdSelectedForMidiCCAssignment, static_cast<float>(kMGain));
    EXPECT_EQ(f.Move(7, 0, 0.3), kResultOk);
    EXPECT_EQ(f.Assigned(kMGain), std::make_pair(-1, -1));
    // Mode on but no selection (-1).
    f.LearnModeOn();
    // -1 has to stand for no selection, since 0 is the id of gain.
    f.SetInternal(InternalParamIds::kParamIdSelectedForMidiCCAssignment, -1.0f);
    EXPECT_EQ(f.Move(7, 0, 0.3), kResultOk);
    EXPECT_EQ(f.controller->GetMidiCCParamId(7, 0), kNoParam);
    // A byte value as the selection names nothing.
    f.controller->GetBaseParameter(InternalParamIds::kParamIdSelectedForMidiCCAssignment)
        ->SetValue(ParamValue::ZeroedData(4), kControllerIdInternal);
    // Four zero bytes taken for a float would name parameter 0, so this shows that the kind of the
    // value is checked.
    EXPECT_EQ(f.Move(7, 0, 0.3), kResultOk);
    EXPECT_EQ(f.controller->GetMidiCCParamId(7, 0), kNoParam);
    EXPECT_EQ(f.Restarts(), 0u);
}

TEST(MidiLearn, SelectionRefusals)
{
    LogCapture log({"midi"});
    // The log capture is made first, so it is already recording when the controller starts.
    MidiFixture f;
    f.LearnModeOn();
    // Locked exists but is not MIDI-assignable, so the selection keeps the 0 it had and does not
    // become 4.
    f.controller->SetLastSelectedParameterId(kMLocked, false, nullptr);
    EXPECT_FLOAT_EQ(f.Value(InternalParamIds::kParamIdSelectedForMidiCCAssignment), 0.0f);
    EXPECT_FALSE(f.controller->SetMIDICCAssigned(InternalParamIds::kParamIdCpu, 7, 0));
    EXPECT_TRUE(log.Contains(
        "SetMIDICCAssigned::Framework does not allow to perform MIDI assignement on a internal parameter CPU"))
        << log.Text();
    EXPECT_EQ(f.Restarts(), 0u);
    // A refused assignment must not leave an empty configuration behind, although the first
    // accepted one creates it.
    EXPECT_EQ(f.controller->GetMidiConfigNb(), 0u);
}

TEST(MidiLearn, ForgetRemovesTheAssignment)
{
    MidiFixture f;
    ASSERT_TRUE(f.controller->SetMIDICCAssigned(kMGain, 7, 0));
    f.LearnModeOn();
    // Drops the restart caused by the assignment, so the next count is that of the forgetting
    // alone.
    f.Settle();
    // With `forget` set the assignment goes at once; no controller has to move.
    f.controller->SetLastSelectedParameterId(kMGain, true, nullptr);
    EXPECT_EQ(f.Assigned(kMGain), std::make_pair(-1, -1));
    EXPECT_EQ(f.Restarts(), 1u);
    // Forgetting again changes nothing and tells the host nothing.
    f.controller->SetLastSelectedParameterId(kMGain, true, nullptr);
    // Still 1, not 2: the count goes on from the Settle above and the second call added none.
    EXPECT_EQ(f.Restarts(), 1u);
    EXPECT_EQ(f.Move(7, 0, 0.9), kResultOk);
    EXPECT_FLOAT_EQ(f.Value(kMGain), 0.5f);
}

TEST(MidiLearn, AssignmentChecks)
{
    LogCapture log({"internal"});
    MidiFixture f;
    // 130 and 16 are one past the last controller and channel. The negative case uses -2 because
    // -1 is the request to unassign.
    EXPECT_FALSE(f.controller->SetMIDICCAssigned(kMGain, 130, 0));
    EXPECT_FALSE(f.controller->SetMIDICCAssigned(kMGain, 7, 16));
    EXPECT_FALSE(f.controller->SetMIDICCAssigned(kMGain, -2, 0));
    EXPECT_TRUE(log.Contains("assert fail  => false"));
    EXPECT_EQ(f.Restarts(), 0u);
    EXPECT_EQ(f.controller->GetMidiConfigNb(), 0u);
    // Pitch bend and aftertouch entries can be assigned.
    EXPECT_TRUE(f.controller->SetMIDICCAssigned(kMGain, 129, 15));
    EXPECT_EQ(f.Assigned(kMGain), std::make_pair(129, 15));
    MidiAssignment const* entry = f.controller->GetCurrentMidiConfig().GetEntry(129, 15);
    // A new assignment starts out absolute and over the full range.
    EXPECT_EQ(entry->mRelative, 0);
    EXPECT_EQ(entry->mMin, 0);
    EXPECT_EQ(entry->mMax, 127);
}

TEST(MidiLearn, FirstAssignmentCreatesTheEmptyNameConfiguration)
{
    MidiFixture f;
    // With no configuration held, there is nothing to put the entry into, so the assignment below
    // has to create one.
    ASSERT_EQ(f.controller->GetMidiConfigNb(), 0u);
    ASSERT_EQ(f.controller->GetCurrentMidiConfigName(), "");
    ASSERT_TRUE(f.controller->SetMIDICCAssigned(kMOther, 7, 0));
    EXPECT_EQ(f.controller->GetMidiConfigNb(), 1u);
    EXPECT_EQ(f.controller->GetMidiConfigNameList(), std::vector<std::string>{""});
    EXPECT_EQ(f.controller->GetCurrentMidiConfig().GetEntry(7, 0)->mParamId, static_cast<int32_t>(kMOther));
    EXPECT_EQ(f.Restarts(), 1u);
    // The second assignment goes into the configuration made by the first and must keep the entry
    // already there.
    ASSERT_TRUE(f.controller->SetMIDICCAssigned(kMWave, 8, 0));
    EXPECT_EQ(f.controller->GetMidiConfigNb(), 1u);
    EXPECT_EQ(f.controller->GetMidiCCParamId(8, 0), kMWave);
    EXPECT_EQ(f.controller->GetMidiCCParamId(7, 0), kMOther);
}

TEST(MidiLearn, AssignmentsGoToTheCurrentNamedConfiguration)
{
    MidiFixture f;
    MidiAssignmentConfig live;
    live.SetName("Live");
    f.controller->UpdateOrCreateMidiConfigWithName("Live", live);
    MidiAssignmentConfig studio;
    studio.SetName("Studio");
    f.controller->UpdateOrCreateMidiConfigWithName("Studio", studio);
    // Studio is made current before the assignment, which takes no configuration name and goes to
    // the current one.
    f.controller->SetCurrentMidiConfigName("Studio");
    ASSERT_TRUE(f.controller->SetMIDICCAssigned(kMGain, 7, 0));
    EXPECT_EQ(f.controller->GetMidiConfigNb(), 2u);
    EXPECT_FALSE(f.controller->GetMidiConfigWithName("Live").GetEntry(7, 0)->mInUse);
    EXPECT_TRUE(f.controller->GetMidiConfigWithName("Studio").GetEntry(7, 0)->mInUse);
    // Changing an entry stores the configuration anew, and its name has to survive that.
    EXPECT_EQ(f.controller->GetMidiConfigWithName("Studio").GetName(), "Studio");
}

TEST(MidiLearn, HostChangeOfAnAssignedParameterResetsItsHelper)
{
    MidiFixture f;
    ASSERT_TRUE(f.controller->SetMIDICCAssigned(kMGain, 7, 2));
    // The move sets the helper, id 268, and through the assignment gain as well, both to 0.6.
    EXPECT_EQ(f.Move(7, 2, 0.6), kResultOk);
    EXPECT_FLOAT_EQ(f.Value(kMFirstHelper + 2 * 128 + 7), 0.6f);
    // The host handing back the value the controller just set is no change by the host.
    EXPECT_EQ(f.controller->setParamNormalized(kMGain, f.Value(kMGain)), kResultOk);
    EXPECT_FLOAT_EQ(f.Value(kMFirstHelper + 2 * 128 + 7), 0.6f);
    // This value differs from the 0.6 gain holds, so it counts as a change by the host. The test
    // asks only that the helper lets go of 0.6, not which value it takes.
    EXPECT_EQ(f.controller->setParamNormalized(kMGain, 0.2), kResultOk);
    EXPECT_FLOAT_EQ(f.Value(kMGain), 0.2f);
    // The helper no longer holds the controller's last value.
    EXPECT_NE(f.Value(kMFirstHelper + 2 * 128 + 7), 0.6f);
}
}  // namespace

namespace
{
TEST(MidiLearn, AssignmentWithoutComponentHandler)
{
    MidiFixture f;
    // Taken away after the fixture has settled, so start-up still had its handler and only the two
    // assignments run without one.
    f.controller->setComponentHandler(nullptr);
    EXPECT_TRUE(f.controller->SetMIDICCAssigned(kMGain, 7, 0));
    // Controller -1 unassigns. Both directions ask for a host restart, and the posted work must
    // cope with having nobody to tell.
    EXPECT_TRUE(f.controller->SetMIDICCAssigned(kMGain, -1, -1));
    EXPECT_EQ(f.Restarts(), 0u);
    EXPECT_EQ(f.controller->GetMidiCCParamId(7, 0), kNoParam);
}
}  // namespace
