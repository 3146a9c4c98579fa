#pragma once
// Loads a dynamic library or a bundle and binds named functions in it.
//
// A bundle is a folder "<name>.<ext>/Contents/x86_64-linux/<name>.so"; its optional entry
// "bundleEntry" (bool(void* libraryHandle)) runs when a binding asks for it.

#include <functional>
#include <string>

namespace Velmara
{
class SharedObject
{
public:
    SharedObject() = default;

    // Opens the library (RTLD_LAZY) or the bundle's library; true when a handle was obtained.
    bool LoadLibrary(const std::string& path, bool isBundle);

    // The named function, empty when it cannot be bound (the reason in GetLastError()).
    template <class Signature>
    std::function<Signature> GetFunction(const std::string& name, bool callBundleEntry)
    {
        void* address = GetSymbol(name, callBundleEntry);
        if (!address)
            return {};
        return std::function<Signature>(reinterpret_cast<Signature*>(address));
    }

    // The library handle (for dlclose by the owner; this object never unloads), null when none.
    void* GetHandle() const { return mHandle; }
    bool IsBundle() const { return mIsBundle; }
    const std::string& GetLastError() const { return mError; }

    // The library file inside a bundle folder.
    static std::string GetBundleExecutablePath(const std::string& bundlePath);

    // The bundle's "CFBundleVersion" from Contents/Info.plist as "a.b.c[.d]" (leading zeros and
    // trailing letters of each number dropped); false when absent or not of that form.
    static bool GetBundleVersionMac(const std::string& bundlePath, std::string& version);

private:
    void* GetSymbol(const std::string& name, bool callBundleEntry);

    void* mHandle = nullptr;
    bool mIsBundle = true;
    std::string mError;
};
}  // namespace Velmara
