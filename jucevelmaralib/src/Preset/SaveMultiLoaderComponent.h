#pragma once
// The multi-part save panel: the part the preset bar's save dialog shows for a multi-linked
// preset. One name row per group whose single preset was modified: LED on saves that part as
// a new single under the typed name, LED off overwrites its single (after a confirmation).
// PostSave writes those singles and points the saved preset's parts at them. Message thread
// only.

#include "Preset/IPresetManager.h"
#include "Preset/ISaveCustomComponent.h"
#include "widgets/VelmaraToolbarPreset.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Velmara::JuceVelmaraLib::DeclarativeUI
{
class ChangeNameComponent;
class PresetMultiLoaderComponent;

namespace SaveMultiTexts
{
inline constexpr const char* kNameInUse = "This file already exist, provide another name !";
inline constexpr const char* kOverwriteTitle = "Overwriting on other presets";
inline constexpr const char* kOverwriteConfirmed = "WARNING : Save will overwrite preset ";
}  // namespace SaveMultiTexts

class SaveMultiLoaderComponent : public ISaveCustomComponent
{
public:
    // Runs the overwrite confirmation as the bar runs its dialogs.
    using DialogRunner = VelmaraToolbarPreset::DialogRunner;
    using Row = std::pair<std::unique_ptr<ChangeNameComponent>, PresetDataId>;

    // The height of one line of a row.
    static constexpr int kLineHeight = 30;

    SaveMultiLoaderComponent(std::string const& name, PresetMultiLoaderComponent* owner, IPresetManager& manager);
    ~SaveMultiLoaderComponent() override;

    void SetupPreSave() override;
    void PostSave(PresetData& data) override;
    void resized() override;

    // Checks the rows after a change of the row `name` (slot "ChangeName_StateChanged").
    void onStateChanged(std::string const& name);

    // The message refusing `name` as the new name of `row`, "" when it may be used.
    std::string NameError(ChangeNameComponent const& row, std::string const& name) const;

    void SetDialogRunner(DialogRunner runner) { mDialogRunner = std::move(runner); }
    std::vector<Row> const& GetRows() const { return mRows; }
    // The row of that component name; null when there is none.
    ChangeNameComponent* FindRow(std::string const& name) const;

private:
    // The overwrite confirmation for a row whose LED went off.
    void ConfirmOverwrite(ChangeNameComponent& row);
    // Writes every LED-on row's check into its comment; whether all passed.
    bool CheckActiveRows();
    int EditLength() const;

    IPresetManager& mManager;
    PresetMultiLoaderComponent* mOwner;
    std::vector<Row> mRows;
    std::vector<bool> mLedWasOn;  // per row, the LED state last seen
    int mEditLength = 0;
    DialogRunner mDialogRunner;
    bool mInLayout = false;
};
}  // namespace Velmara::JuceVelmaraLib::DeclarativeUI
