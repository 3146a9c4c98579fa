/*
 * Spawns the helper program in the constructor and kills it in the destructor, so its life matches
 * one test's scope. The helper writes what it receives to a journal file, which the accessors read
 * afresh on each call.
 */
#pragma once
// Runs the stand-in helper on a socket in a private folder for one test.

#include "TestSupport.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

class StandInHelper
{
public:
    StandInHelper(const tavrin::test::TempDir& dir, const std::string& mode, const std::string& reply = "ok")
        : mSocket(dir.str() + "/com.Velmara.Halvek"), mJournal(dir.str() + "/journal.txt")
    {
        std::vector<std::string> args = {HALVEK_STANDIN_PATH, "--socket", mSocket, "--mode", mode,
                                         "--journal",         mJournal,   "--reply",  reply};
        std::vector<char*> argv;
        // The pointers refer to the strings in args, which must stay unchanged until posix_spawn
        // returns.
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&mPid, HALVEK_STANDIN_PATH, nullptr, nullptr, argv.data(), environ) != 0)
            mPid = -1;
        // Clients connect in their constructor, so the test should not go on before the socket
        // exists.
        tavrin::test::WaitFor([&] { return std::filesystem::exists(mSocket); });
    }
    ~StandInHelper()
    {
        // The guard matters: kill with -1 would signal every process the user may signal.
        if (mPid > 0)
        {
            kill(mPid, SIGKILL);
            // Reaps the killed child so that no zombie is left behind.
            waitpid(mPid, nullptr, 0);
        }
    }

    // The journal's messages ("source|message"), without their time stamps.
    std::vector<std::string> Messages() const
    {
        std::vector<std::string> out;
        std::ifstream in(mJournal);
        // The line "1700 updater|run x" yields "updater|run x"; without a space, npos + 1 is 0 and
        // the whole line is kept.
        for (std::string line; std::getline(in, line);)
            out.push_back(line.substr(line.find(' ') + 1));
        return out;
    }
    // Time stamps (ms) of the journal's messages.
    std::vector<long long> Times() const
    {
        std::vector<long long> out;
        std::ifstream in(mJournal);
        for (std::string line; std::getline(in, line);)
            out.push_back(std::stoll(line.substr(0, line.find(' '))));
        return out;
    }

private:
    pid_t mPid = -1;
    std::string mSocket, mJournal;
};
