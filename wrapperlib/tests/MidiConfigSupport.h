#pragma once
// The MIDI configuration operations without a controller (every parameter id is taken):
// for the configuration tests and the configuration file's fuzz target.

#include "IMidiAssignmentManager.h"

namespace midiconfigtest
{
class Configs : public Velmara::WrapperLib::IMidiAssignmentManager
{
public:
    void SetLastSelectedParameterId(unsigned, bool, void*) override {}
    bool IsMIDIAssignModeOn() const override { return false; }
    void GetMIDICCAssigned(unsigned, int&, int&) const override {}
    void SetMIDICCRelative(bool, int, int) override {}
    bool SetMIDICCAssigned(unsigned, int, int) override { return false; }
    bool SelectBankViaCC(int, float) const override { return false; }
};
}  // namespace midiconfigtest
