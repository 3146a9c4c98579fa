/*
 * Counts the module entries under one mutex, so that the first of them runs InitModule and the
 * last exit runs DeinitModule, through whichever exported names the host calls.
 */
#include "vst3/ModuleEntry.h"

#include <mutex>

namespace
{
std::mutex gEntryMutex;
int gEntryCount = 0;
void* gModuleHandle = nullptr;

bool Enter(void* handle)
{
    std::lock_guard<std::mutex> lock(gEntryMutex);
    if (gEntryCount > 0)
    {
        ++gEntryCount;
        return true;
    }
    gModuleHandle = handle;
    if (!InitModule())
    {
        gModuleHandle = nullptr;
        return false;
    }
    gEntryCount = 1;
    return true;
}

bool Leave()
{
    std::lock_guard<std::mutex> lock(gEntryMutex);
    if (gEntryCount == 0)
        return false;
    // After entries through ModuleEntry and bundleEntry the count is 2; the first exit leaves 1
    // and returns here, the second goes on to DeinitModule.
    if (--gEntryCount > 0)
        return true;
    const bool result = DeinitModule();
    gModuleHandle = nullptr;
    return result;
}
}  // namespace

extern "C"
{
SMTG_EXPORT_SYMBOL bool ModuleEntry(void* sharedLibraryHandle) { return Enter(sharedLibraryHandle); }
SMTG_EXPORT_SYMBOL bool ModuleExit() { return Leave(); }
SMTG_EXPORT_SYMBOL bool bundleEntry(void* bundleHandle) { return Enter(bundleHandle); }
SMTG_EXPORT_SYMBOL bool bundleExit() { return Leave(); }
}

namespace Velmara::Vst3
{
void* GetModuleHandle()
{
    std::lock_guard<std::mutex> lock(gEntryMutex);
    return gModuleHandle;
}
}  // namespace Velmara::Vst3
