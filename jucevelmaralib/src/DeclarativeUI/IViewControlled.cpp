/*
 * Binds a widget to one or more parameters by keeping a controller for each in a map ordered by
 * id. Edits flow from the widget to the controllers flagged as notified, while reads go through
 * one lookup that prefers the current index over the id asked for. Slots registered on the owner
 * let the layout change the flags, switch the shown parameter or reset it, and a switch ends in
 * UpdateViewFromModel so the widget redraws. Indices are positions in id order, so they change
 * meaning when the bound set is replaced.
 */
#include "DeclarativeUI/IViewControlled.h"

#include "DeclarativeUI/SShared.h"
#include "DeclarativeUI/SmartComponent.h"
#include "Exception.h"
#include "ExceptionGuard.h"
#include "Log.h"

#include <algorithm>
#include <iterator>

namespace Velmara::JuceVelmaraLib::DeclarativeUI
{
// InitParam comes first because it throws on bad arguments, before any slot capturing this view is
// registered on the owner. Controllers receive `this` while the derived widget is not yet
// constructed, so their creation must not call back into UpdateViewFromModel.
IViewControlled::IViewControlled(IParameterControllerGenerator const* generator, std::vector<unsigned> const& ids,
                                 SmartComponent* owner)
    : mGenerator(generator), mOwner(owner)
{
    InitParam(ids);
    InitSlot();
}

IViewControlled::IViewControlled(IParameterControllerGenerator const* generator, unsigned id, SmartComponent* owner)
    : IViewControlled(generator, std::vector<unsigned>{id}, owner)
{
}

IViewControlled::~IViewControlled()
{
    // The bound controllers first: a notification in flight may still ask for the macro one.
    mControllers.clear();
    // The id is withdrawn before the controller is destroyed, so a thread that reads it from here
    // on finds no macro parameter.
    mMacroParamId = kNoParamId;
    mMacroController.reset();
}

std::string IViewControlled::OwnerName() const
{
    return mOwner ? mOwner->getName().toStdString() : std::string();
}

// Adds to the map without clearing it; a caller that wants to replace the bound set clears it
// first. The listing order decides only which id is notified: for ids 30, 10 the map order is 10,
// 30 and the notified one is 30.
void IViewControlled::InitParam(std::vector<unsigned> const& ids)
{
    if (!mGenerator)
        THROW_CEXCEPTION("Init failed, ParameterController Generator is null for component " + OwnerName());
    if (ids.empty())
        THROW_CEXCEPTION("Init failed, no param id defined for component" + OwnerName());
    for (size_t i = 0; i < ids.size(); ++i)
    {
        Entry& entry = mControllers[ids[i]];
        entry.mNotified = (i == 0);
        entry.mController.reset(mGenerator->CreateParameterController(ids[i], mOwner, this));
    }
}

// The signal is registered by address and the slots capture `this`, so the owner must not use them
// once this view is gone. Without an owner the view works, but the layout cannot reach it.
void IViewControlled::InitSlot()
{
    if (!mOwner)
        return;
    Signals* signals = mOwner;
    Slots* slots = mOwner;
    signals->RegisterSignal<void(double)>("ParameterValueChanged", FunctionType::kDouble, &mParameterValueChanged);
    slots->RegisterSlot<void(int)>("SwitchParam", FunctionType::kInt,
                                   [this](int index) { RunLoggingExceptions("gui", "slot SwitchParam", [&] { SwitchParamFromIdx(index); }); });
    slots->RegisterSlot<void(std::string const&)>("ResetParam", FunctionType::kString, [this](std::string const&) {
        RunLoggingExceptions("gui", "slot ResetParam", [&] { ResetToDefault(); });
    });
    // Changes the flags only: the current index stays and nothing is redrawn.
    slots->RegisterSlot<void()>("Parameter_NotifyAll", FunctionType::kVoid, [this] {
        for (auto& [id, entry] : mControllers)
            entry.mNotified = true;
    });
    // First means the smallest id, which need not be the first id given to the constructor.
    slots->RegisterSlot<void()>("Parameter_NotifyFirst", FunctionType::kVoid, [this] {
        ClearNotifiedFlags();
        if (!mControllers.empty())
            mControllers.begin()->second.mNotified = true;
    });
    slots->RegisterSlot<void(int, int)>("Parameter_NotifyIdx", FunctionType::kIntInt, [this](int index, int state) {
        RunLoggingExceptions("gui", "slot Parameter_NotifyIdx", [&] { ChangeParameterNotifiedState(index, state); });
    });
}

void IViewControlled::ResetToDefault()
{
    // One edit of every notified parameter: begin, the reset value, end.
    float const value = GetResetValue(0);
    // The controllers are collected up front so that StopEditing reaches exactly those that got
    // StartEditing, even if a flag changes while the value is sent. All of them get the same
    // value, taken from the current parameter or, without one, from the lookup of id 0 with its
    // fallback to the first.
    std::vector<IParameterController*> notified;
    for (auto& [id, entry] : mControllers)
        if (entry.mNotified && entry.mController)
            notified.push_back(entry.mController.get());
    for (IParameterController* controller : notified)
        controller->StartEditing();
    NotifyController(value, true);
    for (IParameterController* controller : notified)
        controller->StopEditing();
}

void IViewControlled::ClearNotifiedFlags()
{
    for (auto& [id, entry] : mControllers)
        entry.mNotified = false;
}

// Like the other getters that take an id, this one answers for the current parameter once a
// current index is set, whatever id is passed.
std::string IViewControlled::GetParamName(unsigned id) const
{
    return GetParameterController(id)->GetName();
}

std::string IViewControlled::GetParamText(unsigned id) const
{
    return GetParameterController(id)->GetParamText();
}

std::string IViewControlled::GetMappedValue(unsigned id) const
{
    return std::to_string(GetParameterController(id)->GetValue());
}

float IViewControlled::GetResetValue(unsigned id) const
{
    return GetParameterController(id)->GetResetValue();
}

bool IViewControlled::IsDiscrete(unsigned id) const
{
    return GetParameterController(id)->IsDiscrete();
}

// Entries without a controller are left out, so a position in the result is not a parameter index:
// with ids 10, 20, 30 and only 20 and 30 notified, element 0 belongs to 20.
template <class Result, class Read>
std::vector<Result> IViewControlled::ReadNotified(Read read) const
{
    std::vector<Result> results;
    for (auto const& [id, entry] : mControllers)
        if (entry.mNotified && entry.mController)
            results.push_back(read(*entry.mController));
    return results;
}

std::vector<std::string> IViewControlled::GetNotifiedParamName() const
{
    return ReadNotified<std::string>([](IParameterController const& c) { return c.GetName(); });
}

std::vector<std::string> IViewControlled::GetNotifiedParamText() const
{
    return ReadNotified<std::string>([](IParameterController const& c) { return c.GetParamText(); });
}

std::vector<float> IViewControlled::GetNotifiedParamValue() const
{
    return ReadNotified<float>([](IParameterController const& c) { return c.GetValue(); });
}

std::string IViewControlled::GetTooltipName(unsigned id) const
{
    return mTooltipName.empty() ? GetParamName(id) : mTooltipName;
}

// With ids 10, 20, 30 and current index 1, asking for 30 gives the controller of 20. With current
// index -1, asking for 30 gives 30 and asking for 99 falls back to 10.
IParameterController* IViewControlled::GetParameterController(unsigned id) const
{
    if (mCurrentIndex != -1)
        id = GetParamIdFromIdx(mCurrentIndex);
    auto found = mControllers.find(id);
    if (found == mControllers.end())
        found = mControllers.begin();
    if (found == mControllers.end() || !found->second.mController)
        THROW_CEXCEPTION("An IViewControlled does not have its IParameterController param_id " + std::to_string(id));
    return found->second.mController.get();
}

void IViewControlled::NotifyController(float value, bool respond)
{
    for (auto& [id, entry] : mControllers)
        if (entry.mNotified && entry.mController)
            entry.mController->NotifyController(value, respond);
}

// Bypasses the notified flags, but not the lookup: with a current index set, the value goes to the
// current parameter.
void IViewControlled::NotifyControllerThatOneParameterChange(unsigned id, float value, bool respond)
{
    GetParameterController(id)->NotifyController(value, respond);
}

// Walks the map from its start, so ids bound as 30, 10, 20 give 20 for index 1.
unsigned IViewControlled::GetParamIdFromIdx(int index) const
{
    if (index < 0 || static_cast<size_t>(index) >= mControllers.size())
    {
        VLOG_ERROR("gui", "Cannot found index ", index, " on the parameter controller list (size:",
                   mControllers.size(), ")");
        return kNoParamId;
    }
    return std::next(mControllers.begin(), index)->first;
}

int IViewControlled::GetParamIdxFromId(unsigned id) const
{
    auto const found = mControllers.find(id);
    if (found == mControllers.end())
    {
        VLOG_ERROR("gui", "Cannot found param id ", id, " on the parameter controller list (size:",
                   mControllers.size(), ")");
        return -1;
    }
    return static_cast<int>(std::distance(mControllers.begin(), found));
}

bool IViewControlled::IsNotified(int index) const
{
    unsigned const id = GetParamIdFromIdx(index);
    auto const found = mControllers.find(id);
    // A negative index yields kNoParamId; the extra test keeps an entry bound under that very id
    // from answering for it.
    return found != mControllers.end() && index >= 0 && found->second.mNotified;
}

// When a current parameter is in use, it moves to the first notified one. With ids 10, 20, 30,
// current index 2 and only 30 notified, switching index 0 on makes 10 current and redraws it. If
// no flag is left on, the current index stays.
void IViewControlled::ChangeParameterNotifiedState(int index, int state)
{
    unsigned const id = GetParamIdFromIdx(index);
    auto const found = mControllers.find(id);
    if (found != mControllers.end() && index >= 0)
        found->second.mNotified = state > 0;
    if (mCurrentIndex == -1)
        return;
    int i = 0;
    for (auto const& [entryId, entry] : mControllers)
    {
        if (entry.mNotified)
        {
            mCurrentIndex = i;
            UpdateViewFromModel(entryId);
            return;
        }
        ++i;
    }
}

// From the first switch on, the current index is no longer -1, so lookups stop following the id
// passed in.
void IViewControlled::SwitchParamFromIdx(int index)
{
    ClearNotifiedFlags();
    ChangeParameterNotifiedState(index, 1);
    if (mControllers.empty())
        return;
    int const last = static_cast<int>(mControllers.size()) - 1;
    // Clamped to the bound range: with three parameters, 7 shows index 2 and -4 shows index 0.
    mCurrentIndex = index < 0 ? 0 : std::min(index, last);
    UpdateViewFromModel(GetParamIdFromIdx(mCurrentIndex));
}

// Going from ids 10, 20 to 5, 10, 30 keeps 10 selected, now at index 1; going to 40, 50 selects
// index 0. The list must not be empty, since the former controllers are already gone when
// InitParam throws.
void IViewControlled::AttachExclusiveMultipleParamId(std::vector<unsigned> const& ids)
{
    bool const remembered = !mControllers.empty();
    // Must be read before the map is cleared.
    unsigned const smallest = remembered ? mControllers.begin()->first : 0;
    mControllers.clear();
    InitParam(ids);
    int b = 0;
    if (remembered)
        b = std::max(GetParamIdxFromId(smallest), 0);
    // InitParam has flagged the first listed id, which may not be the one chosen here.
    ClearNotifiedFlags();
    ChangeParameterNotifiedState(b, 1);
    mCurrentIndex = b;
    UpdateViewFromModel(GetParamIdFromIdx(b));
}

// The new controller is created before anything changes, so an exception leaves the former macro
// parameter in place. Without a generator, or when it creates nothing, the view ends up with no
// macro parameter.
void IViewControlled::SetMacroParamId(unsigned id)
{
    std::unique_ptr<IParameterController> created(
        mGenerator ? mGenerator->CreateParameterController(id, mOwner, this) : nullptr);
    mMacroParamId = created ? id : kNoParamId;
    mMacroController.swap(created);  // the former one goes at the end of the scope
}
}  // namespace Velmara::JuceVelmaraLib::DeclarativeUI
