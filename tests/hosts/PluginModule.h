#pragma once
// A VST3 bundle loaded into the test process as a Linux host loads it: the module
// <bundle>/Contents/x86_64-linux/<bundle name>.so is opened, ModuleEntry gets its handle,
// then GetPluginFactory answers the factory. Destruction releases the factory, calls
// ModuleExit and closes the module.

#include <pluginterfaces/base/ipluginbase.h>

#include <memory>
#include <string>

namespace tavrin::test::host
{
class PluginModule
{
public:
    // The module of the bundle folder, or null with the reason in error.
    static std::unique_ptr<PluginModule> Load(const std::string& bundlePath, std::string& error);
    // The binary inside a bundle folder (the bundle's own name with ".so").
    static std::string BinaryPath(const std::string& bundlePath);

    ~PluginModule();
    PluginModule(const PluginModule&) = delete;
    PluginModule& operator=(const PluginModule&) = delete;

    Steinberg::IPluginFactory* factory() const { return mFactory; }
    void* handle() const { return mHandle; }

private:
    PluginModule() = default;
    void* mHandle = nullptr;
    Steinberg::IPluginFactory* mFactory = nullptr;
    bool mEntered = false;
};
}  // namespace tavrin::test::host
