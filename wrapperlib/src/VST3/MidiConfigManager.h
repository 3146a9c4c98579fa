#pragma once
// Named MIDI assignment configurations: for every channel and controller, which parameter the
// controller drives, over which part of its range, absolutely or relatively.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Velmara
{
namespace WrapperLib
{
struct MidiAssignment
{
    uint8_t mInUse = 0;
    int32_t mParamId = -1;
    int32_t mRelative = 0;
    int32_t mMin = 0;  // MIDI value 0..127
    int32_t mMax = 0;  // MIDI value 0..127
};

class MidiAssignmentConfig
{
public:
    static constexpr int kNbChannels = 16;
    static constexpr int kNbControllersPerChannel = 130;  // 0..127 CC, 128 aftertouch, 129 pitch bend
    static constexpr int kNbAssignableControllers = kNbChannels * kNbControllersPerChannel;
    static constexpr int kNameCapacity = 128;             // at most 127 characters

    MidiAssignmentConfig();

    bool NameIs(std::string const& name) const { return name == mName; }
    std::string GetName() const { return mName; }
    void SetName(std::string const& name);  // cut to 127 characters

    // Entry of controller `cc` on `channel`; null (after a failed-check record) when either
    // is out of range.
    MidiAssignment* GetEntry(int cc, int channel);
    MidiAssignment const* GetEntry(int cc, int channel) const;

    MidiAssignment const& EntryAt(int index) const { return mEntries[index]; }

    bool operator==(MidiAssignmentConfig const& other) const;

private:
    static int EntryIndex(int cc, int channel);

    char mName[kNameCapacity];
    MidiAssignment mEntries[kNbAssignableControllers];
};

// The configurations held by an edit controller: the empty configuration (answered for names
// that do not exist), the current name and the configurations in insertion order.
class MidiConfigManager
{
public:
    // Decides whether a configuration entry may name the parameter id; entries it refuses are
    // logged and skipped when a file is read. Unset: every id is taken.
    using AssignableCheck = std::function<bool(int32_t paramId)>;
    void SetAssignableCheck(AssignableCheck check) { mAssignableCheck = std::move(check); }

protected:
    MidiConfigManager() = default;
    ~MidiConfigManager() = default;

    MidiAssignmentConfig mEmptyConfig;
    std::string mCurrentConfigName;
    std::vector<MidiAssignmentConfig> mConfigs;
    AssignableCheck mAssignableCheck;
};
}  // namespace WrapperLib
}  // namespace Velmara
