/*
 * Moves parameter values, data messages and MIDI between the host threads, the audio thread and a
 * worker thread, with separate storage per engine slot. Host threads push onto input rings, which
 * SetUpVelmaraProcessData drains into the block record together with the host's own changes and
 * events. After the engine has run, TearDownVelmaraProcessData copies its outputs onto output
 * rings and hands the used input buffers back. The worker applies the outputs to the processor,
 * frees the buffers and logs what the audio thread only counted. The rings allow one producer and
 * one consumer at a time, which the mutexes and the thread roles ensure.
 */
#include "VelmaraProcessor/ProcessDataManager.h"

#include "Log.h"
#include "Timing.h"
#include "Params/InternalParamIds.h"
#include "VelmaraProcessor/ParameterDescriptors.h"
#include "VelmaraProcessor/PlugInsManager.h"
#include "WrapperLog.h"

#include <boost/lockfree/spsc_queue.hpp>

#include <pluginterfaces/vst/ivstparameterchanges.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace Velmara
{
namespace WrapperLib
{
using Processor::MessagePacket;
using Processor::MIDIPacket;
using Processor::ParameterPacket;
using Processor::ParamInfo;
using Processor::ProcessData;
namespace lockfree = boost::lockfree;

namespace
{
// Marks an index that belongs to no engine parameter; AddHostChanges compares the descriptor's
// engine index with it before sending anything to the engine.
constexpr uint32_t kUnbound = 0xFFFFFFFFu;

// Message buffers of the input side come from the system allocator on host threads and go
// back to it on the worker.
void* RTAlloc(size_t size)
{
    // A request for 0 bytes still gets one byte, so a null result can only mean that the
    // allocation failed.
    return std::malloc(size == 0 ? 1 : size);
}

// Takes only pointers from RTAlloc. Null is accepted, as std::free ignores it, so an empty packet
// may be passed as well.
void RTFree(void* data)
{
    std::free(data);
}

// ReportCounts finds the row by the numeric value of the BlockEvent, so the rows of the table
// below must stay in the order of that enum. A row left out would shift the later texts onto the
// wrong events and leave null pointers at the end.
struct EventText
{
    char const* mCategory;
    ELogLevel mLevel;
    char const* mText;
    char const* mDetail; // name of the detail value, or null
};

// The record each counted event stands for.
EventText const kEventTexts[static_cast<size_t>(BlockEvent::kCount)] = {
    {"message", ELogLevel::kError, "you need to call setup first", nullptr},
    {"process", ELogLevel::kError,
     "This function be called from the audio thread, OR the audio thread ID is wrong which means another functions "
     "has been called from the wrong thread",
     "processorId"},
    {"process", ELogLevel::kInfo, "no output bus ...", nullptr},
    {"process", ELogLevel::kInfo, "nb of channels not supported: ", "count"},
    {"process", ELogLevel::kError, "error paramid unknown", "paramid"},
    {"process", ELogLevel::kError, "can't forward parameter as it was not connected to a processor param", "paramid"},
    {"process", ELogLevel::kError, "error when reading event", "paramid"},
    {"process", ELogLevel::kError, "too many param messages in input, overflow, param ignored", "paramid"},
    {"parameters", ELogLevel::kError, "Failed to CreateParameterPacket for param", "paramid"},
    {"parameters", ELogLevel::kError, "couldnot map", "paramid"},
    {"process", ELogLevel::kError, "too many midi messages in input, overflow, some message are ignored", "count"},
    {"process", ELogLevel::kError, "error when reading event", "index"},
    {"midi", ELogLevel::kNotice, "send note ON ", "pitch"},
    {"midi", ELogLevel::kNotice, "send note OFF", "pitch"},
    {"midi", ELogLevel::kNotice, "send data event not implemented", "size"},
    {"midi", ELogLevel::kInfo, "This case is not handled here, steinberg event type is ", "type"},
    {"midi", ELogLevel::kError, "midi event out of range, dropped", "type"},
    {"process", ELogLevel::kError, "overflow too many output messages", "count"},
    {"process", ELogLevel::kError, "output message dropped: no room left for it", "index"},
    {"process", ELogLevel::kError, "overflow too many output parameters", "count"},
    {"process", ELogLevel::kError, "output parameter dropped: no room left for it", "index"},
    {"process", ELogLevel::kError, "too many param changes in an empty block, overflow, param ignored", "paramid"},
};

// Byte buffers for copies of the engine's output messages: taken by the audio thread in
// ring order and given back by the worker in the same order.
class OutputBytes
{
public:
    // The buffer is allocated once here, so that Take never has to allocate on the audio thread.
    explicit OutputBytes(size_t capacity) : mBytes(new uint8_t[capacity]), mCapacity(capacity) {}

    // Room for `size` bytes in one piece; null when there is none. `end` is what the worker
    // gives back once it is done with the bytes.
    uint8_t* Take(size_t size, uint64_t& end) noexcept
    {
        // Rounding up to a multiple of 8 keeps every offset a multiple of 8: a size of 10 takes 16
        // bytes, a size of 0 takes none and still yields a non-null pointer.
        size_t const rounded = (size + 7) & ~size_t(7);
        if (rounded > mCapacity)
            return nullptr;
        // Head and tail are running totals that are never wrapped; only the offset is taken modulo
        // the capacity. Head minus tail is therefore the number of bytes in use, and a full buffer
        // cannot be mistaken for an empty one.
        uint64_t head = mHead;
        uint64_t const tail = mTail.load(std::memory_order_acquire);
        size_t offset = static_cast<size_t>(head % mCapacity);
        // A piece must not be split across the end of the buffer. With a capacity of 64 and head
        // at 56, a request for 16 moves head to 64 and starts at offset 0; it then succeeds only
        // if tail has reached 16, since 64 + 16 - 16 is just 64.
        if (offset + rounded > mCapacity)
        {
            head += mCapacity - offset; // skip the end of the buffer
            offset = 0;
        }
        // mHead has not been touched yet, so a refused request leaves the buffer as it was,
        // skipped end included.
        if (head + rounded - tail > mCapacity)
            return nullptr;
        mHead = head + rounded;
        end = mHead;
        return mBytes.get() + offset;
    }

    // The release pairs with the acquire in Take: the worker's reads of the bytes are finished
    // before the audio thread can see the space as free. The tail is an absolute position, so
    // giving back one end also frees the skipped bytes before it.
    void GiveBack(uint64_t end) noexcept { mTail.store(end, std::memory_order_release); }

private:
    std::unique_ptr<uint8_t[]> mBytes;
    size_t mCapacity;
    uint64_t mHead = 0;            // audio thread only
    // The worker's position: everything before it may be overwritten by Take.
    std::atomic<uint64_t> mTail{0}; // written by the worker
};

// An engine message on its way to the worker. The packet's data points into the slot's
// OutputBytes, not to memory from RTAlloc, so it must be returned with GiveBack and mEnd and never
// passed to RTFree.
struct OutputMessage
{
    MessagePacket mPacket;
    uint64_t mEnd;
};

MessagePacket const kEmptyMessage{kUnbound, 0, nullptr};
ParameterPacket const kEmptyParam{kUnbound, 0, 0.0f};

// The descriptor of an id without a record when there is none (audio thread).
ParameterDescriptor const& QuietDescriptor(ParameterDescriptors const& params, uint32_t id)
{
    // Internal ids are turned into an index of their own table, while the other ids index the
    // host-visible table directly. Both are checked against the table's size, and an id past the
    // end gets the empty descriptor, which callers recognise by its empty name.
    if (InternalParamIds::IsInternalParam(id))
    {
        uint32_t const index = InternalParamIds::InternalIndex(id);
        return index < params.InternalParamCount() ? params.InternalParamDescriptors()[index] : params.EmptyDescriptor();
    }
    return id < params.VstParamCount() ? params.VstParamDescriptors()[id] : params.EmptyDescriptor();
}
}  // namespace

// Everything that belongs to one engine. The rings are the crossing points between threads; the
// plain arrays are what the block record points at and are touched by the audio thread only. The
// pending lists belong to whoever holds mProducerMutex.
struct ProcessDataManager::Slot
{
    explicit Slot(size_t outputBytes) : mOutputBytes(outputBytes)
    {
        for (ParameterPacket& p : mParamChanges)
            p = kEmptyParam;
        for (ParameterPacket& p : mCarried)
            p = kEmptyParam;
        for (MessagePacket& m : mMessagesIn)
            m = kEmptyMessage;
        for (MessagePacket& m : mMessagesOut)
            m = kEmptyMessage;
        std::memset(mMidiIn, 0, sizeof(mMidiIn));
        std::memset(mMidiOut, 0, sizeof(mMidiOut));
    }

    // Filled by host threads, or by the worker moving pending values, under mProducerMutex;
    // emptied by the audio thread. The message ring below works the same way.
    lockfree::spsc_queue<ParameterPacket, lockfree::capacity<kParamInputCapacity>> mParamInputQueue;
    lockfree::spsc_queue<MessagePacket, lockfree::capacity<kMessageInputCapacity>> mMessageInputQueue;
    // Input messages whose block is over, on their way from the audio thread to the worker, which
    // frees their buffers.
    lockfree::spsc_queue<MessagePacket, lockfree::capacity<kUsedMessageCapacity>> mUsedMessageQueue;
    // This ring and the next run from the audio thread to the worker.
    lockfree::spsc_queue<OutputMessage, lockfree::capacity<kMessageOutputCapacity>> mMessageOutputQueue;
    lockfree::spsc_queue<ParameterPacket, lockfree::capacity<kParamOutputCapacity>> mParamOutputQueue;
    ParameterPacket mParamChanges[kParamInputCapacity];
    MessagePacket mMessagesIn[kMessageInputCapacity];
    MessagePacket mMessagesOut[kMessageOutputCapacity];
    MIDIPacket mMidiIn[kMidiInputCapacity];
    MIDIPacket mMidiOut[kMidiOutputCapacity];
    // Host changes of empty blocks, for the next block (audio thread only).
    ParameterPacket mCarried[kParamInputCapacity];
    // The number of valid entries at the front of mCarried, oldest first. It stays above 0 after a
    // block if not all of them fitted.
    uint32_t mNbCarried = 0;
    OutputBytes mOutputBytes;
    // Host-thread side, under the producer lock: values that found their input ring full, the
    // latest per engine parameter, moved onto the ring as the audio thread makes room.
    std::vector<ParameterPacket> mPendingParams;
    // Maps an engine index to its position in the pending list, so both must change together. The
    // message pair below follows the same rule.
    std::unordered_map<uint32_t, size_t> mPendingParamAt;
    std::vector<MessagePacket> mPendingMessages;
    std::unordered_map<uint32_t, size_t> mPendingMessageAt;
};

namespace
{
// Moves the oldest pending entries onto the ring while it has room, keeping their order.
template <class Ring, class Packet>
void MovePendingOnto(Ring& ring, std::vector<Packet>& pending, std::unordered_map<uint32_t, size_t>& at)
{
    if (pending.empty())
        return;
    size_t moved = 0;
    // Push fails when the ring is full, which ends the move; the entry that failed stays first in
    // the pending list.
    while (moved < pending.size() && ring.push(pending[moved]))
        ++moved;
    if (moved == 0)
        return;
    // Erasing from the front shifts the remaining entries, so the positions are rebuilt. With
    // pending indexes 7, 3, 9 and room for two, 9 is left and its position changes from 2 to 0.
    pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(moved));
    at.clear();
    for (size_t i = 0; i < pending.size(); ++i)
        at[pending[i].mIndex] = i;
}

// Keeps a value for later: it replaces a pending value of the same engine parameter (whose
// buffer, for a message, is handed back), else it queues behind the others.
template <class Packet, class Release>
void KeepPending(std::vector<Packet>& pending, std::unordered_map<uint32_t, size_t>& at, Packet const& packet,
                 Release release)
{
    // At most one entry per engine index is kept, so the list cannot grow past the number of
    // different parameters. With 7 = 0.1 and 3 = 0.5 pending, a new 7 = 0.9 takes the first place
    // over and 3 stays second.
    auto const found = at.find(packet.mIndex);
    if (found != at.end())
    {
        // The old packet is released before it is overwritten, because its buffer pointer would be
        // lost afterwards.
        release(pending[found->second]);
        pending[found->second] = packet;
        return;
    }
    at.emplace(packet.mIndex, pending.size());
    pending.push_back(packet);
}
}  // namespace

// The caller must hold mProducerMutex: it guards the pending lists and makes the caller the only
// producer of the two input rings.
void ProcessDataManager::MovePending(Slot& slot)
{
    MovePendingOnto(slot.mParamInputQueue, slot.mPendingParams, slot.mPendingParamAt);
    MovePendingOnto(slot.mMessageInputQueue, slot.mPendingMessages, slot.mPendingMessageAt);
}

// Shared state of the three kinds of thread. All slots are built up front, so the audio thread
// finds its slot by index without allocating.
struct ProcessDataManager::Storage
{
    // Each slot gets a byte buffer of the full given size; it is not divided among them.
    explicit Storage(size_t outputBytes)
    {
        for (auto& slot : mSlots)
            slot.reset(new Slot(outputBytes));
    }
    std::unique_ptr<Slot> mSlots[kSlotCount];
    // Totals since construction, written by the audio thread alone (no read-modify-write
    // needed), and the totals the worker has reported.
    std::atomic<uint64_t> mCounts[static_cast<size_t>(BlockEvent::kCount)] = {};
    // The detail value of the latest occurrence of each event, such as a parameter id or a count;
    // the earlier ones are overwritten.
    std::atomic<uint32_t> mDetails[static_cast<size_t>(BlockEvent::kCount)] = {};
    std::atomic<uint64_t> mReported[static_cast<size_t>(BlockEvent::kCount)] = {};
};

// The storage is created before the thread starts because the first pass uses it at once. Passes
// may run before SetUp; ServeSlot then has no processor and discards what it pops from the output
// rings.
ProcessDataManager::ProcessDataManager(size_t outputBytes) : mStorage(new Storage(outputBytes))
{
    mWorker = std::thread([this] { RunWorkingThread(); });
}

// Stops the worker first and frees buffers afterwards, when no other thread may be using the
// object. The join waits for a running pass to end, since the stop flag is read only between
// passes.
ProcessDataManager::~ProcessDataManager()
{
    VLOG_DEBUG("exit", "In : ", WRAPPER_LOCATION("~ProcessDataManager"));
    {
        // The flag is set under the mutex so that it cannot change between the worker's test of
        // its condition and its going to sleep; otherwise the notification could be missed and the
        // join would last until the wait times out.
        std::lock_guard<std::mutex> lock(mWakeMutex);
        mStop.store(true, std::memory_order_release);
    }
    mWake.notify_all();
    if (mWorker.joinable())
        mWorker.join();
    // Input message buffers lie in these three places between blocks. Output messages need no
    // freeing, as their bytes are part of the slot. Messages taken by a block reach the used ring
    // only in TearDownVelmaraProcessData, so each block must have been torn down by now.
    for (auto& slot : mStorage->mSlots)
    {
        MessagePacket message;
        while (slot->mMessageInputQueue.pop(message))
            RTFree(message.mData);
        while (slot->mUsedMessageQueue.pop(message))
            RTFree(message.mData);
        for (MessagePacket const& pending : slot->mPendingMessages)
            RTFree(pending.mData);
    }
    VLOG_DEBUG("exit", "Out : ", WRAPPER_LOCATION("~ProcessDataManager"));
}

// The pointer is stored before the flag, so a thread that acquires the flag as set also finds the
// pointer. A second call is logged but still replaces the processor; null detaches it. The
// processor is not owned.
void ProcessDataManager::SetUp(IBlockExchangeProcessor* processor)
{
    if (mProcessor.load(std::memory_order_acquire))
        VLOG_ERROR("internal", "second call to this function processDataManager::SetUp should not happen");
    mProcessor.store(processor, std::memory_order_release);
    mSetUp.store(processor != nullptr, std::memory_order_release);
}

void ProcessDataManager::Count(BlockEvent event, uint32_t detail) noexcept
{
    CountMany(event, 1, detail);
}

// Runs on the audio thread, where it replaces logging: one addition and two relaxed stores,
// without lock or allocation. Load plus store is enough only because a single thread writes; a
// second writer could lose counts.
void ProcessDataManager::CountMany(BlockEvent event, uint32_t count, uint32_t detail) noexcept
{
    if (count == 0)
        return;
    size_t const index = static_cast<size_t>(event);
    std::atomic<uint64_t>& total = mStorage->mCounts[index];
    total.store(total.load(std::memory_order_relaxed) + count, std::memory_order_relaxed);
    mStorage->mDetails[index].store(detail, std::memory_order_relaxed);
}

uint64_t ProcessDataManager::TotalCount(BlockEvent event) const
{
    return mStorage->mCounts[static_cast<size_t>(event)].load(std::memory_order_relaxed);
}

// The serve lock keeps the reported total from moving between the two loads. Without it, a total
// read as 5 could meet a reported total already raised to 8, and the unsigned difference would
// wrap to a huge number.
uint32_t ProcessDataManager::PendingCount(BlockEvent event) const
{
    size_t const index = static_cast<size_t>(event);
    std::lock_guard<std::mutex> lock(mServeMutex);
    return static_cast<uint32_t>(mStorage->mCounts[index].load(std::memory_order_relaxed) -
                                 mStorage->mReported[index].load(std::memory_order_relaxed));
}

// Called with mServeMutex held. The difference between the totals gives the new occurrences: a
// total of 12 with 9 already reported is logged as 3 times in a single record.
void ProcessDataManager::ReportCounts()
{
    for (size_t i = 0; i < static_cast<size_t>(BlockEvent::kCount); ++i)
    {
        uint64_t const total = mStorage->mCounts[i].load(std::memory_order_relaxed);
        uint64_t const count = total - mStorage->mReported[i].load(std::memory_order_relaxed);
        if (count == 0)
            continue;
        // Stores the total read above rather than reading it again, so events counted in the
        // meantime are left for the next pass.
        mStorage->mReported[i].store(total, std::memory_order_relaxed);
        EventText const& text = kEventTexts[i];
        uint32_t const detail = mStorage->mDetails[i].load(std::memory_order_relaxed);
        if (text.mDetail)
            VLOG(text.mCategory, text.mLevel, text.mText, " (", count, " times, last ", text.mDetail, " ", detail, ")");
        else
            VLOG(text.mCategory, text.mLevel, text.mText, " (", count, " times)");
    }
}

// ---- audio thread ----

void ProcessDataManager::AddHostChanges(Steinberg::Vst::IParameterChanges* changes, Slot& slot, int processorId,
                                        PlugInsManager const& manager, bool carry, bool& result) noexcept
{
    // Shared by normal and empty blocks: every readable value is offered to the processor, and
    // those bound to this engine are also appended as packets. A null list adds nothing. The
    // result is only ever set to false here, so the caller must start it as true.
    Steinberg::int32 const count = changes ? changes->getParameterCount() : 0;
    if (count <= 0)
        return;
    ParameterDescriptors const& params = *CSingleton<ParameterDescriptors>::getInstance();
    PlugInHandler const* handler = manager.GetHandler(processorId);
    bool const engine = handler && handler->IsInitialized();
    IBlockExchangeProcessor* processor = IsSetUp() ? mProcessor.load(std::memory_order_acquire) : nullptr;
    // An empty block appends to the carried packets, a normal one to the block's array behind what
    // SetUpVelmaraProcessData has already put there. The count is kept locally and written back
    // after the loop.
    ParameterPacket* target = carry ? slot.mCarried : slot.mParamChanges;
    uint32_t used = carry ? slot.mNbCarried : mBlockParamCount;
    for (Steinberg::int32 i = 0; i < count; ++i)
    {
        Steinberg::Vst::IParamValueQueue* queue = changes->getParameterData(i);
        if (!queue)
            continue;
        Steinberg::int32 const points = queue->getPointCount();
        if (points <= 0)
            continue;
        uint32_t const id = queue->getParameterId();
        ParameterDescriptor const& descriptor = QuietDescriptor(params, id);
        // The empty name marks an unknown id. The parameter is skipped as a whole, but the
        // remaining ones are still handled.
        if (descriptor.mName.empty())
        {
            Count(BlockEvent::kParamUnknown, id);
            result = false;
            continue;
        }
        // The host's values are stored whether or not they go to this engine. Without an
        // engine the binding is not read at all: another instance may be writing it.
        bool const ours = engine && descriptor.mProcessorId == processorId;
        bool const toEngine = ours && descriptor.mProcessorParamIndex != kUnbound;
        // This parameter should reach the engine but has no engine index. It is counted and makes
        // the result false, yet its value is still stored with the processor below.
        if (ours && !toEngine && (descriptor.mFlags & kTransmittedToProcessor))
        {
            Count(BlockEvent::kParamNotConnected, id);
            result = false;
        }
        // What is the same for every point: where the value is stored, the engine's side.
        std::atomic<float>* cell = nullptr;
        // Looked up once per parameter, not per point. If the call returns true without giving a
        // cell, the value is not stored at all; only a false result leads to SetVstValue.
        bool const direct = processor && processor->FindAudioThreadValueCell(id, cell);
        PacketError error = PacketError::kNone;
        ParamInfo const* info = toEngine ? handler->FindParamInfo(descriptor, error) : nullptr;
        bool const scaled = descriptor.mDiscrete; // a continuous value goes to the engine as it is
        uint32_t const engineIndex = descriptor.mProcessorParamIndex;
        for (Steinberg::int32 p = 0; p < points; ++p)
        {
            Steinberg::int32 offset = 0;
            Steinberg::Vst::ParamValue value = 0.0;
            // One unreadable point is counted and skipped without making the result false.
            if (queue->getPoint(p, offset, value) != Steinberg::kResultOk)
            {
                Count(BlockEvent::kParamReadError, id);
                continue;
            }
            // Points are stored in turn, so after the loop the processor holds the last one, while
            // the engine receives each as a packet with its own offset.
            float const normalised = static_cast<float>(value);
            if (cell)
                cell->store(normalised, std::memory_order_relaxed);
            else if (processor && !direct)
                processor->SetVstValue(id, normalised, kControllerIdAudioThread);
            if (!toEngine)
                continue;
            // Reached only after the value has been stored, so an overflow costs the engine a
            // change but the processor still knows the value.
            if (used >= kParamInputCapacity)
            {
                Count(carry ? BlockEvent::kCarryOverflow : BlockEvent::kParamOverflow, id);
                continue;
            }
            if (!info)
            {
                Count(BlockEvent::kPacketFailed, id);
                continue;
            }
            float engineValue = normalised;
            if (scaled)
            {
                engineValue = PlugInHandler::EngineValue(descriptor, *info, normalised, error);
                if (error == PacketError::kNotMapped)
                    Count(BlockEvent::kPacketNotMapped, id);
            }
            // A carried change gets offset 0, the start of the block that will finally take it; in
            // a normal block an offset of 128 stays 128.
            target[used++] = ParameterPacket{engineIndex, carry ? 0 : offset, engineValue};
        }
    }
    (carry ? slot.mNbCarried : mBlockParamCount) = used;
}

// For blocks without samples. The processor receives the values at once; only the engine's packets
// wait in mCarried until the next SetUpVelmaraProcessData on this slot.
bool ProcessDataManager::CarryParameterChanges(Steinberg::Vst::ProcessData& host, int const& processorId,
                                               PlugInsManager const& manager) noexcept
{
    if (processorId < 0 || processorId >= kSlotCount)
    {
        Count(BlockEvent::kBadProcessorId, static_cast<uint32_t>(processorId));
        return false;
    }
    bool result = true;
    AddHostChanges(host.inputParameterChanges, *mStorage->mSlots[processorId], processorId, manager, true, result);
    return result;
}

// Turns one host event into a three-byte MIDI packet. False means the event was counted under its
// reason and the packet must not be used; the caller then reuses its place for the next event.
inline bool ProcessDataManager::ConvertEvent(Steinberg::Vst::Event const& event, MIDIPacket& packet) noexcept
{
    using Steinberg::Vst::Event;
    auto inRange = [](float value) { return value >= 0.0f && value <= 1.0f; }; // false for NaN
    // A channel-voice message of a channel, a key and a 0..1 value; false (packet untouched)
    // when one of them is out of range.
    auto channelVoice = [&packet, &inRange](uint8_t status, int channel, int pitch, float value) {
        // The range check also keeps the combined status byte valid: a channel above 15 would
        // spill into the message type. Channel 2 with status 0x90 gives 0x92, and a value of 0.5
        // becomes 63, as 63.5 is cut off.
        if (channel < 0 || channel > 15 || pitch < 0 || pitch > 127 || !inRange(value))
            return false;
        packet.mStatus = static_cast<uint8_t>(status | channel);
        packet.mData1 = static_cast<uint8_t>(pitch);
        packet.mData2 = static_cast<uint8_t>(value * 127.0f);
        return true;
    };
    // Offset and length are written before the checks, so even a refused event changes these two
    // fields.
    packet.mSampleOffset = event.sampleOffset;
    packet.mLength = 3;
    switch (event.type)
    {
    case Event::kNoteOnEvent:
        if (!channelVoice(0x90, event.noteOn.channel, event.noteOn.pitch, event.noteOn.velocity))
            break;
        // Notes are only tallied here; the caller adds the tally to the totals once per block.
        ++mBlockNotesOn;
        mBlockLastNote = packet.mData1;
        return true;
    case Event::kNoteOffEvent:
        if (!channelVoice(0x80, event.noteOff.channel, event.noteOff.pitch, event.noteOff.velocity))
            break;
        ++mBlockNotesOff;
        mBlockLastNoteOff = packet.mData1;
        return true;
    case Event::kDataEvent:
        // Among raw data events, only complete three-byte control changes are passed on. Their two
        // data bytes must have the top bit clear, as MIDI requires; otherwise the event counts as
        // out of range.
        if (event.data.size == 3 && event.data.bytes && event.data.bytes[0] >= 0xB0 && event.data.bytes[0] <= 0xBF)
        {
            if (event.data.bytes[1] > 0x7F || event.data.bytes[2] > 0x7F)
                break;
            packet.mStatus = event.data.bytes[0];
            packet.mData1 = event.data.bytes[1];
            packet.mData2 = event.data.bytes[2];
            return true;
        }
        Count(BlockEvent::kDataEventNotImplemented, event.data.size);
        return false;
    case Event::kPolyPressureEvent:
        if (!channelVoice(0xA0, event.polyPressure.channel, event.polyPressure.pitch, event.polyPressure.pressure))
            break;
        return true;
    default:
        Count(BlockEvent::kEventNotHandled, event.type);
        return false;
    }
    // Reached by the cases that leave the switch with break, which are the events of a handled
    // type with a value out of range.
    Count(BlockEvent::kEventOutOfRange, event.type);
    return false;
}

bool ProcessDataManager::SteinbergToVelmaraMIDIPacket(Steinberg::Vst::Event const& event, MIDIPacket& packet) noexcept
{
    return ConvertEvent(event, packet);
}

// Fills the record for one engine block. False for a bad processor id leaves the record untouched;
// false for a faulty parameter still leaves a filled record. Messages taken here must be returned
// through TearDownVelmaraProcessData.
bool ProcessDataManager::SetUpVelmaraProcessData(Steinberg::Vst::ProcessData& host, ProcessData& record,
                                                 int const& processorId, PlugInsManager const& manager) noexcept
{
    // The block goes on without a processor: the engine gets its changes, but nothing is stored on
    // the processor's side.
    if (!IsSetUp())
        Count(BlockEvent::kSetupMissing);
    if (processorId < 0 || processorId >= kSlotCount)
    {
        Count(BlockEvent::kBadProcessorId, static_cast<uint32_t>(processorId));
        return false;
    }
    Slot& slot = *mStorage->mSlots[processorId];
    record.mNbMidiIn = 0;
    record.mNbMidiOut = 0;
    record.mNbParamChangesIn = 0;
    record.mNbParamChangesOut = 0;
    record.mNbMessagesOut = 0;
    record.mNbMessagesIn = 0;

    // Audio.
    if (host.numOutputs <= 0 || !host.outputs)
    {
        Count(BlockEvent::kNoOutputBus);
        record.mNbOutputs = 0;
    }
    else
    {
        record.mNbSamples = host.numSamples;
        record.mNbInputs = host.numInputs > 0 && host.inputs ? static_cast<uint32_t>(host.inputs[0].numChannels) : 0;
        Steinberg::Vst::AudioBusBuffers const& bus = host.outputs[0];
        // Accepts one or two 32-bit channels on the first output bus. The pointers are copied, so
        // the engine writes straight into the host's buffers; the record's mOutputs array must
        // have room for two. In other cases the output count is 0.
        if ((bus.numChannels == 1 || bus.numChannels == 2) && bus.channelBuffers32 && record.mOutputs)
        {
            record.mNbOutputs = static_cast<uint32_t>(bus.numChannels);
            for (Steinberg::int32 c = 0; c < bus.numChannels; ++c)
                record.mOutputs[c] = bus.channelBuffers32[c];
        }
        else
        {
            Count(BlockEvent::kChannelsNotSupported, static_cast<uint32_t>(bus.numChannels));
            record.mNbOutputs = 0;
        }
    }

    // The record borrows the slot's arrays, which the next block on the same slot overwrites.
    record.mParamChangesIn = slot.mParamChanges;
    record.mMessagesIn = slot.mMessagesIn;
    record.mMidiOut = slot.mMidiOut;
    record.mMessagesOut = slot.mMessagesOut;

    // Queued data messages, no more than the used-message ring can take back after the block.
    size_t const room = slot.mUsedMessageQueue.write_available();
    // The audio thread must not free memory, so each buffer needs a sure place on the used ring.
    // Only this thread fills that ring and the worker can only empty it, so the room measured here
    // still exists at tear-down. With 3 places free, at most 3 messages are taken and the others
    // wait.
    size_t const messageLimit = room < kMessageInputCapacity ? room : kMessageInputCapacity;
    while (record.mNbMessagesIn < messageLimit && slot.mMessageInputQueue.pop(slot.mMessagesIn[record.mNbMessagesIn]))
        ++record.mNbMessagesIn;

    // Queued values, then the changes kept from empty blocks, then this block's.
    mBlockParamCount = 0;
    while (mBlockParamCount < kParamInputCapacity && slot.mParamInputQueue.pop(slot.mParamChanges[mBlockParamCount]))
        ++mBlockParamCount;
    uint32_t carried = 0;
    while (carried < slot.mNbCarried && mBlockParamCount < kParamInputCapacity)
        slot.mParamChanges[mBlockParamCount++] = slot.mCarried[carried++];
    // If the array has 2 places left and 5 changes are carried, 2 go out and the other 3 move to
    // the front. The ranges may overlap, hence memmove, and the length needs the old count, so the
    // subtraction comes after.
    if (carried < slot.mNbCarried)
    {
        // What did not fit waits for the next block.
        std::memmove(slot.mCarried, slot.mCarried + carried, (slot.mNbCarried - carried) * sizeof(ParameterPacket));
    }
    slot.mNbCarried -= carried;
    bool result = true;
    AddHostChanges(host.inputParameterChanges, slot, processorId, manager, false, result);
    record.mNbParamChangesIn = mBlockParamCount;

    // Events.
    if (host.inputEvents)
    {
        mBlockNotesOn = 0;
        mBlockNotesOff = 0;
        record.mMidiIn = slot.mMidiIn;
        Steinberg::int32 count = host.inputEvents->getEventCount();
        // The first kMidiInputCapacity events are kept and the rest ignored; the detail records
        // how many the host offered.
        if (count > static_cast<Steinberg::int32>(kMidiInputCapacity))
        {
            Count(BlockEvent::kMidiOverflow, static_cast<uint32_t>(count));
            count = static_cast<Steinberg::int32>(kMidiInputCapacity);
        }
        for (Steinberg::int32 i = 0; i < count; ++i)
        {
            Steinberg::Vst::Event event{};
            if (host.inputEvents->getEvent(i, event) != Steinberg::kResultOk)
            {
                Count(BlockEvent::kEventReadError, static_cast<uint32_t>(i));
                continue;
            }
            // The count grows only on success, so the packets in the array have no gaps.
            if (ConvertEvent(event, slot.mMidiIn[record.mNbMidiIn]))
                ++record.mNbMidiIn;
        }
        // One addition per block with the last pitch as detail; a block without notes adds
        // nothing.
        CountMany(BlockEvent::kNoteOn, mBlockNotesOn, mBlockLastNote);
        CountMany(BlockEvent::kNoteOff, mBlockNotesOff, mBlockLastNoteOff);
        mBlockNotesOn = 0;
        mBlockNotesOff = 0;
    }
    return result;
}

// Ends the block that SetUpVelmaraProcessData began and must run on the same thread, being the
// producer of the rings it fills. Each count in the record is set to 0 once handled, so a repeated
// call passes nothing on twice.
bool ProcessDataManager::TearDownVelmaraProcessData(ProcessData& record, int const& processorId) noexcept
{
    if (processorId < 0 || processorId >= kSlotCount)
    {
        Count(BlockEvent::kBadProcessorId, static_cast<uint32_t>(processorId));
        return false;
    }
    Slot& slot = *mStorage->mSlots[processorId];

    uint32_t messages = record.mNbMessagesOut;
    if (messages > kMessageOutputCapacity)
    {
        Count(BlockEvent::kOutputMessageOverflow, messages);
        messages = kMessageOutputCapacity;
    }
    for (uint32_t i = 0; record.mMessagesOut && i < messages; ++i)
    {
        MessagePacket const& message = record.mMessagesOut[i];
        uint64_t end = 0;
        uint8_t* copy = nullptr;
        // A message without data is acceptable only if its size is 0.
        bool const readable = message.mData || message.mSize == 0;
        // Ring room is checked before the bytes are taken, because Take cannot be undone. The push
        // further down then cannot fail, as only this thread adds to the ring.
        if (readable && slot.mMessageOutputQueue.write_available() > 0)
            copy = slot.mOutputBytes.Take(static_cast<size_t>(message.mSize), end);
        if (!copy)
        {
            Count(BlockEvent::kOutputMessageDropped, message.mIndex);
            continue;
        }
        // The bytes are copied because the worker reads them later, when the engine may already
        // have reused its own. The test avoids a memcpy from a null pointer for an empty message.
        if (message.mSize)
            std::memcpy(copy, message.mData, static_cast<size_t>(message.mSize));
        slot.mMessageOutputQueue.push(OutputMessage{MessagePacket{message.mIndex, message.mSize, copy}, end});
    }
    record.mNbMessagesOut = 0;

    if (record.mParamChangesOut)
    {
        uint32_t changes = record.mNbParamChangesOut;
        if (changes > kParamOutputCapacity)
        {
            Count(BlockEvent::kOutputParamOverflow, changes);
            changes = kParamOutputCapacity;
        }
        for (uint32_t i = 0; i < changes; ++i)
            if (!slot.mParamOutputQueue.push(record.mParamChangesOut[i]))
                Count(BlockEvent::kOutputParamDropped, record.mParamChangesOut[i].mIndex);
    }
    record.mNbParamChangesOut = 0;

    // Room was kept for these when they were taken.
    for (uint32_t i = 0; record.mMessagesIn && i < record.mNbMessagesIn; ++i)
    {
        // Ownership of the buffer passes to the worker here. Clearing the entry keeps a pointer
        // that is about to be freed out of the slot's array.
        slot.mUsedMessageQueue.push(record.mMessagesIn[i]);
        record.mMessagesIn[i] = kEmptyMessage;
    }
    record.mNbMessagesIn = 0;
    return true;
}

// Sends one parameter change to the worker outside of a block record. It feeds the same
// single-producer ring as TearDownVelmaraProcessData, so both must be called from the same thread.
// With a full ring the packet is dropped and counted.
void ProcessDataManager::AddParameterPacketOnOutputQueue(ParameterPacket const& packet, int const& processorId) noexcept
{
    if (processorId < 0 || processorId >= kSlotCount)
    {
        Count(BlockEvent::kBadProcessorId, static_cast<uint32_t>(processorId));
        return;
    }
    if (!mStorage->mSlots[processorId]->mParamOutputQueue.push(packet))
        Count(BlockEvent::kOutputParamDropped, packet.mIndex);
}

// ---- host threads ----

bool ProcessDataManager::PushParamDataFromProcessorNotify(unsigned paramId, void const* data, unsigned long size,
                                                          PlugInsManager const& manager)
{
    // A missing SetUp is only logged; the value is still queued, since this path does not use the
    // processor pointer.
    if (!IsSetUp())
        VLOG_ERROR("message", "you need to call setup first to use the base processor ptr");
    ParameterDescriptor const& descriptor = CSingleton<ParameterDescriptors>::getInstance()->GetDescriptor(paramId);
    if (descriptor.mName.empty())
    {
        VLOG_ERROR("internal", "message could not be delivered because descriptor does not exist for param ", paramId);
        return false;
    }
    if (!(descriptor.mFlags & kTransmittedToProcessor))
    {
        VLOG_WARNING("internal", "this message should not be transmitted to the processor for param ", descriptor.mName);
        return false;
    }
    // Returns true although nothing is queued, so the caller does not see a failure.
    if (descriptor.mNoProcessorParam)
    {
        VLOG_INFO("internal", "this message is not handled yet for param ", descriptor.mName);
        return true;
    }
    bool const isFloat = descriptor.mDefaultValue.IsFloat();
    unsigned long const fullSize = descriptor.mDefaultValue.GetDataSize();
    // A float takes exactly its 4 bytes; data up to its size (the rest zero-padded).
    if ((isFloat && size != sizeof(float)) || (!isFloat && size > fullSize) || (size && !data))
    {
        VLOG_ERROR("internal", "message and data size are not coherent for param ", descriptor.mName);
        return false;
    }
    int const processorId = descriptor.mProcessorId;
    if (processorId < 0 || processorId >= kSlotCount)
    {
        VLOG_ERROR("process", "Processor id not defined ", processorId);
        return false;
    }
    Slot& slot = *mStorage->mSlots[processorId];
    // Several host threads may call this, and the worker moves pending values too, while the rings
    // allow one producer. The mutex makes them take turns; the audio thread never takes it.
    std::lock_guard<std::mutex> producer(mProducerMutex);
    // Older values go first. If the whole pending list fits onto the ring, the new value can
    // follow directly below.
    MovePending(slot);
    if (isFloat)
    {
        float value = 0.0f;
        std::memcpy(&value, data, sizeof(float));
        PlugInHandler const* handler = manager.GetHandler(processorId);
        ParameterPacket packet;
        if (!handler || !handler->CreateParameterPacket(descriptor, value, packet))
        {
            VLOG_ERROR("message", "PushParamDataFromProcessorNotify", " CreateParamPacket failed for param ",
                       descriptor.mName);
            return false;
        }
        VLOG_DEBUG("message", " Push on param queue ", descriptor.mName, " = ", packet.mValue);
        // Behind pending values, a value waits too: the ring never overtakes them.
        if (!slot.mPendingParams.empty() || !slot.mParamInputQueue.push(packet))
        {
            VLOG_DEBUG("message", "PushParamDataFromProcessorNotify", " mParamInputQueue full, kept for a later block ",
                       descriptor.mName);
            // A parameter packet owns no memory, so there is nothing to release when it is
            // replaced.
            KeepPending(slot.mPendingParams, slot.mPendingParamAt, packet, [](ParameterPacket const&) {});
        }
        return true;
    }
    // The copy always has the parameter's full size: 5 bytes sent for a 16-byte parameter arrive
    // as 16 with 11 zeros at the end. From here on the buffer belongs to the ring or the pending
    // list.
    void* copy = RTAlloc(fullSize);
    if (!copy)
        return false;
    std::memset(copy, 0, fullSize);
    if (size)
        std::memcpy(copy, data, size);
    VLOG_DEBUG("message", " Push on message queue ", descriptor.mName, " : data ");
    MessagePacket const message{descriptor.mProcessorParamIndex, fullSize, copy};
    // Waits behind older pending messages even if the ring has just gained room, so the order is
    // kept. A message replaced in the list never reached the audio thread, so its buffer can be
    // freed on the spot.
    if (!slot.mPendingMessages.empty() || !slot.mMessageInputQueue.push(message))
    {
        VLOG_DEBUG("message", "PushParamDataFromProcessorNotify", " mMessageInputQueue full, kept for a later block ",
                   descriptor.mName);
        KeepPending(slot.mPendingMessages, slot.mPendingMessageAt, message,
                    [](MessagePacket const& replaced) { RTFree(replaced.mData); });
    }
    return true;
}

// ---- worker ----

bool ProcessDataManager::MapEngineOutput(int slotIndex, uint32_t index, uint32_t& paramId) const
{
    ParameterDescriptors const& params = *CSingleton<ParameterDescriptors>::getInstance();
    // An index that is already an internal id needs no lookup. Any other is looked up as a
    // parameter of this slot's engine and must be bound to an internal parameter; an engine output
    // bound to a host-visible one is refused.
    if (InternalParamIds::IsInternalParam(index))
    {
        VLOG_DEBUG("parameters", "Parameters send on our side (Internal param ",
                   QuietDescriptor(params, index).mName, ":", InternalParamIds::InternalIndex(index), ")");
        paramId = index;
        return true;
    }
    uint32_t id = 0;
    if (!params.FindEngineBinding(slotIndex, index, id))
    {
        VLOG_ERROR("parameters", "Audio Engine parameter not found on processor (ProcessorParamId =", index, ")");
        return false;
    }
    if (!InternalParamIds::IsInternalParam(id))
    {
        VLOG_ERROR("parameters", "Audio Engine cannot send vst parameter to processor (ParamId = ", id, ")");
        return false;
    }
    VLOG_DEBUG("parameters", "Parameters send on audio engine side (id ", index, " Internal param ",
               QuietDescriptor(params, id).mName, ":", InternalParamIds::InternalIndex(id), ")");
    paramId = id;
    return true;
}

// Serves one slot on the worker: refills the input rings, delivers the engine's messages and then
// its parameter changes, and finally frees used input buffers. An exception ends it early, and
// what is still queued waits for the next pass.
void ProcessDataManager::ServeSlot(int slotIndex)
{
    Slot& slot = *mStorage->mSlots[slotIndex];
    {
        std::lock_guard<std::mutex> producer(mProducerMutex);
        // Without this, pending values would stay where they are until a host thread pushed
        // something again. The lock is released before the processor is called, so slow calls do
        // not hold up the host threads.
        MovePending(slot);
    }
    bool const setUp = IsSetUp();
    IBlockExchangeProcessor* processor = setUp ? mProcessor.load(std::memory_order_acquire) : nullptr;

    size_t taken = 0;
    OutputMessage message;
    // The limit ends the loop even if the audio thread keeps adding messages; the rest is served
    // in the next pass.
    while (taken < kMessageOutputCapacity && slot.mMessageOutputQueue.pop(message))
    {
        ++taken;
        uint32_t id = 0;
        try
        {
            if (processor && MapEngineOutput(slotIndex, message.mPacket.mIndex, id))
            {
                unsigned const size = static_cast<unsigned>(message.mPacket.mSize);
                // A value the processor did not store is not sent to the controller either.
                if (processor->SetInternalValue(id, size, message.mPacket.mData, kControllerIdAudioThread))
                    processor->SendInternalParameter(message.mPacket.mData, size, id);
                else
                    VLOG_ERROR("parameters", "engine output refused by the processor, not sent (id ", id, ", size ",
                               size, ")");
            }
        }
        catch (...)
        {
            // The message has already left the ring, so its bytes are given back before the
            // exception goes on; ServeOnce catches it.
            slot.mOutputBytes.GiveBack(message.mEnd);
            throw;
        }
        // Comes after the processor calls because they read straight from the slot's buffer. It
        // also runs for messages that could not be delivered.
        slot.mOutputBytes.GiveBack(message.mEnd);
    }
    if (taken == kMessageOutputCapacity)
        WRAPPER_FAILED_CHECK_TEXT(false, "nb_messages_max != 0", "message",
                                  "too many messages pushed on mMessageOutputQueue by audioengine");

    taken = 0;
    ParameterPacket change;
    while (taken < kParamOutputCapacity && slot.mParamOutputQueue.pop(change))
    {
        ++taken;
        uint32_t id = 0;
        if (!processor || !MapEngineOutput(slotIndex, change.mIndex, id))
            continue;
        unsigned size = 0;
        void const* current = nullptr;
        // The current value is needed for the comparison below; a parameter without one, or one
        // too short to hold a float, is skipped.
        processor->GetInternalParamDataAndSize(id, size, current);
        if (!current)
            continue;
        if (size < sizeof(float))
        {
            VLOG_ERROR("parameters", "engine output skipped: parameter shorter than a float (id ", id, ", size ", size,
                       ")");
            continue;
        }
        float old = 0.0f;
        std::memcpy(&old, current, sizeof(float));
        float const value = change.mValue;
        // An unchanged value is neither stored nor sent: an engine that reports 0.5 in every block
        // causes one message, not one per block. NaN never counts as unchanged.
        if (old == value && !std::isnan(old) && !std::isnan(value))
            continue;
        if (processor->SetInternalValue(id, sizeof(float), &value, kControllerIdAudioThread))
            processor->SendInternalParameter(&value, sizeof(float), id);
    }
    if (taken == kParamOutputCapacity)
        WRAPPER_FAILED_CHECK_TEXT(false, "nb_output_max != 0", "message",
                                  "too many messages pushed on mParamOutputQueue by audioengine");

    MessagePacket used;
    // No limit is needed, as the ring is refilled only with messages the audio thread has taken
    // from the input ring.
    while (slot.mUsedMessageQueue.pop(used))
        RTFree(used.mData);
}

void ProcessDataManager::ServeOnce()
{
    // Keeps passes from overlapping, so each ring has one consumer at a time and the reported
    // totals have one writer.
    std::lock_guard<std::mutex> lock(mServeMutex);
    ReportCounts();
    for (int s = 0; s < kSlotCount; ++s)
    {
        // Each slot has its own try block, so an exception in one does not keep the others from
        // being served.
        try
        {
            ServeSlot(s);
        }
        catch (...)
        {
            VLOG_ERROR("message", "run thread working quit unexpectedly");
        }
    }
    // Raised after the last slot, so a higher number means that a whole pass has ended, even if a
    // slot failed.
    mPasses.fetch_add(1, std::memory_order_acq_rel);
}

// Repeats passes until the destructor sets the stop flag. The audio-thread methods never notify
// it, so an engine output may wait about one period before it is delivered.
void ProcessDataManager::RunWorkingThread()
{
    if (!IsSetUp())
        VLOG_ERROR("message", "you need to call setup first");
    while (!mStop.load(std::memory_order_acquire))
    {
        VLOG_DEBUG("message", "run working thread");
        // A pass that hangs (a value store or the message sending stuck) is reported every
        // second past the limit.
        CLogLock watchdog(kWorkerWatchdogMs, "Locked in ProcessDataManager::RunWorkingThread");
        // The watchdog object lives until the end of the loop body, so the time it measures
        // includes the wait below as well as the pass.
        ServeOnce();
        std::unique_lock<std::mutex> lock(mWakeMutex);
        // Sleeps for one period or until the destructor wakes it; the condition keeps a spurious
        // wake-up from starting a pass early.
        mWake.wait_for(lock, std::chrono::milliseconds(kWorkerPeriodMs),
                       [this] { return mStop.load(std::memory_order_acquire); });
    }
}
}  // namespace WrapperLib
}  // namespace Velmara
