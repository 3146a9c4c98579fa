#include "StandIns.h"

#include <cstdlib>
#include <fstream>

namespace tavrin::test
{
EnvGuard::EnvGuard(const char* name, const char* value) : mName(name)
{
    // The value is copied because setenv may invalidate the pointer; mOld stays disengaged for an
    // unset variable, so the destructor can tell unset from empty.
    if (const char* old = std::getenv(name))
        mOld = old;
    if (value)
        setenv(name, value, 1);
    else
        unsetenv(name);
}

EnvGuard::~EnvGuard()
{
    if (mOld)
        setenv(mName.c_str(), mOld->c_str(), 1);
    else
        unsetenv(mName.c_str());
}

std::filesystem::path StandInFolder()
{
    return std::filesystem::path(TAVRIN_UPDATEMANAGER_STANDIN_DIR);
}

std::vector<Invocation> ReadStandInLog(const std::filesystem::path& log)
{
    std::vector<Invocation> invocations;
    std::ifstream in(log);
    std::string line;
    bool inside = false;
    while (std::getline(in, line))
    {
        // A record is the tool's name, one argument per line, then "---": the lines open, a.dmg,
        // --- become {open, {a.dmg}}. A last record without its "---" is still returned.
        if (!inside)
        {
            invocations.push_back({line, {}});
            inside = true;
        }
        else if (line == "---")
        {
            inside = false;
        }
        else
        {
            invocations.back().args.push_back(line);
        }
    }
    return invocations;
}
}  // namespace tavrin::test
