// The MIDI learn pop-up over the small parameter manager and its MIDI assignment manager:
// children, placement beside a widget, the shown states, slider and button writes into the
// current configuration, notifications from other threads, and its drawing under Xvfb.

#include "../../wrapperlib/tests/GuiParamTestSupport.h"

#include "GuiTestSupport.h"
#include "LogCapture.h"
#include "ParamMidiAssignDialog.h"
#include "WidgetHarness.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace Velmara::WrapperLib;
using Velmara::JucedWrapperLib::ParamMidiAssignDialog;
using Velmara::JucedWrapperLib::ParamMidiAssignDialogMessage;
using guiparamtest::TestParamManager;

namespace
{
// Host ids follow the order of registration in FillRegistry, so these two constants must stay in
// step with its list of names.
constexpr unsigned kCutoff = 0;
constexpr unsigned kDrive = 1;
constexpr uint32_t kAssign = InternalParamIds::kParamIdMidiAssign;
constexpr uint32_t kChanged = InternalParamIds::kParamIdMidiAssignmentChanged;

void FillRegistry()
{
    // Starts from an empty registry, because the instance is shared by the whole process and
    // leftovers would move cutoff and drive away from ids 0 and 1.
    ParameterDescriptors::destroyInstance();
    ParameterDescriptors& registry = *ParameterDescriptors::getInstance();
    for (char const* name : {"cutoff", "drive"})
    {
        ParameterDescriptor d;
        d.mName = name;
        registry.AddVstParamDescriptor(d);
    }
    // The pop-up's notifications travel through internal parameters, so kAssign and kChanged can
    // be looked up in the manager only after these names are registered.
    for (char const* name : InternalParamIds::kMandatoryNames)
    {
        ParameterDescriptor internal;
        internal.mName = name;
        internal.mMidiAssignable = false;
        internal.mDefaultValue = ParamValue(0.0f);
        registry.AddInternalParamDescriptor(internal);
    }
}

// Counts the messages that reach the pop-up, in itself and in a counter that outlives it.
class CountingDialog : public ParamMidiAssignDialog
{
public:
    // Takes the outer counter by reference, so the counter must live longer than the pop-up.
    CountingDialog(IParamManager& manager, std::atomic<int>& delivered)
        : ParamMidiAssignDialog(manager), mDelivered(delivered)
    {
    }
    void handleMessage(juce::Message const& message) override
    {
        // Counts before handing the message on, so a message the base class does not recognise is
        // counted as well.
        ++messages;
        ++mDelivered;
        ParamMidiAssignDialog::handleMessage(message);
    }
    std::atomic<int> messages{0};

private:
    std::atomic<int>& mDelivered;
};

void Dispatch()
{
    // Runs the message loop for 20 milliseconds. Posted messages and triggered clicks are
    // delivered only while it runs, so the tests call this before they check an effect that
    // arrives by message.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
}

class DialogTest : public ::testing::Test
{
protected:
    // The comma expression fills the registry before the manager's constructor reads it. A call in
    // the constructor's body would come too late, since members are initialised first.
    DialogTest() : manager((FillRegistry(), *ParameterDescriptors::getInstance()))
    {
        // As the edit controller does: an assignment change is announced with the parameter's id.
        manager.midi.announce = [this](unsigned id) {
            // The id is carried as a float value: 0 announces cutoff and 1 announces drive, while
            // the tests send -1 to announce that everything may have changed.
            manager.Param(kChanged).SetValue(ParamValue(static_cast<float>(id)), kControllerIdInternal);
        };
        MidiAssignmentConfig config;
        config.SetName("Default");
        // The configuration has to exist under its name before it can be made the current one.
        manager.midi.UpdateOrCreateMidiConfigWithName("Default", config);
        manager.midi.SetCurrentMidiConfigName("Default");
        dialog = std::make_unique<CountingDialog>(manager, delivered);
    }
    ~DialogTest() override
    {
        // The pop-up goes first, then the queue is emptied so that no leftover message reaches the
        // next test. The manager is still alive meanwhile, as members are destroyed after this
        // body.
        dialog.reset();
        Dispatch();
        ParameterDescriptors::destroyInstance();
    }
    void Notify(uint32_t id, float value)
    {
        // Sets the value on a real second thread and joins it before returning, which also keeps
        // the captured references valid. The value is then in place, but a message posted because
        // of it still waits for Dispatch.
        std::thread([&] { manager.Param(id).SetValue(ParamValue(value), kControllerIdHost); }).join();
    }
    // An entry stored behind the pop-up's back (no announcement).
    void Store(int cc, int channel, MidiAssignment entry)
    {
        // Changes a copy of the current configuration and stores it under the same name, which
        // replaces the old one.
        MidiAssignmentConfig config = manager.midi.GetCurrentMidiConfig();
        *config.GetEntry(cc, channel) = entry;
        manager.midi.UpdateOrCreateMidiConfigWithName("Default", config);
    }
    std::string State() const { return dialog->GetStateLabel().getText().toStdString(); }
    std::string Controller() const { return dialog->GetControllerLabel().getText().toStdString(); }

    // The order of the members matters: the pop-up refers to the manager and to the counter, so
    // both are declared before it.
    TestParamManager manager;
    std::atomic<int> delivered{0};
    std::unique_ptr<CountingDialog> dialog;
};
}  // namespace

TEST_F(DialogTest, ChildrenTextsAndBounds)
{
    EXPECT_EQ(dialog->getWidth(), 310);
    EXPECT_EQ(dialog->getHeight(), 120);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_TRUE(dialog->isAlwaysOnTop());
    struct Row
    {
        std::string text;
        juce::Rectangle<int> bounds;
    };
    // These are the texts the constructor leaves behind, since neither SetParamId nor Update has
    // been called yet.
    std::vector<Row> const rows{{"MIDI Control Setup", {12, 10, 286, 16}}, {"Learning...", {12, 32, 94, 20}},
                                {"MIN", {230, 32, 45, 20}},                {"MAX", {262, 32, 45, 20}},
                                {"Is Relative", {37, 80, 80, 20}}};
    for (Row const& row : rows)
    {
        juce::Label const* found = nullptr;
        // Finds a label by its shown text among the direct children. Without a match the pointer
        // stays null, and the assertion stops the test before it is used.
        for (juce::Component* child : dialog->getChildren())
            if (auto* label = dynamic_cast<juce::Label*>(child); label && label->getText() == row.text.c_str())
                found = label;
        ASSERT_NE(found, nullptr) << row.text;
        EXPECT_EQ(found->getBounds(), row.bounds) << row.text;
    }
    EXPECT_EQ(dialog->GetUnassignButton().getButtonText(), "UNASSIGN");
    EXPECT_EQ(dialog->GetUnassignButton().getBounds(), juce::Rectangle<int>(110, 75, 80, 20));
    EXPECT_EQ(dialog->GetCloseButton().getName(), "MidiAssignDialog_Quit");
    EXPECT_EQ(dialog->GetCloseButton().getBounds(), juce::Rectangle<int>(279, 11, 18, 18));
    EXPECT_EQ(dialog->GetMinSlider().getBounds(), juce::Rectangle<int>(223, 58, 45, 50));
    EXPECT_EQ(dialog->GetMaxSlider().getBounds(), juce::Rectangle<int>(256, 58, 45, 50));
    EXPECT_EQ(dialog->GetRelativeToggle().getBounds(), juce::Rectangle<int>(12, 80, 20, 20));
    EXPECT_EQ(dialog->GetMinSlider().getSliderStyle(), juce::Slider::LinearVertical);
    EXPECT_FALSE(dialog->GetRelativeToggle().isEnabled());
}

TEST_F(DialogTest, PlacementBesideTheWidget)
{
    struct Row
    {
        char const* what;
        int editorW, editorH;
        juce::Rectangle<int> widget;
        // Given in the editor's frame, while the pop-up's own position is relative to its parent.
        juce::Point<int> expected;  // in the editor
        bool left, above, logged;
    };
    // The pop-up is 310 by 120 and keeps a gap of 20. In the first row x is 400 - 310 - 20 = 70
    // and y is 200 - 120 - 20 = 60. In the second row those sums are negative, so it goes to 100 +
    // 30 + 20 = 150 and 50 + 30 + 20 = 100. In the third the left needs x = -230 and the right
    // would end at 490, past the width of 400.
    std::vector<Row> const rows{
        {"left and above", 1000, 600, {400, 200, 60, 40}, {70, 60}, true, true, false},
        {"right and below", 1000, 600, {100, 50, 30, 30}, {150, 100}, false, false, false},
        // No room on either side: x 0 and a record, the vertical placement still made.
        {"too narrow", 400, 600, {100, 200, 60, 40}, {0, 60}, false, true, true},
    };
    for (Row const& row : rows)
    {
        tavrin::test::LogCapture log("gui info\n");
        juce::Component editor;
        editor.setBounds(0, 0, row.editorW, row.editorH);
        // The pop-up's parent lies inside the editor: the position is given in the parent's frame.
        juce::Component parent;
        // The offset of (5, 7) makes the two frames differ, so a position computed in the editor's
        // frame and used unconverted would fail.
        parent.setBounds(5, 7, row.editorW - 5, row.editorH - 7);
        editor.addAndMakeVisible(parent);
        juce::Component widget;
        widget.setBounds(row.widget);
        editor.addAndMakeVisible(widget);
        parent.addChildComponent(*dialog);
        dialog->PlaceNextToComponent(widget);
        // Adding the parent's offset turns the position back into the editor's frame: in the first
        // row the pop-up sits at (65, 53) in its parent, which gives (70, 60).
        EXPECT_EQ(dialog->getPosition() + parent.getPosition(), row.expected) << row.what;
        EXPECT_EQ(dialog->IsPlacedLeft(), row.left) << row.what;
        EXPECT_EQ(dialog->IsPlacedAbove(), row.above) << row.what;
        EXPECT_EQ(log.Contains("[ PlaceNextToComponent ]"), row.logged) << row.what << log.Text();
        // The pop-up belongs to the fixture and is used again in the next row, so it is taken out
        // of this parent before the parent goes out of scope.
        parent.removeChildComponent(dialog.get());
    }
}

TEST_F(DialogTest, ShownStatesOfTheAssignment)
{
    struct Row
    {
        // A controller of -1 means no assignment. Channels count from 0 here and from 1 in the
        // shown text, so channel 15 reads "Ch 16". Numbers 128 and 129 are shown by name, without
        // a channel.
        int cc, channel;
        char const* state;
        char const* controller;
    };
    std::vector<Row> const rows{{-1, -1, "UNASSIGNED", ""},
                                {7, 0, "ASSIGNED TO:", "CC# 7, Ch 1"},
                                {74, 15, "ASSIGNED TO:", "CC# 74, Ch 16"},
                                {128, 2, "ASSIGNED TO:", "Aftertouch"},
                                {129, 0, "ASSIGNED TO:", "Pitch-bend"}};
    dialog->SetParamId(kCutoff);
    for (Row const& row : rows)
    {
        // Removes the assignment of the row before, so that the parameter has at most one entry
        // when Update looks for it.
        manager.midi.SetMIDICCAssigned(kCutoff, -1, -1);
        // The fields are the in-use flag, the parameter id, the relative flag, the minimum and the
        // maximum. The range 32 to 96 differs from the full one, so values left at 0 and 1 would
        // be noticed.
        if (row.cc != -1)
            Store(row.cc, row.channel, {1, static_cast<int32_t>(kCutoff), 1, 32, 96});
        dialog->Update();
        EXPECT_EQ(dialog->GetParamNameLabel().getText(), "cutoff");
        EXPECT_EQ(State(), row.state) << row.cc;
        EXPECT_EQ(Controller(), row.controller) << row.cc;
        bool const assigned = row.cc != -1;
        EXPECT_EQ(dialog->GetUnassignButton().isEnabled(), assigned) << row.cc;
        EXPECT_EQ(dialog->GetMinSlider().isEnabled(), assigned) << row.cc;
        EXPECT_EQ(dialog->GetMaxSlider().isEnabled(), assigned) << row.cc;
        EXPECT_EQ(dialog->GetRelativeToggle().isEnabled(), assigned) << row.cc;
        // Holds for the unassigned row too: the toggle is disabled there but still reads as on.
        EXPECT_TRUE(dialog->GetRelativeToggle().getToggleState()) << row.cc;
        // The entry stores the range in steps of 0 to 127 and the sliders show it from 0 to 1, so
        // 32 becomes about 0.252. Without an assignment the sliders go to the full range.
        EXPECT_FLOAT_EQ(static_cast<float>(dialog->GetMinSlider().getValue()), assigned ? 32.0f / 127 : 0.0f) << row.cc;
        EXPECT_FLOAT_EQ(static_cast<float>(dialog->GetMaxSlider().getValue()), assigned ? 96.0f / 127 : 1.0f) << row.cc;
        // Comparing the two conditions checks both directions: the labels are grey without an
        // assignment and not grey with one.
        for (juce::Label* label : {&dialog->GetStateLabel(), &dialog->GetMinLabel(), &dialog->GetMaxLabel()})
            EXPECT_EQ(label->findColour(juce::Label::textColourId) == juce::Colours::grey, !assigned) << row.cc;
    }
    // A refresh never writes back into the configuration.
    EXPECT_EQ(manager.midi.Entry(129, 0).mMin, 32);
    EXPECT_EQ(manager.midi.Entry(129, 0).mMax, 96);
}

TEST_F(DialogTest, SlidersWriteBothEndsOfTheEntry)
{
    manager.midi.SetMIDICCAssigned(kCutoff, 7, 0);
    dialog->SetParamId(kCutoff);
    dialog->Update();
    // The synchronous notification runs the pop-up's handler before setValue returns, so the entry
    // can be read without Dispatch. Half of 127 is 63.5 and is stored as 64.
    dialog->GetMinSlider().setValue(0.5, juce::sendNotificationSync);
    EXPECT_EQ(manager.midi.Entry(7, 0).mMin, 64);
    EXPECT_EQ(manager.midi.Entry(7, 0).mMax, 127);
    // A minimum above the maximum is kept as it is.
    dialog->GetMinSlider().setValue(0.9, juce::sendNotificationSync);
    dialog->GetMaxSlider().setValue(0.2, juce::sendNotificationSync);
    // 0.9 * 127 = 114.3 is stored as 114, and 0.2 * 127 = 25.4 as 25. Neither end is swapped or
    // clamped against the other.
    EXPECT_EQ(manager.midi.Entry(7, 0).mMin, 114);
    EXPECT_EQ(manager.midi.Entry(7, 0).mMax, 25);
    EXPECT_TRUE(manager.midi.Entry(7, 0).mInUse);
    // The write replaces the current configuration under its name and adds no second one.
    EXPECT_EQ(manager.midi.GetMidiConfigNb(), 1u);
}

TEST_F(DialogTest, SliderWithoutEditedParameterWritesNothing)
{
    // The entry exists for cutoff, but SetParamId is left out on purpose: the pop-up does not know
    // which parameter the slider belongs to and must leave the configuration alone.
    manager.midi.SetMIDICCAssigned(kCutoff, 7, 0);
    MidiAssignmentConfig const before = manager.midi.GetCurrentMidiConfig();
    dialog->GetMinSlider().setValue(0.5, juce::sendNotificationSync);
    EXPECT_TRUE(manager.midi.GetCurrentMidiConfig() == before);
}

TEST_F(DialogTest, UnassignShowsTheUnassignedStateAtOnceAndTheAnnouncementRefreshesAgain)
{
    manager.midi.SetMIDICCAssigned(kCutoff, 7, 0);
    dialog->SetParamId(kCutoff);
    dialog->Update();
    // Empties the queue first, so that the announcement of the assignment above is not counted as
    // an effect of the click.
    Dispatch();
    int const before = dialog->messages;
    // triggerClick only posts the click, and the button's handler runs during the Dispatch that
    // follows.
    dialog->GetUnassignButton().triggerClick();
    Dispatch();
    // The record reads as parameter 0, controller -1, channel -1, which is the request that clears
    // an assignment.
    EXPECT_EQ(manager.midi.LearnCalls().back(), "assign 0 -1 -1");
    EXPECT_EQ(State(), "UNASSIGNED");
    EXPECT_FALSE(manager.midi.Entry(7, 0).mInUse);
    // The one new message is the refresh posted for the announcement. The handler changes the
    // label without a message of its own.
    EXPECT_EQ(dialog->messages, before + 1);
}

TEST_F(DialogTest, RelativeToggleStoresTheFlagOfTheAssignedEntry)
{
    manager.midi.SetMIDICCAssigned(kCutoff, 7, 3);
    dialog->SetParamId(kCutoff);
    dialog->Update();
    // The click inverts the toggle, so the flag of 1 expected below depends on starting from off.
    ASSERT_FALSE(dialog->GetRelativeToggle().getToggleState());
    dialog->GetRelativeToggle().triggerClick();
    Dispatch();
    // The record holds the flag, the controller and the channel, so the pop-up has found the entry
    // of the edited parameter by itself.
    EXPECT_EQ(manager.midi.LearnCalls().back(), "relative 1 7 3");
    EXPECT_EQ(manager.midi.Entry(7, 3).mRelative, 1);
}

TEST_F(DialogTest, NotificationsFromAnotherThread)
{
    struct Row
    {
        char const* what;
        uint32_t id;
        float value;
        bool visible;
        bool refreshed;   // the stored assignment appears
        bool hidden;
        int messages;
    };
    // A change counts for the pop-up when the value is -1 or its own parameter id, visible or not.
    // Another id is dropped before a message is posted. Switching learn off hides a shown pop-up
    // without refreshing it, and posts nothing when it is already hidden.
    std::vector<Row> const rows{
        {"all changed", kChanged, -1.0f, true, true, false, 1},
        {"own id", kChanged, static_cast<float>(kCutoff), true, true, false, 1},
        {"other id", kChanged, static_cast<float>(kDrive), true, false, false, 0},
        {"own id while hidden", kChanged, static_cast<float>(kCutoff), false, true, false, 1},
        {"learn off while shown", kAssign, 0.0f, true, false, true, 1},
        {"learn off while hidden", kAssign, 0.0f, false, false, false, 0},
        {"learn on", kAssign, 1.0f, true, false, false, 0},
    };
    juce::Component editor;
    editor.setSize(600, 400);
    editor.addChildComponent(*dialog);
    for (Row const& row : rows)
    {
        manager.midi.SetMIDICCAssigned(kCutoff, -1, -1);
        dialog->SetParamId(kCutoff);
        dialog->Update();
        // Clearing the assignment above may itself post a refresh, which must be delivered before
        // the new entry is stored, or it would show that entry early.
        Dispatch();
        if (row.visible)
            dialog->Show();
        else
            dialog->Hide();
        // Stored without an announcement, so the label can change only if the notification below
        // causes a refresh.
        Store(21, 0, {1, static_cast<int32_t>(kCutoff), 0, 0, 127});
        dialog->messages = 0;
        Notify(row.id, row.value);
        Dispatch();
        EXPECT_EQ(State(), row.refreshed ? "ASSIGNED TO:" : "UNASSIGNED") << row.what;
        EXPECT_EQ(dialog->isVisible(), row.visible && !row.hidden) << row.what;
        EXPECT_EQ(dialog->messages, row.messages) << row.what;
    }
    editor.removeChildComponent(dialog.get());
}

TEST_F(DialogTest, NothingIsPostedBeforeAParameterIsEdited)
{
    // The value means that everything changed, yet no SetParamId came before it, so there is
    // nothing to refresh and no message is expected.
    Notify(kChanged, -1.0f);
    Dispatch();
    EXPECT_EQ(dialog->messages, 0);
}

TEST_F(DialogTest, AMessageThatOutlivesThePopUpIsDropped)
{
    dialog->SetParamId(kCutoff);
    Notify(kChanged, -1.0f);
    Notify(kChanged, static_cast<float>(kCutoff));
    // Both refreshes are still queued when the pop-up goes: delivering one would use freed memory.
    dialog.reset();
    Dispatch();
    // The counter belongs to the fixture and not to the pop-up, so it can still be read here.
    EXPECT_EQ(delivered, 0);
}

TEST_F(DialogTest, DestroyedWhileAnotherThreadNotifies)
{
    // Without an edited parameter the notifications would post nothing, and the race would not be
    // exercised.
    dialog->SetParamId(kCutoff);
    std::atomic<bool> started{false};
    std::thread notifier([&] {
        for (int i = 0; i < 2000; ++i)
        {
            manager.Param(kChanged).SetValue(ParamValue(-1.0f), kControllerIdHost);
            // Set after the first write, so the pop-up is destroyed only once notifications have
            // really begun.
            started = true;
        }
    });
    while (!started)
        std::this_thread::yield();
    // The other thread may be inside a notification at this moment, so the destructor has to work
    // alongside calls that are still arriving.
    dialog.reset();
    int const before = delivered;
    // The thread uses the manager and the started flag, so it must end before either is destroyed.
    // Dispatch then has the whole queue in front of it.
    notifier.join();
    Dispatch();
    EXPECT_EQ(delivered, before);
}

TEST_F(DialogTest, CloseButtonHidesAndAnUnknownMessageIsLogged)
{
    juce::Component editor;
    editor.setSize(600, 400);
    editor.addChildComponent(*dialog);
    dialog->Show();
    auto& close = dialog->GetCloseButton();
    // The handlers are called directly, without the message loop, so the pop-up has to be hidden
    // by the time mouseUp returns.
    juce::MouseEvent const event = tavrin::test::MouseEventAt(close);
    close.mouseDown(event);
    close.mouseUp(event);
    EXPECT_FALSE(dialog->isVisible());

    tavrin::test::LogCapture log("gui info\n");
    // The cast makes a type value that the handler has no case for. It must record the number and
    // carry on.
    dialog->handleMessage(ParamMidiAssignDialogMessage(static_cast<ParamMidiAssignDialogMessage::Type>(7)));
    EXPECT_TRUE(log.Contains("case not found 7 on ParamMidiAssignDialogMessage::Type enum")) << log.Text();
    editor.removeChildComponent(dialog.get());
}

TEST_F(DialogTest, DrawnBesideAWidgetUnderXvfb)
{
    juce::Component editor;
    editor.setSize(640, 360);
    juce::Colour const background(0xff708090);
    // A plainly filled component, which makes the colour of each sampled pixel outside the pop-up
    // known beforehand.
    struct Face : juce::Component
    {
        explicit Face(juce::Colour c) : colour(c) {}
        void paint(juce::Graphics& g) override { g.fillAll(colour); }
        juce::Colour colour;
    };
    Face face(background);
    face.setBounds(editor.getLocalBounds());
    editor.addAndMakeVisible(face);
    Face knob(juce::Colours::orange);
    // With a pop-up of 310 by 120 and a gap of 20, this place gives x = 420 - 330 = 90 and y = 200
    // - 140 = 60, to the left of the knob and above it.
    knob.setBounds(420, 200, 48, 48);
    editor.addAndMakeVisible(knob);
    editor.addChildComponent(*dialog);

    manager.midi.SetMIDICCAssigned(kCutoff, 74, 0);
    dialog->SetParamId(kCutoff);
    dialog->Update();
    dialog->PlaceNextToComponent(knob);
    dialog->Show();
    // An assertion and not an expectation, because the sample points below make sense only if the
    // pop-up sits to the left and above, with its spike at the bottom right.
    ASSERT_EQ(dialog->getPosition(), juce::Point<int>(90, 60));

    tavrin::test::ScreenWindow window(editor);
    juce::Image const shot = window.Capture();
    EXPECT_FALSE(window.Screenshot("midi-assign-popup").empty());
    // Allows a difference of 4 in each colour channel, so that rounding while blending does not
    // fail the comparison.
    auto const near = [](juce::Colour a, juce::Colour b) {
        return std::abs(a.getRed() - b.getRed()) <= 4 && std::abs(a.getGreen() - b.getGreen()) <= 4
               && std::abs(a.getBlue() - b.getBlue()) <= 4;
    };
    juce::Point<int> const at = dialog->getPosition();
    // The header band, below the title's text: drawn over the body.
    juce::Colour const header =
        background.overlaidWith(juce::Colour(0xE8323232u)).overlaidWith(juce::Colour(0xE82A2F39u));
    // Samples pixel (150, 87) of the capture. Both layers are translucent, so the expected colour
    // is the background overlaid with the body and then with the header.
    EXPECT_TRUE(near(shot.getPixelAt(at.x + 60, at.y + 27), header)) << shot.getPixelAt(at.x + 60, at.y + 27).toString();
    // The spike reaches the bottom right corner toward the knob; the other corners stay background.
    EXPECT_FALSE(near(shot.getPixelAt(at.x + 307, at.y + 117), background));
    EXPECT_TRUE(near(shot.getPixelAt(at.x + 2, at.y + 117), background));
    EXPECT_TRUE(near(shot.getPixelAt(at.x + 307, at.y + 2), background));
    editor.removeChildComponent(dialog.get());
}
