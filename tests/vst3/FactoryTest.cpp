/*
 * Examines the plug-in's class factory: the vendor and classes it lists, the newer factory
 * interfaces it answers, its reference counting, and what createInstance accepts or refuses. SetUp
 * loads the module and borrows its factory, which the tests then call directly with no host layer
 * in between. Because references are counted exactly, each one a test obtains has to be given back
 * by that test.
 */
#include "Vst3TestSupport.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>

#include <dlfcn.h>

#include <cstring>

using namespace Steinberg;

namespace
{
class FixtureFactory : public ::testing::Test
{
protected:
    void SetUp() override
    {
        module = tavrin::test::LoadFixture();
        ASSERT_TRUE(module);
        factory = module->factory();
    }
    std::unique_ptr<tavrin::test::host::PluginModule> module;
    // Borrowed from module without adding a reference, so it must not be released here or used
    // once module is gone.
    IPluginFactory* factory = nullptr;
};
}  // namespace

TEST_F(FixtureFactory, DescribesVendorAndBothClasses)
{
    PFactoryInfo info;
    ASSERT_EQ(factory->getFactoryInfo(&info), kResultOk);
    EXPECT_STREQ(info.vendor, "Velmara");
    EXPECT_EQ(info.flags, PFactoryInfo::kUnicode);

    ASSERT_EQ(factory->countClasses(), 2);
    PClassInfo first, second;
    ASSERT_EQ(factory->getClassInfo(0, &first), kResultOk);
    ASSERT_EQ(factory->getClassInfo(1, &second), kResultOk);
    EXPECT_EQ(FUID::fromTUID(first.cid), tavrin::test::fixture::kProcessorUID);
    EXPECT_EQ(FUID::fromTUID(second.cid), tavrin::test::fixture::kControllerUID);
    EXPECT_STREQ(first.category, "Audio Module Class");
    EXPECT_STREQ(second.category, "Component Controller Class");
    EXPECT_STREQ(first.name, "Tavrin Test Plugin");
    // Index 2 is the first one past the two classes, the closest invalid value.
    EXPECT_EQ(factory->getClassInfo(2, &first), kInvalidArgument);
}

TEST_F(FixtureFactory, AnswersTheSecondAndThirdFactoryInterfaces)
{
    IPtr<IPluginFactory3> factory3;
    void* object = nullptr;
    ASSERT_EQ(factory->queryInterface(IPluginFactory3::iid, &object), kResultOk);
    // queryInterface already added a reference. owned() takes it over, so IPtr releases it once; a
    // plain assignment would add another and leak one.
    factory3 = owned(static_cast<IPluginFactory3*>(object));

    PClassInfo2 info2;
    ASSERT_EQ(factory3->getClassInfo2(0, &info2), kResultOk);
    EXPECT_STREQ(info2.subCategories, "Instrument|Synth");
    EXPECT_STREQ(info2.version, "1.0.0");
    EXPECT_EQ(info2.classFlags, 1u);

    PClassInfoW infoW;
    ASSERT_EQ(factory3->getClassInfoUnicode(0, &infoW), kResultOk);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(infoW.name)), u"Tavrin Test Plugin");
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(infoW.version)), u"1.0.0");
    EXPECT_STREQ(infoW.subCategories, "Instrument|Synth");
    // A null host context must be accepted.
    EXPECT_EQ(factory3->setHostContext(nullptr), kResultOk);
}

TEST_F(FixtureFactory, GetPluginFactoryAnswersTheSameFactoryWithOneMoreReference)
{
    // Looked up in the loaded module's own handle, so the call reaches the plug-in's export and
    // not a function of the same name in the test program.
    auto getFactory = reinterpret_cast<IPluginFactory* (*)()>(dlsym(module->handle(), "GetPluginFactory"));
    ASSERT_TRUE(getFactory);
    IPluginFactory* again = getFactory();
    EXPECT_EQ(again, factory);
    EXPECT_EQ(again->countClasses(), 2);
    // One reference for the module, one for this call; the probe adds and drops a third.
    EXPECT_EQ(again->addRef(), 3u);
    EXPECT_EQ(again->release(), 2u);
    // Returns the reference getFactory() added, which leaves the module with its own one.
    again->release();
}

TEST_F(FixtureFactory, CreateInstanceRefusesWhatItCannotMake)
{
    struct Case
    {
        const char* what;
        bool knownClass;
        FUID iid;
    };
    // The first case fails on the class id. The second names a real class that lacks the requested
    // interface, so an object of the wrong kind must not come back.
    const Case cases[] = {
        {"unknown class", false, Vst::IComponent::iid},
        {"processor asked as controller", true, Vst::IEditController::iid},
    };
    for (const auto& c : cases)
    {
        // Sixteen characters fill the id exactly, with no room for a terminator; it is compared as
        // raw bytes, not as text.
        TUID cid = {'n', 'o', ' ', 's', 'u', 'c', 'h', ' ', 'c', 'l', 'a', 's', 's', '.', '.', '.'};
        if (c.knownClass)
            tavrin::test::fixture::kProcessorUID.toTUID(cid);
        // Starts as a non-null dummy, so the null check below proves that a refusal clears the
        // caller's pointer.
        void* object = reinterpret_cast<void*>(0x1);
        EXPECT_EQ(factory->createInstance(cid, c.iid, &object), kNoInterface) << c.what;
        EXPECT_EQ(object, nullptr) << c.what;
    }
    TUID cid;
    tavrin::test::fixture::kProcessorUID.toTUID(cid);
    // Class and interface are valid here, so the missing place for the result is what gets
    // refused.
    EXPECT_EQ(factory->createInstance(cid, Vst::IComponent::iid, nullptr), kInvalidArgument);

    void* object = nullptr;
    // Asks for IAudioProcessor straight away, without going through IComponent first.
    ASSERT_EQ(factory->createInstance(cid, Vst::IAudioProcessor::iid, &object), kResultOk);
    ASSERT_TRUE(object);
    // The only reference is the caller's.
    EXPECT_EQ(static_cast<Vst::IAudioProcessor*>(object)->release(), 0u);
}
