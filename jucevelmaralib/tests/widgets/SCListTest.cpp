// The item list as the layout makes it: items up to the first gap, clicks on items and their
// clean-up children, key navigation, insertion and removal, restacking on a child's resize.

#include "WidgetHarness.h"
#include "widgets/SCList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

using namespace Velmara::JuceVelmaraLib::DeclarativeUI;
using namespace tavrin::test;

namespace
{
using Strings = std::vector<std::string>;

// A list "L" whose children are plain components named by `numbers`, 20 px high, stacked.
std::string ListLayout(std::vector<int> const& numbers, std::string const& attributes = "",
                       std::string const& itemChild = "")
{
    std::string items;
    // The position follows the order in the vector, not the number: {1, 2, 4} puts item 4 at y 40,
    // with no hole left for 3.
    int y = 0;
    for (int n : numbers)
    {
        const std::string name = "L_Item_" + std::to_string(n);
        items += "<smartcomponent title='" + name + "' x='0' y='" + std::to_string(y) +
                 "' w='100' h='20' bg-color='ff304050'>";
        // Only item 3 receives the nested markup, so a caller who passes `itemChild` must include
        // 3 in `numbers`.
        if (n == 3)
            items += itemChild;
        items += "</smartcomponent>";
        y += 20;
    }
    // An empty list still gets a height of 1 instead of 0.
    return "<sclist title='L' x='10' y='10' w='100' h='" + std::to_string(std::max(y, 1)) + "' " + attributes + ">" + items +
           "</sclist>";
}

// An item that counts the live instances in `alive`.
struct Counted : SmartComponent
{
    // A reference to the test's own counter, which must therefore outlive every item that counts
    // in it.
    int& alive;
    Counted(std::string const& name, int& count) : SmartComponent(name), alive(count) { ++alive; }
    ~Counted() override { --alive; }
};

// Holds the keys in `held` while the list asks; restores the real query when destroyed.
struct HeldKeys
{
    std::set<int> held;
    // The query is static and shared by all lists, and the lambda keeps a pointer to this object.
    // Only one instance should be alive at a time, and it must not be copied or moved while
    // installed.
    HeldKeys()
    {
        SCList::SetKeyDownQuery([this](int key) { return held.count(key) != 0; });
    }
    ~HeldKeys() { SCList::SetKeyDownQuery({}); }
    // One press of `key` as the list sees it: held at one key state change.
    void Press(SCList& list, int key)
    {
        // The key has to be in `held` before the call, since the list asks for it from inside
        // `keyStateChanged`. Calling that directly needs neither a window nor keyboard focus.
        // Clearing afterwards keeps a later call from seeing the key again.
        held = {key};
        list.keyStateChanged(true);
        held.clear();
    }
};
}  // namespace

// Number 3 is missing, so the search ends after 2, and `L_Item_4` stays an ordinary child that the
// list does not count as an item. Items from the layout start neither valid nor owned, and nothing
// is active until a click or a key.
TEST(SCList, ItemsAreTheNumberedChildrenUpToTheFirstGap)
{
    FakeParameterModel model;
    LayoutFragment layout(ListLayout({1, 2, 4}), model);
    ASSERT_TRUE(layout.Built());
    auto& list = layout.Get<SCList>("L");
    ASSERT_EQ(list.GetItems().size(), 2u);
    EXPECT_EQ(list.GetItems()[0].mComponent, layout.Find("L_Item_1"));
    EXPECT_EQ(list.GetItems()[1].mComponent, layout.Find("L_Item_2"));
    for (auto const& item : list.GetItems())
        EXPECT_FALSE(item.mValid || item.mOwned);
    EXPECT_EQ(list.GetActiveIndex(), -1);
    EXPECT_TRUE(list.getWantsKeyboardFocus());
}

// The flag is strict: 'yes' is rejected and fails the whole build, while '1', '0' and leaving it
// out are accepted, as the restacking test shows.
TEST(SCList, BadFitAttributeFailsTheBuild)
{
    FakeParameterModel model;
    WidgetLog log;
    LayoutFragment layout(ListLayout({1}, "fit-on-child-resize='yes'"), model);
    EXPECT_FALSE(layout.Built());
    EXPECT_NE(layout.BuildError(log).find("Invalid argument for attribute fit-on-child-resize in node sclist"),
              std::string::npos)
        << layout.BuildError(log);
}

// Signals carry the zero-based entry index, so a click on `L_Item_3` reports 2. A click on its
// clean child sends only the clean signal and leaves the active index alone.
TEST(SCList, ClickOnAnItemSelectsItAndOnItsCleanChildOnlyTellsIt)
{
    FakeParameterModel model;
    LayoutFragment layout(
        ListLayout({1, 2, 3}, "", "<smartcomponent title='L_Item_3_Clean' x='80' y='2' w='16' h='16' bg-color='ffc02020'/>"),
        model);
    ASSERT_TRUE(layout.Built());
    auto& list = layout.Get<SCList>("L");
    WidgetProbe probe(list);
    ASSERT_TRUE(probe.ListenStringInt(SCList::sSignal_LastActive));
    ASSERT_TRUE(probe.ListenStringInt(SCList::sSignal_CleanItem));
    ScreenWindow window(layout.Root());

    // The point x 20 lies left of the clean child, which starts at x 80, so the item itself gets
    // the click.
    window.Click(layout.Get<SmartComponent>("L_Item_3"), {20, 10});
    EXPECT_EQ(probe.Events(), Strings{"SCList_LastActive L 2"});
    EXPECT_EQ(list.GetActiveIndex(), 2);

    // Item 1 is made active first, so that a clean click which wrongly selected item 3 would show
    // up as index 2 instead of 0.
    probe.Clear();
    window.Click(layout.Get<SmartComponent>("L_Item_1"), {20, 10});
    window.Click(layout.Get<SmartComponent>("L_Item_3_Clean"), {8, 8});
    EXPECT_EQ(probe.Events(), (Strings{"SCList_LastActive L 0", "SCList_CleanItem L 2"}));
    EXPECT_EQ(list.GetActiveIndex(), 0);
}

// The rows fit a page of one tenth of the count, rounded up: 25 gives 3, 11 gives 2, 10 gives 1.
// Moving down stops at count - 1 and moving up stops at 0. This also explains the empty list,
// where down stays at -1 but up lands on 0. From -1, page down in 25 items gives -1 + 3 = 2.
TEST(SCList, KeysMoveTheActiveIndexWithoutWrapping)
{
    struct Row
    {
        int count;
        int start;
        std::vector<int> keys;
        std::vector<int> indices;  // after each key
    };
    using K = juce::KeyPress;
    const Row rows[] = {
        // 25 items: page = 3.
        {25, 0, {K::pageDownKey, K::pageDownKey}, {3, 6}},
        {25, 2, {K::pageUpKey}, {0}},
        {25, 24, {K::downKey, K::downKey}, {24, 24}},
        {25, 0, {K::upKey}, {0}},
        {25, 5, {K::upKey, K::downKey}, {4, 5}},
        // 10 items: page = 1; 11 items: page = 2.
        {10, 0, {K::pageDownKey}, {1}},
        {11, 0, {K::pageDownKey}, {2}},
        // No current item.
        {25, -1, {K::downKey}, {0}},
        {25, -1, {K::pageDownKey}, {2}},
        {3, -1, {K::pageDownKey}, {0}},
        // Empty list.
        {0, -1, {K::downKey}, {-1}},
        {0, -1, {K::pageDownKey}, {-1}},
        {0, -1, {K::upKey}, {0}},
        {0, -1, {K::pageUpKey}, {0}},
    };
    // Installed once for all rows, and it outlives each list built inside the loop.
    HeldKeys keys;
    for (Row const& row : rows)
    {
        FakeParameterModel model;
        WidgetLog log;
        std::vector<int> numbers;
        for (int n = 1; n <= row.count; ++n)
            numbers.push_back(n);
        // The window is 600 high because 25 items of 20 pixels, starting at y 10, reach down to
        // 510, and the last one must be clickable.
        LayoutFragment layout(ListLayout(numbers), model, {240, 600});
        ASSERT_TRUE(layout.Built()) << layout.BuildError(log);
        auto& list = layout.Get<SCList>("L");
        WidgetProbe probe(list);
        ASSERT_TRUE(probe.ListenStringInt(SCList::sSignal_LastActive));
        // The starting index is reached with a real click, whose signal is then cleared. Rows
        // starting at -1 skip this and test a list without any active item.
        if (row.start >= 0)
        {
            keys.held.clear();
            ScreenWindow window(layout.Root());
            window.Click(*list.GetItems()[size_t(row.start)].mComponent, {5, 5});
            probe.Clear();
        }
        Strings expected;
        for (size_t i = 0; i < row.keys.size(); ++i)
        {
            keys.Press(list, row.keys[i]);
            EXPECT_EQ(list.GetActiveIndex(), row.indices[i]) << row.count << " from " << row.start << " key " << i;
            // A signal is expected for each key press, even when the index is already at its limit
            // and does not change, as with 24 followed by 24.
            expected.push_back("SCList_LastActive L " + std::to_string(row.indices[i]));
        }
        EXPECT_EQ(probe.Events(), expected) << row.count << " from " << row.start;
    }
}

// The logged index is the one before the move. With three items a page is one step, so the index
// runs -1, 0, 1, 0 before the four keys and ends at 0, where the last up key is held by the lower
// limit.
TEST(SCList, KeyLogsAndReleaseMovesNothing)
{
    FakeParameterModel model;
    WidgetLog log;
    LayoutFragment layout(ListLayout({1, 2, 3}), model);
    ASSERT_TRUE(layout.Built());
    auto& list = layout.Get<SCList>("L");
    HeldKeys keys;
    keys.Press(list, juce::KeyPress::downKey);
    keys.Press(list, juce::KeyPress::pageDownKey);
    keys.Press(list, juce::KeyPress::pageUpKey);
    keys.Press(list, juce::KeyPress::upKey);
    EXPECT_TRUE(list.keyStateChanged(false));  // nothing held: used, nothing moves
    EXPECT_EQ(list.GetActiveIndex(), 0);
    const std::string text = log.Text();
    size_t at = 0;
    for (std::string line : {"Downkey pressed on SCList L, current idx = -1", "pageDownKey pressed on SCList L, current idx = 0",
                             "pageUpKey pressed on SCList L, current idx = 1", "Upkey pressed on SCList L, current idx = 0"})
    {
        // The search continues from the previous match, so the lines must appear in this order and
        // not merely be present.
        at = text.find(line, at);
        ASSERT_NE(at, std::string::npos) << line << "\n" << text;
    }
}

// No key query is replaced here: the press travels through the window system and the list's own
// query, which the tests with `HeldKeys` bypass.
TEST(SCList, RealDownKeyInAWindowMovesOneStep)
{
    FakeParameterModel model;
    LayoutFragment layout(ListLayout({1, 2, 3}), model);
    ASSERT_TRUE(layout.Built());
    auto& list = layout.Get<SCList>("L");
    WidgetProbe probe(list);
    ASSERT_TRUE(probe.ListenStringInt(SCList::sSignal_LastActive));
    ScreenWindow window(layout.Root());
    // Makes entry 0 active, so a single step must end at 1 and a doubled one would show as 2.
    window.Click(*list.GetItems()[0].mComponent, {5, 5});
    probe.Clear();
    // The key event is delivered to the focused component, so the list needs the focus before the
    // key is sent, and the pumping gives that change time to be handled.
    list.grabKeyboardFocus();
    PumpMessages(20);
    const unsigned long down = 0xff54;  // XK_Down
    ASSERT_TRUE(PressX11Key(down, true));
    PumpUntil([&] { return list.GetActiveIndex() == 1; }, 2000);
    ASSERT_TRUE(PressX11Key(down, false));
    // The release also arrives as a message. Without this pause the checks could run before it is
    // handled, and a wrong extra move would go unnoticed.
    PumpMessages(50);
    EXPECT_EQ(list.GetActiveIndex(), 1);
    EXPECT_EQ(probe.Events(), Strings{"SCList_LastActive L 1"});  // the release moves nothing
}

// An inserted item keeps only its own height. It is placed at x 0 under the last item and
// stretched to the list's width, so (7, 99, 30, 15) becomes (0, 20, 100, 15). The list takes
// ownership, and the item stays hidden until it is set valid.
TEST(SCList, InsertStacksOwnedItemsAndGrowsTheList)
{
    FakeParameterModel model;
    WidgetLog log;
    LayoutFragment layout(ListLayout({1}), model);
    ASSERT_TRUE(layout.Built());
    auto& list = layout.Get<SCList>("L");
    // The list is made too short on purpose. The later height of 35 is item 1's 20 plus the new
    // 15, which shows that it comes from the items and not from the old height, as 10 + 15 would
    // give 25.
    list.setSize(100, 10);

    // A null pointer is logged and adds no entry.
    list.Insert(nullptr);
    EXPECT_NE(log.Text().find("Attemp to insert a nullptr in SCList L_Listener"), std::string::npos);
    EXPECT_EQ(list.GetItems().size(), 1u);

    auto* a = new SmartComponent("A");
    a->setBounds(7, 99, 30, 15);
    list.Insert(a);
    EXPECT_EQ(a->getBounds(), juce::Rectangle<int>(0, 20, 100, 15));
    EXPECT_EQ(a->getParentComponent(), &list);
    EXPECT_FALSE(a->isVisible());
    EXPECT_EQ(list.getBounds(), juce::Rectangle<int>(10, 10, 100, 35));
    ASSERT_EQ(list.GetItems().size(), 2u);
    EXPECT_TRUE(list.GetItems()[1].mOwned);
    EXPECT_FALSE(list.GetItems()[1].mValid);

    // Validity also controls visibility, which is needed before the item can be clicked below.
    list.SetValid(a, true);
    EXPECT_TRUE(list.GetItems()[1].mValid);
    EXPECT_TRUE(a->isVisible());

    // An inserted item reports its clicks too.
    WidgetProbe probe(list);
    ASSERT_TRUE(probe.ListenStringInt(SCList::sSignal_LastActive));
    ScreenWindow window(layout.Root());
    window.Click(*a, {5, 5});
    EXPECT_EQ(probe.Events(), Strings{"SCList_LastActive L 1"});
}

// The list holds two layout items of height 20 and three owned ones of height 10. The first
// argument of `DeleteBack` decides whether the list is resized, the second how many entries go.
TEST(SCList, DeleteBackRemovesFromTheEndAndKeepsTheActiveIndex)
{
    FakeParameterModel model;
    LayoutFragment layout(ListLayout({1, 2}), model);
    ASSERT_TRUE(layout.Built());
    auto& list = layout.Get<SCList>("L");
    int alive = 0;
    for (int i = 0; i < 3; ++i)
    {
        auto* item = new Counted("Owned" + std::to_string(i), alive);
        item->setSize(10, 10);
        list.Insert(item);
    }
    EXPECT_EQ(alive, 3);
    ScreenWindow window(layout.Root());
    // The inserted item is hidden until valid, so without this call the click could not make it
    // active.
    list.SetValid(list.GetItems()[4].mComponent, true);
    window.Click(*list.GetItems()[4].mComponent, {2, 2});
    ASSERT_EQ(list.GetActiveIndex(), 4);

    list.DeleteBack(true, 2);  // two owned ones deleted, the list ends at the third
    EXPECT_EQ(alive, 1);
    EXPECT_EQ(list.GetItems().size(), 3u);
    // 20 + 20 + 10 for the three entries that remain.
    EXPECT_EQ(list.getHeight(), 50);
    // The active index is not adjusted on removal, so it may point past the end: 4 with only three
    // entries. Code that uses it as an index must check the size first.
    EXPECT_EQ(list.GetActiveIndex(), 4);

    list.DeleteBack(false, 10);  // more than held: all, layout items removed but not deleted
    EXPECT_EQ(alive, 0);
    EXPECT_TRUE(list.GetItems().empty());
    // The height stays at 50 although the list is empty, because resizing was turned off in this
    // call.
    EXPECT_EQ(list.getHeight(), 50);
    ASSERT_NE(layout.Find("L_Item_1"), nullptr);
    // The layout can still find the item, so it was only detached from the list and not destroyed.
    EXPECT_EQ(layout.Find("L_Item_1")->getParentComponent(), nullptr);

    // On an empty list there is nothing to remove, but the resize still runs and brings the height
    // to 0.
    list.DeleteBack(true, 1);
    EXPECT_EQ(list.getHeight(), 0);
}

// The inner block ends the layout's life before the last check, and the counter sits outside it so
// that it can still be read afterwards.
TEST(SCList, DeleteAllAndTheDestructorDeleteOnlyOwnedItems)
{
    FakeParameterModel model;
    int alive = 0;
    {
        LayoutFragment layout(ListLayout({1, 2}), model);
        ASSERT_TRUE(layout.Built());
        auto& list = layout.Get<SCList>("L");
        list.Insert(new Counted("Owned", alive));
        list.DeleteAll();
        EXPECT_EQ(alive, 0);
        EXPECT_TRUE(list.GetItems().empty());
        EXPECT_EQ(list.getHeight(), 40);  // no resizing
        // The list can be filled again after `DeleteAll`. This item is left in place on purpose,
        // so that the list's destructor has to delete it.
        list.Insert(new Counted("Owned", alive));
        EXPECT_EQ(alive, 1);
    }
    EXPECT_EQ(alive, 0);
}

// When item 1 grows from 20 to 30, the following items move to 30 and 50 and the list becomes 70
// high. With '0' or no attribute nothing moves, so items 1 and 2 overlap by 10 pixels.
TEST(SCList, FitOnChildResizeRestacksTheFollowingItems)
{
    struct Row
    {
        std::string attribute;
        std::vector<int> tops;  // items 1 to 3 after item 1 grows by 10
        int height;
    };
    const Row rows[] = {{"fit-on-child-resize='1'", {0, 30, 50}, 70}, {"fit-on-child-resize='0'", {0, 20, 40}, 60}, {"", {0, 20, 40}, 60}};
    for (Row const& row : rows)
    {
        FakeParameterModel model;
        LayoutFragment layout(ListLayout({1, 2, 3}, row.attribute), model);
        ASSERT_TRUE(layout.Built());
        auto& list = layout.Get<SCList>("L");
        // The resize is made on the child itself, without calling the list. The checks follow with
        // no message pumping, so the restacking must happen inside this call.
        list.GetItems()[0].mComponent->setSize(100, 30);
        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ(list.GetItems()[i].mComponent->getY(), row.tops[i]) << row.attribute << " item " << i;
        EXPECT_EQ(list.getHeight(), row.height) << row.attribute;
        EXPECT_EQ(list.getWidth(), 100);
    }
}

// The argument names the first entry to place, and that entry goes under the bottom of the one
// before it. Entries before it are left where they are, even if they are out of line.
TEST(SCList, ReorganizeToFitFromAPositionAndItsGuard)
{
    FakeParameterModel model;
    WidgetLog log;
    LayoutFragment layout(ListLayout({1, 2, 3}), model);
    ASSERT_TRUE(layout.Built());
    auto& list = layout.Get<SCList>("L");
    auto top = [&](size_t i) { return list.GetItems()[i].mComponent->getY(); };
    // Moving a child does not restack anything by itself, so these odd positions last until the
    // list is told to reorganize.
    list.GetItems()[1].mComponent->setTopLeftPosition(4, 70);
    list.GetItems()[2].mComponent->setTopLeftPosition(0, 5);

    list.ReorganizeToFit(4);  // entry 3 is past the end
    EXPECT_NE(log.Text().find("SCList: ReorganizeToFit called with invalid index 4 (size = 3)"), std::string::npos);
    // A negative index is ignored as well: positions and height must be the same as before both
    // calls.
    list.ReorganizeToFit(-1);
    EXPECT_EQ(top(1), 70);
    EXPECT_EQ(top(2), 5);
    EXPECT_EQ(list.getHeight(), 60);

    list.ReorganizeToFit(2);  // under entry 1 (70 + 20), entry 1 itself unmoved
    EXPECT_EQ(top(1), 70);
    EXPECT_EQ(top(2), 90);
    // The height follows the bottom of the last entry, 90 + 20, and so includes the gap left above
    // entry 1.
    EXPECT_EQ(list.getHeight(), 110);

    // Starting from 0 closes the gap and gives tops of 0, 20 and 40. Only y is rewritten, which is
    // why entry 1 keeps its x of 4.
    list.ReorganizeToFit(0);  // x kept
    EXPECT_EQ(list.GetItems()[1].mComponent->getPosition(), juce::Point<int>(4, 20));
    EXPECT_EQ(top(2), 40);
    EXPECT_EQ(list.getHeight(), 60);
}
