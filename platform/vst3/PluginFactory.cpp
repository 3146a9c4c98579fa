/*
 * Serves a plug-in's classes to a host from a table that keeps each class in a narrow and a wide
 * text form. Registration converts the form given into the other one, so the later queries only
 * copy a finished record. acquire() creates or shares the one module-wide factory under a mutex,
 * and the destructor empties that slot again. createInstance() finds the class by its id, calls
 * the registered function and hands over the interface asked for. The class table itself is not
 * locked, so registering or removing classes must not overlap with queries from other threads.
 */
#include "vst3/PluginFactory.h"

#include "Utf.h"

#include <cstring>
#include <string>

namespace Steinberg
{
namespace
{
std::recursive_mutex gFactoryMutex;  // recursive: registerClasses may call current()
// Holds no reference of its own: the factory lives by the references its callers hold.
CPluginFactory* gFactory = nullptr;

// UTF-16 to UTF-8 into a zero-terminated fixed field (cut at a character boundary).
void Utf16ToUtf8(const char16* in, char8* out, size_t outSize)
{
    const auto* text = reinterpret_cast<const char16_t*>(in);
    size_t length = 0;
    while (text[length] != 0)
        ++length;
    // Filling the field with zeros supplies the terminator, because the loop stops while at least
    // one byte is left.
    std::memset(out, 0, outSize);
    size_t written = 0;
    char bytes[4];
    for (size_t i = 0; i < length;)
    {
        // NextUtf16 moves i forward, by two units for a surrogate pair, which is why the loop
        // header has no increment.
        const size_t count = Velmara::Utf::EncodeUtf8(Velmara::Utf::NextUtf16(text, length, i), bytes);
        // With a 64-byte field and 62 bytes written, a two-byte character is dropped (62 + 2
        // reaches 64), while a one-byte character still fits and leaves the last byte zero.
        if (written + count >= outSize)
            break;
        std::memcpy(out + written, bytes, count);
        written += count;
    }
}

// UTF-8 to UTF-16 into a zero-terminated fixed field (cut at a character boundary); invalid
// bytes become U+FFFD.
void Utf8ToUtf16(const char8* in, char16* out, size_t outSize)
{
    std::memset(out, 0, outSize * sizeof(char16));
    size_t written = 0;
    Velmara::Utf::DecodeUtf8(
        in, std::strlen(in), false,
        [&](char32_t cp) {
            // Code points from 0x10000 up take a surrogate pair, and both units must fit or
            // neither is written. For U+1F600 the offset is 0xF600: its upper bits give 0xD800 +
            // 0x3D = 0xD83D and its low ten bits 0xDC00 + 0x200 = 0xDE00.
            const size_t units = cp >= 0x10000 ? 2 : 1;
            if (written + units >= outSize)
                return false;
            if (units == 2)
            {
                out[written++] = static_cast<char16>(0xD800 + ((cp - 0x10000) >> 10));
                out[written++] = static_cast<char16>(0xDC00 + ((cp - 0x10000) & 0x3FF));
            }
            else
                out[written++] = static_cast<char16>(cp);
            return true;
        },
        0xFFFD);
}

template <size_t N>
void CopyField(char8 (&out)[N], const char8* in)
{
    // A null source leaves an empty field, and a longer one is cut to N - 1 bytes so that the
    // final zero stays.
    std::memset(out, 0, N);
    if (in)
        std::memcpy(out, in, strnlen(in, N - 1));
}

// A text field re-encoded into the other width; the field's own size bounds it.
template <size_t N>
void ConvertField(char16 (&out)[N], const char8* in)
{
    Utf8ToUtf16(in, out, N);
}

template <size_t N>
void ConvertField(char8 (&out)[N], const char16* in)
{
    Utf16ToUtf8(in, out, N);
}

// The fields PClassInfo2 and PClassInfoW share, from either one into the other.
template <typename From, typename To>
void CopyClassInfo(const From& from, To& to)
{
    // The id is raw bytes and is copied whole. Category and subcategories are narrow text in both
    // structures, so they are copied, while the other texts change width.
    std::memcpy(to.cid, from.cid, sizeof(TUID));
    to.cardinality = from.cardinality;
    CopyField(to.category, from.category);
    ConvertField(to.name, from.name);
    to.classFlags = from.classFlags;
    CopyField(to.subCategories, from.subCategories);
    ConvertField(to.vendor, from.vendor);
    ConvertField(to.version, from.version);
    ConvertField(to.sdkVersion, from.sdkVersion);
}
}  // namespace

CPluginFactory::CPluginFactory(const PFactoryInfo& info) : mFactoryInfo(info) {}

CPluginFactory::~CPluginFactory()
{
    {
        // The lock covers only the slot, so the host's release() below runs outside it. The
        // comparison matters because a factory constructed directly, not through acquire(), must
        // not clear another one's slot.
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
        // Once the factory exists, info and registerClasses are ignored and the first call's
        // values stay.
        gFactory->addRef();
        return gFactory;
    }
    // The count starts at one, and that first reference is the caller's, so none is added here.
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
    // The id is read from the narrow record, which is filled whichever form was registered.
    if (!entry.create || isClassRegistered(FUID::fromTUID(entry.info2.cid)))
        return false;
    mClasses.push_back(entry);
    return true;
}

bool CPluginFactory::registerClass(const PClassInfo* info, CreateFunction create, void* context)
{
    if (!info)
        return false;
    // The short form has no flags, subcategories, vendor or versions, so it goes on as the second
    // form with 0 and nulls for them.
    PClassInfo2 info2(info->cid, info->cardinality, info->category, info->name, 0, nullptr, nullptr,
                      nullptr, nullptr);
    return registerClass(&info2, create, context);
}

bool CPluginFactory::registerClass(const PClassInfo2* info, CreateFunction create, void* context)
{
    if (!info)
        return false;
    ClassEntry entry{*info, PClassInfoW(), create, context};
    CopyClassInfo(*info, entry.infoW);
    return addEntry(entry);
}

bool CPluginFactory::registerClass(const PClassInfoW* info, CreateFunction create, void* context)
{
    if (!info)
        return false;
    ClassEntry entry{PClassInfo2(), *info, create, context};
    CopyClassInfo(*info, entry.info2);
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
    // The pointer goes into the vector, so it must not be kept across a registration or removal.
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
        // The factory interfaces form a single inheritance chain, so one pointer serves all four
        // ids.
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
    // The result is kept in a local because the object may be gone after the delete, so mRefCount
    // cannot be read again.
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
        // Despite its string type, cid is the raw id, which may contain zero bytes, so it is
        // compared over its full size.
        if (std::memcmp(entry.info2.cid, cid, sizeof(TUID)) != 0)
            continue;
        FUnknown* instance = nullptr;
        // An exception from the create function is turned into an error code here, so that it does
        // not cross the interface into the host.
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
        // A successful query adds the host's reference, and the release then gives back the one
        // from creation. If the query fails, that release drops the creation reference, so an
        // unwanted instance is not leaked.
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
    // The new context gains its reference before the old one is released, so setting the same
    // context again cannot drop its last reference in between. Null just clears the stored
    // context.
    if (context)
        context->addRef();
    if (mHostContext)
        mHostContext->release();
    mHostContext = context;
    return kResultOk;
}
}  // namespace Steinberg
