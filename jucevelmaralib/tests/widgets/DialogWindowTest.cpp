// Dialogs in their modal window under Xvfb, driven by events posted into the modal loop: how
// each way of closing ends the run, the keys, the focus, the collected values, the layout
// element "dialog", and a screenshot of a dialog that shows an error.

#include "GuiTestSupport.h"
#include "VLookAndFeel.h"
#include "WidgetHarness.h"
#include "dialogs/DialogTexts.h"
#include "dialogs/OkCancelDialog.h"
#include "dialogs/VelmaraDialog.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace Velmara::JuceVelmaraLib;
using namespace Velmara::JuceVelmaraLib::DeclarativeUI;
using namespace tavrin::test;

namespace
{
using Step = std::function<void(VelmaraDialog&, TempDialog&)>;

// Null both before the dialog has been put into its window and after the window has let it go,
// because the topmost component is then something other than a TempDialog. The driver uses this to
// wait, the tests to check that the window is gone.
TempDialog* WindowOf(VelmaraDialog& dialog)
{
    return dynamic_cast<TempDialog*>(dialog.getTopLevelComponent());
}

// Runs `steps` once the dialog shows in its modal window, one after the other with the loop
// running in between, as messages posted into the modal loop. A window still open five
// seconds later is closed so that a failing test ends.
class DialogDriver : private juce::Timer
{
public:
    // Keeps a reference only, so the dialog must outlive the driver. Create the driver before the
    // modal call: that call blocks, and the timer is what gets the steps going inside its loop.
    DialogDriver(VelmaraDialog& dialog, std::vector<Step> steps) : mDialog(dialog), mSteps(std::move(steps))
    {
        mStart = juce::Time::getMillisecondCounter();
        startTimer(20);
    }
    ~DialogDriver() override
    {
        stopTimer();
        *mAlive = false;
    }
    // A step counts once it has returned. A total below the number of steps therefore means that
    // the window closed too early or never became ready.
    int StepsRun() const { return mStepsRun; }

private:
    void timerCallback() override
    {
        TempDialog* window = WindowOf(mDialog);
        // The subtraction is unsigned, so it stays right when the millisecond counter wraps: a
        // start of 4294967000 and a reading of 5000 give 5296, which is past the limit.
        if (juce::Time::getMillisecondCounter() - mStart > 5000)
        {
            stopTimer();
            if (window != nullptr)
                window->closeButtonPressed();
            return;
        }
        // After the steps have been posted the timer keeps running for the deadline alone;
        // mStarted stops it from posting them twice.
        if (mStarted || window == nullptr || !window->isShowing() || !window->isCurrentlyModal(false))
            return;
        mStarted = true;
        std::shared_ptr<bool> alive = mAlive;
        // Posting lets the timer callback return at once, so the deadline check is not stuck
        // behind steps that pump messages themselves.
        juce::MessageManager::callAsync([this, alive] {
            for (Step const& step : mSteps)
            {
                PumpMessages(80);
                // The window is looked up again for each step, since the pumping just before may
                // have closed it. The flag is tested first because mDialog may only be read while
                // the driver exists.
                TempDialog* current = *alive ? WindowOf(mDialog) : nullptr;
                if (current == nullptr || !current->isShowing())
                    return;
                step(mDialog, *current);
                ++mStepsRun;
            }
        });
    }

    VelmaraDialog& mDialog;
    std::vector<Step> mSteps;
    // Shared with the posted lambda, whose copy stays readable after the driver's destructor has
    // set it to false.
    std::shared_ptr<bool> mAlive = std::make_shared<bool>(true);
    juce::uint32 mStart = 0;
    bool mStarted = false;
    int mStepsRun = 0;
};

Step CloseButton()
{
    // triggerClick only posts the click. It is handled in the pumping before the next step, or by
    // the modal loop itself when this was the last step.
    return [](VelmaraDialog&, TempDialog& window) { window.getCloseButton()->triggerClick(); };
}
// Buttons are numbered from 0 in the order they were added. In the OkCancelDialog rows below,
// index 1 is the Ok button.
Step Click(int index)
{
    return [index](VelmaraDialog& dialog, TempDialog&) { dialog.GetTextButton(index)->triggerClick(); };
}
Step Type(std::string const& entry, std::string const& text)
{
    return [entry, text](VelmaraDialog& dialog, TempDialog&) {
        // Each byte becomes one key press that carries only a text character, so the text has to
        // be plain ASCII; a multi-byte character would arrive in pieces.
        for (char c : text)
            SendKey(*dialog.GetTextEntry(entry), juce::KeyPress(0, 0, static_cast<juce::juce_wchar>(c)));
    };
}
Step Key(std::string const& entry, int key)
{
    return [entry, key](VelmaraDialog& dialog, TempDialog& window) {
        // With no entry named, the key goes in at the window's peer and takes the normal route by
        // keyboard focus instead of straight to a text entry.
        if (entry.empty())
            window.getPeer()->handleKeyPress(juce::KeyPress(key));
        else
            SendKey(*dialog.GetTextEntry(entry), juce::KeyPress(key));
    };
}
// Does no work, but adds another round of pumping and, by being counted, shows that the window was
// still open after the previous click.
Step Nothing()
{
    return [](VelmaraDialog&, TempDialog&) {};
}

struct Counter
{
    int calls = 0;
    bool answer = true;
    // The callback holds a pointer to this counter, so the counter must stay in place while
    // buttons can be clicked. The answer is read at the click: true lets the dialog close, false
    // keeps it open.
    DialogCallback Callback()
    {
        return [this](VelmaraDialog*) {
            ++calls;
            return answer;
        };
    }
};
}  // namespace

TEST(DialogWindow, EachWayOfClosingGivesItsResult)
{
    struct Row
    {
        const char* what;
        std::vector<Step> steps;
        // The index of the button that closed the dialog, or 0 for the close button and Escape.
        int result;
        int stayCalls;  // calls of the button that answers false
    };
    // In the third row the click on "Stay" is counted once and its false keeps the window up, so
    // the empty step still runs and the close button then gives 0: three steps, one call.
    const Row rows[] = {
        {"close button", {CloseButton()}, 0, 0},
        {"second button", {Click(1)}, 1, 0},
        {"a false callback keeps it open", {Click(0), Nothing(), CloseButton()}, 0, 1},
        {"Escape without an entry", {Key("", juce::KeyPress::escapeKey)}, 0, 0},
    };
    for (Row const& row : rows)
    {
        VelmaraDialog dialog("Choose", 400, 200, nullptr);
        Counter stay;
        stay.answer = false;
        dialog.AddTextButton("Stay", stay.Callback());
        dialog.AddTextButton("Done", &VelmaraDialog::DoNothing);
        DialogDriver driver(dialog, row.steps);
        EXPECT_EQ(dialog.ShowDialogModalAndClose(), row.result) << row.what;
        EXPECT_EQ(driver.StepsRun(), static_cast<int>(row.steps.size())) << row.what;
        EXPECT_EQ(stay.calls, row.stayCalls) << row.what;
        EXPECT_EQ(WindowOf(dialog), nullptr) << row.what;  // the window is gone, the dialog stays
    }
}

TEST(DialogWindow, OkCancelKeysFocusAndValues)
{
    struct Row
    {
        const char* what;
        std::vector<Step> steps;
        int result;
        int okCalls;
        std::string value;        // of "preset" after the run
        std::string description;  // after the run
    };
    const std::string question = "Name the preset";
    // In the rows with a refused name okCalls is 0, because the name is checked before the
    // callback is reached. The close button as last step proves that the dialog stayed open.
    const Row rows[] = {
        {"Return in an empty entry does nothing", {Key("preset", juce::KeyPress::returnKey), CloseButton()}, 0, 0, "",
         question},
        {"typing then Return clicks Ok",
         {Type("preset", "Warm Pad"), Key("preset", juce::KeyPress::returnKey)}, 1, 1, "Warm Pad", question},
        {"Escape in an entry cancels", {Type("preset", "Warm"), Key("preset", juce::KeyPress::escapeKey)}, 0, 0,
         "Warm", question},
        {"Ok on an empty entry shows why and stays", {Click(1), Nothing(), CloseButton()}, 0, 0, "",
         EditorTexts::kNameIsEmpty},
        {"a bank that leaves the folder is refused", {Type("preset", ".."), Click(1), Nothing(), CloseButton()}, 0, 0,
         "..", EditorTexts::kNameIsNotAFileName},
    };
    for (Row const& row : rows)
    {
        Counter ok;
        OkCancelDialog dialog("Save As", question, ok.Callback());
        dialog.SetLabelDescription(question, 30);
        dialog.AddTextEntry("preset", "Preset", "", 24, 64, &VelmaraDialog::DoNothing);
        dialog.AddTextEntry("comment", "Comment", "none", 24, 64, &VelmaraDialog::DoNothing);
        bool firstHasFocus = false;
        bool onTop = false;
        juce::String title;
        // This probe goes ahead of the row's own steps, so it sees the focus before any key or
        // click. Its captured locals stay valid because the modal call returns before they go out
        // of scope.
        std::vector<Step> steps = {[&](VelmaraDialog& d, TempDialog& window) {
            firstHasFocus = d.GetTextEntry("preset")->hasKeyboardFocus(false);
            onTop = window.isAlwaysOnTop();
            title = window.getName();
        }};
        steps.insert(steps.end(), row.steps.begin(), row.steps.end());
        DialogDriver driver(dialog, steps);
        EXPECT_EQ(dialog.ShowDialogModalAndClose(), row.result) << row.what;
        EXPECT_EQ(driver.StepsRun(), static_cast<int>(steps.size())) << row.what;
        EXPECT_TRUE(firstHasFocus) << row.what;
        EXPECT_TRUE(onTop) << row.what;  // not a stand-alone application: as inside a host
        EXPECT_EQ(title, "Save As") << row.what;
        EXPECT_EQ(ok.calls, row.okCalls) << row.what;
        // Values can still be read once the window is gone, and cancelling does not clear them:
        // the Escape row still holds "Warm".
        EXPECT_EQ(dialog.GetAttributeValue("preset"), row.value) << row.what;
        EXPECT_EQ(dialog.GetAttributeValue("comment"), "none") << row.what;
        EXPECT_EQ(dialog.GetDescription().getText().toStdString(), row.description) << row.what;
    }
}

TEST(DialogWindow, ThrowingCallbackInTheModalLoopIsLoggedAndTheDialogStaysOpen)
{
    WidgetLog log;
    VelmaraDialog dialog("Choose", 400, 200, nullptr);
    dialog.AddTextButton("Fails", [](VelmaraDialog*) -> bool { throw std::runtime_error("no folder"); });
    // An empty std::function throws std::bad_function_call when called, so this button takes the
    // same path as the one that throws by itself.
    dialog.AddTextButton("Empty", DialogCallback());
    bool open = false;
    DialogDriver driver(dialog, {Click(0), Click(1), [&](VelmaraDialog& d, TempDialog& window) {
                                     open = window.isShowing() && WindowOf(d) == &window;
                                 },
                                 CloseButton()});
    EXPECT_EQ(dialog.ShowDialogModalAndClose(), 0);
    EXPECT_TRUE(open);
    EXPECT_TRUE(log.Contains("Dialog button callback failed: no folder")) << log.Text();
    // The expected wording is what libstdc++ returns from what(); another standard library may
    // word it differently.
    EXPECT_TRUE(log.Contains("Dialog button callback failed: bad_function_call")) << log.Text();
}

TEST(DialogWindow, LayoutElementIsATemplateThatRunsAndGoesBackIntoItsPlace)
{
    FakeParameterModel model;
    WidgetLog log;
    {
        LayoutFragment missing("<dialog title='SaveDlg' x='0' y='0' w='400' h='200'/>", model);
        EXPECT_FALSE(missing.Built());
        // rfind with position 0 matches only at the start of the text, so whatever follows this
        // prefix is left open.
        EXPECT_EQ(missing.BuildError(log).rfind("Attribute (window-title) required not defined", 0), 0u)
            << missing.BuildError(log);
        EXPECT_EQ(missing.Find("SaveDlg"), nullptr);
    }
    LayoutFragment layout("<dialog title='SaveDlg' x='20' y='10' w='400' h='200' window-title='Save preset' "
                          "padding-w='60' comp-h='22' edit-length='64'>"
                          "<smartcomponent title='Inner' x='0' y='0' w='10' h='10'/></dialog>",
                          model, LayoutFragment::Options{480, 260, "", false});
    ASSERT_TRUE(layout.Built());
    VelmaraDialog& dialog = layout.Get<VelmaraDialog>("SaveDlg");
    EXPECT_EQ(dialog.GetTitle(), "Save preset");
    EXPECT_EQ(dialog.mPaddingW, 60);
    EXPECT_EQ(dialog.mCompH, 22.f);
    EXPECT_EQ(dialog.mEditLength, 64);
    EXPECT_EQ(layout.Find("Inner"), nullptr);  // the element adds no rows or children
    EXPECT_EQ(dialog.getParentComponent(), &layout.Root());

    bool inWindow = false;
    DialogDriver driver(dialog, {[&](VelmaraDialog& d, TempDialog& window) {
                                     inWindow = window.getContentComponent() == &d && window.getName() == "Save preset";
                                 },
                                 CloseButton()});
    // Blocks until the window closes, which is why the step count can be checked on the next line.
    // Meanwhile the dialog is the window's content and not a child of the layout root.
    dialog.Open(std::string());
    EXPECT_EQ(driver.StepsRun(), 2);
    EXPECT_TRUE(inWindow);
    EXPECT_EQ(dialog.getParentComponent(), &layout.Root());
    // The position from the layout has to come back too, not just the parent.
    EXPECT_EQ(dialog.getBounds(), juce::Rectangle<int>(20, 10, 400, 200));
}

TEST(DialogWindow, ErrorOnScreen)
{
    // The default look and feel is global to the process, so it is reset at the end, after the
    // inner block has destroyed the dialog that uses it.
    juce::LookAndFeel::setDefaultLookAndFeel(VLookAndFeel::getInstance());
    {
        Counter ok;
        OkCancelDialog dialog("Save preset", "Name the new preset", ok.Callback());
        dialog.SetLabelDescription("Name the new preset", 30);
        dialog.AddTextEntry("preset", "Name", "", 24, 64, &VelmaraDialog::DoNothing);
        std::string shot;
        bool red = false;
        bool closeShown = false;
        // The slash makes the name invalid, so Ok shows the error and leaves the dialog open for
        // the screenshot step.
        DialogDriver driver(dialog, {Type("preset", "Drums/Kick"), Click(1), Nothing(),
                                     [&](VelmaraDialog& d, TempDialog& window) {
                                         juce::Button* close = window.getCloseButton();
                                         closeShown = close != nullptr && close->isShowing() &&
                                                      !close->getBounds().isEmpty();
                                         shot = ScreenshotOnScreen(window, "dialog-error");
                                         const juce::Image image = CaptureOnScreen(window);
                                         // The captured image is in window coordinates, so the
                                         // label's bounds are converted before its pixels are
                                         // read.
                                         const juce::Rectangle<int> label =
                                             window.getLocalArea(&d.GetDescription(), d.GetDescription().getLocalBounds());
                                         for (int y = label.getY(); y < label.getBottom() && !red; ++y)
                                             for (int x = label.getX(); x < label.getRight() && !red; ++x)
                                             {
                                                 const juce::Colour c = image.getPixelAt(x, y);
                                                 // One clearly red pixel is enough and ends both
                                                 // loops: (230, 40, 40) counts, while a blended edge
                                                 // pixel such as (180, 90, 90) does not.
                                                 red = c.getRed() > 200 && c.getGreen() < 80 && c.getBlue() < 80;
                                             }
                                     },
                                     CloseButton()});
        EXPECT_EQ(dialog.ShowDialogModalAndClose(), 0);
        EXPECT_FALSE(shot.empty());
        EXPECT_TRUE(red);
        EXPECT_TRUE(closeShown);
        EXPECT_EQ(dialog.GetDescription().getText().toStdString(), EditorTexts::kUseAlphanumericOnly);
        EXPECT_EQ(ok.calls, 0);
    }
    juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
}
