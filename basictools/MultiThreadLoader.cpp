/*
 * Runs ReadContent against a process-wide table of results keyed by path, so that a second request
 * for a path gets the stored result instead of a second read. sInitMutex is held for a whole read,
 * so reads of different paths also run one after another, while sStateMutex guards the table for
 * short accesses. Where both are held, sInitMutex is taken first.
 */
#include "MultiThreadLoader.h"
#include "Log.h"

#include <chrono>
#include <exception>

namespace Velmara
{
std::map<std::string, MultiThreadLoader::Entry> MultiThreadLoader::sInitState;
std::mutex MultiThreadLoader::sStateMutex;
std::mutex MultiThreadLoader::sInitMutex;

namespace
{
const char* const kCategory = "description";
}

bool MultiThreadLoader::Lookup(const std::string& path, Entry& entry)
{
    std::lock_guard<std::mutex> lock(sStateMutex);
    auto it = sInitState.find(path);
    if (it == sInitState.end())
        return false;
    entry = it->second;
    return true;
}

int MultiThreadLoader::AfterRead(const std::string& path, int alreadyResult)
{
    Entry entry;
    Lookup(path, entry);
    VLOG_NOTICE(kCategory, "File already initialized ", path);
    // A stored failure such as 3 is passed on as it is, so a path that failed is not read again.
    return entry.result == 0 ? alreadyResult : entry.result;
}

int MultiThreadLoader::CheckAndGetContent(const std::string& path)
{
    Entry entry;
    if (Lookup(path, entry))
    {
        if (entry.state == eState::kInProgress)
        {
            VLOG_NOTICE(kCategory, "Init in progress, wait for join", path);
            {
                // The reader keeps sInitMutex until its result is stored, so getting the lock once
                // means that the read has ended.
                std::lock_guard<std::mutex> wait(sInitMutex);
            }
            Lookup(path, entry);
            if (entry.state != eState::kInitialized)
            {
                VLOG_ERROR(kCategory, "assert fail  => ", "it->second == eState::kInitialized", "\nat file : ",
                           __FILE__, " +", __LINE__, "\n", "\n[LOG] ## ", "inPath", " = ", path);
            }
            VLOG_NOTICE(kCategory, "Initialization done, exit");
            return entry.result == 0 ? kWaited : entry.result;
        }
        return AfterRead(path, kAlreadyRead);
    }

    // ReadContent runs under this lock, which is not recursive, so it must not call
    // CheckAndGetContent itself.
    std::unique_lock<std::mutex> reading(sInitMutex);
    {
        std::lock_guard<std::mutex> lock(sStateMutex);
        auto it = sInitState.find(path);
        if (it != sInitState.end())
        {
            reading.unlock();
            // Read meanwhile by another caller (it holds sInitMutex for the whole read).
            const int result = it->second.result;
            VLOG_NOTICE(kCategory, "File already initialized ", path);
            return result == 0 ? kAlreadyRead : result;
        }
        // Entered before the read so that callers arriving during it find kInProgress and wait.
        sInitState[path] = Entry{eState::kInProgress, 0};
    }
    VLOG_NOTICE(kCategory, "Read Content Structure with path ", path);
    const auto start = std::chrono::steady_clock::now();
    mPath = path;
    int result = kReadFailed;
    // An exception must not escape: the entry would stay kInProgress with result 0, and later
    // callers would get kWaited for a read that never finished.
    try
    {
        result = ReadContent();
    }
    catch (const std::exception& e)
    {
        VLOG_ERROR(kCategory, "[XML] Error on parse file ", path, " : ", e.what());
        result = kReadFailed;
    }
    catch (...)
    {
        VLOG_ERROR(kCategory, "[XML] Error on parse file ", path);
        result = kReadFailed;
    }
    {
        // Stored before sInitMutex is released, because waiters look the entry up as soon as they
        // get that lock.
        std::lock_guard<std::mutex> lock(sStateMutex);
        sInitState[path] = Entry{eState::kInitialized, result};
    }
    reading.unlock();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    VLOG_NOTICE("timing", "[XML] Time to read file : ", ms.count(), " ms ", path);
    return result;
}
}  // namespace Velmara
