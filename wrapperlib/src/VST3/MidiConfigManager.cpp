/*
 * Stores one configuration as a fixed name buffer and a flat table of entries. Both GetEntry
 * overloads go through EntryIndex, which turns controller and channel into a table position or -1,
 * so a bad pair ends as a null pointer. Callers must test for it.
 */
#include "VST3/MidiConfigManager.h"

#include "Log.h"

#include <algorithm>
#include <cstring>

namespace Velmara
{
namespace WrapperLib
{
MidiAssignmentConfig::MidiAssignmentConfig()
{
    std::memset(mName, 0, sizeof(mName));
}

void MidiAssignmentConfig::SetName(std::string const& name)
{
    // Zeroing the whole buffer first keeps the name terminated, since at most 127 of the 128 bytes
    // are then copied.
    std::memset(mName, 0, sizeof(mName));
    std::memcpy(mName, name.data(), std::min<size_t>(name.size(), kNameCapacity - 1));
}

int MidiAssignmentConfig::EntryIndex(int cc, int channel)
{
    CLog* log = CSingleton<CLog>::getInstance();
    // Unsigned comparisons so that negative numbers fail the same checks.
    bool const ccOk = static_cast<unsigned>(cc) < static_cast<unsigned>(kNbControllersPerChannel);
    log->cond_assert(ccOk, "inMidiCC < kNbControllersPerChannel", __LINE__, __FILE__, "internal", "out of range CC");
    bool const channelOk = static_cast<unsigned>(channel) < static_cast<unsigned>(kNbChannels);
    log->cond_assert(channelOk, "channel < kNbChannels", __LINE__, __FILE__, "internal", "out of range channel");
    if (!ccOk || !channelOk)
        return -1;
    // Channels lie one after another: channel 2, controller 5 gives 2 * 130 + 5 = 265, and the
    // last pair, 15 and 129, gives 2079.
    int const result = channel * kNbControllersPerChannel + cc;
    bool const indexOk = result >= 0 && result < kNbAssignableControllers;
    log->cond_assert(indexOk, "result>=0 && result<kNbAssignableControllers", __LINE__, __FILE__, "internal",
                     "out of range controller index");
    return indexOk ? result : -1;
}

MidiAssignment* MidiAssignmentConfig::GetEntry(int cc, int channel)
{
    int const index = EntryIndex(cc, channel);
    return index < 0 ? nullptr : &mEntries[index];
}

MidiAssignment const* MidiAssignmentConfig::GetEntry(int cc, int channel) const
{
    int const index = EntryIndex(cc, channel);
    return index < 0 ? nullptr : &mEntries[index];
}

bool MidiAssignmentConfig::operator==(MidiAssignmentConfig const& other) const
{
    if (std::strncmp(mName, other.mName, kNameCapacity) != 0)
        return false;
    for (int i = 0; i < kNbAssignableControllers; ++i)
    {
        MidiAssignment const& a = mEntries[i];
        MidiAssignment const& b = other.mEntries[i];
        // Compared field by field because the padding after the one-byte mInUse has no defined
        // content, which a raw memory compare would include.
        if (a.mInUse != b.mInUse || a.mParamId != b.mParamId || a.mRelative != b.mRelative || a.mMin != b.mMin
            || a.mMax != b.mMax)
            return false;
    }
    return true;
}
}  // namespace WrapperLib
}  // namespace Velmara
