// The GUI parameter controller base against a small parameter manager.

#include "GuiParamTestSupport.h"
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
using guiparamtest::TestParamManager;

// Records what the base asks the widget to do.
class RecordingController : public GuiParamController
{
public:
    // Registers with the manager during construction, so the controller has its id and hears
    // changes as soon as it exists.
    RecordingController(IParamManager* manager, uint32_t paramId, void* component = nullptr)
        : GuiParamController(manager, paramId, component)
    {
    }
    // The tag selects the base constructor that leaves registration to a later Register call; no
    // component is passed.
    RecordingController(IParamManager* manager, uint32_t paramId, DeferredRegistration deferred)
        : GuiParamController(manager, paramId, nullptr, deferred)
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
    // The manager is declared before the controllers in these tests, so it is destroyed after them
    // and is still there when their destructors unregister.
    TestParamManager manager;
    RecordingController a(&manager, 0);
    RecordingController b(&manager, 0);
    // The first registration gets id 6 and each further one is 2 higher, so three controllers on
    // the same parameter get 6, 8 and 10.
    EXPECT_EQ(a.Id(), 6u);
    EXPECT_EQ(b.Id(), 8u);
    {
        RecordingController gone(&manager, 0);
        EXPECT_EQ(gone.Id(), 10u);
    }
    // The change is made under the host's id, which belongs to neither controller, so both must be
    // told, each exactly once.
    manager.Param(0).SetValue(ParamValue(0.75f), kControllerIdHost);
    EXPECT_EQ(a.shown, std::vector<float>{0.75f});
    EXPECT_EQ(b.shown, std::vector<float>{0.75f});
    // The destroyed controller was removed: reaching it would have crashed under the sanitizers.
}

// A change carries the id of the controller that made it, and the parameter passes over the
// listener with that id. Here the editor with id 6 writes 0.25 and only the other controller shows
// it. The manager's journal entries read as action, controller id, parameter id.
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

// Constructing a controller on an id the manager does not have is tolerated; the failure only
// comes out as false from the write.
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
    // The test itself adds the controllers to the two MIDI learn parameters, as constructing them
    // on 12, 0 and 1 concerns only their own parameter.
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
    // The fraction is cut off, not rounded: 12.9 selects 12 and 0.9 selects 0. A negative value
    // must select nobody. The last literal is not representable as a float and becomes 4294967296,
    // one more than 32 bits can hold; if it wrapped to 0, the controller of parameter 0 would be
    // selected by mistake.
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
        // Clearing before each case lets the comparison demand exactly one call per change, also
        // for controllers that are not selected and for a selection that stays the same, as from
        // 12.9 to 12.0.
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
    // The values pin the rule down to greater than zero: truncating would turn 0.5 into off, and
    // testing for nonzero would turn -0.5 into on.
    for (float v : {0.5f, 0.0f, 1.0f, -0.5f})
        manager.Param(InternalParamIds::kParamIdMidiAssign).SetValue(ParamValue(v), kControllerIdInternal);
    std::vector<bool> const expected = {true, false, true, false};
    EXPECT_EQ(c.modes, expected);
    // The mode change must not be taken for a new value of the controller's own parameter.
    EXPECT_TRUE(c.shown.empty());
}

// A value of the wrong type is read as 0.0 and logged. For the selection that means parameter 0 is
// chosen, not that nothing is, and for the assign mode it means off.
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
    // Set while the controller still listens to parameter 0, so the 3.0 it shows later can only
    // come from ChangeParamId itself.
    manager.Param(12).SetValue(ParamValue(3.0f), kControllerIdHost);
    c.ChangeParamId(12);
    EXPECT_EQ(c.ParamId(), 12u);
    // Moving counts as a new registration: the old id 6 is not kept and the next one, 8, is taken.
    EXPECT_EQ(c.Id(), 8u);
    EXPECT_EQ(c.shown, std::vector<float>{3.0f});
    // The old parameter changes first; 0.1 would appear between 3.0 and 4.0 if the controller were
    // still registered there.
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
    // Nothing here sets parameter 1, so 1.5 is the value the manager starts it with. The single
    // entry also shows that registering alone displays nothing.
    EXPECT_EQ(c.shown, std::vector<float>{1.5f});
}

// Unlike a write, which answers false, looking up a missing parameter throws, and the controller
// lets the exception through to its caller.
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
    // The address of a plain int stands for the widget, since the test only compares the pointer
    // that reaches the assignment manager.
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

namespace
{
// Registers only when asked, as a class that reacts on other threads does at the end of its
// own constructor.
class DeferredController : public RecordingController
{
public:
    // Always built on parameter 0; the test calls Register and Unregister itself through the using
    // declarations.
    explicit DeferredController(IParamManager* manager) : RecordingController(manager, 0, DeferredRegistration{}) {}
    using GuiParamController::Register;
    using GuiParamController::Unregister;
};
}  // namespace

TEST(GuiParamController, DeferredRegistrationReachesTheControllerOnlyWhileRegistered)
{
    LogCapture log({"internal"});
    TestParamManager manager;
    {
        // Exists only to be destroyed without having been registered.
        DeferredController never(&manager);
        DeferredController c(&manager);
        manager.Param(0).SetValue(ParamValue(0.25f), kControllerIdHost);
        EXPECT_TRUE(c.shown.empty());
        c.Register();
        // Id 6 is still the first one given out, so building a deferred controller uses up no id.
        EXPECT_EQ(c.Id(), 6u);
        manager.Param(0).SetValue(ParamValue(0.5f), kControllerIdHost);
        c.Unregister();
        manager.Param(0).SetValue(ParamValue(0.75f), kControllerIdHost);
        // Of the three changes only the one between Register and Unregister arrives; 0.25 came too
        // early and 0.75 too late.
        EXPECT_EQ(c.shown, std::vector<float>{0.5f});
        EXPECT_EQ(manager.Param(0).ListenerCount(), 0u);
    }
    // Destroying unregistered controllers (never registered, or already) removes nothing.
    EXPECT_FALSE(log.Contains("could not find listener to remove"));
}
