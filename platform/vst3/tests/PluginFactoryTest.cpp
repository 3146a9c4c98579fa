/*
 * Checks what CPluginFactory stores about classes, how it creates instances and how long the
 * shared module factory lives. Most tests build a factory on the stack, register classes with one
 * of the create functions below and read the answers back; the shared one is reached through
 * acquire and lasts until its last reference is released. Reference counts are checked through
 * Object, whose instance count is global, so a test has to release what it creates.
 */
#include "vst3/PluginFactory.h"

#include <pluginterfaces/vst/ivstcomponent.h>

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

using namespace Steinberg;

namespace
{
const FUID kClassA(1, 2, 3, 4);
const FUID kClassB(5, 6, 7, 8);

// A minimal object that counts its instances.
int gLiveObjects = 0;
class Object : public FUnknown
{
public:
    Object() { ++gLiveObjects; }
    virtual ~Object() { --gLiveObjects; }
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override
    {
        // Only FUnknown is answered, which lets a test ask for IComponent and get kNoInterface
        // from a live object.
        if (FUnknownPrivate::iidEqual(iid, FUnknown::iid))
        {
            addRef();
            *obj = this;
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return ++mRefs; }
    uint32 PLUGIN_API release() override
    {
        const uint32 left = --mRefs;
        if (left == 0)
            delete this;
        return left;
    }

private:
    // A new object already carries its creator's reference, so a release without an addRef deletes
    // it.
    uint32 mRefs = 1;
};

FUnknown* CreateObject(void*) { return new Object; }
FUnknown* CreateNothing(void*) { return nullptr; }
FUnknown* CreateThrowing(void*) { throw std::runtime_error("no"); }

PFactoryInfo Info() { return PFactoryInfo("Velmara", "https://velmara.example", "info@velmara.example", PFactoryInfo::kUnicode); }

int gRegistrations = 0;
bool gCurrentDuringRegistration = false;
void RegisterOne(CPluginFactory& factory)
{
    ++gRegistrations;
    // Read inside the callback, because it must show that the factory is already the current one
    // while classes are being registered.
    gCurrentDuringRegistration = CPluginFactory::current() == &factory;
    PClassInfo info(kClassA, PClassInfo::kManyInstances, "Audio Module Class", "A");
    factory.registerClass(&info, &CreateObject);
}
}  // namespace

TEST(CPluginFactory, ConvertsClassTextsBetweenUtf8AndUtf16)
{
    CPluginFactory factory(Info());
    // C3 A9 is the UTF-8 form of U+00E9, and F0 9F 8E B9 that of U+1F3B9, which becomes two UTF-16
    // units; the conversion has to handle both lengths.
    PClassInfo2 utf8(kClassA, PClassInfo::kManyInstances, "Audio Module Class", "Caf\xC3\xA9 \xF0\x9F\x8E\xB9", 1,
                     "Instrument|Synth", "V\xC3\xA9lmara", "0.0.0.1", "VST 3.7.2");
    ASSERT_TRUE(factory.registerClass(&utf8, &CreateObject));
    PClassInfoW wide;
    ASSERT_EQ(factory.getClassInfoUnicode(0, &wide), kResultOk);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(wide.name)), u"Caf\u00E9 \U0001F3B9");
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(wide.vendor)), u"V\u00E9lmara");
    EXPECT_STREQ(wide.subCategories, "Instrument|Synth");
    EXPECT_EQ(wide.classFlags, 1u);

    // The other direction: a class given in UTF-16 is read back as UTF-8, here with a null vendor
    // accepted.
    PClassInfoW fromWide(kClassB, PClassInfo::kManyInstances, "Component Controller Class",
                         reinterpret_cast<const char16*>(u"Caf\u00E9"), 0, "", nullptr,
                         reinterpret_cast<const char16*>(u"2.0"), reinterpret_cast<const char16*>(u"VST 3.7.2"));
    ASSERT_TRUE(factory.registerClass(&fromWide, &CreateObject));
    PClassInfo2 narrow;
    ASSERT_EQ(factory.getClassInfo2(1, &narrow), kResultOk);
    EXPECT_STREQ(narrow.name, "Caf\xC3\xA9");
    EXPECT_STREQ(narrow.version, "2.0");
    EXPECT_STREQ(narrow.category, "Component Controller Class");
}

TEST(CPluginFactory, CutsLongNamesAtACharacterBoundary)
{
    CPluginFactory factory(Info());
    std::u16string longName(PClassInfo::kNameSize - 2, u'a');
    longName += u"\u00E9\u00E9";  // the first é needs two bytes where only one is left
    PClassInfoW wide(kClassA, 1, "Audio Module Class", reinterpret_cast<const char16*>(longName.c_str()), 0, "",
                     nullptr, nullptr, nullptr);
    ASSERT_TRUE(factory.registerClass(&wide, &CreateObject));
    PClassInfo2 narrow;
    ASSERT_EQ(factory.getClassInfo2(0, &narrow), kResultOk);
    // The name ends one byte earlier than the array allows, since half of a two-byte character
    // would not be valid UTF-8.
    EXPECT_EQ(std::string(narrow.name), std::string(PClassInfo::kNameSize - 2, 'a'));
}

TEST(CPluginFactory, RefusesDuplicateAndIncompleteClasses)
{
    CPluginFactory factory(Info());
    PClassInfo info(kClassA, PClassInfo::kManyInstances, "Audio Module Class", "A");
    EXPECT_TRUE(factory.registerClass(&info, &CreateObject));
    EXPECT_FALSE(factory.registerClass(&info, &CreateObject)) << "same class id twice";
    // The cast chooses the PClassInfo overload, as a bare nullptr would fit several of them.
    EXPECT_FALSE(factory.registerClass(static_cast<const PClassInfo*>(nullptr), &CreateObject));
    PClassInfo other(kClassB, PClassInfo::kManyInstances, "Audio Module Class", "B");
    EXPECT_FALSE(factory.registerClass(&other, nullptr)) << "no create function";
    EXPECT_EQ(factory.countClasses(), 1);
    EXPECT_TRUE(factory.isClassRegistered(kClassA));
    EXPECT_FALSE(factory.isClassRegistered(kClassB));
    factory.removeAllClasses();
    EXPECT_EQ(factory.countClasses(), 0);
}

TEST(CPluginFactory, CreateInstanceReportsFailingCreateFunctions)
{
    CPluginFactory factory(Info());
    PClassInfo nothing(kClassA, 1, "Audio Module Class", "nothing");
    PClassInfo throwing(kClassB, 1, "Audio Module Class", "throwing");
    factory.registerClass(&nothing, &CreateNothing);
    factory.registerClass(&throwing, &CreateThrowing);
    void* obj = nullptr;
    EXPECT_EQ(factory.createInstance(kClassA, FUnknown::iid, &obj), kOutOfMemory);
    // The exception has to be caught inside createInstance and become a result code, so that it
    // does not reach the caller.
    EXPECT_EQ(factory.createInstance(kClassB, FUnknown::iid, &obj), kInternalError);
    EXPECT_EQ(obj, nullptr);
}

TEST(CPluginFactory, CreateInstanceLeavesOneReferenceOrNone)
{
    CPluginFactory factory(Info());
    PClassInfo info(kClassA, 1, "Audio Module Class", "A");
    factory.registerClass(&info, &CreateObject);
    void* obj = nullptr;
    ASSERT_EQ(factory.createInstance(kClassA, FUnknown::iid, &obj), kResultOk);
    EXPECT_EQ(gLiveObjects, 1);
    // The new object starts at 1, queryInterface makes it 2 and the factory drops the creator's
    // reference, so this release takes 1 to 0.
    EXPECT_EQ(static_cast<FUnknown*>(obj)->release(), 0u);
    EXPECT_EQ(factory.createInstance(kClassA, Vst::IComponent::iid, &obj), kNoInterface);
    EXPECT_EQ(obj, nullptr);
    EXPECT_EQ(gLiveObjects, 0) << "an instance without the asked interface is released";
}

TEST(CPluginFactory, ModuleFactoryIsSharedUntilItsLastReference)
{
    gRegistrations = 0;
    ASSERT_EQ(CPluginFactory::current(), nullptr);
    IPluginFactory* first = CPluginFactory::acquire(Info(), &RegisterOne);
    IPluginFactory* second = CPluginFactory::acquire(Info(), &RegisterOne);
    EXPECT_EQ(first, second);
    EXPECT_EQ(gRegistrations, 1);
    EXPECT_TRUE(gCurrentDuringRegistration);
    EXPECT_EQ(first->countClasses(), 1);
    EXPECT_EQ(CPluginFactory::current(), first);
    // Both acquires gave a reference to the same factory, so the count goes 2, 1, 0 and the last
    // release clears current.
    EXPECT_EQ(second->release(), 1u);
    EXPECT_EQ(first->release(), 0u);
    EXPECT_EQ(CPluginFactory::current(), nullptr);

    IPluginFactory* fresh = CPluginFactory::acquire(Info(), &RegisterOne);
    // The number of registrations proves that a new factory was built; its address could not, as
    // memory may be reused.
    EXPECT_EQ(gRegistrations, 2);
    EXPECT_EQ(fresh->countClasses(), 1);
    fresh->release();
}

TEST(CPluginFactory, KeepsTheHostContextWithAReference)
{
    CPluginFactory factory(Info());
    auto* context = new Object;
    EXPECT_EQ(factory.setHostContext(context), kResultOk);
    EXPECT_EQ(factory.getHostContext(), context);
    // The context starts at 1 and setHostContext makes it 2; after this release the factory's
    // reference alone keeps it alive, until setHostContext(nullptr) drops it.
    EXPECT_EQ(context->release(), 1u) << "the factory holds its own reference";
    EXPECT_EQ(factory.setHostContext(nullptr), kResultOk);
    EXPECT_EQ(gLiveObjects, 0);
}
