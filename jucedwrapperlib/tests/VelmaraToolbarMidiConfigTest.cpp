// The MIDI configuration bar built by the plug-in's layout builder from a layout fragment, over
// the small parameter manager and its MIDI assignment manager (real configuration operations):
// the menu, copy, delete, select, import and export, the -1 announcement, and the bar with its
// menu open under Xvfb.

#include "../../wrapperlib/tests/GuiParamTestSupport.h"

#include "DeclarativeUI/JucedUIBuilder.h"
#include "GuiTestSupport.h"
#include "LogCapture.h"
#include "Params/OwnableGuiParamController.h"
#include "TestSupport.h"
#include "VLookAndFeel.h"
#include "WidgetHarness.h"
#include "dialogs/OkCancelDialog.h"
#include "widgets/VelmaraToolbarMidiConfig.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace Velmara::WrapperLib;
using Velmara::JucedWrapperLib::JucedUIBuilder;
using Velmara::JucedWrapperLib::VelmaraToolbarMidiConfig;
using Velmara::JuceVelmaraLib::DeclarativeUI::SmartComponent;
using guiparamtest::TestParamManager;

namespace
{
constexpr uint32_t kChanged = InternalParamIds::kParamIdMidiAssignmentChanged;

// Builds the bar's element as layout text. The attributes go into the opening tag unchanged, so
// they must already be written as name and quoted value.
std::string Bar(std::string const& attributes, std::string const& children)
{
    return "<toolbar_midiconfig title=\"MidiBar\" x=\"10\" y=\"10\" w=\"220\" h=\"30\" " + attributes + ">" + children +
           "</toolbar_midiconfig>";
}
// The bar finds its two buttons by these titles, so a changed title here counts as a missing
// child.
std::string const kChildren =
    "<smartcomponent title=\"Toolbar_MidiConfig_AssignOn\" x=\"0\" y=\"0\" w=\"30\" h=\"30\" bg-color=\"ff20c040\"/>"
    "<smartcomponent title=\"Toolbar_MidiConfig_MidiMenu\" x=\"40\" y=\"0\" w=\"120\" h=\"30\" bg-color=\"ff2050d0\"/>";

// Another listener of "ParamIdMidiAssignmentChanged", as the MIDI learn pop-up is.
struct Listener
{
    // Keeps each value in order of arrival, so the tests can check how often a change was
    // announced as well as what was sent.
    void Changed(unsigned int, ParamValue const& value) { seen.push_back(value.GetFloat()); }
    std::vector<float> seen;
};

// A layout of one bar built by the plug-in's builder.
class BarLayout
{
public:
    // The root is created before the builder that receives its raw pointer, which relies on the
    // order in which the members are declared.
    BarLayout(TestParamManager& manager, std::string const& components)
        : mRoot(std::make_unique<SmartComponent>("RootWindow")), mBuilder(nullptr, mRoot.get())
    {
        // Both managers must be set before BuildUI, because the bar is created during that call
        // and works on them.
        mBuilder.SetParamManager(&manager);
        mBuilder.SetMidiAssignmentManager(manager.GetMidiAssignmentManager());
        mPath = (mDir.path() / "layout.xml").string();
        tavrin::test::WriteFile(mPath, "<rootnode><components x=\"0\" y=\"0\" w=\"240\" h=\"50\">" + components +
                                           "</components></rootnode>");
        // The result is kept instead of checked here, as one test expects the build to fail.
        mBuilt = mBuilder.BuildUI(mPath);
    }
    // The look-and-feel the build set up goes with the layout: left to the process's exit, its
    // destructor would meet the colour registry already destroyed.
    ~BarLayout()
    {
        // The component tree is destroyed first, so none of its components outlives the
        // look-and-feel removed on the next line.
        mRoot.reset();
        CSingleton<Velmara::JuceVelmaraLib::VLookAndFeel>::destroyInstance();
    }
    bool Built() const { return mBuilt; }
    SmartComponent& Root() { return *mRoot; }
    // Casting to a reference throws std::bad_cast if the element titled MidiBar is of another
    // type, so a wrong build ends the test at this point.
    VelmaraToolbarMidiConfig& Bar() { return dynamic_cast<VelmaraToolbarMidiConfig&>(*mBuilder.GetComponent("MidiBar")); }

private:
    tavrin::test::TempDir mDir;
    std::string mPath;
    std::unique_ptr<SmartComponent> mRoot;
    JucedUIBuilder mBuilder;
    bool mBuilt = false;
};

class BarTest : public ::testing::Test
{
protected:
    // Subscribes the listener to the announcement parameter for the whole test. The manager and
    // the listener are declared before this member, so both exist when it is set up.
    BarTest() : listening(&manager, kChanged, nullptr, &Listener::Changed, &listener) {}
    void AddConfigs(std::vector<std::string> const& names)
    {
        for (std::string const& name : names)
        {
            MidiAssignmentConfig config;
            config.SetName(name);
            // The controller number is the length of the name: Live marks 4, Night 5 and Studio 6.
            // Names of equal length, such as A and B, mark the same one.
            config.GetEntry(static_cast<int>(name.size()), 0)->mInUse = 1;  // tells them apart
            manager.midi.UpdateOrCreateMidiConfigWithName(name, config);
        }
    }
    std::vector<std::string> Names() const { return manager.midi.GetMidiConfigNameList(); }

    TestParamManager manager;
    Listener listener;
    OwnableGuiParamController<Listener> listening;
};

// A plain copy of a menu entry. The comparison and the stream operator let whole menus be compared
// as vectors and printed readably when they differ.
struct Item
{
    int id;
    std::string text;
    bool enabled, ticked;
    bool operator==(Item const& o) const
    {
        return id == o.id && text == o.text && enabled == o.enabled && ticked == o.ticked;
    }
};
std::ostream& operator<<(std::ostream& out, Item const& i)
{
    return out << "{" << i.id << " '" << i.text << "' " << i.enabled << i.ticked << "}";
}

// The menu's entries; a separator is id -1, the header id -2.
std::vector<Item> Items(juce::PopupMenu const& menu)
{
    std::vector<Item> items;
    // The iterator starts before the first entry, so next() has to succeed before getItem() may be
    // called.
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
    {
        auto const& item = it.getItem();
        // Separators and headers cannot be chosen, so they get negative marks here that cannot be
        // mistaken for the positive ids of the commands.
        int const id = item.isSeparator ? -1 : item.isSectionHeader ? -2 : item.itemID;
        items.push_back({id, item.text.toStdString(), item.isEnabled, item.isTicked});
    }
    return items;
}
}  // namespace

TEST_F(BarTest, MenuWithAndWithoutConfigurations)
{
    BarLayout layout(manager, Bar("", kChildren));
    ASSERT_TRUE(layout.Built());
    // With no configuration there is nothing to delete or export, so those two entries are greyed
    // out while copy and import stay available.
    std::vector<Item> const head{{-2, "MIDI Controller Configs", true, false},
                                 {1, "Copy Current Config... ", true, false},
                                 {2, "Delete Current Config", false, false},
                                 {-1, "", true, false},
                                 {3, "Import Config", true, false},
                                 {4, "Export Current Config", false, false},
                                 {-1, "", true, false}};
    EXPECT_EQ(Items(layout.Bar().BuildMenu()), head);

    AddConfigs({"Live", "Studio", "Night"});
    manager.midi.SetCurrentMidiConfigName("Studio");
    std::vector<Item> full = head;
    // Positions 2 and 5 of the list are the delete and export entries, counting the header and the
    // separator, and they become available once a current configuration exists.
    full[2].enabled = true;
    full[5].enabled = true;
    // Configurations take the ids after the four commands, in list order: the first is 5, so id 7
    // is the entry at index 2, which is Night.
    full.push_back({5, "Live", true, false});
    full.push_back({6, "Studio", true, true});
    full.push_back({7, "Night", true, false});
    EXPECT_EQ(Items(layout.Bar().BuildMenu()), full);

    // A chosen configuration is the ticked one the next time.
    layout.Bar().OnMenuResult(7);
    EXPECT_EQ(manager.midi.GetCurrentMidiConfigName(), "Night");
    EXPECT_TRUE(Items(layout.Bar().BuildMenu()).back().ticked);
    // Choosing a configuration announces the change once, and building the menu three times
    // announces nothing.
    EXPECT_EQ(listener.seen, std::vector<float>{-1.0f});
}

TEST_F(BarTest, ChildrenBoundAndTheMissingMenuButtonFailsTheBuild)
{
    {
        // Each layout has a block of its own, because its destructor removes the look-and-feel
        // that all layouts share. Two layouts alive together would lose it when the first one
        // ends.
        BarLayout layout(manager, Bar("", kChildren));
        ASSERT_TRUE(layout.Built());
        EXPECT_EQ(layout.Bar().GetAssignOnButton()->getName(), "Toolbar_MidiConfig_AssignOn");
        EXPECT_EQ(layout.Bar().GetMenuButton()->getName(), "Toolbar_MidiConfig_MidiMenu");
    }
    {
        BarLayout layout(manager, Bar("", "<smartcomponent title=\"Toolbar_MidiConfig_MidiMenu\" x=\"0\" y=\"0\" w=\"9\" h=\"9\"/>"));
        ASSERT_TRUE(layout.Built());
        // The assign button is optional: the build succeeds without it and the getter returns
        // null, which callers have to expect.
        EXPECT_EQ(layout.Bar().GetAssignOnButton(), nullptr);
    }
    tavrin::test::LogCapture log("gui info\nxml info\n");
    BarLayout layout(manager, Bar("", "<smartcomponent title=\"Toolbar_MidiConfig_AssignOn\" x=\"0\" y=\"0\" w=\"9\" h=\"9\"/>"));
    // The menu button is required. Its absence makes BuildUI return false and log a record that
    // names both the bar and the missing child.
    EXPECT_FALSE(layout.Built());
    EXPECT_TRUE(log.Contains("The MIDI configuration bar MidiBar should have a child called Toolbar_MidiConfig_MidiMenu"))
        << log.Text();
}

TEST_F(BarTest, CopyUnderTheCurrentNameClashesThenOverwritesAndANewNameIsAppended)
{
    AddConfigs({"Live", "Studio"});
    manager.midi.SetCurrentMidiConfigName("Live");
    // Puts parameter 3 on controller 20, channel 1, into Live. Finding it again under the new name
    // shows that the copy took the contents along.
    manager.midi.SetMIDICCAssigned(3, 20, 1);
    BarLayout layout(manager, Bar("", kChildren));
    ASSERT_TRUE(layout.Built());
    auto& bar = layout.Bar();

    // A clash is reported by returning false, with nothing stored and nothing announced, so the
    // caller can ask before overwriting.
    EXPECT_FALSE(bar.CopyConfigWithCheck("Live"));
    EXPECT_TRUE(listener.seen.empty());
    bar.CopyConfigForced("Live");  // "Overwrite"
    EXPECT_EQ(Names(), (std::vector<std::string>{"Live", "Studio"}));
    EXPECT_EQ(manager.midi.GetCurrentMidiConfigName(), "Live");

    EXPECT_TRUE(bar.CopyConfigWithCheck("Live copy"));
    // The new name goes to the end of the list and becomes the current configuration, and the
    // stored copy carries the new name itself too.
    EXPECT_EQ(Names(), (std::vector<std::string>{"Live", "Studio", "Live copy"}));
    EXPECT_EQ(manager.midi.GetCurrentMidiConfigName(), "Live copy");
    EXPECT_EQ(manager.midi.GetCurrentMidiConfig().GetName(), "Live copy");
    EXPECT_EQ(manager.midi.Entry(20, 1).mParamId, 3);
    // One announcement comes from the forced copy and one from the copy under a new name. The
    // refused attempt added none.
    EXPECT_EQ(listener.seen, (std::vector<float>{-1.0f, -1.0f}));
}

TEST_F(BarTest, CopyDialogOffersOverwriteOnAClashAndStoresOnIt)
{
    AddConfigs({"Live"});
    manager.midi.SetCurrentMidiConfigName("Live");
    BarLayout layout(manager, Bar("", kChildren));
    ASSERT_TRUE(layout.Built());
    auto& bar = layout.Bar();
    using Velmara::JuceVelmaraLib::OkCancelDialog;
    using Velmara::JuceVelmaraLib::VelmaraDialog;
    // The dialog's callback uses the bar, so the dialog is declared after the layout and is
    // destroyed before it.
    OkCancelDialog dialog("copy", "", [&](VelmaraDialog* d) { return bar.onCreateCopyConfigWithCheck(d); });
    // The entry starts with the current name, so pressing OK without typing runs straight into the
    // clash.
    dialog.AddTextEntry("midiconfig", "", "Live", 25, VelmaraToolbarMidiConfig::kMaxNameLength, &VelmaraDialog::DoNothing);
    dialog.GetTextButton(OkCancelDialog::kOkIndex)->triggerClick();
    // The click is only posted by triggerClick, so the messages have to be pumped before its
    // effect can be seen.
    tavrin::test::PumpMessages(50);
    // The clash adds a third button at index 2 and disables OK, which leaves overwriting or
    // cancelling as the ways on.
    ASSERT_EQ(dialog.GetTextButtonCount(), 3);
    EXPECT_EQ(dialog.GetTextButton(2)->getButtonText(), "Overwrite");
    EXPECT_FALSE(dialog.GetTextButton(OkCancelDialog::kOkIndex)->isEnabled());
    EXPECT_TRUE(listener.seen.empty());
    // A second clash offers no second button.
    dialog.SetEnableButtonOk(true);
    dialog.GetTextButton(OkCancelDialog::kOkIndex)->triggerClick();
    tavrin::test::PumpMessages(50);
    EXPECT_EQ(dialog.GetTextButtonCount(), 3);
    dialog.GetTextButton(2)->triggerClick();
    tavrin::test::PumpMessages(50);
    EXPECT_EQ(Names(), std::vector<std::string>{"Live"});
    EXPECT_EQ(manager.midi.GetCurrentMidiConfigName(), "Live");
    // The single announcement belongs to the overwrite. Neither refused attempt sent one.
    EXPECT_EQ(listener.seen, std::vector<float>{-1.0f});
    // The entry takes at most 32 characters.
    juce::TextEditor& entry = *dialog.GetTextEntry("midiconfig");
    entry.setText("");
    // Inserting at the caret passes through the entry's length limit as typing does, so 40
    // characters are cut to 32.
    entry.insertTextAtCaret(juce::String::repeatedString("n", 40));
    EXPECT_EQ(entry.getText().length(), 32);
}

TEST_F(BarTest, DeleteAndSelectReachOtherListenersWithMinusOneNotTheBarsOwnBinding)
{
    AddConfigs({"A", "B", "C"});
    manager.midi.SetCurrentMidiConfigName("B");
    BarLayout layout(manager, Bar("", kChildren));
    ASSERT_TRUE(layout.Built());
    // Drops the calls recorded so far, so that the two counted below come from the bar's own
    // actions.
    manager.ClearCalls();
    layout.Bar().DeleteCurrentConfig();
    EXPECT_EQ(Names(), (std::vector<std::string>{"A", "C"}));
    // B stood at index 1. After its removal C has moved into that place and becomes the current
    // configuration.
    EXPECT_EQ(manager.midi.GetCurrentMidiConfigName(), "C");
    // Ids of configurations start at 5, so this picks A at index 0. The 9 used further down would
    // be index 4 in a list of two names.
    layout.Bar().OnMenuResult(5);
    EXPECT_EQ(manager.midi.GetCurrentMidiConfigName(), "A");
    EXPECT_EQ(listener.seen, (std::vector<float>{-1.0f, -1.0f}));
    EXPECT_FLOAT_EQ(manager.Param(kChanged).GetParamValue().GetFloat(), -1.0f);
    // Both writes carry the bar's own controller id (not the listener's, not the host's).
    std::vector<std::string> const calls = manager.Calls();
    ASSERT_EQ(calls.size(), 2u);
    // A record holds the controller id and the parameter id, so equal records mean that deleting
    // and selecting write to the same parameter under the same controller id.
    EXPECT_EQ(calls[0], calls[1]);
    EXPECT_EQ(calls[0].rfind("set ", 0), 0u);
    EXPECT_NE(calls[0], "set " + std::to_string(kControllerIdHost) + " " + std::to_string(kChanged));
    // An id past the list (it shrank while the menu was open) and a dismissed menu change nothing.
    layout.Bar().OnMenuResult(9);
    // Zero is what JUCE reports when a menu is closed without a choice.
    layout.Bar().OnMenuResult(0);
    EXPECT_EQ(manager.midi.GetCurrentMidiConfigName(), "A");
    EXPECT_EQ(listener.seen.size(), 2u);
}

TEST_F(BarTest, ExportWritesTheCurrentConfigurationAloneAndAFailedOneKeepsTheFile)
{
    AddConfigs({"A", "B"});
    manager.midi.SetCurrentMidiConfigName("B");
    BarLayout layout(manager, Bar("extension=\"tmc\"", kChildren));
    ASSERT_TRUE(layout.Built());
    tavrin::test::TempDir dir;
    std::string const path = (dir.path() / "mine.tmc").string();
    // Existing contents make it visible whether a failed export has already touched the file.
    tavrin::test::WriteFile(path, "old content");

    // Makes the manager's save fail on request, so the failure path runs without needing an
    // unwritable folder.
    manager.midi.failSaves = true;
    EXPECT_FALSE(layout.Bar().ExportCurrentConfig(path));
    EXPECT_EQ(tavrin::test::ReadFile(path), "old content");

    manager.midi.failSaves = false;
    EXPECT_TRUE(layout.Bar().ExportCurrentConfig(path));
    // A fresh manager reads the file back. It starts without A, so a list of just B shows that the
    // export left the other configuration out.
    TestParamManager other;
    ASSERT_TRUE(other.midi.LoadMIDIConfigs(path));
    EXPECT_EQ(other.midi.GetMidiConfigNameList(), std::vector<std::string>{"B"});
    EXPECT_EQ(other.midi.GetCurrentMidiConfigName(), "B");
    // Exporting changes no assignment, so the other listeners must hear nothing from the failed or
    // the successful attempt.
    EXPECT_TRUE(listener.seen.empty());
}

TEST_F(BarTest, ImportReplacesNamesakesMakesItsDefaultCurrentAndAnnounces)
{
    AddConfigs({"A", "B"});
    manager.midi.SetCurrentMidiConfigName("A");
    BarLayout layout(manager, Bar("", kChildren));
    ASSERT_TRUE(layout.Built());
    tavrin::test::TempDir dir;
    std::string const path = (dir.path() / "in.xml").string();
    {
        // A second manager produces the file to import. Its B has an entry at controller 99,
        // channel 2, which the B added above lacks, so the entry can later be traced to the file.
        TestParamManager other;
        MidiAssignmentConfig config;
        config.SetName("B");
        *config.GetEntry(99, 2) = MidiAssignment{1, 5, 0, 0, 127};
        other.midi.UpdateOrCreateMidiConfigWithName("B", config);
        other.midi.SetCurrentMidiConfigName("B");
        ASSERT_TRUE(other.midi.SaveMIDIConfigs(path, ""));
    }
    EXPECT_TRUE(layout.Bar().ImportConfigs(path));
    // B is replaced in its place: the list keeps its two names and gets no duplicate.
    EXPECT_EQ(Names(), (std::vector<std::string>{"A", "B"}));
    // A was current before. The import switches to B, which was the current configuration of the
    // manager that saved the file.
    EXPECT_EQ(manager.midi.GetCurrentMidiConfigName(), "B");
    EXPECT_EQ(manager.midi.Entry(99, 2).mParamId, 5);
    EXPECT_EQ(listener.seen, std::vector<float>{-1.0f});

    // A broken file changes nothing and announces nothing.
    tavrin::test::WriteFile(path, "<rootnode><midiconfig");
    // The text breaks off inside a tag, so reading fails. The call returns false, and the single
    // announcement counted below is still the one from the successful import.
    EXPECT_FALSE(layout.Bar().ImportConfigs(path));
    EXPECT_EQ(Names(), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(listener.seen.size(), 1u);
}

TEST_F(BarTest, FilePatternOfTheExtension)
{
    struct Row
    {
        std::string attributes;
        std::string pattern;
    };
    // A missing extension and an empty one give the same pattern that matches every file. A given
    // one is put after "*." to form the pattern.
    for (Row const& row : {Row{"", "*"}, Row{"extension=\"\"", "*"}, Row{"extension=\"tmc\"", "*.tmc"}})
    {
        BarLayout layout(manager, Bar(row.attributes, kChildren));
        ASSERT_TRUE(layout.Built()) << row.attributes;
        EXPECT_EQ(layout.Bar().FilePattern(), row.pattern) << row.attributes;
    }
}

TEST_F(BarTest, AClickOfAnotherComponentIsAFailedCheck)
{
    BarLayout layout(manager, Bar("", kChildren));
    ASSERT_TRUE(layout.Built());
    tavrin::test::LogCapture log("gui info\n");
    // This is a real child of the bar but not its menu button. Passing it straight to the click
    // handler reaches the branch for an unexpected source.
    SmartComponent* assignOn = layout.Bar().GetAssignOnButton();
    layout.Bar().onSmartComponentClicked(assignOn, tavrin::test::MouseEventAt(*assignOn));
    EXPECT_TRUE(log.Contains("No widgets contains the event")) << log.Text();
}

TEST_F(BarTest, MenuOpenUnderXvfb)
{
    AddConfigs({"Live", "Studio"});
    manager.midi.SetCurrentMidiConfigName("Studio");
    BarLayout layout(manager, Bar("", kChildren));
    ASSERT_TRUE(layout.Built());
    tavrin::test::ScreenWindow window(layout.Root(), {40, 40});
    SmartComponent& button = *layout.Bar().GetMenuButton();
    // A menu closes once no window of the process has the focus.
    layout.Root().setWantsKeyboardFocus(true);
    layout.Root().grabKeyboardFocus();
    // A starting value that differs from the 0 of a dismissed menu, so the last check can tell
    // that the callback has really run.
    int chosen = -100;
    layout.Bar().BuildMenu().showMenuAsync(juce::PopupMenu::Options().withTargetComponent(&button),
                                           [&](int result) { chosen = result; });
    juce::Component* menuWindow = nullptr;
    // Looks through the top-level components for a showing one other than the layout's root. The
    // pointer is cleared on each call, so a menu that has closed leaves no stale pointer behind.
    auto const findMenu = [&] {
        menuWindow = nullptr;
        for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
            if (auto* c = juce::Desktop::getInstance().getComponent(i); c != &layout.Root() && c->isShowing())
                menuWindow = c;
        return menuWindow != nullptr;
    };
    ASSERT_TRUE(tavrin::test::PumpUntil(findMenu));
    // Gives the menu time to be drawn. It might also close in the meantime, so it is looked up
    // again before its bounds are read.
    tavrin::test::PumpMessages(500);
    ASSERT_TRUE(findMenu());
    juce::Rectangle<int> const menuBounds = menuWindow->getScreenBounds();
    // The editor's window and the menu's window (its own visual: read apart), side by side as
    // on the screen.
    juce::Rectangle<int> const editorBounds = layout.Root().getScreenBounds();
    // The smallest rectangle around both windows in screen coordinates. Its origin is subtracted
    // below, so the image starts at its own (0, 0).
    juce::Rectangle<int> const area = editorBounds.getUnion(menuBounds);
    juce::Image shot(juce::Image::RGB, area.getWidth(), area.getHeight(), true);
    // The editor is copied first and the menu second, so the menu's pixels win where the two
    // overlap.
    for (auto [component, bounds] : {std::pair<juce::Component*, juce::Rectangle<int>>{&layout.Root(), editorBounds}, std::pair{menuWindow, menuBounds}})
    {
        std::vector<unsigned long> const pixels = tavrin::test::ReadX11WindowImage(
            reinterpret_cast<unsigned long>(component->getWindowHandle()), bounds.getWidth(), bounds.getHeight());
        // The pixels are stored row by row and indexed as y * width + x, so the size must match
        // before the loops below read them.
        ASSERT_EQ(pixels.size(), static_cast<size_t>(bounds.getWidth() * bounds.getHeight()));
        for (int y = 0; y < bounds.getHeight(); ++y)
            for (int x = 0; x < bounds.getWidth(); ++x)
                shot.setPixelAt(bounds.getX() - area.getX() + x, bounds.getY() - area.getY() + y,
                                juce::Colour(static_cast<juce::uint32>(0xff000000 | pixels[y * bounds.getWidth() + x])));
    }
    EXPECT_FALSE(tavrin::test::SavePngArtefact(shot, "midi-config-bar-menu").empty());
    // The menu lies below the menu button, over the screen outside the editor's window.
    EXPECT_GE(menuBounds.getY(), button.getScreenBounds().getY());
    EXPECT_GT(menuBounds.getHeight(), 7 * 12);
    juce::PopupMenu::dismissAllActiveMenus();
    // The dismissal is reported through the message loop. The callback writes to a local variable
    // by reference, so it is waited for before the test ends.
    EXPECT_TRUE(tavrin::test::PumpUntil([&] { return chosen == 0; }));
}
