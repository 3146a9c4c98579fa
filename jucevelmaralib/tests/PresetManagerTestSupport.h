/*
 * Lets a preset manager be tested against real files and observed from outside. PresetTree writes
 * presets to disk, TestManager reads them, and the TestWrapper it creates keeps the live values in
 * plain maps. Values pass between a PresetData and those maps one parameter index at a time, while
 * the manager's loading and single-state flags decide which of these writes are counted or
 * skipped. RecordingListener logs the notifications, and the pump functions run the message loop
 * so that posted work is done before a test checks its result. The tree has to be on disk before a
 * manager reads its library.
 */
#pragma once
// A parameter wrapper over a small set of live values, a manager with working flags, a
// recording listener and a preset tree in a temporary folder.

#include "Preset/IPresetManager.h"
#include "Preset/IPresetParamWrapper.h"

#include "PresetTestSupport.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace tavrin::test
{
using Velmara::JuceVelmaraLib::IPresetManager;
using Velmara::JuceVelmaraLib::IPresetParamWrapper;
using Velmara::JuceVelmaraLib::PresetData;
using Velmara::JuceVelmaraLib::PresetDataId;
using Velmara::JuceVelmaraLib::PresetList;

// Parameters: "Volume" (float) and "Label" (text) belong to no part; each of parts 0 to 2 has
// "P<k>_Cut", "P<k>_Res" (floats) and "P<k>_Wave" (text).
class TestWrapper : public IPresetParamWrapper
{
public:
    struct Param
    {
        std::string name;
        int part;
        bool text;
    };

    // A parameter's index is its position in mParams: Volume is 0, Label is 1 and part k starts at
    // 2 + 3k, so P1_Cut is 5. Each part lists Cut, Res and Wave in the same order, which a copy by
    // position relies on to pair like with like.
    explicit TestWrapper(IPresetManager& manager, int parts = 3) : IPresetParamWrapper(manager)
    {
        mParams.push_back({"Volume", -1, false});
        mParams.push_back({"Label", -1, true});
        for (int k = 0; k < parts; ++k)
        {
            const std::string prefix = "P" + std::to_string(k) + "_";
            mParams.push_back({prefix + "Cut", k, false});
            mParams.push_back({prefix + "Res", k, false});
            mParams.push_back({prefix + "Wave", k, true});
        }
    }

    // The four flag hooks only log a word, so a test can check which of them ran and in what
    // order.
    void ResetFlags() override { mFlagCalls.push_back("reset"); }
    void UpdateFlagsToLoadState() override { mFlagCalls.push_back("state"); }
    void UpdateFlagsToLoadPreset() override { mFlagCalls.push_back("load"); }
    void UpdateFlagsToSaveInPreset() override { mFlagCalls.push_back("save"); }

    // Returns true for a left-out parameter and for one the preset has no entry for; in both cases
    // the live value stays as it was. An index past the end throws from at().
    bool CopyValue_PresetToParam(const PresetData& preset, unsigned index) override
    {
        const Param& p = mParams.at(index);
        if (LeftOut(p))
            return true;
        // Counted before the lookup, so a parameter missing from the preset still counts as a
        // write, while a left-out one does not.
        ++mWrites;
        if (mPresetManager.IsLoadingPreset())
            ++mWritesWhileLoading;
        if (p.text)
        {
            const auto found = preset.mInternalValues.find(p.name);
            if (found != preset.mInternalValues.end())
                mText[p.name] = found->second;
        }
        else
        {
            const auto found = preset.mVstValues.find(p.name);
            if (found != preset.mVstValues.end())
                mFloat[p.name] = found->second;
        }
        return true;
    }
    // Reading through operator[] turns a live value that was never set into 0 or an empty text, so
    // the preset gains an entry for each parameter that is not left out.
    void CopyValue_ParamToPreset(PresetData& preset, unsigned index) override
    {
        const Param& p = mParams.at(index);
        if (LeftOut(p))
            return;
        if (p.text)
            preset.mInternalValues[p.name] = mText[p.name];
        else
            preset.mVstValues[p.name] = mFloat[p.name];
    }
    std::string GetParamName(unsigned index) const override { return mParams.at(index).name; }
    // Minus 1 means the parameter belongs to no part, as for Volume and Label.
    int GetParamSingleId(unsigned index) const override { return mParams.at(index).part; }
    ParamList GetParamList() const override
    {
        ParamList list;
        for (unsigned i = 0; i < mParams.size(); ++i)
            list.push_back(i);
        return list;
    }

    // Throws on an unknown name, so a misspelt name fails the test instead of yielding a usable
    // index.
    unsigned Index(const std::string& name) const
    {
        for (unsigned i = 0; i < mParams.size(); ++i)
            if (mParams[i].name == name)
                return i;
        throw std::runtime_error("no parameter " + name);
    }

    std::vector<Param> mParams;
    std::map<std::string, float> mFloat;
    std::map<std::string, std::string> mText;
    std::vector<std::string> mFlagCalls;
    int mWrites = 0;
    int mWritesWhileLoading = 0;

private:
    // While the single-state flag is raised the parameters of parts 1 and above stay out.
    bool LeftOut(const Param& p) const { return mPresetManager.IsSingleState() && p.part >= 1; }
};

class TestManager : public IPresetManager
{
public:
    explicit TestManager(const std::string& folder = "", int parts = 3)
    {
        // An empty folder leaves mPresetFolder as the base class set it, for tests that need no
        // files.
        if (!folder.empty())
            mPresetFolder = folder;
        auto wrapper = std::make_unique<TestWrapper>(*this, parts);
        // The raw pointer is taken before the move, because afterwards the local unique_ptr no
        // longer holds the wrapper.
        mWrapper = wrapper.get();
        SetPresetParamWrapper(std::move(wrapper));
    }

    bool IsSoundDesignModeActive() override { return mSoundDesign; }
    bool IsLoadingPreset() override { return mLoading; }
    void SetLoadingPreset(bool on) override { mLoading = on; }
    bool IsSingleState() const override { return mSingle; }
    void SetSingleState(bool on) override { mSingle = on; }

    TestWrapper& Wrapper() { return *mWrapper; }

    bool mSoundDesign = false;
    bool mLoading = false;
    bool mSingle = false;

private:
    // Not owned: ownership went to SetPresetParamWrapper. It keeps the concrete type, so tests
    // reach the maps and counters without a cast.
    TestWrapper* mWrapper = nullptr;
};

// Records every notification with the thread it ran on.
class RecordingListener : public IPresetManager::IListener
{
public:
    struct Event
    {
        std::string what;  // "changed", "current", "modified"
        PresetDataId id;
        std::thread::id thread;
    };

    // Registers itself for its whole lifetime. The manager must outlive the listener, since the
    // destructor erases the entry through the stored reference.
    explicit RecordingListener(IPresetManager& manager) : mManager(manager) { mManager.mListeners.insert(this); }
    ~RecordingListener() { mManager.mListeners.erase(this); }

    // Only "modified" events carry a preset id; the other two record a default one.
    void PresetManagerChanged() override { Record("changed", {}); }
    void PresetCurrentChanged() override { Record("current", {}); }
    void PresetModified(PresetDataId const& id) override { Record("modified", id); }

    std::vector<Event> Events()
    {
        // Hands out a copy made under the lock, so a caller can walk the events while another
        // thread is still recording.
        std::lock_guard<std::mutex> lock(mMutex);
        return mEvents;
    }
    std::size_t Count(const std::string& what)
    {
        std::size_t n = 0;
        // Takes the lock only inside Events(). Holding it here as well would deadlock, as
        // std::mutex is not recursive.
        for (const auto& e : Events())
            n += e.what == what;
        return n;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mEvents.clear();
    }

private:
    void Record(const std::string& what, const PresetDataId& id)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // The thread id is read inside the callback itself, so it names the thread that sent the
        // notification.
        mEvents.push_back({what, id, std::this_thread::get_id()});
    }

    IPresetManager& mManager;
    std::mutex mMutex;
    std::vector<Event> mEvents;
};

// Runs the message loop until `condition` holds or the time is up.
inline bool PumpPresetMessagesUntil(const std::function<bool()>& condition, int timeoutMs = 10000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The condition is tested before any dispatching, so one that already holds returns true at
    // once, even with a timeout of 0.
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        // Dispatches in slices of 5 ms and tests the condition again between them. It has to be
        // called on the message thread, which is where JUCE runs its dispatch loop.
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    }
    return true;
}

// Runs the message loop until every message posted before the call was handled.
inline void PumpPending()
{
    bool done = false;
    // The callback joins the queue behind the messages already posted, so its flag turns true only
    // after those have run.
    juce::MessageManager::callAsync([&done] { done = true; });
    PumpPresetMessagesUntil([&done] { return done; });
}

// Fills only the global parameters and part 0. Label repeats the name, so a loaded preset can be
// recognised from the live text.
inline PresetData Single(const std::string& name, const std::string& bank, bool factory, float cut, float res,
                         const std::string& wave, const std::string& type = "Keys")
{
    PresetData preset = MakePreset(name, bank, type, factory);
    preset.mVstValues = {{"Volume", 0.5f}, {"P0_Cut", cut}, {"P0_Res", res}};
    preset.mInternalValues = {{"Label", name}, {"P0_Wave", wave}};
    return preset;
}

// Holds only the global values itself; what belongs to the parts is named through the child ids,
// in the order given. The result is a user preset in each case.
inline PresetData Multi(const std::string& name, const std::string& bank, PresetData::Mode mode,
                        std::vector<PresetDataId> children, const std::string& type = "Layers")
{
    PresetData preset = MakePreset(name, bank, type, false);
    preset.mMode = mode;
    preset.mChildren = std::move(children);
    preset.mVstValues = {{"Volume", 0.8f}};
    preset.mInternalValues = {{"Label", name}};
    return preset;
}

// Every regular file under `root` with its content.
inline std::map<std::string, std::string> Snapshot(const std::filesystem::path& root)
{
    std::map<std::string, std::string> files;
    // The directory iterator would throw on a missing folder, so a missing root counts as an empty
    // tree.
    if (!std::filesystem::exists(root))
        return files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        if (entry.is_regular_file())
            files[std::filesystem::relative(entry.path(), root).string()] = ReadFile(entry.path());
    return files;
}

// A preset tree:
//   Factory/Init/Init (single), Factory/Init/Pad (single)
//   User/Mine/Lead, User/Mine/Bass (singles), User/Init/Pad (user copy of the factory Pad)
//   User/Mine/Combo (multi-linked: Lead, Bass), User/Mine/Layer (multi-embedded: Bass, Lead)
struct PresetTree
{
    // Each single has its own Cut value (0.1, 0.3, 0.6, 0.8 and 0.35), so a value read back tells
    // which preset it came from, even between the two Pads.
    PresetTree()
    {
        Save(Single("Init", "Init", true, 0.1f, 0.2f, "sine"));
        Save(Single("Pad", "Init", true, 0.3f, 0.4f, "saw"));
        Save(Single("Lead", "Mine", false, 0.6f, 0.7f, "square"));
        Save(Single("Bass", "Mine", false, 0.8f, 0.9f, "triangle"));
        Save(Single("Pad", "Init", false, 0.35f, 0.45f, "saw2"));
        Save(Multi("Combo", "Mine", PresetData::kModeMultiLinked,
                   {{"Lead", "Mine", "Keys", false}, {"Bass", "Mine", "Keys", false}}));
        Save(Multi("Layer", "Mine", PresetData::kModeMultiEmbedded,
                   {{"Bass", "Mine", "Keys", false}, {"Lead", "Mine", "Keys", false}}));
    }
    // A failed save is reported as a test failure, but the remaining presets are still written.
    void Save(const PresetData& preset) { EXPECT_TRUE(preset.SaveToFile(root())); }
    std::string root() const { return (dir.path() / "presets").string() + "/"; }
    std::filesystem::path path() const { return dir.path() / "presets"; }

    TempDir dir;
};

// The ids of PresetTree's presets.
namespace treeids
{
// The types must match the defaults of Single ("Keys") and Multi ("Layers"), as the tree is saved
// with those; changing a default means changing these ids too.
inline const PresetDataId kLead{"Lead", "Mine", "Keys", false};
inline const PresetDataId kBass{"Bass", "Mine", "Keys", false};
inline const PresetDataId kCombo{"Combo", "Mine", "Layers", false};
inline const PresetDataId kLayer{"Layer", "Mine", "Layers", false};
inline const PresetDataId kFactoryPad{"Pad", "Init", "Keys", true};
inline const PresetDataId kUserPad{"Pad", "Init", "Keys", false};
inline const PresetDataId kFactoryInit{"Init", "Init", "Keys", true};
}  // namespace treeids

// A preset that is only its id: what a load or a lookup asks for.
inline PresetData WithId(const PresetDataId& id)
{
    PresetData preset;
    preset.mId = id;
    return preset;
}

// A manager over a fresh PresetTree, its library read.
struct ManagerOnTree
{
    ManagerOnTree() : manager(tree.root()) { manager.RefreshLibraryCache(); }
    // Must stay declared before the manager: members are built in declaration order, so the files
    // exist when the manager receives the root. Destruction runs the other way, so the manager
    // goes first.
    PresetTree tree;
    TestManager manager;
};
}  // namespace tavrin::test
