#pragma once
// Records "<name> : <elapsed> ms" at notice in category "timing" when the scope ends.
// Stands in until the foundation library's CTiming is available on this branch.

#include "Log.h"

#include <chrono>
#include <string>

namespace UpdateManager
{
class ScopeTimer
{
public:
    explicit ScopeTimer(std::string name) : mName(std::move(name)) {}
    ~ScopeTimer()
    {
        const auto micros =
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - mStart).count();
        VLOG_NOTICE("timing", mName, " : ", micros / 1000, " ms");
    }
    ScopeTimer(const ScopeTimer&) = delete;
    ScopeTimer& operator=(const ScopeTimer&) = delete;

private:
    std::string mName;
    std::chrono::steady_clock::time_point mStart = std::chrono::steady_clock::now();
};
}  // namespace UpdateManager
