/*
 * Spreads each parameter change to the registered listeners. SetValue stores the value, lets the
 * derived kind act on it, and then Notify walks the list while holding the recursive mutex. A
 * removal during a walk only nulls the entry, and the outermost Notify compacts the list
 * afterwards. Name and unit are not stored here but looked up in the descriptors by id.
 */
#include "Params/BaseParameter.h"

#include "Params/GuiParamController.h"
#include "VelmaraProcessor/ParameterDescriptors.h"
#include "WrapperLog.h"

#include <algorithm>

namespace Velmara
{
namespace WrapperLib
{
BaseParameter::BaseParameter(uint32_t paramId, bool discrete, std::vector<std::string> itemTexts)
    : mParamId(paramId), mDiscrete(discrete), mItemTexts(std::move(itemTexts))
{
}

BaseParameter::~BaseParameter() = default;

void BaseParameter::AddListener(IParamListener* listener)
{
    std::lock_guard<std::recursive_mutex> lock(mListenersMutex);
    // Duplicates are kept: a listener added twice is called twice per round and needs two
    // removals.
    mListeners.push_back(listener);
}

void BaseParameter::RemoveListener(IParamListener* listener)
{
    std::lock_guard<std::recursive_mutex> lock(mListenersMutex);
    auto const found = std::find(mListeners.begin(), mListeners.end(), listener);
    // Entries nulled during a round would match a null argument, so null is refused even when the
    // search finds one.
    if (listener == nullptr || found == mListeners.end())
    {
        VLOG_WARNING("internal", "could not find listener to remove ", WRAPPER_LOCATION("RemoveListener"));
        return;
    }
    // Notify holds the mutex for its whole round, so a depth above zero seen here belongs to this
    // same thread.
    if (mNotifyDepth > 0)
    {
        // A round is running on this thread: keep the positions, drop the entry after the round.
        *found = nullptr;
        mHasRemovedEntries = true;
    }
    else
    {
        mListeners.erase(found);
    }
}

void BaseParameter::Notify(ControllerId source)
{
    std::lock_guard<std::recursive_mutex> lock(mListenersMutex);
    ++mNotifyDepth;
    // The size is read again after each call: a listener added during the round is notified in it.
    for (size_t i = 0; i < mListeners.size(); ++i)
    {
        // Access is by index because a listener added in the callback can reallocate the vector.
        IParamListener* listener = mListeners[i];
        if (listener)
            listener->ParamChangedNotification(mParamId, GetParamValue(), source);
    }
    // A listener that calls SetValue starts a nested round. Going from depth 2 to 1 must not
    // erase, or the outer loop's index would skip a listener.
    if (--mNotifyDepth == 0 && mHasRemovedEntries)
    {
        mListeners.erase(std::remove(mListeners.begin(), mListeners.end(), nullptr), mListeners.end());
        mHasRemovedEntries = false;
    }
}

void BaseParameter::AddController(GuiParamController* controller)
{
    AddListener(controller);
}

void BaseParameter::RemoveController(GuiParamController* controller)
{
    RemoveListener(controller);
}

uint32_t BaseParameter::GetParamId() const
{
    return mParamId;
}

void BaseParameter::SetValue(ParamValue const& value, ControllerId source)
{
    mValue = value;
    // Comes before Notify, which reads the value back through GetParamValue; VstParam answers that
    // from what it stores in this call.
    SetValueSpecialized(value, source);
    Notify(source);
}

std::string const& BaseParameter::GetTitle() const
{
    return GetDescriptor().mName;
}

std::string const& BaseParameter::GetMeasurementUnit() const
{
    return GetDescriptor().mUnitText;
}

ParameterDescriptor const& BaseParameter::GetDescriptor() const
{
    return ParameterDescriptors::getInstance()->GetDescriptor(mParamId);
}

size_t BaseParameter::ListenerCount() const
{
    std::lock_guard<std::recursive_mutex> lock(mListenersMutex);
    return static_cast<size_t>(std::count_if(mListeners.begin(), mListeners.end(),
                                             [](IParamListener* listener) { return listener != nullptr; }));
}
}  // namespace WrapperLib
}  // namespace Velmara
