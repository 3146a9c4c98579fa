/*
 * Filters log records by category, writes them into a ring owned by the calling thread, and lets
 * one writer thread empty all rings to stdout, which may be redirected to a file.
 * checkAndRecordLog() tests the threshold, formats the line and stores it; the writer wakes every
 * 200 ms or on request, drains the slots, then hands queued copies to the receiver through the
 * after-drain callback. Reading a configuration builds a new category table and publishes it with
 * one atomic store, so look-ups take no lock. End() stops the writer before it puts stdout back.
 */
#include "Log.h"
#include "PathUtils.h"
#include "StringUtils.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iostream>
#include <set>

// A word's position is its level number: AppendRecord() indexes by level and ParseLines() casts
// the position back, so the order must match ELogLevel.
const char* const DicoLog[7] = {"debug", "info", "notice", "warning", "error", "except", "assert"};
const char* const Velmara::kDefault_Dir = "/Library/Velmara/";

namespace
{
std::atomic<Velmara::MicrosClock> gClock{nullptr};
// Starts at 1 because a tSlotOwnerId of 0 means that the thread has no cached slot.
std::atomic<uint64_t> gNextBuffersId{1};

// The slot of the calling thread in the rings whose id it caches.
thread_local uint64_t tSlotOwnerId = 0;
thread_local int tSlot = -1;

thread_local std::ostringstream tStream;
thread_local bool tStreamBusy = false;
thread_local std::string tRecord;

std::uintptr_t CurrentThreadHandle()
{
    return static_cast<std::uintptr_t>(pthread_self());
}

// One console line, written in one piece.
void Console(std::string line)
{
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

// Pads to `width` but never cuts: a longer text pushes the following columns to the right.
void AppendPadded(std::string& out, std::string_view text, std::size_t width)
{
    out.append(text);
    if (text.size() < width)
        out.append(width - text.size(), ' ');
}

// Files opened by a logger of this process; a later logger appends to them.
std::mutex gOpenedFilesMutex;
std::set<std::string> gOpenedFiles;

std::string TimeStamp(int64_t micros)
{
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::time_t seconds = static_cast<std::time_t>(micros / 1000000);
    std::tm local{};
    localtime_r(&seconds, &local);
    char day[3];
    std::snprintf(day, sizeof day, "%2d", local.tm_mday);
    // Keeps blanks out of the file name: the fifth of March gives "Mar__5".
    if (day[0] == ' ')
        day[0] = '_';
    char text[64];
    std::snprintf(text, sizeof text, "%d_%s_%s_%02d-%02d-%02d", local.tm_year + 1900, kMonths[local.tm_mon % 12], day,
                  local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}
}  // namespace

int64_t Velmara::NowMicros()
{
    // A null clock selects the system clock, so SetMicrosClock(nullptr) restores it.
    if (MicrosClock clock = gClock.load(std::memory_order_acquire))
        return clock();
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

void Velmara::SetMicrosClock(MicrosClock clock)
{
    gClock.store(clock, std::memory_order_release);
}

// ---------------------------------------------------------------------------------------
// CLogBuffers

CLogBuffers::CLogBuffers()
    : mId(gNextBuffersId.fetch_add(1)),
      mModulePath(Velmara::GetDyLibFullPath()),
      mBuffer(new char[kSlotCount * kRingSize + kRingSize + 1]())
{
}

CLogBuffers::~CLogBuffers()
{
    StopWorkingThread();
}

void CLogBuffers::StartWorkingThread()
{
    // Called for every record, so the usual case of a running writer costs one atomic load.
    if (!mStop.load(std::memory_order_acquire))
        return;
    // Only tries the lock: a recording thread must not wait for one that is stopping the writer.
    // Its record still goes into the ring for a later drain. The flag is read again under the
    // lock, since another thread may have started the writer in between.
    std::unique_lock<std::mutex> lock(mLock, std::try_to_lock);
    if (!lock.owns_lock() || !mStop.load(std::memory_order_acquire) || mDormant.load(std::memory_order_acquire))
        return;
    Console("LOG - START THREAD " + mModulePath);
    // Cleared before the thread starts; otherwise the writer could read the old value and leave
    // after a single drain.
    mStop.store(false, std::memory_order_release);
    try
    {
        mWriter = std::async(std::launch::async, [this] { RunWriter(); });
    }
    catch (...)
    {
        // Without a thread the state returns to stopped, so the next record tries again.
        mStop.store(true, std::memory_order_release);
    }
}

void CLogBuffers::StopWorkingThread()
{
    if (mStop.load(std::memory_order_acquire))
        return;
    Console("LOG - STOP THREAD asked " + mModulePath);
    {
        std::lock_guard<std::mutex> lock(mLock);
        StopLocked();
    }
    Console("LOG FLUSH DONE " + mModulePath);
}

void CLogBuffers::Suspend()
{
    const bool running = !mStop.load(std::memory_order_acquire);
    if (running)
        Console("LOG - STOP THREAD asked " + mModulePath);
    {
        // Under the lock, so that a record racing with this never starts a new writer.
        std::lock_guard<std::mutex> lock(mLock);
        mDormant.store(true, std::memory_order_release);
        StopLocked();
    }
    if (running)
        Console("LOG FLUSH DONE " + mModulePath);
}

void CLogBuffers::StopLocked()
{
    if (mStop.load(std::memory_order_acquire))
        return;
    {
        // The writer tests its wait condition under this mutex. Setting the flag under it as well
        // means the wake-up cannot fall between that test and the wait and be lost.
        std::lock_guard<std::mutex> wake(mWakeMutex);
        mStop.store(true, std::memory_order_release);
    }
    mWake.notify_all();
    // Returns after the writer's last drain, so what was in the rings at the stop has been
    // written.
    if (mWriter.valid())
        mWriter.wait();
    mWriter = std::future<void>();
}

void CLogBuffers::FlushRings()
{
    // Held to the end, so the writer can neither be stopped nor started during the flush.
    std::lock_guard<std::mutex> lock(mLock);
    // With no writer the caller drains the rings itself; the lock keeps it the only reader.
    if (mStop.load(std::memory_order_acquire))
    {
        DrainAndDeliver();
        return;
    }
    std::unique_lock<std::mutex> wake(mWakeMutex);
    // Each flush takes a number and waits until the writer reports that number as served.
    const uint64_t request = ++mFlushRequested;
    mWake.notify_all();
    mDrained.wait(wake, [&] { return mFlushDone >= request; });
}

void CLogBuffers::RunWriter()
{
    for (;;)
    {
        // The stop flag is read before the drain, so a stop is always followed by one.
        bool stop;
        uint64_t served;
        {
            std::lock_guard<std::mutex> wake(mWakeMutex);
            stop = mStop.load(std::memory_order_acquire);
            // Read before the drain, so only requests made earlier are marked as served. One that
            // arrives during the drain has a higher number, makes the wait condition below true at
            // once and gets a drain of its own.
            served = mFlushRequested;
        }
        DrainAndDeliver();
        {
            std::lock_guard<std::mutex> wake(mWakeMutex);
            mFlushDone = std::max(mFlushDone, served);
        }
        mDrained.notify_all();
        if (stop)
            return;
        std::unique_lock<std::mutex> wake(mWakeMutex);
        mWake.wait_for(wake, std::chrono::milliseconds(200), [&] {
            return mStop.load(std::memory_order_acquire) || mFlushRequested > mFlushDone;
        });
    }
}

void CLogBuffers::DrainAndDeliver()
{
    for (int i = 0; i < kSlotCount; ++i)
        DrainSlot(i);
    if (mAfterDrain)
        mAfterDrain(this);
}

void CLogBuffers::DrainAll()
{
    for (int i = 0; i < kSlotCount; ++i)
        DrainSlot(i);
}

// Only one thread may drain at a time: all slots share one scratch area, and the read index has no
// other writer.
void CLogBuffers::DrainSlot(int index)
{
    Slot& slot = mSlots[index];
    if (!slot.inUse.load(std::memory_order_acquire))
        return;
    // Acquire pairs with the release in WriteToRing(), so the bytes up to w are visible here.
    const std::size_t w = slot.write.load(std::memory_order_acquire);
    const std::size_t r = slot.read.load(std::memory_order_relaxed);
    if (w == r)
        return;
    const char* ring = mBuffer.get() + static_cast<std::size_t>(index) * kRingSize;
    // The scratch area lies behind the last ring and is one ring long, plus a byte for the closing
    // zero.
    char* scratch = mBuffer.get() + kSlotCount * kRingSize;
    std::size_t length;
    if (w > r)
    {
        length = w - r;
        std::memcpy(scratch, ring + r, length);
    }
    else
    {
        // The text wraps: in a ring of 100 with r = 90 and w = 20, ten bytes come from the end and
        // twenty from the start, 30 in all.
        const std::size_t tail = kRingSize - r;
        std::memcpy(scratch, ring + r, tail);
        std::memcpy(scratch + tail, ring, w);
        length = tail + w;
    }
    scratch[length] = '\0';
    // Released after the copy, so the space can be reused, but before the output, so a slow stdout
    // does not keep the ring full.
    slot.read.store(w, std::memory_order_release);
    std::fwrite(scratch, 1, length, stdout);
    std::fflush(stdout);
}

int CLogBuffers::SlotOfCurrentThread() const
{
    const std::uintptr_t me = CurrentThreadHandle();
    for (int i = 0; i < kSlotCount; ++i)
        if (mSlots[i].inUse.load(std::memory_order_acquire) && mSlots[i].owner.load(std::memory_order_acquire) == me)
            return i;
    return -1;
}

// Finds the caller's ring or claims a free one. The cache is keyed by the object's id rather than
// its address, since a later object may get the same address. A thread whose handle equals the
// owner stored in a slot takes over that slot with its indices.
int CLogBuffers::FindSlot()
{
    if (tSlotOwnerId == mId)
        return tSlot;
    const std::uintptr_t me = CurrentThreadHandle();
    for (int i = 0; i < kSlotCount; ++i)
    {
        Slot& slot = mSlots[i];
        bool inUse = slot.inUse.load(std::memory_order_acquire);
        if (!inUse)
        {
            if (slot.inUse.compare_exchange_strong(inUse, true, std::memory_order_acq_rel))
            {
                slot.owner.store(me, std::memory_order_release);
                tSlotOwnerId = mId;
                tSlot = i;
                return i;
            }
            // Claimed by another thread meanwhile: not ours.
            continue;
        }
        if (slot.owner.load(std::memory_order_acquire) == me)
        {
            tSlotOwnerId = mId;
            tSlot = i;
            return i;
        }
    }
    // All slots belong to other threads. This result is not cached, so the thread searches again
    // at its next record.
    return -1;
}

void CLogBuffers::WriteDataInBuffer(const char* data, std::size_t length)
{
    StartWorkingThread();
    WriteToRing(data, length);
}

void CLogBuffers::WriteToRing(const char* data, std::size_t length)
{
    // Longer records are cut to kMaxRecord bytes, which also drops their newline.
    const std::size_t n = std::min(length, kMaxRecord);
    const int index = FindSlot();
    if (index < 0)
    {
        std::string text = "WARNING : TOO MANY THREADS ARE WORKING TOGETHER- LOG CAN BE CORRUPTED.\n";
        text.append(data, n);
        Console(std::move(text));
        return;
    }
    Slot& slot = mSlots[index];
    // Only the owning thread moves the write index, so it may read it relaxed; the read index
    // comes from the draining thread. In a ring of 100 with w = 40 and r = 50, nine bytes fit and
    // ten are refused, as w would then equal r. With w == r the ring is empty and neither test
    // applies, which holds only while kMaxRecord is below kRingSize.
    const std::size_t w = slot.write.load(std::memory_order_relaxed);
    const std::size_t r = slot.read.load(std::memory_order_acquire);
    // One byte always stays free, so that a full ring never looks empty.
    if ((w < r && w + n >= r) || (r < w && w + n >= r + kRingSize))
    {
        // Unread text is kept; the record goes straight to the output instead.
        std::string text = " [WRITE] Writing too fast, no time to read ! Msg: ";
        text.append(data, n);
        Console(std::move(text));
        return;
    }
    char* ring = mBuffer.get() + static_cast<std::size_t>(index) * kRingSize;
    // The index may come to rest on kRingSize itself. The next record then has `first` at 0 and
    // goes whole to the start of the ring, and DrainSlot() meets a tail of 0 in the same way.
    if (w + n <= kRingSize)
    {
        std::memcpy(ring + w, data, n);
        // Stored after the copy, so the draining thread never sees an index that covers unwritten
        // bytes.
        slot.write.store(w + n, std::memory_order_release);
    }
    else
    {
        const std::size_t first = kRingSize - w;
        std::memcpy(ring + w, data, first);
        std::memcpy(ring, data + first, n - first);
        slot.write.store(n - first, std::memory_order_release);
    }
}

// ---------------------------------------------------------------------------------------
// CLog

namespace
{
// A cheap hash of a category word: its length and its first and last eight bytes.
uint64_t HashCategory(const char* text, std::size_t length)
{
    uint64_t head = 0;
    uint64_t tail = 0;
    // From 8 to 15 bytes the two halves overlap; beyond 16 the middle is left out. Such words can
    // share a hash, so Find() also compares the full text.
    if (length >= 8)
    {
        std::memcpy(&head, text, 8);
        std::memcpy(&tail, text + length - 8, 8);
    }
    else
    {
        for (std::size_t i = 0; i < length; ++i)
            head |= static_cast<uint64_t>(static_cast<unsigned char>(text[i])) << (8 * i);
    }
    uint64_t h = (head ^ 0x9E3779B97F4A7C15ull) * 0xff51afd7ed558ccdull;
    h ^= (tail + length) * 0xc4ceb9fe1a85ec53ull;
    return h ^ (h >> 29);
}
}  // namespace

// The category table: the words in order, and an open-addressing index for look-ups.
struct CLog::Table
{
    // `name` points at a key inside `levels`, whose nodes stay in place; `levels` must not change
    // once Index() has run.
    struct Bucket
    {
        uint64_t hash = 0;
        const std::string* name = nullptr;
        ELogLevel level = ELogLevel::kDebug;
    };
    std::map<std::string, ELogLevel> levels;
    std::vector<Bucket> buckets;
    std::size_t mask = 0;

    void Index()
    {
        std::size_t size = 8;
        // At most half the buckets are filled, so a probe always reaches an empty one and ends.
        // Five levels give 16 buckets; the size stays a power of two so that `mask` can replace a
        // division.
        while (size < levels.size() * 2)
            size *= 2;
        buckets.assign(size, Bucket());
        mask = size - 1;
        for (const auto& [name, level] : levels)
        {
            const uint64_t hash = HashCategory(name.data(), name.size());
            std::size_t i = hash & mask;
            while (buckets[i].name)
                i = (i + 1) & mask;
            buckets[i] = Bucket{hash, &name, level};
        }
    }

    // Null means that the category is not configured, and so not recorded.
    const ELogLevel* Find(const char* category) const
    {
        if (levels.empty())
            return nullptr;
        const std::size_t length = std::strlen(category);
        const uint64_t hash = HashCategory(category, length);
        for (std::size_t i = hash & mask;; i = (i + 1) & mask)
        {
            const Bucket& b = buckets[i];
            if (!b.name)
                return nullptr;
            if (b.hash == hash && b.name->size() == length && std::memcmp(b.name->data(), category, length) == 0)
                return &b.level;
        }
    }
};

// One record waiting for the receiver; `tag` tells which SetOutput() call it was recorded under.
struct CLog::Pending
{
    Pending* next;
    uint64_t tag;
    std::string text;
};

CLog::ScratchStream::ScratchStream()
{
    // The thread's stream is already in use, as when a value being logged records something
    // itself; the inner record gets its own stream so the outer text survives.
    if (tStreamBusy)
    {
        mOwn = std::make_unique<std::ostringstream>();
        mStream = mOwn.get();
        return;
    }
    tStreamBusy = true;
    mStream = &tStream;
    tStream.str(std::string());
    tStream.clear();
    // Undoes what the previous record left behind, such as std::hex or a changed precision.
    tStream.flags(std::ios_base::dec | std::ios_base::skipws);
    tStream.width(0);
    tStream.precision(6);
    tStream.fill(' ');
}

CLog::ScratchStream::~ScratchStream()
{
    if (!mOwn)
        tStreamBusy = false;
}

CLog::CLog()
{
    // Installed first, because Threshold() uses the current table without a null test. The
    // callback is also set before Begin() starts the writer that calls it.
    InstallTable(std::make_unique<Table>());
    SetAfterDrain(&CLog::DeliverPending);
    Begin();
}

CLog::~CLog()
{
    // Stops the writer while the CLog members still exist, since its after-drain call uses them.
    End();
}

void CLog::Begin()
{
    std::cout.clear();
    std::clearerr(stdout);
    Console("#### Log engine initialization.");
    // The zero point of the times in the records and the stamp in the output file's name, so it is
    // set before the configuration is read.
    mStartMicros.store(Velmara::NowMicros(), std::memory_order_relaxed);
    mEnded = false;
    // Has to come before StartWorkingThread(), which does nothing while mDormant is set.
    Resume();
    StartWorkingThread();
    reloadConf(std::string(Velmara::kDefault_Dir) + "log.conf");
}

void CLog::End()
{
    if (mEnded)
        return;
    mEnded = true;
    // The last drain must run before stdout is restored below, or its text would miss the output
    // file.
    Suspend();
    // Whatever the last drain left for the receiver, then no receiver: records made from
    // now on by threads that still hold this object are queued for none.
    DeliverPending(this);
    {
        std::lock_guard<std::mutex> lock(mOutputMutex);
        mOutput = nullptr;
        mOutputTag.store(0, std::memory_order_release);
    }
    // With no receiver left, this only frees the records queued since the previous call.
    DeliverPending(this);
    Console("#### Log engine destruction.");
    std::fflush(stdout);
    std::lock_guard<std::mutex> lock(mConfMutex);
    if (mSavedStdout >= 0)
    {
        dup2(mSavedStdout, STDOUT_FILENO);
        close(mSavedStdout);
        mSavedStdout = -1;
    }
    if (mOutputFd >= 0)
        close(mOutputFd);
    mOutputFd = -1;
    mOutputFileName.clear();
    mOutputFilePath.clear();
}

void CLog::InstallTable(std::unique_ptr<Table> table)
{
    // Tables are kept until the process ends (a look-up on another thread may be reading
    // any of them), so a table with the same levels as a kept one is not kept again: their
    // number stays that of the distinct configurations read. Kept in the order of their
    // levels, so that one is found by halving.
    const auto at = std::lower_bound(mTables.begin(), mTables.end(), table->levels,
                                     [](const std::unique_ptr<Table>& kept, const auto& levels) {
                                         return kept->levels < levels;
                                     });
    const Table* same = at != mTables.end() && (*at)->levels == table->levels ? at->get() : nullptr;
    // The same levels are already in force, so neither the table nor the generation changes.
    if (same && same == CurrentTable())
        return;
    if (!same)
    {
        // Indexed before it is published; readers take no lock, so a published table is never
        // altered.
        table->Index();
        same = table.get();
        mTables.insert(at, std::move(table));
    }
    mTable.store(same, std::memory_order_release);
    // Raised after the store, so a thread that sees the new number also finds the new table.
    sGeneration.fetch_add(1, std::memory_order_acq_rel);
}

const ELogLevel* CLog::Threshold(const char* category) const
{
    return category ? CurrentTable()->Find(category) : nullptr;
}

bool CLog::IsRecorded(const char* category, ELogLevel level) const
{
    const ELogLevel* threshold = Threshold(category);
    // With the threshold "warning" (3), an "error" (4) is recorded and an "info" (1) is not.
    return threshold && static_cast<int>(level) >= static_cast<int>(*threshold);
}

bool CLog::ThrowsOnAssert(const char* category) const
{
    const ELogLevel* threshold = Threshold(category);
    // False for an unconfigured category and for the threshold "assert", which lies above
    // "except".
    return threshold && static_cast<int>(*threshold) <= static_cast<int>(ELogLevel::kExcept);
}

void CLog::AppendRecord(std::string& out, const char* category, ELogLevel level, std::string_view message) const
{
    char number[32];
    out.append("[LOG] ");
    const int64_t millis = (Velmara::NowMicros() - mStartMicros.load(std::memory_order_relaxed)) / 1000;
    auto end = std::to_chars(number, number + sizeof number, millis).ptr;
    AppendPadded(out, std::string_view(number, end - number), 6);
    out.append(" | ");
    // std::to_chars writes no prefix, so "0x" is placed by hand and the digits start at the third
    // character.
    number[0] = '0';
    number[1] = 'x';
    end = std::to_chars(number + 2, number + sizeof number, static_cast<unsigned long long>(CurrentThreadHandle()), 16)
              .ptr;
    AppendPadded(out, std::string_view(number, end - number), 5);
    out.append(" | ");
    AppendPadded(out, category ? category : "", 15);
    out.append(" | ");
    const int index = static_cast<int>(level);
    if (index >= 0 && index < 7)
        AppendPadded(out, DicoLog[index], 6);
    else
        AppendPadded(out, std::to_string(index), 6);
    out.append(" | ");
    out.append(message);
    out.push_back('\n');
}

std::string CLog::getLogMsg(const char* category, ELogLevel level, std::ostringstream& stream)
{
    std::string out;
    AppendRecord(out, category, level, stream.str());
    return out;
}

void CLog::checkAndRecordLog(const char* category, ELogLevel level, std::ostringstream& stream)
{
    if (!IsRecorded(category, level))
        return;
    // The thread's string keeps its capacity, so most records need no allocation here.
    std::string& record = tRecord;
    record.clear();
    AppendRecord(record, category, level, stream.str());
    WriteDataInBuffer(record.data(), record.size());
    // Spares the copy into a list node when no receiver is set.
    if (mOutputTag.load(std::memory_order_acquire) != 0)
        QueueForReceiver(record);
}

void CLog::QueueForReceiver(const std::string& text)
{
    const uint64_t tag = mOutputTag.load(std::memory_order_acquire);
    if (tag == 0)
        return;
    Pending* node = new Pending{nullptr, tag, text};
    node->next = mPending.load(std::memory_order_relaxed);
    // A failed exchange loads the current head into node->next, so the loop needs no body.
    while (!mPending.compare_exchange_weak(node->next, node, std::memory_order_release, std::memory_order_relaxed))
    {
    }
}

void CLog::DeliverPending(CLogBuffers* buffers)
{
    CLog* self = static_cast<CLog*>(buffers);
    // Takes the whole list in one step; threads recording meanwhile start a new one.
    Pending* list = self->mPending.exchange(nullptr, std::memory_order_acquire);
    if (!list)
        return;
    // The list is newest first; deliver in recording order.
    Pending* ordered = nullptr;
    // Turns the links round one by one: 3, 2, 1 becomes 1, 2, 3.
    while (list)
    {
        Pending* next = list->next;
        list->next = ordered;
        ordered = list;
        list = next;
    }
    // Held during Print(), so a receiver must not call SetOutput() from there: the mutex is not
    // recursive.
    std::lock_guard<std::mutex> lock(self->mOutputMutex);
    const uint64_t current = self->mOutputTag.load(std::memory_order_relaxed);
    while (ordered)
    {
        std::unique_ptr<Pending> node(ordered);
        ordered = ordered->next;
        // Records queued for an earlier receiver carry an older tag and are freed without being
        // printed.
        if (self->mOutput && node->tag == current)
        {
            try
            {
                self->mOutput->Print(node->text);
            }
            catch (...)
            {
            }
        }
    }
}

void CLog::SetOutput(Output* output)
{
    // Waits for a delivery in progress, so once this returns the previous receiver is no longer
    // called.
    std::lock_guard<std::mutex> lock(mOutputMutex);
    mOutput = output;
    // Each registration gets a new tag, even for the same pointer; 0 stands for no receiver.
    mOutputTag.store(output ? ++mNextTag : 0, std::memory_order_release);
}

void CLog::Flush()
{
    if (CLog* log = peekInstance())
        log->FlushRings();
}

std::string CLog::OutputFilePath() const
{
    std::lock_guard<std::mutex> lock(mConfMutex);
    // The path is given only while the file is open, not when a name is merely configured.
    return mOutputFd >= 0 ? mOutputFilePath : std::string();
}

void CLog::reloadConf(const std::string& path)
{
    std::lock_guard<std::mutex> lock(mConfMutex);
    // The new table replaces the old one in one step once the file is read.
    auto table = std::make_unique<Table>();
    if (path.empty())
    {
        Console("#### Log conf file empty.");
    }
    else
    {
        Console("## Config File : " + path);
        std::ifstream in(path);
        if (!in)
        {
            Console("Conf file " + path + " not found.");
        }
        else
        {
            Console("###################### ");
            Console("## Log Conf parsing ## ");
            Console("###################### ");
            ParseLines(in, *table);
            Console("###################### ");
        }
    }
    // Reached for a missing file too: the table is then empty and no category is recorded.
    InstallTable(std::move(table));
    OpenOutputFile();
}

void CLog::parseConfFile(const std::string& path)
{
    std::lock_guard<std::mutex> lock(mConfMutex);
    std::ifstream in(path);
    if (!in)
    {
        Console("Conf file " + path + " not found.");
        return;
    }
    auto table = std::make_unique<Table>();
    // Starts from a copy of the current levels, so this file adds categories but, through emplace,
    // does not change existing ones. A missing file leaves everything as it was, and an OutputFile
    // line only stores the name, as nothing is opened here.
    table->levels = CurrentTable()->levels;
    ParseLines(in, *table);
    InstallTable(std::move(table));
}

void CLog::ParseLines(std::istream& in, Table& table)
{
    static constexpr std::size_t kMaxLine = 255;
    // Applies only to the category lines that follow the flag in the same file.
    long debugAll = 0;
    std::string line;
    while (std::getline(in, line))
    {
        line.erase(std::remove_if(line.begin(), line.end(), [](char c) { return c == '\n' || c == '\r'; }),
                   line.end());
        if (line.find_first_not_of(" \t") == std::string::npos)
            continue;
        if (line.compare(0, 2, "//") == 0)
            continue;
        std::vector<std::string> words;
        Velmara::stlutils::tokenize(line, words, " \t");
        // A zero byte would cut a file name short of what was checked: never well-formed.
        if (words.size() != 2 || line.size() > kMaxLine || line.find('\0') != std::string::npos)
        {
            Console("## WARNING : this line is ignored as not well-formed " + line);
            continue;
        }
        const std::string& key = words[0];
        const std::string& value = words[1];
        if (key == "OutputFile")
        {
            Console("## OutputFile : " + value);
            mOutputFileName = value;
            continue;
        }
        if (key == "DebugAllFlag")
        {
            Console("## DebugAllFlag : " + value);
            errno = 0;
            const long parsed = std::strtol(value.c_str(), nullptr, 10);
            // Only the sign matters later, so a number out of range is reduced to 1 or 0; a text
            // without digits reads as 0.
            debugAll = errno == ERANGE ? (parsed > 0 ? 1 : 0) : parsed;
            continue;
        }
        std::string categoryLine = "## Category : ";
        AppendPadded(categoryLine, key, 12);
        Console(categoryLine + " level : " + value);
        ELogLevel threshold = ELogLevel::kDebug;
        // With the flag above zero the level word is not even looked up, and the category records
        // everything.
        if (debugAll <= 0)
        {
            const auto found = std::find(std::begin(DicoLog), std::end(DicoLog), value);
            if (found == std::end(DicoLog))
            {
                // An unknown word falls back to "error" rather than dropping the category.
                threshold = ELogLevel::kError;
                Console("Log level " + value + " not existing.");
            }
            else
            {
                threshold = static_cast<ELogLevel>(found - std::begin(DicoLog));
            }
        }
        // The first line for a category wins; emplace ignores later duplicates.
        table.levels.emplace(key, threshold);
    }
}

void CLog::OpenOutputFile()
{
    // A bare name is placed on the desktop with the start time added. The result replaces the
    // name, so once it contains a separator a later call does not extend it again.
    if (!mOutputFileName.empty() && mOutputFileName.find_first_of("/\\") == std::string::npos)
    {
        std::string desktop;
        Velmara::GetLocation(Velmara::Location::kDesktop, desktop);
        mOutputFileName = desktop + mOutputFileName + "_" + TimeStamp(mStartMicros);
        Console("## Final Output File : " + mOutputFileName);
    }
    // A file that is already open stays in use, even if the configuration now gives another name.
    if (mOutputFd < 0 && !mOutputFileName.empty())
    {
        std::lock_guard<std::mutex> opened(gOpenedFilesMutex);
        // The first opening in this process empties the file; later ones append, so a new logger
        // keeps its predecessor's text.
        const bool append = gOpenedFiles.count(mOutputFileName) != 0;
        // Never through a symbolic link: the name comes from a configuration file.
        const int fd = open(mOutputFileName.c_str(),
                            O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (append ? O_APPEND : O_TRUNC), 0644);
        if (fd >= 0)
        {
            mOutputFd = fd;
            mOutputFilePath = mOutputFileName;
            gOpenedFiles.insert(mOutputFileName);
        }
    }
    if (mOutputFd < 0)
    {
        Console("#### Output file not open (" + mOutputFileName + ")");
        return;
    }
    // Text still buffered belongs to the old target and must leave before the descriptor changes.
    std::cout.flush();
    std::fflush(stdout);
    // Saved only once: on a second call stdout is already the file, and saving that would lose the
    // original End() restores.
    if (mSavedStdout < 0)
        mSavedStdout = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
    dup2(mOutputFd, STDOUT_FILENO);
    Console("#### Stdout redirected to file " + mOutputFilePath);
}
