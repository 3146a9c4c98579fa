#include "VelmaraToolbarPreset.h"

#include "Preset/ISaveCustomComponent.h"
#include "Preset/PresetFolder.h"
#include "dialogs/DialogTexts.h"
#include "dialogs/OkCancelDialog.h"
#include "widgets/Button.h"
#include "widgets/ButtonControlled.h"
#include "DeclarativeUI/ElementRegistry.h"
#include "DeclarativeUI/SShared.h"
#include "DeclarativeUI/Signals.h"
#include "DeclarativeUI/UIBuilderUtils.h"
#include "Exception.h"
#include "ExceptionGuard.h"
#include "Log.h"
#include "StringUtils.h"

namespace Velmara::JuceVelmaraLib::DeclarativeUI
{
namespace
{
constexpr const char* kPreset = "preset";
constexpr const char* kGuiCategory = "gui";
constexpr const char* kSoundDesignLine = "Mode Sound Design active : special authorization to save in place";
constexpr int kDefaultDialogWidth = 500;
constexpr int kDefaultDialogHeight = 200;
constexpr int kDefaultFieldHeight = 30;
constexpr int kDefaultEditLength = 32;
constexpr int kExportCurrentBank = 1;
constexpr int kExportCurrentPreset = 2;

int DefaultDialogRunner(VelmaraDialog& dialog)
{
    return dialog.ShowDialogModalAndClose();
}

std::string DefaultFileChooser(std::string const& title, std::string const& patterns, bool save)
{
    juce::FileChooser chooser(juce::String::fromUTF8(title.c_str()), juce::File(),
                              juce::String::fromUTF8(patterns.c_str()));
    const bool chosen = save ? chooser.browseForFileToSave(true) : chooser.browseForFileToOpen();
    return chosen ? chooser.getResult().getFullPathName().toStdString() : std::string();
}

int DefaultMenuRunner(juce::PopupMenu& menu, juce::Component* at)
{
    return at != nullptr ? menu.showAt(at) : menu.show();
}

// An Ok-cancel question of the bar: default buttons, Ok does nothing but close.
std::unique_ptr<OkCancelDialog> Question(std::string const& title, std::string const& text, int width, int height,
                                         int textHeight)
{
    auto dialog = std::make_unique<OkCancelDialog>(title, juce::String::fromUTF8(text.c_str()),
                                                   &VelmaraDialog::DoNothing);
    dialog->setSize(width, height);
    dialog->SetLabelDescription(juce::String::fromUTF8(text.c_str()), textHeight);
    return dialog;
}
}  // namespace

std::unique_ptr<VelmaraToolbarPreset> VelmaraToolbarPreset::Create(XmlNode const& element, std::string const& name,
                                                                   SShared const& shared, IPresetManager& manager)
{
    XmlNode const* style =
        GetStyleNode(element.first_attribute(sTagAttribute_PredefinedStyle), shared.mPredefinedStyles);
    auto find = [&](const char* attribute) { return GetFirstAttribute(attribute, &element, style); };
    const std::string tag(element.name(), element.name_size());

    const std::string extension = AttributeText(find(sTagAttribute_ExportExtension));
    std::vector<std::string> importExtensions;
    if (XmlAttribute const* imports = find(sTagAttribute_ImportExtension))
    {
        std::vector<std::string> pieces;
        stlutils::tokenize(AttributeText(imports), pieces, ",");
        for (auto& piece : pieces)
            if (!piece.empty())
                importExtensions.push_back(std::move(piece));
    }
    else
        importExtensions.push_back(extension);
    XmlAttribute const* allBanksTypes = find(sTagAttribute_AllBanksTypes);
    XmlAttribute const* enableDelete = find(sTagAttribute_EnableDelete);
    return std::make_unique<VelmaraToolbarPreset>(name, manager, extension, importExtensions,
                                                  allBanksTypes ? ReadBool(allBanksTypes, tag) : false,
                                                  enableDelete ? ReadBool(enableDelete, tag) : true);
}

VelmaraToolbarPreset::VelmaraToolbarPreset(std::string const& name, IPresetManager& manager,
                                           std::string const& extension,
                                           std::vector<std::string> const& importExtensions, bool allBanksTypes,
                                           bool enableDelete)
    : SmartComponent(name),
      ISmartComponentListener(name + "_Listener"),
      mPresetsPopupMenu(enableDelete),
      mManager(manager),
      mExportExtension(extension),
      mImportExtensions(importExtensions),
      mDialogRunner(&DefaultDialogRunner),
      mFileChooser(&DefaultFileChooser),
      mMenuRunner(&DefaultMenuRunner)
{
    mAddSaveDialogFields = [this](OkCancelDialog& dialog, bool isNew, PresetData const& data) {
        AddSaveDialogFields(dialog, isNew, data);
    };
    mParseSaveDialogFields = [this](OkCancelDialog& dialog, PresetData& data) { ParseSaveDialogFields(dialog, data); };
    mPresetsPopupMenu.mAllBanks = allBanksTypes;
    mPresetsPopupMenu.mAllTypes = allBanksTypes;
    RegisterSignal<void()>(sSignal_LoadPreset, FunctionType::kVoid, &mLoadPresetSignal);
    RegisterSignal<void()>(sSignal_LoadPresetMulti, FunctionType::kVoid, &mLoadPresetMultiSignal);
    RegisterSignal<void(std::string const&)>(sSignal_ChangeCurrentPresetName, FunctionType::kString,
                                             &mChangeNameSignal);
    RegisterSignal<void(std::string const&)>(sSignal_ChangeCurrentPresetMultiName, FunctionType::kString,
                                             &mChangeMultiNameSignal);
    RegisterSlot<void(double)>(sSlot_GetNextPreset, FunctionType::kDouble, [this](double value) {
        RunLoggingExceptions(kGuiCategory, "slot GetNext", [&] { LoadNext(value); });
    });
    RegisterSlot<void(double)>(sSlot_GetPreviousPreset, FunctionType::kDouble, [this](double value) {
        RunLoggingExceptions(kGuiCategory, "slot GetPrevious", [&] { LoadPrevious(value); });
    });
    mManager.mListeners.insert(this);
}

VelmaraToolbarPreset::~VelmaraToolbarPreset()
{
    stopTimer();
    if (IsMandatoryButtonsDefined())
    {
        for (Button* button : PresentButtons())
            button->RemoveListener(this);
    }
    else
        LogMissingButtons(__LINE__);
    mManager.mListeners.erase(this);
}

std::vector<Button*> VelmaraToolbarPreset::PresentButtons() const
{
    std::vector<Button*> buttons;
    for (Button* button : {mBank, mType, mPreset, mNew, mSave, mSaveAs, mImport, mExport, mPrevious, mNext})
        if (button != nullptr)
            buttons.push_back(button);
    return buttons;
}

bool VelmaraToolbarPreset::IsMandatoryButtonsDefined() const
{
    return mBank && mType && mPreset && mSave && mSaveAs && mImport && mExport && mPrevious && mNext;
}

void VelmaraToolbarPreset::LogMissingButtons(int line) const
{
    VLOG_ERROR("internal", "null ptr error ", __FILE__, ":", line, " [ ", "IsMandatoryButtonsDefined", " ] ");
}

void VelmaraToolbarPreset::UpdateAfterChildrenLoading()
{
    auto button = [this](const char* name) { return dynamic_cast<Button*>(GetChild(name, false)); };
    mBank = button(sChild_Bank);
    mType = button(sChild_Type);
    mPreset = button(sChild_Preset);
    mNew = button(sChild_New);
    mSave = button(sChild_Save);
    mSaveAs = button(sChild_SaveAs);
    mImport = button(sChild_Import);
    mExport = button(sChild_Export);
    mPrevious = button(sChild_Previous);
    mNext = button(sChild_Next);
    // A template only: its size, padding, field height and edit length shape the save dialog.
    mSaveDialogTemplate = dynamic_cast<VelmaraDialog*>(GetChild(sChild_SaveDialog, false));
    if (mSaveDialogTemplate != nullptr)
        mSaveDialogTemplate->setVisible(false);
    if (!IsMandatoryButtonsDefined())
    {
        LogMissingButtons(__LINE__);
        return;
    }
    // Parameter buttons tell host and MIDI changes through "ParameterValueChanged"; a press
    // steps, the release (0) does not.
    const bool nextControlled = dynamic_cast<ButtonControlled*>(mNext) != nullptr;
    const bool previousControlled = dynamic_cast<ButtonControlled*>(mPrevious) != nullptr;
    if (nextControlled && previousControlled)
    {
        const std::pair<SmartComponent*, std::pair<const char*, const char*>> links[] = {
            {mNext, {" from ButtonControlled Next to slot ", sSlot_GetNextPreset}},
            {mPrevious, {" from ButtonControlled Previous to slot ", sSlot_GetPreviousPreset}}};
        for (const auto& [source, text] : links)
            if (!SignalConnector(source, this).Connect(sSignal_ParameterValueChanged, text.second))
                THROW_CEXCEPTION(std::string("Cannot connect signal ") + sSignal_ParameterValueChanged + text.first +
                                 text.second + " from VelmaraToolbarPreset");
    }
    for (Button* present : PresentButtons())
        present->AddListener(this);
    if (mManager.IsSoundDesignModeActive())
    {
        mSave->mTextColour = juce::Colours::red;
        SetButtonText(*mSave, "SD");
    }
}

void VelmaraToolbarPreset::InitAfterAllGUILoaded()
{
    RunLoggingExceptions(kGuiCategory, "preset bar initialisation", [&] { PresetManagerChanged(); });
}

void VelmaraToolbarPreset::enablementChanged()
{
    if (!IsMandatoryButtonsDefined())
    {
        LogMissingButtons(__LINE__);
        return;
    }
    for (Button* button : PresentButtons())
        button->setEnabled(isEnabled());
    repaint();
}

void VelmaraToolbarPreset::SetButtonText(Button& button, std::string const& text)
{
    button.mText = text;
    button.repaint();
}

std::string VelmaraToolbarPreset::GetShownName() const
{
    return mManager.mCurrentState.mData.mId.mName + mManager.GetModifiedText();
}

bool VelmaraToolbarPreset::IsCurrentMulti() const
{
    return mManager.mCurrentState.mData.mMode != PresetData::kModeSingle;
}

void VelmaraToolbarPreset::PresetManagerChanged()
{
    RunLoggingExceptions(kGuiCategory, "preset bar library change", [&] {
        enablementChanged();
        mPresetsPopupMenu.PresetManagerChanged(mManager.mPresetList.FilterMode(mModeFilter),
                                               mManager.mCurrentState.mData.mId);
        PresetCurrentChanged();
        TrigSignalsForPresetLoad();
    });
}

void VelmaraToolbarPreset::PresetCurrentChanged()
{
    RunLoggingExceptions(kGuiCategory, "preset bar current change", [&] {
        PresetDataId const& current = mManager.mCurrentState.mData.mId;
        if (IsMandatoryButtonsDefined())
        {
            SetButtonText(*mBank, mPresetsPopupMenu.mAllBanks ? PresetPopupMenu::kAllBanks : current.mBank);
            SetButtonText(*mType, mPresetsPopupMenu.mAllTypes ? PresetPopupMenu::kAllTypes : current.mType);
            SetButtonText(*mPreset, GetShownName());
        }
        else
            LogMissingButtons(__LINE__);
        mPresetsPopupMenu.PresetCurrentChanged(current);
        setEnabled(true);
        repaint();
    });
}

void VelmaraToolbarPreset::PresetModified(PresetDataId const& id)
{
    RunLoggingExceptions(kGuiCategory, "preset bar modified mark", [&] {
        if (id == mManager.mCurrentState.mData.mId)
        {
            if (mPreset != nullptr)
                SetButtonText(*mPreset, id.mName + mManager.GetModifiedText());
            else
                LogMissingButtons(__LINE__);
            TrigSignalsForPresetNameChanged();
        }
        repaint();
    });
}

void VelmaraToolbarPreset::TrigSignalsForPresetLoad()
{
    if (IsCurrentMulti())
        mLoadPresetMultiSignal();
    else
        mLoadPresetSignal();
    TrigSignalsForPresetNameChanged();
}

void VelmaraToolbarPreset::TrigSignalsForPresetNameChanged()
{
    if (IsCurrentMulti())
        mChangeMultiNameSignal(GetShownName());
    else
        mChangeNameSignal(GetShownName());
}

void VelmaraToolbarPreset::onSmartComponentClicked(SmartComponent* component, juce::MouseEvent const&)
{
    RunLoggingExceptions(kGuiCategory, "preset bar click", [&] {
        if (component == nullptr)
            return;
        if (component == mSave || component == mSaveAs)
            Save(component == mSaveAs);
        else if (component == mNew)
            New();
        else if (component == mImport)
            Import();
        else if (component == mExport)
            Export();
        else if (component == mNext)
            LoadNext(1.0);
        else if (component == mPrevious)
            LoadPrevious(1.0);
        else if (component == mBank)
            ActOnMenuResult(mPresetsPopupMenu.ShowBank());
        else if (component == mType)
            ActOnMenuResult(mPresetsPopupMenu.ShowType());
        else if (component == mPreset)
            ActOnMenuResult(mPresetsPopupMenu.ShowPreset());
    });
}

void VelmaraToolbarPreset::ActOnMenuResult(int result)
{
    if (result > 0)
        LoadPreset();
    else if (result < 0)
    {
        auto dialog = Question("Delete",
                               "Are you sure you want to delete presets ?\nThis operation can not be reverted.", 300,
                               90, 60);
        if (RunDialog(*dialog) == OkCancelDialog::kOkIndex)
            Delete(result);
        else
            VLOG_INFO(kPreset, "delete action canceled by the user");
    }
}

int VelmaraToolbarPreset::RunDialog(VelmaraDialog& dialog)
{
    return mDialogRunner ? mDialogRunner(dialog) : 0;
}

// --- Save, Save As, New ---

void VelmaraToolbarPreset::Save(bool saveAs)
{
    PresetData data = ChoosePresetToSave(mManager.mCurrentState.mData.mId, saveAs);
    data.mChildren = mManager.mCurrentState.mData.mChildren;
    if (data.mId.mName.empty() || data.mId.mBank.empty())
        return;
    if (mSaveCustomComponent != nullptr)
    {
        if (mManager.IsSoundDesignModeActive())
        {
            for (size_t i = 0; i < data.mChildren.size(); ++i)
            {
                if (i >= mManager.mChildStates.size() || !mManager.mChildStates[i].mModified)
                    continue;
                PresetDataId const& child = data.mChildren[i];
                PresetData single = mManager.GetSingleFromOneChild(child, static_cast<int>(i));
                single.mId.mName = child.mName;
                single.mId.mBank = child.mBank;
                single.mId.mType = child.mType;
                single.mId.mIsFactory = child.mIsFactory;
                mManager.SavePresetFileAndUpdatePresetList(single);
            }
        }
        else
            mSaveCustomComponent->PostSave(data);
    }
    if (!mManager.Save(data))
        VLOG_ERROR(kPreset, "could not save preset ... ", data.mId.ToString());
    mManager.RefreshLibraryCache();
}

PresetData VelmaraToolbarPreset::ChoosePresetToSave(PresetDataId const& id, bool forceDialog)
{
    const bool soundDesign = mManager.IsSoundDesignModeActive();
    bool force = forceDialog;
    if (id.mIsFactory)
    {
        if (soundDesign)
            VLOG_NOTICE(kPreset, kSoundDesignLine);
        else
        {
            VLOG_NOTICE(kPreset, "can t save factory preset, use save as instead");
            force = true;
        }
    }
    if (id.mName.empty() || id.mBank.empty() || id.mType.empty())
    {
        VLOG_NOTICE(kPreset, "can t save preset with no name or bank or type, use save as instead p b t ",
                    id.ToString());
        force = true;
    }
    PresetData data;
    if (!mManager.mPresetList.FindPresetInBank(id.mBank, id.mName, data))
    {
        VLOG_NOTICE(kPreset, "Preset not found ", id.ToString());
        data = PresetData();
    }
    if (data.mMode == PresetData::kModeMultiLinked)
        for (auto const& child : mManager.mChildStates)
        {
            if (soundDesign)
            {
                VLOG_NOTICE(kPreset, kSoundDesignLine);
                break;
            }
            if (child.mModified)
            {
                VLOG_NOTICE(kPreset,
                            "one of the children is modified in a MultiLinked preset, can t save the multi that way ",
                            id.ToString());
                force = true;
                break;
            }
        }
    if (force && !OpenSaveAsDialog(data, false))
        return PresetData();
    return data;
}

bool VelmaraToolbarPreset::OpenSaveAsDialog(PresetData& data, bool isNew)
{
    OkCancelDialog dialog(isNew ? PresetsTexts::kNewPresetDialogTitle : PresetsTexts::kSaveAsDialogTitle,
                          juce::String(), &VelmaraDialog::DoNothing);
    if (VelmaraDialog const* pattern = mSaveDialogTemplate)
    {
        dialog.setSize(pattern->getWidth(), pattern->getHeight());
        dialog.mPaddingW = pattern->mPaddingW;
        dialog.SetLabelDescription(PresetsTexts::kSaveAsDialogText, 30);
        dialog.mEditLength = pattern->mEditLength;
        dialog.resized();
    }
    else
    {
        dialog.setSize(kDefaultDialogWidth, kDefaultDialogHeight);
        dialog.SetLabelDescription(juce::String(), 0);
    }
    if (mAddSaveDialogFields)
        mAddSaveDialogFields(dialog, isNew, data);
    const int result = RunDialog(dialog);
    if (mSaveCustomComponent != nullptr && dialog.GetCustomComponent() == mSaveCustomComponent)
    {
        // The component belongs to its layout: take it back from the dialog before it goes.
        dialog.removeChildComponent(mSaveCustomComponent);
        mSaveCustomComponent->mDialog = nullptr;
    }
    if (result != OkCancelDialog::kOkIndex)
        return false;
    if (mParseSaveDialogFields)
        mParseSaveDialogFields(dialog, data);
    if (mManager.Exist(data))
    {
        auto overwrite = Question("Overwrite existing file ?",
                                  "The preset you chose already exists.\nAre you sure you want to overwrite it ?\n"
                                  "This operation can not be reverted.",
                                  400, 90, 60);
        if (RunDialog(*overwrite) == OkCancelDialog::kOkIndex)
            return true;
        VLOG_INFO(kPreset, "save action canceled by the user to not overwrite another preset ",
                  mManager.mCurrentState.mData.mId.ToString());
        return false;
    }
    if (mManager.mPresetList.FindInFactory(data.mId))
    {
        auto factory = Question("Existing Factory file",
                                "The preset you chose is already a factory preset.\nYou cannot use this bank/name.",
                                400, 90, 50);
        RunDialog(*factory);
        return false;
    }
    return true;
}

void VelmaraToolbarPreset::AddSaveDialogFields(OkCancelDialog& dialog, bool isNew, PresetData const& data)
{
    const std::vector<PresetDataId> ids = mManager.mPresetList.GetListIds();
    const std::set<std::string> banks = GetBanksFromList(ids, true);
    const std::set<std::string> types = GetTypesFromList(ids, true);
    int height = kDefaultFieldHeight;
    int length = kDefaultEditLength;
    if (VelmaraDialog const* pattern = mSaveDialogTemplate)
    {
        height = static_cast<int>(pattern->mCompH);
        length = pattern->mEditLength;
    }
    const std::string name = mManager.mPresetList.GetNewPresetName(isNew ? "New Preset" : data.mId.mName);
    dialog.AddComboBox("bank", "Bank:", banks, data.mId.mIsFactory ? std::string("Default") : data.mId.mBank, height,
                       length);
    dialog.AddComboBox("type", "Type:", types, data.mId.mType, height, length);
    dialog.AddTextEntry("preset", "Name:", name, height, length, &VelmaraDialog::DoNothing);
    if (data.mMode == PresetData::kModeMultiLinked && mSaveCustomComponent != nullptr)
    {
        mSaveCustomComponent->mDialog = &dialog;
        mSaveCustomComponent->SetupPreSave();
        dialog.AddCustomComp(mSaveCustomComponent, [] {});
    }
}

void VelmaraToolbarPreset::ParseSaveDialogFields(OkCancelDialog& dialog, PresetData& data)
{
    data.mId.mName = dialog.GetAttributeValue("preset");
    data.mId.mBank = dialog.GetAttributeValue("bank");
    data.mId.mType = dialog.GetAttributeValue("type");
    VLOG_NOTICE(kPreset, "set in combobox of save as dialog p b t ", data.mId.mName, " ", data.mId.mBank, " ",
                data.mId.mType);
}

void VelmaraToolbarPreset::New()
{
    PresetData data = mManager.mCurrentState.mData;
    data.mId.mName = "New Preset";
    if (OpenSaveAsDialog(data, true))
        mManager.NewPreset(data);
}

// --- deletion ---

bool VelmaraToolbarPreset::Delete(int code)
{
    PresetDataId const current = mManager.mCurrentState.mData.mId;
    switch (code)
    {
    case DeleteCurrentPreset:
    {
        if (mManager.mCurrentState.mData.mMode == PresetData::kModeSingle)
        {
            std::string list;
            const auto multis = mManager.mPresetList.GetMultiContainingASingle(current.mName, list);
            if (!multis.empty())
            {
                auto used = Question("Deleting on other presets",
                                     "You will delete the preset " + current.mName +
                                         " which is used in the following presets : \n" + list +
                                         "\nThis operation can not be reverted.",
                                     400, 200, -1);
                if (RunDialog(*used) != OkCancelDialog::kOkIndex)
                {
                    VLOG_INFO(kPreset, "delete action canceled by the user for preset ", current.ToString());
                    return false;
                }
            }
        }
        VLOG_NOTICE(kPreset, " Delete Preset ", current.ToString());
        mManager.DeletePreset(current.mBank, current.mName);
        return true;
    }
    case DeleteTypeInAllUserBanks:
        VLOG_NOTICE(kPreset, " Delete Type ", current.mType, " in All Banks");
        mManager.DeleteType("", current.mType);
        return true;
    case DeleteTypeInCurrentBank:
        VLOG_NOTICE(kPreset, " Delete Type ", current.mType, " in bank ", current.mBank);
        mManager.DeleteType(current.mBank, current.mType);
        return true;
    case DeleteAllUserBanks:
        // The manager's DeleteBank("") deletes nothing: every user bank goes through its own call.
        VLOG_NOTICE(kPreset, " Delete All Banks");
        mManager.DeleteAllUserBanks();
        return true;
    case DeleteCurrentBank:
        VLOG_NOTICE(kPreset, " Delete Bank ", current.mBank);
        mManager.DeleteBank(current.mBank);
        return true;
    default:
        VLOG_NOTICE(kPreset, " Error Unknown type");
        return false;
    }
}

// --- import and export ---

std::string VelmaraToolbarPreset::ImportPatterns() const
{
    std::string patterns;
    for (auto const& extension : mImportExtensions)
        if (!extension.empty())
            patterns += "*." + extension + ";";
    return patterns.empty() ? std::string("*") : patterns;
}

std::string VelmaraToolbarPreset::ExportPattern() const
{
    return mExportExtension.empty() ? std::string("*") : "*." + mExportExtension;
}

void VelmaraToolbarPreset::ShowFailure(std::string const& title, std::string const& path)
{
    VelmaraDialog message(title, 400, 90, nullptr);
    message.SetLabelDescription(juce::String::fromUTF8(path.c_str()), -1);
    message.AddTextButton(MessagesTexts::kOK, &VelmaraDialog::DoNothing);
    RunDialog(message);
}

void VelmaraToolbarPreset::Import()
{
    const std::string path = mFileChooser ? mFileChooser("Import Presets", ImportPatterns(), false) : std::string();
    if (path.empty())
        return;
    // An unreadable bundle (or one holding nothing acceptable) comes back empty.
    bool imported = false;
    try
    {
        imported = !mManager.Import(path).mPresets.empty();
    }
    catch (std::exception const& e)
    {
        VLOG_ERROR(kPreset, "import of ", path, " failed: ", e.what());
    }
    if (!imported)
    {
        VLOG_ERROR(kPreset, "no preset imported from ", path);
        ShowFailure("Import failed", path);
    }
    PresetManagerChanged();
}

void VelmaraToolbarPreset::ExportList(std::string const& title, PresetList const& list)
{
    const std::string path = mFileChooser ? mFileChooser(title, ExportPattern(), true) : std::string();
    if (path.empty())
        return;
    bool exported = false;
    try
    {
        exported = mManager.Export(path, list);
    }
    catch (std::exception const& e)
    {
        VLOG_ERROR(kPreset, "export to ", path, " failed: ", e.what());
    }
    if (!exported)
    {
        VLOG_ERROR(kPreset, "could not export presets to ", path);
        ShowFailure("Export failed", path);
    }
}

void VelmaraToolbarPreset::Export()
{
    PresetData const& current = mManager.mCurrentState.mData;
    juce::PopupMenu menu;
    menu.addItem(kExportCurrentBank, "Current Bank", true);
    menu.addItem(kExportCurrentPreset, "Current Preset", !current.mId.mName.empty());
    const int item = mMenuRunner ? mMenuRunner(menu, mExport) : 0;
    const std::string side = current.mId.mIsFactory ? kPresetFactoryFolder : kPresetUserFolder;
    if (item == kExportCurrentBank)
    {
        PresetList list;
        for (auto const& preset : PresetList::Filter(current.mId.mIsFactory, !current.mId.mIsFactory,
                                                     current.mId.mBank, "", mManager.mPresetList.mPresets))
            list.Insert(preset);
        ExportList("Export Bank " + side + "/" + current.mId.mBank, list);
    }
    else if (item == kExportCurrentPreset)
    {
        PresetList list;
        list.Insert(current);
        ExportList("Export Preset " + side + "/" + current.mId.mBank + "/" + current.mId.mName, list);
    }
}

void VelmaraToolbarPreset::LoadNext(double value)
{
    Step(true, value);
}

void VelmaraToolbarPreset::LoadPrevious(double value)
{
    Step(false, value);
}

void VelmaraToolbarPreset::Step(bool next, double value)
{
    if (!(value > 0.0))
        return;
    VLOG_NOTICE(kPreset, next ? "Load Next Preset - val:" : "Load Previous Preset - val:", value);
    const auto at = next ? mPresetsPopupMenu.GetNext() : mPresetsPopupMenu.GetPrevious();
    if (at == mPresetsPopupMenu.End())
        return;
    VLOG_NOTICE(kPreset, "PreviousNextReloadTimer mPresetsPopupMenu::Selected : ", mPresetsPopupMenu.mSelectedBank,
                ",", mPresetsPopupMenu.mSelectedName);
    if (mPreset != nullptr)
        SetButtonText(*mPreset, mPresetsPopupMenu.mSelectedName);
    stopTimer();
    startTimer(kLoadDelayMs);
}

void VelmaraToolbarPreset::timerCallback()
{
    stopTimer();
    RunLoggingExceptions(kGuiCategory, "preset bar load timer", [&] { LoadPreset(); });
}

void VelmaraToolbarPreset::LoadPreset()
{
    // The selection names its side too: a user copy sharing bank and name with a factory
    // preset is loaded as itself.
    PresetData found;
    const PresetDataId wanted(mPresetsPopupMenu.mSelectedName, mPresetsPopupMenu.mSelectedBank, "",
                              mPresetsPopupMenu.mSelectedIsFactory);
    if (!mManager.FindPreset(wanted, found))
        return;
    mManager.Load(found);
    TrigSignalsForPresetLoad();
}

void RegisterPresetElements(ElementRegistry& registry)
{
    registry.AddComponent(VelmaraToolbarPreset::sTagNode,
                          [](XmlNode const& element, std::string const& title, SShared const& shared,
                             IPresetManager* presetManager, UIBuilder&) -> std::unique_ptr<SmartComponent> {
                              IPresetManager& manager =
                                  RequirePresetManager(presetManager, VelmaraToolbarPreset::sTagNode, title);
                              return VelmaraToolbarPreset::Create(element, title, shared, manager);
                          });
}
}  // namespace Velmara::JuceVelmaraLib::DeclarativeUI
