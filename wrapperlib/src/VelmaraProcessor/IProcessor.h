#pragma once
// The sound-engine interface: the records and interfaces shared in memory between the
// plug-in and a separately loaded engine library. Layouts are fixed; do not reorder.

#include <cstddef>
#include <cstdint>

namespace Velmara
{
namespace Processor
{
// Description of one engine parameter, answered by IProcessor::GetParameterInfo.
struct ParamInfo
{
    enum Type : int32_t
    {
        kData = 0,
        kFloat = 1,
        kUnknownType = 2
    };

    char mName[256];      // zero-terminated
    float mMinValue;      // prefilled 0.0
    float mMaxValue;      // prefilled 1.0
    uint32_t mValuesNb;   // number of discrete values; 0 for a continuous parameter
    int32_t mUnit;        // prefilled 0
    Type mType;           // prefilled kFloat
    double mDefaultValue; // prefilled 0.0

    // The state every query starts from.
    void Prefill();
};

// Host set-up handed to IProcessor::SetUpProcessing.
struct SetUp
{
    float mSampleRate;
};

// One parameter change: towards the engine or back from it.
struct ParameterPacket
{
    uint32_t mIndex;       // engine parameter index (or a wrapper internal id on output)
    int32_t mSampleOffset; // position inside the block
    float mValue;
};

// One short MIDI event.
struct MIDIPacket
{
    uint8_t mStatus;
    uint8_t mData1;
    uint8_t mData2;
    int32_t mSampleOffset;
    uint64_t mLength; // always 3
};

// One data message: a byte block for a data parameter.
struct MessagePacket
{
    uint32_t mIndex;
    uint64_t mSize;
    void* mData;
};

// What the engine tells about itself; only the first 12 bytes are copied.
struct ProcessorInfo
{
    uint32_t mParameterNumber;
    uint8_t mReserved[8];
};

// One audio block. Input arrays are filled by the plug-in; the engine fills the output
// arrays and counts (it may point an output array at storage of its own).
struct ProcessData
{
    float mSampleRate;
    float mTempo;
    float** mOutputs;
    float** mInputs;
    uint32_t mNbInputs;
    uint32_t mNbOutputs;
    int32_t mNbSamples;
    alignas(8) uint32_t mNbMidiIn; // the count/pointer pairs start at 40
    MIDIPacket* mMidiIn;
    uint32_t mNbParamChangesIn;
    ParameterPacket* mParamChangesIn;
    uint32_t mNbMessagesIn;
    MessagePacket* mMessagesIn;
    uint32_t mNbMidiOut;
    MIDIPacket* mMidiOut;
    uint32_t mNbParamChangesOut;
    ParameterPacket* mParamChangesOut;
    uint32_t mNbMessagesOut;
    MessagePacket* mMessagesOut;
};

// The plug-in's side, through which the engine logs and dumps data (any thread).
class IProcessorHandler
{
public:
    virtual void Log128(char const* text, int level) = 0;              // slot 0
    virtual void Dump(unsigned char const* data, unsigned long size) = 0; // slot 1
    virtual ~IProcessorHandler() {}                                     // slots 2-3
};

// The engine. Every operation but GetInfo answers true for success.
class IProcessor
{
public:
    virtual ProcessorInfo const* GetInfo() const = 0;                         // slot 0
    virtual bool Process(ProcessData const& data) = 0;                        // slot 1
    virtual bool SetUpProcessing(SetUp const& setup) = 0;                     // slot 2
    virtual bool Init(IProcessorHandler* handler) = 0;                        // slot 3
    virtual bool Terminate() = 0;                                             // slot 4
    virtual bool SetState(void const* data, unsigned long size) = 0;          // slot 5
    virtual bool GetState(void*& data, unsigned long& size) const = 0;        // slot 6
    virtual bool GetParameter(unsigned index, float& value) const = 0;        // slot 7
    virtual bool SetParameter(unsigned index, float value) = 0;               // slot 8
    virtual bool GetParameterInfo(unsigned index, ParamInfo& info) const = 0; // slot 9
    virtual ~IProcessor() {}                                                  // slots 10-11
};

// Made by the library's entry; owned by the plug-in. Its texts are only logged.
class IProcessorFactory
{
public:
    virtual IProcessor* CreateProcessor() = 0; // slot 0; the caller owns the result
    virtual ~IProcessorFactory() {}            // slots 1-2

    char mVersion[256];
    char mVendor[256];
    char mName[256];
};

// The library's C entry: a new factory, owned by the caller.
extern "C" {
typedef IProcessorFactory* (*GetProcessorFactoryFunction)();
}
constexpr char const* kProcessorFactoryEntry = "GetProcessorFactory";

inline void ParamInfo::Prefill()
{
    for (char& c : mName)
        c = 0;
    mMinValue = 0.0f;
    mMaxValue = 1.0f;
    mValuesNb = 0;
    mUnit = 0;
    mType = kFloat;
    mDefaultValue = 0.0;
}

static_assert(sizeof(ParamInfo) == 288, "ParamInfo layout");
static_assert(offsetof(ParamInfo, mName) == 0, "ParamInfo layout");
static_assert(offsetof(ParamInfo, mMinValue) == 256, "ParamInfo layout");
static_assert(offsetof(ParamInfo, mMaxValue) == 260, "ParamInfo layout");
static_assert(offsetof(ParamInfo, mValuesNb) == 264, "ParamInfo layout");
static_assert(offsetof(ParamInfo, mUnit) == 268, "ParamInfo layout");
static_assert(offsetof(ParamInfo, mType) == 272, "ParamInfo layout");
static_assert(offsetof(ParamInfo, mDefaultValue) == 280, "ParamInfo layout");
static_assert(sizeof(ParamInfo::Type) == 4, "ParamInfo layout");

static_assert(sizeof(SetUp) == 4 && offsetof(SetUp, mSampleRate) == 0, "SetUp layout");

static_assert(sizeof(ParameterPacket) == 12, "ParameterPacket layout");
static_assert(offsetof(ParameterPacket, mIndex) == 0, "ParameterPacket layout");
static_assert(offsetof(ParameterPacket, mSampleOffset) == 4, "ParameterPacket layout");
static_assert(offsetof(ParameterPacket, mValue) == 8, "ParameterPacket layout");

static_assert(sizeof(MIDIPacket) == 16, "MIDIPacket layout");
static_assert(offsetof(MIDIPacket, mStatus) == 0, "MIDIPacket layout");
static_assert(offsetof(MIDIPacket, mData1) == 1, "MIDIPacket layout");
static_assert(offsetof(MIDIPacket, mData2) == 2, "MIDIPacket layout");
static_assert(offsetof(MIDIPacket, mSampleOffset) == 4, "MIDIPacket layout");
static_assert(offsetof(MIDIPacket, mLength) == 8, "MIDIPacket layout");

static_assert(sizeof(MessagePacket) == 24, "MessagePacket layout");
static_assert(offsetof(MessagePacket, mIndex) == 0, "MessagePacket layout");
static_assert(offsetof(MessagePacket, mSize) == 8, "MessagePacket layout");
static_assert(offsetof(MessagePacket, mData) == 16, "MessagePacket layout");

static_assert(sizeof(ProcessorInfo) == 12, "ProcessorInfo layout");
static_assert(offsetof(ProcessorInfo, mParameterNumber) == 0, "ProcessorInfo layout");

static_assert(sizeof(ProcessData) == 136, "ProcessData layout");
static_assert(offsetof(ProcessData, mSampleRate) == 0, "ProcessData layout");
static_assert(offsetof(ProcessData, mTempo) == 4, "ProcessData layout");
static_assert(offsetof(ProcessData, mOutputs) == 8, "ProcessData layout");
static_assert(offsetof(ProcessData, mInputs) == 16, "ProcessData layout");
static_assert(offsetof(ProcessData, mNbInputs) == 24, "ProcessData layout");
static_assert(offsetof(ProcessData, mNbOutputs) == 28, "ProcessData layout");
static_assert(offsetof(ProcessData, mNbSamples) == 32, "ProcessData layout");
static_assert(offsetof(ProcessData, mNbMidiIn) == 40, "ProcessData layout");
static_assert(offsetof(ProcessData, mMidiIn) == 48, "ProcessData layout");
static_assert(offsetof(ProcessData, mNbParamChangesIn) == 56, "ProcessData layout");
static_assert(offsetof(ProcessData, mParamChangesIn) == 64, "ProcessData layout");
static_assert(offsetof(ProcessData, mNbMessagesIn) == 72, "ProcessData layout");
static_assert(offsetof(ProcessData, mMessagesIn) == 80, "ProcessData layout");
static_assert(offsetof(ProcessData, mNbMidiOut) == 88, "ProcessData layout");
static_assert(offsetof(ProcessData, mMidiOut) == 96, "ProcessData layout");
static_assert(offsetof(ProcessData, mNbParamChangesOut) == 104, "ProcessData layout");
static_assert(offsetof(ProcessData, mParamChangesOut) == 112, "ProcessData layout");
static_assert(offsetof(ProcessData, mNbMessagesOut) == 120, "ProcessData layout");
static_assert(offsetof(ProcessData, mMessagesOut) == 128, "ProcessData layout");

// Interfaces: one table pointer; the factory texts follow it. The slot order of each
// table is checked against the declarations by the interface tests.
static_assert(sizeof(IProcessorHandler) == sizeof(void*), "IProcessorHandler layout");
static_assert(sizeof(IProcessor) == sizeof(void*), "IProcessor layout");
static_assert(sizeof(IProcessorFactory) == sizeof(void*) + 3 * 256, "IProcessorFactory layout");
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(IProcessorFactory, mVersion) == 8, "IProcessorFactory layout");
static_assert(offsetof(IProcessorFactory, mVendor) == 264, "IProcessorFactory layout");
static_assert(offsetof(IProcessorFactory, mName) == 520, "IProcessorFactory layout");
#pragma GCC diagnostic pop
}  // namespace Processor
}  // namespace Velmara
