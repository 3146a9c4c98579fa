/*
 * Checks on which thread, in what order and to whom the manager delivers its listener
 * notifications. A library change calls listeners directly on the thread that made it, while
 * current and modified notices from a worker are queued until the test thread pumps its messages.
 * The threaded tests therefore share one sequence: work on a thread, join it, then pump and look.
 * The rest cover listeners or managers that disappear between those steps or in the middle of a
 * notification.
 */
#include "PresetManagerTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

using namespace tavrin::test;
using namespace tavrin::test::treeids;

namespace
{
// Calls `victim`'s erase from inside a notification.
class ErasingListener : public IPresetManager::IListener
{
public:
    // Registers a raw pointer and keeps a reference, so the manager has to outlive the listener.
    explicit ErasingListener(IPresetManager& manager) : mManager(manager) { mManager.mListeners.insert(this); }
    ~ErasingListener() { mManager.mListeners.erase(this); }
    // Changes the listener set twice while it is being notified: the victim's destructor erases
    // the victim, then this object erases itself. A plain loop over the live set would be left
    // with an invalid iterator.
    void PresetManagerChanged() override
    {
        ++mCalls;
        if (mVictim)
            mVictim->reset();
        mManager.mListeners.erase(this);
    }
    void PresetCurrentChanged() override {}
    void PresetModified(PresetDataId const&) override {}

    IPresetManager& mManager;
    // Points at the owning pointer in the test, not at the listener, so destroying the victim also
    // leaves its owner null for the final check.
    std::unique_ptr<ErasingListener>* mVictim = nullptr;
    int mCalls = 0;
};
}  // namespace

TEST(PresetManagerNotify, OtherThreadsPostTheirNotificationsWithTheirOwnIds)
{
    PresetTree tree;
    TestManager manager(tree.root());
    manager.RefreshLibraryCache();
    RecordingListener listener(manager);

    std::thread worker([&] {
        // A failed ASSERT leaves this lambda only; the test body carries on to its own checks.
        ASSERT_TRUE(manager.Load(WithId(kCombo)));
        // P0 and P1 belong to the two children of the combo and Volume to the combo itself, hence
        // the ids Lead, Bass, Combo at the end.
        manager.ModifyParameter(manager.Wrapper().Index("P0_Cut"));
        manager.ModifyParameter(manager.Wrapper().Index("P1_Cut"));
        manager.ModifyParameter(manager.Wrapper().Index("Volume"));
        // Deleting a type that does not exist still announces a library change, the one event
        // expected before pumping.
        manager.DeleteType("Mine", "NoSuchType");
    });
    // Must be read before join, after which the thread object no longer has an id.
    const auto workerId = worker.get_id();
    worker.join();

    // Nothing is delivered before the message loop runs, except the library change.
    auto events = listener.Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].what, "changed");
    EXPECT_EQ(events[0].thread, workerId);

    // Five events: one library change, one current and three modified.
    ASSERT_TRUE(PumpPresetMessagesUntil([&] { return listener.Events().size() == 5; }));
    events = listener.Events();
    EXPECT_EQ(events[1].what, "current");
    std::vector<PresetDataId> modified;
    for (std::size_t i = 1; i < events.size(); ++i)
    {
        EXPECT_EQ(events[i].thread, std::this_thread::get_id());
        if (events[i].what == "modified")
            modified.push_back(events[i].id);
    }
    EXPECT_EQ(modified, (std::vector<PresetDataId>{kLead, kBass, kCombo}));
}

TEST(PresetManagerNotify, ADestroyedListenerGetsNothingThatWasPostedBefore)
{
    PresetTree tree;
    TestManager manager(tree.root());
    manager.RefreshLibraryCache();
    auto gone = std::make_unique<RecordingListener>(manager);
    RecordingListener stays(manager);

    std::thread worker([&] {
        manager.SetCurrentPreset(kLead);
        manager.ModifyParameter(0);
    });
    worker.join();
    // Destroyed after posting but before delivery, so recipients have to be determined when a
    // message runs, not when it is queued.
    gone.reset();
    ASSERT_TRUE(PumpPresetMessagesUntil([&] { return stays.Events().size() == 2; }));
    // Drains whatever is left, so that a late message for the destroyed listener or a duplicate
    // for the other would show up here.
    PumpPending();
    EXPECT_EQ(stays.Count("current"), 1u);
    EXPECT_EQ(stays.Count("modified"), 1u);
}

// Counts every notification; it stays registered when the manager goes, so nothing but the
// manager's own end keeps the messages it queued from reaching it.
class CountingProbe : public IPresetManager::IListener
{
public:
    void PresetManagerChanged() override { ++mCalls; }
    void PresetCurrentChanged() override { ++mCalls; }
    void PresetModified(PresetDataId const&) override { ++mCalls; }
    // Atomic because a notification can arrive on a worker as well as on the test thread.
    std::atomic<int> mCalls{0};
};

TEST(PresetManagerNotify, MessagesOfADestroyedManagerAreDropped)
{
    CountingProbe probe;  // outlives the manager
    PresetTree tree;
    auto manager = std::make_unique<TestManager>(tree.root());
    manager->RefreshLibraryCache();
    manager->mListeners.insert(&probe);
    // Joins before returning, so all posts are queued by the time the caller pumps or destroys the
    // manager.
    const auto postFromAWorker = [&] {
        std::thread worker([&] {
            for (int i = 0; i < 20; ++i)
            {
                manager->SetCurrentPreset(i % 2 ? kLead : kBass);
                manager->ModifyParameter(0);
            }
        });
        worker.join();
    };
    // While the manager lives, its queued messages reach the probe.
    postFromAWorker();
    PumpPending();
    // Without this control the zero at the end would also pass if nothing had ever been posted.
    ASSERT_GT(probe.mCalls, 0);

    probe.mCalls = 0;
    postFromAWorker();
    EXPECT_EQ(probe.mCalls, 0) << "posted, not yet delivered";
    manager.reset();
    PumpPending();  // the queued messages run after their manager is gone
    EXPECT_EQ(probe.mCalls, 0);
}

TEST(PresetManagerNotify, ModifiedNotificationsNeedListeners)
{
    PresetTree tree;
    TestManager manager(tree.root());
    manager.RefreshLibraryCache();
    manager.ModifyParameter(0);
    // With nobody registered the change is not even recorded as the last modified id.
    EXPECT_EQ(manager.mLastModifiedId, PresetDataId());
    RecordingListener listener(manager);
    // Called on the test thread, so the event is there at once without pumping.
    manager.NotifyPresetModified(kBass);
    EXPECT_EQ(manager.mLastModifiedId, kBass);
    ASSERT_EQ(listener.Events().size(), 1u);
    EXPECT_EQ(listener.Events()[0].id, kBass);
}

TEST(PresetManagerNotify, AListenerErasedDuringANotificationIsNotCalledAfterwards)
{
    PresetTree tree;
    TestManager manager(tree.root());
    auto first = std::make_unique<ErasingListener>(manager);
    auto second = std::make_unique<ErasingListener>(manager);
    ErasingListener* a = first.get();
    ErasingListener* b = second.get();
    // Whichever is called first destroys the other.
    a->mVictim = &second;
    b->mVictim = &first;
    manager.DuplicatePresetOnCachedList(kLead);
    EXPECT_TRUE(manager.mListeners.empty());
    // The order of calls within the set is not fixed, so the sum is checked: the destroyed
    // listener counts as 0 and the survivor must have been called exactly once.
    EXPECT_EQ((first ? first->mCalls : 0) + (second ? second->mCalls : 0), 1);
}
