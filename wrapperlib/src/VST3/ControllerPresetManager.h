#pragma once
// What the edit controller needs of its preset manager. The library-backed preset manager
// binds here; until one is set, CurrentPresetState keeps the current preset identity, its part
// identities and the modified mark.

#include "Preset/PresetData.h"

#include <string>
#include <vector>

namespace Velmara
{
namespace WrapperLib
{
class IControllerPresetManager
{
public:
    virtual ~IControllerPresetManager() = default;
    virtual void SetPresetRootFolder(std::string const& folder) = 0;
    virtual void RefreshLibraryCache() = 0;
    // A value saved in presets changed: the current preset is now modified.
    virtual void ModifyParameter(unsigned id) = 0;
    virtual void SetCurrentPreset(JuceVelmaraLib::PresetDataId const& id) = 0;
    virtual JuceVelmaraLib::PresetDataId GetCurrentPresetId() const = 0;
    // The current state's part identities become those of `preset`.
    virtual void PushOnCurrentState(JuceVelmaraLib::PresetData const& preset) = 0;
};

class CurrentPresetState : public IControllerPresetManager
{
public:
    void SetPresetRootFolder(std::string const& folder) override { mRoot = folder; }
    void RefreshLibraryCache() override {}
    void ModifyParameter(unsigned id) override
    {
        mModified = true;
        mLastModifiedId = id;
    }
    void SetCurrentPreset(JuceVelmaraLib::PresetDataId const& id) override
    {
        mCurrent = id;
        mParts.clear();
        mModified = false;
    }
    JuceVelmaraLib::PresetDataId GetCurrentPresetId() const override { return mCurrent; }
    void PushOnCurrentState(JuceVelmaraLib::PresetData const& preset) override { mParts = preset.mChildren; }

    bool IsModified() const { return mModified; }
    void ClearModified() { mModified = false; }
    std::vector<JuceVelmaraLib::PresetDataId> const& Parts() const { return mParts; }
    std::string const& Root() const { return mRoot; }

private:
    std::string mRoot;
    JuceVelmaraLib::PresetDataId mCurrent;
    std::vector<JuceVelmaraLib::PresetDataId> mParts;
    bool mModified = false;
    unsigned mLastModifiedId = 0;
};
}  // namespace WrapperLib
}  // namespace Velmara
