/*
 * Checks the preset menu through the rows it builds and the state left by a chosen row.
 * PresetManagerChanged hands in the library and the current preset, a show builds the menu, and
 * the fixture's runner reads the rows and answers with an id. A positive id is mapped back to a
 * preset and the path it was reached by, a negative one is a delete command, and 0 means nothing
 * was chosen. The flags mAllBanks and mAllTypes hold the scope: they move the ticks and decide
 * which presets previous and next step through.
 */
#include "Preset/PresetPopupMenu.h"

#include "PopupMenuReader.h"
#include "PresetTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace Velmara::JuceVelmaraLib;
using namespace tavrin::test;

namespace
{
// Factory: Init/Init (Keys), Init/Pad (Pads). User: Init/Pad (Pads, same bank and name as the
// factory one), Mine/Lead (Keys), Mine/Bass (Bass), Mine/Arp (Keys).
std::vector<PresetDataId> Library()
{
    // The order matters: menu ids are computed from the position in this list, and several tests
    // count on it.
    return {{"Init", "Init", "Keys", true}, {"Pad", "Init", "Pads", true}, {"Pad", "Init", "Pads", false},
            {"Lead", "Mine", "Keys", false}, {"Bass", "Mine", "Bass", false}, {"Arp", "Mine", "Keys", false}};
}

const PresetDataId kLead{"Lead", "Mine", "Keys", false};

// A menu over the library whose shows are read and answered by `pick` (given the rows).
struct MenuFixture
{
    explicit MenuFixture(bool enableDelete = true, std::vector<PresetDataId> ids = Library(),
                         PresetDataId current = kLead)
        : menu(enableDelete)
    {
        menu.PresetManagerChanged(ids, current);
        // The lambda captures this, so a fixture has to stay where it was built; a copy's menu
        // would write into the rows of the first one.
        menu.SetRunner([this](juce::PopupMenu& m) {
            rows = ReadMenu(m);
            // Without a pick the show ends as if the user had dismissed the menu.
            return pick ? pick(rows) : 0;
        });
    }
    // Answers the next show with the item at `path`.
    void Choose(const std::string& path)
    {
        // The path is captured by value because the lambda runs later, during the next show.
        pick = [path](const std::vector<MenuRow>& r) {
            const MenuRow* row = FindRow(r, path);
            EXPECT_NE(row, nullptr) << path;
            // A path that is not in the menu fails the test and answers 0, so the show still ends
            // normally.
            return row ? row->id : 0;
        };
    }

    PresetPopupMenu menu;
    std::vector<MenuRow> rows;
    std::function<int(const std::vector<MenuRow>&)> pick;
};

std::vector<std::string> Names(const std::vector<PresetDataId>& ids)
{
    std::vector<std::string> names;
    for (const auto& id : ids)
        names.push_back(id.mName);
    return names;
}
}  // namespace

TEST(PresetPopupMenu, EachPresetOwnsFourIdsOnePerPathOfTheMenuTree)
{
    PresetPopupMenu menu(true);
    menu.PresetManagerChanged(Library(), kLead);
    // Filled by hand, because this test looks up ids without showing a menu.
    menu.FillBankPresetIndexBimap();
    struct Row
    {
        int offset;
        bool allBanks;
        bool allTypes;
    };
    // The offset within a preset's four ids tells the path: whether the row sits under "ALL BANKS"
    // and whether under "ALL TYPES".
    const Row rows[] = {{1, true, true}, {2, true, false}, {3, false, true}, {4, false, false}};
    const auto ids = Library();
    for (std::size_t k = 0; k < ids.size(); ++k)
        for (const Row& row : rows)
        {
            // Lead is at position 3, so its row under "ALL BANKS" and its own type is 2 + 4 * 3 =
            // 14.
            const int id = row.offset + 4 * static_cast<int>(k);
            const auto key = menu.FromIndex(id);
            ASSERT_TRUE(key.second) << id;
            EXPECT_EQ(key.first.mName, ids[k].mName) << id;
            EXPECT_EQ(key.first.mBank, ids[k].mBank) << id;
            EXPECT_EQ(key.first.mIsFactory, ids[k].mIsFactory) << id;
            EXPECT_EQ(key.first.mAllBanks, row.allBanks) << id;
            EXPECT_EQ(key.first.mAllTypes, row.allTypes) << id;
            // The lookup must also work backwards and give the same id for the same key.
            EXPECT_EQ(menu.ToIndex(key.first), std::make_pair(id, true));
        }
    EXPECT_FALSE(menu.FromIndex(0).second);
    // Six presets use the ids 1 to 24, so 25 is the first that belongs to none.
    EXPECT_FALSE(menu.FromIndex(4 * static_cast<int>(ids.size()) + 1).second);
    EXPECT_EQ(menu.ToIndex({"Mine", "Nope", false, false, false}), std::make_pair(-1, false));
}

TEST(PresetPopupMenu, TheIdMapRefusesAKeyAlreadyPresentAndKeepsTheFirstIds)
{
    // The same user preset listed twice: its second four ids are refused.
    PresetPopupMenu menu(true);
    menu.PresetManagerChanged({kLead, kLead, {"Arp", "Mine", "Keys", false}}, kLead);
    menu.FillBankPresetIndexBimap();
    // Two distinct presets with four ids each; the repeated Lead adds nothing.
    EXPECT_EQ(menu.mBankPresetIndexBimap.size(), 8u);
    // Ids 5 to 8 belong to the repeated entry and stay unused. Numbering still follows the list
    // position, so Arp at position 2 starts at 1 + 4 * 2 = 9.
    EXPECT_FALSE(menu.FromIndex(5).second);
    EXPECT_EQ(menu.ToIndex({"Mine", "Lead", false, false, false}).first, 4);
    EXPECT_EQ(menu.ToIndex({"Mine", "Arp", true, true, false}).first, 9);
}

TEST(PresetPopupMenu, BankMenuListsEachBankInTheSectionOfEachSideWithTicks)
{
    // The current preset is the user copy of Pad, which has a factory twin with the same bank,
    // name and type. Ticks therefore have to tell the two sides apart.
    MenuFixture f(true, Library(), {"Pad", "Init", "Pads", false});
    f.menu.ShowBank();
    EXPECT_EQ(MenuTexts(f.rows), (std::vector<std::string>{"ALL BANKS", "-", "[Factory]", "Init", "-", "[User]", "Init",
                                                           "Mine", "-", "Delete All Users Banks", "Delete Bank Init"}));
    // The current bank is ticked in both sections; "ALL BANKS" only when the scope spans all banks.
    EXPECT_TRUE(FindRow(f.rows, "Factory>Init")->ticked);
    EXPECT_TRUE(FindRow(f.rows, "User>Init")->ticked);
    EXPECT_FALSE(FindRow(f.rows, "User>Mine")->ticked);
    EXPECT_FALSE(FindRow(f.rows, "ALL BANKS")->ticked);
    // Types sorted, "ALL TYPES" first; only the current preset's own copy carries the tick.
    EXPECT_EQ(MenuTexts(f.rows, "User>Mine"),
              (std::vector<std::string>{"ALL TYPES", "-", "Bass", "Keys", "-", "Delete in all users banks : Type Pads",
                                        "Delete in current bank : Type Pads"}));
    EXPECT_EQ(MenuTexts(f.rows, "User>Mine>ALL TYPES"),
              (std::vector<std::string>{"Arp", "Bass", "Lead", "-", "Delete Preset Pad"}));
    // With both scope flags down the tick follows the narrowest path, bank then type then preset,
    // and not the "ALL TYPES" branch.
    EXPECT_TRUE(FindRow(f.rows, "User>Init>Pads>Pad")->ticked);
    EXPECT_FALSE(FindRow(f.rows, "Factory>Init>Pads>Pad")->ticked);
    EXPECT_TRUE(FindRow(f.rows, "User>Init>Pads")->ticked);
    EXPECT_FALSE(FindRow(f.rows, "User>Init>ALL TYPES")->ticked);

    // Widening the scope moves the ticks to the "ALL" rows at the next show, and the rows of the
    // single bank and type lose theirs.
    f.menu.mAllBanks = f.menu.mAllTypes = true;
    f.menu.ShowBank();
    EXPECT_TRUE(FindRow(f.rows, "ALL BANKS")->ticked);
    EXPECT_TRUE(FindRow(f.rows, "ALL BANKS>ALL TYPES")->ticked);
    EXPECT_FALSE(FindRow(f.rows, "User>Init")->ticked);
    EXPECT_FALSE(FindRow(f.rows, "User>Init>Pads")->ticked);
}

TEST(PresetPopupMenu, DeleteItemsFollowTheCurrentPresetInEveryMenuOfTheTree)
{
    struct Row
    {
        const char* what;
        bool enableDelete;
        PresetDataId current;
        std::set<int> bank;    // in the bank menu
        std::set<int> types;   // in every type menu
        std::set<int> presets; // in every preset menu
    };
    // Each row takes away one condition. A factory preset leaves one delete item in the bank and
    // type menus and none in the preset menus. An empty bank, type or name removes only the items
    // that need that text; an empty type, for example, drops both type items and keeps the others.
    const Row rows[] = {
        {"user current", true, kLead, {-2, -1}, {-4, -3}, {-5}},
        {"delete disabled", false, kLead, {}, {}, {}},
        {"factory current", true, {"Init", "Init", "Keys", true}, {-2}, {-4}, {}},
        {"empty bank", true, {"Lead", "", "Keys", false}, {-2}, {-4, -3}, {-5}},
        {"empty type", true, {"Lead", "Mine", "", false}, {-2, -1}, {}, {-5}},
        {"empty name", true, {"", "Mine", "Keys", false}, {-2, -1}, {-4, -3}, {}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        MenuFixture f(row.enableDelete, Library(), row.current);
        f.menu.ShowBank();
        // Codes per depth, and how often each occurs there (once per menu of that depth).
        std::map<int, std::set<int>> codes;
        std::map<std::pair<int, int>, int> counts;
        std::map<int, int> menus;
        for (const auto& r : f.rows)
        {
            // A row that opens a submenu accounts for one menu at the next depth, so menus[1] is
            // the number of type menus and menus[2] the number of preset menus.
            if (r.submenu)
                ++menus[r.depth + 1];
            if (r.id < 0)
            {
                codes[r.depth].insert(r.id);
                ++counts[{r.depth, r.id}];
            }
        }
        // Reading a depth with no delete rows yields an empty set, which compares equal to an
        // empty expectation.
        EXPECT_EQ(codes[0], row.bank);
        EXPECT_EQ(codes[1], row.types);
        EXPECT_EQ(codes[2], row.presets);
        // As many occurrences as there are menus at that depth; a set alone would not show that
        // some menu lacks the item.
        for (int code : row.types)
            EXPECT_EQ(counts[std::make_pair(1, code)], menus[1]) << code;
        for (int code : row.presets)
            EXPECT_EQ(counts[std::make_pair(2, code)], menus[2]) << code;
        EXPECT_TRUE(codes[3].empty());

        // The type and preset menus shown on their own carry the same items.
        f.menu.ShowType();
        std::set<int> shown;
        // Only the top level counts here, since the type rows may open preset menus with delete
        // items of their own.
        for (const auto& r : f.rows)
            if (r.id < 0 && r.depth == 0)
                shown.insert(r.id);
        EXPECT_EQ(shown, row.types);
        f.menu.ShowPreset();
        shown.clear();
        for (const auto& r : f.rows)
            if (r.id < 0)
                shown.insert(r.id);
        EXPECT_EQ(shown, row.presets);
    }
}

TEST(PresetPopupMenu, DeleteItemsInsideAnotherBankNameTheCurrentPreset)
{
    MenuFixture f;
    f.menu.ShowBank();
    // The current preset is the user's Lead in bank Mine. Even inside the factory bank Init the
    // items name its type and name, so they follow the current preset and not the menu that is
    // open.
    EXPECT_EQ(MenuTexts(f.rows, "Factory>Init"),
              (std::vector<std::string>{"ALL TYPES", "-", "Keys", "Pads", "-", "Delete in all users banks : Type Keys",
                                        "Delete in current bank : Type Keys"}));
    EXPECT_EQ(MenuTexts(f.rows, "Factory>Init>Pads"), (std::vector<std::string>{"Pad", "-", "Delete Preset Lead"}));
    EXPECT_EQ(FindRow(f.rows, "Delete Bank Mine")->id, DeleteCurrentBank);
    EXPECT_EQ(FindRow(f.rows, "Delete All Users Banks")->id, DeleteAllUserBanks);
}

TEST(PresetPopupMenu, AnEmptyLibraryGivesHeadersAndBankDeletesOnly)
{
    // The current preset is still Lead although the library is empty, which is why the bank delete
    // items remain and can name Mine. The "ALL BANKS" row needs presets and is absent.
    MenuFixture f(true, {}, kLead);
    f.menu.ShowBank();
    EXPECT_EQ(MenuTexts(f.rows), (std::vector<std::string>{"[Factory]", "-", "[User]", "-",
                                                           "Delete All Users Banks", "Delete Bank Mine"}));
    for (auto show : {&PresetPopupMenu::ShowType, &PresetPopupMenu::ShowPreset})
    {
        (f.menu.*show)();
        for (const auto& r : f.rows)
        {
            // Neither menu offers anything to choose: each row is disabled and none carries a
            // delete code.
            EXPECT_FALSE(r.enabled) << r.path;
            EXPECT_GE(r.id, 0) << r.path;
        }
    }
    // With nothing to step through, both directions return the end position.
    EXPECT_EQ(f.menu.GetNext(), f.menu.End());
    EXPECT_EQ(f.menu.GetPrevious(), f.menu.End());
}

TEST(PresetPopupMenu, FactoryAndUserCopiesOfOneBankAndNameAreReachedFromTheirOwnSection)
{
    struct Row
    {
        const char* path;
        bool factory;
        bool allBanks;
        bool allTypes;
    };
    const Row rows[] = {
        {"Factory>Init>Pads>Pad", true, false, false},
        {"User>Init>Pads>Pad", false, false, false},
        {"Factory>Init>ALL TYPES>Pad", true, false, true},
        {"User>Init>ALL TYPES>Pad", false, false, true},
    };
    std::set<int> ids;
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.path);
        // The current preset is Init, so a selection of Pad afterwards can only come from the
        // chosen row.
        MenuFixture f(true, Library(), {"Init", "Init", "Keys", true});
        f.Choose(row.path);
        const int result = f.menu.ShowBank();
        // A positive result rules out both a dismissed menu and a delete command.
        EXPECT_GT(result, 0);
        ids.insert(result);
        EXPECT_EQ(f.menu.mSelectedName, "Pad");
        EXPECT_EQ(f.menu.mSelectedBank, "Init");
        EXPECT_EQ(f.menu.mSelectedIsFactory, row.factory);
        EXPECT_EQ(f.menu.mAllBanks, row.allBanks);
        EXPECT_EQ(f.menu.mAllTypes, row.allTypes);
    }
    // The factory Pad gives 8 and 7, the user Pad 12 and 11, for the type path and the "ALL TYPES"
    // path. Shared ids would lead one section to the other side's preset.
    EXPECT_EQ(ids.size(), 4u);

    // Under "ALL BANKS" both copies are listed, each with its own id.
    MenuFixture f;
    f.menu.ShowBank();
    std::set<int> pads;
    // Here the offset is 2, so the factory copy has id 6 and the user copy 10.
    for (const auto& r : f.rows)
        if (r.parent == "ALL BANKS>Pads" && r.text == "Pad")
            pads.insert(r.id);
    EXPECT_EQ(pads.size(), 2u);
}

TEST(PresetPopupMenu, ChoosingATypeUnderAllBanksWidensTheNextFilterToBothSides)
{
    MenuFixture f;
    // Arp is at position 5, so this row has the id 2 + 4 * 5 = 22, which maps back to all banks
    // but a single type.
    f.Choose("ALL BANKS>Keys>Arp");
    EXPECT_GT(f.menu.ShowBank(), 0);
    EXPECT_TRUE(f.menu.mAllBanks);
    EXPECT_FALSE(f.menu.mAllTypes);
    EXPECT_EQ(f.menu.mSelectedName, "Arp");
    // The list that previous and next walk follows only when the owner reports the new current.
    EXPECT_EQ(Names(f.menu.mFilteredPresetIds), (std::vector<std::string>{"Arp", "Lead"}));
    f.menu.PresetCurrentChanged({"Arp", "Mine", "Keys", false});
    // Now the list is rebuilt with the wider scope and takes in the factory preset Init, which is
    // also of type Keys.
    EXPECT_EQ(Names(f.menu.mFilteredPresetIds), (std::vector<std::string>{"Arp", "Init", "Lead"}));

    f.Choose("User>Mine>ALL TYPES>Bass");
    EXPECT_GT(f.menu.ShowBank(), 0);
    // The row lies inside one bank, so the choice narrows the bank scope again while widening the
    // type scope.
    EXPECT_FALSE(f.menu.mAllBanks);
    EXPECT_TRUE(f.menu.mAllTypes);
}

TEST(PresetPopupMenu, DismissDeleteAndUnknownResultsChangeNothing)
{
    // Lives outside the loop, so the messages caused by the last row are still there to be checked
    // at the end.
    PresetLogCapture log;
    struct Row
    {
        int answer;
        int expected;
    };
    // Delete codes are passed on to the caller as they are. 9999 matches no preset, so it is
    // logged and returned as 0, the same as a dismissal.
    const Row rows[] = {{0, 0},
                        {DeleteCurrentBank, DeleteCurrentBank},
                        {DeleteAllUserBanks, DeleteAllUserBanks},
                        {DeleteCurrentPreset, DeleteCurrentPreset},
                        {9999, 0}};
    for (const Row& row : rows)
    {
        MenuFixture f;
        // Raised beforehand so that the check below can tell a kept flag from one that was reset.
        f.menu.mAllTypes = true;
        f.pick = [&row](const std::vector<MenuRow>&) { return row.answer; };
        EXPECT_EQ(f.menu.ShowBank(), row.expected) << row.answer;
        EXPECT_EQ(f.menu.mSelectedName, "Lead");
        EXPECT_EQ(f.menu.mSelectedBank, "Mine");
        EXPECT_FALSE(f.menu.mAllBanks);
        EXPECT_TRUE(f.menu.mAllTypes);
    }
    EXPECT_TRUE(log.Has("could not retrieve preset and bank names from index in map"));
    EXPECT_TRUE(log.Has("could not find the preset from index 9999"));
}

TEST(PresetPopupMenu, NextAndPreviousStopAtEitherEndAndOffTheList)
{
    struct Row
    {
        const char* selected;
        bool next;
        const char* expected;  // nullptr: the end position, selection kept
    };
    // Scope: user presets of bank Mine, all types: Arp, Bass, Lead.
    const Row rows[] = {{"Arp", true, "Bass"},   {"Bass", true, "Lead"},   {"Lead", true, nullptr},
                        {"Lead", false, "Bass"}, {"Arp", false, nullptr},  {"Gone", true, nullptr},
                        {"Gone", false, nullptr}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(std::string(row.selected) + (row.next ? " next" : " previous"));
        PresetPopupMenu menu(true);
        // Has to be set before PresetManagerChanged, which builds the list from the flags. With it
        // down, only the Keys presets Arp and Lead would be in scope.
        menu.mAllTypes = true;
        menu.PresetManagerChanged(Library(), kLead);
        ASSERT_EQ(Names(menu.mFilteredPresetIds), (std::vector<std::string>{"Arp", "Bass", "Lead"}));
        // Moves the starting point without rebuilding the list. "Gone" is not in it, so there is
        // no position to step from and both directions give the end.
        menu.mSelectedName = row.selected;
        // A step does two things: it returns the position and moves the selection there. Both are
        // checked.
        const auto at = row.next ? menu.GetNext() : menu.GetPrevious();
        if (row.expected == nullptr)
        {
            EXPECT_EQ(at, menu.End());
            EXPECT_EQ(menu.mSelectedName, row.selected);
        }
        else
        {
            ASSERT_NE(at, menu.End());
            EXPECT_EQ(at->mName, row.expected);
            EXPECT_EQ(menu.mSelectedName, row.expected);
            EXPECT_EQ(menu.mSelectedBank, "Mine");
        }
    }
}

TEST(PresetPopupMenu, StepsWalkBothCopiesOfASharedKeyUnderAllBanks)
{
    PresetPopupMenu menu(true);
    // Both flags up puts all six presets in one list, where the two Pads share bank, name and type
    // and differ only in their side.
    menu.mAllBanks = menu.mAllTypes = true;
    menu.PresetManagerChanged(Library(), {"Pad", "Init", "Pads", true});
    // Arp Bass Init Lead Pad(F) Pad(U): the steps must not bounce between the two "Pad".
    auto at = menu.GetNext();
    ASSERT_NE(at, menu.End());
    EXPECT_EQ(at->mName, "Pad");
    // The name alone cannot show that the step went on, so the side is checked: from the factory
    // Pad at position 4 to the user Pad at position 5.
    EXPECT_FALSE(menu.mSelectedIsFactory);
    EXPECT_EQ(menu.GetNext(), menu.End());
    // The failed step kept the selection on the user Pad, so going back lands on the factory one.
    at = menu.GetPrevious();
    ASSERT_NE(at, menu.End());
    EXPECT_EQ(at->mName, "Pad");
    EXPECT_TRUE(menu.mSelectedIsFactory);
    // This step must leave the pair. A search that ignored the side could find the wrong Pad as
    // its starting point and never reach Lead.
    at = menu.GetPrevious();
    ASSERT_NE(at, menu.End());
    EXPECT_EQ(at->mName, "Lead");
}
