/*
 * Looks up named signals and slots and joins a pair of them. The lookups hand out copies of the
 * stored entries; the connector takes one entry from its source and one from its destination,
 * compares their type tags, and turns the shared tag into the matching template call, which makes
 * and records the connection. A missing entry or differing tags end in a log line and false.
 */
#include "Signals.h"

namespace Velmara::JuceVelmaraLib::DeclarativeUI
{
bool Signals::GetSignal(std::string const& name, SignalInfo& out) const
{
    // An unknown name leaves `out` untouched.
    auto it = mSignals.find(name);
    if (it == mSignals.end())
    {
        VLOG_WARNING("internal", "Signals:", __LINE__, " [ GetSignal ] ", "this signal is not registered: ", name);
        return false;
    }
    // The copied entry still points at the owner's signal object, so it is usable only while that
    // object lives.
    out = it->second;
    return true;
}

bool Slots::GetSlot(std::string const& name, SignalInfo& out) const
{
    auto it = mSlots.find(name);
    if (it == mSlots.end())
    {
        VLOG_WARNING("internal", "Signals:", __LINE__, " [ GetSlot ] ", "this slot is not registered: ", name);
        return false;
    }
    out = it->second;
    return true;
}

bool SignalConnector::Connect(std::string const& signal, std::string const& slot)
{
    SignalInfo signalInfo, slotInfo;
    // Evaluated left to right: null ends are rejected before use, and the slot is not looked up
    // when the signal is missing.
    if (!mSource || !mDestination || !mSource->GetSignal(signal, signalInfo) ||
        !mDestination->GetSlot(slot, slotInfo))
    {
        VLOG_ERROR("description", "Signals:", __LINE__, " [ Connect ] ",
                   "This signal or slot does not exist in this component");
        return false;
    }
    // Signatures are not converted: a kInt signal does not reach a kDouble slot.
    if (signalInfo.mType != slotInfo.mType)
    {
        VLOG_ERROR("description", "Signals:", __LINE__, " [ Connect ] ",
                   "This signal type is not compatible with this slot type");
        return false;
    }
    switch (signalInfo.mType)
    {
        case FunctionType::kVoid:
            return Connect<void()>(*mSource, *mDestination, signalInfo, slotInfo);
        case FunctionType::kInt:
            return Connect<void(int)>(*mSource, *mDestination, signalInfo, slotInfo);
        case FunctionType::kIntInt:
            return Connect<void(int, int)>(*mSource, *mDestination, signalInfo, slotInfo);
        case FunctionType::kString:
            return Connect<void(std::string const&)>(*mSource, *mDestination, signalInfo, slotInfo);
        case FunctionType::kStringString:
            return Connect<void(std::string const&, std::string const&)>(*mSource, *mDestination, signalInfo,
                                                                         slotInfo);
        case FunctionType::kStringInt:
            return Connect<void(std::string const&, int)>(*mSource, *mDestination, signalInfo, slotInfo);
        case FunctionType::kDouble:
            return Connect<void(double)>(*mSource, *mDestination, signalInfo, slotInfo);
        case FunctionType::kDoubleDouble:
            return Connect<void(double, double)>(*mSource, *mDestination, signalInfo, slotInfo);
    }
    // Reached only by a value outside the enumeration, as each listed type returns above.
    VLOG_ERROR("description", "Signals:", __LINE__, " [ Connect ] ", "This signal type does not exist");
    return false;
}
}  // namespace Velmara::JuceVelmaraLib::DeclarativeUI
