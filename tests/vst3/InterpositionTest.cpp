// This executable exports look-alikes of functions the fixture plug-in calls inside its own
// module (JUCE's message manager, the layer's factory). A plug-in that bound to a host's
// copies would call these; the fixture must keep using its own.
#include "Vst3TestSupport.h"

#include <atomic>

namespace
{
std::atomic<int> gHostCopiesCalled{0};
}

namespace juce
{
class MessageManager
{
public:
    static MessageManager* getInstance();
    static void deleteInstance();
};
MessageManager* MessageManager::getInstance()
{
    ++gHostCopiesCalled;
    return nullptr;
}
void MessageManager::deleteInstance()
{
    ++gHostCopiesCalled;
}
}  // namespace juce

namespace Steinberg
{
class CPluginFactory
{
public:
    static IPluginFactory* acquire(const PFactoryInfo& info, void (*registerClasses)(CPluginFactory&));
    static CPluginFactory* current();
};
IPluginFactory* CPluginFactory::acquire(const PFactoryInfo&, void (*)(CPluginFactory&))
{
    ++gHostCopiesCalled;
    return nullptr;
}
CPluginFactory* CPluginFactory::current()
{
    ++gHostCopiesCalled;
    return nullptr;
}
}  // namespace Steinberg

TEST(Vst3Bundle, KeepsItsOwnJuceAndLayerInAHostThatExportsLookAlikes)
{
    gHostCopiesCalled = 0;
    {
        auto module = tavrin::test::LoadFixture();
        ASSERT_TRUE(module);
        auto instance = tavrin::test::CreateFixtureInstance(*module);
        ASSERT_TRUE(instance);
    }
    EXPECT_EQ(gHostCopiesCalled.load(), 0);
}
