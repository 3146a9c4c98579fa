#include "UrlLauncher.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

extern char** environ;

namespace Velmara::JuceVelmaraLib::DeclarativeUI
{
namespace
{
// The first executable "xdg-open" among the folders of PATH (relative folders are skipped).
std::string FindOnPath(std::string const& program)
{
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/local/bin:/usr/bin:/bin";
    std::string::size_type start = 0;
    while (start <= folders.size())
    {
        std::string::size_type end = folders.find(':', start);
        if (end == std::string::npos)
            end = folders.size();
        const std::string folder = folders.substr(start, end - start);
        if (!folder.empty() && folder.front() == '/')
        {
            const std::string candidate = folder + "/" + program;
            struct stat info;
            if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
        start = end + 1;
    }
    return std::string();
}
}  // namespace

bool LaunchXdgOpen(std::string const& url)
{
    const std::string program = FindOnPath("xdg-open");
    if (program.empty())
        return false;
    // Everything the children use is prepared before fork: between fork and exec they only
    // call async-signal-safe functions.
    std::vector<char*> argv{const_cast<char*>(program.c_str()), const_cast<char*>(url.c_str()), nullptr};
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0)
    {
        // The intermediate process exits at once, so the opener is adopted by init and never
        // left as a zombie of the host.
        const pid_t opener = ::fork();
        if (opener == 0)
        {
            ::setsid();
            // The host's files and sockets stay with the host.
            ::close_range(3, ~0U, 0);
            ::execve(argv[0], argv.data(), environ);
            ::_exit(127);
        }
        ::_exit(opener < 0 ? 1 : 0);
    }
    int status = 0;
    pid_t waited = 0;
    do
    {
        waited = ::waitpid(child, &status, 0);
    } while (waited < 0 && errno == EINTR);
    return waited == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
}  // namespace Velmara::JuceVelmaraLib::DeclarativeUI
