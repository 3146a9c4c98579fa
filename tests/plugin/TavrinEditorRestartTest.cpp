// The Tavrin editor in a host that removes the last instance (which shuts JUCE's GUI system
// down) and later creates a new one in the same process: the new editor must show and paint,
// with nothing but the host's run loop dispatching.

#include "PluginBundles.h"

#include "PlugFrame.h"
#include "X11ParentWindow.h"

#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>

#include <cstring>

using namespace Steinberg;

namespace tavrin::test
{
#ifdef TAVRIN_PRODUCT_BUNDLE
namespace
{
constexpr unsigned long kBlue = 0x0000ff;

TEST(TavrinEditor, OpensAndPaintsAgainAfterTheLastInstanceWasRemoved)
{
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs an X display";
    TUID processorId;
    std::memcpy(processorId, "VelmKEWNTavrProc", 16);
    std::string error;
    auto module = host::PluginModule::Load(TAVRIN_PRODUCT_BUNDLE, error);
    ASSERT_TRUE(module) << error;

    for (int life = 1; life <= 2; ++life)
    {
        SCOPED_TRACE("instance " + std::to_string(life));
        host::X11ParentWindow parent(700, 400, kBlue);
        ASSERT_TRUE(parent.ok());
        auto loop = owned(new host::RunLoop());
        auto frame = owned(new host::PlugFrame(loop));
        auto instance = host::PluginInstance::Create(module->factory(), processorId, host::Connection::kDirect, error);
        ASSERT_TRUE(instance) << error;

        IPlugView* view = instance->controller()->createView(Vst::ViewType::kEditor);
        ASSERT_NE(view, nullptr);
        ViewRect size;
        ASSERT_EQ(view->getSize(&size), kResultOk);
        view->setFrame(frame);
        ASSERT_EQ(view->attached(parent.handle(), kPlatformTypeX11EmbedWindowID), kResultOk);
        EXPECT_GT(loop->registeredFdCount(), 0u);
        // The embedded window is mapped and painted over the parent's blue. JUCE repaints from
        // a timer whose callbacks its timer thread posts to the message queue: the paint shows
        // that the X connection and the message queue are both served by the host's run loop.
        EXPECT_TRUE(loop->runUntil([&] {
            auto const kids = parent.children();
            return kids.size() == 1 && kids[0].viewable && kids[0].width == size.getWidth()
                && parent.pixel(size.getWidth() / 2, size.getHeight() / 2) != static_cast<long>(kBlue);
        }));
        EXPECT_EQ(parent.pixel(size.getWidth() + 20, size.getHeight() + 20), static_cast<long>(kBlue));

        EXPECT_EQ(view->removed(), kResultOk);
        view->setFrame(nullptr);
        EXPECT_EQ(view->release(), 0u);
        EXPECT_EQ(loop->registeredFdCount(), 0u);
        EXPECT_EQ(loop->timerCount(), 0u);
        instance.reset(); // the last instance: the controller shuts JUCE's GUI system down
    }
}
}  // namespace
#endif
}  // namespace tavrin::test
