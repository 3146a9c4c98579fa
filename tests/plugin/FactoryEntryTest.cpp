// The product's factory and entry points as a host sees them after loading the bundle:
// factory record, the two classes, one factory per process, the VST2 effect and the exports.

#include "PluginBundles.h"
#include "TavrinVersion.h"

#include "vst2/Vst2Abi.h"

#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>

#include <dlfcn.h>

#include <cstring>
#include <set>

using namespace Steinberg;

namespace tavrin::test
{
namespace
{
// Runs each test once per bundle path. GoogleTest builds a new fixture for each test, so each one
// loads the module itself and the unique_ptr unloads it afterwards; whatever a test obtains from
// the factory has to be released before that.
class FactoryEntry : public ::testing::TestWithParam<std::string>
{
protected:
    void SetUp() override
    {
        std::string error;
        mModule = host::PluginModule::Load(GetParam(), error);
        // A fatal failure here keeps the test body from running, which is why the tests use
        // mModule without a null check.
        ASSERT_TRUE(mModule) << error;
    }
    std::unique_ptr<host::PluginModule> mModule;
};

// A class id is 16 raw bytes with no terminator, so the length is given explicitly. The ids
// compared with it are exactly 16 characters long.
std::string Bytes(const TUID id)
{
    return std::string(reinterpret_cast<const char*>(id), 16);
}

// N is deduced from the array, so the whole field is checked, from the terminator to its end. For
// "Velmara" the check starts at index 7. The field has to hold a terminated text, since strlen
// finds the start.
template <size_t N>
bool ZeroFilledAfterText(const char8 (&field)[N])
{
    size_t i = std::strlen(field);
    for (; i < N; ++i)
        if (field[i] != 0)
            return false;
    return true;
}

// Reads the count without changing it: addRef answers the new count, so with 3 references it gives
// 4, and 4 - 1 is the result. The release undoes the addRef; the caller must hold a reference of
// its own meanwhile.
uint32 References(FUnknown* object)
{
    const uint32 count = object->addRef() - 1;
    object->release();
    return count;
}

TEST_P(FactoryEntry, FactoryRecordNamesTheVendor)
{
    PFactoryInfo info;
    // A non-zero pattern makes bytes the factory leaves unwritten show up in the zero-fill checks
    // below. The cast tells the compiler that overwriting a class object is intended.
    std::memset(static_cast<void*>(&info), 0x55, sizeof info);
    ASSERT_EQ(mModule->factory()->getFactoryInfo(&info), kResultOk);
    EXPECT_STREQ(info.vendor, "Velmara");
    EXPECT_STREQ(info.url, "https://www.velmara.com");
    EXPECT_STREQ(info.email, "support@velmara.com");
    EXPECT_EQ(info.flags, 16);
    EXPECT_TRUE(ZeroFilledAfterText(info.vendor));
    EXPECT_TRUE(ZeroFilledAfterText(info.url));
    EXPECT_TRUE(ZeroFilledAfterText(info.email));
}

TEST_P(FactoryEntry, ExactlyTwoClassesProcessorFirst)
{
    IPluginFactory* factory = mModule->factory();
    ASSERT_EQ(factory->countClasses(), 2);
    FUnknownPtr<IPluginFactory2> factory2(factory);
    ASSERT_TRUE(factory2);

    struct Expected
    {
        const char* id;
        const char* category;
        int32 flags;
        const char* subCategories;
    };
    // The position in this table is the class index asked of the factory, so the order of the rows
    // is part of the test.
    const Expected expected[] = {
        {"VelmKEWNTavrProc", "Audio Module Class", 1, "Instrument|Synth"},
        {"VelmKEWNTavrCtrl", "Component Controller Class", 0, ""},
    };
    for (int32 i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(expected[i].id);
        PClassInfo2 info;
        ASSERT_EQ(factory2->getClassInfo2(i, &info), kResultOk);
        EXPECT_EQ(Bytes(info.cid), expected[i].id);
        EXPECT_EQ(info.cardinality, 0x7FFFFFFF);
        EXPECT_STREQ(info.category, expected[i].category);
        EXPECT_STREQ(info.name, "Tavrin");
        EXPECT_EQ(info.classFlags, static_cast<uint32>(expected[i].flags));
        EXPECT_STREQ(info.subCategories, expected[i].subCategories);
        EXPECT_STREQ(info.vendor, "");
        EXPECT_STREQ(info.version, TAVRIN_VERSION_STRING);
        EXPECT_STREQ(info.sdkVersion, "VST 3.5.2");

        // The older, shorter record has to name the same class at the same index, as a host may
        // use either interface.
        PClassInfo plain;
        ASSERT_EQ(factory->getClassInfo(i, &plain), kResultOk);
        EXPECT_EQ(Bytes(plain.cid), expected[i].id);
    }
    // 2 is the first index past the end. With a null record, the factory has to refuse the index
    // before it writes anything.
    EXPECT_NE(factory->getClassInfo(2, nullptr), kResultOk);
}

TEST_P(FactoryEntry, ProcessorNamesTheControllerClass)
{
    FUnknown* made = nullptr;
    ASSERT_EQ(mModule->factory()->createInstance(reinterpret_cast<FIDString>("VelmKEWNTavrProc"), Vst::IComponent::iid,
                                                 reinterpret_cast<void**>(&made)),
              kResultOk);
    // The instance was requested as IComponent, so the untyped pointer already is that interface
    // and a static cast is enough.
    auto* component = static_cast<Vst::IComponent*>(made);
    TUID controller;
    ASSERT_EQ(component->getControllerClassId(controller), kResultOk);
    EXPECT_EQ(Bytes(controller), "VelmKEWNTavrCtrl");
    // Gives back the reference createInstance handed out, while the module's code is still loaded.
    component->release();
}

TEST_P(FactoryEntry, SecondCallAnswersTheSameFactoryWithOneMoreReference)
{
    using GetFactory = IPluginFactory* (*)();
    auto get = reinterpret_cast<GetFactory>(dlsym(mModule->handle(), "GetPluginFactory"));
    ASSERT_NE(get, nullptr);
    IPluginFactory* first = mModule->factory();
    // Counts are compared relative to this value, so the test doesn't depend on how many
    // references the module already holds.
    const uint32 before = References(first);
    IPluginFactory* second = get();
    EXPECT_EQ(second, first);
    EXPECT_EQ(References(first), before + 1);
    EXPECT_EQ(second->countClasses(), 2) << "classes are registered once";
    // Each GetPluginFactory call hands its caller a reference; the last check shows that this
    // release balances it.
    second->release();
    EXPECT_EQ(References(first), before);
}

// The smallest host callback a VST2 plug-in can start with: it answers a non-zero version, because
// entry points by convention refuse a host that reports 0, and 0 to every other request.
intptr_t AudioMaster(Velmara::Vst2::AEffect*, int32_t opcode, int32_t, intptr_t, void*, float)
{
    return opcode == Velmara::Vst2::audioMasterVersion ? 2400 : 0;
}

TEST_P(FactoryEntry, Vst2EntryWrapsTheProcessorClassAsTavr)
{
    using Main = Velmara::Vst2::AEffect* (*)(Velmara::Vst2::AudioMasterCallback);
    auto vstMain = reinterpret_cast<Main>(dlsym(mModule->handle(), "VSTPluginMain"));
    ASSERT_NE(vstMain, nullptr);
    const uint32 before = References(mModule->factory());
    Velmara::Vst2::AEffect* effect = vstMain(&AudioMaster);
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->magic, Velmara::Vst2::kEffectMagic);
    // The id packs four characters with the first in the highest byte: 0x54617672 gives 'T', 'a',
    // 'v', 'r'. The final 0 makes it a C string.
    const char tavr[] = {char(effect->uniqueID >> 24), char(effect->uniqueID >> 16), char(effect->uniqueID >> 8),
                         char(effect->uniqueID), 0};
    EXPECT_STREQ(tavr, "Tavr");
    EXPECT_TRUE(effect->flags & Velmara::Vst2::effFlagsIsSynth);
    EXPECT_EQ(effect->numInputs, 0);
    EXPECT_EQ(effect->numOutputs, 2);
    EXPECT_EQ(effect->version, 1019);
    // The call passes no buffer size. Zeroing first means that an unanswered request compares as
    // an empty text, not as leftover memory.
    char name[64] = {};
    effect->dispatcher(effect, Velmara::Vst2::effGetEffectName, 0, 0, name, 0);
    EXPECT_STREQ(name, "Tavrin");
    char vendor[64] = {};
    effect->dispatcher(effect, Velmara::Vst2::effGetVendorString, 0, 0, vendor, 0);
    EXPECT_STREQ(vendor, "Velmara");
    // effClose ends the effect, so it isn't touched afterwards; the reference count can only be
    // compared once this has run.
    EXPECT_EQ(effect->dispatcher(effect, Velmara::Vst2::effClose, 0, 0, nullptr, 0), 1);
    EXPECT_EQ(References(mModule->factory()), before) << "the effect gives its factory reference back";
}

TEST_P(FactoryEntry, ModuleExportsOnlyTheEntryPoints)
{
    const std::string binary = host::PluginModule::BinaryPath(GetParam());
    // Comparing whole sets fails on a missing export as well as on an extra one.
    const std::set<std::string> expected = {"GetPluginFactory", "ModuleEntry", "ModuleExit",
                                            "bundleEntry",      "bundleExit",  "VSTPluginMain"};
    EXPECT_EQ(DynamicSymbols(binary), expected);
}

TEST_P(FactoryEntry, BundleEntryAndExitAnswerTrue)
{
    using Entry = bool (*)(void*);
    using Exit = bool (*)();
    auto entry = reinterpret_cast<Entry>(dlsym(mModule->handle(), "bundleEntry"));
    auto exit = reinterpret_cast<Exit>(dlsym(mModule->handle(), "bundleExit"));
    ASSERT_TRUE(entry && exit);
    // Load has already entered the module through ModuleEntry, so this is a second entry. The exit
    // below pairs with it, and the fixture still performs the module's own exit later.
    EXPECT_TRUE(entry(mModule->handle()));
    EXPECT_TRUE(exit());
}

INSTANTIATE_TEST_SUITE_P(Bundles, FactoryEntry, ::testing::ValuesIn(FactoryBundles()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, so a bundle path can't serve as one directly; the names also
                             // have to differ between bundles.
                             return BundleTestName(info.param);
                         });
}  // namespace
}  // namespace tavrin::test
