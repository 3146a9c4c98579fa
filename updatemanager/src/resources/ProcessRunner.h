#pragma once
// Starts a program with an argument vector (no shell) and waits for it.

#include <string>
#include <vector>

namespace UpdateManager
{
struct ProcessResult
{
    bool started = false;  // false: the program could not be started (`error` says why)
    int status = -1;       // exit status; 128 + signal number when a signal ended it
    std::string error;
};

// argv[0] is the program: a path, or a bare name looked up through PATH. Standard output goes to
// `stdoutFile` (created or truncated) when it is not empty, and is inherited otherwise.
ProcessResult RunProcess(const std::vector<std::string>& argv, const std::string& stdoutFile = "");

// The argument vector as one text for a log record, each argument separated by a blank.
std::string JoinArguments(const std::vector<std::string>& argv);
}  // namespace UpdateManager
