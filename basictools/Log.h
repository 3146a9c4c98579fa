#pragma once
// The category logger of both programs.
//
// Each recording thread copies its finished record into a ring of its own; one writer
// thread drains every ring to standard output every 200 ms. Recording never waits: it
// takes no lock, and a writer that is being stopped leaves the records in the rings for
// the next one. A receiver (CLog::Output) gets every record on the writer thread.
//
// The logger's end (the last processor or controller going away) may come while other
// threads of the process still record. So its object is kept for the whole process:
// ending it stops the writer after a last drain, drops the receiver, gives standard
// output back and closes the output file, but frees nothing that a recording thread
// reads (rings, category tables). A record made by a thread that fetched the logger
// before its end stays in its ring and comes out when the logger is begun again.

#include "Singleton.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

enum class ELogLevel : int
{
    kDebug = 0,
    kInfo = 1,
    kNotice = 2,
    kWarning = 3,
    kError = 4,
    kExcept = 5,
    kAssert = 6
};

extern const char* const DicoLog[7];

namespace Velmara
{
extern const char* const kDefault_Dir;  // "/Library/Velmara/"

// Wall-clock time in microseconds: the time base of the logger and of CTiming.
int64_t NowMicros();
// Replaces the wall clock (tests); nullptr restores the system clock.
using MicrosClock = int64_t (*)();
void SetMicrosClock(MicrosClock clock);
}  // namespace Velmara

// The per-thread rings and the writer thread that drains them.
class CLogBuffers
{
public:
    static constexpr int kSlotCount = 20;
    static constexpr std::size_t kRingSize = 10000;
    static constexpr std::size_t kMaxRecord = kRingSize - 1;

    CLogBuffers();
    ~CLogBuffers();
    CLogBuffers(const CLogBuffers&) = delete;
    CLogBuffers& operator=(const CLogBuffers&) = delete;

    // Starts the writer when none runs, then copies the first min(length, 9999) bytes
    // into the calling thread's ring.
    void WriteDataInBuffer(const char* data, std::size_t length);

    // Starts the writer when none runs. Never waits: while a start or stop is in
    // progress on another thread it returns at once.
    void StartWorkingThread();
    // Stops the writer after a last drain and waits for it; no-op when none runs.
    void StopWorkingThread();
    // Stops the writer as above and starts none until Resume(); records stay in the rings.
    void Suspend();
    void Resume() { mDormant.store(false, std::memory_order_release); }
    bool IsWriterRunning() const { return !mStop.load(std::memory_order_acquire); }

    // Returns once everything recorded before the call has been written out and handed
    // to the receiver. Must not be called from inside a receiver's Print.
    void FlushRings();

    // Ring access without starting the writer, and one drain of every ring on the
    // calling thread; only valid while no writer runs (tests of the rings).
    void WriteToRing(const char* data, std::size_t length);
    void DrainAll();
    std::size_t ReadPosition(int slot) const { return mSlots[slot].read.load(std::memory_order_acquire); }
    std::size_t WritePosition(int slot) const { return mSlots[slot].write.load(std::memory_order_acquire); }
    // The calling thread's slot, or -1 when it has none yet.
    int SlotOfCurrentThread() const;

protected:
    // Called on the draining thread after each drain of all rings.
    void SetAfterDrain(void (*afterDrain)(CLogBuffers*)) { mAfterDrain = afterDrain; }
    const std::string& ModulePath() const { return mModulePath; }

private:
    struct Slot
    {
        std::atomic<std::uintptr_t> owner{0};
        std::atomic<bool> inUse{false};
        std::atomic<std::size_t> read{0};
        std::atomic<std::size_t> write{0};
    };

    int FindSlot();
    void DrainSlot(int index);
    void DrainAndDeliver();
    void RunWriter();
    void StopLocked();

    const uint64_t mId;
    std::string mModulePath;
    std::mutex mLock;              // serialises starting and stopping the writer
    std::atomic<bool> mStop{true};  // true while no writer runs
    std::atomic<bool> mDormant{false};  // set while suspended: no writer is started
    std::future<void> mWriter;
    std::unique_ptr<char[]> mBuffer;  // 20 rings, then the scratch area
    Slot mSlots[kSlotCount];
    void (*mAfterDrain)(CLogBuffers*) = nullptr;

    std::mutex mWakeMutex;  // guards the wake-up and flush counters below
    std::condition_variable mWake;
    std::condition_variable mDrained;
    uint64_t mFlushRequested = 0;
    uint64_t mFlushDone = 0;
};

class CLog : public CSingleton<CLog>, public CLogBuffers
{
public:
    // Receiver of every recorded line. Print runs on the logger's writer thread (or on
    // the thread that flushes or stops it), never on the recording thread.
    class Output
    {
    public:
        virtual void Print(std::string const& text) = 0;
    };

    ~CLog() override;

    // The object outlives its ends (see above): CSingleton calls End() and Begin().
    static constexpr bool kKeptForProcess = true;

    // True when a record in this category and level would be kept. Lock-free.
    bool IsRecorded(const char* category, ELogLevel level) const;

    // The filter of one logging call site with a literal category: it keeps the
    // category's threshold (a copy, never a pointer into a table) until a table is
    // installed by this or a later logger.
    class Site
    {
    public:
        bool IsRecorded(const CLog& log, const char* category, ELogLevel level)
        {
            const uint64_t generation = sGeneration.load(std::memory_order_acquire);
            uint64_t key = mKey.load(std::memory_order_relaxed);
            if ((key >> 8) != generation)
            {
                const ELogLevel* threshold = log.Threshold(category);
                key = (generation << 8) | (threshold ? static_cast<uint64_t>(*threshold) + 1 : 0);
                mKey.store(key, std::memory_order_relaxed);
            }
            const int stored = static_cast<int>(key & 0xFF);  // 0: not configured
            return stored != 0 && static_cast<int>(level) + 1 >= stored;
        }

    private:
        std::atomic<uint64_t> mKey{0};
    };

    template <class... Args>
    void buildLog(const char* category, ELogLevel level, Args&&... args)
    {
        ScratchStream scratch;
        (scratch.stream() << ... << std::forward<Args>(args));
        checkAndRecordLog(category, level, scratch.stream());
    }

    // Records a failed check at "error", drains the output, and throws std::logic_error
    // when the category is configured at "except" or below.
    template <class... Details>
    void cond_assert(bool condition, const char* expression, unsigned line, const char* file,
                     const char* category, Details&&... details)
    {
        if (condition)
            return;
        buildLog(category, ELogLevel::kError, "assert fail  => ", expression, "\nat file : ", file, " +", line,
                 "\n", std::forward<Details>(details)...);
        StopWorkingThread();
        if (ThrowsOnAssert(category))
            throw std::logic_error(expression);
    }

    void checkAndRecordLog(const char* category, ELogLevel level, std::ostringstream& stream);
    std::string getLogMsg(const char* category, ELogLevel level, std::ostringstream& stream);
    void reloadConf(const std::string& path);
    void parseConfFile(const std::string& path);

    // Sets or clears the receiver. Records made before the change are not handed to the
    // new receiver; clearing waits for a Print in progress, and no Print of the old
    // receiver starts afterwards. A receiver's Print must never wait for the thread
    // that clears it.
    void SetOutput(Output* output);

    // Waits until every record made before the call is on standard output and has been
    // handed to the receiver (for tests). No-op when no logger exists. Not to be called
    // from a receiver's Print or concurrently with the logger's destruction.
    static void Flush();

    // The full path of the output file, empty while none is open.
    std::string OutputFilePath() const;

    // A thread's reusable string stream for buildLog (a fresh one when nested).
    class ScratchStream
    {
    public:
        ScratchStream();
        ~ScratchStream();
        ScratchStream(const ScratchStream&) = delete;
        ScratchStream& operator=(const ScratchStream&) = delete;
        std::ostringstream& stream() { return *mStream; }

    private:
        std::ostringstream* mStream;
        std::unique_ptr<std::ostringstream> mOwn;
    };

private:
    friend class CSingleton<CLog>;
    CLog();
    // A new logger's start (new start time, the machine-wide log.conf read again) and its
    // end, both under CSingleton<CLog>::mMutex.
    void Begin();
    void End();

    struct Table;
    struct Pending;

    const Table* CurrentTable() const { return mTable.load(std::memory_order_acquire); }
    void InstallTable(std::unique_ptr<Table> table);
    // The threshold of a configured category, or null.
    const ELogLevel* Threshold(const char* category) const;
    // Counts every table installed by any logger of the process; starts at 1.
    static inline std::atomic<uint64_t> sGeneration{1};
    void ParseLines(std::istream& in, Table& table);
    void OpenOutputFile();
    bool ThrowsOnAssert(const char* category) const;
    void AppendRecord(std::string& out, const char* category, ELogLevel level, std::string_view message) const;
    void QueueForReceiver(const std::string& text);
    static void DeliverPending(CLogBuffers* self);

    std::atomic<int64_t> mStartMicros{0};
    bool mEnded = true;

    // Category table: replaced as a whole; every table stays alive until the process
    // ends (one per distinct configuration), so a look-up never races with a reload.
    std::atomic<const Table*> mTable{nullptr};
    std::vector<std::unique_ptr<Table>> mTables;
    mutable std::mutex mConfMutex;  // serialises reloads and guards the output file fields
    std::string mOutputFileName;
    std::string mOutputFilePath;
    int mOutputFd = -1;
    int mSavedStdout = -1;

    // Receiver hand-off: recording threads push, the draining thread delivers.
    std::mutex mOutputMutex;  // held while a Print runs
    Output* mOutput = nullptr;
    std::atomic<uint64_t> mOutputTag{0};  // 0: no receiver; otherwise the current receiver's tag
    uint64_t mNextTag = 0;
    std::atomic<Pending*> mPending{nullptr};
};

// Logging front: an unconfigured category costs one look-up and no formatting; a
// literal category is looked up once per call site and table.
#define VLOG(category, level, ...)                                               \
    do                                                                           \
    {                                                                            \
        CLog* vlog_logger_ = CSingleton<CLog>::getInstance();                    \
        bool vlog_recorded_;                                                     \
        if (__builtin_constant_p(category))                                      \
        {                                                                        \
            static CLog::Site vlog_site_;                                        \
            vlog_recorded_ = vlog_site_.IsRecorded(*vlog_logger_, (category), (level)); \
        }                                                                        \
        else                                                                     \
            vlog_recorded_ = vlog_logger_->IsRecorded((category), (level));      \
        if (vlog_recorded_)                                                      \
            vlog_logger_->buildLog((category), (level), __VA_ARGS__);            \
    } while (0)

#define VLOG_DEBUG(category, ...) VLOG(category, ELogLevel::kDebug, __VA_ARGS__)
#define VLOG_INFO(category, ...) VLOG(category, ELogLevel::kInfo, __VA_ARGS__)
#define VLOG_NOTICE(category, ...) VLOG(category, ELogLevel::kNotice, __VA_ARGS__)
#define VLOG_WARNING(category, ...) VLOG(category, ELogLevel::kWarning, __VA_ARGS__)
#define VLOG_ERROR(category, ...) VLOG(category, ELogLevel::kError, __VA_ARGS__)

#define COND_ASSERT(condition, category, ...)                                                                 \
    CSingleton<CLog>::getInstance()->cond_assert((condition), #condition, __LINE__, __FILE__, (category), \
                                                 ##__VA_ARGS__)
