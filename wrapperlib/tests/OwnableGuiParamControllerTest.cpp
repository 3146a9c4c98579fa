// The parameter binding of an object that is not a widget: changes from elsewhere reach the
// owner's member function, its own writes reach the other listeners only.

#include "GuiParamTestSupport.h"

#include "Params/OwnableGuiParamController.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

using namespace Velmara::WrapperLib;
using guiparamtest::TestParamManager;

namespace
{
// Both the bindings and the direct writes use this one id, so the tests share the same parameter
// of the manager.
constexpr uint32_t kChanged = InternalParamIds::kParamIdMidiAssignmentChanged;

// Records each callback in order, so comparing the list checks how many calls came as well as
// their ids and values.
struct Owner
{
    void Changed(unsigned int id, ParamValue const& value) { seen.emplace_back(id, value.GetFloat()); }
    std::vector<std::pair<unsigned, float>> seen;
};
using Binding = OwnableGuiParamController<Owner>;
}  // namespace

TEST(OwnableGuiParamControllerTest, ChangesFromElsewhereReachTheOwnerWithTheParameterId)
{
    TestParamManager manager;
    Owner owner;
    // Declared after the manager and the owner, so it is destroyed first, while both objects it
    // was given still exist.
    Binding binding(&manager, kChanged, nullptr, &Owner::Changed, &owner);
    manager.Param(kChanged).SetValue(ParamValue(12.0f), kControllerIdHost);
    binding.UpdateFromModel();
    // Two equal entries are expected: the write under the host's controller id causes one call,
    // and UpdateFromModel repeats the stored 12 although nothing changed in between.
    std::vector<std::pair<unsigned, float>> const expected{{kChanged, 12.0f}, {kChanged, 12.0f}};
    EXPECT_EQ(owner.seen, expected);
}

TEST(OwnableGuiParamControllerTest, OwnWriteReachesOtherListenersButNotItsOwner)
{
    TestParamManager manager;
    Owner writer;
    Owner other;
    Binding writing(&manager, kChanged, nullptr, &Owner::Changed, &writer);
    Binding listening(&manager, kChanged, nullptr, &Owner::Changed, &other);
    EXPECT_TRUE(writing.SetParamValueAndNotify(ParamValue(-1.0f)));
    EXPECT_TRUE(writer.seen.empty());
    std::vector<std::pair<unsigned, float>> const expected{{kChanged, -1.0f}};
    // One entry, not two: a single write gives the other listener a single call.
    EXPECT_EQ(other.seen, expected);
    EXPECT_FLOAT_EQ(manager.Param(kChanged).GetParamValue().GetFloat(), -1.0f);
}

TEST(OwnableGuiParamControllerTest, WithoutCallbackOrOwnerNothingIsCalled)
{
    TestParamManager manager;
    Owner owner;
    struct Row
    {
        Binding::Callback callback;
        Owner* owner;
    };
    // Each row leaves out one half of the callback and owner pair. With a null owner the list
    // cannot show a call, so that row passes by getting through both the write and UpdateFromModel
    // without using the pointer.
    for (Row const& row : {Row{nullptr, &owner}, Row{&Owner::Changed, nullptr}})
    {
        Binding binding(&manager, kChanged, nullptr, row.callback, row.owner);
        manager.Param(kChanged).SetValue(ParamValue(3.0f), kControllerIdHost);
        binding.UpdateFromModel();
    }
    EXPECT_TRUE(owner.seen.empty());
}

TEST(OwnableGuiParamControllerTest, LearnCallsDoNothingAndDestructionUnregisters)
{
    TestParamManager manager;
    Owner owner;
    // Held by pointer so that it can be destroyed in the middle of the test, while the manager and
    // the owner live on.
    auto binding = std::make_unique<Binding>(&manager, kChanged, nullptr, &Owner::Changed, &owner);
    binding->SetMidiAssignModeOn(true);
    binding->SetControllerSelectedForMidiAssignment(true);
    binding->SetMidiCCAssigned(7, 0, true);
    EXPECT_TRUE(owner.seen.empty());
    binding.reset();
    // A change after destruction reaches nobody (a dangling listener would be called here).
    manager.Param(kChanged).SetValue(ParamValue(5.0f), kControllerIdHost);
    EXPECT_TRUE(owner.seen.empty());
}
