#pragma once
// The multi-part loader ("presetmultiloader"): one slot per part of the current preset, each a
// preset loader with previous, next, save and on/off buttons and a group label. Parts are
// gathered in groups that play one single preset; a choice in a slot loads it into every part
// of the slot's group. One group is the current group, announced through signals. It owns the
// multi-part save panel "<name>_SMLC" and can hand it to the preset bar. Message thread only.

#include "DeclarativeUI/SmartComponent.h"
#include "Preset/IPresetManager.h"
#include "widgets/VelmaraToolbarPreset.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <boost/signals2.hpp>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Velmara::JuceVelmaraLib::DeclarativeUI
{
class Button;
class ElementRegistry;
class PresetLoaderComponent;
class SaveMultiLoaderComponent;

class PresetMultiLoaderComponent : public SmartComponent,
                                   public ISmartComponentListener,
                                   public IPresetManager::IListener
{
public:
    static constexpr const char* sTagNode = "presetmultiloader";
    static constexpr const char* sTagAttribute_NbChild = "nb-child";
    static constexpr const char* sTagAttribute_ConnectForSave = "connect-on-toolbar-for-save";
    static constexpr const char* sSignal_ChildrenState_Changed = "Children_State_Changed";
    static constexpr const char* sSignal_CurrentGroupChanged_PresetName = "CurrentGroupChanged_PresetName";
    static constexpr const char* sSignal_CurrentGroupChanged_Id = "CurrentGroupChanged_Id";
    static constexpr const char* sSlot_PresetChanged = "presetchanged";
    static constexpr const char* sSlot_EditPreviousGroup = "EditPreviousGroup";
    static constexpr const char* sSlot_EditNextGroup = "EditNextGroup";
    static constexpr const char* sToolbarName = "ToolbarPreset";
    static constexpr const char* sSavePanelSuffix = "_SMLC";
    // Children of part D (counted from 1): prefix + D.
    static constexpr const char* sChild_OnOff = "PresetMultiLoader_Button_Single";
    static constexpr const char* sChild_Previous = "PresetMultiLoader_Button_previous";
    static constexpr const char* sChild_Next = "PresetMultiLoader_Button_next";
    static constexpr const char* sChild_Save = "PresetMultiLoader_Button_save";
    static constexpr const char* sChild_Group = "PresetMultiLoader_SC_Group";
    static constexpr const char* sChild_Loader = "PresetMultiLoader_Preset_Single";

    // One part slot.
    struct SSingleComponent
    {
        int mIndex = -1;
        Button* mNext = nullptr;
        Button* mPrevious = nullptr;
        Button* mSave = nullptr;
        Button* mOnOff = nullptr;
        PresetLoaderComponent* mLoader = nullptr;
        PresetDataId mPreset;
        SmartComponent* mGroupLabel = nullptr;
        int mGroupId = -1;
    };

    // Shows the group menu at the label, as the bar shows its export menu.
    using MenuRunner = VelmaraToolbarPreset::MenuRunner;

    // "nb-child" is required (an expression over the layout constants); CException otherwise.
    static std::unique_ptr<PresetMultiLoaderComponent> Create(XmlNode const& element, std::string const& name,
                                                              IPresetManager& manager, SShared const& shared);

    PresetMultiLoaderComponent(std::string const& name, IPresetManager& manager, int parts,
                               VelmaraToolbarPreset* toolbar);
    ~PresetMultiLoaderComponent() override;

    void onSmartComponentClicked(SmartComponent* component, juce::MouseEvent const& event) override;
    void PresetManagerChanged() override;
    void PresetCurrentChanged() override;
    void PresetModified(PresetDataId const& id) override;
    // Binds the slots' children; CException for a missing loader or a failed connection.
    void UpdateAfterChildrenLoading() override;
    void InitAfterAllGUILoaded() override;

    // A loader of a slot has a new choice: applied to the slot's whole group.
    void OnPresetChanged(std::string const& loaderName);
    // Makes the next (direction >= 1) or previous group that is on the current one.
    void EditNextGroup(int direction);
    // Entry g: a copy of the first slot of group g; a group no slot uses stays free (group -1).
    std::vector<SSingleComponent> GetGroupList() const;
    void InitGroupId();
    void SendChildrenStateChanged();
    // The current preset's parts take the slots' presets; the preset is marked modified.
    void UpdateCurrentPresetMulti();

    std::vector<SSingleComponent> const& GetSlots() const { return mSlots; }
    int GetCurrentGroup() const { return mCurrentGroup; }
    int GetPartCount() const { return mPartCount; }
    SaveMultiLoaderComponent& GetSavePanel() const { return *mSavePanel; }
    VelmaraToolbarPreset* GetToolbar() const;
    void SetMenuRunner(MenuRunner runner) { mMenuRunner = std::move(runner); }

private:
    SSingleComponent* FindSlot(SmartComponent* component);
    void ShowGroupMenu(SSingleComponent& slot);
    void SaveSlot(SSingleComponent& slot);
    void Step(SSingleComponent& slot, bool next);
    void EmitCurrentGroupName(SSingleComponent const& slot);

    IPresetManager& mManager;
    juce::Component::SafePointer<juce::Component> mToolbar;
    std::vector<SSingleComponent> mSlots;
    int mPartCount = 0;
    int mCurrentGroup = -1;
    std::unique_ptr<SaveMultiLoaderComponent> mSavePanel;
    MenuRunner mMenuRunner;
    boost::signals2::signal<void(int, int)> mChildrenStateChanged;
    boost::signals2::signal<void(std::string const&)> mCurrentGroupName;
    boost::signals2::signal<void(std::string const&)> mCurrentGroupId;
};

// Enters "presetmultiloader" into the layout's element registry.
void RegisterPresetMultiLoaderElements(ElementRegistry& registry);
}  // namespace Velmara::JuceVelmaraLib::DeclarativeUI
