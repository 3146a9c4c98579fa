// The preset loader as a layout makes it over a recording preset manager: the mode filter of
// its bank menu, presses while disabled, dismissed and vanished choices, modified marks, and
// screenshots of the loader, disabled and with its menu open.

#include "FakePresetManager.h"
#include "GuiTestSupport.h"
#include "PopupMenuReader.h"
#include "WidgetHarness.h"
#include "Preset/PresetLoaderComponent.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using namespace Velmara::JuceVelmaraLib;
using namespace Velmara::JuceVelmaraLib::DeclarativeUI;
using namespace tavrin::test;

namespace
{
using Strings = std::vector<std::string>;

// User bank Mine: Lead and Bass (single), Combo (multi-linked of both), Stack (multi-embedded).
std::vector<PresetData> Library()
{
    std::vector<PresetData> library = MineLibrary();
    library.push_back(Multi("Stack", "Mine", PresetData::kModeMultiEmbedded,
                            {{"Lead", "Mine", "Keys", false}, {"Bass", "Mine", "Bass", false}}));
    return library;
}

const PresetDataId kLead{"Lead", "Mine", "Keys", false};

struct LoaderFixture
{
    explicit LoaderFixture(std::string const& attributes = "")
    {
        // The manager needs its library and current preset before the layout is built: the loader
        // shows Lead straight after the build, with no further call.
        manager.Populate(Library(), kLead);
        LayoutFragment::Options options;
        options.width = 200;
        options.height = 40;
        options.presetManager = &manager;
        // The caller's attributes are spliced in just before the closing of the element, so an
        // empty string leaves out the mode altogether.
        layout = std::make_unique<LayoutFragment>(
            "<presetloader title='Loader' x='10' y='8' w='160' h='24' bg-color='ff304050' text-color='ffe0e0e0' "
            "disable-color='ff102030' " +
                attributes + "/>",
            model, options);
    }
    PresetLoaderComponent& Loader() const { return layout->Get<PresetLoaderComponent>("Loader"); }

    // The layout is declared last and so destroyed first, while the manager it was given by
    // pointer still exists.
    FakeParameterModel model;
    FakePresetManager manager;
    std::unique_ptr<LayoutFragment> layout;
};

// Builds a single click without drag or modifier keys, at the target's origin; the target is both
// event component and originator, as if the mouse had hit it directly.
juce::MouseEvent Press(juce::Component& target)
{
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), {}, juce::ModifierKeys(), 0.0f, 0.0f,
                            0.0f, 0.0f, 0.0f, &target, &target, juce::Time(), {}, juce::Time(), 1, false);
}

// The names of the presets the menu offers (its leaf items).
std::set<std::string> Offered(juce::PopupMenu& menu)
{
    std::set<std::string> names;
    // Headers and separators carry no positive id and a submenu row only opens further rows, so
    // both are dropped. The set makes the comparison independent of menu order.
    for (MenuRow const& row : ReadMenu(menu))
        if (row.id > 0 && !row.submenu)
            names.insert(row.text);
    return names;
}
}  // namespace

TEST(PresetLoader, TheModeFiltersTheBankMenu)
{
    struct Row
    {
        const char* attributes;
        std::set<std::string> offered;
    };
    const std::set<std::string> every{"Lead", "Bass", "Combo", "Stack"};
    // A missing mode and the unknown value x both leave the menu unfiltered, exactly as mode='all'
    // does.
    const Row rows[] = {{"mode='single'", {"Lead", "Bass"}},
                        {"mode='multi-linked'", {"Combo"}},
                        {"mode='multi-embedded'", {"Stack"}},
                        {"mode='all'", every},
                        {"", every},
                        {"mode='x'", every}};
    for (Row const& row : rows)
    {
        SCOPED_TRACE(row.attributes);
        LoaderFixture f(row.attributes);
        ASSERT_TRUE(f.layout->Built());
        PresetLoaderComponent& loader = f.Loader();
        EXPECT_EQ(loader.mText, "Lead");
        std::set<std::string> offered;
        // The runner takes the place of showing the menu: it receives the finished popup, notes
        // its leaf rows and returns 0, the answer for a dismissed menu, so no preset changes.
        loader.mPopupMenu.SetRunner([&](juce::PopupMenu& menu) {
            offered = Offered(menu);
            return 0;
        });
        loader.mouseDown(Press(loader));
        EXPECT_EQ(offered, row.offered);
    }
}

TEST(PresetLoader, PressesChoicesAndDismissals)
{
    LoaderFixture f;
    ASSERT_TRUE(f.layout->Built());
    PresetLoaderComponent& loader = f.Loader();
    WidgetProbe probe(loader);
    ASSERT_TRUE(probe.ListenString(PresetLoaderComponent::sSignal_OpenPopup));
    ASSERT_TRUE(probe.ListenString(SmartComponent::sSignal_ComponentChanged));
    int shown = 0;
    std::string choose;
    // `choose` is captured by reference, so setting it later changes the answer to the next press.
    // While it is empty no row matches and the runner returns 0, a dismissal.
    loader.mPopupMenu.SetRunner([&](juce::PopupMenu& menu) {
        ++shown;
        for (MenuRow const& row : ReadMenu(menu))
            if (row.text == choose && row.id > 0)
                return row.id;
        return 0;
    });

    // Disabled: nothing at all.
    loader.setEnabled(false);
    loader.mouseDown(Press(loader));
    EXPECT_EQ(shown, 0);
    EXPECT_TRUE(probe.Events().empty());
    EXPECT_EQ(loader.mFgColour, juce::Colour(0xff102030));
    loader.setEnabled(true);
    // The foreground colour acts as the disabled veil: disable-color while disabled, fully
    // transparent once enabled again.
    EXPECT_EQ(loader.mFgColour, juce::Colours::transparentWhite);

    // Dismissed: the press is announced, no change.
    loader.mouseDown(Press(loader));
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(probe.Events(), (Strings{"PresetLoader_OpenPopup Loader", "clicked"}));
    EXPECT_EQ(loader.mText, "Lead");

    // A choice shows the preset and announces the change; nothing is loaded.
    probe.Clear();
    choose = "Combo";
    loader.mouseDown(Press(loader));
    EXPECT_EQ(probe.Events(), (Strings{"PresetLoader_OpenPopup Loader", "clicked", "ComponentChanged Loader"}));
    EXPECT_EQ(loader.mText, "Combo");
    EXPECT_EQ(loader.mCurrentPreset.mBank, "Mine");
    EXPECT_EQ(loader.mCurrentPreset.mType, "Layers");
    EXPECT_TRUE(f.manager.mCalls.empty());

    // A choice no longer in the library shows nothing and is still announced.
    probe.Clear();
    loader.PopupSelected_Update("Mine", "Gone");
    EXPECT_EQ(probe.Events(), (Strings{"ComponentChanged Loader"}));
    EXPECT_EQ(loader.mText, "");
    EXPECT_EQ(loader.mCurrentPreset, PresetDataId());
}

TEST(PresetLoader, ModifiedMarkAndReset)
{
    LoaderFixture f;
    ASSERT_TRUE(f.layout->Built());
    PresetLoaderComponent& loader = f.Loader();
    f.manager.mCurrentState.mModified = true;

    struct Row
    {
        PresetDataId shown;
        const char* text;
    };
    // The star belongs to the manager's current preset: Lead is current and modified, so it gets
    // one, while Bass is shown plain under the same flag.
    const Row rows[] = {{kLead, "Lead*"}, {{"Bass", "Mine", "Bass", false}, "Bass"}};
    for (Row const& row : rows)
    {
        loader.Update(row.shown);
        EXPECT_EQ(loader.mText, row.text);
    }

    // A modified part of the current multi-part preset; its unmodified sibling has no mark.
    f.manager.mCurrentState.mModified = false;
    f.manager.mCurrentState.mData.mChildren = {kLead, {"Bass", "Mine", "Bass", false}};
    // Child states run parallel to mChildren, so index 1 is Bass. With the preset's own flag
    // cleared above, a star can only come from that child state.
    f.manager.mChildStates.resize(2);
    f.manager.mChildStates[1].mModified = true;
    loader.Update({"Bass", "Mine", "Bass", false});
    EXPECT_EQ(loader.mText, "Bass*");
    loader.Update(kLead);
    EXPECT_EQ(loader.mText, "Lead");

    loader.Reset();
    EXPECT_EQ(loader.mText, "");
    EXPECT_EQ(loader.mCurrentPreset, PresetDataId());
}

TEST(PresetLoader, ScreenshotsDisabledAndWithItsMenuOpen)
{
    LoaderFixture f;
    ASSERT_TRUE(f.layout->Built());
    PresetLoaderComponent& loader = f.Loader();
    ScreenWindow window(f.layout->Root());
    // The loader starts at 10, 8, so pixel 14, 10 lies 4 right and 2 down inside it, on its
    // background. Once disabled the same pixel must show disable-color, which is opaque.
    EXPECT_EQ(PixelAt(window.Capture(), 14, 10), 0xff304050u);
    EXPECT_FALSE(window.Screenshot("preset_loader").empty());

    loader.setEnabled(false);
    EXPECT_FALSE(window.Screenshot("preset_loader_disabled").empty());
    EXPECT_EQ(PixelAt(window.Capture(), 14, 10), 0xff102030u);
    loader.setEnabled(true);

    bool menuSeen = false;
    std::string menuPng;
    loader.mPopupMenu.SetRunner([&](juce::PopupMenu& menu) {
        // This runner opens the real menu without blocking, so it must wait for the menu's window
        // itself and pump messages to have it painted before the screenshot.
        menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(&loader));
        juce::Component* shown = WaitForOtherWindow(f.layout->Root());
        if (shown != nullptr)
        {
            menuSeen = true;
            PumpMessages(300);
            menuPng = ScreenshotOnScreen(*shown, "preset_loader_menu");
        }
        // The menu is closed before the runner returns 0, so no popup stays open and Lead remains
        // shown.
        juce::PopupMenu::dismissAllActiveMenus();
        PumpMessages(100);
        return 0;
    });
    window.Click(loader, {20, 12});
    EXPECT_TRUE(menuSeen);
    EXPECT_FALSE(menuPng.empty());
    EXPECT_EQ(loader.mText, "Lead");
}
