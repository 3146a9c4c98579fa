/*
 * SetupPreSave builds mRows from the owner's group list, and everything after it works on those
 * rows. A row change reaches onStateChanged, which may ask about overwriting, rechecks the lit
 * rows and sets the dialog's Ok button; PostSave then writes the singles. mRows and mLedWasOn run
 * in parallel with one entry per group, and a null component marks a group with nothing to save.
 * SetupPreSave has to come first because it also takes over the length limit used by the name
 * checks.
 */
#include "Preset/SaveMultiLoaderComponent.h"

#include "ExceptionGuard.h"
#include "Log.h"
#include "Preset/ChangeNameComponent.h"
#include "Preset/PresetMultiLoaderComponent.h"
#include "dialogs/NameCheck.h"
#include "dialogs/OkCancelDialog.h"

namespace Velmara::JuceVelmaraLib::DeclarativeUI
{
namespace
{
constexpr const char* kGui = "gui";
constexpr const char* kPreset = "preset";

int RunModal(VelmaraDialog& dialog)
{
    return dialog.ShowDialogModalAndClose();
}

// CheckActiveRows writes the comment on each change, so an unchanged text returns before any
// repaint or layout.
void SetComment(ChangeNameComponent& row, std::string const& text)
{
    if (row.mComment.mText == text)
        return;
    row.mComment.mText = text;
    row.mComment.repaint();
    row.resized();
}
}  // namespace

SaveMultiLoaderComponent::SaveMultiLoaderComponent(std::string const& name, PresetMultiLoaderComponent* owner,
                                                   IPresetManager& manager)
    : ISaveCustomComponent(name), mManager(manager), mOwner(owner), mDialogRunner(&RunModal)
{
    // The slot takes the signal's own name, which is why SetupPreSave passes the same constant
    // twice to Connect.
    RegisterSlot<void(std::string const&)>(
        ChangeNameComponent::sSignal_ChangeName_StateChanged, FunctionType::kString, [this](std::string const& row) {
            RunLoggingExceptions(kGui, "slot ChangeName_StateChanged", [&] { onStateChanged(row); });
        });
}

SaveMultiLoaderComponent::~SaveMultiLoaderComponent() = default;

// A limit of zero or less, as when no dialog is attached, falls back to the general preset name
// limit.
int SaveMultiLoaderComponent::EditLength() const
{
    return mEditLength > 0 ? mEditLength : PresetData::kNameMaxLength;
}

void SaveMultiLoaderComponent::SetupPreSave()
{
    // Both vectors are emptied together, so a repeated call starts afresh; the old row components
    // are destroyed here and leave the panel by themselves.
    mRows.clear();
    mLedWasOn.clear();
    mEditLength = mDialog != nullptr ? mDialog->mEditLength : 0;
    const std::vector<PresetMultiLoaderComponent::SSingleComponent> groups =
        mOwner != nullptr ? mOwner->GetGroupList() : std::vector<PresetMultiLoaderComponent::SSingleComponent>();
    for (auto const& entry : groups)
    {
        // The index is range-checked before it is used, so a group without a matching child state
        // counts as unmodified.
        const bool modified = entry.mGroupId != -1 && entry.mIndex >= 0 &&
                              entry.mIndex < static_cast<int>(mManager.mChildStates.size()) &&
                              mManager.mChildStates[static_cast<std::size_t>(entry.mIndex)].mModified;
        if (!modified)
        {
            // The empty entry keeps position i of mRows and mLedWasOn on group i.
            mRows.emplace_back(nullptr, entry.mPreset);
            mLedWasOn.push_back(false);
            continue;
        }
        const std::string name = entry.mPreset.mName;
        // The component name carries the raw group id and the title the id plus one: id 0 gives
        // "Save_0" and "on group 1".
        auto row = std::make_unique<ChangeNameComponent>(
            "Save_" + std::to_string(entry.mGroupId), name, mManager.mPresetList.GetNewPresetName(name),
            "Save Preset " + name + " on group " + std::to_string(entry.mGroupId + 1) + " as...", EditLength());
        if (!SignalConnector(row.get(), this)
                 .Connect(ChangeNameComponent::sSignal_ChangeName_StateChanged,
                          ChangeNameComponent::sSignal_ChangeName_StateChanged))
            VLOG_ERROR(kGui, "Cannot connect the name row ", row->GetNameString(), " to the save panel");
        addAndMakeVisible(*row);
        mRows.emplace_back(std::move(row), entry.mPreset);
        // A new row is recorded as lit, so the first time its LED goes off the confirmation is
        // shown.
        mLedWasOn.push_back(true);
    }
    resized();
}

ChangeNameComponent* SaveMultiLoaderComponent::FindRow(std::string const& name) const
{
    for (auto const& row : mRows)
        if (row.first != nullptr && row.first->GetNameString() == name)
            return row.first.get();
    return nullptr;
}

// The first failing test supplies the message: typed text, then the library, then the other lit
// rows. The row itself is skipped by address, otherwise its own name would count as taken.
std::string SaveMultiLoaderComponent::NameError(ChangeNameComponent const& row, std::string const& name) const
{
    std::string error = TypedNameError(name, EditLength());
    if (!error.empty())
        return error;
    if (mManager.mPresetList.Find(name))
        return SaveMultiTexts::kNameInUse;
    // Two rows saving under one name would write the second part over the first.
    for (auto const& other : mRows)
        if (other.first != nullptr && other.first.get() != &row && other.first->IsLedOn() &&
            other.first->GetNewName() == name)
            return SaveMultiTexts::kNameInUse;
    return std::string();
}

// The loop does not stop at the first error, so each lit row gets a fresh comment. Unlit rows are
// left alone, which preserves the overwrite warning written by ConfirmOverwrite.
bool SaveMultiLoaderComponent::CheckActiveRows()
{
    bool passed = true;
    for (auto const& entry : mRows)
    {
        ChangeNameComponent* row = entry.first.get();
        if (row == nullptr || !row->IsLedOn())
            continue;
        const std::string error = NameError(*row, row->GetNewName());
        SetComment(*row, error);
        passed = passed && error.empty();
    }
    return passed;
}

void SaveMultiLoaderComponent::onStateChanged(std::string const& name)
{
    // The confirmation can run a modal loop in which this panel is deleted, so the pointer is
    // tested before members are touched again.
    juce::Component::SafePointer<SaveMultiLoaderComponent> self(this);
    for (std::size_t i = 0; i < mRows.size(); ++i)
    {
        ChangeNameComponent* row = mRows[i].first.get();
        if (row == nullptr || row->GetNameString() != name)
            continue;
        VLOG_NOTICE(kGui, "Change on component ", name, " , State : ", row->IsLedOn() ? 1 : 0);
        if (row->IsLedOn())
            mLedWasOn[i] = true;
        else if (mLedWasOn[i])
        {
            // Asked once when the LED goes off, not again for the reset of its text.
            mLedWasOn[i] = false;
            ConfirmOverwrite(*row);
            if (!self)
                return;
        }
        break;
    }
    // All lit rows are checked, not just the changed one, because a new name or LED state can
    // create or remove a clash with another row.
    const bool passed = CheckActiveRows();
    if (mDialog != nullptr)
        mDialog->SetEnableButtonOk(passed);
    resized();
}

void SaveMultiLoaderComponent::ConfirmOverwrite(ChangeNameComponent& row)
{
    std::string list;
    mManager.mPresetList.GetMultiContainingASingle(row.mPresentName, list);
    const std::string text = "By unselecting this,\nYou will overwrite the preset " + row.mPresentName +
                             " which is used in the following presets : \n" + list +
                             "\nThis operation can not be reverted.";
    OkCancelDialog dialog(SaveMultiTexts::kOverwriteTitle, juce::String::fromUTF8(text.c_str()),
                          &VelmaraDialog::DoNothing);
    // The row may also disappear while the dialog is open, for example if the rows are rebuilt.
    juce::Component::SafePointer<ChangeNameComponent> alive(&row);
    // Without a runner the answer is cancel, so an overwrite is never accepted unasked.
    const int result = mDialogRunner ? mDialogRunner(dialog) : OkCancelDialog::kCancelIndex;
    if (!alive)
        return;
    if (result == OkCancelDialog::kOkIndex)
    {
        SetComment(row, SaveMultiTexts::kOverwriteConfirmed + row.mPresentName);
        return;
    }
    VLOG_INFO(kPreset, "save action canceled by the user to not overwrite another preset ", row.mPresentName);
    SetComment(row, std::string());
    // The flag returns to lit before SetActive, so the next switch-off asks again even if
    // SetActive raises no signal.
    for (std::size_t i = 0; i < mRows.size(); ++i)
        if (mRows[i].first.get() == &row)
            mLedWasOn[i] = true;
    row.SetActive();
}

// Stacks the rows and fits the panel's height to them: rows of one and two lines get heights 30
// and 60, and the panel becomes 90 high. setSize calls resized again when the size changes, and
// mInLayout stops that recursion.
void SaveMultiLoaderComponent::resized()
{
    if (mInLayout)
        return;
    mInLayout = true;
    int y = 0;
    for (auto const& entry : mRows)
        if (ChangeNameComponent* row = entry.first.get())
        {
            const int height = kLineHeight * row->GetNbLinesDisplayed();
            row->setBounds(0, y, getWidth(), height);
            y += height;
        }
    setSize(getWidth(), y);
    mInLayout = false;
    if (mDialog != nullptr)
        mDialog->resized();
}

// Each row's single is extracted and written once, at the first child bearing its present name;
// later children of that name are only redirected. With children A, B, A and row A saved as C, one
// file is written and the children become C, B, C.
void SaveMultiLoaderComponent::PostSave(PresetData& data)
{
    // Held by value, so the saves in the loop cannot change which preset the parts are extracted
    // from.
    const PresetDataId current = mManager.mCurrentState.mData.mId;
    for (auto const& entry : mRows)
    {
        ChangeNameComponent const* row = entry.first.get();
        if (row == nullptr)
            continue;
        const std::string present = row->mPresentName;
        const std::string name = row->IsLedOn() ? row->GetNewName() : present;
        if (row->IsLedOn())
        {
            // The dialog's own fields can enable Ok again: a refused name is never written.
            const std::string error = NameError(*row, name);
            if (!error.empty())
            {
                VLOG_ERROR(kPreset, "part preset ", present, " not saved as ", name, " : ", error);
                continue;
            }
        }
        bool written = false;
        for (std::size_t i = 0; i < data.mChildren.size(); ++i)
        {
            PresetDataId& child = data.mChildren[i];
            if (child.mName != present)
                continue;
            if (!written)
            {
                PresetData single = mManager.GetSingleFromOneChild(current, static_cast<int>(i));
                single.mId.mName = name;
                single.mId.mBank = data.mId.mBank;
                // The file is written before any child is redirected, so a failed save leaves this
                // row's children as they were, and the next row is still handled.
                if (!mManager.SavePresetFileAndUpdatePresetList(single))
                {
                    // The parts keep their former single.
                    VLOG_ERROR(kPreset, "could not save the part preset ", single.mId.ToString());
                    break;
                }
                written = true;
            }
            child.mBank = data.mId.mBank;
            child.mName = name;
        }
    }
}
}  // namespace Velmara::JuceVelmaraLib::DeclarativeUI
