#pragma once
// The MIDI configuration operations over MidiConfigManager, and the MIDI learn operations that
// the edit controller implements. The editor reaches both through this interface.

#include "VST3/MidiConfigManager.h"

#include <string>
#include <vector>

namespace Velmara
{
namespace WrapperLib
{
class IMidiAssignmentManager : public MidiConfigManager
{
public:
    virtual void DeleteMidiConfigWithName(std::string const& name);
    virtual void UpdateOrCreateMidiConfigWithName(std::string const& name, MidiAssignmentConfig const& config);
    virtual bool IsMidiConfigExistWithName(std::string const& name) const;
    virtual MidiAssignmentConfig const& GetMidiConfigWithName(std::string const& name) const;
    virtual std::vector<std::string> GetMidiConfigNameList() const;
    virtual size_t GetMidiConfigNb() const;
    virtual MidiAssignmentConfig const& GetCurrentMidiConfig() const;
    virtual std::string GetCurrentMidiConfigName() const;
    virtual void SetCurrentMidiConfigName(std::string const& name);
    // Writes the current name and every configuration (only the one named `filter` when it is
    // not empty) into `path`, replacing the file atomically.
    virtual bool SaveMIDIConfigs(std::string const& path, std::string const& filter);
    // Merges the configurations of `path` into those held and takes its current name.
    virtual bool LoadMIDIConfigs(std::string const& path);
    virtual int GetMidiConfigIndexWithName(std::string const& name) const;

    virtual void SetLastSelectedParameterId(unsigned id, bool forget, void* component) = 0;
    virtual bool IsMIDIAssignModeOn() const = 0;
    virtual void GetMIDICCAssigned(unsigned id, int& controller, int& channel) const = 0;
    virtual void SetMIDICCRelative(bool relative, int controller, int channel) = 0;
    virtual bool SetMIDICCAssigned(unsigned id, int controller, int channel) = 0;
    virtual bool SelectBankViaCC(int controller, float value) const = 0;

protected:
    IMidiAssignmentManager() = default;
    ~IMidiAssignmentManager() = default;
};
}  // namespace WrapperLib
}  // namespace Velmara
