#include "vst3/PluginFactory.h"

#include <cstring>
#include <string>

namespace Steinberg
{
namespace
{
std::recursive_mutex gFactoryMutex;  // recursive: registerClasses may call current()
CPluginFactory* gFactory = nullptr;

// UTF-16 to UTF-8 into a zero-terminated fixed field (cut at a character boundary).
void Utf16ToUtf8(const char16* in, char8* out, size_t outSize)
{
    std::string text;
    for (size_t i = 0; in[i] != 0; ++i)
    {
        uint32 c = static_cast<uint16>(in[i]);
        if (c >= 0xD800 && c < 0xDC00 && in[i + 1] >= 0xDC00 && in[i + 1] < 0xE000)
        {
            c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<uint16>(in[i + 1]) - 0xDC00);
            ++i;
        }
        std::string seq;
        if (c < 0x80)
            seq = static_cast<char>(c);
        else if (c < 0x800)
            seq = {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
        else if (c < 0x10000)
            seq = {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                   static_cast<char>(0x80 | (c & 0x3F))};
        else
            seq = {static_cast<char>(0xF0 | (c >> 18)), static_cast<char>(0x80 | ((c >> 12) & 0x3F)),
                   static_cast<char>(0x80 | ((c >> 6) & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))};
        if (text.size() + seq.size() >= outSize)
            break;
        text += seq;
    }
    std::memset(out, 0, outSize);
    std::memcpy(out, text.data(), text.size());
}

// UTF-8 to UTF-16 into a zero-terminated fixed field; invalid bytes become U+FFFD.
void Utf8ToUtf16(const char8* in, char16* out, size_t outSize)
{
    std::u16string text;
    const auto* p = reinterpret_cast<const unsigned char*>(in);
    while (*p)
    {
        uint32 c = *p++;
        int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        if (c >= 0x80 && extra == 0)
            c = 0xFFFD;
        else if (extra > 0)
        {
            c &= 0x3F >> extra;
            for (int k = 0; k < extra; ++k)
            {
                if ((*p & 0xC0) != 0x80)
                {
                    c = 0xFFFD;
                    break;
                }
                c = (c << 6) | (*p++ & 0x3F);
            }
        }
        std::u16string seq;
        if (c >= 0x10000)
            seq = {static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)),
                   static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF))};
        else
            seq = static_cast<char16_t>(c);
        if (text.size() + seq.size() >= outSize)
            break;
        text += seq;
    }
    std::memset(out, 0, outSize * sizeof(char16));
    std::memcpy(out, text.data(), text.size() * sizeof(char16));
}

template <size_t N>
void CopyField(char8 (&out)[N], const char8* in)
{
    std::memset(out, 0, N);
    if (in)
        std::memcpy(out, in, strnlen(in, N - 1));
}
}  // namespace

CPluginFactory::CPluginFactory(const PFactoryInfo& info) : mFactoryInfo(info) {}

CPluginFactory::~CPluginFactory()
{
    {
        std::lock_guard<std::recursive_mutex> lock(gFactoryMutex);
        if (gFactory == this)
            gFactory = nullptr;
    }
    if (mHostContext)
        mHostContext->release();
}

IPluginFactory* CPluginFactory::acquire(const PFactoryInfo& info, void (*registerClasses)(CPluginFactory&))
{
    std::lock_guard<std::recursive_mutex> lock(gFactoryMutex);
    if (gFactory)
    {
        gFactory->addRef();
        return gFactory;
    }
    auto* factory = new CPluginFactory(info);
    gFactory = factory;  // other threads wait on the lock until the table is filled
    if (registerClasses)
        registerClasses(*factory);
    return factory;
}

CPluginFactory* CPluginFactory::current()
{
    std::lock_guard<std::recursive_mutex> lock(gFactoryMutex);
    return gFactory;
}

bool CPluginFactory::addEntry(const ClassEntry& entry)
{
    if (!entry.create || isClassRegistered(FUID::fromTUID(entry.info2.cid)))
        return false;
    mClasses.push_back(entry);
    return true;
}

bool CPluginFactory::registerClass(const PClassInfo* info, CreateFunction create, void* context)
{
    if (!info)
        return false;
    PClassInfo2 info2(info->cid, info->cardinality, info->category, info->name, 0, nullptr, nullptr,
                      nullptr, nullptr);
    return registerClass(&info2, create, context);
}

bool CPluginFactory::registerClass(const PClassInfo2* info, CreateFunction create, void* context)
{
    if (!info)
        return false;
    ClassEntry entry{*info, PClassInfoW(), create, context};
    std::memcpy(entry.infoW.cid, info->cid, sizeof(TUID));
    entry.infoW.cardinality = info->cardinality;
    CopyField(entry.infoW.category, info->category);
    Utf8ToUtf16(info->name, entry.infoW.name, PClassInfo::kNameSize);
    entry.infoW.classFlags = info->classFlags;
    CopyField(entry.infoW.subCategories, info->subCategories);
    Utf8ToUtf16(info->vendor, entry.infoW.vendor, PClassInfoW::kVendorSize);
    Utf8ToUtf16(info->version, entry.infoW.version, PClassInfoW::kVersionSize);
    Utf8ToUtf16(info->sdkVersion, entry.infoW.sdkVersion, PClassInfoW::kVersionSize);
    return addEntry(entry);
}

bool CPluginFactory::registerClass(const PClassInfoW* info, CreateFunction create, void* context)
{
    if (!info)
        return false;
    ClassEntry entry{PClassInfo2(), *info, create, context};
    std::memcpy(entry.info2.cid, info->cid, sizeof(TUID));
    entry.info2.cardinality = info->cardinality;
    CopyField(entry.info2.category, info->category);
    Utf16ToUtf8(info->name, entry.info2.name, PClassInfo::kNameSize);
    entry.info2.classFlags = info->classFlags;
    CopyField(entry.info2.subCategories, info->subCategories);
    Utf16ToUtf8(info->vendor, entry.info2.vendor, PClassInfo2::kVendorSize);
    Utf16ToUtf8(info->version, entry.info2.version, PClassInfo2::kVersionSize);
    Utf16ToUtf8(info->sdkVersion, entry.info2.sdkVersion, PClassInfo2::kVersionSize);
    return addEntry(entry);
}

bool CPluginFactory::isClassRegistered(const FUID& cid) const
{
    for (const auto& entry : mClasses)
        if (FUID::fromTUID(entry.info2.cid) == cid)
            return true;
    return false;
}

void CPluginFactory::removeAllClasses()
{
    mClasses.clear();
}

const CPluginFactory::ClassEntry* CPluginFactory::entryAt(int32 index) const
{
    if (index < 0 || index >= static_cast<int32>(mClasses.size()))
        return nullptr;
    return &mClasses[static_cast<size_t>(index)];
}

tresult PLUGIN_API CPluginFactory::queryInterface(const TUID iid, void** obj)
{
    if (!obj)
        return kInvalidArgument;
    if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) || FUnknownPrivate::iidEqual(iid, IPluginFactory::iid)
        || FUnknownPrivate::iidEqual(iid, IPluginFactory2::iid)
        || FUnknownPrivate::iidEqual(iid, IPluginFactory3::iid))
    {
        addRef();
        *obj = static_cast<IPluginFactory3*>(this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

uint32 PLUGIN_API CPluginFactory::addRef()
{
    return ++mRefCount;
}

uint32 PLUGIN_API CPluginFactory::release()
{
    const uint32 left = --mRefCount;
    if (left == 0)
        delete this;
    return left;
}

tresult PLUGIN_API CPluginFactory::getFactoryInfo(PFactoryInfo* info)
{
    if (!info)
        return kInvalidArgument;
    *info = mFactoryInfo;
    return kResultOk;
}

int32 PLUGIN_API CPluginFactory::countClasses()
{
    return static_cast<int32>(mClasses.size());
}

tresult PLUGIN_API CPluginFactory::getClassInfo(int32 index, PClassInfo* info)
{
    const ClassEntry* entry = entryAt(index);
    if (!entry || !info)
        return kInvalidArgument;
    *info = PClassInfo(entry->info2.cid, entry->info2.cardinality, entry->info2.category, entry->info2.name);
    return kResultOk;
}

tresult PLUGIN_API CPluginFactory::getClassInfo2(int32 index, PClassInfo2* info)
{
    const ClassEntry* entry = entryAt(index);
    if (!entry || !info)
        return kInvalidArgument;
    *info = entry->info2;
    return kResultOk;
}

tresult PLUGIN_API CPluginFactory::getClassInfoUnicode(int32 index, PClassInfoW* info)
{
    const ClassEntry* entry = entryAt(index);
    if (!entry || !info)
        return kInvalidArgument;
    *info = entry->infoW;
    return kResultOk;
}

tresult PLUGIN_API CPluginFactory::createInstance(FIDString cid, FIDString iid, void** obj)
{
    if (!obj)
        return kInvalidArgument;
    *obj = nullptr;
    if (!cid || !iid)
        return kInvalidArgument;
    for (const auto& entry : mClasses)
    {
        if (std::memcmp(entry.info2.cid, cid, sizeof(TUID)) != 0)
            continue;
        FUnknown* instance = nullptr;
        try
        {
            instance = entry.create(entry.context);
        }
        catch (...)
        {
            return kInternalError;
        }
        if (!instance)
            return kOutOfMemory;
        const tresult result = instance->queryInterface(iid, obj);
        instance->release();
        if (result != kResultOk)
            *obj = nullptr;
        return result;
    }
    return kNoInterface;
}

tresult PLUGIN_API CPluginFactory::setHostContext(FUnknown* context)
{
    if (context)
        context->addRef();
    if (mHostContext)
        mHostContext->release();
    mHostContext = context;
    return kResultOk;
}
}  // namespace Steinberg
