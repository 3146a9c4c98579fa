/*
 * Launches a child process from an argument vector and blocks until it ends, folding a normal exit
 * or a fatal signal into one status number. Launch errors come back as text in the result instead
 * of being thrown.
 */
#include "resources/ProcessRunner.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace UpdateManager
{
ProcessResult RunProcess(const std::vector<std::string>& argv, const std::string& stdoutFile)
{
    ProcessResult result;
    if (argv.empty() || argv[0].empty())
    {
        result.error = "no program given";
        return result;
    }
    std::vector<char*> args;
    // These pointers borrow the caller's strings, which must stay unchanged until the spawn call
    // returns.
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!stdoutFile.empty())
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, stdoutFile.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    // A slash anywhere in the name marks it as a path and skips the PATH search.
    const bool searchPath = argv[0].find('/') == std::string::npos;
    const int spawned = searchPath ? posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ)
                                   : posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
    {
        // The spawn functions return the error number themselves, so errno is not used here.
        result.error = std::strerror(spawned);
        return result;
    }
    int status = 0;
    pid_t waited = 0;
    do
    {
        // A signal handled in this process can interrupt the wait, which is then repeated.
        waited = waitpid(pid, &status, 0);
    } while (waited < 0 && errno == EINTR);
    if (waited < 0)
    {
        result.error = std::strerror(errno);
        return result;
    }
    result.started = true;
    // A child ended by SIGKILL (9) gives 137.
    if (WIFEXITED(status))
        result.status = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.status = 128 + WTERMSIG(status);
    return result;
}

std::string JoinArguments(const std::vector<std::string>& argv)
{
    std::string text;
    for (const std::string& arg : argv)
    {
        if (!text.empty())
            text += ' ';
        text += arg;
    }
    return text;
}
}  // namespace UpdateManager
