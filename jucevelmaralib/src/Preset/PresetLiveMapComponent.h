#pragma once
// The live map ("presetlivemap"): a set list for playing live. A fixed number of rows spread
// over item lists, each row a preset loader, a row number and a mode label; one row is active
// (clicked, chosen by the list's keys, or stepped with the previous and next buttons) and,
// with "load-on-active", its preset is loaded. Rows and the active row are kept in
// "plugin.preflivemap.xml" in the plug-in's "tmp" folder, read after the build and written when
// the element is destroyed. Message thread only.

#include "DeclarativeUI/SmartComponent.h"
#include "Preset/IPresetManager.h"

#include <memory>
#include <string>
#include <vector>

namespace Velmara::JuceVelmaraLib::DeclarativeUI
{
class Button;
class PresetLoaderComponent;
class SCList;

class PresetLiveMapComponent : public SmartComponent, public IPresetManager::IListener
{
public:
    static constexpr const char* sTagNode = "presetlivemap";
    static constexpr const char* sTagAttribute_NbComps = "nb-comp";
    static constexpr const char* sTagAttribute_NbItems = "nb-items";
    static constexpr const char* sTagAttribute_LoadOnActive = "load-on-active";
    static constexpr const char* sSlot_PresetChanged = "presetchanged";
    static constexpr const char* sSlot_PreviousLiveMap = "PreviousLiveMap";
    static constexpr const char* sSlot_NextLiveMap = "NextLiveMap";
    static constexpr const char* kLivemapPrefFile = "/tmp/plugin.preflivemap.xml";

    struct SItem
    {
        int mIndex = 0;
        SCList* mList = nullptr;
        int mRowInList = 0;
        Button* mRowButton = nullptr;
        PresetLoaderComponent* mLoader = nullptr;
        SmartComponent* mModeLabel = nullptr;
        SmartComponent* mNumberLabel = nullptr;
    };

    // "nb-items" is required (an expression over the layout constants); CException otherwise.
    static std::unique_ptr<PresetLiveMapComponent> Create(XmlNode const& element, std::string const& name,
                                                          IPresetManager& manager, SShared const& shared);

    PresetLiveMapComponent(std::string const& name, IPresetManager& manager, int lists, int rows, bool loadOnActive);
    // Writes the file (errors logged), then leaves the manager's listeners.
    ~PresetLiveMapComponent() override;

    void PresetManagerChanged() override;
    void PresetCurrentChanged() override {}
    void PresetModified(PresetDataId const&) override {}
    // Builds the rows (CException on a bad layout), then reads the file.
    void UpdateAfterChildrenLoading() override;

    bool SaveToFile(std::string const& path) const;
    bool LoadFromFile(std::string const& path);
    void UpdateGUI(int index);

    void OnLastActiveRowChanged(std::string const& list, int rowInList);
    void OnItemClean(std::string const& list, int rowInList);
    void OnPresetChanged(std::string const& loader);
    void OnPresetOpenPopup(std::string const& loader);
    void OnPrevious();
    void OnNext();

    std::vector<SItem> const& GetRows() const { return mRows; }
    int GetCurrentIndex() const { return mCurrentIndex; }
    bool IsLoadOnActive() const { return mLoadOnActive; }
    int GetListCount() const { return mListCount; }
    // The file's path; empty without a resources folder (the rows then stay in memory).
    std::string const& GetFilePath() const { return mFilePath; }
    // "<folder of the resources folder>/tmp/plugin.preflivemap.xml"; empty without one.
    static std::string FilePathFor(std::string const& resourcesFolder);

private:
    SItem* FindRow(std::string const& list, int rowInList);
    void ActivateRow(int index);

    IPresetManager& mManager;
    bool mLoadOnActive = false;
    int mListCount = 1;
    int mRowCount = 0;
    std::vector<SItem> mRows;
    int mCurrentIndex = 0;
    Button* mPrevious = nullptr;
    Button* mNext = nullptr;
    std::string mFilePath;
};
}  // namespace Velmara::JuceVelmaraLib::DeclarativeUI
