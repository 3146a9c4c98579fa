/*
 * Drives a preset made of several parts, with a row of controls for each part. Manager callbacks
 * copy the current preset's children into mSlots, number the groups and then announce the result
 * through signals. User actions go the other way: a click or a loader's signal ends in
 * OnPresetChanged or the group menu, which change the slots, write them back through
 * UpdateCurrentPresetMulti and signal again. mCurrentGroup and each slot's mGroupId are the shared
 * state, so grouping has to be done before any state is sent. Slots exist only once
 * UpdateAfterChildrenLoading has bound the children.
 */
#include "Preset/PresetMultiLoaderComponent.h"

#include "ArithmeticExpression.h"
#include "DeclarativeUI/ElementRegistry.h"
#include "DeclarativeUI/SShared.h"
#include "DeclarativeUI/Signals.h"
#include "DeclarativeUI/UIBuilderUtils.h"
#include "Exception.h"
#include "ExceptionGuard.h"
#include "Log.h"
#include "Preset/PresetLoaderComponent.h"
#include "Preset/SaveMultiLoaderComponent.h"
#include "widgets/Button.h"
#include "widgets/VelmaraToolbarPreset.h"

#include <algorithm>

namespace Velmara::JuceVelmaraLib::DeclarativeUI
{
namespace
{
constexpr const char* kGui = "gui";
constexpr const char* kAssignTo = "Assign To";
constexpr const char* kCreateNewGroup = "Create New group";

// Without a component to attach to, the menu opens through show(). Both calls block until the user
// chooses or dismisses, and a dismissed menu gives 0, which ShowGroupMenu treats as no choice.
int DefaultMenuRunner(juce::PopupMenu& menu, juce::Component* at)
{
    return at != nullptr ? menu.showAt(at) : menu.show();
}
}  // namespace

// Reads the attributes through one lookup that is given both the element and its predefined style,
// so a style can supply them as well. The toolbar is optional: without a root component or a
// matching child, the element is still built with a null toolbar.
std::unique_ptr<PresetMultiLoaderComponent> PresetMultiLoaderComponent::Create(XmlNode const& element,
                                                                               std::string const& name,
                                                                               IPresetManager& manager,
                                                                               SShared const& shared)
{
    XmlNode const* style =
        GetStyleNode(element.first_attribute(sTagAttribute_PredefinedStyle), shared.mPredefinedStyles);
    auto find = [&](const char* attribute) { return GetFirstAttribute(attribute, &element, style); };
    XmlAttribute const* parts = find(sTagAttribute_NbChild);
    check_required_attribute(parts, __FILE__, __LINE__, sTagAttribute_NbChild);
    const int count = int(TruncatedBound(evaluate(AttributeText(parts), shared.mDoubleConstants),
                                         std::string(sTagAttribute_NbChild) + " " + AttributeText(parts)));
    VelmaraToolbarPreset* toolbar = nullptr;
    if (shared.mRootComponent != nullptr)
        toolbar = dynamic_cast<VelmaraToolbarPreset*>(shared.mRootComponent->GetChild(sToolbarName, true));
    auto component = std::make_unique<PresetMultiLoaderComponent>(name, manager, count, toolbar);
    // Just the presence of the attribute counts, its value is not read. The toolbar gets a plain
    // pointer while the component keeps ownership of the panel, which is why the destructor has to
    // take the pointer back.
    if (find(sTagAttribute_ConnectForSave) != nullptr && toolbar != nullptr)
        toolbar->mSaveCustomComponent = component->mSavePanel.get();
    return component;
}

// Leaves mSlots empty, because the child components are not bound yet; until
// UpdateAfterChildrenLoading runs, the loops over the slots do nothing. The signals are registered
// by the address of members, so the object must stay at one place in memory.
PresetMultiLoaderComponent::PresetMultiLoaderComponent(std::string const& name, IPresetManager& manager, int parts,
                                                       VelmaraToolbarPreset* toolbar)
    : SmartComponent(name),
      ISmartComponentListener(name + "_Listener"),
      mManager(manager),
      mToolbar(toolbar),
      mPartCount(parts),
      mMenuRunner(&DefaultMenuRunner)
{
    RegisterSignal<void(int, int)>(sSignal_ChildrenState_Changed, FunctionType::kIntInt, &mChildrenStateChanged);
    RegisterSignal<void(std::string const&)>(sSignal_CurrentGroupChanged_PresetName, FunctionType::kString,
                                             &mCurrentGroupName);
    RegisterSignal<void(std::string const&)>(sSignal_CurrentGroupChanged_Id, FunctionType::kString,
                                             &mCurrentGroupId);
    // The string carried by the signal is the name of the loader that changed, and OnPresetChanged
    // uses it to find the slot. The two edit slots below ignore their string argument and pass
    // just a direction, -1 or 1.
    RegisterSlot<void(std::string const&)>(sSlot_PresetChanged, FunctionType::kString,
                                           [this](std::string const& loader) {
                                               RunLoggingExceptions(kGui, "slot presetchanged",
                                                                    [&] { OnPresetChanged(loader); });
                                           });
    RegisterSlot<void(std::string const&)>(sSlot_EditPreviousGroup, FunctionType::kString, [this](std::string const&) {
        RunLoggingExceptions(kGui, "slot EditPreviousGroup", [&] { EditNextGroup(-1); });
    });
    RegisterSlot<void(std::string const&)>(sSlot_EditNextGroup, FunctionType::kString, [this](std::string const&) {
        RunLoggingExceptions(kGui, "slot EditNextGroup", [&] { EditNextGroup(1); });
    });
    // Pairs with the erase in the destructor; the manager keeps a raw pointer to this element in
    // between.
    mManager.mListeners.insert(this);
    mSavePanel = std::make_unique<SaveMultiLoaderComponent>(name + sSavePanelSuffix, this, mManager);
}

PresetMultiLoaderComponent::~PresetMultiLoaderComponent()
{
    // The bar must not keep a panel that goes with this element.
    if (VelmaraToolbarPreset* toolbar = GetToolbar())
        if (toolbar->mSaveCustomComponent == mSavePanel.get())
            toolbar->mSaveCustomComponent = nullptr;
    // From here on GetToolbar returns null, so nothing that runs later in the destruction can
    // reach the bar through this element.
    mToolbar = nullptr;
    // Covers the same five children that UpdateAfterChildrenLoading adds this listener to. The
    // preset loader is left out because it is tied by a signal connection, not by AddListener.
    for (SSingleComponent const& slot : mSlots)
        for (SmartComponent* child : {static_cast<SmartComponent*>(slot.mNext), static_cast<SmartComponent*>(slot.mPrevious),
                                      static_cast<SmartComponent*>(slot.mSave), static_cast<SmartComponent*>(slot.mOnOff),
                                      slot.mGroupLabel})
            if (child != nullptr)
                child->RemoveListener(this);
    mManager.mListeners.erase(this);
    // The panel was given a pointer to this element, so it is destroyed here while the other
    // members still exist. Left to the default order, the signals declared after it would be gone
    // first.
    mSavePanel.reset();
}

// The safe pointer turns null when the toolbar component is deleted, and the cast of a null
// pointer stays null. Callers therefore have to test the result each time instead of keeping it.
VelmaraToolbarPreset* PresetMultiLoaderComponent::GetToolbar() const
{
    return dynamic_cast<VelmaraToolbarPreset*>(mToolbar.getComponent());
}

// Binds children by name, with numbers that start at 1 while mIndex starts at 0: part 1 looks for
// "PresetMultiLoader_Button_next1" and is stored with mIndex 0. Buttons and the label may be
// missing and stay null, but a missing loader throws.
void PresetMultiLoaderComponent::UpdateAfterChildrenLoading()
{
    // A second call stops here, so listeners and signal connections are not added twice.
    if (!mSlots.empty() || mPartCount <= 0)
        return;
    for (int d = 1; d <= mPartCount; ++d)
    {
        const std::string number = std::to_string(d);
        auto button = [&](const char* prefix) {
            auto* found = dynamic_cast<Button*>(GetChild(prefix + number, true));
            if (found != nullptr)
                found->AddListener(this);
            return found;
        };
        SSingleComponent slot;
        slot.mIndex = d - 1;
        slot.mOnOff = button(sChild_OnOff);
        slot.mPrevious = button(sChild_Previous);
        slot.mNext = button(sChild_Next);
        slot.mSave = button(sChild_Save);
        slot.mGroupLabel = GetChild(sChild_Group + number, true);
        if (slot.mGroupLabel != nullptr)
            slot.mGroupLabel->AddListener(this);
        slot.mLoader = dynamic_cast<PresetLoaderComponent*>(GetChild(sChild_Loader + number, true));
        // Recorded before any throw, so the destructor leaves every child it listens to.
        mSlots.push_back(slot);
        if (slot.mLoader == nullptr)
            THROW_CEXCEPTION("The PresetLoaderComponent has not been defined - " + std::string(sChild_Loader) + number);
        if (!SignalConnector(slot.mLoader, this).Connect(sSignal_ComponentChanged, sSlot_PresetChanged))
            THROW_CEXCEPTION("Cannot connect signal " + std::string(sSignal_ComponentChanged) +
                             " from PresetLoaderComponent to slot " + sSlot_PresetChanged +
                             " from PresetMultiLoaderComponent");
    }
}

// Fills the slots a first time from the preset that is already current, since no manager callback
// may have come since the children were bound.
void PresetMultiLoaderComponent::InitAfterAllGUILoaded()
{
    PresetCurrentChanged();
}

void PresetMultiLoaderComponent::PresetManagerChanged()
{
    RunLoggingExceptions(kGui, "PresetMultiLoaderComponent PresetManagerChanged", [&] {
        VLOG_NOTICE(kGui, "PresetMultiLoaderComponent : the preset manager has changed ");
        PresetCurrentChanged();
    });
}

// Rebuilds the slots from the manager's current state. The order matters: InitGroupId compares the
// mPreset values set in the loop, and SendChildrenStateChanged needs the groups it assigns.
void PresetMultiLoaderComponent::PresetCurrentChanged()
{
    RunLoggingExceptions(kGui, "PresetMultiLoaderComponent PresetCurrentChanged", [&] {
        PresetData const& current = mManager.mCurrentState.mData;
        VLOG_NOTICE(kGui, "PresetMultiLoaderComponent : the current preset has changed ", current.mId.ToString());
        const std::vector<PresetDataId> singles = mManager.mPresetList.FilterMode(PresetData::kModeSingle);
        const bool hasParts = !current.mChildren.empty();
        for (SSingleComponent& slot : mSlots)
        {
            const auto index = static_cast<std::size_t>(slot.mIndex);
            // Slots beyond the preset's children fall back to the preset itself. With 2 children
            // and 4 slots, slots 0 and 1 take the children and slots 2 and 3 take the current id;
            // a preset with no children puts its own id in all slots.
            slot.mPreset = index < current.mChildren.size() ? current.mChildren[index] : current.mId;
            if (slot.mLoader != nullptr)
            {
                slot.mLoader->Reload(singles, slot.mPreset);
                slot.mLoader->setEnabled(hasParts);
            }
            // Without parts the loader is disabled and these four controls are closed, since there
            // is nothing to step, save or regroup. The on/off button is not touched here.
            for (SmartComponent* child : {static_cast<SmartComponent*>(slot.mNext),
                                          static_cast<SmartComponent*>(slot.mPrevious),
                                          static_cast<SmartComponent*>(slot.mSave), slot.mGroupLabel})
                if (child != nullptr)
                    child->OpenOrClose(hasParts ? 1 : 0);
        }
        InitGroupId();
        SendChildrenStateChanged();
    });
}

// Numbers the groups from 0. Embedded multis give each slot its own group, a single preset puts
// all slots in group 0, and other modes number the preset names in order of first appearance:
// names A, B, A, C give groups 0, 1, 0, 2.
void PresetMultiLoaderComponent::InitGroupId()
{
    mCurrentGroup = -1;
    const PresetData::Mode mode = mManager.mCurrentState.mData.mMode;
    std::vector<std::string> names;
    for (SSingleComponent& slot : mSlots)
    {
        if (mode == PresetData::kModeMultiEmbedded)
            slot.mGroupId = slot.mIndex;
        else if (mode == PresetData::kModeSingle)
            slot.mGroupId = 0;
        else
        {
            auto found = std::find(names.begin(), names.end(), slot.mPreset.mName);
            // For a new name, found is the end of the list, so the distance equals the next unused
            // number. It is computed before push_back, which may invalidate the iterator.
            slot.mGroupId = static_cast<int>(found - names.begin());
            if (found == names.end())
                names.push_back(slot.mPreset.mName);
        }
        if (slot.mGroupLabel != nullptr)
        {
            // Labels count groups from 1, as the id signal and the group menu do.
            slot.mGroupLabel->mText = std::to_string(slot.mGroupId + 1);
            slot.mGroupLabel->repaint();
        }
    }
    // The current group goes back to that of the first slot, so a group chosen earlier with
    // EditNextGroup does not survive a preset change.
    if (!mSlots.empty())
        mCurrentGroup = mSlots.front().mGroupId;
}

// Appends the manager's modified text to the name, so listeners get a string ready to display, not
// a key for looking up a preset.
void PresetMultiLoaderComponent::EmitCurrentGroupName(SSingleComponent const& slot)
{
    mCurrentGroupName(slot.mPreset.mName + mManager.GetModifiedText(slot.mPreset));
}

// Sends one (index, state) pair per slot, then the name and number of the current group. With
// groups 0, 1, 0, 2 and current group 0 it sends (0,1), (1,0), (2,1), (3,0) and then the id "1".
// For a single preset, where all slots share group 0, just slot 0 is reported as on.
void PresetMultiLoaderComponent::SendChildrenStateChanged()
{
    VLOG_NOTICE(kGui, "PresetMultiLoaderComponent : send single state changed ");
    const bool single = mManager.mCurrentState.mData.mMode == PresetData::kModeSingle;
    for (SSingleComponent const& slot : mSlots)
        mChildrenStateChanged(slot.mIndex, single ? (slot.mIndex == 0 ? 1 : 0) : (slot.mGroupId == mCurrentGroup ? 1 : 0));
    // The first slot of the group speaks for it, because its members share one preset. If no slot
    // belongs to the current group, neither name nor id is sent.
    for (SSingleComponent const& slot : mSlots)
        if (slot.mGroupId == mCurrentGroup)
        {
            EmitCurrentGroupName(slot);
            mCurrentGroupId(std::to_string(mCurrentGroup + 1));
            break;
        }
}

// Refreshes the text of the loaders that show this preset, matched by bank and name. The group
// name is sent again only when one of those slots is in the current group, since otherwise the
// announced text has not changed.
void PresetMultiLoaderComponent::PresetModified(PresetDataId const& id)
{
    RunLoggingExceptions(kGui, "PresetMultiLoaderComponent PresetModified", [&] {
        bool inCurrentGroup = false;
        for (SSingleComponent const& slot : mSlots)
            if (slot.mPreset.mBank == id.mBank && slot.mPreset.mName == id.mName)
            {
                if (slot.mLoader != nullptr)
                    slot.mLoader->UpdateText();
                inCurrentGroup = inCurrentGroup || slot.mGroupId == mCurrentGroup;
            }
        if (!inCurrentGroup)
            return;
        for (SSingleComponent const& slot : mSlots)
            if (slot.mGroupId == mCurrentGroup)
            {
                EmitCurrentGroupName(slot);
                break;
            }
    });
}

// Spreads one slot's choice over its group: with groups 0, 1, 0, 2, a choice in slot 2 is also
// loaded into slot 0. An unknown loader name is ignored.
void PresetMultiLoaderComponent::OnPresetChanged(std::string const& loaderName)
{
    auto chosen = std::find_if(mSlots.begin(), mSlots.end(), [&](SSingleComponent const& slot) {
        return slot.mLoader != nullptr && slot.mLoader->GetNameString() == loaderName;
    });
    if (chosen == mSlots.end())
        return;
    // Taken as a copy, because the loop below updates this same loader while the choice is still
    // in use.
    PresetDataId const shown = chosen->mLoader->mCurrentPreset;
    PresetDataId id;
    // The shown id serves as a search key by bank and name; what gets loaded is the id from the
    // preset list. After a failed search the id is reset, so nothing the search may have left in
    // it is used.
    const bool found = mManager.mPresetList.FindPresetIdInBank(shown.mBank, shown.mName, id);
    if (!found)
        id = PresetDataId();
    COND_ASSERT(found, kGui, "Preset not existing : ", shown.ToString());
    const int group = chosen->mGroupId;
    for (SSingleComponent& slot : mSlots)
    {
        if (slot.mGroupId != group)
            continue;
        mManager.LoadSingleOnCurrentState(id, static_cast<unsigned>(slot.mIndex));
        if (slot.mLoader != nullptr)
            slot.mLoader->Update(id);
        slot.mPreset = id;
    }
    // Has to follow the loop, because it copies the mPreset values that were just set.
    UpdateCurrentPresetMulti();
    SendChildrenStateChanged();
}

// Works on a copy and hands it to the manager, so the manager's own state changes through its
// method. The loop stops at the shorter of the two lists; children beyond the last slot keep their
// presets.
void PresetMultiLoaderComponent::UpdateCurrentPresetMulti()
{
    PresetData copy = mManager.mCurrentState.mData;
    for (std::size_t i = 0; i < copy.mChildren.size() && i < mSlots.size(); ++i)
        copy.mChildren[i] = mSlots[i].mPreset;
    mManager.UpdateCurrentPresetInfo(copy, true);
}

// The list has as many entries as there are slots, which is also the largest possible number of
// groups. Groups 0, 1, 0, 2 give copies of slots 0, 1 and 3 in entries 0 to 2 and leave entry 3
// free. The entries are snapshots, so changing one does not change mSlots.
std::vector<PresetMultiLoaderComponent::SSingleComponent> PresetMultiLoaderComponent::GetGroupList() const
{
    std::vector<SSingleComponent> list(mSlots.size());
    for (SSingleComponent const& slot : mSlots)
    {
        // Ids outside the list (-1 before the first grouping) name no entry.
        if (slot.mGroupId < 0 || slot.mGroupId >= static_cast<int>(list.size()))
            continue;
        SSingleComponent& entry = list[static_cast<std::size_t>(slot.mGroupId)];
        if (entry.mGroupId == -1)
            entry = slot;
    }
    return list;
}

PresetMultiLoaderComponent::SSingleComponent* PresetMultiLoaderComponent::FindSlot(SmartComponent* component)
{
    // Children that were not found are stored as null, so a null component would otherwise match
    // the first slot that lacks one.
    if (component == nullptr)
        return nullptr;
    for (SSingleComponent& slot : mSlots)
        if (component == slot.mNext || component == slot.mPrevious || component == slot.mSave ||
            component == slot.mOnOff || component == slot.mGroupLabel)
            return &slot;
    return nullptr;
}

// The on/off button causes no action here; its toggle state is read later, when EditNextGroup
// decides which groups can be chosen.
void PresetMultiLoaderComponent::onSmartComponentClicked(SmartComponent* component, juce::MouseEvent const&)
{
    RunLoggingExceptions(kGui, "PresetMultiLoaderComponent click", [&] {
        SSingleComponent* slot = FindSlot(component);
        if (slot == nullptr || component == slot->mOnOff)
            return;
        if (component == slot->mPrevious || component == slot->mNext)
            Step(*slot, component == slot->mNext);
        else if (component == slot->mGroupLabel)
            ShowGroupMenu(*slot);
        else if (component == slot->mSave)
            SaveSlot(*slot);
    });
}

// Moves the selection in the loader's own popup menu, which does not wrap: at either end, or when
// the selection is not in the filtered list, the position is End() and nothing is loaded.
// Otherwise the new preset goes to the whole group through OnPresetChanged.
void PresetMultiLoaderComponent::Step(SSingleComponent& slot, bool next)
{
    if (slot.mLoader == nullptr)
        return;
    PresetPopupMenu& menu = slot.mLoader->mPopupMenu;
    auto position = next ? menu.GetNext() : menu.GetPrevious();
    if (position == menu.End())
        return;
    // Copied because the position points into the menu's list, which may be rebuilt when the
    // loader is updated.
    const PresetDataId id = *position;
    slot.mLoader->Update(id);
    OnPresetChanged(slot.mLoader->GetNameString());
}

// Moves one slot to another group. Item ids are the group number plus 1, since 0 means dismissed:
// groups 0, 1, 0, 2 in four slots give items 1 to 3, and "Create New group" gets id 4, the first
// free entry.
void PresetMultiLoaderComponent::ShowGroupMenu(SSingleComponent& slot)
{
    const std::vector<SSingleComponent> list = GetGroupList();
    const int entries = static_cast<int>(list.size());
    juce::PopupMenu menu;
    menu.addSectionHeader(kAssignTo);
    int firstFree = -1;
    for (int g = 0; g < entries; ++g)
    {
        SSingleComponent const& entry = list[static_cast<std::size_t>(g)];
        if (entry.mGroupId == -1)
        {
            if (firstFree == -1)
                firstFree = g;
            continue;
        }
        menu.addItem(g + 1, juce::String::fromUTF8(("G" + std::to_string(g + 1) + ": " + entry.mPreset.mName).c_str()));
    }
    menu.addSeparator();
    // Without a free entry the item is shown greyed; its id chooses nothing.
    if (firstFree >= 0)
        menu.addItem(firstFree + 1, kCreateNewGroup);
    else
        menu.addItem(entries + 1, kCreateNewGroup, false);
    const int chosen = mMenuRunner ? mMenuRunner(menu, slot.mGroupLabel) : 0;
    if (chosen < 1 || chosen > entries)
        return;
    SSingleComponent const entry = list[static_cast<std::size_t>(chosen - 1)];
    VLOG_NOTICE(kGui, "Assign Voice to group ", entry.mGroupId, " not yet assigned");
    slot.mGroupId = chosen - 1;
    if (slot.mGroupLabel != nullptr)
    {
        slot.mGroupLabel->mText = std::to_string(chosen);
        slot.mGroupLabel->repaint();
    }
    // A free entry has no slot to copy from: the part keeps its preset and just carries the new
    // group number.
    if (entry.mIndex == -1)
        return;
    const int source = entry.mIndex;
    VLOG_NOTICE(kGui, "Copy voice ", source, " to ", slot.mIndex, " onto group ", entry.mGroupId);
    // Joining a group means taking over the preset of its first slot. The id is copied before the
    // loader update, and the part's data follows at the end through
    // CopyDataFromOneChildToAnotherChild.
    PresetDataId const preset = mSlots[static_cast<std::size_t>(source)].mPreset;
    if (slot.mLoader != nullptr)
        slot.mLoader->Update(preset);
    slot.mPreset = preset;
    const int target = slot.mIndex;
    UpdateCurrentPresetMulti();
    SendChildrenStateChanged();
    mManager.CopyDataFromOneChildToAnotherChild(source, target);
}

// Saves one part as a single preset. The sound data comes from the part, while name, bank, type
// and factory flag come from what the user picked in the toolbar's save dialog.
void PresetMultiLoaderComponent::SaveSlot(SSingleComponent& slot)
{
    VelmaraToolbarPreset* toolbar = GetToolbar();
    if (toolbar == nullptr)
    {
        VLOG_ERROR(kGui, "Cannot use the SAVE button when no toolbar preset");
        return;
    }
    if (slot.mLoader == nullptr)
        return;
    const PresetDataId id(slot.mLoader->mCurrentPreset.mName, slot.mLoader->mCurrentPreset.mBank, "", false);
    const PresetData chosen = toolbar->ChoosePresetToSave(id, true);
    PresetData single = mManager.GetSingleFromOneChild(id, slot.mIndex);
    single.mId.mName = chosen.mId.mName;
    single.mId.mBank = chosen.mId.mBank;
    single.mId.mType = chosen.mId.mType;
    single.mId.mIsFactory = chosen.mId.mIsFactory;
    // Without a name and a bank there is no target, so the method ends before anything is written.
    if (single.mId.mName.empty() || single.mId.mBank.empty())
        return;
    if (!mManager.SavePresetFileAndUpdatePresetList(single))
    {
        VLOG_ERROR(kGui, "could not save the part preset ", single.mId.ToString());
        return;
    }
    // Runs only after the save has updated the preset list, because OnPresetChanged looks the new
    // id up there. The last call then reloads the loaders with the list that now holds the saved
    // preset; it also regroups the slots and returns to the first slot's group.
    const std::string loader = slot.mLoader->GetNameString();
    slot.mLoader->Update(single.mId);
    OnPresetChanged(loader);
    PresetCurrentChanged();
}

// Searches from the current group to the end of the list and then wraps round. With groups 0, 1, 2
// in use out of four entries and group 2 current, going forward finds nothing in entries 2 to 3
// and then takes entry 0, if that group is on.
void PresetMultiLoaderComponent::EditNextGroup(int direction)
{
    const std::vector<SSingleComponent> list = GetGroupList();
    const int entries = static_cast<int>(list.size());
    // A group is judged by the on/off button of its first slot, and counts as on when there is no
    // such button. The current group is refused, so the searches may include its entry without
    // picking it again.
    auto eligible = [&](int e) {
        SSingleComponent const& entry = list[static_cast<std::size_t>(e)];
        return entry.mGroupId != -1 && entry.mGroupId != mCurrentGroup &&
               (entry.mOnOff == nullptr || entry.mOnOff->GetToggleState());
    };
    // The first eligible entry from `from` to `to` (both included), stepping by `step`.
    auto search = [&](int from, int to, int step) {
        for (int e = from; step > 0 ? e <= to : e >= to; e += step)
            if (e >= 0 && e < entries && eligible(e))
                return e;
        return -1;
    };
    const bool forward = direction >= 1;
    // Stays -1 when no slot belongs to the current group any more, which can happen after its last
    // member was moved with the group menu. The search then covers the whole list once.
    int current = -1;
    for (int e = 0; e < entries; ++e)
        if (list[static_cast<std::size_t>(e)].mGroupId != -1 && list[static_cast<std::size_t>(e)].mGroupId == mCurrentGroup)
            current = e;
    int found = -1;
    if (current != -1)
    {
        found = forward ? search(current, entries - 1, 1) : search(current, 0, -1);
        if (found == -1)
            found = forward ? search(0, current, 1) : search(entries - 1, current, -1);
    }
    else
    {
        found = forward ? search(0, entries - 1, 1) : search(entries - 1, 0, -1);
        if (found == -1)
        {
            VLOG_NOTICE(kGui, "PresetMultiLoaderComponent : No free group - dont change the active one's");
            return;
        }
    }
    if (found != -1)
        mCurrentGroup = list[static_cast<std::size_t>(found)].mGroupId;
    // Sent even when the search found no other group; listeners then get the unchanged state
    // again.
    SendChildrenStateChanged();
}

// Lets the layout builder create the element from its tag. The element's title becomes the
// component name, from which the save panel and listener names are derived.
void RegisterPresetMultiLoaderElements(ElementRegistry& registry)
{
    registry.AddComponent(PresetMultiLoaderComponent::sTagNode,
                          [](XmlNode const& element, std::string const& title, SShared const& shared,
                             IPresetManager* presetManager, UIBuilder&) -> std::unique_ptr<SmartComponent> {
                              IPresetManager& manager =
                                  RequirePresetManager(presetManager, PresetMultiLoaderComponent::sTagNode, title);
                              return PresetMultiLoaderComponent::Create(element, title, manager, shared);
                          });
}
}  // namespace Velmara::JuceVelmaraLib::DeclarativeUI
