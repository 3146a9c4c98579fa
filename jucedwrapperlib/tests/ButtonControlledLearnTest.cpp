// The parameter button from a layout fragment over the plug-in's own parameter controllers:
// a press selects its parameter for MIDI learn, and in learn mode the overlay of the
// assignment (blue-violet free, red assigned, black frame when selected) is drawn over the
// button's image in a real window under Xvfb.

#include "../../wrapperlib/tests/GuiParamTestSupport.h"

#include "DeclarativeUI/UIBuilder.h"
#include "JucedGuiParamController.h"
#include "TestSupport.h"
#include "VLookAndFeel.h"
#include "WidgetHarness.h"
#include "widgets/ButtonControlled.h"

#include <gtest/gtest.h>

#include <string>

using namespace Velmara::WrapperLib;
using namespace Velmara::JuceVelmaraLib::DeclarativeUI;
using Velmara::JucedWrapperLib::JucedGuiParamController;
using Velmara::JuceVelmaraLib::IParameterController;
using guiparamtest::TestParamManager;

namespace
{
constexpr uint32_t kAssign = InternalParamIds::kParamIdMidiAssign;
constexpr uint32_t kSelected = InternalParamIds::kParamIdSelectedForMidiCCAssignment;
constexpr uint32_t kAssignmentChanged = InternalParamIds::kParamIdMidiAssignmentChanged;

// Parameters 0 to 2, MIDI-assignable, and the internal ones of MIDI learn.
void FillRegistry()
{
    // The registry is one instance per process, so whatever an earlier test left is dropped first;
    // the three names below then get the ids 0, 1 and 2.
    ParameterDescriptors::destroyInstance();
    ParameterDescriptors& registry = *ParameterDescriptors::getInstance();
    // The order is the id: free is 0, assigned 1, selected 2, and the layout's param attributes
    // and the test's set calls use these numbers.
    for (char const* name : {"free", "assigned", "selected"})
    {
        ParameterDescriptor d;
        d.mName = name;
        registry.AddVstParamDescriptor(d);
    }
    for (char const* name : InternalParamIds::kMandatoryNames)
    {
        ParameterDescriptor internal;
        internal.mName = name;
        internal.mMidiAssignable = false;
        internal.mDefaultValue = Velmara::WrapperLib::ParamValue(0.0f);
        registry.AddInternalParamDescriptor(internal);
    }
}

// The plug-in's controllers behind the real builder.
class PluginBuilder : public UIBuilder
{
public:
    PluginBuilder(IParamManager& manager, SmartComponent* root)
        : UIBuilder(static_cast<Velmara::JuceVelmaraLib::IPresetManager*>(nullptr), root), mManager(manager)
    {
    }
    // The builder asks here for the controller of a widget's parameter, so the buttons work on the
    // test's manager through the plug-in's own controller class.
    IParameterController* CreateParameterController(unsigned id, SmartComponent* component,
                                                    IViewControlled* view) const override
    {
        return new JucedGuiParamController(mManager, id, component, view);
    }

private:
    // Held by reference, so the manager has to outlive the builder.
    IParamManager& mManager;
};
}  // namespace

TEST(ButtonControlledLearn, PressSelectsAndTheOverlayShowsTheAssignment)
{
    FillRegistry();
    {
        // The inner block ends before the registry is destroyed, because the manager is built over
        // its descriptors.
        TestParamManager manager(*ParameterDescriptors::getInstance());
        // Writes a value under the internal controller id, so a change does not pass for one made
        // by a button.
        auto set = [&](uint32_t id, float value) {
            manager.Param(id).SetValue(Velmara::WrapperLib::ParamValue(value), kControllerIdInternal);
        };
        set(kAssignmentChanged, -1.f);
        for (uint32_t id : {0u, 1u, 2u})
            set(id, 0.f);  // all start off
        tavrin::test::TempDir dir;
        const std::string path = dir.str() + "/learn_gui.xml";
        tavrin::test::WriteFile(path, "<rootnode><components x='0' y='0' w='190' h='70' bg-color='ff202020'>"
                                      "<buttoncontrolled title='Free' x='10' y='10' w='48' h='48' param='0'"
                                      " bg-color='ff2050d0' bg-active-color='ff20c040'/>"
                                      "<buttoncontrolled title='Assigned' x='70' y='10' w='48' h='48' param='1'"
                                      " bg-color='ff2050d0' bg-active-color='ff20c040'/>"
                                      "<buttoncontrolled title='Selected' x='130' y='10' w='48' h='48' param='2'"
                                      " bg-color='ff2050d0' bg-active-color='ff20c040'/>"
                                      "</components></rootnode>");
        // Declared before the builder and the window, so it is destroyed after both of them.
        SmartComponent root(SmartComponent::sRootWindowName);
        PluginBuilder builder(manager, &root);
        builder.SetWriteUiState(false);
        ASSERT_TRUE(builder.BuildUI(path));
        auto* selected = dynamic_cast<ButtonControlled*>(builder.GetComponent("Selected"));
        ASSERT_NE(selected, nullptr);

        manager.midi.assignMode = true;
        set(kAssign, 1.f);
        // Parameter 1 gets its assignment before kAssignmentChanged goes from -1 to 1, so a button
        // that reacts to this change finds the assignment already there.
        manager.midi.SetMIDICCAssigned(1, 74, 0);
        set(kAssignmentChanged, 1.f);
        tavrin::test::ScreenWindow window(root);
        // A press in learn mode selects the parameter; the core then marks it selected.
        window.Click(*selected, {24, 24});
        // Fatal, because back() on an empty list is undefined.
        ASSERT_FALSE(manager.midi.selections.empty());
        EXPECT_EQ(manager.midi.selections.back().id, 2u);
        EXPECT_FALSE(manager.midi.selections.back().forget);
        set(kSelected, 2.f);
        // Gives the repaint caused by the new selection time to run before the window is captured.
        tavrin::test::PumpMessages(50);

        const juce::Image shot = window.Capture();
        EXPECT_FALSE(window.Screenshot("buttoncontrolled-learn-plugin").empty());
        const juce::Colour off(0xff2050d0);
        const juce::Colour on(0xff20c040);
        // Blending rounds each channel, so a difference of up to 3 of 255 counts as equal.
        auto near = [](juce::Colour a, juce::Colour b) {
            return std::abs(a.getRed() - b.getRed()) <= 3 && std::abs(a.getGreen() - b.getGreen()) <= 3 &&
                   std::abs(a.getBlue() - b.getBlue()) <= 3;
        };
        // The button starts at (10, 10), so this is (24, 30) inside it. Half blue-violet (138, 43,
        // 226) over the off colour (32, 80, 208) gives about (85, 62, 217).
        const juce::Colour freeCentre = shot.getPixelAt(10 + 24, 10 + 30);
        EXPECT_TRUE(near(freeCentre, off.overlaidWith(juce::Colours::blueviolet.withAlpha(0.5f))))
            << freeCentre.toDisplayString(true);
        // Half red over the same off colour gives about (144, 40, 104), far outside the tolerance
        // from the free button's colour.
        const juce::Colour assignedCentre = shot.getPixelAt(70 + 24, 10 + 30);
        EXPECT_TRUE(near(assignedCentre, off.overlaidWith(juce::Colours::red.withAlpha(0.5f))))
            << assignedCentre.toDisplayString(true);
        // The click switched the selected one on; its frame is black under the overlay.
        EXPECT_TRUE(selected->GetToggleState());
        // Over the on colour (32, 192, 64) the same violet gives about (85, 118, 145); green tells
        // it from a button that is still off, whose value there would be 62.
        const juce::Colour selectedCentre = shot.getPixelAt(130 + 24, 10 + 20);
        EXPECT_TRUE(near(selectedCentre, on.overlaidWith(juce::Colours::blueviolet.withAlpha(0.5f))))
            << selectedCentre.toDisplayString(true);
        // One pixel inside the left edge, where the frame covers the background: half violet over
        // black is about (69, 22, 113).
        const juce::Colour frame = shot.getPixelAt(130 + 1, 10 + 20);
        EXPECT_TRUE(near(frame, juce::Colours::black.overlaidWith(juce::Colours::blueviolet.withAlpha(0.5f))))
            << frame.toDisplayString(true);
    }
    CSingleton<Velmara::JuceVelmaraLib::VLookAndFeel>::destroyInstance();  // before JUCE shuts down
    ParameterDescriptors::destroyInstance();
}
