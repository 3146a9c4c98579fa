#pragma once
// The block exchange between host threads, the audio thread and a worker thread: lock-free
// single-producer single-consumer rings and fixed per-block arrays for four engine slots.
// Host threads queue values for the engine; the audio thread fills the engine's block
// record from the rings and the host's block and empties it afterwards; the worker hands
// the engine's outputs to the processor every 100 ms.
//
// The audio-thread side allocates nothing, takes no lock, waits for nothing and writes no
// record: what would be a per-event record is counted, and the worker reports the counts.

#include "Params/ControllerId.h"
#include "VelmaraProcessor/IParametersModifier.h"
#include "VelmaraProcessor/IProcessor.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstevents.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

namespace Velmara
{
namespace WrapperLib
{
class PlugInsManager;

// The processor as the block exchange sees it: its value stores and its messages to the
// controller.
class IBlockExchangeProcessor : public IParametersModifier
{
public:
    // Sends one internal value to the controller.
    virtual bool SendInternalParameter(void const* data, unsigned size, unsigned id) = 0;
    // The cell that SetVstValue(id, value, kControllerIdAudioThread) stores into (null when it
    // stores nothing), so the audio thread stores the points of a host parameter without a
    // call for each. False: there is no such cell and the audio thread calls SetVstValue.
    virtual bool FindAudioThreadValueCell(unsigned id, std::atomic<float>*& cell)
    {
        (void)id;
        cell = nullptr;
        return false;
    }

protected:
    ~IBlockExchangeProcessor() = default;
};

// Things the audio thread met, counted there and reported by the worker.
enum class BlockEvent : uint32_t
{
    kSetupMissing,          // a block before SetUp
    kBadProcessorId,        // a slot beyond the four
    kNoOutputBus,           // the host gave no output bus
    kChannelsNotSupported,  // an output bus of neither 1 nor 2 channels
    kParamUnknown,          // a host change of an id without descriptor
    kParamNotConnected,     // a host change of a parameter the engine does not know
    kParamReadError,        // a point that cannot be read
    kParamOverflow,         // no room left for a host change in the block
    kPacketFailed,          // no engine packet for a host change
    kPacketNotMapped,       // a host change without engine value (sent as -1)
    kMidiOverflow,          // more than 1024 host events
    kEventReadError,        // an event that cannot be read
    kNoteOn,
    kNoteOff,
    kDataEventNotImplemented,
    kEventNotHandled,       // an event kind the engine does not take
    kEventOutOfRange,       // channel, pitch or data out of MIDI range: dropped
    kOutputMessageOverflow, // more than 256 engine output messages
    kOutputMessageDropped,  // no room on the ring or in the message buffers
    kOutputParamOverflow,   // more than 256 engine output parameter changes
    kOutputParamDropped,    // no room on the ring
    kCarryOverflow,         // no room to keep the changes of an empty block
    kCount
};

class ProcessDataManager
{
public:
    static constexpr int kSlotCount = 4;
    static constexpr size_t kParamInputCapacity = 16384;
    static constexpr size_t kMessageInputCapacity = 1024;
    static constexpr size_t kUsedMessageCapacity = 1024;
    static constexpr size_t kMessageOutputCapacity = 256;
    static constexpr size_t kParamOutputCapacity = 256;
    static constexpr size_t kMidiInputCapacity = 1024;
    static constexpr size_t kMidiOutputCapacity = 256;
    static constexpr size_t kDefaultOutputBytes = 256 * 1024;
    static constexpr int kWorkerPeriodMs = 100;
    static constexpr int kWorkerWatchdogMs = 2000;

    // Allocates the storage (with `outputBytes` per slot for copies of the engine's output
    // messages) and starts the worker.
    explicit ProcessDataManager(size_t outputBytes = kDefaultOutputBytes);
    ~ProcessDataManager();
    ProcessDataManager(ProcessDataManager const&) = delete;
    ProcessDataManager& operator=(ProcessDataManager const&) = delete;

    // Binds the processor; from then on the worker serves it.
    void SetUp(IBlockExchangeProcessor* processor);
    bool IsSetUp() const { return mSetUp.load(std::memory_order_acquire); }

    // ---- audio thread ----
    bool SetUpVelmaraProcessData(Steinberg::Vst::ProcessData& host, Processor::ProcessData& record,
                                 int const& processorId, PlugInsManager const& manager) noexcept;
    bool TearDownVelmaraProcessData(Processor::ProcessData& record, int const& processorId) noexcept;
    bool SteinbergToVelmaraMIDIPacket(Steinberg::Vst::Event const& event, Processor::MIDIPacket& packet) noexcept;
    void AddParameterPacketOnOutputQueue(Processor::ParameterPacket const& packet, int const& processorId) noexcept;
    // A block without samples: its host changes are stored and kept for the next block.
    bool CarryParameterChanges(Steinberg::Vst::ProcessData& host, int const& processorId,
                               PlugInsManager const& manager) noexcept;

    // ---- host threads ----
    // Queues a value for the engine (a float of 4 bytes, or data up to the parameter's size,
    // zero-padded to it). When the ring is full the value is kept, the latest per parameter,
    // and reaches a later block: the worker and every push move kept values on as room frees.
    bool PushParamDataFromProcessorNotify(unsigned paramId, void const* data, unsigned long size,
                                          PlugInsManager const& manager);

    // ---- worker ----
    void RunWorkingThread();
    // One pass of the worker (also used by tests that drive it themselves).
    void ServeOnce();

    // The count of an event since the last report, and since construction.
    uint32_t PendingCount(BlockEvent event) const;
    uint64_t TotalCount(BlockEvent event) const;
    // Number of passes the worker made (tests).
    uint64_t Passes() const { return mPasses.load(std::memory_order_acquire); }

private:
    struct Slot;
    struct Storage;

    // SteinbergToVelmaraMIDIPacket, inlined in the block's event loop.
    bool ConvertEvent(Steinberg::Vst::Event const& event, Processor::MIDIPacket& packet) noexcept;
    void Count(BlockEvent event, uint32_t detail = 0) noexcept;
    void CountMany(BlockEvent event, uint32_t count, uint32_t detail) noexcept;
    void ReportCounts();
    void ServeSlot(int slotIndex);
    // Moves kept values onto the input rings (host threads and worker, under mProducerMutex).
    void MovePending(Slot& slot);
    bool MapEngineOutput(int slotIndex, uint32_t index, uint32_t& paramId) const;
    void AddHostChanges(Steinberg::Vst::IParameterChanges* changes, Slot& slot, int processorId,
                        PlugInsManager const& manager, bool carry, bool& result) noexcept;

    std::atomic<bool> mSetUp{false};
    std::atomic<IBlockExchangeProcessor*> mProcessor{nullptr};
    std::unique_ptr<Storage> mStorage;
    std::atomic<bool> mStop{false};
    std::mutex mWakeMutex;
    std::condition_variable mWake;
    mutable std::mutex mServeMutex; // one pass at a time (the worker, or a test driving it)
    std::mutex mProducerMutex; // host threads producing on the input rings
    std::atomic<uint64_t> mPasses{0};
    // Audio thread only.
    uint32_t mBlockParamCount = 0;
    uint32_t mBlockNotesOn = 0;
    uint32_t mBlockNotesOff = 0;
    uint32_t mBlockLastNote = 0;
    uint32_t mBlockLastNoteOff = 0;
    std::thread mWorker;
};
}  // namespace WrapperLib
}  // namespace Velmara
