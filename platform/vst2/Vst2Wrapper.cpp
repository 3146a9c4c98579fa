/*
 * Presents a VST3 class to a VST2 host as an effect without inputs and with one stereo output.
 * CreateEffect builds a Vst2Wrapper and hands out the AEffect inside it; the C entry points find
 * the wrapper again through the record's object field. Parameter values live in atomic slots with
 * two flags, one drained by Process towards the processor and one by SyncController towards the
 * controller. MIDI is queued through the dispatcher before the block it belongs to. effClose
 * deletes the wrapper and the record with it.
 */
#include "Vst2Wrapper.h"

#include "vst3/HostKit.h"
#include "vst3/PluginPair.h"

#include <base/source/fobject.h>
#include <pluginterfaces/base/ustring.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstevents.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstmidicontrollers.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>
#include <public.sdk/source/common/memorystream.h>
#include <public.sdk/source/vst/hosting/hostclasses.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace Velmara::Vst2
{
namespace
{
constexpr int32 kMaxEvents = 1024;
constexpr uint32_t kChunkMagic = 0x56543343;  // "VT3C" little-endian words follow

// The host context given to the VST3 objects; the SDK base class does the work and only the
// reported name differs.
class Vst2HostApplication : public HostApplication
{
public:
    tresult PLUGIN_API getName(String128 name) SMTG_OVERRIDE
    {
        UString(name, str16BufferSize(String128)).assign(USTRING("VST2 host"));
        return kResultOk;
    }
};

// The capacity includes the closing zero and must be at least 1, since capacity - 1 is converted
// to an unsigned size. With 8, "Resonance" becomes "Resonan".
void CopyText(char* out, const std::string& text, int32_t capacity)
{
    const size_t n = std::min(text.size(), static_cast<size_t>(capacity - 1));
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

std::string ToAscii(const String128 text)
{
    std::string out;
    for (int i = 0; i < 128 && text[i]; ++i)
        out.push_back(text[i] < 128 ? static_cast<char>(text[i]) : '?');
    return out;
}

// Writes the low byte first whatever the machine's byte order: kChunkMagic comes out as 43 33 54
// 56 in hex.
void PutWord(std::vector<uint8_t>& out, uint32_t word)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(word >> (8 * i)));
}

// The reverse of PutWord. It reads single bytes, so the address needs no alignment, but the caller
// must have checked that four bytes are there.
uint32_t GetWord(const uint8_t* in)
{
    return uint32_t(in[0]) | (uint32_t(in[1]) << 8) | (uint32_t(in[2]) << 16) | (uint32_t(in[3]) << 24);
}
}  // namespace

// Adapter between the two interfaces, and also the handler the VST3 controller reports its edits
// to. It lives until DispatchEntry deletes it on effClose, or until CreateEffect gives up on it.
class Vst2Wrapper : public Vst3Host::EmbeddedObject<IComponentHandler>
{
public:
    // Takes over one reference to the factory, which Destroy releases even if Make fails or is not
    // reached.
    Vst2Wrapper(IPluginFactory* factory, AudioMasterCallback master) : mFactory(factory), mMaster(master) {}
    virtual ~Vst2Wrapper() { Destroy(); }

    bool Make(const TUID processorClass, int32_t uniqueId);

    // The host holds the address of this member, so the wrapper must stay where it is in memory
    // until effClose.
    AEffect mEffect{};

    // An unknown id becomes index -1, which CallHost drops, so the controller still gets
    // kResultOk.
    tresult PLUGIN_API beginEdit(ParamID id) SMTG_OVERRIDE
    {
        CallHost(audioMasterBeginEdit, IndexOf(id), 0);
        return kResultOk;
    }
    // An edit made on the controller's side. The processor and the host have to hear of it, but
    // the controller already has the value, so toController is left alone.
    tresult PLUGIN_API performEdit(ParamID id, ParamValue value) SMTG_OVERRIDE
    {
        const int32 index = IndexOf(id);
        if (index < 0)
            return kInvalidArgument;
        Slot& slot = mSlots[static_cast<size_t>(index)];
        // Value before flag: Process clears the flag and then loads the value. The other way
        // round, it could clear the flag, read the old value and miss the new one.
        slot.value.store(static_cast<float>(value));
        slot.toProcessor.store(true);
        CallHost(audioMasterAutomate, index, static_cast<float>(value));
        return kResultOk;
    }
    tresult PLUGIN_API endEdit(ParamID id) SMTG_OVERRIDE
    {
        CallHost(audioMasterEndEdit, IndexOf(id), 0);
        return kResultOk;
    }
    // The flags are ignored and all values are read again, whatever the reason for the restart.
    tresult PLUGIN_API restartComponent(int32) SMTG_OVERRIDE
    {
        ReadControllerValues();
        CallHost(audioMasterUpdateDisplay, 0, 0);
        return kResultOk;
    }
    intptr_t Dispatch(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);
    void Process(float** outputs, int32_t frames);
    void SetParameter(int32_t index, float value);
    float GetParameter(int32_t index) const;

private:
    // One parameter. Its position in mSlots is the VST2 index, while id is the VST3 identifier;
    // the atomics let one thread set a value that another picks up.
    struct Slot
    {
        ParamID id = 0;
        std::atomic<float> value{0.f};
        std::atomic<bool> toProcessor{false};
        std::atomic<bool> toController{false};
    };

    void Destroy();
    // A negative index means an id without a slot and is not passed on; callers that need no index
    // pass 0.
    void CallHost(int32_t opcode, int32_t index, float opt)
    {
        if (mMaster && index >= 0)
            mMaster(&mEffect, opcode, index, 0, nullptr, opt);
    }
    int32 IndexOf(ParamID id) const
    {
        const auto found = mIndexOfId.find(id);
        return found == mIndexOfId.end() ? -1 : found->second;
    }
    void SyncController();
    void ReadControllerValues();
    void SetActive(bool active);
    void AddMidi(const VstMidiEvent& midi);
    intptr_t GetChunk(void** data);
    intptr_t SetChunk(const void* data, intptr_t size);

    IPluginFactory* mFactory = nullptr;
    AudioMasterCallback mMaster = nullptr;
    // Declared before mPair and therefore destroyed after it, since SetUp is given a raw pointer
    // to this object.
    std::unique_ptr<Vst2HostApplication> mHost;
    Vst3Host::PluginPair mPair;
    // The pair's objects, while it holds them.
    IComponent* mComponent = nullptr;
    IAudioProcessor* mProcessor = nullptr;
    IEditController* mController = nullptr;
    // Unlike the three pointers above, this one holds a reference of its own from queryInterface
    // and is released in Destroy. Null if the controller offers no MIDI mapping.
    IMidiMapping* mMidiMapping = nullptr;
    // One object plays both parts, so there is nothing to connect and no second state to save or
    // restore.
    bool mComponentIsController = false;
    bool mActive = false;
    double mSampleRate = 44100.0;
    int32 mBlockSize = 1024;
    // Frames processed since creation; switching off and on does not set it back.
    int64 mSamplePosition = 0;
    // An array and not a vector, because the atomics make Slot impossible to copy or move.
    std::unique_ptr<Slot[]> mSlots;
    int32 mSlotCount = 0;
    std::unordered_map<ParamID, int32> mIndexOfId;
    // One queue of one point per change.
    std::unique_ptr<Vst3Host::FixedParameterChanges> mChanges;
    Vst3Host::FixedEventList mEvents{kMaxEvents};
    // The host is given a pointer into this buffer, so it has to outlive the GetChunk call that
    // filled it.
    std::vector<uint8_t> mChunk;
    std::string mName;
    std::string mVendor;
    int32_t mCategory = kPlugCategEffect;
};

namespace
{
// The cast is exact because Make stores a Vst2Wrapper pointer, not one to a base class.
Vst2Wrapper* Of(AEffect* effect)
{
    return effect ? static_cast<Vst2Wrapper*>(effect->object) : nullptr;
}

intptr_t DispatchEntry(AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt)
{
    Vst2Wrapper* wrapper = Of(effect);
    if (!wrapper)
        return 0;
    // Handled here and not in Dispatch, because deleting the wrapper also destroys the record that
    // effect points to; nothing may touch either afterwards.
    if (opcode == effClose)
    {
        delete wrapper;
        return 1;
    }
    return wrapper->Dispatch(opcode, index, value, ptr, opt);
}

void ProcessReplacingEntry(AEffect* effect, float**, float** outputs, int32_t frames)
{
    if (Vst2Wrapper* wrapper = Of(effect))
        wrapper->Process(outputs, frames);
}

// Gives the record a callable process pointer; output is produced through processReplacing, as the
// flags announce.
void ProcessAccumulatingEntry(AEffect*, float**, float**, int32_t) {}

void SetParameterEntry(AEffect* effect, int32_t index, float value)
{
    if (Vst2Wrapper* wrapper = Of(effect))
        wrapper->SetParameter(index, value);
}

float GetParameterEntry(AEffect* effect, int32_t index)
{
    Vst2Wrapper* wrapper = Of(effect);
    return wrapper ? wrapper->GetParameter(index) : 0.f;
}

// Joins the digits and skips everything else; a text without digits gives 0.
int32_t VersionNumber(const char* text)
{
    // "1.0.1.9" gives 1019.
    int32_t number = 0;
    for (const char* c = text; *c; ++c)
        if (*c >= '0' && *c <= '9')
            number = number * 10 + (*c - '0');
    return number;
}
}  // namespace

// Fills the record, reads the class details, sets up the VST3 pair and then builds the slots from
// its controller. On false the object is left partly built, and the destructor clears up what
// exists.
bool Vst2Wrapper::Make(const TUID processorClass, int32_t uniqueId)
{
    mEffect.magic = kEffectMagic;
    mEffect.dispatcher = &DispatchEntry;
    mEffect.process = &ProcessAccumulatingEntry;
    mEffect.setParameter = &SetParameterEntry;
    mEffect.getParameter = &GetParameterEntry;
    mEffect.processReplacing = &ProcessReplacingEntry;
    mEffect.numPrograms = 1;
    mEffect.numInputs = 0;
    mEffect.numOutputs = 2;
    mEffect.flags = effFlagsCanReplacing | effFlagsProgramChunks;
    mEffect.ioRatio = 1.f;
    mEffect.object = this;
    mEffect.uniqueID = uniqueId;

    if (!mFactory)
        return false;
    PFactoryInfo factoryInfo;
    if (mFactory->getFactoryInfo(&factoryInfo) == kResultOk)
        mVendor = factoryInfo.vendor;
    IPluginFactory2* factory2 = nullptr;
    mFactory->queryInterface(IPluginFactory2::iid, reinterpret_cast<void**>(&factory2));
    for (int32 i = 0; i < mFactory->countClasses(); ++i)
    {
        PClassInfo2 info2;
        PClassInfo info;
        // With IPluginFactory2 the version and category are known too. The older interface
        // supplies just the name, leaving version 0 and the effect category.
        if (factory2 && factory2->getClassInfo2(i, &info2) == kResultOk && FUnknownPrivate::iidEqual(info2.cid, processorClass))
        {
            mName = info2.name;
            mEffect.version = VersionNumber(info2.version);
            // The subcategories are one string joined by bars, such as "Instrument|Synth", so a
            // search for the word is enough.
            if (std::strstr(info2.subCategories, "Instrument"))
                mCategory = kPlugCategSynth;
        }
        else if (!factory2 && mFactory->getClassInfo(i, &info) == kResultOk && FUnknownPrivate::iidEqual(info.cid, processorClass))
            mName = info.name;
    }
    if (factory2)
        factory2->release();
    if (mCategory == kPlugCategSynth)
        mEffect.flags |= effFlagsIsSynth;

    mHost = std::make_unique<Vst2HostApplication>();
    // A component or controller that fails its initialisation may still run without its
    // engine: it is kept.
    Vst3Host::PluginPair::Options options;
    options.keepFailedComponent = true;
    options.keepFailedController = true;
    std::string error;
    if (!mPair.SetUp(mFactory, processorClass, mHost.get(), options, error))
        return false;
    mComponent = mPair.Component();
    mProcessor = mPair.Processor();
    mController = mPair.Controller();
    mComponentIsController = mPair.ControllerIsComponent();
    // The controller may call back from here on. Until the slots are filled IndexOf finds no id,
    // so early edits are dropped.
    mController->setComponentHandler(this);
    mController->queryInterface(IMidiMapping::iid, reinterpret_cast<void**>(&mMidiMapping));

    // Two separate objects must be linked, and the controller brought to the component's state,
    // before the values are read into the slots below.
    if (!mComponentIsController)
    {
        mPair.Connect();
        mPair.SyncControllerFromComponent();
    }

    mSlotCount = mController->getParameterCount();
    if (mSlotCount < 0)
        mSlotCount = 0;
    mSlots.reset(new Slot[static_cast<size_t>(mSlotCount)]);
    for (int32 i = 0; i < mSlotCount; ++i)
    {
        ParameterInfo info{};
        mController->getParameterInfo(i, info);
        mSlots[static_cast<size_t>(i)].id = info.id;
        // If two parameters share an id, the later index wins.
        mIndexOfId[info.id] = i;
    }
    // Needs the ids just stored, since it asks the controller for values by id.
    ReadControllerValues();
    // Process adds at most one point per slot, so one block can carry a change of every parameter.
    mChanges = std::make_unique<Vst3Host::FixedParameterChanges>(static_cast<size_t>(mSlotCount) + kMaxEvents, 1);
    mEffect.numParams = mSlotCount;
    return true;
}

// The order matters: processing stops while the pointers are still valid, the mapping reference
// goes before the pair that provided it, and the factory goes last.
void Vst2Wrapper::Destroy()
{
    if (mActive)
        SetActive(false);
    mPair.Disconnect();
    if (mMidiMapping)
        mMidiMapping->release();
    mMidiMapping = nullptr;
    mComponent = nullptr;
    mProcessor = nullptr;
    mController = nullptr;
    mPair.TearDown();
    if (mFactory)
        mFactory->release();
    mFactory = nullptr;
}

// Copies from the controller into the slots without setting flags, so nothing read here is sent
// back as a change.
void Vst2Wrapper::ReadControllerValues()
{
    if (!mController)
        return;
    for (int32 i = 0; i < mSlotCount; ++i)
    {
        Slot& slot = mSlots[static_cast<size_t>(i)];
        slot.value.store(static_cast<float>(mController->getParamNormalized(slot.id)));
    }
}

// Delivers values set by the host or by MIDI to the controller. Doing it here keeps SetParameter
// and AddMidi down to atomic stores for the controller's part.
void Vst2Wrapper::SyncController()
{
    for (int32 i = 0; i < mSlotCount; ++i)
    {
        Slot& slot = mSlots[static_cast<size_t>(i)];
        // The flag is cleared before the value is loaded, so a change arriving in between sets it
        // again and is delivered next time.
        if (slot.toController.exchange(false))
            mController->setParamNormalized(slot.id, slot.value.load());
    }
}

// Repeating the current state does nothing. VST3 wants the setup and bus layout while the
// component is inactive, then activation, then processing; switching off runs the last two in
// reverse.
void Vst2Wrapper::SetActive(bool active)
{
    if (active == mActive)
        return;
    if (active)
    {
        // The stored sample rate and block size reach the processor here, so a later change takes
        // effect at the next activation.
        ProcessSetup setup{kRealtime, kSample32, mBlockSize, mSampleRate};
        mProcessor->setupProcessing(setup);
        SpeakerArrangement stereo = SpeakerArr::kStereo;
        // No input bus and one stereo output, matching numInputs and numOutputs in the record.
        mProcessor->setBusArrangements(nullptr, 0, &stereo, 1);
        mComponent->setActive(true);
        mProcessor->setProcessing(true);
    }
    else
    {
        mProcessor->setProcessing(false);
        mComponent->setActive(false);
    }
    mActive = active;
}

// The change comes from the host, so both VST3 sides need it and the host is not called back.
// Values are held to 0 to 1, so 1.2 is stored as 1; an index out of range is ignored.
void Vst2Wrapper::SetParameter(int32_t index, float value)
{
    if (index < 0 || index >= mSlotCount)
        return;
    Slot& slot = mSlots[static_cast<size_t>(index)];
    slot.value.store(std::clamp(value, 0.f, 1.f));
    slot.toProcessor.store(true);
    slot.toController.store(true);
}

// Answers from the slot, so the host sees its last value even before the processor or controller
// has received it.
float Vst2Wrapper::GetParameter(int32_t index) const
{
    return index >= 0 && index < mSlotCount ? mSlots[static_cast<size_t>(index)].value.load() : 0.f;
}

// Notes are queued as events with their offset, while controllers become parameter changes in a
// slot. The bytes 91 3C 64 in hex mean note-on, channel 1, note 60, with velocity 100 / 127, about
// 0.79.
void Vst2Wrapper::AddMidi(const VstMidiEvent& midi)
{
    const uint8_t status = static_cast<uint8_t>(midi.midiData[0]) & 0xF0;
    const int16 channel = static_cast<int16>(static_cast<uint8_t>(midi.midiData[0]) & 0x0F);
    const uint8_t data1 = static_cast<uint8_t>(midi.midiData[1]) & 0x7F;
    const uint8_t data2 = static_cast<uint8_t>(midi.midiData[2]) & 0x7F;
    Event event{};
    event.sampleOffset = std::max<int32>(0, midi.deltaFrames);
    // A note-on with velocity 0 counts as a note-off in MIDI and falls through to the next branch.
    if (status == 0x90 && data2 > 0)
    {
        event.type = Event::kNoteOnEvent;
        event.noteOn = {channel, static_cast<int16>(data1), 0.f, data2 / 127.f, 0, -1};
        mEvents.addEvent(event);
        return;
    }
    if (status == 0x80 || status == 0x90)
    {
        event.type = Event::kNoteOffEvent;
        // The fields come in another order than for noteOn: here velocity and note id precede the
        // tuning. The id -1 means that none is given.
        event.noteOff = {channel, static_cast<int16>(data1), data2 / 127.f, -1, 0.f};
        mEvents.addEvent(event);
        return;
    }
    // Stays -1 for messages without a mapping here, such as program change, which are then
    // dropped.
    CtrlNumber controller = -1;
    double value = 0;
    if (status == 0xB0)
    {
        controller = data1;
        value = data2 / 127.0;
    }
    else if (status == 0xD0)
    {
        controller = kAfterTouch;
        value = data1 / 127.0;
    }
    else if (status == 0xE0)
    {
        controller = kPitchBend;
        // Two 7-bit halves make 14 bits, high half in data2: 127 and 127 give 16383, hence 1.0,
        // and the centre 64 and 0 gives 8192 / 16383, just over 0.5.
        value = ((data2 << 7) | data1) / 16383.0;
    }
    ParamID id = 0;
    if (controller < 0 || !mMidiMapping || mMidiMapping->getMidiControllerAssignment(0, channel, controller, id) != kResultOk)
        return;
    const int32 index = IndexOf(id);
    if (index < 0)
        return;
    Slot& slot = mSlots[static_cast<size_t>(index)];
    // A slot keeps one value, so of several messages for the same parameter before a block the
    // last one counts.
    slot.value.store(static_cast<float>(value));
    slot.toProcessor.store(true);
    slot.toController.store(true);
}

// Runs one block: pending slot changes are gathered, the outputs cleared and the processor called.
// An early return leaves flags and queued events for a later call.
void Vst2Wrapper::Process(float** outputs, int32_t frames)
{
    if (!mProcessor || frames <= 0 || !outputs)
        return;
    mChanges->Clear();
    for (int32 i = 0; i < mSlotCount; ++i)
    {
        Slot& slot = mSlots[static_cast<size_t>(i)];
        // Changes are placed at offset 0, the start of the block, whenever they were made.
        if (slot.toProcessor.exchange(false))
            mChanges->Add(slot.id, 0, slot.value.load());
    }
    // Silence first, so a processor that writes nothing leaves no old data in the host's buffers.
    // Both channel pointers must be valid.
    for (int32 c = 0; c < 2; ++c)
        std::fill(outputs[c], outputs[c] + frames, 0.f);
    AudioBusBuffers out{};
    out.numChannels = 2;
    out.channelBuffers32 = outputs;
    ProcessContext context{};
    // Tempo is the one optional field marked valid, with a fixed 120.
    context.state = ProcessContext::kTempoValid;
    context.sampleRate = mSampleRate;
    context.tempo = 120.0;
    context.projectTimeSamples = mSamplePosition;
    ProcessData data{};
    data.processMode = kRealtime;
    data.symbolicSampleSize = kSample32;
    data.numSamples = frames;
    data.numInputs = 0;
    data.numOutputs = 1;
    data.outputs = &out;
    data.inputParameterChanges = mChanges.get();
    data.inputEvents = &mEvents;
    data.processContext = &context;
    mProcessor->process(data);
    // Cleared after the call and not before it, because the events were queued ahead of this
    // block.
    mEvents.Clear();
    mSamplePosition += frames;
}

// Writes the magic word, then the component and controller states, each after its size. States of
// 100 and 20 bytes give 12 + 120 = 132 bytes, with the second size at offset 108.
intptr_t Vst2Wrapper::GetChunk(void** data)
{
    if (!data)
        return 0;
    // The controller must hold the latest values before its state is taken.
    SyncController();
    MemoryStream component;
    if (mComponent->getState(&component) != kResultOk)
        return 0;
    // A controller without a state of its own leaves its part empty.
    MemoryStream controller;
    if (!mComponentIsController && mController->getState(&controller) != kResultOk)
        controller.setSize(0);
    // Reached once the component has given its state, so a failure above leaves the previous chunk
    // intact.
    mChunk.clear();
    PutWord(mChunk, kChunkMagic);
    PutWord(mChunk, static_cast<uint32_t>(component.getSize()));
    mChunk.insert(mChunk.end(), component.getData(), component.getData() + component.getSize());
    PutWord(mChunk, static_cast<uint32_t>(controller.getSize()));
    mChunk.insert(mChunk.end(), controller.getData(), controller.getData() + controller.getSize());
    *data = mChunk.data();
    return static_cast<intptr_t>(mChunk.size());
}

// Accepts just the layout GetChunk writes and checks it before either object is changed. Returns 1
// on success and 0 if the chunk or the component refuses.
intptr_t Vst2Wrapper::SetChunk(const void* data, intptr_t size)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    if (!bytes || size < 12 || GetWord(bytes) != kChunkMagic)
        return 0;
    const uint64_t componentSize = GetWord(bytes + 4);
    // Ensures that the second size word lies inside the data. The sum is done in 64 bits, so a
    // huge 32-bit size cannot wrap round.
    if (8 + componentSize + 4 > static_cast<uint64_t>(size))
        return 0;
    const uint64_t controllerSize = GetWord(bytes + 8 + componentSize);
    // The sizes must fill the chunk exactly: 12 + 100 + 20 fits 132, and one byte more or less is
    // refused.
    if (12 + componentSize + controllerSize != static_cast<uint64_t>(size))
        return 0;
    // Copied because MemoryStream takes a pointer to writable memory and the host's data is const.
    std::vector<char> componentBytes(bytes + 8, bytes + 8 + componentSize);
    std::vector<char> controllerBytes(bytes + 12 + componentSize, bytes + 12 + componentSize + controllerSize);
    MemoryStream componentState(componentBytes.data(), static_cast<TSize>(componentBytes.size()));
    if (mComponent->setState(&componentState) != kResultOk)
        return 0;
    if (!mComponentIsController)
    {
        // A fresh stream, since reading has moved the position of the first one.
        MemoryStream again(componentBytes.data(), static_cast<TSize>(componentBytes.size()));
        mController->setComponentState(&again);
        MemoryStream controllerState(controllerBytes.data(), static_cast<TSize>(controllerBytes.size()));
        if (!controllerBytes.empty())
            mController->setState(&controllerState);
    }
    // The slots still hold the values from before the load, and GetParameter answers from them.
    ReadControllerValues();
    return 1;
}

intptr_t Vst2Wrapper::Dispatch(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt)
{
    // Brings the controller up to date before texts or states are read from it. MIDI delivery is
    // left out, so its changes wait for a later opcode.
    if (opcode != effProcessEvents && mController)
        SyncController();
    switch (opcode)
    {
    case effOpen:
        return 1;
    case effGetProgram:
        return 0;
    case effSetProgram:
        return 0;
    case effGetParamName:
    case effGetParamLabel:
    case effGetParamDisplay:
    {
        // One check covers the three text requests, as they share the slot index and the output
        // buffer.
        if (!ptr || index < 0 || index >= mSlotCount)
            return 0;
        const Slot& slot = mSlots[static_cast<size_t>(index)];
        ParameterInfo info{};
        mController->getParameterInfo(index, info);
        std::string text;
        if (opcode == effGetParamName)
            text = ToAscii(info.title);
        else if (opcode == effGetParamLabel)
            text = ToAscii(info.units);
        else
        {
            String128 shown{};
            // The text is made from the slot's value; if the controller refuses, the host gets an
            // empty string.
            if (mController->getParamStringByValue(slot.id, slot.value.load(), shown) == kResultOk)
                text = ToAscii(shown);
        }
        CopyText(static_cast<char*>(ptr), text, kVstMaxParamStrLen);
        return 1;
    }
    case effCanBeAutomated:
    {
        if (index < 0 || index >= mSlotCount)
            return 0;
        ParameterInfo info{};
        mController->getParameterInfo(index, info);
        return (info.flags & ParameterInfo::kCanAutomate) ? 1 : 0;
    }
    case effSetSampleRate:
        // A rate that is not positive keeps the previous one, yet the call still reports 1.
        if (opt > 0)
            mSampleRate = opt;
        return 1;
    case effSetBlockSize:
        if (value > 0)
            mBlockSize = static_cast<int32>(value);
        return 1;
    case effMainsChanged:
        SetActive(value != 0);
        return 1;
    case effGetChunk:
        return GetChunk(static_cast<void**>(ptr));
    case effSetChunk:
        return SetChunk(ptr, value);
    case effProcessEvents:
    {
        const VstEvents* events = static_cast<const VstEvents*>(ptr);
        if (!events)
            return 0;
        for (int32_t i = 0; i < events->numEvents; ++i)
        {
            const VstEvent* event = events->events[i];
            // The type is checked before the cast, and empty entries and other event types are
            // skipped.
            if (event && event->type == kVstMidiType)
                AddMidi(*reinterpret_cast<const VstMidiEvent*>(event));
        }
        return 1;
    }
    case effGetPlugCategory:
        return mCategory;
    case effGetEffectName:
        if (!ptr)
            return 0;
        CopyText(static_cast<char*>(ptr), mName, kVstMaxEffectNameLen);
        return 1;
    case effGetProductString:
        if (!ptr)
            return 0;
        CopyText(static_cast<char*>(ptr), mName, kVstMaxProductStrLen);
        return 1;
    case effGetVendorString:
        if (!ptr)
            return 0;
        CopyText(static_cast<char*>(ptr), mVendor, kVstMaxVendorStrLen);
        return 1;
    case effGetVendorVersion:
        return mEffect.version;
    case effCanDo:
    {
        const char* what = static_cast<const char*>(ptr);
        if (!what)
            return 0;
        // 1 means yes and -1 means no; 0 is kept for a missing question.
        return std::strcmp(what, "receiveVstEvents") == 0 || std::strcmp(what, "receiveVstMidiEvent") == 0 ? 1 : -1;
    }
    case effGetVstVersion:
        return 2400;
    case effEditIdle:
    case effIdle:
    case effStartProcess:
    case effStopProcess:
        return 0;
    default:
        return 0;
    }
}

// Returns null without a callback, if the host reports version 0, or if Make fails. The factory
// reference is used up in every case.
AEffect* CreateEffect(IPluginFactory* factory, const TUID processorClass, int32_t uniqueId,
                      AudioMasterCallback audioMaster)
{
    // Built before the checks, so that each early return releases the factory through the
    // destructor.
    auto wrapper = std::make_unique<Vst2Wrapper>(factory, audioMaster);
    if (!audioMaster || audioMaster(nullptr, audioMasterVersion, 0, 0, nullptr, 0) == 0)
        return nullptr;
    if (!wrapper->Make(processorClass, uniqueId))
        return nullptr;
    // Ownership passes to the host here; effClose is what ends it.
    return &wrapper.release()->mEffect;
}
}  // namespace Velmara::Vst2
