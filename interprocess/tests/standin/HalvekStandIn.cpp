// Stand-in for the privileged helper, for tests.
//   halvek_standin --socket PATH --mode MODE [--journal FILE] [--reply TEXT]
// Modes: ok (answer "ok"), reply (answer --reply TEXT), silent (never answer),
// close (close the connection after reading), drop-first (close the first
// connection unanswered, then answer "ok"), empty (answer without "message"),
// run (run the command after "run " with /bin/sh -c; "ok" when it exits 0),
// wait (the message is a number of microseconds: answer "ok" after that long).
// Every message received is appended to the journal as "<ms> <source>|<message>".

#include "linux/MessageFrame.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

using namespace Velmara::IPC;

namespace
{
std::string gMode, gJournal, gReplyText = "ok";
int gConnections = 0;

void Journal(const std::string& line)
{
    if (gJournal.empty())
        return;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count();
    std::ofstream(gJournal, std::ios::app) << ms << " " << line << std::endl;
}

bool Answer(int fd, const std::string& text, bool withMessage = true)
{
    MessageDictionary reply;
    if (withMessage)
        reply["message"] = MessageValue{MessageValue::kData, text};
    return WriteFrame(fd, reply);
}

int RunCommand(const std::string& command)
{
    const pid_t pid = fork();
    if (pid == 0)
    {
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

void Serve(int fd, int connection)
{
    for (;;)
    {
        MessageDictionary message;
        const FrameResult r = ReadFrame(fd, message);
        if (r != FrameResult::kOk)
        {
            if (r == FrameResult::kMalformed)
                Journal("bad-frame");
            break;
        }
        const auto source = message.find("source");
        const auto body = message.find("message");
        if (source == message.end() || body == message.end() || source->second.type != MessageValue::kString ||
            body->second.type != MessageValue::kData)
        {
            Journal("bad-dictionary");
            Answer(fd, "bad message");
            continue;
        }
        Journal(source->second.bytes + "|" + body->second.bytes);
        if (gMode == "ok")
            Answer(fd, "ok");
        else if (gMode == "reply")
            Answer(fd, gReplyText);
        else if (gMode == "empty")
            Answer(fd, "", false);
        else if (gMode == "silent")
            continue;
        else if (gMode == "close")
            break;
        else if (gMode == "drop-first")
        {
            if (connection == 1)
                break;
            Answer(fd, "ok");
        }
        else if (gMode == "wait")
        {
            std::this_thread::sleep_for(std::chrono::microseconds(std::atol(body->second.bytes.c_str())));
            Answer(fd, "ok");
        }
        else if (gMode == "run")
        {
            const std::string text = body->second.bytes;
            if (text.rfind("run ", 0) != 0)
                Answer(fd, "unknown request");
            else
                Answer(fd, RunCommand(text.substr(4)) == 0 ? "ok" : "failed");
        }
    }
    ::close(fd);
}
}  // namespace

int main(int argc, char** argv)
{
    std::string socketPath;
    for (int i = 1; i + 1 < argc; i += 2)
    {
        const std::string key = argv[i];
        if (key == "--socket")
            socketPath = argv[i + 1];
        else if (key == "--mode")
            gMode = argv[i + 1];
        else if (key == "--journal")
            gJournal = argv[i + 1];
        else if (key == "--reply")
            gReplyText = argv[i + 1];
    }
    if (socketPath.empty() || gMode.empty())
    {
        std::fprintf(stderr, "usage: halvek_standin --socket PATH --mode MODE [--journal FILE] [--reply TEXT]\n");
        return 1;
    }
    std::signal(SIGPIPE, SIG_IGN);
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    ::unlink(socketPath.c_str());
    // Bind under a temporary name and rename, so the socket appears only once it listens.
    const std::string temporary = socketPath + ".new";
    sockaddr_un bindAddress = address;
    std::strncpy(bindAddress.sun_path, temporary.c_str(), sizeof bindAddress.sun_path - 1);
    ::unlink(temporary.c_str());
    if (::bind(listener, reinterpret_cast<sockaddr*>(&bindAddress), sizeof bindAddress) != 0 ||
        ::listen(listener, 8) != 0 || ::rename(temporary.c_str(), socketPath.c_str()) != 0)
    {
        std::perror("halvek_standin");
        return 1;
    }
    std::vector<std::thread> workers;
    for (;;)
    {
        const int fd = ::accept(listener, nullptr, nullptr);
        if (fd < 0)
            continue;
        const int connection = ++gConnections;
        std::thread(Serve, fd, connection).detach();
    }
}
