// The preset bar as a layout makes it over a recording preset manager: attributes, texts,
// previous/next and the load timer, menus, modified marks, sound-design mode, missing buttons,
// screenshots of the bar and of its bank menu; then Save, Save As, New, deletions, Import and
// Export with the dialogs, file chooser and export menu scripted, and screenshots of two dialogs.

#include "FakePresetManager.h"
#include "GuiTestSupport.h"
#include "PopupMenuReader.h"
#include "WidgetHarness.h"
#include "widgets/Button.h"
#include "widgets/VelmaraToolbarPreset.h"
#include "Preset/ISaveCustomComponent.h"
#include "dialogs/OkCancelDialog.h"

#include <fstream>
#include <map>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Velmara::JuceVelmaraLib;
using namespace Velmara::JuceVelmaraLib::DeclarativeUI;
using namespace tavrin::test;

namespace
{
using Strings = std::vector<std::string>;

// The order matters: BarElement pairs each name with a width by index and treats indices 8 and 9
// as the step buttons.
const char* const kButtonNames[] = {"Toolbar_Preset_Bank",   "Toolbar_Preset_Type",   "Toolbar_Preset_Preset",
                                    "Toolbar_Preset_New",    "Toolbar_Preset_Save",   "Toolbar_Preset_SaveAs",
                                    "Toolbar_Preset_Import", "Toolbar_Preset_Export", "Toolbar_Preset_Previous",
                                    "Toolbar_Preset_Next"};

// The bar with its ten buttons in a row (`omit` left out), each a coloured button with text;
// with `controlled`, Previous and Next are parameter buttons of parameters 8 and 7.
std::string BarElement(std::string const& attributes, std::string const& omit = "", bool controlled = false)
{
    // The widths add up to 650, and with 4 px before each button the row ends at 690, inside the
    // 800 px bar.
    const int widths[] = {110, 90, 130, 44, 44, 60, 56, 56, 30, 30};
    std::string buttons;
    int x = 4;
    for (int i = 0; i < 10; ++i)
    {
        // A left-out button still advances x below, so the others keep their places.
        if (omit != kButtonNames[i])
        {
            // Moves past the common prefix, which turns "Toolbar_Preset_Bank" into the face text
            // "Bank".
            std::string text = kButtonNames[i] + std::string("Toolbar_Preset_").size();
            // Previous is index 8 and gets parameter 16 - 8 = 8; Next is index 9 and gets 16 - 9 =
            // 7.
            const bool parameter = controlled && i >= 8;
            buttons += std::string(parameter ? "<buttoncontrolled param='" + std::to_string(16 - i) + "'" : "<button") +
                       " title='" + std::string(kButtonNames[i]) + "' x='" + std::to_string(x) + "' y='6' w='" +
                       std::to_string(widths[i]) + "' h='28' bg-color='ff304050' text='" + text +
                       "' text-color='ffe0e0e0' monostable='1'/>";
        }
        x += widths[i] + 4;
    }
    return "<toolbar_preset title='ToolbarPreset' x='0' y='0' w='800' h='40' bg-color='ff202830' " + attributes +
           ">" + buttons + "</toolbar_preset>";
}

// Factory: Init/Init (Keys), Init/Pad (Pads); user: Init/Pad (Pads), Mine/Arp, Mine/Lead
// (Keys), Mine/Bass (Bass), Mine/Combo (multi-linked of Lead and Bass).
std::vector<PresetData> Library()
{
    // Seven presets. The two Pads of bank Init differ in the factory flag and their data, which
    // lets tests check that the right side is picked. Lead and Bass are parts of Combo, so
    // deleting either one touches another preset. Several tests rely on these names and on the
    // total.
    return {Single("Init", "Init", true, 0.1f, 0.2f, "sine"),
            Single("Pad", "Init", true, 0.3f, 0.4f, "saw", "Pads"),
            Single("Pad", "Init", false, 0.35f, 0.45f, "saw2", "Pads"),
            Single("Arp", "Mine", false, 0.5f, 0.5f, "pulse"),
            Single("Lead", "Mine", false, 0.6f, 0.7f, "square"),
            Single("Bass", "Mine", false, 0.8f, 0.9f, "tri", "Bass"),
            Multi("Combo", "Mine", PresetData::kModeMultiLinked,
                  {{"Lead", "Mine", "Keys", false}, {"Bass", "Mine", "Bass", false}})};
}

// Counts the bar's void signals and records its name signals.
struct BarSignals : Slots
{
    // The slots are registered before the connector looks them up by name. They capture this
    // object, so it has to stay in place for as long as the bar can emit. One shared list keeps
    // the order between single, multi and name signals.
    explicit BarSignals(VelmaraToolbarPreset& bar)
    {
        RegisterSlot<void()>("single", FunctionType::kVoid, [this] { events.push_back("LoadPreset"); });
        RegisterSlot<void()>("multi", FunctionType::kVoid, [this] { events.push_back("LoadPresetMulti"); });
        RegisterSlot<void(std::string const&)>("name", FunctionType::kString,
                                               [this](std::string const& n) { events.push_back("name " + n); });
        RegisterSlot<void(std::string const&)>("multiname", FunctionType::kString,
                                               [this](std::string const& n) { events.push_back("multiname " + n); });
        SignalConnector connector(&bar, this);
        EXPECT_TRUE(connector.Connect(VelmaraToolbarPreset::sSignal_LoadPreset, "single"));
        EXPECT_TRUE(connector.Connect(VelmaraToolbarPreset::sSignal_LoadPresetMulti, "multi"));
        EXPECT_TRUE(connector.Connect(VelmaraToolbarPreset::sSignal_ChangeCurrentPresetName, "name"));
        EXPECT_TRUE(connector.Connect(VelmaraToolbarPreset::sSignal_ChangeCurrentPresetMultiName, "multiname"));
    }
    Strings events;
};

// Drives the bar's previous/next slots as a layout connection does.
struct StepDriver : Signals
{
    // Both slots take a number, as a button's value signal gives it: tests send 1.0 for a press,
    // and 0.0 or -1.0 for values that must not step.
    explicit StepDriver(VelmaraToolbarPreset& bar)
    {
        RegisterSignal<void(double)>("next", FunctionType::kDouble, &next);
        RegisterSignal<void(double)>("previous", FunctionType::kDouble, &previous);
        SignalConnector connector(this, &bar);
        EXPECT_TRUE(connector.Connect("next", VelmaraToolbarPreset::sSlot_GetNextPreset));
        EXPECT_TRUE(connector.Connect("previous", VelmaraToolbarPreset::sSlot_GetPreviousPreset));
    }
    boost::signals2::signal<void(double)> next, previous;
};

// A window as wide as the bar, over `manager`.
LayoutFragment::Options BarOptions(IPresetManager* manager)
{
    // The size has to agree with the w='800' and h='40' written by BarElement.
    LayoutFragment::Options options;
    options.width = 800;
    options.height = 40;
    options.presetManager = manager;
    return options;
}

std::string LogConf()
{
    // Adds the debug level for two more channels, since tests here look for messages of the preset
    // bar in the log.
    return WidgetLogConf() + "preset debug\ninternal debug\n";
}

// A manager over the library with `current` current, and the bar built over it.
struct BarFixture
{
    explicit BarFixture(std::string const& attributes = "", PresetDataId current = {"Lead", "Mine", "Keys", false},
                        std::string const& omit = "", bool controlled = false)
    {
        // The library and its current preset must be there before the layout is built, because the
        // bar takes its first texts from them.
        manager.Populate(Library(), current);
        model.Param(7).value = 0.f;  // the parameters of the parameter buttons start released
        model.Param(8).value = 0.f;
        layout = std::make_unique<LayoutFragment>(BarElement(attributes, omit, controlled), model,
                                                  BarOptions(&manager));
    }
    VelmaraToolbarPreset& Bar() const { return layout->Get<VelmaraToolbarPreset>("ToolbarPreset"); }
    std::string Text(const char* button) const { return layout->Get<Button>(button).mText; }

    // The layout is declared last and so destroyed first: the bar can still take itself out of the
    // manager's listener set, and the manager and model outlive all that refers to them.
    FakeParameterModel model;
    FakePresetManager manager;
    std::unique_ptr<LayoutFragment> layout;
};
}  // namespace

TEST(ToolbarPreset, ElementAttributesAndTheirDefaults)
{
    struct Row
    {
        std::string attributes;
        std::string exportExtension;
        Strings imports;
        bool allScope;
        bool enableDelete;
    };
    // Without extension-import the import list falls back to the extension, which gives one empty
    // entry when that is missing too. A given list is split at commas and its empty parts are
    // dropped, so 'tvp,,old,' yields two. An empty extension-import is an answer of its own and
    // yields no entries.
    const Row rows[] = {
        {"", "", {""}, false, true},
        {"extension='tvp'", "tvp", {"tvp"}, false, true},
        {"extension='tvp' extension-import='tvp,,old,' all-banks-types='1' enable-delete='0'", "tvp", {"tvp", "old"},
         true, false},
        {"extension-import=''", "", {}, false, true},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.attributes);
        BarFixture f(row.attributes);
        ASSERT_TRUE(f.layout->Built());
        VelmaraToolbarPreset& bar = f.Bar();
        EXPECT_EQ(bar.GetExportExtension(), row.exportExtension);
        EXPECT_EQ(bar.GetImportExtensions(), row.imports);
        EXPECT_EQ(bar.mPresetsPopupMenu.mAllBanks, row.allScope);
        EXPECT_EQ(bar.mPresetsPopupMenu.mAllTypes, row.allScope);
        EXPECT_EQ(bar.mPresetsPopupMenu.mEnableDelete, row.enableDelete);
        // With all banks and types in scope the two buttons name the scope; otherwise they show
        // bank and type of the current preset.
        EXPECT_EQ(f.Text("Toolbar_Preset_Bank"), row.allScope ? "ALL BANKS" : "Mine");
        EXPECT_EQ(f.Text("Toolbar_Preset_Type"), row.allScope ? "ALL TYPES" : "Keys");
        EXPECT_EQ(f.Text("Toolbar_Preset_Preset"), "Lead");
        EXPECT_EQ(bar.GetListenerName(), "ToolbarPreset_Listener");
        // The bar must be registered with all ten buttons, exactly once each.
        for (const char* name : kButtonNames)
            EXPECT_EQ(f.layout->Get<Button>(name).GetListeners().count(&bar), 1u) << name;
    }
}

TEST(ToolbarPreset, ABadBooleanFailsTheBuild)
{
    // The capture has to be running before the fixture builds, as BuildError reads the reason out
    // of it.
    LogCapture log(LogConf());
    BarFixture f("enable-delete='yes'");
    EXPECT_FALSE(f.layout->Built());
    EXPECT_FALSE(f.layout->BuildError(log).empty());
}

TEST(ToolbarPreset, QuickStepsLoadOnlyTheLastSelectionAfterTheTimer)
{
    // Every preset of both sides, by name: Arp Bass Combo Init Lead Pad Pad.
    BarFixture f("all-banks-types='1'", {"Arp", "Mine", "Keys", false});
    ASSERT_TRUE(f.layout->Built());
    VelmaraToolbarPreset& bar = f.Bar();
    StepDriver driver(bar);
    Strings shown;
    // The steps follow each other without pumping. The button text moves on at each one, while the
    // load is put off.
    for (int i = 0; i < 3; ++i)
    {
        driver.next(1.0);
        shown.push_back(f.Text("Toolbar_Preset_Preset"));
    }
    EXPECT_EQ(shown, (Strings{"Bass", "Combo", "Init"}));
    EXPECT_TRUE(bar.isTimerRunning());
    // Nothing may be loaded yet: the timer is running and no messages have been handled since the
    // first step.
    EXPECT_EQ(f.manager.Count("Load"), 0u);
    ASSERT_TRUE(PumpUntil([&] { return f.manager.Count("Load") > 0; }, 3000));
    // Waits two more delays, long enough for a second load to show up if the skipped presets Bass
    // and Combo were loaded as well.
    PumpMessages(2 * VelmaraToolbarPreset::kLoadDelayMs);
    EXPECT_EQ(f.manager.Args("Load"), (Strings{"p : Init b : Init t : Keys (Factory)"}));
    EXPECT_FALSE(bar.isTimerRunning());
    EXPECT_EQ(f.manager.mCurrentState.mData.mId.mName, "Init");
    // The manager's own news of the new current preset is delivered here and must leave the text
    // as the step had set it.
    PumpPending();
    EXPECT_EQ(f.Text("Toolbar_Preset_Preset"), "Init");
}

TEST(ToolbarPreset, StepsAtEitherEndOrWithoutAPressStartNoTimer)
{
    struct Row
    {
        const char* current;
        bool next;
        double value;
    };
    // Scope of the current preset: user presets of bank Mine of type Keys, Arp then Lead.
    const Row rows[] = {{"Lead", true, 1.0}, {"Arp", false, 1.0}, {"Arp", true, 0.0}, {"Lead", false, -1.0}};
    // The first two rows have no neighbour in their direction and show that steps do not wrap
    // around. The last two do have one, so there the value alone holds the step back.
    for (const Row& row : rows)
    {
        SCOPED_TRACE(std::string(row.current) + (row.next ? " next " : " previous ") + std::to_string(row.value));
        BarFixture f("", {row.current, "Mine", "Keys", false});
        ASSERT_TRUE(f.layout->Built());
        StepDriver driver(f.Bar());
        (row.next ? driver.next : driver.previous)(row.value);
        EXPECT_FALSE(f.Bar().isTimerRunning());
        EXPECT_EQ(f.Text("Toolbar_Preset_Preset"), row.current);
        // Waits beyond the load delay, so that a load started by a timer would be seen as well.
        PumpMessages(2 * VelmaraToolbarPreset::kLoadDelayMs);
        EXPECT_EQ(f.manager.Count("Load"), 0u);
    }
}

TEST(ToolbarPreset, EachMenuEntryLoadsThePresetOfItsOwnSection)
{
    struct Row
    {
        const char* path;
        const char* loaded;
    };
    // The first two rows agree in name, bank and type and differ just in the section, which the
    // loaded id must reflect. The third goes through the combined list of all banks.
    const Row rows[] = {{"Factory>Init>Pads>Pad", "p : Pad b : Init t : Pads (Factory)"},
                        {"User>Init>Pads>Pad", "p : Pad b : Init t : Pads (User)"},
                        {"ALL BANKS>Keys>Arp", "p : Arp b : Mine t : Keys (User)"}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.path);
        BarFixture f;
        ASSERT_TRUE(f.layout->Built());
        VelmaraToolbarPreset& bar = f.Bar();
        // Stands in for the user's choice: the menu the bar has built is read, the entry is looked
        // up by its path and its id is returned. A path that is not found answers 0, which counts
        // as dismissed and makes the load check fail.
        bar.mPresetsPopupMenu.SetRunner([&row](juce::PopupMenu& menu) {
            const std::vector<MenuRow> rows = ReadMenu(menu);
            const MenuRow* found = FindRow(rows, row.path);
            return found ? found->id : 0;
        });
        BarSignals signals(bar);
        // The click handler is called directly with a made-up single click, so neither a window
        // nor the button's own mouse handling is involved.
        bar.onSmartComponentClicked(&f.layout->Get<Button>("Toolbar_Preset_Bank"),
                                    juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), {},
                                                     juce::ModifierKeys(), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &bar, &bar,
                                                     juce::Time(), {}, juce::Time(), 1, false));
        // Checked without pumping: a choice from the menu loads at once, unlike the steps, which
        // wait for the timer.
        EXPECT_EQ(f.manager.Args("Load"), (Strings{row.loaded}));
        EXPECT_EQ(signals.events.front(), "LoadPreset");
        PumpPending();
        EXPECT_EQ(f.manager.mCurrentState.mData.mId.ToString(), row.loaded);
    }
}

TEST(ToolbarPreset, DismissedAndDeleteResultsLoadNothing)
{
    // 0 is a dismissed menu. The other two are delete codes, which lead to a question first and do
    // nothing when that is cancelled.
    for (int answer : {0, static_cast<int>(DeleteCurrentBank), static_cast<int>(DeleteCurrentPreset)})
    {
        BarFixture f;
        ASSERT_TRUE(f.layout->Built());
        VelmaraToolbarPreset& bar = f.Bar();
        bar.mPresetsPopupMenu.SetRunner([answer](juce::PopupMenu&) { return answer; });
        bar.SetDialogRunner([](VelmaraDialog&) { return 0; });  // the delete question is cancelled
        // Each of the three buttons opens the menu, so all of them must cope with such an answer.
        for (const char* name : {"Toolbar_Preset_Bank", "Toolbar_Preset_Type", "Toolbar_Preset_Preset"})
            bar.onSmartComponentClicked(&f.layout->Get<Button>(name),
                                        juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), {},
                                                         juce::ModifierKeys(), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &bar,
                                                         &bar, juce::Time(), {}, juce::Time(), 1, false));
        EXPECT_TRUE(f.manager.mCalls.empty()) << answer;
        // The menu keeps its selection, so the next opening starts from the preset that is still
        // current.
        EXPECT_EQ(bar.mPresetsPopupMenu.mSelectedName, "Lead");
    }
}

TEST(ToolbarPreset, ModifiedMarkAndTheSingleOrMultiSignals)
{
    BarFixture f;
    ASSERT_TRUE(f.layout->Built());
    VelmaraToolbarPreset& bar = f.Bar();
    BarSignals signals(bar);

    // Another preset's id leaves the texts; the current one gets "*".
    f.manager.mCurrentState.mModified = true;
    // Lead is current and marked as modified, but the message is about Arp, so neither the text
    // nor the signals may react.
    bar.PresetModified({"Arp", "Mine", "Keys", false});
    EXPECT_EQ(f.Text("Toolbar_Preset_Preset"), "Lead");
    EXPECT_TRUE(signals.events.empty());
    // This time the news comes through the manager, as in the running program, and needs the pump
    // to arrive.
    f.manager.NotifyPresetModified(f.manager.mCurrentState.mData.mId);
    PumpPending();
    EXPECT_EQ(f.Text("Toolbar_Preset_Preset"), "Lead*");
    EXPECT_EQ(signals.events, (Strings{"name Lead*"}));

    // A multi-part preset made current through the library change.
    signals.events.clear();
    PresetData combo;
    ASSERT_TRUE(f.manager.mPresetList.FindPresetInBank("Mine", "Combo", combo));
    // The manager makes the preset current without the bar being told directly. The bar is then
    // made to read the library again.
    f.manager.SetCurrentPreset(combo.mId);
    PumpPending();
    bar.PresetManagerChanged();
    // A multi-part preset raises the two multi signals in place of the single ones. The new preset
    // is unmodified, so its name comes without the star.
    EXPECT_EQ(signals.events, (Strings{"LoadPresetMulti", "multiname Combo"}));
    EXPECT_EQ(f.Text("Toolbar_Preset_Preset"), "Combo");
}

TEST(ToolbarPreset, SoundDesignModeShowsSDInRed)
{
    struct Row
    {
        bool soundDesign;
        const char* text;
    };
    for (const Row row : {Row{true, "SD"}, Row{false, "Save"}})
    {
        FakeParameterModel model;
        FakePresetManager manager;
        // Set before the layout is made, because the bar labels the button while it is built.
        manager.mSoundDesign = row.soundDesign;
        manager.Populate(Library(), {"Lead", "Mine", "Keys", false});
        LayoutFragment layout(BarElement(""), model, BarOptions(&manager));
        ASSERT_TRUE(layout.Built());
        Button& save = layout.Get<Button>("Toolbar_Preset_Save");
        EXPECT_EQ(save.mText, row.text);
        // Comparing two truth values checks both rows: the text must be red in sound-design mode
        // and must not be red otherwise.
        EXPECT_EQ(save.mTextColour == juce::Colours::red, row.soundDesign);
    }
}

TEST(ToolbarPreset, WithoutAMandatoryButtonTheBarLogsAndStaysInert)
{
    LogCapture log(LogConf());
    BarFixture f("", {"Lead", "Mine", "Keys", false}, "Toolbar_Preset_Preset");
    // A missing button is not a build error; the bar is made and reports the lack through the log.
    ASSERT_TRUE(f.layout->Built());
    VelmaraToolbarPreset& bar = f.Bar();
    EXPECT_TRUE(log.Contains("null ptr error "));
    EXPECT_TRUE(log.Contains(" [ IsMandatoryButtonsDefined ] "));
    // Find gives nothing usable for the left-out button, so the cast skips it. The nine others
    // must have no listener, since the bar gives up before it attaches to them.
    for (const char* name : kButtonNames)
        if (auto* button = dynamic_cast<Button*>(f.layout->Find(name)))
            EXPECT_TRUE(button->GetListeners().empty()) << name;

    StepDriver driver(bar);
    driver.next(1.0);
    driver.previous(1.0);
    f.manager.mCurrentState.mModified = true;
    // These calls would normally rewrite the button texts, and one of those buttons does not
    // exist. Getting through them without a crash is part of the test.
    bar.PresetModified(f.manager.mCurrentState.mData.mId);
    bar.PresetCurrentChanged();
    bar.setEnabled(false);
    PumpMessages(2 * VelmaraToolbarPreset::kLoadDelayMs);
    EXPECT_EQ(f.manager.Count("Load"), 1u);  // the step still loads; only the texts are skipped
}

TEST(ToolbarPreset, ALoadThatThrowsIsLoggedAndTheBarGoesOn)
{
    // Behaves like the recording manager except that each load throws, with the reason that is
    // searched for in the log below.
    struct ThrowingManager : FakePresetManager
    {
        bool Load(const PresetData&) override { THROW_CEXCEPTION("load refused"); }
    };
    LogCapture log(LogConf());
    FakeParameterModel model;
    ThrowingManager manager;
    // Arp is current so that the step forward has a target, Lead, and a load is really tried.
    manager.Populate(Library(), {"Arp", "Mine", "Keys", false});
    LayoutFragment layout(BarElement(""), model, BarOptions(&manager));
    ASSERT_TRUE(layout.Built());
    StepDriver driver(layout.Get<VelmaraToolbarPreset>("ToolbarPreset"));
    driver.next(1.0);
    // The load runs in a timer callback with no caller to catch the exception, so the bar has to
    // handle it and log the reason.
    ASSERT_TRUE(PumpUntil([&] { return log.Contains("preset bar load timer failed: load refused"); }, 3000));
    // The timer must be stopped after the failure, or the same load would be tried again and
    // again.
    EXPECT_FALSE(layout.Get<VelmaraToolbarPreset>("ToolbarPreset").isTimerRunning());
}

TEST(ToolbarPreset, TheBarIsInTheManagersListenerSetWhileItLives)
{
    FakeParameterModel model;
    FakePresetManager manager;
    manager.Populate(Library(), {"Lead", "Mine", "Keys", false});
    {
        // The layout lives in an inner block so that the bar is destroyed while the manager can
        // still be asked about its listeners.
        LayoutFragment layout(BarElement(""), model, BarOptions(&manager));
        ASSERT_TRUE(layout.Built());
        EXPECT_EQ(manager.mListeners.count(&layout.Get<VelmaraToolbarPreset>("ToolbarPreset")), 1u);
        EXPECT_EQ(manager.mListeners.size(), 1u);
        // A library change reaches the bar synchronously.
        manager.DeletePreset("Mine", "Arp");
        // Seven presets less the deleted Arp. No messages are pumped before this, so the menu list
        // must have been renewed within the delete call.
        EXPECT_EQ(layout.Get<VelmaraToolbarPreset>("ToolbarPreset").mPresetsPopupMenu.mPresetIds.size(), 6u);
    }
    EXPECT_TRUE(manager.mListeners.empty());
}

TEST(ToolbarPreset, WithoutAPresetManagerTheElementFailsTheBuild)
{
    LogCapture log(LogConf());
    FakeParameterModel model;
    LayoutFragment layout(BarElement(""), model, BarOptions(nullptr));
    EXPECT_FALSE(layout.Built());
    // The error has to name the element, so that the author of a layout can find it.
    EXPECT_NE(layout.BuildError(log).find("toolbar_preset"), std::string::npos) << layout.BuildError(log);
}

TEST(ToolbarPreset, ScreenshotsOfTheBarAndOfItsBankMenu)
{
    BarFixture f;
    ASSERT_TRUE(f.layout->Built());
    VelmaraToolbarPreset& bar = f.Bar();
    ScreenWindow window(f.layout->Root());
    const std::string barPng = window.Screenshot("toolbar_preset");
    EXPECT_FALSE(barPng.empty());
    // The Bank button begins at 4, 6, so the pixel at 8, 10 lies 4 px inside its corner, clear of
    // the text.
    const juce::Image image = window.Capture();
    // The bank button's face is drawn where the layout puts it.
    EXPECT_EQ(PixelAt(image, 8, 10), 0xff304050u);

    Button& bank = f.layout->Get<Button>("Toolbar_Preset_Bank");
    std::string menuPng;
    bool menuSeen = false;
    // Shows the real menu without blocking, waits for its window, takes the picture and closes it
    // again. The answer 0 stands for a dismissed menu.
    bar.mPresetsPopupMenu.SetRunner([&](juce::PopupMenu& menu) {
        menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(&bank));
        juce::Component* shown = WaitForOtherWindow(f.layout->Root());
        // If no window turns up, menuSeen stays false and the check after the click fails; the
        // menu is still dismissed below.
        if (shown != nullptr)
        {
            menuSeen = true;
            PumpMessages(300);
            // The menu is a top-level window of its own and not part of the bar's window, so its
            // pixels are read from the X server by its native handle.
            const auto pixels = ReadX11WindowImage(reinterpret_cast<unsigned long>(shown->getPeer()->getNativeHandle()),
                                                   shown->getWidth(), shown->getHeight());
            juce::Image shot(juce::Image::ARGB, shown->getWidth(), shown->getHeight(), true);
            // The size test guards against a read that returned fewer pixels than width times
            // height. The alpha is forced to opaque when the pixels are copied.
            for (int y = 0; y < shot.getHeight(); ++y)
                for (int x = 0; x < shot.getWidth(); ++x)
                    if (static_cast<std::size_t>(y * shot.getWidth() + x) < pixels.size())
                        shot.setPixelAt(x, y,
                                        juce::Colour(static_cast<juce::uint32>(
                                            0xff000000u | pixels[static_cast<std::size_t>(y * shot.getWidth() + x)])));
            menuPng = SavePngArtefact(shot, "toolbar_preset_bank_menu");
        }
        // The menu must be gone before the runner returns, hence the pump after the dismissal.
        juce::PopupMenu::dismissAllActiveMenus();
        PumpMessages(100);
        return 0;
    });
    // A real click through the window, so that the way from the mouse to the runner is covered as
    // well.
    window.Click(bank, {20, 14});
    EXPECT_TRUE(menuSeen);
    EXPECT_FALSE(menuPng.empty());
    EXPECT_TRUE(f.manager.mCalls.empty());
}

TEST(ToolbarPreset, AHostDrivenNextStepsAtOneAndNotAtZero)
{
    // Previous is parameter 8, Next parameter 7; scope: user Keys of Mine, Arp then Lead.
    BarFixture f("", {"Arp", "Mine", "Keys", false}, "", true);
    ASSERT_TRUE(f.layout->Built());
    f.model.SetFromHost(7, 1.0f);
    // The text changes first and the load follows after the delay, so the two are waited for
    // separately.
    PumpUntil([&] { return f.Text("Toolbar_Preset_Preset") == "Lead"; }, 2000);
    EXPECT_EQ(f.Text("Toolbar_Preset_Preset"), "Lead");
    ASSERT_TRUE(PumpUntil([&] { return f.manager.Count("Load") == 1; }, 3000));
    EXPECT_EQ(f.manager.Args("Load"), (Strings{"p : Lead b : Mine t : Keys (User)"}));
    // Lets the news of the loaded preset arrive, so that the release below starts from a settled
    // bar with Lead as current.
    PumpPending();

    // The release does not step; the host's Previous press does.
    f.model.SetFromHost(7, 0.0f);
    PumpMessages(2 * VelmaraToolbarPreset::kLoadDelayMs);
    EXPECT_EQ(f.manager.Count("Load"), 1u);
    // Parameter 8 is Previous. From Lead it steps back to Arp, which makes the second load.
    f.model.SetFromHost(8, 1.0f);
    ASSERT_TRUE(PumpUntil([&] { return f.manager.Count("Load") == 2; }, 3000));
    EXPECT_EQ(f.manager.Args("Load").back(), "p : Arp b : Mine t : Keys (User)");
}

TEST(ToolbarPreset, AConnectionThatFailsThrowsWithTheSignalAndSlot)
{
    // Binding the children again finds the connections made: the second one is refused.
    BarFixture f("", {"Arp", "Mine", "Keys", false}, "", true);
    ASSERT_TRUE(f.layout->Built());
    // Caught by hand because the message matters: it must name the signal, the button, the slot
    // and the bar.
    try
    {
        f.Bar().UpdateAfterChildrenLoading();
        ADD_FAILURE() << "no exception";
    }
    catch (CException const& e)
    {
        EXPECT_EQ(std::string(e.what()).rfind("Cannot connect signal ParameterValueChanged from ButtonControlled "
                                              "Next to slot GetNext from VelmaraToolbarPreset",
                                              0),
                  0u)
            << e.what();
    }
}

// --- saving, deleting, importing and exporting ---

namespace
{
// Stands in for the modal loop: records each dialog as shown, then answers with the next step
// (Cancel once the steps run out). Ok goes through the dialog's own click, name checks
// included; a refused name keeps the dialog open, which the user then cancels.
struct DialogScript
{
    // One answer to one dialog: the index of the button to press, and the texts to put into the
    // fields first, keyed by field name such as "bank" or "preset". The rows use 1 for Ok and 0
    // for Cancel.
    struct Step
    {
        int index;
        std::map<std::string, std::string> fill;
    };
    // What a dialog looked like before the script touched it. The values are copied, since tests
    // read them after the dialog has been dismissed.
    struct Seen
    {
        std::string title;
        int width = 0;
        int height = 0;
        std::string text;
        std::map<std::string, std::string> initial;
        int fieldHeight = 0;
        bool custom = false;
    };

    // Called by the bar in place of running the dialog. It first records the dialog, then fills in
    // the fields of the next step, then presses the button. The returned index is what the bar
    // takes as the user's answer.
    int operator()(VelmaraDialog& dialog)
    {
        Seen seen{dialog.GetTitle(), dialog.getWidth(), dialog.getHeight(),
                  dialog.GetDescription().getText().toStdString()};
        for (const char* box : {"bank", "type"})
            if (auto* combo = dialog.GetComboBox(box))
            {
                seen.initial[box] = combo->getText().toStdString();
                // Holds the height of the last combo box found, and stays 0 for a dialog without
                // any.
                seen.fieldHeight = combo->getHeight();
            }
        if (auto* entry = dialog.GetTextEntry("preset"))
            seen.initial["preset"] = entry->getText().toStdString();
        seen.custom = dialog.GetCustomComponent() != nullptr;
        shown.push_back(seen);
        // Tested after the recording, so a dialog beyond the script is cancelled but still shows
        // up in the titles. A test without steps can therefore look at a dialog and leave nothing
        // changed.
        if (next >= steps.size())
            return 0;
        const Step step = steps[next++];
        // A name is looked up among the combo boxes first and the text entries second. A name the
        // dialog does not have is passed over silently, so a misspelt field shows up just through
        // the later expectations.
        for (const auto& [name, value] : step.fill)
        {
            if (auto* combo = dialog.GetComboBox(name))
                combo->setText(value, juce::dontSendNotification);
            else if (auto* entry = dialog.GetTextEntry(name))
                entry->setText(value, false);
        }
        auto* question = dynamic_cast<OkCancelDialog*>(&dialog);
        if (step.index == OkCancelDialog::kOkIndex && question != nullptr)
        {
            question->buttonClicked(question->GetTextButton(OkCancelDialog::kOkIndex));
            // The dialog answers a refused name by disabling its Ok button. The row with the name
            // ".." ends here: Ok was asked for, and the bar receives Cancel.
            if (!question->GetTextButton(OkCancelDialog::kOkIndex)->isEnabled())
                return OkCancelDialog::kCancelIndex;
        }
        return step.index;
    }

    Strings Titles() const
    {
        Strings titles;
        for (const auto& s : shown)
            titles.push_back(s.title);
        return titles;
    }

    // Steps are used up in order and `next` is not reset, so a fixture that clicks twice goes on
    // where the first dialog stopped.
    std::vector<Step> steps;
    std::size_t next = 0;
    std::vector<Seen> shown;
};

// A file chooser that records its calls and answers with `answer`.
struct ChooserScript
{
    // The three arguments are joined into one text, for example "Import Presets|*.e1;|open", so
    // that title, patterns and direction are compared together.
    std::string operator()(std::string const& title, std::string const& patterns, bool save)
    {
        calls.push_back(title + "|" + patterns + "|" + (save ? "save" : "open"));
        return answer;
    }
    std::string answer;
    Strings calls;
};

// The save panel of a multi-part loader, recording the bar's calls.
struct RecordingSavePanel : ISaveCustomComponent
{
    RecordingSavePanel() : ISaveCustomComponent("SavePanel") { setSize(300, 40); }
    // The text tells whether the bar had already handed over its dialog when the setup ran; the
    // save test requires that it had.
    void SetupPreSave() override { calls.push_back(mDialog != nullptr ? "setup with dialog" : "setup"); }
    void PostSave(PresetData& data) override { calls.push_back("post " + data.mId.mName); }
    Strings calls;
};

// The bar with its seams scripted.
struct ScriptedBar : BarFixture
{
    // The base class has already built a bar from the plain element. With `children` given, that
    // bar is thrown away and a second one built; in both cases the runners are then replaced by
    // the scripts.
    explicit ScriptedBar(PresetDataId current = {"Lead", "Mine", "Keys", false}, std::string const& children = "",
                         std::string const& attributes = "")
        : BarFixture(attributes, current)
    {
        if (!children.empty())
        {
            // Rebuilt with the extra children inside the bar, made tall enough to hold them.
            std::string element = BarElement(attributes);
            // The last closing tag is the bar's own, so the children land inside the bar, after
            // its ten buttons.
            element.insert(element.rfind("</toolbar_preset>"), children);
            // The first h='40' belongs to the bar's opening tag, which precedes all children. Six
            // is the length of that text.
            element.replace(element.find("h='40'"), 6, "h='300'");
            LayoutFragment::Options options = BarOptions(&manager);
            options.height = 300;
            LogCapture log(LogConf());
            // The old bar must go first, so that it has left the manager before the new one joins
            // it.
            layout.reset();
            layout = std::make_unique<LayoutFragment>(element, model, options);
            // A constructor cannot use ASSERT. Throwing ends the test at once with the build error
            // in the message, where later calls would fail on a missing bar.
            if (!layout->Built())
                throw std::runtime_error("bar not built: " + layout->BuildError(log));
        }
        // The lambdas call the fixture's own script objects. Handing over the scripts themselves
        // would record into a copy, and the tests would see nothing.
        Bar().SetDialogRunner([this](VelmaraDialog& d) { return dialogs(d); });
        Bar().SetFileChooser(
            [this](std::string const& t, std::string const& p, bool s) { return chooser(t, p, s); });
        Bar().SetMenuRunner([this](juce::PopupMenu& menu, juce::Component*) {
            menuRows = ReadMenu(menu);
            return menuAnswer;
        });
        // Drops what the build and the filling of the library may have logged, so the counts in a
        // test come from its own clicks.
        manager.mCalls.clear();
    }
    // Calls the bar's handler directly, without a window. Dialogs, chooser and menu are scripted,
    // so the whole action is over when this returns, apart from what the bar leaves to timers or
    // messages.
    void Click(const char* button)
    {
        VelmaraToolbarPreset& bar = Bar();
        bar.onSmartComponentClicked(&layout->Get<Button>(button),
                                    juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), {},
                                                     juce::ModifierKeys(), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &bar, &bar,
                                                     juce::Time(), {}, juce::Time(), 1, false));
    }

    DialogScript dialogs;
    ChooserScript chooser;
    // The export menu's result: 0 dismisses it, 1 is the current bank and 2 the current preset.
    int menuAnswer = 0;
    std::vector<MenuRow> menuRows;
};

using Fill = std::map<std::string, std::string>;
}  // namespace

TEST(ToolbarPresetSave, SaveAndSaveAsFromEachStartingPoint)
{
    struct Row
    {
        const char* what;
        PresetDataId current;
        bool soundDesign;
        bool saveAs;
        std::vector<DialogScript::Step> steps;
        Strings titles;        // dialogs shown, in order
        const char* bankShown;  // initial bank of the save dialog, "" when none
        Strings saved;          // the Save calls
        const char* logged;
    };
    const PresetDataId lead{"Lead", "Mine", "Keys", false};
    const PresetDataId init{"Init", "Init", "Keys", true};
    // The rows fill in just some fields, and the others keep what the dialog offers: "MyInit" is
    // saved with the type Keys of the starting preset. A factory preset is offered the bank
    // "Default", a user preset its own bank. Where a second dialog asks for consent, the second
    // step answers it.
    const Row rows[] = {
        {"unmodified user single", lead, false, false, {}, {}, "", {lead.ToString()}, ""},
        {"factory asks for a new place", init, false, false, {{1, Fill{{"bank", "Mine"}, {"preset", "MyInit"}}}},
         {"Save Preset As..."}, "Default", {PresetDataId("MyInit", "Mine", "Keys", true).ToString()},
         "can t save factory preset, use save as instead"},
        {"factory in sound design", init, true, false, {}, {}, "", {init.ToString()},
         "Mode Sound Design active : special authorization to save in place"},
        {"save as cancelled", lead, false, true, {{0, {}}}, {"Save Preset As..."}, "Mine", {}, ""},
        {"existing user name, overwrite refused", lead, false, true, {{1, Fill{{"preset", "Arp"}}}, {0, {}}},
         {"Save Preset As...", "Overwrite existing file ?"}, "Mine", {},
         "save action canceled by the user to not overwrite another preset "},
        {"existing user name, overwrite accepted", lead, false, true, {{1, Fill{{"preset", "Arp"}}}, {1, {}}},
         {"Save Preset As...", "Overwrite existing file ?"}, "Mine", {PresetDataId("Arp", "Mine", "Keys", false).ToString()},
         ""},
        {"factory bank and name", lead, false, true, {{1, Fill{{"bank", "Init"}, {"preset", "Init"}}}, {1, {}}},
         {"Save Preset As...", "Existing Factory file"}, "Mine", {}, ""},
        {"a name that is no file name", lead, false, true, {{1, Fill{{"preset", ".."}}}}, {"Save Preset As..."},
         "Mine", {}, ""},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        LogCapture log(LogConf());
        FakeParameterModel model;
        ScriptedBar f(row.current);
        // Changed after the bar was built, so the mode has to be looked up when Save is clicked.
        f.manager.mSoundDesign = row.soundDesign;
        f.dialogs.steps = row.steps;
        f.Click(row.saveAs ? "Toolbar_Preset_SaveAs" : "Toolbar_Preset_Save");
        EXPECT_EQ(f.dialogs.Titles(), row.titles);
        // Guarded because rows that save in place show no dialog at all.
        if (!f.dialogs.shown.empty())
            EXPECT_EQ(f.dialogs.shown[0].initial["bank"], row.bankShown);
        EXPECT_EQ(f.manager.Args("Save"), row.saved);
        // The library cache is renewed once after a save and left alone when nothing was saved.
        EXPECT_EQ(f.manager.Count("RefreshLibraryCache"), row.saved.empty() ? 0u : 1u);
        // An empty text means that the row makes no claim about the log.
        if (*row.logged)
            EXPECT_TRUE(log.Contains(row.logged)) << row.logged;
    }
}

TEST(ToolbarPresetSave, AFailedSaveIsLoggedAndTheLibraryStillRefreshed)
{
    LogCapture log(LogConf());
    ScriptedBar f;
    // Names the manager operation that is to report failure; the others go on working.
    f.manager.mFail = {"Save"};
    f.Click("Toolbar_Preset_Save");
    EXPECT_TRUE(log.Contains("could not save preset ... " + PresetDataId("Lead", "Mine", "Keys", false).ToString()));
    // The refresh belongs to the attempt and not to its success, so it is still expected once.
    EXPECT_EQ(f.manager.Count("RefreshLibraryCache"), 1u);
}

TEST(ToolbarPresetSave, AMultiWithAModifiedPartGoesThroughTheSavePanelOrInPlace)
{
    for (const bool soundDesign : {false, true})
    {
        SCOPED_TRACE(soundDesign ? "sound design" : "user");
        ScriptedBar f({"Combo", "Mine", "Layers", false});
        RecordingSavePanel panel;
        f.Bar().mSaveCustomComponent = &panel;
        f.manager.mSoundDesign = soundDesign;
        ASSERT_EQ(f.manager.mCurrentState.mData.mMode, PresetData::kModeMultiLinked);
        // Combo links two parts, Lead and Bass, and both need a state before the second one can be
        // marked.
        if (f.manager.mChildStates.size() < 2)
            f.manager.mChildStates.resize(2);
        // The multi itself is unmodified; the change sits in its second part, Bass.
        f.manager.mChildStates[1].mModified = true;
        // Taken before the click, so that a rewritten Bass shows as a difference afterwards.
        const auto bassBefore = Snapshot(f.manager.Root() / "User" / "Mine")["Bass"];
        // Needed by the user pass alone. In sound-design mode no dialog may come up, so the step
        // stays unused there.
        f.dialogs.steps = {{1, Fill{{"preset", "Combo2"}}}};
        f.Click("Toolbar_Preset_Save");
        if (soundDesign)
        {
            EXPECT_TRUE(f.dialogs.shown.empty());
            EXPECT_TRUE(panel.calls.empty());
            EXPECT_EQ(f.manager.Args("Save"), (Strings{PresetDataId("Combo", "Mine", "Layers", false).ToString()}));
            // The modified part must be written back as well, although the Save call names just
            // the multi.
            EXPECT_NE(Snapshot(f.manager.Root() / "User" / "Mine")["Bass"], bassBefore);
        }
        else
        {
            ASSERT_EQ(f.dialogs.shown.size(), 1u);
            EXPECT_TRUE(f.dialogs.shown[0].custom);
            // The setup runs while the dialog is attached, and the panel is called again
            // afterwards with the data under its new name.
            EXPECT_EQ(panel.calls, (Strings{"setup with dialog", "post Combo2"}));
            // The bar must let go of the panel when the dialog is done, since the panel outlives
            // it and may be needed for another save.
            EXPECT_EQ(panel.mDialog, nullptr);
            EXPECT_EQ(panel.getParentComponent(), nullptr);
            ASSERT_EQ(f.manager.Args("Save").size(), 1u);
            EXPECT_EQ(f.manager.Args("Save")[0], PresetDataId("Combo2", "Mine", "Layers", false).ToString());
        }
    }
}

TEST(ToolbarPresetSave, TheSaveDialogFollowsItsTemplateAndOffersAFreeName)
{
    struct Row
    {
        const char* what;
        const char* child;
        const char* button;
        int width, height, fieldHeight;
        bool described;
        const char* title;
        const char* name;
    };
    // A dialog child of the right name sets size, field height and description. A child of that
    // name with another class is ignored and leaves the same defaults as no child. Save As offers
    // "Pad_1" because "Pad" is already taken in the bank, while New begins with a fixed name.
    const Row rows[] = {
        {"template", "<dialog title='Toolbar_Save_Dialog' window-title='Save' x='0' y='0' w='460' h='260' "
                     "padding-w='80' comp-h='26' edit-length='20'/>",
         "Toolbar_Preset_SaveAs", 460, 260, 26, true, "Save Preset As...", "Pad_1"},
        {"no template", "", "Toolbar_Preset_SaveAs", 500, 200, 30, false, "Save Preset As...", "Pad_1"},
        {"a button of that name", "<button title='Toolbar_Save_Dialog' x='0' y='0' w='10' h='10'/>",
         "Toolbar_Preset_SaveAs", 500, 200, 30, false, "Save Preset As...", "Pad_1"},
        {"new", "", "Toolbar_Preset_New", 500, 200, 30, false, "New Preset...", "New Preset"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        ScriptedBar f({"Pad", "Init", "Pads", false}, row.child);
        ASSERT_TRUE(f.layout->Built());
        f.Click(row.button);
        // The fixture has no steps, so the dialog is recorded and then cancelled.
        ASSERT_EQ(f.dialogs.shown.size(), 1u);
        const auto& seen = f.dialogs.shown[0];
        EXPECT_EQ(seen.title, row.title);
        EXPECT_EQ(seen.width, row.width);
        // The height is a lower bound, as the dialog may be taller than asked for; width and field
        // height must be exact.
        EXPECT_GE(seen.height, row.height);
        EXPECT_EQ(seen.fieldHeight, row.fieldHeight);
        EXPECT_EQ(seen.text, row.described ? PresetsTexts::kSaveAsDialogText : "");
        // Reading with at() throws if the field is absent, which fails the test in place of
        // comparing an empty text.
        EXPECT_EQ(seen.initial.at("preset"), row.name);
        EXPECT_EQ(seen.initial.at("type"), "Pads");
        EXPECT_EQ(f.manager.Count("Save") + f.manager.Count("NewPreset"), 0u);  // cancelled
    }
}

TEST(ToolbarPresetSave, NewHandsTheChosenPlaceToTheManagerAndSavesNothing)
{
    ScriptedBar f;
    // "Fresh" is not a bank of the library, so this also shows that a bank can be named anew. The
    // type is left at Keys, taken from the current preset.
    f.dialogs.steps = {{1, Fill{{"bank", "Fresh"}, {"preset", "Blank"}}}};
    f.Click("Toolbar_Preset_New");
    EXPECT_EQ(f.manager.Args("NewPreset"), (Strings{PresetDataId("Blank", "Fresh", "Keys", false).ToString()}));
    EXPECT_EQ(f.manager.Count("Save"), 0u);
}

TEST(ToolbarPresetDelete, EachCodeAfterTheQuestion)
{
    struct Row
    {
        int code;
        PresetDataId current;
        Strings titles;
        const char* op;
        const char* arg;
        const char* logged;
    };
    // Each code leads to one manager call, whose arguments are joined by a bar: "Mine|Keys" is one
    // bank, "|Keys" all banks. Arp is in no multi and needs one question. Lead is a part of Combo,
    // so a second question follows.
    const Row rows[] = {
        {-1, {"Lead", "Mine", "Keys", false}, {"Delete"}, "DeleteBank", "Mine", " Delete Bank Mine"},
        {-2, {"Lead", "Mine", "Keys", false}, {"Delete"}, "DeleteAllUserBanks", "", " Delete All Banks"},
        {-3, {"Lead", "Mine", "Keys", false}, {"Delete"}, "DeleteType", "Mine|Keys", " Delete Type Keys in bank Mine"},
        {-4, {"Lead", "Mine", "Keys", false}, {"Delete"}, "DeleteType", "|Keys", " Delete Type Keys in All Banks"},
        {-5, {"Arp", "Mine", "Keys", false}, {"Delete"}, "DeletePreset", "Mine|Arp", " Delete Preset "},
        {-5, {"Lead", "Mine", "Keys", false}, {"Delete", "Deleting on other presets"}, "DeletePreset", "Mine|Lead",
         " Delete Preset "},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.code);
        LogCapture log(LogConf());
        ScriptedBar f(row.current);
        // Answers the menu with the delete code, as if the matching entry had been picked.
        f.Bar().mPresetsPopupMenu.SetRunner([&](juce::PopupMenu&) { return row.code; });
        // Two consents are ready, and rows with one question leave the second unused; the titles
        // show how many were asked.
        f.dialogs.steps = {{1, {}}, {1, {}}};
        f.Click("Toolbar_Preset_Bank");
        EXPECT_EQ(f.dialogs.Titles(), row.titles);
        EXPECT_EQ(f.manager.Args(row.op), (Strings{row.arg}));
        // The sum over all four operations rules out that a row triggers a second, different
        // deletion.
        EXPECT_EQ(f.manager.Count("DeleteBank") + f.manager.Count("DeleteAllUserBanks") +
                      f.manager.Count("DeleteType") + f.manager.Count("DeletePreset"),
                  1u);
        EXPECT_TRUE(log.Contains(row.logged));
        EXPECT_EQ(f.manager.Count("Load"), 0u);
    }
}

TEST(ToolbarPresetDelete, CancelledOrUnknownDeletesNothing)
{
    LogCapture log(LogConf());
    ScriptedBar f;
    // The fixture has no steps, so the question that follows this code is cancelled.
    f.Bar().mPresetsPopupMenu.SetRunner([](juce::PopupMenu&) { return -1; });
    f.Click("Toolbar_Preset_Bank");  // Cancel at the question
    EXPECT_TRUE(log.Contains("delete action canceled by the user"));
    // -9 is none of the known codes. Delete is called directly, reports false and logs the reason
    // without touching the manager.
    EXPECT_FALSE(f.Bar().Delete(-9));
    EXPECT_TRUE(log.Contains(" Error Unknown type"));
    EXPECT_TRUE(f.manager.mCalls.empty());
}

TEST(ToolbarPresetDelete, ASingleUsedByTwoMultisListsBothAndCanBeKept)
{
    LogCapture log(LogConf());
    FakeParameterModel model;
    FakePresetManager manager;
    auto library = Library();
    // A second multi in another bank also uses Lead, so the question has two presets to list. The
    // library must be complete before the bar is built, which is why the scripted fixture is not
    // used here.
    library.push_back(Multi("Duo", "Other", PresetData::kModeMultiLinked, {{"Lead", "Mine", "Keys", false}}));
    manager.Populate(library, {"Lead", "Mine", "Keys", false});
    LayoutFragment layout(BarElement(""), model, BarOptions(&manager));
    ASSERT_TRUE(layout.Built());
    auto& bar = layout.Get<VelmaraToolbarPreset>("ToolbarPreset");
    DialogScript dialogs;
    dialogs.steps = {{0, {}}};
    bar.SetDialogRunner([&](VelmaraDialog& d) { return dialogs(d); });
    // Called directly, Delete does not ask the general question seen when the code comes through
    // the menu. The one dialog shown is about the presets that use Lead.
    EXPECT_FALSE(bar.Delete(DeleteCurrentPreset));
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].title, "Deleting on other presets");
    EXPECT_EQ(dialogs.shown[0].width, 400);
    // The line break in the searched text makes sure that each preset stands on a line of its own.
    EXPECT_NE(dialogs.shown[0].text.find("Combo on bank Mine\n"), std::string::npos) << dialogs.shown[0].text;
    EXPECT_NE(dialogs.shown[0].text.find("Duo on bank Other\n"), std::string::npos) << dialogs.shown[0].text;
    EXPECT_TRUE(log.Contains("delete action canceled by the user for preset "));
    EXPECT_EQ(manager.Count("DeletePreset"), 0u);
}

TEST(ToolbarPresetExchange, PatternsAndTitlesOfTheChoosers)
{
    struct Row
    {
        std::string attributes;
        const char* import;
        const char* exportPattern;
    };
    // Import patterns end in a semicolon each, so 'e1,e2' becomes "*.e1;*.e2;", while export has a
    // single pattern without one. With extension-import missing, the import uses the extension;
    // with it given but empty, all files are offered.
    const Row rows[] = {
        {"extension='e1' extension-import='e1,e2'", "*.e1;*.e2;", "*.e1"},
        {"extension='e1'", "*.e1;", "*.e1"},
        {"extension='e1' extension-import=''", "*", "*.e1"},
        {"", "*", "*"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.attributes);
        ScriptedBar f({"Lead", "Mine", "Keys", false}, "", row.attributes);
        f.Click("Toolbar_Preset_Import");
        // Export asks through the menu what to write, and 2 picks the current preset. Import has
        // no such menu.
        f.menuAnswer = 2;
        f.Click("Toolbar_Preset_Export");
        EXPECT_EQ(f.chooser.calls, (Strings{std::string("Import Presets|") + row.import + "|open",
                                            std::string("Export Preset User/Mine/Lead|") + row.exportPattern +
                                                "|save"}));
        EXPECT_EQ(f.manager.Count("Import") + f.manager.Count("Export"), 0u);  // nothing chosen
    }
}

TEST(ToolbarPresetExchange, WithoutACurrentPresetOnlyTheBankExportsEveryUserPreset)
{
    // An empty id leaves the library without a current preset.
    ScriptedBar f({"", "", "", false});
    TempDir dir;
    f.chooser.answer = (dir.path() / "all.e1").string();
    f.menuAnswer = 1;
    f.Click("Toolbar_Preset_Export");
    // Both entries are listed, but the preset entry is greyed out as there is nothing to export
    // for it.
    ASSERT_EQ(f.menuRows.size(), 2u);
    EXPECT_EQ(f.menuRows[0].text, "Current Bank");
    EXPECT_TRUE(f.menuRows[0].enabled);
    EXPECT_EQ(f.menuRows[1].text, "Current Preset");
    EXPECT_FALSE(f.menuRows[1].enabled);
    // The title names no bank after "User/", which matches an export that covers the user presets
    // of all banks.
    EXPECT_EQ(f.chooser.calls, (Strings{"Export Bank User/|*|save"}));
    ASSERT_EQ(f.manager.Count("Export"), 1u);

    // The exported file is read by a second, empty manager, so what it finds can have come just
    // from the file. The qualified call runs the base class's import and goes past the fake's own
    // override.
    FakePresetManager other;
    const PresetList imported = other.IPresetManager::Import(f.chooser.answer);
    std::set<std::string> names;
    for (const auto& p : imported.mPresets)
        names.insert(p.mId.mName);
    for (const char* name : {"Pad", "Arp", "Lead", "Bass", "Combo"})
        EXPECT_EQ(names.count(name), 1u) << name;
}

TEST(ToolbarPresetExchange, ABankExportedThenImportedArrivesWholeInOneBank)
{
    ScriptedBar f;
    TempDir dir;
    f.chooser.answer = (dir.path() / "mine.e1").string();
    f.menuAnswer = 1;
    f.Click("Toolbar_Preset_Export");
    // Checked here so that a failed export is not mistaken for a failure of the import below.
    ASSERT_TRUE(std::filesystem::exists(f.chooser.answer));

    // A second bar over the same library, where the bank "Mine" already exists when the file is
    // imported.
    ScriptedBar g;
    g.chooser.answer = f.chooser.answer;
    g.Click("Toolbar_Preset_Import");
    ASSERT_EQ(g.manager.Count("Import"), 1u);
    // Collects the user presets in banks the library did not have before. What arrives must be in
    // a new bank, and not merged into the existing "Mine".
    std::map<std::string, std::set<std::string>> byBank;
    for (const auto& p : g.manager.mPresetList.mPresets)
        if (!p.mId.mIsFactory && p.mId.mBank != "Init" && p.mId.mBank != "Mine")
            byBank[p.mId.mBank].insert(p.mId.mName);
    ASSERT_EQ(byBank.size(), 1u);
    // The multi "Combo" travels together with its parts and the unrelated Arp.
    EXPECT_EQ(byBank.begin()->second, (std::set<std::string>{"Arp", "Lead", "Bass", "Combo"}));
    // The bar took the library change.
    EXPECT_EQ(g.Bar().mPresetsPopupMenu.mPresetIds.size(), g.manager.mPresetList.mPresets.size());
}

TEST(ToolbarPresetExchange, FailuresAreLoggedAndShown)
{
    struct Row
    {
        const char* what;
        const char* fail;  // the manager operation told to fail, "" for none
        const char* button;
        const char* title;
    };
    // Two rows fail because the manager is told to. In the middle one nothing is arranged: the
    // import fails on the content of the file itself.
    for (const Row row : {Row{"import throws", "Import", "Toolbar_Preset_Import", "Import failed"},
                          Row{"not a bundle", "", "Toolbar_Preset_Import", "Import failed"},
                          Row{"export refused", "Export", "Toolbar_Preset_Export", "Export failed"}})
    {
        SCOPED_TRACE(row.what);
        LogCapture log(LogConf());
        ScriptedBar f;
        TempDir dir;
        if (*row.fail)
            f.manager.mFail = {row.fail};
        f.chooser.answer = (dir.path() / "x.e1").string();
        {
            // The temporary stream is closed at the end of this statement, so the text is on disk
            // before the bar opens the file.
            std::ofstream(f.chooser.answer) << "this is not a preset bundle";
        }
        // Taken after the setup and before the click, so that a difference can come just from the
        // failed action.
        const auto before = Snapshot(f.manager.Root());
        // Has an effect in the export row alone, where it picks the bank; import does not open
        // that menu.
        f.menuAnswer = 1;
        f.Click(row.button);
        ASSERT_EQ(f.dialogs.shown.size(), 1u);
        EXPECT_EQ(f.dialogs.shown[0].title, row.title);
        // The dialog's text is the chosen path and nothing else, which tells the user which file
        // was meant.
        EXPECT_EQ(f.dialogs.shown[0].text, f.chooser.answer);
        EXPECT_TRUE(log.Contains(f.chooser.answer));
        EXPECT_EQ(Snapshot(f.manager.Root()), before);
    }
}

TEST(ToolbarPresetSave, ScreenshotsOfTheSaveDialogAndOfTheUsedPresetQuestion)
{
    ScriptedBar f({"Lead", "Mine", "Keys", false},
                  "<dialog title='Toolbar_Save_Dialog' window-title='Save' x='0' y='0' w='460' h='220' "
                  "padding-w='90' comp-h='26' edit-length='20'/>");
    std::vector<std::string> pngs;
    // Replaces the script set by the fixture: each dialog is put into a real window, photographed
    // and then cancelled. The title decides which of the two file names the picture gets.
    f.Bar().SetDialogRunner([&](VelmaraDialog& dialog) {
        ScreenWindow window(dialog);
        pngs.push_back(window.Screenshot(dialog.GetTitle() == "Deleting on other presets" ? "toolbar_used_preset_dialog"
                                                                                          : "toolbar_save_dialog"));
        return 0;
    });
    f.Click("Toolbar_Preset_SaveAs");
    // Lead is a part of Combo, so this brings up the question about other presets. Together with
    // the save dialog that makes the two pictures expected below.
    f.Bar().Delete(DeleteCurrentPreset);
    ASSERT_EQ(pngs.size(), 2u);
    for (const auto& png : pngs)
        EXPECT_TRUE(std::filesystem::exists(png)) << png;
}
