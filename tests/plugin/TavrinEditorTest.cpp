// Tavrin's example editor in the direct host, embedded in a real X11 window under Xvfb: it
// shows its layout (screenshot artefact), and a knob dragged by the pointer through XTest is
// one edit gesture towards the host.

#include "PluginBundles.h"

#include "PlugFrame.h"
#include "TestSupport.h"
#include "X11ParentWindow.h"

#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>

#include <chrono>
#include <cstring>
#include <thread>

using namespace Steinberg;

namespace tavrin::test
{
#ifdef TAVRIN_PRODUCT_BUNDLE
namespace
{
constexpr unsigned long kBlue = 0x0000ff;
constexpr Vst::ParamID kGain = 0;
// Where the example layout puts the "Gain" knob (48 x 48).
constexpr int kGainX = 50, kGainY = 80;

using Call = host::ComponentHandler::Call;

TEST(TavrinEditor, ShowsItsLayoutAndAKnobDragIsOneGesture)
{
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs an X display";
    TUID processorId;
    std::memcpy(processorId, "VelmKEWNTavrProc", 16);
    std::string error;
    auto module = host::PluginModule::Load(TAVRIN_PRODUCT_BUNDLE, error);
    ASSERT_TRUE(module) << error;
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
    EXPECT_EQ(size.getWidth(), 560);  // the layout's size, before attaching
    EXPECT_EQ(size.getHeight(), 200);
    view->setFrame(frame);
    ASSERT_EQ(view->attached(parent.handle(), kPlatformTypeX11EmbedWindowID), kResultOk);
    // The layout's background, the MIDI bar along the bottom and the Gain knob's orange arc
    // (its value is 0.8).
    ASSERT_TRUE(loop->runUntil([&] { return parent.pixel(300, 150) == 0x1c2026; }));
    EXPECT_EQ(parent.pixel(300, 180), 0x262c34);
    auto const knobPainted = [&] {
        for (int x = kGainX; x < kGainX + 48; ++x)
            for (int y = kGainY; y < kGainY + 48; ++y)
                if (parent.pixel(x, y) == 0xe69628)
                    return true;
        return false;
    };
    EXPECT_TRUE(loop->runUntil(knobPainted));
    EXPECT_EQ(parent.pixel(600, 300), static_cast<long>(kBlue));
    std::string const png = std::string(TAVRIN_BINARY_DIR) + "/artefacts/tavrin-direct-host-editor.png";
    EXPECT_TRUE(WriteRgbPng(png, ReadX11WindowImage(parent.id(), 560, 200), 560, 200)) << png;

    // Drag the knob 60 px down from its centre, as a user would.
    instance->componentHandler().clear();
    auto const settle = [&] { loop->runUntil([] { return false; }, std::chrono::milliseconds(60)); };
    ASSERT_TRUE(MoveX11Pointer(kGainX + 24, kGainY + 24));
    settle();
    ASSERT_TRUE(PressX11Button(1, true));
    settle();
    for (int dy = 10; dy <= 60; dy += 10)
    {
        MoveX11Pointer(kGainX + 24, kGainY + 24 + dy);
        settle();
    }
    ASSERT_TRUE(PressX11Button(1, false));
    settle();

    std::vector<Call> const calls = instance->componentHandler().calls();
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls.front().kind, Call::Kind::kBegin);
    EXPECT_EQ(calls.back().kind, Call::Kind::kEnd);
    double last = 1.0;
    for (size_t i = 0; i < calls.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(calls[i].id, kGain);
        if (i > 0 && i + 1 < calls.size())
        {
            EXPECT_EQ(calls[i].kind, Call::Kind::kPerform);
            EXPECT_LE(calls[i].value, last);  // downwards: never up
            last = calls[i].value;
        }
    }
    EXPECT_LT(last, 0.8);
    EXPECT_DOUBLE_EQ(instance->controller()->getParamNormalized(kGain), last);

    EXPECT_EQ(view->removed(), kResultOk);
    view->setFrame(nullptr);
    EXPECT_EQ(view->release(), 0u);
    EXPECT_EQ(loop->registeredFdCount(), 0u);
    EXPECT_EQ(loop->timerCount(), 0u);
}
}  // namespace
#endif
}  // namespace tavrin::test
