#pragma once
// Module entry points of a Linux VST3 bundle (defined by the layer, exported by the bundle):
// ModuleEntry(handle) / bundleEntry(handle) and ModuleExit() / bundleExit(). Entries and exits
// nest: the first entry calls the module's InitModule(), the matching last exit its
// DeinitModule(); an exit without an entry answers false. The module itself defines
// InitModule(), DeinitModule() and its GetPluginFactory() (marked TAVRIN_VST3_EXPORT).

#include <pluginterfaces/base/fplatform.h>

#define TAVRIN_VST3_EXPORT extern "C" SMTG_EXPORT_SYMBOL

// Defined by the module: set up and tear down what the module shares between instances.
bool InitModule();
bool DeinitModule();

extern "C"
{
SMTG_EXPORT_SYMBOL bool ModuleEntry(void* sharedLibraryHandle);
SMTG_EXPORT_SYMBOL bool ModuleExit();
SMTG_EXPORT_SYMBOL bool bundleEntry(void* bundleHandle);
SMTG_EXPORT_SYMBOL bool bundleExit();
}

namespace Velmara::Vst3
{
// The handle the host passed to the first entry, null outside entry and exit.
void* GetModuleHandle();
}  // namespace Velmara::Vst3
