#pragma once
// The stand-in platform tools of tests/data/standin (hdiutil, umount, open, installer) and the
// environment they read: each records its arguments in $STANDIN_LOG.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tavrin::test
{
// Sets an environment variable for one scope (nullptr clears it) and restores it afterwards.
class EnvGuard
{
public:
    EnvGuard(const char* name, const char* value);
    ~EnvGuard();
    EnvGuard(const EnvGuard&) = delete;
    EnvGuard& operator=(const EnvGuard&) = delete;

private:
    std::string mName;
    std::optional<std::string> mOld;
};

struct Invocation
{
    std::string tool;
    std::vector<std::string> args;
};

// The folder of the stand-in scripts.
std::filesystem::path StandInFolder();

// Every recorded invocation, in order; empty when the log does not exist.
std::vector<Invocation> ReadStandInLog(const std::filesystem::path& log);
}  // namespace tavrin::test
