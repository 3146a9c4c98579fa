#pragma once
// Leak report at unload. Inert on this platform: it records and reports nothing.

#include <map>
#include <string>

namespace Velmara::debug
{
class WindowsLeakDumpAtKillSingleton
{
public:
    WindowsLeakDumpAtKillSingleton(bool, bool) {}

private:
    bool mEnabled = false;
    std::map<std::string, int> mEntries;
};

extern WindowsLeakDumpAtKillSingleton gWindowsLeakDumpAtKillSingleton;
}  // namespace Velmara::debug
