// The preset bar as a layout makes it over a recording preset manager: attributes, texts,
// previous/next and the load timer, menus, modified marks, sound-design mode, missing buttons,
// and screenshots of the bar and of its bank menu.

#include "FakePresetManager.h"
#include "GuiTestSupport.h"
#include "PopupMenuReader.h"
#include "WidgetHarness.h"
#include "widgets/Button.h"
#include "widgets/VelmaraToolbarPreset.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Velmara::JuceVelmaraLib;
using namespace Velmara::JuceVelmaraLib::DeclarativeUI;
using namespace tavrin::test;

namespace
{
using Strings = std::vector<std::string>;

const char* const kButtonNames[] = {"Toolbar_Preset_Bank",   "Toolbar_Preset_Type",   "Toolbar_Preset_Preset",
                                    "Toolbar_Preset_New",    "Toolbar_Preset_Save",   "Toolbar_Preset_SaveAs",
                                    "Toolbar_Preset_Import", "Toolbar_Preset_Export", "Toolbar_Preset_Previous",
                                    "Toolbar_Preset_Next"};

// The bar with its ten buttons in a row (`omit` left out), each a coloured button with text;
// with `controlled`, Previous and Next are parameter buttons of parameters 8 and 7.
std::string BarElement(std::string const& attributes, std::string const& omit = "", bool controlled = false)
{
    const int widths[] = {110, 90, 130, 44, 44, 60, 56, 56, 30, 30};
    std::string buttons;
    int x = 4;
    for (int i = 0; i < 10; ++i)
    {
        if (omit != kButtonNames[i])
        {
            std::string text = kButtonNames[i] + std::string("Toolbar_Preset_").size();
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
    LayoutFragment::Options options;
    options.width = 800;
    options.height = 40;
    options.presetManager = manager;
    return options;
}

std::string LogConf()
{
    return WidgetLogConf() + "preset debug\ninternal debug\n";
}

// A manager over the library with `current` current, and the bar built over it.
struct BarFixture
{
    explicit BarFixture(std::string const& attributes = "", PresetDataId current = {"Lead", "Mine", "Keys", false},
                        std::string const& omit = "", bool controlled = false)
    {
        manager.Populate(Library(), current);
        model.Param(7).value = 0.f;  // the parameters of the parameter buttons start released
        model.Param(8).value = 0.f;
        layout = std::make_unique<LayoutFragment>(BarElement(attributes, omit, controlled), model,
                                                  BarOptions(&manager));
    }
    VelmaraToolbarPreset& Bar() const { return layout->Get<VelmaraToolbarPreset>("ToolbarPreset"); }
    std::string Text(const char* button) const { return layout->Get<Button>(button).mText; }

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
        EXPECT_EQ(f.Text("Toolbar_Preset_Bank"), row.allScope ? "ALL BANKS" : "Mine");
        EXPECT_EQ(f.Text("Toolbar_Preset_Type"), row.allScope ? "ALL TYPES" : "Keys");
        EXPECT_EQ(f.Text("Toolbar_Preset_Preset"), "Lead");
        EXPECT_EQ(bar.GetListenerName(), "ToolbarPreset_Listener");
        for (const char* name : kButtonNames)
            EXPECT_EQ(f.layout->Get<Button>(name).GetListeners().count(&bar), 1u) << name;
    }
}

TEST(ToolbarPreset, ABadBooleanFailsTheBuild)
{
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
    for (int i = 0; i < 3; ++i)
    {
        driver.next(1.0);
        shown.push_back(f.Text("Toolbar_Preset_Preset"));
    }
    EXPECT_EQ(shown, (Strings{"Bass", "Combo", "Init"}));
    EXPECT_TRUE(bar.isTimerRunning());
    EXPECT_EQ(f.manager.Count("Load"), 0u);
    ASSERT_TRUE(PumpUntil([&] { return f.manager.Count("Load") > 0; }, 3000));
    PumpMessages(2 * VelmaraToolbarPreset::kLoadDelayMs);
    EXPECT_EQ(f.manager.Args("Load"), (Strings{"p : Init b : Init t : Keys (Factory)"}));
    EXPECT_FALSE(bar.isTimerRunning());
    EXPECT_EQ(f.manager.mCurrentState.mData.mId.mName, "Init");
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
    for (const Row& row : rows)
    {
        SCOPED_TRACE(std::string(row.current) + (row.next ? " next " : " previous ") + std::to_string(row.value));
        BarFixture f("", {row.current, "Mine", "Keys", false});
        ASSERT_TRUE(f.layout->Built());
        StepDriver driver(f.Bar());
        (row.next ? driver.next : driver.previous)(row.value);
        EXPECT_FALSE(f.Bar().isTimerRunning());
        EXPECT_EQ(f.Text("Toolbar_Preset_Preset"), row.current);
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
    const Row rows[] = {{"Factory>Init>Pads>Pad", "p : Pad b : Init t : Pads (Factory)"},
                        {"User>Init>Pads>Pad", "p : Pad b : Init t : Pads (User)"},
                        {"ALL BANKS>Keys>Arp", "p : Arp b : Mine t : Keys (User)"}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.path);
        BarFixture f;
        ASSERT_TRUE(f.layout->Built());
        VelmaraToolbarPreset& bar = f.Bar();
        bar.mPresetsPopupMenu.SetRunner([&row](juce::PopupMenu& menu) {
            const std::vector<MenuRow> rows = ReadMenu(menu);
            const MenuRow* found = FindRow(rows, row.path);
            return found ? found->id : 0;
        });
        BarSignals signals(bar);
        bar.onSmartComponentClicked(&f.layout->Get<Button>("Toolbar_Preset_Bank"),
                                    juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), {},
                                                     juce::ModifierKeys(), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &bar, &bar,
                                                     juce::Time(), {}, juce::Time(), 1, false));
        EXPECT_EQ(f.manager.Args("Load"), (Strings{row.loaded}));
        EXPECT_EQ(signals.events.front(), "LoadPreset");
        PumpPending();
        EXPECT_EQ(f.manager.mCurrentState.mData.mId.ToString(), row.loaded);
    }
}

TEST(ToolbarPreset, DismissedAndDeleteResultsLoadNothing)
{
    for (int answer : {0, static_cast<int>(DeleteCurrentBank), static_cast<int>(DeleteCurrentPreset)})
    {
        BarFixture f;
        ASSERT_TRUE(f.layout->Built());
        VelmaraToolbarPreset& bar = f.Bar();
        bar.mPresetsPopupMenu.SetRunner([answer](juce::PopupMenu&) { return answer; });
        for (const char* name : {"Toolbar_Preset_Bank", "Toolbar_Preset_Type", "Toolbar_Preset_Preset"})
            bar.onSmartComponentClicked(&f.layout->Get<Button>(name),
                                        juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), {},
                                                         juce::ModifierKeys(), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &bar,
                                                         &bar, juce::Time(), {}, juce::Time(), 1, false));
        EXPECT_TRUE(f.manager.mCalls.empty()) << answer;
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
    bar.PresetModified({"Arp", "Mine", "Keys", false});
    EXPECT_EQ(f.Text("Toolbar_Preset_Preset"), "Lead");
    EXPECT_TRUE(signals.events.empty());
    f.manager.NotifyPresetModified(f.manager.mCurrentState.mData.mId);
    PumpPending();
    EXPECT_EQ(f.Text("Toolbar_Preset_Preset"), "Lead*");
    EXPECT_EQ(signals.events, (Strings{"name Lead*"}));

    // A multi-part preset made current through the library change.
    signals.events.clear();
    PresetData combo;
    ASSERT_TRUE(f.manager.mPresetList.FindPresetInBank("Mine", "Combo", combo));
    f.manager.SetCurrentPreset(combo.mId);
    PumpPending();
    bar.PresetManagerChanged();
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
        manager.mSoundDesign = row.soundDesign;
        manager.Populate(Library(), {"Lead", "Mine", "Keys", false});
        LayoutFragment layout(BarElement(""), model, BarOptions(&manager));
        ASSERT_TRUE(layout.Built());
        Button& save = layout.Get<Button>("Toolbar_Preset_Save");
        EXPECT_EQ(save.mText, row.text);
        EXPECT_EQ(save.mTextColour == juce::Colours::red, row.soundDesign);
    }
}

TEST(ToolbarPreset, WithoutAMandatoryButtonTheBarLogsAndStaysInert)
{
    LogCapture log(LogConf());
    BarFixture f("", {"Lead", "Mine", "Keys", false}, "Toolbar_Preset_Preset");
    ASSERT_TRUE(f.layout->Built());
    VelmaraToolbarPreset& bar = f.Bar();
    EXPECT_TRUE(log.Contains("null ptr error "));
    EXPECT_TRUE(log.Contains(" [ IsMandatoryButtonsDefined ] "));
    for (const char* name : kButtonNames)
        if (auto* button = dynamic_cast<Button*>(f.layout->Find(name)))
            EXPECT_TRUE(button->GetListeners().empty()) << name;

    StepDriver driver(bar);
    driver.next(1.0);
    driver.previous(1.0);
    f.manager.mCurrentState.mModified = true;
    bar.PresetModified(f.manager.mCurrentState.mData.mId);
    bar.PresetCurrentChanged();
    bar.setEnabled(false);
    PumpMessages(2 * VelmaraToolbarPreset::kLoadDelayMs);
    EXPECT_EQ(f.manager.Count("Load"), 1u);  // the step still loads; only the texts are skipped
}

TEST(ToolbarPreset, ALoadThatThrowsIsLoggedAndTheBarGoesOn)
{
    struct ThrowingManager : FakePresetManager
    {
        bool Load(const PresetData&) override { THROW_CEXCEPTION("load refused"); }
    };
    LogCapture log(LogConf());
    FakeParameterModel model;
    ThrowingManager manager;
    manager.Populate(Library(), {"Arp", "Mine", "Keys", false});
    LayoutFragment layout(BarElement(""), model, BarOptions(&manager));
    ASSERT_TRUE(layout.Built());
    StepDriver driver(layout.Get<VelmaraToolbarPreset>("ToolbarPreset"));
    driver.next(1.0);
    ASSERT_TRUE(PumpUntil([&] { return log.Contains("preset bar load timer failed: load refused"); }, 3000));
    EXPECT_FALSE(layout.Get<VelmaraToolbarPreset>("ToolbarPreset").isTimerRunning());
}

TEST(ToolbarPreset, TheBarIsInTheManagersListenerSetWhileItLives)
{
    FakeParameterModel model;
    FakePresetManager manager;
    manager.Populate(Library(), {"Lead", "Mine", "Keys", false});
    {
        LayoutFragment layout(BarElement(""), model, BarOptions(&manager));
        ASSERT_TRUE(layout.Built());
        EXPECT_EQ(manager.mListeners.count(&layout.Get<VelmaraToolbarPreset>("ToolbarPreset")), 1u);
        EXPECT_EQ(manager.mListeners.size(), 1u);
        // A library change reaches the bar synchronously.
        manager.DeletePreset("Mine", "Arp");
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
    const juce::Image image = window.Capture();
    // The bank button's face is drawn where the layout puts it.
    EXPECT_EQ(PixelAt(image, 8, 10), 0xff304050u);

    Button& bank = f.layout->Get<Button>("Toolbar_Preset_Bank");
    std::string menuPng;
    bool menuSeen = false;
    bar.mPresetsPopupMenu.SetRunner([&](juce::PopupMenu& menu) {
        menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(&bank));
        juce::Component* shown = WaitForOtherWindow(f.layout->Root());
        if (shown != nullptr)
        {
            menuSeen = true;
            PumpMessages(300);
            const auto pixels = ReadX11WindowImage(reinterpret_cast<unsigned long>(shown->getPeer()->getNativeHandle()),
                                                   shown->getWidth(), shown->getHeight());
            juce::Image shot(juce::Image::ARGB, shown->getWidth(), shown->getHeight(), true);
            for (int y = 0; y < shot.getHeight(); ++y)
                for (int x = 0; x < shot.getWidth(); ++x)
                    if (static_cast<std::size_t>(y * shot.getWidth() + x) < pixels.size())
                        shot.setPixelAt(x, y,
                                        juce::Colour(static_cast<juce::uint32>(
                                            0xff000000u | pixels[static_cast<std::size_t>(y * shot.getWidth() + x)])));
            menuPng = SavePngArtefact(shot, "toolbar_preset_bank_menu");
        }
        juce::PopupMenu::dismissAllActiveMenus();
        PumpMessages(100);
        return 0;
    });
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
    PumpUntil([&] { return f.Text("Toolbar_Preset_Preset") == "Lead"; }, 2000);
    EXPECT_EQ(f.Text("Toolbar_Preset_Preset"), "Lead");
    ASSERT_TRUE(PumpUntil([&] { return f.manager.Count("Load") == 1; }, 3000));
    EXPECT_EQ(f.manager.Args("Load"), (Strings{"p : Lead b : Mine t : Keys (User)"}));
    PumpPending();

    // The release does not step; the host's Previous press does.
    f.model.SetFromHost(7, 0.0f);
    PumpMessages(2 * VelmaraToolbarPreset::kLoadDelayMs);
    EXPECT_EQ(f.manager.Count("Load"), 1u);
    f.model.SetFromHost(8, 1.0f);
    ASSERT_TRUE(PumpUntil([&] { return f.manager.Count("Load") == 2; }, 3000));
    EXPECT_EQ(f.manager.Args("Load").back(), "p : Arp b : Mine t : Keys (User)");
}

TEST(ToolbarPreset, AConnectionThatFailsThrowsWithTheSignalAndSlot)
{
    // Binding the children again finds the connections made: the second one is refused.
    BarFixture f("", {"Arp", "Mine", "Keys", false}, "", true);
    ASSERT_TRUE(f.layout->Built());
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
