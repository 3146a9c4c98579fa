/*
 * Fixes the binary contract between a VST2 host and the adapter, so field order, field widths and
 * opcode numbers must stay as they are. The host receives an AEffect and calls through its
 * function pointers, with most requests going through the one dispatcher as opcodes. Calls the
 * other way go through AudioMasterCallback with the HostOpcode numbers. MIDI arrives as a
 * VstEvents list passed to the dispatcher.
 */
#pragma once
// The VST 2.4 plug-in ABI as hosts call it: the effect record, the callbacks, the opcodes and
// the MIDI event records this layer uses. Declared from the published calling convention;
// only what the adapter answers is listed.

#include <cstdint>

namespace Velmara::Vst2
{
// Declared ahead because the callback types take an AEffect pointer and the record itself holds
// those callback types.
struct AEffect;

using AudioMasterCallback = intptr_t (*)(AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                                         float opt);
using DispatcherProc = intptr_t (*)(AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                                    float opt);
using ProcessProc = void (*)(AEffect* effect, float** inputs, float** outputs, int32_t sampleFrames);
using ProcessDoubleProc = void (*)(AEffect* effect, double** inputs, double** outputs, int32_t sampleFrames);
using SetParameterProc = void (*)(AEffect* effect, int32_t index, float value);
using GetParameterProc = float (*)(AEffect* effect, int32_t index);

// Gives 0x56737450, with the letters from the high byte down.
constexpr int32_t kEffectMagic = ('V' << 24) | ('s' << 16) | ('t' << 8) | 'P';

// Read by the host at fixed offsets, natural padding included: with 64-bit pointers four bytes
// follow magic, and the whole record takes 192 bytes.
struct AEffect
{
    int32_t magic;
    DispatcherProc dispatcher;
    ProcessProc process;  // accumulating process, unused
    SetParameterProc setParameter;
    GetParameterProc getParameter;
    int32_t numPrograms;
    int32_t numParams;
    int32_t numInputs;
    int32_t numOutputs;
    int32_t flags;
    intptr_t resvd1;
    intptr_t resvd2;
    int32_t initialDelay;
    int32_t realQualities;
    int32_t offQualities;
    float ioRatio;
    // The adapter keeps its Vst2Wrapper pointer here, which is how the plain C entry points find
    // their object.
    void* object;
    void* user;
    int32_t uniqueID;
    int32_t version;
    ProcessProc processReplacing;
    ProcessDoubleProc processDoubleReplacing;
    char future[56];
};

// Bits to be combined: replacing and chunks give 16 + 32 = 48, and a synth adds 256 for 304.
enum EffectFlags : int32_t
{
    effFlagsHasEditor = 1 << 0,
    effFlagsCanReplacing = 1 << 4,
    effFlagsProgramChunks = 1 << 5,
    effFlagsIsSynth = 1 << 8,
    effFlagsNoSoundInStop = 1 << 9,
};

// A host may send numbers that are not in this list, so the receiver needs a default answer.
enum EffectOpcode : int32_t
{
    effOpen = 0,
    effClose = 1,
    effSetProgram = 2,
    effGetProgram = 3,
    effGetParamLabel = 6,
    effGetParamDisplay = 7,
    effGetParamName = 8,
    effSetSampleRate = 10,
    effSetBlockSize = 11,
    effMainsChanged = 12,
    effEditIdle = 19,
    effGetChunk = 23,
    effSetChunk = 24,
    effProcessEvents = 25,
    effCanBeAutomated = 26,
    effGetPlugCategory = 35,
    effGetEffectName = 45,
    effGetVendorString = 47,
    effGetProductString = 48,
    effGetVendorVersion = 49,
    effCanDo = 51,
    effIdle = 53,
    effGetVstVersion = 58,
    effStartProcess = 71,
    effStopProcess = 72,
};

// A separate number space from EffectOpcode: 0 is audioMasterAutomate here but effOpen there.
enum HostOpcode : int32_t
{
    audioMasterAutomate = 0,
    audioMasterVersion = 1,
    audioMasterUpdateDisplay = 42,
    audioMasterBeginEdit = 43,
    audioMasterEndEdit = 44,
};

constexpr int32_t kPlugCategSynth = 2;
constexpr int32_t kPlugCategEffect = 1;
// The text capacities count the closing zero, as CopyText applies them: 8 leaves seven characters.
constexpr int32_t kVstMaxParamStrLen = 8;
constexpr int32_t kVstMaxEffectNameLen = 32;
constexpr int32_t kVstMaxVendorStrLen = 64;
constexpr int32_t kVstMaxProductStrLen = 64;
constexpr int32_t kVstMidiType = 1;

// A common view of an event: the first four fields match VstMidiEvent and both records take 32
// bytes, so type can be read before the cast.
struct VstEvent
{
    int32_t type;
    int32_t byteSize;
    int32_t deltaFrames;
    int32_t flags;
    char data[16];
};

struct VstMidiEvent
{
    int32_t type;
    int32_t byteSize;
    int32_t deltaFrames;
    int32_t flags;
    int32_t noteLength;
    int32_t noteOffset;
    // Status byte first, then the data bytes. Plain char may be signed, so convert to uint8_t
    // before masking or comparing.
    char midiData[4];
    char detune;
    char noteOffVelocity;
    char reserved1;
    char reserved2;
};

// A variable-length record: sizeof counts two pointers, so a copy by value would cut a longer list
// short.
struct VstEvents
{
    int32_t numEvents;
    intptr_t reserved;
    VstEvent* events[2];  // numEvents entries in fact
};
}  // namespace Velmara::Vst2
