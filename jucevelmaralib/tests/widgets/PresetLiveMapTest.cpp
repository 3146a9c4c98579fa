// The live map as a layout makes it over a recording preset manager: rows over two item lists,
// the live-map file (round trip, limits, bad files, no resources folder), activation and
// stepping, load on active, cleaning, library changes, bad layouts, and a screenshot.

#include "FakePresetManager.h"
#include "GuiTestSupport.h"
#include "WidgetHarness.h"
#include "Preset/PresetLiveMapComponent.h"
#include "Preset/PresetLoaderComponent.h"
#include "Resources.h"
#include "widgets/Button.h"
#include "widgets/SCList.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace Velmara;
using namespace Velmara::JuceVelmaraLib;
using namespace Velmara::JuceVelmaraLib::DeclarativeUI;
using namespace tavrin::test;

namespace
{
using Strings = std::vector<std::string>;

// "LM" with `lists` lists of `perList` rows (row 3 of list 2 without its loader when
// `dropPreset`), previous and next buttons.
std::string LiveMap(std::string const& attributes, int lists = 2, int perList = 4, bool dropPreset = false)
{
    // The map finds its parts by title, so the names built here matter: LM_List_1 and up for the
    // lists, then _Item_1 and up for the rows, with _Id, _Preset and _Mode for the widgets inside
    // a row. Numbers in titles start at 1, while the indices the tests use start at 0.
    std::string body;
    for (int g = 1; g <= lists; ++g)
    {
        const std::string list = "LM_List_" + std::to_string(g);
        std::string rows;
        for (int i = 1; i <= perList; ++i)
        {
            const std::string row = list + "_Item_" + std::to_string(i);
            // Rows are 24 high at a pitch of 26, so the third one starts at y 52.
            const std::string y = std::to_string((i - 1) * 26);
            rows += "<button title='" + row + "' x='0' y='" + y +
                    "' w='190' h='24' bg-color='ff303840' bg-active-color='ff60a060'>"
                    "<label title='" + row + "_Id' x='2' y='2' w='20' h='20' text-color='ffffffff'/>" +
                    (dropPreset && g == 2 && i == 3
                         ? std::string()
                         : "<presetloader title='" + row +
                               "_Preset' x='24' y='2' w='110' h='20' bg-color='ff202830' text-color='ffe0e0e0'/>") +
                    "<label title='" + row + "_Mode' x='136' y='2' w='52' h='20' text-color='ffffff80'/></button>";
        }
        // Lists stand side by side at x 4 and 204, each as tall as its rows: 4 * 26 = 104.
        body += "<sclist title='" + list + "' x='" + std::to_string(4 + (g - 1) * 200) + "' y='30' w='190' h='" +
                std::to_string(perList * 26) + "'>" + rows + "</sclist>";
    }
    body += "<button title='LM_Previous' x='4' y='2' w='40' h='24' bg-color='ff405060' text='&lt;' monostable='1'/>"
            "<button title='LM_Next' x='50' y='2' w='40' h='24' bg-color='ff405060' text='&gt;' monostable='1'/>";
    return "<presetlivemap title='LM' x='0' y='0' w='400' h='140' bg-color='ff181c20' " + attributes + ">" + body +
           "</presetlivemap>";
}

std::string ReadAll(std::filesystem::path const& path)
{
    // Binary mode keeps line ends as they are, which the byte comparison needs. A file that can't
    // be opened gives an empty string instead of an error.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A temporary plug-in folder whose "resources" is the resources folder while the fixture lives.
struct LiveMapFixture
{
    LiveMapFixture()
    {
        // The resources folder belongs to a singleton shared by the whole test program, so the old
        // value is kept for the destructor to put back.
        previous = Resources::getInstance()->GetResourcesFolder();
        Resources::getInstance()->SetResourcesFolder((dir.path() / "resources").string());
        manager.Populate(MineLibrary(), {"Lead", "Mine", "Keys", false});
    }
    ~LiveMapFixture()
    {
        // The layout must go first: the map writes its file when it is destroyed, and that has to
        // happen while the folder still points into the temporary directory. The directory itself
        // is a member and outlives this body.
        layout.reset();
        Resources::getInstance()->SetResourcesFolder(previous);
    }
    // The file lies in "tmp" next to "resources", not inside it.
    std::filesystem::path File() const { return dir.path() / "tmp" / "plugin.preflivemap.xml"; }
    void WriteFile(std::string const& text) const
    {
        // The "tmp" folder need not exist yet. The stream is a temporary, closed at the end of its
        // statement, so the text is complete on disk before a layout reads it.
        std::filesystem::create_directories(File().parent_path());
        std::ofstream(File(), std::ios::binary) << text;
    }
    // The defaults agree with each other: two lists of four rows make the 8 items. Whether the
    // build worked isn't checked here, because some tests want it to fail; check Built() before
    // using the accessors below.
    void Build(std::string const& attributes = "nb-items='8' nb-comp='2'", int lists = 2, int perList = 4,
               bool dropPreset = false)
    {
        LayoutFragment::Options options;
        options.width = 400;
        options.height = 140;
        options.presetManager = &manager;
        layout = std::make_unique<LayoutFragment>(LiveMap(attributes, lists, perList, dropPreset), model, options);
    }
    PresetLiveMapComponent& Map() const { return layout->Get<PresetLiveMapComponent>("LM"); }
    // Rows are counted from 0 across both lists, so 5 is the second row of LM_List_2. A row out of
    // range throws from at() and ends the test.
    PresetLoaderComponent& Loader(int row) const { return *Map().GetRows().at(std::size_t(row)).mLoader; }
    std::string Mode(int row) const { return Map().GetRows().at(std::size_t(row)).mModeLabel->mText; }
    bool Lit(int row) const { return Map().GetRows().at(std::size_t(row)).mRowButton->GetToggleState(); }
    // Drives a slot by name as a layout connection would. The connector is a temporary, but the
    // connection lives in the signal and lasts until the driver goes out of scope.
    void Send(const char* slot, int value)
    {
        struct Driver : Signals
        {
            boost::signals2::signal<void(int)> signal;
        } driver;
        driver.RegisterSignal<void(int)>("s", FunctionType::kInt, &driver.signal);
        // ASSERT leaves only this function, so a failed connection is reported and the calling
        // test continues without the signal having been sent.
        ASSERT_TRUE(SignalConnector(&driver, &Map()).Connect("s", slot));
        driver.signal(value);
    }

    // Members are destroyed from the last to the first, so the layout comes after the model and
    // manager it was built over, and the directory comes first because it has to last longest.
    TempDir dir;
    std::string previous;
    FakeParameterModel model;
    FakePresetManager manager;
    std::unique_ptr<LayoutFragment> layout;
};

// This is the exact form the map writes: all eight rows, the empty ones with empty names, tabs for
// indentation and two line ends at the close. The current index 3 names an empty row, which is
// allowed.
const char* const kFile =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<rootnode current-idx=\"3\">\n"
    "\t<item idx=\"0\" bank=\"Mine\" preset=\"Lead\"/>\n"
    "\t<item idx=\"1\" bank=\"\" preset=\"\"/>\n"
    "\t<item idx=\"2\" bank=\"\" preset=\"\"/>\n"
    "\t<item idx=\"3\" bank=\"\" preset=\"\"/>\n"
    "\t<item idx=\"4\" bank=\"\" preset=\"\"/>\n"
    "\t<item idx=\"5\" bank=\"Mine\" preset=\"Combo\"/>\n"
    "\t<item idx=\"6\" bank=\"\" preset=\"\"/>\n"
    "\t<item idx=\"7\" bank=\"\" preset=\"\"/>\n"
    "</rootnode>\n\n";
}  // namespace

TEST(PresetLiveMap, RowsOverTwoListsAreNumberedOneToEight)
{
    LiveMapFixture f;
    f.Build();
    ASSERT_TRUE(f.layout->Built());
    PresetLiveMapComponent& map = f.Map();
    ASSERT_EQ(map.GetRows().size(), 8u);
    // Row 5, for example, belongs to list 5 / 4 + 1 = 2, is row 5 % 4 = 1 within it, and is
    // labelled "6".
    for (int i = 0; i < 8; ++i)
    {
        auto const& row = map.GetRows()[std::size_t(i)];
        EXPECT_EQ(row.mIndex, i);
        EXPECT_EQ(row.mList, &f.layout->Get<SCList>("LM_List_" + std::to_string(i / 4 + 1)));
        EXPECT_EQ(row.mRowInList, i % 4);
        EXPECT_EQ(row.mNumberLabel->mText, std::to_string(i + 1));
        EXPECT_EQ(row.mLoader->mText, "");
        EXPECT_NE(row.mRowButton, nullptr);
    }
    // The attribute was left out of the layout, so loading on activation is off by default.
    EXPECT_FALSE(map.IsLoadOnActive());
}

TEST(PresetLiveMap, TheFileRoundTripsByteForByte)
{
    LiveMapFixture f;
    // The file has to exist before the build, as that is when the map reads it.
    f.WriteFile(kFile);
    f.Build();
    ASSERT_TRUE(f.layout->Built());
    EXPECT_EQ(f.Loader(0).mText, "Lead");
    EXPECT_EQ(f.Loader(5).mText, "Combo");
    // The mode isn't stored in the file. It comes from the library, where Lead is a single preset
    // and Combo a multi, and an empty row has none.
    EXPECT_EQ(f.Mode(0), "Single");
    EXPECT_EQ(f.Mode(5), "Multi");
    EXPECT_EQ(f.Mode(1), "");
    EXPECT_EQ(f.Map().GetCurrentIndex(), 3);
    EXPECT_FALSE(f.Lit(3));  // restored without activating
    // Filling the rows from the file must not ask the manager to load or change anything.
    EXPECT_TRUE(f.manager.mCalls.empty());
    // With the old file removed, the text read back can only have been written by the map during
    // its teardown.
    std::filesystem::remove(f.File());
    f.layout.reset();
    EXPECT_EQ(ReadAll(f.File()), kFile);
}

TEST(PresetLiveMap, CurrentIndexIsLimitedAndSteppingStopsAtTheEnds)
{
    LiveMapFixture f;
    // The index 20 is beyond the limit, the item 12 has no row among 0 to 7, and the other items
    // come in falling order. The bad item is skipped without stopping those after it.
    f.WriteFile("<rootnode current-idx=\"20\"><item idx=\"12\" bank=\"Mine\" preset=\"Bass\"/>"
                "<item idx=\"7\" bank=\"Mine\" preset=\"Bass\"/><item idx=\"0\" bank=\"Mine\" preset=\"Lead\"/>"
                "</rootnode>");
    f.Build("nb-items='8' nb-comp='2' load-on-active='1'");
    ASSERT_TRUE(f.layout->Built());
    // The limit is 8, one past the last row, so a restored index need not name a row at all.
    EXPECT_EQ(f.Map().GetCurrentIndex(), 8);
    EXPECT_EQ(f.Loader(7).mText, "Bass");

    // At the upper end Next neither moves nor activates, hence no load even though load-on-active
    // is set.
    f.Send("NextLiveMap", 1);
    EXPECT_EQ(f.Map().GetCurrentIndex(), 8);
    EXPECT_TRUE(f.manager.mCalls.empty());

    // From 8 one step back reaches row 7, a real row. It is activated like any other: lit, made
    // active as row 7 - 4 = 3 of the second list, and loaded.
    f.Send("PreviousLiveMap", 1);
    EXPECT_EQ(f.Map().GetCurrentIndex(), 7);
    EXPECT_TRUE(f.Lit(7));
    EXPECT_EQ(f.layout->Get<SCList>("LM_List_2").GetActiveIndex(), 3);
    EXPECT_EQ(f.manager.Args("Load"), (Strings{"p : Bass b : Mine t : Bass (User)"}));

    // A released momentary button (0) does nothing.
    f.Send("NextLiveMap", 0);
    f.Send("PreviousLiveMap", 0);
    // Both buttons send a second value when they spring back, so acting on 0 would undo or repeat
    // the step.
    EXPECT_EQ(f.Map().GetCurrentIndex(), 7);

    // Previous on row 0 activates row 0 again, loading it again.
    f.Map().OnLastActiveRowChanged("LM_List_1", 0);
    // Activating row 0 has just caused a load of its own, which is cleared so that the check below
    // sees only the one from stepping.
    f.manager.mCalls.clear();
    f.Send("PreviousLiveMap", 1);
    EXPECT_EQ(f.Map().GetCurrentIndex(), 0);
    EXPECT_TRUE(f.Lit(0));
    // Row 7 is in the other list, so lighting a row has to clear the lit one across lists.
    EXPECT_FALSE(f.Lit(7));
    EXPECT_EQ(f.manager.Args("Load"), (Strings{"p : Lead b : Mine t : Keys (User)"}));
}

TEST(PresetLiveMap, ActivationLightsTheRowAndLoadsOnlyWhenAsked)
{
    // Lighting and the current index must be the same in both passes; only the calls to the
    // manager differ.
    for (bool load : {false, true})
    {
        SCOPED_TRACE(load);
        LiveMapFixture f;
        f.WriteFile(kFile);
        f.Build(std::string("nb-items='8' nb-comp='2' load-on-active='") + (load ? "1" : "0") + "'");
        ASSERT_TRUE(f.layout->Built());
        // A click on the row's button, as the list announces it.
        f.layout->Get<SCList>("LM_List_2").onSmartComponentClicked(
            f.Map().GetRows()[5].mRowButton,
            juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), {}, juce::ModifierKeys(), 0.0f, 0.0f,
                             0.0f, 0.0f, 0.0f, &f.Map(), &f.Map(), juce::Time(), {}, juce::Time(), 1, false));
        EXPECT_TRUE(f.Lit(5));
        EXPECT_EQ(f.Map().GetCurrentIndex(), 5);
        // The recorded arguments show that it was row 5's preset that was loaded, not just that a
        // load took place.
        EXPECT_EQ(f.manager.Args("Load"), load ? Strings{"p : Combo b : Mine t : Layers (User)"} : Strings{});
        // A choice in another row's loader lights that row.
        f.Loader(1).PopupSelected_Update("Mine", "Bass");
        // The choice updates the loader and the mode label. The row is lit after the map is told
        // by the loader's name, in the call that follows.
        EXPECT_EQ(f.Mode(1), "Single");
        f.Map().OnPresetOpenPopup(f.Loader(1).GetNameString());
        EXPECT_TRUE(f.Lit(1));
        EXPECT_FALSE(f.Lit(5));
        // The count covers the whole pass: one load for the click on row 5 and one for the choice
        // in row 1.
        EXPECT_EQ(f.manager.Count("Load"), load ? 2u : 0u);
    }
}

TEST(PresetLiveMap, CleaningAndLibraryChangesEmptyRows)
{
    LiveMapFixture f;
    f.WriteFile(kFile);
    f.Build();
    ASSERT_TRUE(f.layout->Built());
    // The row is given as its place in the named list, so this is row 0 of the whole map.
    f.Map().OnItemClean("LM_List_1", 0);
    EXPECT_EQ(f.Loader(0).mText, "");
    EXPECT_EQ(f.Mode(0), "");

    // Combo leaves the library: its row empties at the change.
    f.manager.DeletePreset("Mine", "Combo");
    // The rows react to a library change through the message queue, so it has to be run before
    // they are checked.
    PumpPending();
    EXPECT_EQ(f.Loader(5).mText, "");
    EXPECT_EQ(f.Mode(5), "");
    // Destroying the layout saves the map. Emptied rows are written with empty names and not left
    // out, so the file keeps an entry for them.
    f.layout.reset();
    const std::string saved = ReadAll(f.File());
    EXPECT_NE(saved.find("<item idx=\"0\" bank=\"\" preset=\"\"/>"), std::string::npos) << saved;
    EXPECT_NE(saved.find("<item idx=\"5\" bank=\"\" preset=\"\"/>"), std::string::npos) << saved;
}

TEST(PresetLiveMap, BadFilesAreLoggedAndLeaveRowsEmpty)
{
    struct Row
    {
        const char* text;  // null: no file
        const char* logged;
        const char* row0;
    };
    // The three cases are a missing file, an item without its bank, and text that isn't
    // well-formed XML. In the second, row 0 was read before the faulty item and keeps Lead, while
    // row 1 stays empty; in the third nothing is taken over.
    const Row rows[] = {{nullptr, " Error on opening LiveMap XML file : ", ""},
                        {"<rootnode><item idx=\"0\" bank=\"Mine\" preset=\"Lead\"/><item idx=\"1\" preset=\"Bass\"/>"
                         "</rootnode>",
                         "[XML] Error on parse live map file ", "Lead"},
                        {"<rootnode><item", "[XML] Error on parse live map file ", ""}};
    for (Row const& row : rows)
    {
        SCOPED_TRACE(row.logged);
        // Created before the fixture so that it is already listening when the map reads the file.
        WidgetLog log;
        LiveMapFixture f;
        if (row.text != nullptr)
            f.WriteFile(row.text);
        f.Build();
        ASSERT_TRUE(f.layout->Built());
        // The logged text must be followed directly by the file's path.
        EXPECT_NE(log.Text().find(row.logged + f.File().string()), std::string::npos) << log.Text();
        EXPECT_EQ(f.Loader(0).mText, row.row0);
        EXPECT_EQ(f.Loader(1).mText, "");
    }
}

TEST(PresetLiveMap, WithoutAResourcesFolderNoFileIsTouched)
{
    WidgetLog log;
    LiveMapFixture f;
    // Replaces the folder the fixture has just set. The fixture's destructor still restores the
    // one from before the test.
    Resources::getInstance()->SetResourcesFolder("");
    f.Build();
    ASSERT_TRUE(f.layout->Built());
    EXPECT_NE(log.Text().find("Resources Folder not yet defined"), std::string::npos) << log.Text();
    EXPECT_EQ(f.Map().GetFilePath(), "");
    // This path is outside the temporary directory and may already exist on the machine. The test
    // therefore notes whether it is there and when it was last written, and compares afterwards
    // instead of expecting it to be absent.
    const std::filesystem::path shared(PresetLiveMapComponent::kLivemapPrefFile);
    std::error_code ec;
    const bool existed = std::filesystem::exists(shared, ec);
    const auto stamp = existed ? std::filesystem::last_write_time(shared, ec) : std::filesystem::file_time_type();
    // Gives the map something worth saving, so that the teardown on the next line would leave a
    // trace if it wrote a file.
    f.Loader(0).PopupSelected_Update("Mine", "Lead");
    f.layout.reset();
    EXPECT_EQ(std::filesystem::exists(shared, ec), existed);
    if (existed)
        EXPECT_EQ(std::filesystem::last_write_time(shared, ec), stamp);
    EXPECT_FALSE(std::filesystem::exists(f.File()));
}

TEST(PresetLiveMap, BadLayoutsFailTheBuild)
{
    struct Row
    {
        const char* attributes;
        int lists;
        bool dropPreset;
        const char* error;
    };
    // Each row breaks one thing: a required attribute missing, an item count of 7 against 8 rows,
    // a second list announced by nb-comp but not present, and a row without its loader. The
    // "..._Preset" in the last message is literal text.
    const Row rows[] = {
        {"nb-comp='2'", 2, false, "Attribute (nb-items) required not defined"},
        {"nb-items='7' nb-comp='2'", 2, false, "The LiveMap LM should have 7 items, but only 8 has been defined"},
        {"nb-items='8' nb-comp='2'", 1, false,
         "The List container has not been defined, LM should have a child called LM_List_2"},
        {"nb-items='8' nb-comp='2'", 2, true, "The ComponentList LM_List_2 should have a child called ..._Preset"}};
    for (Row const& row : rows)
    {
        SCOPED_TRACE(row.error);
        WidgetLog log;
        LiveMapFixture f;
        // A stored file is put in place first, to show that tearing down a map which never
        // finished building doesn't overwrite it.
        f.WriteFile(kFile);
        f.Build(row.attributes, row.lists, 4, row.dropPreset);
        EXPECT_FALSE(f.layout->Built());
        EXPECT_NE(f.layout->BuildError(log).find(row.error), std::string::npos) << f.layout->BuildError(log);
        f.layout.reset();
        EXPECT_EQ(ReadAll(f.File()), kFile);  // a failed build keeps the stored file
    }
}

TEST(PresetLiveMap, ScreenshotWithModeLabelsAndTheActiveRowLit)
{
    LiveMapFixture f;
    f.WriteFile(kFile);
    f.Build();
    ASSERT_TRUE(f.layout->Built());
    // Row 1 of the second list is row 5 of the map, the one holding Combo, so the picture has a
    // lit row with a preset and the mode label "Multi". Only the presence of an image is checked,
    // not its pixels.
    f.Map().OnLastActiveRowChanged("LM_List_2", 1);
    ScreenWindow window(f.layout->Root());
    EXPECT_FALSE(window.Screenshot("preset_livemap").empty());
}
