#pragma once
// Runs a content reader at most once per path per process; concurrent callers wait for it.

#include <map>
#include <mutex>
#include <string>

namespace Velmara
{
class MultiThreadLoader
{
public:
    enum class eState : int
    {
        kInProgress = 1,
        kInitialized = 2  // the read has ended, successfully or not
    };

    // Results of CheckAndGetContent besides those of ReadContent (0 success, 3 failure).
    static constexpr int kAlreadyRead = 1;
    static constexpr int kWaited = 2;
    static constexpr int kReadFailed = 3;

    // kAlreadyRead or kWaited when another call read the path successfully; the failing result
    // of that read when it failed; otherwise the result of ReadContent (kReadFailed when it threw).
    int CheckAndGetContent(const std::string& path);

protected:
    ~MultiThreadLoader() = default;

    // Reads mPath; 0 on success, kReadFailed on failure.
    virtual int ReadContent() = 0;

    std::string mPath;

private:
    struct Entry
    {
        eState state = eState::kInProgress;
        int result = 0;
    };

    // Copy of the path's entry; false when the path was never seen.
    static bool Lookup(const std::string& path, Entry& entry);
    static int AfterRead(const std::string& path, int alreadyResult);

    static std::map<std::string, Entry> sInitState;
    static std::mutex sStateMutex;
    static std::mutex sInitMutex;
};
}  // namespace Velmara
