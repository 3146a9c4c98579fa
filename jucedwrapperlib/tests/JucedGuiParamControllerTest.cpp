// The widget parameter controller between stand-in widgets and a small parameter manager:
// values and texts, edits, MIDI learn state and its drawing, and the move of notifications
// from other threads onto the message thread.

#include "../../wrapperlib/tests/GuiParamTestSupport.h"

#include "DeclarativeUI/IViewControlled.h"
#include "DeclarativeUI/SShared.h"
#include "DeclarativeUI/SmartComponent.h"
#include "GuiTestSupport.h"
#include "JucedGuiParamController.h"
#include "LogCapture.h"
#include "TestSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace Velmara::WrapperLib;
using namespace Velmara::JuceVelmaraLib::DeclarativeUI;
using Velmara::JucedWrapperLib::JucedGuiParamController;
using Velmara::JucedWrapperLib::JucedMessage;
using Velmara::JuceVelmaraLib::IParameterController;
using guiparamtest::TestParamManager;

namespace
{
// Drives real parameter controllers from both sides: values set on a small manager must reach the
// widgets, and edits made through a controller must reach the manager's call log. The fixture
// fills the shared descriptor registry, builds the manager over it and hands that to a generator,
// through which widgets make their controllers. Changes made on the message thread can be checked
// at once, except for the assignment label, which is posted. Changes from another thread show only
// after the message loop has run, so many tests check state before and after dispatching.
constexpr unsigned kGain = 0;     // "dB"
constexpr unsigned kWave = 1;     // items sine, saw, square
constexpr unsigned kPlain = 2;    // no unit
constexpr unsigned kLocked = 3;   // not MIDI-assignable
constexpr unsigned kMacro = 4;
constexpr unsigned kBlob = 5;     // 6 bytes
constexpr unsigned kUnknown = 999;
constexpr uint32_t kAssign = InternalParamIds::kParamIdMidiAssign;
// This parameter and the next carry a parameter id as a float, so 0.0 means gain and 5.0 means
// blob.
constexpr uint32_t kSelected = InternalParamIds::kParamIdSelectedForMidiCCAssignment;
constexpr uint32_t kAssignmentChanged = InternalParamIds::kParamIdMidiAssignmentChanged;

// Opaque, so a half-transparent overlay gives a predictable colour: red at 0.5 over 0x20 (32)
// gives about 144 in the red channel and 16 in the other two.
juce::Colour const kBackground(0xff202020);

void FillRegistry()
{
    // The registry is a singleton, so descriptors left by an earlier test must go first. No id is
    // set on a descriptor here; the constants above match the order of the add calls, so a new
    // parameter goes after blob or the constants must move too.
    ParameterDescriptors::destroyInstance();
    ParameterDescriptors& registry = *ParameterDescriptors::getInstance();
    auto add = [&](char const* name, auto&& adjust) {
        ParameterDescriptor d;
        d.mName = name;
        adjust(d);
        registry.AddVstParamDescriptor(d);
    };
    add("gain", [](ParameterDescriptor& d) { d.mUnitText = "dB"; });
    add("wave", [](ParameterDescriptor& d) {
        d.mDiscrete = true;
        d.mItemTexts = {"sine", "saw", "square"};
    });
    add("plain", [](ParameterDescriptor&) {});
    add("locked", [](ParameterDescriptor& d) { d.mMidiAssignable = false; });
    add("macro", [](ParameterDescriptor& d) {
        d.mResetable = true;
        d.mResetValue = 0.125f;
    });
    add("blob", [](ParameterDescriptor& d) { d.mDefaultValue = ParamValue::ZeroedData(6); });
    // The tests look up the internal parameters for assign mode, selection and assignment change
    // in the manager, so their descriptors have to be registered too.
    guiparamtest::AddMandatoryInternalDescriptors(registry);
}

// Makes the plug-in's controllers over the test manager.
class Generator : public IParameterControllerGenerator
{
public:
    explicit Generator(IParamManager& manager) : mManager(manager) {}
    IParameterController* CreateParameterController(unsigned id, SmartComponent* component,
                                                    IViewControlled* view) const override
    {
        // The generator keeps no pointer to what it makes, so ownership passes to the caller.
        return new JucedGuiParamController(mManager, id, component, view);
    }

private:
    IParamManager& mManager;
};

// A smart component of a given size, so that the controllers place their label in it.
struct SizedComponent : SmartComponent
{
    SizedComponent(std::string const& name, int w, int h) : SmartComponent(name) { setSize(w, h); }
};

// A parameter widget: a dark face filled with the MIDI-learn overlay colour when there is one.
class Widget : public SizedComponent, public IViewControlled
{
public:
    // Base order matters: the component base sets its size before the view base receives the
    // generator, so a controller made there already sees the final bounds.
    Widget(Generator const& generator, std::vector<unsigned> const& ids, int w = 60, int h = 40)
        : SizedComponent("W", w, h), IViewControlled(&generator, ids, this)
    {
    }
    void UpdateViewFromModel(unsigned id) override
    {
        // Throws before recording, so a failed update leaves no entry in the list.
        if (throwOnUpdate)
            throw std::runtime_error("view broken");
        updates.push_back(id);
    }
    void paint(juce::Graphics& g) override
    {
        g.fillAll(kBackground);
        // The controller sets the overlay colour on the graphics context and the fill then uses
        // it. The selection frame is drawn inside this call, so the overlay ends up on top of it.
        if (Controller().PaintMidiAssignement(g))
            g.fillRect(getLocalBounds());
    }
    JucedGuiParamController& Controller() const
    {
        // Index 0 is the first id given to the constructor. The cast to a reference throws
        // std::bad_cast if the controller is of another type.
        return dynamic_cast<JucedGuiParamController&>(*GetParameterController(0));
    }
    SmartComponent const& Label() const { return Controller().GetMidiCCLabel(); }
    void NotifyAll()
    {
        for (int i = 0; i < static_cast<int>(GetParamCount()); ++i)
            ChangeParameterNotifiedState(i, 1);
    }

    std::vector<unsigned> updates;
    bool throwOnUpdate = false;
};

// Runs the message loop until `condition` holds (or a second has passed).
bool DispatchUntil(std::function<bool()> const& condition)
{
    // The condition is tested before each 5 ms slice, so one that already holds returns without
    // running a single message.
    for (int i = 0; i < 200 && !condition(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    return condition();
}

// Runs the loop for a fixed time. This suits checks that nothing happens, where there is no
// condition to wait for.
void Dispatch()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
}

// Joins before returning, so the work is finished but whatever it posted is still queued: the
// calling thread has not run its message loop meanwhile.
void OnThread(std::function<void()> const& work)
{
    std::thread thread(work);
    thread.join();
}

class ControllerTest : public ::testing::Test
{
protected:
    // The comma expression fills the registry before the manager is constructed from it.
    ControllerTest() : manager((FillRegistry(), *ParameterDescriptors::getInstance())), generator(manager)
    {
        // -1 names no parameter, whereas 0 would name gain.
        manager.Param(kAssignmentChanged).SetValue(ParamValue(-1.0f), kControllerIdInternal);
    }
    // The body runs before the members are destroyed, so queued messages are handled while the
    // manager still exists.
    ~ControllerTest() override
    {
        Dispatch();  // nothing queued outlives the test
        ParameterDescriptors::destroyInstance();
    }
    // Writes to the parameter directly, not through a controller, and notifies on the calling
    // thread. The source decides which controller regards the change as its own.
    void Set(uint32_t id, float value, ControllerId source = kControllerIdHost)
    {
        manager.Param(id).SetValue(ParamValue(value), source);
    }
    juce::Colour PixelAt(juce::Component& c, int x, int y)
    {
        // The snapshot is taken at scale 1, so pixel and component coordinates agree, and the
        // widget needs no window.
        return c.createComponentSnapshot(c.getLocalBounds(), false).getPixelAt(x, y);
    }

    // Declared before the generator, which holds a reference to it, so it is built first and
    // destroyed last.
    TestParamManager manager;
    Generator generator;
};

// Allows 3 steps per channel for rounding in blending; alpha is not compared.
void ExpectNear(juce::Colour actual, juce::Colour expected, std::string const& what)
{
    EXPECT_NEAR(actual.getRed(), expected.getRed(), 3) << what;
    EXPECT_NEAR(actual.getGreen(), expected.getGreen(), 3) << what;
    EXPECT_NEAR(actual.getBlue(), expected.getBlue(), 3) << what;
}
}  // namespace

TEST_F(ControllerTest, ParamTextOfItemsAndOfMappedValues)
{
    struct Case
    {
        unsigned id;
        float value;
        bool withView;
        std::string text;
    };
    // The wave rows fit value times item count: 0.34 * 3 = 1.02 gives index 1, and 1.0 * 3 = 3 is
    // clamped to 2. Item texts need no view, while a mapped value without one gives an empty text.
    // The plain row ends in a space because the separator stays when the unit is empty.
    Case const cases[] = {
        {kWave, 1.0f, true, "square"},  // the index is clamped to the last item
        {kWave, 0.34f, false, "saw"},
        {kWave, 0.0f, true, "sine"},
        {kGain, 0.5f, true, "0.500000 dB"},
        {kPlain, 0.5f, true, "0.500000 "},
        {kGain, 0.5f, false, ""},
    };
    for (Case const& c : cases)
    {
        Set(c.id, c.value);
        if (c.withView)
        {
            Widget widget(generator, {c.id});
            EXPECT_EQ(widget.Controller().GetParamText(), c.text) << c.id << " " << c.value;
        }
        else
        {
            JucedGuiParamController lookup(manager, c.id, nullptr, nullptr);
            EXPECT_EQ(lookup.GetParamText(), c.text) << c.id << " " << c.value;
            // Without a component there is nothing to place the label in, so it stays without a
            // parent.
            EXPECT_EQ(lookup.GetMidiCCLabel().getParentComponent(), nullptr);
        }
    }
}

TEST_F(ControllerTest, DescriptorAnswersAndValues)
{
    Set(kGain, 0.75f);
    JucedGuiParamController gain(manager, kGain, nullptr, nullptr);
    EXPECT_TRUE(gain.IsValid());
    EXPECT_EQ(gain.GetName(), "gain");
    EXPECT_EQ(gain.GetMeasurementUnit(), "dB");
    EXPECT_FLOAT_EQ(gain.GetValue(), 0.75f);
    float const expected = 0.75f;
    // A float parameter's data is its raw bytes in memory order, not a printed number.
    EXPECT_EQ(gain.GetData(), std::string(reinterpret_cast<char const*>(&expected), sizeof expected));
    EXPECT_FALSE(gain.IsData());
    JucedGuiParamController wave(manager, kWave, nullptr, nullptr);
    EXPECT_TRUE(wave.IsDiscrete());
    EXPECT_EQ(wave.GetNbDiscreteValue(), 3u);
    EXPECT_EQ(wave.GetTextArray(), (std::vector<std::string>{"sine", "saw", "square"}));
    JucedGuiParamController macro(manager, kMacro, nullptr, nullptr);
    EXPECT_TRUE(macro.IsResetable());
    EXPECT_FLOAT_EQ(macro.GetResetValue(), 0.125f);
    // Bytes in, bytes out, sent as the controller's own edit.
    JucedGuiParamController blob(manager, kBlob, nullptr, nullptr);
    EXPECT_TRUE(blob.IsData());
    EXPECT_EQ(blob.GetDataSize(), 6u);
    // Built with an explicit length, because a string made from a literal would stop at the first
    // zero byte.
    EXPECT_EQ(blob.GetData(), std::string(6, '\0'));
    blob.NotifyController(std::string("abcdef"), false);
    EXPECT_EQ(blob.GetData(), "abcdef");
    // A log entry gives the source id, then the parameter id: 5 is blob and 12 is this controller.
    // Controller ids depend on how many were made before; the first in a test has 6, so adding one
    // earlier here changes the expected text.
    EXPECT_EQ(manager.Calls().back(), "set 12 5");
}

TEST_F(ControllerTest, UnknownIdGivesNeutralAnswersAndNeverThrows)
{
    Widget widget(generator, {kUnknown});
    // Assign mode is on, so a missing overlay can only come from the unknown id.
    manager.midi.assignMode = true;
    JucedGuiParamController& c = widget.Controller();
    EXPECT_FALSE(c.IsValid());
    EXPECT_FLOAT_EQ(c.GetValue(), 0.0f);
    EXPECT_EQ(c.GetData(), "");
    EXPECT_EQ(c.GetName(), "");
    EXPECT_EQ(c.GetParamText(), "0.000000 ");
    EXPECT_FALSE(c.IsDiscrete());
    juce::Image image(juce::Image::ARGB, 10, 10, true);
    juce::Graphics g(image);
    EXPECT_FALSE(c.PaintMidiAssignement(g));
    ExpectNear(PixelAt(widget, 30, 20), kBackground, "unknown id: no overlay");
    // Nothing else in this test listens to assign mode, so the count is exactly zero if the
    // unknown id did not subscribe.
    EXPECT_EQ(manager.Param(kAssign).ListenerCount(), 0u);
}

TEST_F(ControllerTest, AnEditReachesTheManagerAsOneGestureAndIsNotEchoed)
{
    // Created first, so its controller has id 6, which the expected calls below rely on.
    Widget editing(generator, {kGain});
    Widget other(generator, {kGain});
    manager.ClearCalls();
    IParameterController& c = editing.Controller();
    EXPECT_TRUE(c.StartEditing());
    c.NotifyController(0.7f, false);
    EXPECT_TRUE(c.StopEditing());
    // The first two entries come from starting the edit, the third from the new value and the last
    // two from stopping.
    std::vector<std::string> const expected = {"start 6 0", "begin 0", "set 6 0", "end 6 0", "finish 0"};
    EXPECT_EQ(manager.Calls(), expected);
    Dispatch();
    // The change carries the editing controller's own id, so its view is skipped, while the other
    // widget on the same parameter is updated.
    EXPECT_TRUE(editing.updates.empty());
    EXPECT_EQ(other.updates, std::vector<unsigned>{kGain});
    // Asking for a response: the editor responds and the view re-reads the parameter.
    c.NotifyController(0.6f, true);
    EXPECT_EQ(manager.Calls().back(), "respond 0");
    // Exactly one entry, and it comes from the requested response, as the first edit added none.
    EXPECT_EQ(editing.updates, std::vector<unsigned>{kGain});
}

TEST_F(ControllerTest, AssignmentChangesSetTheLabelAfterDispatch)
{
    struct Case
    {
        int controller;
        int channel;
        std::string label;
        juce::Colour overlay;
    };
    // The label shows the channel counted from one, so channel 0 reads [1] and 15 reads [16]. A
    // controller of -1 means unassigned: empty label and the other overlay colour.
    Case const cases[] = {
        {74, 0, "74[1]", juce::Colours::red},
        {7, 15, "7[16]", juce::Colours::red},
        {-1, -1, "", juce::Colours::blueviolet},
    };
    Widget widget(generator, {kGain});
    manager.midi.assignMode = true;
    for (Case const& c : cases)
    {
        // Start from a label that differs from the expected one.
        manager.midi.SetMIDICCAssigned(kGain, 1, 1);
        Set(kAssignmentChanged, 0.0f, kControllerIdInternal);
        ASSERT_TRUE(DispatchUntil([&] { return widget.Label().mText == "1[2]"; }));
        manager.midi.SetMIDICCAssigned(kGain, c.controller, c.channel);
        Set(kAssignmentChanged, 0.9f, kControllerIdInternal);  // truncated: parameter 0
        EXPECT_EQ(widget.Label().mText, "1[2]") << "posted even on the message thread";
        EXPECT_TRUE(DispatchUntil([&] { return widget.Label().mText == c.label; })) << c.label;
        // Row 10 lies above the label band, which starts at row 25 in a widget 40 high, so the
        // text cannot disturb the pixel.
        ExpectNear(PixelAt(widget, 30, 10), kBackground.overlaidWith(c.overlay.withAlpha(0.5f)), c.label);
    }
    // Another parameter's change leaves the label as it is.
    manager.midi.SetMIDICCAssigned(kWave, 3, 0);
    Set(kAssignmentChanged, 1.0f, kControllerIdInternal);
    Dispatch();
    // The last case left the label empty; had the controller reacted to wave's change, it would
    // not be.
    EXPECT_EQ(widget.Label().mText, "");
}

TEST_F(ControllerTest, OwnAssignmentChangeStillRefreshesTheLabel)
{
    Widget widget(generator, {kGain});
    // The widget's controller is the first made in this test, so it holds the first GUI id.
    // Another controller created earlier would break this.
    auto const id = static_cast<ControllerId>(kControllerIdFirstGui);  // the widget's controller
    manager.midi.SetMIDICCAssigned(kGain, 74, 0);
    Set(kAssignmentChanged, 0.0f, id);
    EXPECT_TRUE(DispatchUntil([&] { return widget.Label().mText == "74[1]"; }));
    // While its own value change is not echoed to the view.
    Set(kGain, 0.3f, id);
    Dispatch();
    EXPECT_TRUE(widget.updates.empty());
    Set(kGain, 0.4f, kControllerIdHost);
    // No dispatch is needed: a value change from another source on the message thread updates the
    // view directly.
    EXPECT_EQ(widget.updates, std::vector<unsigned>{kGain});
}

TEST_F(ControllerTest, NotMidiAssignableShowsNoLearnState)
{
    // This one count serves as the baseline for all three internal parameters below, so they must
    // start with equal listener counts.
    size_t const listeners = manager.Param(kAssign).ListenerCount();
    Widget widget(generator, {kLocked});
    EXPECT_EQ(manager.Param(kAssign).ListenerCount(), listeners);
    EXPECT_EQ(manager.Param(kSelected).ListenerCount(), listeners);
    EXPECT_EQ(manager.Param(kAssignmentChanged).ListenerCount(), listeners);
    manager.midi.assignMode = true;
    // Together with assign mode and the two notifications below, this is the state that would show
    // a label and an overlay on an assignable parameter.
    manager.midi.SetMIDICCAssigned(kLocked, 74, 0);
    Set(kAssign, 1.0f, kControllerIdInternal);
    Set(kAssignmentChanged, static_cast<float>(kLocked), kControllerIdInternal);
    Dispatch();
    EXPECT_FALSE(widget.Label().isVisible());
    EXPECT_EQ(widget.Label().mText, "");
    ExpectNear(PixelAt(widget, 30, 20), kBackground, "no overlay");
}

TEST_F(ControllerTest, MidiMacroChangeIsCopiedToTheNotifiedParameters)
{
    struct Case
    {
        ControllerId source;
        std::vector<std::string> calls;
    };
    // The copies keep the MIDI source id, 2, instead of taking the widget's own. Wave belongs to
    // the widget but is not among the notified parameters, so it gets no copy. A host change of
    // the macro is not copied at all.
    Case const cases[] = {
        {kControllerIdMidi, {"set 2 0", "set 2 2"}},
        {kControllerIdHost, {}},
    };
    for (Case const& c : cases)
    {
        Widget widget(generator, {kGain, kPlain, kWave});
        widget.ChangeParameterNotifiedState(2, 1);  // gain (listed first) and plain
        widget.SetMacroParamId(kMacro);
        manager.ClearCalls();
        // Goes straight to the parameter, so the macro's own change does not appear in the call
        // log.
        Set(kMacro, 0.8f, c.source);
        EXPECT_EQ(manager.Calls(), c.calls) << c.source;
    }
    // Still the value copied in the MIDI row, since the host row wrote nothing.
    EXPECT_FLOAT_EQ(manager.Param(kPlain).GetParamValue().GetFloat(), 0.8f);
}

TEST_F(ControllerTest, SelectControllerSelectsTheMacroParameterWhenThereIsOne)
{
    Widget widget(generator, {kGain});
    // Assign mode is off, so the result is false, yet the request still reaches the manager and is
    // the first of the two selections checked below.
    EXPECT_FALSE(widget.Controller().SelectController(false));
    manager.midi.assignMode = true;
    widget.SetMacroParamId(kMacro);
    EXPECT_TRUE(widget.Controller().SelectController(true));
    ASSERT_EQ(manager.midi.selections.size(), 2u);
    EXPECT_EQ(manager.midi.selections[0].id, kGain);
    EXPECT_FALSE(manager.midi.selections[0].forget);
    EXPECT_EQ(manager.midi.selections[1].id, kMacro);
    EXPECT_TRUE(manager.midi.selections[1].forget);
    EXPECT_EQ(manager.midi.selections[1].component, static_cast<SmartComponent*>(&widget));
}

TEST_F(ControllerTest, OverlayAndSelectionFrameByPixel)
{
    struct Case
    {
        bool mode;
        bool assigned;
        bool selected;
        bool enabled;
        juce::Colour centre;
        juce::Colour frame;
    };
    juce::Colour const blue = kBackground.overlaidWith(juce::Colours::blueviolet.withAlpha(0.5f));
    juce::Colour const red = kBackground.overlaidWith(juce::Colours::red.withAlpha(0.5f));
    // The frame is black underneath, with the overlay blended over it.
    juce::Colour const blackRed = juce::Colours::black.overlaidWith(juce::Colours::red.withAlpha(0.5f));
    // The first row shows that assign mode off hides everything, even with an assignment and a
    // selection. The last shows that a disabled widget does the same. The frame appears only in
    // the row with mode, selection and enabled state all true.
    Case const cases[] = {
        {false, true, true, true, kBackground, kBackground},
        {true, false, false, true, blue, blue},
        {true, true, false, true, red, red},
        {true, true, true, true, red, blackRed},
        {true, true, true, false, kBackground, kBackground},
    };
    for (Case const& c : cases)
    {
        Widget widget(generator, {kGain});
        widget.setEnabled(c.enabled);
        manager.midi.assignMode = c.mode;
        manager.midi.SetMIDICCAssigned(kGain, c.assigned ? 10 : -1, 0);
        Set(kAssignmentChanged, 0.0f, kControllerIdInternal);
        // 0 selects gain, the widget's parameter; 5 selects blob, so gain is not selected.
        Set(kSelected, c.selected ? 0.0f : 5.0f, kControllerIdInternal);
        Dispatch();
        // Names the row in failure messages by its four flags in order, for example 1101 for mode
        // on, assigned, not selected, enabled.
        std::string const row = std::to_string(c.mode) + std::to_string(c.assigned) + std::to_string(c.selected)
                                + std::to_string(c.enabled);
        ExpectNear(PixelAt(widget, 30, 20), c.centre, row + " centre");
        // Column 1 lies inside the frame and column 30 well away from it; row 20 is above the
        // label.
        ExpectNear(PixelAt(widget, 1, 20), c.frame, row + " frame");
    }
}

TEST_F(ControllerTest, AssignModeFromAnotherThreadShowsTheLabelOnlyAfterDispatch)
{
    Widget widget(generator, {kGain});
    OnThread([&] { Set(kAssign, 1.0f, kControllerIdInternal); });
    // The other thread has already finished, so this shows that it did not touch the component
    // itself.
    EXPECT_FALSE(widget.Label().isVisible());
    EXPECT_TRUE(DispatchUntil([&] { return widget.Label().isVisible(); }));
    // From the message thread: at once.
    Set(kAssign, 0.0f, kControllerIdInternal);
    EXPECT_FALSE(widget.Label().isVisible());
    Set(kAssign, 1.0f, kControllerIdInternal);
    EXPECT_TRUE(widget.Label().isVisible());
    // The label spans the full width at the bottom, 15 high: 40 - 15 = 25 for the top edge.
    EXPECT_EQ(widget.Label().getBounds(), juce::Rectangle<int>(0, 25, 60, 15));
    // Both start true, so the check below passes only if the label reports false for each. Clicks
    // then reach the widget beneath it.
    bool clicks = true;
    bool childClicks = true;
    widget.Label().getInterceptsMouseClicks(clicks, childClicks);
    EXPECT_FALSE(clicks || childClicks);
}

TEST_F(ControllerTest, AMessageQueuedForADestroyedControllerIsDropped)
{
    // Holds only plain, so a gain entry in its updates can come only from the extra controller.
    Widget widget(generator, {kPlain});
    struct Case
    {
        bool destroy;
        std::vector<unsigned> updates;
    };
    // The second row is the control: the same message does arrive when its controller is still
    // alive.
    Case const cases[] = {{true, {}}, {false, {kGain}}};
    for (Case const& c : cases)
    {
        widget.updates.clear();
        auto extra = std::make_unique<JucedGuiParamController>(manager, kGain, nullptr, &widget);
        OnThread([&] { Set(kGain, 0.2f); });  // posts the view update
        // Destroys the controller between posting and dispatching, while its message is still in
        // the queue.
        if (c.destroy)
            extra.reset();
        Dispatch();
        EXPECT_EQ(widget.updates, c.updates) << c.destroy;
    }
}

TEST_F(ControllerTest, NotificationsWhileControllersComeAndGo)
{
    size_t const listeners = manager.Param(kAssign).ListenerCount();
    std::atomic<bool> done{false};
    // Done before the worker starts, so the assignment table is not written while that thread is
    // sending notifications.
    manager.midi.SetMIDICCAssigned(kGain, 74, 0);
    std::thread worker([&] {
        for (int i = 0; i < 3000; ++i)
        {
            Set(kGain, static_cast<float>(i % 10) / 10.0f);
            Set(kAssign, static_cast<float>(i % 2), kControllerIdInternal);
            // Cycles through gain, wave and plain; the widgets below hold the first two, so
            // selection comes and goes.
            Set(kSelected, static_cast<float>(i % 3), kControllerIdInternal);
            Set(kAssignmentChanged, 0.0f, kControllerIdInternal);
            std::this_thread::sleep_for(std::chrono::microseconds(50));  // keeps the queue short
        }
        done = true;
    });
    size_t updated = 0;
    int widgets = 0;
    // Runs until the worker is done and at least 50 widgets have been made, so construction and
    // destruction overlap with the notifications.
    while (!done || widgets < 50)
    {
        Widget widget(generator, {kGain, kWave});
        widget.SetMacroParamId(kMacro);
        // One millisecond lets some messages through, while others may still be queued when the
        // widget is destroyed at the end of the pass.
        juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
        updated += widget.updates.size();
        ++widgets;
    }
    // The worker uses locals of this test by reference, so it must end before they go.
    worker.join();
    Dispatch();
    // Without this the test could pass with no notification ever reaching a live widget.
    EXPECT_GT(updated, 0u);
    EXPECT_EQ(manager.Param(kAssign).ListenerCount(), listeners);
    EXPECT_EQ(manager.Param(kAssignmentChanged).ListenerCount(), listeners);
    EXPECT_EQ(manager.Param(kGain).ListenerCount(), 0u);
}

TEST_F(ControllerTest, HandlerFailuresAndUnknownMessagesAreLogged)
{
    tavrin::test::LogCapture log("gui info\n");
    Widget widget(generator, {kGain});
    // 7 has no case in the handler. Calling it directly keeps the message queue out of this check.
    widget.Controller().handleMessage(JucedMessage(static_cast<JucedMessage::Type>(7)));
    EXPECT_TRUE(log.Contains("case not found 7 on JucedMessage::Type enum"));
    widget.throwOnUpdate = true;
    // Sent from another thread so that the view throws inside the message handler during dispatch,
    // not inside the call that sets the value.
    OnThread([&] { Set(kGain, 0.2f); });
    Dispatch();
    EXPECT_TRUE(log.Contains("JucedGuiParamController::handleMessage failed: view broken"));
    widget.throwOnUpdate = false;
    Set(kGain, 0.3f);
    // The controller keeps working after the failure. There is only one entry because the failed
    // update threw before recording.
    EXPECT_EQ(widget.updates, std::vector<unsigned>{kGain});
    widget.Controller().NotifyController(0.5f, false);
    EXPECT_TRUE(log.Contains("Gui change to 0.5 - update value for parameter gain id:0"));
}

TEST_F(ControllerTest, LearnModeScreenshotUnderXvfb)
{
    Widget widget(generator, {kGain}, 160, 80);
    manager.midi.assignMode = true;
    manager.midi.SetMIDICCAssigned(kGain, 74, 0);
    Set(kAssign, 1.0f, kControllerIdInternal);
    Set(kAssignmentChanged, 0.0f, kControllerIdInternal);
    Set(kSelected, 0.0f, kControllerIdInternal);
    widget.addToDesktop(0);
    widget.setVisible(true);
    // Waits for both the posted label text and the window; a snapshot taken earlier could lack the
    // text.
    ASSERT_TRUE(DispatchUntil([&] { return widget.Label().mText == "74[1]" && widget.isShowing(); }));
    Dispatch();
    juce::Image const shot = widget.createComponentSnapshot(widget.getLocalBounds());
    EXPECT_FALSE(tavrin::test::SavePngArtefact(shot, "midi-learn-widget").empty());
    juce::Colour const red = kBackground.overlaidWith(juce::Colours::red.withAlpha(0.5f));
    ExpectNear(shot.getPixelAt(80, 30), red, "overlay");
    ExpectNear(shot.getPixelAt(1, 30), juce::Colours::black.overlaidWith(juce::Colours::red.withAlpha(0.5f)), "frame");
    // The label's text sits in the bottom band, drawn over the overlay.
    bool text = false;
    // The label band covers rows 65 to 79 here. The overlay's brightness is about 0.56, so a text
    // pixel must be above 0.76 or below 0.36; one is enough to stop the scan.
    for (int x = 50; x < 110 && !text; ++x)
        for (int y = 66; y < 80 && !text; ++y)
            text = std::abs(shot.getPixelAt(x, y).getBrightness() - red.getBrightness()) > 0.2f;
    EXPECT_TRUE(text);
    // What the X server shows for the window.
    auto const window = reinterpret_cast<unsigned long>(widget.getWindowHandle());
    auto const shown = [&] {
        long const pixel = tavrin::test::ReadX11WindowPixel(window, 80, 30);
        // The pixel is used for its colour bits only, so full alpha is added before comparing. A
        // negative result counts as not shown yet.
        juce::Colour const c(static_cast<juce::uint32>(0xff000000 | static_cast<unsigned long>(pixel)));
        return pixel >= 0 && std::abs(c.getRed() - red.getRed()) <= 3 && std::abs(c.getGreen() - red.getGreen()) <= 3
               && std::abs(c.getBlue() - red.getBlue()) <= 3;
    };
    // Polled because the server may show the painted window some time after the component reports
    // that it is showing.
    EXPECT_TRUE(DispatchUntil(shown));
    widget.removeFromDesktop();
}
