/*
 * Loads a plug-in bundle's Linux binary, runs its entry function and keeps its factory until
 * destruction. Load fills the module step by step, and the destructor undoes just the steps that
 * succeeded, so each early return cleans up by itself.
 */
#include "PluginModule.h"

#include <dlfcn.h>

#include <filesystem>

namespace tavrin::test::host
{
std::string PluginModule::BinaryPath(const std::string& bundlePath)
{
    std::filesystem::path bundle(bundlePath);
    // A trailing slash leaves the filename empty: "/p/Foo.vst3/" becomes "/p/Foo.vst3", which
    // gives "/p/Foo.vst3/Contents/x86_64-linux/Foo.so".
    if (!bundle.has_filename())
        bundle = bundle.parent_path();
    return (bundle / "Contents" / "x86_64-linux" / (bundle.stem().string() + ".so")).string();
}

std::unique_ptr<PluginModule> PluginModule::Load(const std::string& bundlePath, std::string& error)
{
    const std::string binary = BinaryPath(bundlePath);
    std::unique_ptr<PluginModule> module(new PluginModule);
    // RTLD_NOW makes unresolved symbols fail here instead of at a later call.
    module->mHandle = dlopen(binary.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module->mHandle)
    {
        const char* reason = dlerror();
        error = "cannot open " + binary + ": " + (reason ? reason : "unknown error");
        return nullptr;
    }
    using EntryProc = bool (*)(void*);
    using FactoryProc = Steinberg::IPluginFactory* (*)();
    auto entry = reinterpret_cast<EntryProc>(dlsym(module->mHandle, "ModuleEntry"));
    auto getFactory = reinterpret_cast<FactoryProc>(dlsym(module->mHandle, "GetPluginFactory"));
    if (!entry || !getFactory)
    {
        error = binary + " lacks ModuleEntry or GetPluginFactory";
        return nullptr;
    }
    if (!entry(module->mHandle))
    {
        error = "ModuleEntry of " + binary + " failed";
        return nullptr;
    }
    // Set only after ModuleEntry succeeds, so ModuleExit is never called without it.
    module->mEntered = true;
    module->mFactory = getFactory();
    if (!module->mFactory)
    {
        error = "GetPluginFactory of " + binary + " answered null";
        return nullptr;
    }
    return module;
}

PluginModule::~PluginModule()
{
    // The factory's code lies in the library, so it is released before ModuleExit and dlclose.
    // Objects it created must be gone by then too.
    if (mFactory)
        mFactory->release();
    if (mEntered)
        if (auto exit = reinterpret_cast<bool (*)()>(dlsym(mHandle, "ModuleExit")))
            exit();
    if (mHandle)
        dlclose(mHandle);
}
}  // namespace tavrin::test::host
