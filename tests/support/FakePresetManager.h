#pragma once
// A preset manager for the preset UI tests: a real IPresetManager over a temporary preset tree
// and the preset tests' parameter wrapper, so its non-virtual operations run for real. Its
// library-changing virtual operations are recorded (name and argument) and run for real unless
// told to fail, in which case they return false (Import throws CException) and change nothing.
// Reuses the preset tests' wrapper and helpers (jucevelmaralib/tests/PresetManagerTestSupport.h).

#include "Exception.h"
#include "../../jucevelmaralib/tests/PresetManagerTestSupport.h"

#include <set>
#include <string>
#include <vector>

namespace tavrin::test
{
// The temporary folder, a base so that it exists before the manager and outlives it.
struct FakePresetFolder
{
    TempDir mDir;
};

class FakePresetManager : private FakePresetFolder, public TestManager
{
public:
    struct Call
    {
        std::string op;   // "Load", "Save", "NewPreset", "DeleteBank", ...
        std::string arg;  // the id text, or the bank/type/name/path pieces joined by "|"
    };

    // Over an empty temporary tree; add presets with Add, then RefreshLibraryCache. The
    // wrapper's parameters belong to `parts` parts.
    explicit FakePresetManager(int parts = 3) : TestManager((mDir.path() / "presets").string() + "/", parts)
    {
        std::filesystem::create_directories(mDir.path() / "presets");
    }

    // Writes one preset file into the tree (not yet in the library).
    void Add(const PresetData& preset) { EXPECT_TRUE(preset.SaveToFile(mPresetFolder)); }

    // Fills the tree, reads it and makes `current` current (messages pumped).
    void Populate(const std::vector<PresetData>& presets, const PresetDataId& current)
    {
        for (const auto& p : presets)
            Add(p);
        IPresetManager::RefreshLibraryCache();
        IPresetManager::SetCurrentPreset(current);
        PumpPending();
        mCalls.clear();
    }

    // Operations named here fail.
    std::set<std::string> mFail;
    std::vector<Call> mCalls;

    std::size_t Count(const std::string& op) const
    {
        std::size_t n = 0;
        for (const auto& c : mCalls)
            n += c.op == op;
        return n;
    }
    std::vector<std::string> Args(const std::string& op) const
    {
        std::vector<std::string> args;
        for (const auto& c : mCalls)
            if (c.op == op)
                args.push_back(c.arg);
        return args;
    }

    void RefreshLibraryCache() override
    {
        if (Record("RefreshLibraryCache", ""))
            IPresetManager::RefreshLibraryCache();
    }
    bool Load(const PresetData& preset) override
    {
        return Record("Load", preset.mId.ToString()) && IPresetManager::Load(preset);
    }
    bool Save(const PresetData& preset) override
    {
        return Record("Save", preset.mId.ToString()) && IPresetManager::Save(preset);
    }
    void NewPreset(const PresetData& preset) override
    {
        if (Record("NewPreset", preset.mId.ToString()))
            IPresetManager::NewPreset(preset);
    }
    void DeleteBank(const std::string& bank) override
    {
        if (Record("DeleteBank", bank))
            IPresetManager::DeleteBank(bank);
    }
    void DeleteAllUserBanks() override
    {
        if (Record("DeleteAllUserBanks", ""))
            IPresetManager::DeleteAllUserBanks();
    }
    void DeleteType(const std::string& bank, const std::string& type) override
    {
        if (Record("DeleteType", bank + "|" + type))
            IPresetManager::DeleteType(bank, type);
    }
    void DeletePreset(const std::string& bank, const std::string& name) override
    {
        if (Record("DeletePreset", bank + "|" + name))
            IPresetManager::DeletePreset(bank, name);
    }
    PresetList Import(const std::string& path) override
    {
        if (!Record("Import", path))
            THROW_CEXCEPTION("test: import refused " + path);
        return IPresetManager::Import(path);
    }
    bool Export(const std::string& path, const PresetList& list) const override
    {
        return const_cast<FakePresetManager*>(this)->Record("Export", path) && IPresetManager::Export(path, list);
    }
    bool LoadSingleOnCurrentState(const PresetDataId& id, unsigned part) override
    {
        return Record("LoadSingleOnCurrentState", id.ToString() + "|" + std::to_string(part)) &&
               IPresetManager::LoadSingleOnCurrentState(id, part);
    }

    std::filesystem::path Root() const { return mDir.path() / "presets"; }

private:
    // Records the call; false when the operation is told to fail.
    bool Record(const std::string& op, const std::string& arg)
    {
        mCalls.push_back({op, arg});
        return mFail.count(op) == 0;
    }
};

// A small library for the preset widgets: user bank Mine with Lead (Keys) and Bass (Bass)
// singles and Combo, multi-linked of both.
inline std::vector<PresetData> MineLibrary()
{
    return {Single("Lead", "Mine", false, 0.6f, 0.7f, "square"), Single("Bass", "Mine", false, 0.8f, 0.9f, "tri", "Bass"),
            Multi("Combo", "Mine", PresetData::kModeMultiLinked,
                  {{"Lead", "Mine", "Keys", false}, {"Bass", "Mine", "Bass", false}})};
}
}  // namespace tavrin::test
