/*
 * Exercises the in-memory preset list: filters, lookups, stepping to neighbours, replacing,
 * deleting, sorting, free names, duplicates and folder listing. Tests build a list through
 * Library, act on it and often compare names through the Names overloads, so a failure prints
 * readable strings and also shows a wrong order. List order matters throughout, since filters keep
 * it, the first match wins and several tests index mPresets directly. kMixed is shared and const,
 * so a test that changes entries works on a copy.
 */
#include "Preset/PresetList.h"

#include "PresetTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace Velmara::JuceVelmaraLib;
using tavrin::test::MakePreset;

namespace
{
std::vector<std::string> Names(const std::vector<PresetDataId>& ids)
{
    std::vector<std::string> names;
    for (const auto& id : ids)
        names.push_back(id.mName);
    return names;
}

std::vector<std::string> Names(const std::vector<PresetData>& presets)
{
    std::vector<std::string> names;
    for (const auto& p : presets)
        names.push_back(p.mId.mName);
    return names;
}

// Insert has to append and keep duplicates: tests rely on mPresets[0] being the first argument,
// and the delete test passes one preset twice and counts three entries.
PresetList Library(std::initializer_list<PresetData> presets)
{
    PresetList list;
    for (const auto& p : presets)
        list.Insert(p);
    return list;
}

// The last MakePreset argument marks a factory preset and defaults to user. u3 differs from u1 in
// the case of its bank, which is what the case-sensitive rows below depend on.
const PresetList kMixed = Library({
    MakePreset("f1", "Bank", "Keys", true),
    MakePreset("u1", "Bank", "Keys"),
    MakePreset("u2", "Bank", "Bass"),
    MakePreset("f2", "Other", "Keys", true),
    MakePreset("u3", "bank", "Keys"),
});
}  // namespace

TEST(PresetList, FilterTable)
{
    // Both flags false means no restriction on origin, the same as both true. An empty bank or
    // type matches everything, and conditions combine: user, "Bank" and "Keys" leave u1 alone,
    // because u2 has another type and u3 another bank.
    const struct
    {
        bool factory, user;
        const char *bank, *type;
        std::vector<std::string> expected;
    } cases[] = {
        {false, false, "", "", {"f1", "u1", "u2", "f2", "u3"}},
        {true, true, "", "", {"f1", "u1", "u2", "f2", "u3"}},
        {true, false, "", "", {"f1", "f2"}},
        {false, true, "", "", {"u1", "u2", "u3"}},
        {false, true, "Bank", "", {"u1", "u2"}},  // case-sensitive bank
        {false, true, "Bank", "Keys", {"u1"}},
        {true, true, "", "Keys", {"f1", "u1", "f2", "u3"}},
        {false, false, "BANK", "", {}},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(Names(PresetList::Filter(c.factory, c.user, c.bank, c.type, kMixed.mPresets)), c.expected)
            << c.factory << c.user << c.bank << "/" << c.type;
        // The id filter must agree with the preset filter, so one expected column serves both.
        EXPECT_EQ(Names(PresetList::FilterId(c.factory, c.user, c.bank, c.type, kMixed.GetListIds())), c.expected);
    }
}

TEST(PresetList, FilterIsTimed)
{
    // The capture has to exist before the call, whose result is ignored because the log line alone
    // is under test.
    tavrin::test::PresetLogCapture log("timing notice\n");
    PresetList::Filter(true, true, "", "", kMixed.mPresets);
    EXPECT_TRUE(log.Has("Filtering presets... : "));
}

TEST(PresetList, FilterMode)
{
    PresetList list = kMixed;
    // Index 1 is u1 and index 3 is f2. The other three keep the single mode they get from
    // MakePreset, so the filter for singles returns f1, u2 and u3.
    list.mPresets[1].mMode = PresetData::kModeMultiLinked;
    list.mPresets[3].mMode = PresetData::kModeMultiEmbedded;
    EXPECT_EQ(Names(list.FilterMode(PresetData::kModeSingle)), (std::vector<std::string>{"f1", "u2", "u3"}));
    EXPECT_EQ(Names(list.FilterMode(PresetData::kModeMultiLinked)), std::vector<std::string>{"u1"});
    EXPECT_EQ(Names(list.FilterMode(PresetData::kModeAll)).size(), 5u);
}

TEST(PresetList, LookupsFirstInListOrderWins)
{
    PresetData factory = MakePreset("Pad", "Soft", "Keys", true);
    // Both entries are named "Pad" in bank "Soft". The extra value makes the comparison below
    // cover more than the id.
    factory.mExtra1 = 1;
    const PresetList list = Library({factory, MakePreset("Pad", "Soft", "Bass")});
    PresetData found;
    ASSERT_TRUE(list.FindPresetInBank("Soft", "Pad", found));
    EXPECT_EQ(found, factory);
    // Starts with a value that matches nothing, so the next check can pass only if the call really
    // wrote the result.
    PresetDataId id("x", "y", "z", true);
    EXPECT_TRUE(list.FindPresetIdInBank("Soft", "Pad", id));
    EXPECT_EQ(id, factory.mId);
    EXPECT_FALSE(list.FindPresetIdInBank("soft", "Pad", id));
    // A miss resets the id to its default, whereas FindPresetInBank below leaves its output as it
    // was. Callers can't treat the two outputs alike after a failure.
    EXPECT_EQ(id, PresetDataId());
    found = MakePreset("untouched", "");
    EXPECT_FALSE(list.FindPresetInBank("Soft", "pad", found));
    EXPECT_EQ(found.mId.mName, "untouched");

    EXPECT_TRUE(list.Find("Pad"));
    EXPECT_FALSE(list.Find("Pad "));
    // A lookup by whole id compares the factory flag too: the same name, bank and type with the
    // flag flipped is not found.
    EXPECT_TRUE(list.Find(PresetDataId("Pad", "Soft", "Bass", false)));
    EXPECT_FALSE(list.Find(PresetDataId("Pad", "Soft", "Bass", true)));
    EXPECT_TRUE(list.FindBank("Soft"));
    EXPECT_FALSE(list.FindBank("Loud"));
    // These two ignore both the type and the flag of the id they get. The id here says factory and
    // "Other type", yet the user "Pad" in "Soft" matches, as the method itself fixes the origin.
    EXPECT_TRUE(list.FindInUser({"Pad", "Soft", "Other type", true}));
    EXPECT_TRUE(list.FindInFactory({"Pad", "Soft", "Other type", false}));
    EXPECT_FALSE(Library({MakePreset("Pad", "Soft")}).FindInFactory({"Pad", "Soft", "Unknown", true}));
}

TEST(PresetList, NextAndPrevious)
{
    // Stepping does not wrap round: the last entry has no next and the first no previous. A preset
    // outside the list, or an empty list, also gives an empty optional.
    const PresetList list = Library({MakePreset("a", "B"), MakePreset("b", "B"), MakePreset("c", "B")});
    EXPECT_EQ(list.GetNext(list.mPresets[0])->mId.mName, "b");
    EXPECT_FALSE(list.GetNext(list.mPresets[2]).has_value());
    EXPECT_EQ(list.GetPrevious(list.mPresets[2])->mId.mName, "b");
    EXPECT_FALSE(list.GetPrevious(list.mPresets[0]).has_value());
    EXPECT_FALSE(list.GetNext(MakePreset("x", "B")).has_value());
    EXPECT_FALSE(PresetList().GetPrevious(MakePreset("a", "B")).has_value());
}

TEST(PresetList, ReplaceMatchesBankAndNameOnly)
{
    PresetList list = Library({MakePreset("P", "B", "Keys"), MakePreset("P", "C")});
    // Bank and name are the key, so the type, flag and values of the entry are overwritten along
    // with the rest. "P" in bank "C" shares the name only.
    PresetData update = MakePreset("P", "B", "Bass", true);
    update.mVstValues["x"] = 1;
    EXPECT_TRUE(list.Replace(update));
    EXPECT_EQ(list.mPresets[0], update);
    const PresetList before = list;
    // Without a match nothing is inserted; the false return is the one sign that the update went
    // nowhere.
    EXPECT_FALSE(list.Replace(MakePreset("Q", "B")));
    EXPECT_EQ(list, before);
}

TEST(PresetList, DeleteNeedsFullEquality)
{
    PresetData p = MakePreset("P", "B");
    p.mVstValues["x"] = 0.5f;
    PresetList list = Library({p, MakePreset("Q", "B"), p});
    PresetData changed = p;
    // One value differs, 0.25 against 0.5, and that is enough for nothing to be deleted.
    changed.mVstValues["x"] = 0.25f;
    list.Delete(changed);
    EXPECT_EQ(list.mPresets.size(), 3u);
    // Both equal copies must go. Erasing can move or overwrite the very element passed in, so the
    // comparison must not depend on it staying intact.
    list.Delete(list.mPresets[0]);  // an element of the list itself
    EXPECT_EQ(Names(list.mPresets), std::vector<std::string>{"Q"});
    list.Clear();
    EXPECT_TRUE(list.mPresets.empty());
}

TEST(PresetList, SortByIdOrByName)
{
    // By id, user presets come before factory ones and then banks are compared: d (user, A), c
    // (user, Z), b (factory, A), a (factory, B). By name that order is exactly reversed, so the
    // two modes can't be confused.
    PresetList list = Library({MakePreset("b", "A", "T", true), MakePreset("c", "Z"), MakePreset("a", "B", "T", true),
                               MakePreset("d", "A")});
    list.Sort(false);
    EXPECT_EQ(Names(list.mPresets), (std::vector<std::string>{"d", "c", "b", "a"}));
    list.Sort(true);
    EXPECT_EQ(Names(list.mPresets), (std::vector<std::string>{"a", "b", "c", "d"}));
}

TEST(PresetList, GetNameBaseTable)
{
    // The part after the last underscore is dropped if it begins with a number that fits a 32-bit
    // int. "Pad_2b" gives "Pad" since trailing text is tolerated, "Bass_1_3" loses just "_3", and
    // "Pad_2147483648" stays whole because it is one too large.
    const std::pair<const char*, const char*> cases[] = {
        {"Pad_2", "Pad"},     {"Pad_2b", "Pad"},       {"Pad_x", "Pad_x"},  {"Pad_", "Pad_"},
        {"Lead", "Lead"},     {"Bass_1_3", "Bass_1"},  {"2024", "2024"},    {"Pad_-3", "Pad"},
        {"Pad_ 3", "Pad"},    {"Pad_+", "Pad_+"},      {"_5", ""},          {"", ""},
        {"Pad_2147483647", "Pad"}, {"Pad_2147483648", "Pad_2147483648"}, {"Pad_-2147483648", "Pad"},
        {"Pad_99999999999999999999", "Pad_99999999999999999999"},
    };
    for (const auto& [name, base] : cases)
        EXPECT_EQ(GetNameBase(name), base) << name;
}

TEST(PresetList, FreeNamesTable)
{
    // The base is tried first, then the full name with _1, _2 and so on. With "Pad" present,
    // "Pad_3" has the taken base "Pad", so the answer is "Pad_3_1", although "Pad_3" itself is
    // free.
    const struct
    {
        std::vector<const char*> present;
        const char* name;
        const char* expected;
    } cases[] = {
        {{}, "Pad_7", "Pad"},
        {{"Pad"}, "Pad", "Pad_1"},
        {{"Pad", "Pad_1"}, "Pad", "Pad_2"},
        {{"Lead"}, "Pad_3", "Pad"},
        {{"Pad"}, "Pad_3", "Pad_3_1"},  // the suffix goes on the name passed in
        {{"Pad", "Pad_3_1"}, "Pad_3", "Pad_3_2"},
        {{"Pad_x"}, "Pad_x", "Pad_x_1"},
        // A free name is never empty: an empty base falls back to the numbered name.
        {{}, "_5", "_5_1"},
        {{"_5_1"}, "_5", "_5_2"},
        {{}, "", "_1"},
        {{"_"}, "_", "__1"},
        {{}, "a/b_2", "a/b"},  // no suffix makes it a file name: the usual rule
    };
    for (const auto& c : cases)
    {
        // One table serves both generators: the listed names become preset names in one list and
        // bank names in the other.
        PresetList names, banks;
        for (const char* n : c.present)
        {
            names.Insert(MakePreset(n, "Some bank", "T", true));
            banks.Insert(MakePreset("Some name", n));
        }
        EXPECT_EQ(names.GetNewPresetName(c.name), c.expected) << c.name;
        EXPECT_EQ(banks.GetNewBankName(c.name), c.expected) << c.name;
    }
}

TEST(PresetList, DuplicateAppendsACopyUnderAFreeName)
{
    // The copy keeps its factory flag, values, mode and children; the name alone changes.
    PresetData p = MakePreset("Pad", "B", "Keys", true);
    p.mVstValues["x"] = 0.5f;
    p.mMode = PresetData::kModeMultiLinked;
    p.mChildren = {{"c", "B", "T", false}};
    PresetList list = Library({p});
    const PresetDataId id = list.DuplicatePreset(p.mId);
    EXPECT_EQ(id, PresetDataId("Pad_1", "B", "Keys", true));
    ASSERT_EQ(list.mPresets.size(), 2u);
    PresetData expected = p;
    expected.mId.mName = "Pad_1";
    EXPECT_EQ(list.mPresets[1], expected);

    // An unknown source yields the default id and adds nothing.
    EXPECT_EQ(list.DuplicatePreset({"Missing", "B", "Keys", true}), PresetDataId());
    EXPECT_EQ(list.mPresets.size(), 2u);
}

TEST(PresetList, MultiContainingASingle)
{
    PresetData multi = MakePreset("M", "B1");
    multi.mMode = PresetData::kModeMultiLinked;
    // Two children named "S" must still report this multi once. Children match by name alone,
    // whatever their bank or origin.
    multi.mChildren = {{"S", "X", "T", false}, {"S", "Y", "T", false}};
    PresetData other = MakePreset("N", "B2");
    // The mode is not set here, so a match depends on the children and not on the preset being
    // marked as a multi.
    other.mChildren = {{"S", "Z", "T", true}, {"R", "Z", "T", true}};
    const PresetList list = Library({MakePreset("S", "X"), multi, other, MakePreset("Q", "B")});
    std::string text = "before\n";
    const auto found = list.GetMultiContainingASingle("S", text);
    EXPECT_EQ(found, (std::set<PresetDataId>{multi.mId, other.mId}));
    // Lines are appended, so text the caller already had survives.
    EXPECT_EQ(text, "before\nM on bank B1\nN on bank B2\n");
    text.clear();
    EXPECT_TRUE(list.GetMultiContainingASingle("Q", text).empty());
    EXPECT_EQ(text, "");
}

TEST(PresetList, ListFiles)
{
    tavrin::test::TempDir dir;
    tavrin::test::WriteFile(dir.path() / "a.bank", "");
    tavrin::test::WriteFile(dir.path() / "b.txt", "");
    tavrin::test::WriteFile(dir.path() / "sub/c.bank", "");
    std::filesystem::create_directory(dir.path() / "d.bank");
    // The search does not descend into sub, and d.bank is skipped because it is a directory
    // despite its matching extension.
    EXPECT_EQ(PresetList::ListFiles(dir.str(), ".bank"), std::vector<boost::filesystem::path>{(dir.path() / "a.bank").string()});
    // An empty extension accepts every regular file at the top level, here a.bank and b.txt. A
    // path that is not a directory gives an empty list.
    EXPECT_EQ(PresetList::ListFiles(dir.str(), "").size(), 2u);
    EXPECT_TRUE(PresetList::ListFiles((dir.path() / "a.bank").string(), "").empty());
}
