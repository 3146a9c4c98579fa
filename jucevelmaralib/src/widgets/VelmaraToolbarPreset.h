#pragma once
// The preset bar ("toolbar_preset"): bank, type and preset choosers over the preset library,
// previous and next, loading, the texts it shows and the signals that announce the current
// preset. Its buttons come from the layout. Message thread only.

#include "DeclarativeUI/SmartComponent.h"
#include "Preset/IPresetManager.h"
#include "Preset/PresetPopupMenu.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <boost/signals2.hpp>

#include <memory>
#include <string>
#include <vector>

namespace Velmara::JuceVelmaraLib::DeclarativeUI
{
class Button;
class ElementRegistry;

class VelmaraToolbarPreset : public SmartComponent,
                             public ISmartComponentListener,
                             public IPresetManager::IListener,
                             public juce::Timer
{
public:
    static constexpr const char* sTagNode = "toolbar_preset";
    static constexpr const char* sTagAttribute_ExportExtension = "extension";
    static constexpr const char* sTagAttribute_ImportExtension = "extension-import";
    static constexpr const char* sTagAttribute_AllBanksTypes = "all-banks-types";
    static constexpr const char* sTagAttribute_EnableDelete = "enable-delete";
    static constexpr const char* sSignal_LoadPreset = "LoadPreset";
    static constexpr const char* sSignal_LoadPresetMulti = "LoadPresetMulti";
    static constexpr const char* sSignal_ChangeCurrentPresetName = "ChangeCurrentPresetName";
    static constexpr const char* sSignal_ChangeCurrentPresetMultiName = "ChangeCurrentPresetMultiName";
    static constexpr const char* sSlot_GetNextPreset = "GetNext";
    static constexpr const char* sSlot_GetPreviousPreset = "GetPrevious";

    static constexpr const char* sChild_Bank = "Toolbar_Preset_Bank";
    static constexpr const char* sChild_Type = "Toolbar_Preset_Type";
    static constexpr const char* sChild_Preset = "Toolbar_Preset_Preset";
    static constexpr const char* sChild_New = "Toolbar_Preset_New";
    static constexpr const char* sChild_Save = "Toolbar_Preset_Save";
    static constexpr const char* sChild_SaveAs = "Toolbar_Preset_SaveAs";
    static constexpr const char* sChild_Import = "Toolbar_Preset_Import";
    static constexpr const char* sChild_Export = "Toolbar_Preset_Export";
    static constexpr const char* sChild_Previous = "Toolbar_Preset_Previous";
    static constexpr const char* sChild_Next = "Toolbar_Preset_Next";

    // The delay between a previous/next step and the load of its selection.
    static constexpr int kLoadDelayMs = 150;

    // Reads the element (then its style); throws CException for a bad boolean.
    static std::unique_ptr<VelmaraToolbarPreset> Create(XmlNode const& element, std::string const& name,
                                                        SShared const& shared, IPresetManager& manager);

    VelmaraToolbarPreset(std::string const& name, IPresetManager& manager, std::string const& extension,
                         std::vector<std::string> const& importExtensions, bool allBanksTypes, bool enableDelete);
    ~VelmaraToolbarPreset() override;

    void enablementChanged() override;
    void UpdateAfterChildrenLoading() override;
    void InitAfterAllGUILoaded() override;

    void onSmartComponentClicked(SmartComponent* component, juce::MouseEvent const& event) override;
    void PresetManagerChanged() override;
    void PresetCurrentChanged() override;
    void PresetModified(PresetDataId const& id) override;
    void timerCallback() override;

    void LoadPreset();
    void LoadNext(double value);
    void LoadPrevious(double value);
    void TrigSignalsForPresetLoad();
    void TrigSignalsForPresetNameChanged();
    bool IsMandatoryButtonsDefined() const;

    // The current preset's name followed by its modified mark.
    std::string GetShownName() const;
    bool IsCurrentMulti() const;

    std::string const& GetExportExtension() const { return mExportExtension; }
    std::vector<std::string> const& GetImportExtensions() const { return mImportExtensions; }

    PresetPopupMenu mPresetsPopupMenu;
    const PresetData::Mode mModeFilter = PresetData::kModeAll;

    Button* mBank = nullptr;
    Button* mType = nullptr;
    Button* mPreset = nullptr;
    Button* mNew = nullptr;
    Button* mSave = nullptr;
    Button* mSaveAs = nullptr;
    Button* mImport = nullptr;
    Button* mExport = nullptr;
    Button* mPrevious = nullptr;
    Button* mNext = nullptr;

private:
    std::vector<Button*> PresentButtons() const;
    void LogMissingButtons(int line) const;
    void SetButtonText(Button& button, std::string const& text);
    // A positive menu result loads the selection; a negative one is a deletion request.
    void ActOnMenuResult(int result);
    void Step(bool next, double value);

    IPresetManager& mManager;
    std::string mExportExtension;
    std::vector<std::string> mImportExtensions;

    boost::signals2::signal<void()> mLoadPresetSignal;
    boost::signals2::signal<void()> mLoadPresetMultiSignal;
    boost::signals2::signal<void(std::string const&)> mChangeNameSignal;
    boost::signals2::signal<void(std::string const&)> mChangeMultiNameSignal;
};

// Enters "toolbar_preset" into the layout's element registry.
void RegisterPresetElements(ElementRegistry& registry);
}  // namespace Velmara::JuceVelmaraLib::DeclarativeUI
