#pragma once
// Plug-in factory over a class table (the SDK copy we build on has the factory interfaces but
// no implementation). A module's GetPluginFactory() answers acquire(): the first call creates
// the factory and lets the module register its classes; later calls add a reference to the
// same factory. The factory clears the module-wide slot when its last reference goes.

#include <pluginterfaces/base/ipluginbase.h>

#include <atomic>
#include <mutex>
#include <vector>

namespace Steinberg
{
class CPluginFactory : public IPluginFactory3
{
public:
    // Makes one instance of a class: answers it with one reference, or null.
    using CreateFunction = FUnknown* (*)(void* context);

    explicit CPluginFactory(const PFactoryInfo& info);
    virtual ~CPluginFactory();
    CPluginFactory(const CPluginFactory&) = delete;
    CPluginFactory& operator=(const CPluginFactory&) = delete;

    // Adds a class; false (and nothing added) for a null argument or a class id already listed.
    bool registerClass(const PClassInfo* info, CreateFunction create, void* context = nullptr);
    bool registerClass(const PClassInfo2* info, CreateFunction create, void* context = nullptr);
    bool registerClass(const PClassInfoW* info, CreateFunction create, void* context = nullptr);
    bool isClassRegistered(const FUID& cid) const;
    void removeAllClasses();

    // The context the host gave through setHostContext (no reference added), or null.
    FUnknown* getHostContext() const { return mHostContext; }

    // Module-wide factory: creates it on first use (registerClasses fills its table once) and
    // answers it with one more reference.
    static IPluginFactory* acquire(const PFactoryInfo& info, void (*registerClasses)(CPluginFactory&));
    // The module-wide factory while it exists, else null (no reference added).
    static CPluginFactory* current();

    // FUnknown
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) SMTG_OVERRIDE;
    uint32 PLUGIN_API addRef() SMTG_OVERRIDE;
    uint32 PLUGIN_API release() SMTG_OVERRIDE;

    // IPluginFactory
    tresult PLUGIN_API getFactoryInfo(PFactoryInfo* info) SMTG_OVERRIDE;
    int32 PLUGIN_API countClasses() SMTG_OVERRIDE;
    tresult PLUGIN_API getClassInfo(int32 index, PClassInfo* info) SMTG_OVERRIDE;
    tresult PLUGIN_API createInstance(FIDString cid, FIDString iid, void** obj) SMTG_OVERRIDE;
    // IPluginFactory2
    tresult PLUGIN_API getClassInfo2(int32 index, PClassInfo2* info) SMTG_OVERRIDE;
    // IPluginFactory3
    tresult PLUGIN_API getClassInfoUnicode(int32 index, PClassInfoW* info) SMTG_OVERRIDE;
    tresult PLUGIN_API setHostContext(FUnknown* context) SMTG_OVERRIDE;

private:
    struct ClassEntry
    {
        PClassInfo2 info2;
        PClassInfoW infoW;
        CreateFunction create;
        void* context;
    };

    bool addEntry(const ClassEntry& entry);
    const ClassEntry* entryAt(int32 index) const;

    std::atomic<uint32> mRefCount{1};
    PFactoryInfo mFactoryInfo;
    std::vector<ClassEntry> mClasses;
    FUnknown* mHostContext = nullptr;
};
}  // namespace Steinberg
