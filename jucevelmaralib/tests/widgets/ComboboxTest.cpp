// The discrete chooser as the layout makes it: the item shown for a value, the character
// limit, the menu's entries, its layout errors, and in a real window the menu opened by a
// press, the item picked with the keyboard, a dismissed menu and the clicks that open none.

#include "GuiTestSupport.h"
#include "VLookAndFeel.h"
#include "WidgetHarness.h"
#include "widgets/Combobox.h"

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
using Strings = std::vector<std::string>;
// The expected journals spell this id out, as in "select 5 left" and "start 5", so a new number
// here needs new strings there.
constexpr unsigned kWave = 5;

// Parameter 5 "Wave" with the given items.
FakeParameterModel& Wave(FakeParameterModel& model, Strings items = {"Sine", "Square", "Saw"})
{
    model.Param(kWave).name = "Wave";
    model.Param(kWave).Discrete(std::move(items));
    model.Param(kWave).value = 0.f;
    // Handing the model back lets a caller chain on: Wave(model).Param(kWave).value = 0.5f
    // replaces the 0 set above before a layout is built on it.
    return model;
}

// The extra text lands inside the tag, so it must be whole attributes with single-quoted values.
// The 120 x 24 box fixes the coordinates used below: a press at (20, 12) is inside, and (2, 2) and
// (117, 21) lie near opposite corners.
std::string Chooser(std::string const& extra = "")
{
    return "<combobox title='C' x='10' y='10' w='120' h='24' param='Wave' " + extra + "/>";
}

// A chooser "C" over parameter 5 with `items` at `value`, built from a layout fragment.
struct BuiltChooser
{
    BuiltChooser(std::string const& extra, Strings items, float value = 0.f)
    {
        // The value is in the model before the layout exists, so the chooser starts with it and no
        // change has to be sent.
        Wave(model, std::move(items)).Param(kWave).value = value;
        layout = std::make_unique<LayoutFragment>(Chooser(extra), model);
    }
    Combobox& C() const { return layout->Get<Combobox>("C"); }

    // Declared before the layout because members are destroyed in reverse order: the fragment
    // built on this model has to go first.
    FakeParameterModel model;
    std::unique_ptr<LayoutFragment> layout;
};

// Wave moves its items out of a by-value copy, so this list stays whole for each test that passes
// it.
const Strings kThree = {"Sine", "Square", "Saw"};

// The events of a probe that start with `signal`, without the signal's name.
Strings Signal(WidgetProbe const& probe, std::string const& signal)
{
    Strings values;
    // A search from position 0 can only match at the start, which makes it a prefix test. The
    // added space stops a name from matching a longer one that begins with it; "TextChanged Sine"
    // gives "Sine".
    for (std::string const& event : probe.Events())
        if (event.rfind(signal + " ", 0) == 0)
            values.push_back(event.substr(signal.size() + 1));
    return values;
}

// The journal without the pointer's entries and exits (the menu covers the window).
Strings EditsAndClicks(FakeParameterModel const& model)
{
    Strings calls;
    // Only these two exact entries are dropped and the rest keep their order, so tests can compare
    // the whole sequence of a gesture.
    for (std::string const& call : model.Calls())
        if (call != "entry" && call != "exit")
            calls.push_back(call);
    return calls;
}

// The entries of a menu as "<id> <text>[ ticked][ disabled]", a header as "# <text>".
Strings Entries(juce::PopupMenu const& menu)
{
    Strings entries;
    // The iterator stands before the first item until next() succeeds, so getItem() may be read
    // only inside the loop.
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
    {
        juce::PopupMenu::Item const& item = it.getItem();
        if (item.isSectionHeader)
            entries.push_back("# " + item.text.toStdString());
        else
            entries.push_back(std::to_string(item.itemID) + " " + item.text.toStdString() +
                              (item.isTicked ? " ticked" : "") + (item.isEnabled ? "" : " disabled"));
    }
    return entries;
}

struct SecondDisabled : ControllerPopupMenu::EntryEnableDecider
{
    // The index counts from 0 while the menu's ids count from 1, so refusing index 1 disables the
    // entry shown as "2 Square".
    bool ShouldEntryBeEnabled(int index) const override { return index != 1; }
};
}  // namespace

TEST(Combobox, ValueGivesTheClampedIndexWithItsTextSignalsAndLogs)
{
    struct Row
    {
        float value;
        int index;
        std::string log;  // "" for none
    };
    // Values outside 0 to 1 still give a usable index: 1.2 ends on the last item, 2, and -0.1 on
    // item 0. The log then holds the raw value, not the clamped one.
    const Row rows[] = {
        {0.f, 0, ""},
        {0.34f, 1, ""},
        {0.5f, 1, ""},
        {0.99f, 2, ""},
        {1.f, 2, ""},
        {1.2f, 2, "Combobox updated to a > 1 value\n[LOG] ## getName() = C\n[LOG] ## new_value = 1.2"},
        {-0.1f, 0, "Combobox updated to a negative value\n[LOG] ## getName() = C\n[LOG] ## new_value = -0.1"},
    };
    const Strings texts = {"Sine", "Square", "Saw"};
    for (Row const& row : rows)
    {
        FakeParameterModel model;
        // Starting at 0.5 makes the third row set the value the parameter already has. Both
        // signals are expected there too, so a repeated value must not be filtered out.
        Wave(model).Param(kWave).value = 0.5f;
        LayoutFragment layout(Chooser(), model);
        ASSERT_TRUE(layout.Built());
        Combobox& c = layout.Get<Combobox>("C");
        // Attached after the build, so the events compared below come from SetFromHost alone.
        WidgetProbe probe(c);
        ASSERT_TRUE(probe.ListenString(Combobox::sSignal_TextChanged));
        ASSERT_TRUE(probe.ListenInt(Combobox::sSignal_SwitchIdx));
        WidgetLog log;
        model.SetFromHost(kWave, row.value);
        EXPECT_EQ(c.GetIntValue(), row.index) << row.value;
        EXPECT_EQ(c.mText, texts[static_cast<size_t>(row.index)]) << row.value;
        // The order is part of the expectation: the text is announced before the index, and each
        // of them once.
        EXPECT_EQ(probe.Events(), (Strings{"TextChanged " + texts[static_cast<size_t>(row.index)],
                                           "SwitchIdx " + std::to_string(row.index)}))
            << row.value;
        if (row.log.empty())
            EXPECT_FALSE(log.Contains("Combobox updated")) << row.value;
        else
            EXPECT_TRUE(log.Contains(row.log)) << log.Text();
        EXPECT_TRUE(model.Calls().empty()) << row.value;  // reading the model edits nothing
    }
}

// Three texts with a count of 5 make value 1 give index 4, while the last text has index 2. The
// index is kept as it is, but the text stays at "Sine" and the mismatch is logged with both
// numbers.
TEST(Combobox, IndexOutsideTheTextsIsLoggedAndChangesNothing)
{
    FakeParameterModel model;
    Wave(model).Param(kWave).itemCount = 5;  // two counts more than texts
    LayoutFragment layout(Chooser(), model);
    ASSERT_TRUE(layout.Built());
    Combobox& c = layout.Get<Combobox>("C");
    WidgetProbe probe(c);
    ASSERT_TRUE(probe.ListenString(Combobox::sSignal_TextChanged));
    WidgetLog log;
    model.SetFromHost(kWave, 1.f);
    EXPECT_EQ(c.GetIntValue(), 4);
    EXPECT_EQ(c.mText, "Sine");
    // The probe listens for the text signal alone, so this says nothing about whether SwitchIdx
    // was sent.
    EXPECT_TRUE(probe.Events().empty());
    EXPECT_TRUE(log.Contains("Combobox::UpdateTextValue failed\n[LOG] ## mIntValue = 4\n[LOG] ## getName() = C"
                             "\n[LOG] ## GetParameterController().GetTextArray().size() = 3"))
        << log.Text();
}

TEST(Combobox, CharacterLimitCutsTheShownTextOnACharacterBoundary)
{
    struct Row
    {
        std::string limit;
        std::string item;
        std::string shown;
    };
    // The limit counts bytes, and a cut inside a character moves back to its start. "É" and "é"
    // take two bytes each, so limit 4 on "Été long" would split the second one and leaves three
    // bytes, "Ét"; limit 1 falls inside "É" and leaves nothing. Zero shows an empty text, and a
    // negative limit cuts nothing.
    const Row rows[] = {
        {"4", "Envelope", "Enve"},
        {"4", "\xc3\x89t\xc3\xa9 long", "\xc3\x89t"},  // "Été long": byte 4 is inside "é"
        {"3", "\xc3\x89t\xc3\xa9", "\xc3\x89t"},
        {"1", "\xc3\x89t\xc3\xa9", ""},
        {"0", "Envelope", ""},
        {"8", "Envelope", "Envelope"},
        {"-1", "Envelope", "Envelope"},
        {"-3", "Envelope", "Envelope"},
    };
    for (Row const& row : rows)
    {
        FakeParameterModel model;
        // The tested item sits at index 1 and the chooser starts at 0, so the host's value 1
        // really switches to it.
        Wave(model, {"Sine", row.item}).Param(kWave).value = 0.f;
        LayoutFragment layout(Chooser("nb-char-max='" + row.limit + "'"), model);
        ASSERT_TRUE(layout.Built()) << row.limit;
        Combobox& c = layout.Get<Combobox>("C");
        WidgetProbe probe(c);
        ASSERT_TRUE(probe.ListenString(Combobox::sSignal_TextChanged));
        model.SetFromHost(kWave, 1.f);
        EXPECT_EQ(c.mText, row.shown) << row.limit << " " << row.item;
        // The limit applies to the display only: listeners get the whole item even where mText is
        // cut.
        EXPECT_EQ(Signal(probe, Combobox::sSignal_TextChanged), Strings{row.item}) << row.limit;
    }
    // A limit in the element's style applies from the start.
    FakeParameterModel model;
    Wave(model, {"Envelope"});
    LayoutFragment styled(Chooser("predefined-style='Short'"), model,
                          LayoutFragment::Options{240, 120,
                                                  "<sharedcomponents><predefined-style title='Short' "
                                                  "nb-char-max='3' header='0' header-name='Shape'/>"
                                                  "</sharedcomponents>",
                                                  false});
    ASSERT_TRUE(styled.Built());
    Combobox& c = styled.Get<Combobox>("C");
    // No host change runs before this check, so the cut has to happen while the layout is being
    // built.
    EXPECT_EQ(c.mText, "Env");
    EXPECT_FALSE(c.IsHeaderDisplayed());
    EXPECT_EQ(c.GetHeaderName(), "Shape");
}

TEST(Combobox, MenuHasTheHeaderThenEveryItemWithTheCurrentOneTicked)
{
    FakeParameterModel model;
    Wave(model);
    LayoutFragment layout(Chooser(), model);
    ASSERT_TRUE(layout.Built());
    // The menus are built straight from the controller with no window. The tick follows the index
    // passed in, since the model's value stays 0 through all four menus. An empty header name
    // falls back to the parameter's name, "Wave".
    IParameterController& controller = *layout.Get<Combobox>("C").GetParameterController(0);
    EXPECT_EQ(Entries(ControllerPopupMenu(controller, 1, true, "")),
              (Strings{"# Wave", "1 Sine", "2 Square ticked", "3 Saw"}));
    EXPECT_EQ(Entries(ControllerPopupMenu(controller, 0, true, "Shape")),
              (Strings{"# Shape", "1 Sine ticked", "2 Square", "3 Saw"}));
    EXPECT_EQ(Entries(ControllerPopupMenu(controller, 2, false, "Shape")),
              (Strings{"1 Sine", "2 Square", "3 Saw ticked"}));
    ControllerPopupMenu decided;
    // The decider is a temporary that ends with this statement, while the entries are read on the
    // next one, so its answers must already be stored in the items.
    decided.Init(controller, 0, SecondDisabled(), false, "");
    EXPECT_EQ(Entries(decided), (Strings{"1 Sine ticked", "2 Square disabled", "3 Saw"}));
}

TEST(Combobox, LayoutAttributesAndTheirErrors)
{
    FakeParameterModel model;
    Wave(model);
    {
        LayoutFragment layout(Chooser("header='0' header-name='Shape' param-tooltip-name='Osc shape'"), model);
        ASSERT_TRUE(layout.Built());
        Combobox& c = layout.Get<Combobox>("C");
        EXPECT_FALSE(c.IsHeaderDisplayed());
        EXPECT_EQ(c.GetHeaderName(), "Shape");
        EXPECT_EQ(c.GetTooltipName(kWave), "Osc shape");
        // Without the attribute the limit is -1, the value that leaves texts uncut.
        EXPECT_EQ(c.GetNbCharMax(), -1);
        EXPECT_TRUE(c.mClickOnMouseDown);
    }
    WidgetLog log;
    const std::pair<std::string, std::string> rows[] = {
        {Chooser("header='2'"), "Invalid argument for attribute header in node combobox: required 0 or 1"},
        {Chooser("header='yes'"), "Invalid argument for attribute header in node combobox: required 0 or 1"},
        {"<combobox title='C' x='0' y='0' w='20' h='20'/>", "No parameter attribute for node C"},
        {Chooser("predefined-style='Nope'"), "Style Nope not existing"},
        {Chooser("macro-param-id='Nope'"), "Param id not found Nope"},
    };
    for (auto const& [element, text] : rows)
    {
        LayoutFragment layout(element, model);
        EXPECT_FALSE(layout.Built()) << element;
        // rfind from position 0 returns 0 only when the message begins with the expected text, so
        // BuildError may add details after it.
        EXPECT_EQ(layout.BuildError(log).rfind(text, 0), 0u) << layout.BuildError(log);
        EXPECT_EQ(layout.Find("C"), nullptr);
    }
}

TEST(Combobox, LearnOverlayIsPaintedOverTheWholeChooser)
{
    BuiltChooser built("bg-color='ff000000'", kThree);
    FakeParameterModel& model = built.model;
    Combobox& c = built.C();
    // The reference pixel is taken before the overlay is switched on. The model is then changed
    // without telling the chooser, so painting itself has to ask for the overlay.
    const juce::uint32 plain = PixelAt(PaintOffscreen(c), 2, 2);
    model.Param(kWave).showOverlay = true;
    model.Param(kWave).overlay = juce::Colours::red.withAlpha(0.5f);
    const juce::Image learning = PaintOffscreen(c);
    EXPECT_NE(PixelAt(learning, 2, 2), plain);
    // Red at half opacity over the black background gives about 255 * 0.5 = 128, or 0x80, with 2
    // allowed for rounding. The second point, near the opposite corner, shows that the overlay
    // spans the whole box.
    EXPECT_NEAR(learning.getPixelAt(2, 2).getRed(), 0x80, 2);
    EXPECT_NEAR(learning.getPixelAt(117, 21).getRed(), 0x80, 2);
}

// --- in a real window ---

TEST(Combobox, PickingAnItemSendsItsValueInOneGesture)
{
    struct Row
    {
        Strings items;
        int pick;
        std::string value;
    };
    // The sent values spread the items evenly from 0 to 1: with three items the picks give 0, 0.5
    // and 1. A single item has no such step and sends 0.
    const Row rows[] = {
        {{"Sine", "Square", "Saw"}, 0, "0.000000"},
        {{"Sine", "Square", "Saw"}, 1, "0.500000"},
        {{"Sine", "Square", "Saw"}, 2, "1.000000"},
        {{"Only"}, 0, "0.000000"},
    };
    for (Row const& row : rows)
    {
        BuiltChooser built("", row.items);
        FakeParameterModel& model = built.model;
        Combobox& c = built.C();
        // The probe writes its events into the model's journal, so signals and edits end up in one
        // list whose order can be compared.
        WidgetProbe probe(c, [&](std::string const& event) { model.Record(event); });
        ASSERT_TRUE(probe.ListenInt(Combobox::sSignal_SwitchIdx));
        ScreenWindow window(built.layout->Root());
        // Cleared once the window is open, so the journal begins with the press.
        model.ClearCalls();
        // The driver has to exist before the press, since the press opens the menu and the driver
        // is what picks from it.
        MenuDriver driver(MenuPick(row.pick));
        window.Press(c, {20, 12});
        window.Release(c, {20, 12});
        EXPECT_TRUE(driver.SawMenu());
        const std::string idx = "SwitchIdx " + std::to_string(row.pick);
        // The press is a click at once; the edit follows the menu, then the view re-reads.
        EXPECT_EQ(EditsAndClicks(model), (Strings{"select 5 left", "clicked", "start 5", "notify 5 " + row.value + " respond",
                                          idx, "stop 5", idx, "released"}))
            << row.pick;
        EXPECT_EQ(c.GetIntValue(), row.pick);
        EXPECT_EQ(c.mText, row.items[static_cast<size_t>(row.pick)]);
    }
}

TEST(Combobox, DismissedMenuSendsNothing)
{
    // Starting on index 1 rather than 0 shows that a dismissed menu keeps the old choice instead
    // of falling back to the first item.
    BuiltChooser built("", kThree, 0.5f);
    FakeParameterModel& model = built.model;
    Combobox& c = built.C();
    WidgetProbe probe(c, [&](std::string const& event) { model.Record(event); });
    ASSERT_TRUE(probe.ListenInt(Combobox::sSignal_SwitchIdx));
    ScreenWindow window(built.layout->Root());
    model.ClearCalls();
    MenuDriver driver([](juce::Component& menu) { MenuKey(menu, juce::KeyPress::escapeKey); });
    window.Press(c, {20, 12});
    window.Release(c, {20, 12});
    EXPECT_TRUE(driver.SawMenu());
    // The press still counts as a click, but without a pick there is no start, notify or stop.
    EXPECT_EQ(EditsAndClicks(model), (Strings{"select 5 left", "clicked", "released"}));
    EXPECT_EQ(c.GetIntValue(), 1);
}

TEST(Combobox, LearnModeOrADisabledChooserOpensNoMenuAndLogsWhy)
{
    struct Row
    {
        bool learn;
        bool enabled;
        bool right;
        std::string log;
    };
    const Row rows[] = {
        {true, true, false, "\n[LOG] ## isEnabled() = 1\n[LOG] ## GetParameterController().IsValid() = 1"},
        {true, true, true, "\n[LOG] ## isEnabled() = 1\n[LOG] ## GetParameterController().IsValid() = 1"},
        {false, false, false, "\n[LOG] ## isEnabled() = 0\n[LOG] ## GetParameterController().IsValid() = 1"},
    };
    for (Row const& row : rows)
    {
        BuiltChooser built("", kThree);
        FakeParameterModel& model = built.model;
        // Learn mode is set after the chooser was built, so it has to be looked up at the press
        // and not remembered from the build.
        model.Param(kWave).learnMode = row.learn;
        Combobox& c = built.C();
        c.setEnabled(row.enabled);
        ScreenWindow window(built.layout->Root());
        model.ClearCalls();
        WidgetLog log;
        // No menu is expected here. Should one open after all, Escape closes it, so that the test
        // fails on SawMenu instead of waiting on an open menu.
        MenuDriver driver([](juce::Component& menu) { MenuKey(menu, juce::KeyPress::escapeKey); });
        window.Press(c, {20, 12},
                     row.right ? juce::ModifierKeys::rightButtonModifier : juce::ModifierKeys::leftButtonModifier);
        window.Release(c, {20, 12});
        // Messages run for a while before the check, so a menu that opened late would still reach
        // the driver.
        PumpMessages(100);
        EXPECT_FALSE(driver.SawMenu()) << row.learn << row.enabled;
        // The model still hears of the press, but no "clicked" or "released" follows. The journal
        // is compared unfiltered, so pointer entries and exits would fail the test as well.
        EXPECT_EQ(model.Calls(), Strings{std::string("select 5 ") + (row.right ? "right" : "left")});
        EXPECT_TRUE(log.Contains(row.log)) << log.Text();
    }
}

TEST(Combobox, OpenMenuOnScreen)
{
    FakeParameterModel model;
    Wave(model, {"Sine", "Square", "Sawtooth", "Noise"}).Param(kWave).value = 0.4f;
    LayoutFragment layout(Chooser("bg-color='ff303840' text-color='ffffffff' header-name='Oscillator shape'"), model);
    ASSERT_TRUE(layout.Built());
    Combobox& c = layout.Get<Combobox>("C");
    // This default is shared by the whole process, so it is reset at the end of the test;
    // otherwise later tests would paint with it.
    juce::LookAndFeel::setDefaultLookAndFeel(VLookAndFeel::getInstance());
    {
        // The inner scope destroys the window before the look and feel is put back.
        ScreenWindow window(layout.Root());
        std::string shot;
        juce::Rectangle<int> menuBounds;
        // The bounds and the picture are taken before Escape is sent, because the menu component
        // cannot be relied on once it is dismissed.
        MenuDriver driver([&](juce::Component& menu) {
            menuBounds = menu.getScreenBounds();
            shot = ScreenshotOnScreen(menu, "combobox-open-menu");
            MenuKey(menu, juce::KeyPress::escapeKey);
        });
        window.Press(c, {20, 12});
        window.Release(c, {20, 12});
        EXPECT_TRUE(driver.SawMenu());
        EXPECT_FALSE(shot.empty());
        // The menu opens at the chooser: its top at or below the chooser's bottom edge.
        EXPECT_GE(menuBounds.getY(), c.getScreenBounds().getY());
        // A header and four items make five rows, each at least 16 pixels high, so 80 in all.
        EXPECT_GE(menuBounds.getHeight(), 5 * 16);
        EXPECT_FALSE(window.Screenshot("combobox-closed").empty());
    }
    juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
}

// The layout's look-and-feel colours reach a chooser that names none; its own attributes win.
TEST(Combobox, LookAndFeelColoursUnlessTheElementNamesItsOwn)
{
    struct Row
    {
        std::string attributes;
        juce::uint32 bg;
        juce::uint32 text;
    };
    const Row rows[] = {
        {"", 0xff303844u, 0xffe0e000u},
        {"bg-color='ff102030' text-color='ff00ff00'", 0xff102030u, 0xff00ff00u},
    };
    for (const Row& row : rows)
    {
        FakeParameterModel model;
        Wave(model, kThree);
        LayoutFragment::Options options;
        options.sections = "<lookandfeel><colour name='combobox-bg' value='ff303844'/>"
                           "<colour name='combobox-text' value='ffe0e000'/></lookandfeel>";
        LayoutFragment layout(Chooser(row.attributes), model, options);
        ASSERT_TRUE(layout.Built());
        const juce::Image image = PaintOffscreen(layout.Get<Combobox>("C"));
        EXPECT_EQ(PixelAt(image, 1, 1), row.bg) << row.attributes;
        // Smoothed glyph edges blend with the background and do not match the exact colour, so
        // only solid text pixels count. A handful is enough to show which colour was used.
        int textPixels = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt(x, y).getARGB() == row.text)
                    ++textPixels;
        EXPECT_GT(textPixels, 5) << row.attributes;
    }
}
