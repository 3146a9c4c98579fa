// The GUI parameter controller base against a small parameter manager.

#include "IMidiAssignmentManager.h"
#include "IParamManager.h"
#include "LogCapture.h"
#include "Params/GuiParamController.h"
#include "Params/InternalParam.h"
#include "Params/InternalParamIds.h"
#include "VelmaraProcessor/ParameterDescriptors.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
using namespace Velmara::WrapperLib;

// Records the MIDI learn selection requests.
class SelectionRecorder : public IMidiAssignmentManager
{
public:
    struct Selection
    {
        unsigned id;
        bool forget;
        void* component;
    };
    void SetLastSelectedParameterId(unsigned id, bool forget, void* component) override
    {
        selections.push_back({id, forget, component});
    }
    bool IsMIDIAssignModeOn() const override { return false; }
    void GetMIDICCAssigned(unsigned, int& controller, int& channel) const override { controller = channel = -1; }
    void SetMIDICCRelative(bool, int, int) override {}
    bool SetMIDICCAssigned(unsigned, int, int) override { return false; }
    bool SelectBankViaCC(int, float) const override { return false; }

    std::vector<Selection> selections;
};

// Parameters 0, 1, 12 and the two MIDI learn parameters; ids 6, 8, 10... as the controller
// gives them; every edit and write recorded.
class TestParamManager : public IParamManager
{
public:
    TestParamManager()
    {
        for (uint32_t id : {0u, 1u, 12u, InternalParamIds::kParamIdMidiAssign, InternalParamIds::kParamIdSelectedForMidiCCAssignment})
        {
            ParameterDescriptor descriptor;
            descriptor.mName = "p" + std::to_string(id);
            descriptor.mDefaultValue = ParamValue(0.5f + static_cast<float>(id % 16));
            params[id] = std::make_unique<InternalParam>(id, descriptor);
        }
    }

    IMidiAssignmentManager* GetMidiAssignmentManager() override { return &midi; }
    Steinberg::tresult SetParamEditionStart(ControllerId cid, unsigned id) override
    {
        calls.push_back("start " + std::to_string(cid) + " " + std::to_string(id));
        return Steinberg::kResultOk;
    }
    Steinberg::tresult SetParamEditionEnd(ControllerId cid, unsigned id) override
    {
        calls.push_back("end " + std::to_string(cid) + " " + std::to_string(id));
        return Steinberg::kResultOk;
    }
    bool SetParamFromX(ControllerId cid, unsigned id, ParamValue const& value, bool) override
    {
        calls.push_back("set " + std::to_string(cid) + " " + std::to_string(id));
        auto found = params.find(id);
        if (found == params.end())
            return false;
        found->second->SetValue(value, cid);
        return true;
    }
    ControllerId RegisterControllerAndGetId(unsigned id, GuiParamController* controller) override
    {
        auto found = params.find(id);
        if (found != params.end())
            found->second->AddController(controller);
        ControllerId const given = next;
        next += kControllerIdGuiStep;
        return given;
    }
    void UnregisterController(unsigned id, GuiParamController* controller) override
    {
        auto found = params.find(id);
        if (found != params.end())
            found->second->RemoveController(controller);
    }
    ParamInterface* GetParamInterface(unsigned id) const override
    {
        auto found = params.find(id);
        if (found == params.end())
            throw std::out_of_range(std::to_string(id) + " not found");
        return found->second.get();
    }

    BaseParameter& Param(uint32_t id) { return *params.at(id); }

    SelectionRecorder midi;
    std::map<uint32_t, std::unique_ptr<InternalParam>> params;
    ControllerId next = kControllerIdFirstGui;
    std::vector<std::string> calls;
};

// Records what the base asks the widget to do.
class RecordingController : public GuiParamController
{
public:
    RecordingController(IParamManager* manager, uint32_t paramId, void* component = nullptr)
        : GuiParamController(manager, paramId, component)
    {
    }
    void UpdateControllerFromModel(ParamValue const* value) override { shown.push_back(value->GetFloat()); }
    void SetMidiAssignModeOn(bool on) override { modes.push_back(on); }
    void SetControllerSelectedForMidiAssignment(bool selected) override { selections.push_back(selected); }
    void SetMidiCCAssigned(int, int, bool) override {}

    ControllerId Id() const { return mControllerId; }
    uint32_t ParamId() const { return mParamId; }

    std::vector<float> shown;
    std::vector<bool> modes;
    std::vector<bool> selections;
};

TEST(GuiParamController, RegistrationGivesIdsAndUnregistersOnDestruction)
{
    TestParamManager manager;
    RecordingController a(&manager, 0);
    RecordingController b(&manager, 0);
    EXPECT_EQ(a.Id(), 6u);
    EXPECT_EQ(b.Id(), 8u);
    {
        RecordingController gone(&manager, 0);
        EXPECT_EQ(gone.Id(), 10u);
    }
    manager.Param(0).SetValue(ParamValue(0.75f), kControllerIdHost);
    EXPECT_EQ(a.shown, std::vector<float>{0.75f});
    EXPECT_EQ(b.shown, std::vector<float>{0.75f});
    // The destroyed controller was removed: reaching it would have crashed under the sanitizers.
}

TEST(GuiParamController, OwnEditsAreNotNotifiedBack)
{
    TestParamManager manager;
    RecordingController editor(&manager, 1);
    RecordingController other(&manager, 1);
    editor.SetParamEditionStart();
    EXPECT_TRUE(editor.SetParamValueAndNotify(ParamValue(0.25f)));
    editor.SetParamEditionEnd();
    EXPECT_TRUE(editor.shown.empty());
    EXPECT_EQ(other.shown, std::vector<float>{0.25f});
    std::vector<std::string> const expected = {"start 6 1", "set 6 1", "end 6 1"};
    EXPECT_EQ(manager.calls, expected);
}

TEST(GuiParamController, WriteToMissingParameterGivesTheManagersAnswer)
{
    TestParamManager manager;
    RecordingController lost(&manager, 77);
    EXPECT_FALSE(lost.SetParamValueAndNotify(ParamValue(0.25f)));
}

TEST(GuiParamController, SelectionForMidiLearnByTruncatedId)
{
    TestParamManager manager;
    RecordingController twelve(&manager, 12);
    RecordingController zero(&manager, 0);
    RecordingController one(&manager, 1);
    for (RecordingController* c : {&twelve, &zero, &one})
    {
        manager.Param(InternalParamIds::kParamIdSelectedForMidiCCAssignment).AddListener(c);
        manager.Param(InternalParamIds::kParamIdMidiAssign).AddListener(c);
    }
    BaseParameter& selected = manager.Param(InternalParamIds::kParamIdSelectedForMidiCCAssignment);
    struct Case
    {
        float value;
        bool twelve, zero, one;
    };
    Case const cases[] = {
        {12.9f, true, false, false},
        {12.0f, true, false, false},
        {1.5f, false, false, true},
        {0.9f, false, true, false},
        {-1.0f, false, false, false},  // no selection
        {4294967295.0f, false, false, false},
    };
    for (Case const& c : cases)
    {
        twelve.selections.clear();
        zero.selections.clear();
        one.selections.clear();
        selected.SetValue(ParamValue(c.value), kControllerIdInternal);
        EXPECT_EQ(twelve.selections, std::vector<bool>{c.twelve}) << c.value;
        EXPECT_EQ(zero.selections, std::vector<bool>{c.zero}) << c.value;
        EXPECT_EQ(one.selections, std::vector<bool>{c.one}) << c.value;
    }
}

TEST(GuiParamController, MidiAssignModeFollowsTheFloatValue)
{
    TestParamManager manager;
    RecordingController c(&manager, 0);
    manager.Param(InternalParamIds::kParamIdMidiAssign).AddListener(&c);
    for (float v : {0.5f, 0.0f, 1.0f, -0.5f})
        manager.Param(InternalParamIds::kParamIdMidiAssign).SetValue(ParamValue(v), kControllerIdInternal);
    std::vector<bool> const expected = {true, false, true, false};
    EXPECT_EQ(c.modes, expected);
    EXPECT_TRUE(c.shown.empty());
}

TEST(GuiParamController, NonFloatMidiLearnValueCountsAsZero)
{
    LogCapture log({"internal"});
    TestParamManager manager;
    RecordingController zero(&manager, 0);
    RecordingController twelve(&manager, 12);
    for (RecordingController* c : {&zero, &twelve})
    {
        manager.Param(InternalParamIds::kParamIdSelectedForMidiCCAssignment).AddListener(c);
        manager.Param(InternalParamIds::kParamIdMidiAssign).AddListener(c);
    }
    ParamValue const bytes = ParamValue::ZeroedData(4);
    manager.Param(InternalParamIds::kParamIdSelectedForMidiCCAssignment).SetValue(bytes, kControllerIdInternal);
    manager.Param(InternalParamIds::kParamIdMidiAssign).SetValue(bytes, kControllerIdInternal);
    EXPECT_EQ(zero.selections, std::vector<bool>{true});
    EXPECT_EQ(twelve.selections, std::vector<bool>{false});
    EXPECT_EQ(zero.modes, std::vector<bool>{false});
    EXPECT_TRUE(log.Contains("type is wrong"));
}

TEST(GuiParamController, ChangeParamIdMovesTheRegistrationAndShowsTheNewValue)
{
    TestParamManager manager;
    RecordingController c(&manager, 0);
    manager.Param(12).SetValue(ParamValue(3.0f), kControllerIdHost);
    c.ChangeParamId(12);
    EXPECT_EQ(c.ParamId(), 12u);
    EXPECT_EQ(c.Id(), 8u);
    EXPECT_EQ(c.shown, std::vector<float>{3.0f});
    manager.Param(0).SetValue(ParamValue(0.1f), kControllerIdHost);
    manager.Param(12).SetValue(ParamValue(4.0f), kControllerIdHost);
    std::vector<float> const expected = {3.0f, 4.0f};
    EXPECT_EQ(c.shown, expected);
    // Edits now carry the new id and the new controller id.
    c.SetParamValueAndNotify(ParamValue(5.0f));
    EXPECT_EQ(manager.calls.back(), "set 8 12");
}

TEST(GuiParamController, UpdateFromModelShowsTheCurrentValue)
{
    TestParamManager manager;
    RecordingController c(&manager, 1);
    c.UpdateFromModel();
    EXPECT_EQ(c.shown, std::vector<float>{1.5f});
}

TEST(GuiParamController, MissingParameterLookupPassesTheFailureOn)
{
    TestParamManager manager;
    RecordingController c(&manager, 1);
    EXPECT_THROW(c.ChangeParamId(123456), std::out_of_range);
    RecordingController lost(&manager, 99);
    EXPECT_THROW(lost.UpdateFromModel(), std::out_of_range);
}

TEST(GuiParamController, SelectThisControllerAsksTheMidiAssignmentManager)
{
    TestParamManager manager;
    int widget = 0;
    RecordingController c(&manager, 12, &widget);
    c.SelectThisController(12, false);
    c.SelectThisController(12, true);
    ASSERT_EQ(manager.midi.selections.size(), 2u);
    EXPECT_EQ(manager.midi.selections[0].id, 12u);
    EXPECT_FALSE(manager.midi.selections[0].forget);
    EXPECT_TRUE(manager.midi.selections[1].forget);
    EXPECT_EQ(manager.midi.selections[1].component, &widget);
}
}  // namespace
