// One editor layout holding every element the layout builder knows (layouts/EveryElement_gui.xml),
// built by the plug-in's editor view in a real X11 window under Xvfb, then closed: the fixture
// must name each registered element, and closing the editor leaves no parameter listener, no
// desktop window and no host registration behind (the address sanitizer build checks that
// nothing queued or timed reaches the destroyed widgets while the queue runs on).

#include "../../wrapperlib/tests/GuiParamTestSupport.h"

#include "DeclarativeUI/ElementRegistry.h"
#include "DeclarativeUI/JucedUIBuilder.h"
#include "FakePresetManager.h"
#include "HostRunLoopBridge.h"
#include "JucedBaseView.h"
#include "LogCapture.h"
#include "PlugFrame.h"
#include "TestSupport.h"
#include "X11ParentWindow.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <string>

using namespace Steinberg;
using guiparamtest::TestParamManager;
using Velmara::JucedWrapperLib::HostRunLoopBridge;
using Velmara::JucedWrapperLib::JucedBaseView;
using Velmara::JucedWrapperLib::JucedUIBuilder;
using Velmara::WrapperLib::ParameterDescriptor;
using Velmara::WrapperLib::ParameterDescriptors;
using Velmara::WrapperLib::ParamValue;
namespace fs = std::filesystem;

namespace
{
constexpr int kWidth = 640, kHeight = 460;
constexpr long kBackground = 0x1c2026;

fs::path FixtureLayout()
{
    return fs::path(TAVRIN_SOURCE_DIR) / "jucedwrapperlib" / "tests" / "layouts" / "EveryElement_gui.xml";
}

// The element names a layout file uses.
std::set<std::string> ElementNamesIn(std::string const& text)
{
    std::set<std::string> names;
    std::regex const open("<([A-Za-z_][-A-Za-z0-9_]*)");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), open); it != std::sregex_iterator(); ++it)
        names.insert((*it)[1].str());
    return names;
}

// The fixture's parameters: host "Gain", "Wave" (three items), "Mute", "Spare", "Low", "High",
// "Step0", "Step1", the meter's "Level", a modulation matrix of two slots (source,
// destination, amount, quantize), the modulation panel's row, twelve released keys; then the
// mandatory internal ones ("MIDI Assign", "CPU", ...) and the text field's data "Note".
void FillRegistry()
{
    ParameterDescriptors& registry = *ParameterDescriptors::getInstance();
    auto const add = [&](std::string const& name, std::vector<std::string> const& items = {}, float value = 0.5f) {
        ParameterDescriptor descriptor;
        descriptor.mName = name;
        descriptor.mDefaultValue = ParamValue(items.empty() ? value : 0.0f);
        descriptor.mDiscrete = !items.empty();
        descriptor.mItemTexts = items;
        registry.AddVstParamDescriptor(descriptor);
    };
    std::vector<std::string> const sources{"None", "LFO", "Envelope"};
    std::vector<std::string> const onOff{"Off", "On"};
    add("Gain");
    add("Wave", {"Level", "Square", "Saw"});
    for (char const* name : {"Mute", "Spare", "Low", "High", "Step0", "Step1", "Level"})
        add(name);
    for (int slot = 1; slot <= 2; ++slot)
    {
        std::string const n = std::to_string(slot);
        add("ModSrc" + n, sources);
        add("ModDest" + n, {"None", "Gain", "Spare"});
        add("ModAmount" + n);
        add("ModQuantize" + n, onOff);
    }
    add("Add source 1", sources);
    add("RowAmount1");
    add("RowQuantize1", onOff);
    for (int key = 1; key <= 12; ++key)
        add("Key" + std::to_string(key), {}, 0.0f);  // released
    guiparamtest::AddMandatoryInternalDescriptors(registry);
    ParameterDescriptor note;  // the text field's data
    note.mName = "Note";
    note.mDefaultValue = ParamValue::ZeroedData(32);
    registry.AddInternalParamDescriptor(note);
}

size_t ListenersLeft(TestParamManager const& manager)
{
    size_t n = 0;
    for (auto const& param : manager.params)
        n += param.second->ListenerCount();
    return n;
}
}  // namespace

TEST(EveryElementLayout, FixtureNamesEveryRegisteredElement)
{
    std::set<std::string> const used = ElementNamesIn(tavrin::test::ReadFile(FixtureLayout()));
    auto const& registry = Velmara::JuceVelmaraLib::DeclarativeUI::GetDefaultElementRegistry();
    std::vector<std::string> known = registry.ComponentNames();
    ASSERT_FALSE(known.empty());
    for (auto const& names : {registry.SharedElementNames(), registry.ActionKindNames()})
        known.insert(known.end(), names.begin(), names.end());
    // The plug-in's builder makes one element of its own.
    known.push_back(JucedUIBuilder::sTagNode_ToolbarMidiConfig);
    std::string missing;
    for (std::string const& name : known)
        if (!used.count(name))
            missing += " " + name;
    EXPECT_TRUE(missing.empty()) << "elements missing from " << FixtureLayout() << ":" << missing;
}

TEST(EveryElementLayout, BuildsInTheEditorAndClosingLeavesNothingBehind)
{
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs an X display";
    juce::initialiseJuce_GUI();
    tavrin::test::LogCapture log("description error\ngui error\ninternal error\n");

    // The example's images are in the resource folder beside this program.
    FillRegistry();
    {
        TestParamManager manager(*ParameterDescriptors::getInstance());
        tavrin::test::FakePresetManager presets;
        // Right of the designer's colour window, which opens at the screen's top left corner.
        tavrin::test::host::X11ParentWindow parent(kWidth + 40, kHeight + 40, 0x0000ff, 420, 0);
        ASSERT_TRUE(parent.ok());
        auto loop = owned(new tavrin::test::host::RunLoop());
        auto frame = owned(new tavrin::test::host::PlugFrame(loop));
        int const desktopBefore = juce::Desktop::getInstance().getNumComponents();

        ViewRect rect(0, 0, 100, 100);
        int pushes = 0;
        auto* view = new JucedBaseView(nullptr, &manager, &rect, FixtureLayout().string(),
                                       [&] { ++pushes; }, &presets);
        ASSERT_TRUE(view->IsGuiBuilt()) << log.Text();
        EXPECT_GT(ListenersLeft(manager), 0u);  // the widgets listen to their parameters
        ViewRect size;
        ASSERT_EQ(view->getSize(&size), kResultOk);
        EXPECT_EQ(size.getWidth(), kWidth);
        EXPECT_EQ(size.getHeight(), kHeight);
        view->setFrame(frame);
        ASSERT_EQ(view->attached(parent.handle(), kPlatformTypeX11EmbedWindowID), kResultOk);
        EXPECT_EQ(pushes, 1);
        // The editor and the designer's colour window.
        EXPECT_GE(juce::Desktop::getInstance().getNumComponents(), desktopBefore + 2);
        // The background between the widgets, the knob's frame and the MIDI bar.
        EXPECT_TRUE(loop->runUntil([&] { return parent.pixel(620, 150) == kBackground; }));
        EXPECT_TRUE(loop->runUntil([&] { return parent.pixel(300, 440) == 0x262c34; }));
        loop->runUntil([] { return false; }, std::chrono::milliseconds(300));
        std::string const png = std::string(TAVRIN_BINARY_DIR) + "/artefacts/editor-every-element.png";
        EXPECT_TRUE(tavrin::test::WriteRgbPng(png, tavrin::test::ReadX11WindowImage(parent.id(), kWidth, kHeight),
                                              kWidth, kHeight))
            << png;

        EXPECT_EQ(view->removed(), kResultOk);
        view->setFrame(nullptr);
        EXPECT_EQ(view->release(), 0u);

        EXPECT_EQ(ListenersLeft(manager), 0u);
        EXPECT_EQ(juce::Desktop::getInstance().getNumComponents(), desktopBefore);
        EXPECT_EQ(loop->registeredFdCount(), 0u);
        EXPECT_EQ(loop->timerCount(), 0u);
        EXPECT_EQ(HostRunLoopBridge::Get().RunLoopCount(), 0u);
        // Whatever was queued or timed for the widgets runs on without them.
        juce::MessageManager::getInstance()->runDispatchLoopUntil(300);
        EXPECT_EQ(ListenersLeft(manager), 0u);
    }
    EXPECT_FALSE(log.Contains("[XML]")) << log.Text();
    ParameterDescriptors::destroyInstance();
}
