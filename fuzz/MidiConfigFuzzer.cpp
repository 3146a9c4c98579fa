// Reads arbitrary bytes as a MIDI assignment configuration file: once into an empty set of
// configurations, once merged into the example configurations. What is read is written and
// read again, and must come back the same.
#include "FuzzSupport.h"
#include "MidiConfigSupport.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace Velmara::WrapperLib;
using midiconfigtest::Configs;

namespace
{
// An entry in use without a parameter assigns nothing and is not written: compare what
// assigns something.
bool SameAssignments(const MidiAssignmentConfig& a, const MidiAssignmentConfig& b)
{
    for (int i = 0; i < MidiAssignmentConfig::kNbAssignableControllers; ++i)
    {
        const MidiAssignment& x = a.EntryAt(i);
        const MidiAssignment& y = b.EntryAt(i);
        const bool xAssigned = x.mInUse && x.mParamId != -1;
        const bool yAssigned = y.mInUse && y.mParamId != -1;
        if (xAssigned != yAssigned)
            return false;
        if (xAssigned && (x.mParamId != y.mParamId || x.mRelative != y.mRelative || x.mMin != y.mMin ||
                          x.mMax != y.mMax))
            return false;
    }
    return true;
}

void SameConfigs(const Configs& a, const Configs& b)
{
    if (a.GetMidiConfigNameList() != b.GetMidiConfigNameList() ||
        a.GetCurrentMidiConfigName() != b.GetCurrentMidiConfigName())
        std::abort();
    for (const std::string& name : a.GetMidiConfigNameList())
        if (!SameAssignments(a.GetMidiConfigWithName(name), b.GetMidiConfigWithName(name)))
            std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    tavrin::fuzz::QuietStdout();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string input = tavrin::fuzz::InputPath("midiconf", "-input.xml");
    static const std::string saved = tavrin::fuzz::InputPath("midiconf", "-saved.xml");
    if (!tavrin::fuzz::WriteInput(input, data, size))
        return 0;

    Configs fresh;
    if (fresh.LoadMIDIConfigs(input))
    {
        if (!fresh.SaveMIDIConfigs(saved, std::string()))
            std::abort();
        Configs again;
        if (!again.LoadMIDIConfigs(saved))
            std::abort();
        SameConfigs(fresh, again);
    }

    static const std::string example = TAVRIN_SOURCE_DIR "/examples/tavrin/plugin.prefmidi.xml";
    Configs merged;
    merged.LoadMIDIConfigs(example);
    merged.LoadMIDIConfigs(input);
    (void)merged.GetCurrentMidiConfig();
    return 0;
}
