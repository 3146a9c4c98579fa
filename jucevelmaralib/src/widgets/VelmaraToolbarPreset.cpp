/*
 * Drives the preset bar: clicks, slot calls and library callbacks become preset loads, and the
 * current preset is reported through button texts and signals. Create reads the layout, the
 * constructor registers signals, slots and the manager listener, and UpdateAfterChildrenLoading
 * must then find the buttons before clicks can arrive. The popup menu holds the selection, the
 * manager the loaded preset. A step moves the selection first and lets a timer load it later,
 * while a menu choice loads at once; both end in LoadPreset, which loads and then emits the
 * signals.
 */
#include "VelmaraToolbarPreset.h"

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
    // Only a missing attribute falls back to the export extension. A present one is split at
    // commas and its empty pieces are dropped, so "a,,b" gives a and b, and a lone comma gives an
    // empty list.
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
    // When neither element nor style sets them, all-banks-types counts as off and enable-delete as
    // on.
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
      mImportExtensions(importExtensions)
{
    // One layout flag sets both filters; PresetCurrentChanged reads them to choose between the
    // "all" labels and the current bank and type.
    mPresetsPopupMenu.mAllBanks = allBanksTypes;
    mPresetsPopupMenu.mAllTypes = allBanksTypes;
    RegisterSignal<void()>(sSignal_LoadPreset, FunctionType::kVoid, &mLoadPresetSignal);
    RegisterSignal<void()>(sSignal_LoadPresetMulti, FunctionType::kVoid, &mLoadPresetMultiSignal);
    RegisterSignal<void(std::string const&)>(sSignal_ChangeCurrentPresetName, FunctionType::kString,
                                             &mChangeNameSignal);
    RegisterSignal<void(std::string const&)>(sSignal_ChangeCurrentPresetMultiName, FunctionType::kString,
                                             &mChangeMultiNameSignal);
    // The slot bodies run guarded, so an exception from a step is logged here instead of
    // travelling back into whoever emitted the signal.
    RegisterSlot<void(double)>(sSlot_GetNextPreset, FunctionType::kDouble, [this](double value) {
        RunLoggingExceptions(kGuiCategory, "slot GetNext", [&] { LoadNext(value); });
    });
    RegisterSlot<void(double)>(sSlot_GetPreviousPreset, FunctionType::kDouble, [this](double value) {
        RunLoggingExceptions(kGuiCategory, "slot GetPrevious", [&] { LoadPrevious(value); });
    });
    // The manager holds a raw pointer from here on; the destructor must erase it, or the next
    // library change would call a dead object.
    mManager.mListeners.insert(this);
}

VelmaraToolbarPreset::~VelmaraToolbarPreset()
{
    // The timer goes first, so that no pending step can load a preset while the bar is being taken
    // apart.
    stopTimer();
    // Listeners are added only after the mandatory buttons were found, so the same test decides
    // whether there is anything to remove.
    if (IsMandatoryButtonsDefined())
    {
        for (Button* button : PresentButtons())
            button->RemoveListener(this);
    }
    else
        LogMissingButtons(__LINE__);
    mManager.mListeners.erase(this);
}

// Nulls are skipped, so callers can dereference each entry. Once the mandatory check has passed,
// New is the one button that can still be absent.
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
    // mNew is not tested: a layout without that button still gets a working bar.
    return mBank && mType && mPreset && mSave && mSaveAs && mImport && mExport && mPrevious && mNext;
}

// The caller passes its own __LINE__, so the log entry points at the place that found a button
// missing and not at this helper.
void VelmaraToolbarPreset::LogMissingButtons(int line) const
{
    VLOG_ERROR("internal", "null ptr error ", __FILE__, ":", line, " [ ", "IsMandatoryButtonsDefined", " ] ");
}

void VelmaraToolbarPreset::UpdateAfterChildrenLoading()
{
    // A child that exists but is not a Button comes back null from the cast and counts as missing.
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
    if (!IsMandatoryButtonsDefined())
    {
        LogMissingButtons(__LINE__);
        // Leaving here means no links and no listeners, so clicks on the buttons that were found
        // do not reach this bar.
        return;
    }
    // Parameter buttons tell host and MIDI changes through "ParameterValueChanged"; a press
    // steps, the release (0) does not.
    const bool nextControlled = dynamic_cast<ButtonControlled*>(mNext) != nullptr;
    const bool previousControlled = dynamic_cast<ButtonControlled*>(mPrevious) != nullptr;
    // The links are made for the pair or not at all: a layout where just one of the two is a
    // ButtonControlled gets neither.
    if (nextControlled && previousControlled)
    {
        const std::pair<SmartComponent*, std::pair<const char*, const char*>> links[] = {
            {mNext, {" from ButtonControlled Next to slot ", sSlot_GetNextPreset}},
            {mPrevious, {" from ButtonControlled Previous to slot ", sSlot_GetPreviousPreset}}};
        // A failed link throws before this object listens to its buttons, so the error surfaces
        // while the layout loads.
        for (const auto& [source, text] : links)
            if (!SignalConnector(source, this).Connect(sSignal_ParameterValueChanged, text.second))
                THROW_CEXCEPTION(std::string("Cannot connect signal ") + sSignal_ParameterValueChanged + text.first +
                                 text.second + " from VelmaraToolbarPreset");
    }
    for (Button* present : PresentButtons())
        present->AddListener(this);
    // The mode is read once, at this point; this class does not restyle Save if it changes
    // afterwards.
    if (mManager.IsSoundDesignModeActive())
    {
        mSave->mTextColour = juce::Colours::red;
        SetButtonText(*mSave, "SD");
    }
}

void VelmaraToolbarPreset::InitAfterAllGUILoaded()
{
    // Handled as a library change: this fills the popup menu, the texts and the enablement, and
    // emits the load signals once for the preset that is already current.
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
    // Anything but kModeSingle counts as multi, which decides the signals used for loads and name
    // changes.
    return mManager.mCurrentState.mData.mMode != PresetData::kModeSingle;
}

void VelmaraToolbarPreset::PresetManagerChanged()
{
    RunLoggingExceptions(kGuiCategory, "preset bar library change", [&] {
        // Called directly because JUCE calls it only when the enabled state changes, and the
        // buttons must match the bar even when it has not.
        enablementChanged();
        // The menu receives its new list before PresetCurrentChanged hands it the current id, and
        // the signals go out last, when the bar already shows the new state.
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
            // With a filter opened to all, the button shows the "all" label; otherwise it shows
            // the current preset's own bank or type.
            SetButtonText(*mBank, mPresetsPopupMenu.mAllBanks ? PresetPopupMenu::kAllBanks : current.mBank);
            SetButtonText(*mType, mPresetsPopupMenu.mAllTypes ? PresetPopupMenu::kAllTypes : current.mType);
            SetButtonText(*mPreset, GetShownName());
        }
        else
            LogMissingButtons(__LINE__);
        // Done even when buttons are missing, so the menu learns of the current preset whatever
        // the layout contains.
        mPresetsPopupMenu.PresetCurrentChanged(current);
        setEnabled(true);
        repaint();
    });
}

void VelmaraToolbarPreset::PresetModified(PresetDataId const& id)
{
    RunLoggingExceptions(kGuiCategory, "preset bar modified mark", [&] {
        // A change to a preset other than the current one leads to a repaint but no new text and
        // no signal.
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
    // The load signal precedes the name signal and both use the same mode test: a multi preset
    // emits LoadPresetMulti, then ChangeCurrentPresetMultiName.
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
        // Needed before the comparisons: an absent New button is a null member, and a null
        // component would compare equal to it.
        if (component == nullptr)
            return;
        if (component == mSave || component == mSaveAs || component == mNew || component == mImport ||
            component == mExport)
            VLOG_NOTICE(kPreset, "preset bar: ", component->GetNameString(), " clicked (not handled yet)");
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
    // Zero matches neither branch, so the loaded preset stays as it is.
    if (result > 0)
        LoadPreset();
    else if (result < 0)
        VLOG_NOTICE(kPreset, "preset bar: delete request ", result, " (not handled yet)");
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
    // Written as a negation so that NaN is refused along with zero and negative values. A click
    // passes 1.0.
    if (!(value > 0.0))
        return;
    VLOG_NOTICE(kPreset, next ? "Load Next Preset - val:" : "Load Previous Preset - val:", value);
    // GetNext and GetPrevious move the menu's own selection, which is read below. An End result
    // means there was nothing to step to, so text and timer stay untouched.
    const auto at = next ? mPresetsPopupMenu.GetNext() : mPresetsPopupMenu.GetPrevious();
    if (at == mPresetsPopupMenu.End())
        return;
    VLOG_NOTICE(kPreset, "PreviousNextReloadTimer mPresetsPopupMenu::Selected : ", mPresetsPopupMenu.mSelectedBank,
                ",", mPresetsPopupMenu.mSelectedName);
    // Shows the name at once, ahead of the load, and without a modified mark.
    if (mPreset != nullptr)
        SetButtonText(*mPreset, mPresetsPopupMenu.mSelectedName);
    // Each step restarts the wait, so quick steps cost one load: presses at 0, 100 and 200 ms load
    // only the third selection, at about 350 ms.
    stopTimer();
    startTimer(kLoadDelayMs);
}

void VelmaraToolbarPreset::timerCallback()
{
    // A juce::Timer repeats until stopped; stopping before the load makes this a single shot even
    // if the load throws.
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
    // If the selection is not found in the library, the current preset stays and no signals are
    // sent.
    if (!mManager.FindPreset(wanted, found))
        return;
    mManager.Load(found);
    // Must follow Load: the signals take mode and name from the manager's current state, not from
    // found.
    TrigSignalsForPresetLoad();
}

void RegisterPresetElements(ElementRegistry& registry)
{
    registry.AddComponent(VelmaraToolbarPreset::sTagNode,
                          [](XmlNode const& element, std::string const& title, SShared const& shared,
                             IPresetManager* presetManager, UIBuilder&) -> std::unique_ptr<SmartComponent> {
                              // The factory receives a pointer but the bar keeps a reference for
                              // life, so the pointer is settled here before anything is built.
                              IPresetManager& manager =
                                  RequirePresetManager(presetManager, VelmaraToolbarPreset::sTagNode, title);
                              return VelmaraToolbarPreset::Create(element, title, shared, manager);
                          });
}
}  // namespace Velmara::JuceVelmaraLib::DeclarativeUI
