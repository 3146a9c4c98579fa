/*
 * Turns child widgets that already exist, found by name, into one flat table of rows, and ties
 * their signals to slots that take a list name with a row number, or a loader name. Each handler
 * resolves those names against mRows, which is filled once after the children are loaded and is
 * also what reading, saving and the mode labels work on. Clicks on a row and the previous and next
 * buttons end in the same handler, which moves the highlight, may load the preset through the
 * manager and records the current index. Rows hold preset ids, so the manager's list is searched
 * again when a preset's mode or data is needed.
 */
#include "PresetLiveMapComponent.h"

#include "ArithmeticExpression.h"
#include "DeclarativeUI/SShared.h"
#include "DeclarativeUI/Signals.h"
#include "DeclarativeUI/UIBuilderUtils.h"
#include "Exception.h"
#include "ExceptionGuard.h"
#include "Log.h"
#include "Preset/PresetLoaderComponent.h"
#include "Resources.h"
#include "StringUtils.h"
#include "Timing.h"
#include "XmlTools.h"
#include "widgets/Button.h"
#include "widgets/SCList.h"

#include <algorithm>
#include <filesystem>

namespace Velmara::JuceVelmaraLib::DeclarativeUI
{
namespace
{
constexpr const char* kGui = "gui";
constexpr const char* kItem = "item";
constexpr const char* kIdx = "idx";
constexpr const char* kBank = "bank";
constexpr const char* kPreset = "preset";
constexpr const char* kCurrentIdx = "current-idx";

XmlAttribute const* Required(XmlNode const* node, const char* name)
{
    XmlAttribute const* attribute = node->first_attribute(name);
    check_required_attribute(attribute, __FILE__, __LINE__, name);
    return attribute;
}
}  // namespace

std::unique_ptr<PresetLiveMapComponent> PresetLiveMapComponent::Create(XmlNode const& element,
                                                                       std::string const& name,
                                                                       IPresetManager& manager, SShared const& shared)
{
    XmlNode const* style =
        GetStyleNode(element.first_attribute(sTagAttribute_PredefinedStyle), shared.mPredefinedStyles);
    // The element and its predefined style are both passed, so each of the three attributes read
    // below may be given in either.
    auto find = [&](const char* attribute) { return GetFirstAttribute(attribute, &element, style); };
    // Built from pointer and length, so it does not rely on a terminating null after the tag name.
    const std::string tag(element.name(), element.name_size());
    XmlAttribute const* items = find(sTagAttribute_NbItems);
    check_required_attribute(items, __FILE__, __LINE__, sTagAttribute_NbItems);
    const int rows = int(TruncatedBound(evaluate(AttributeText(items), shared.mDoubleConstants),
                                        std::string(sTagAttribute_NbItems) + " " + AttributeText(items)));
    // Zero passes: the build then expects lists that contain no items.
    if (rows < 0)
        THROW_CEXCEPTION("Attribute (" + std::string(sTagAttribute_NbItems) + ") of " + name +
                         " must not be negative");
    // Both of these are optional: without them the map has one list and activating a row loads
    // nothing.
    XmlAttribute const* lists = find(sTagAttribute_NbComps);
    XmlAttribute const* load = find(sTagAttribute_LoadOnActive);
    return std::make_unique<PresetLiveMapComponent>(name, manager,
                                                    lists ? ReadInt(AttributeText(lists).c_str()) : 1, rows,
                                                    load ? ReadBool(load, tag) : false);
}

PresetLiveMapComponent::PresetLiveMapComponent(std::string const& name, IPresetManager& manager, int lists,
                                               int rows, bool loadOnActive)
    : SmartComponent(name), mManager(manager), mLoadOnActive(loadOnActive), mListCount(lists), mRowCount(rows)
{
    // The manager keeps a raw pointer to this object until the destructor removes it, so the
    // manager must outlive the component. A notification that comes before the rows are built
    // finds mRows empty and does nothing.
    mManager.mListeners.insert(this);
    // The constructor can be called without the check in Create, and a negative count converted to
    // size_t would be a huge number that makes reserve throw.
    mRows.reserve(std::size_t(std::max(rows, 0)));
    // Captures nothing, so every slot below can hold its own copy. It keeps an exception in a
    // handler from travelling back into the widget that emitted the signal.
    auto guarded = [](const char* what, auto&& call) { RunLoggingExceptions(kGui, what, call); };
    // This slot and the clean one carry the name of the list signal they serve;
    // UpdateAfterChildrenLoading relies on that and passes one string for both ends.
    RegisterSlot<void(std::string const&, int)>(
        SCList::sSignal_LastActive, FunctionType::kStringInt, [this, guarded](std::string const& list, int row) {
            guarded("slot SCList_LastActive", [&] { OnLastActiveRowChanged(list, row); });
        });
    RegisterSlot<void(std::string const&, int)>(
        SCList::sSignal_CleanItem, FunctionType::kStringInt, [this, guarded](std::string const& list, int row) {
            guarded("slot SCList_CleanItem", [&] { OnItemClean(list, row); });
        });
    RegisterSlot<void(std::string const&)>(sSlot_PresetChanged, FunctionType::kString,
                                           [this, guarded](std::string const& loader) {
                                               guarded("slot presetchanged", [&] { OnPresetChanged(loader); });
                                           });
    RegisterSlot<void(std::string const&)>(
        PresetLoaderComponent::sSignal_OpenPopup, FunctionType::kString, [this, guarded](std::string const& loader) {
            guarded("slot PresetLoader_OpenPopup", [&] { OnPresetOpenPopup(loader); });
        });
    // The buttons report each change of their toggle state. Ignoring 0 makes one step out of a
    // button going on and off again, not two.
    RegisterSlot<void(int)>(sSlot_PreviousLiveMap, FunctionType::kInt, [this, guarded](int value) {
        guarded("slot PreviousLiveMap", [&] {
            if (value != 0)
                OnPrevious();
        });
    });
    RegisterSlot<void(int)>(sSlot_NextLiveMap, FunctionType::kInt, [this, guarded](int value) {
        guarded("slot NextLiveMap", [&] {
            if (value != 0)
                OnNext();
        });
    });
}

PresetLiveMapComponent::~PresetLiveMapComponent()
{
    RunLoggingExceptions(kGui, "PresetLiveMapComponent save", [&] {
        // The path is set only once the build has passed its checks, so a map whose layout was
        // rejected does not overwrite the rows saved earlier.
        if (mFilePath.empty())
            return;
        // This overload throws when the folder cannot be made; the surrounding guard catches that
        // and the save is skipped.
        std::filesystem::create_directories(std::filesystem::path(mFilePath).parent_path());
        SaveToFile(mFilePath);
    });
    // Stands outside the guarded block so that it also runs when saving failed; otherwise the
    // manager would go on calling a destroyed object.
    mManager.mListeners.erase(this);
}

// Works on the text of the path alone and touches no file. For example "/opt/app/res/" becomes
// "/opt/app/res", its parent is "/opt/app", and the result is
// "/opt/app/tmp/plugin.preflivemap.xml".
std::string PresetLiveMapComponent::FilePathFor(std::string const& resourcesFolder)
{
    std::string folder = resourcesFolder;
    // Trailing slashes have to go first, because the parent of "/opt/app/res/" is "/opt/app/res"
    // and not "/opt/app". The size test keeps a lone "/" intact.
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    if (folder.empty())
        return {};
    const std::string parent = std::filesystem::path(folder).parent_path().string();
    // For "/res" the parent is "/", which is dropped because the constant already starts with a
    // slash; the result would otherwise begin with "//".
    return (parent == "/" ? std::string() : parent) + kLivemapPrefFile;
}

// Widgets are matched by name: a map "Map" needs "Map_List_1", "Map_List_2" and so on up to the
// list count. Row indexes run on across the lists, so with 8 items in the first list the second
// one starts at index 8. Run it once only, since rows are appended and a second pass would fail
// the count check.
void PresetLiveMapComponent::UpdateAfterChildrenLoading()
{
    const std::string name = GetNameString();
    for (int g = 1; g <= mListCount; ++g)
    {
        const std::string listName = name + "_List_" + std::to_string(g);
        // The cast gives null both for a missing child and for one of another type, so one test
        // covers both.
        auto* list = dynamic_cast<SCList*>(GetChild(listName, true));
        if (list == nullptr)
            THROW_CEXCEPTION("The List container has not been defined, " + name + " should have a child called " +
                             listName);
        SignalConnector fromList(list, this);
        for (const char* signal : {SCList::sSignal_LastActive, SCList::sSignal_CleanItem})
            if (!fromList.Connect(signal, signal))
                THROW_CEXCEPTION("Cannot connect signal " + std::string(signal) + " from SCList to slot " + signal +
                                 " from PresetLiveMapComponent");
        auto const& items = list->GetItems();
        for (std::size_t i = 0; i < items.size(); ++i)
        {
            SmartComponent* item = items[i].mComponent;
            const std::string row = item ? item->GetNameString() : std::string();
            // An item "Row3" needs a loader called "Row3_Preset" within the list. The labels
            // "Row3_Mode" and "Row3_Id" are optional and stay null when absent, which is why their
            // uses are tested.
            auto* loader = dynamic_cast<PresetLoaderComponent*>(list->GetChild(row + "_Preset", true));
            if (loader == nullptr)
                THROW_CEXCEPTION("The ComponentList " + listName + " should have a child called ..._Preset");
            SignalConnector fromLoader(loader, this);
            if (!fromLoader.Connect(sSignal_ComponentChanged, sSlot_PresetChanged))
                THROW_CEXCEPTION("Cannot connect signal " + std::string(sSignal_ComponentChanged) + " to slot " +
                                 sSlot_PresetChanged);
            if (!fromLoader.Connect(PresetLoaderComponent::sSignal_OpenPopup, PresetLoaderComponent::sSignal_OpenPopup))
                THROW_CEXCEPTION("Cannot connect signal " + std::string(PresetLoaderComponent::sSignal_OpenPopup) +
                                 " to slot " + PresetLoaderComponent::sSignal_OpenPopup);
            SItem entry;
            // Taken before the push, so mIndex equals the entry's position in mRows. UpdateGUI,
            // the saved file and mCurrentIndex all depend on this.
            entry.mIndex = int(mRows.size());
            entry.mList = list;
            entry.mRowInList = int(i);
            // Null when the item is not a Button; such a row works but has no toggle to highlight.
            // The entry's pointers are plain references to widgets and own nothing.
            entry.mRowButton = dynamic_cast<Button*>(item);
            entry.mLoader = loader;
            entry.mModeLabel = list->GetChild(row + "_Mode", true);
            entry.mNumberLabel = list->GetChild(row + "_Id", true);
            // A new loader shows the manager's current preset. Clearing it here leaves rows that
            // the file does not mention empty.
            loader->Reset();
            if (entry.mNumberLabel != nullptr)
            {
                // Shown counting from 1, while the index in the table and in the file counts from
                // 0.
                entry.mNumberLabel->mText = std::to_string(entry.mIndex + 1);
                entry.mNumberLabel->repaint();
            }
            mRows.push_back(entry);
        }
    }
    struct Step
    {
        const char* suffix;
        const char* slot;
        const char* which;
        Button** button;
    };
    // Each entry carries the address of the member to fill, so one loop body handles both buttons.
    // A button that is absent leaves its member null and is not an error.
    for (Step const& step : {Step{"_Previous", sSlot_PreviousLiveMap, " to Previous button on LiveMap", &mPrevious},
                             Step{"_Next", sSlot_NextLiveMap, " to Next button on LiveMap", &mNext}})
    {
        *step.button = dynamic_cast<Button*>(GetChild(name + step.suffix, true));
        if (*step.button != nullptr && !SignalConnector(*step.button, this).Connect(Button::sSignal_ToggleStateChanged, step.slot))
            THROW_CEXCEPTION("Cannot connect signal " + std::string(Button::sSignal_ToggleStateChanged) + step.which);
    }
    // Compared after all lists have been walked. A difference in either direction ends the build,
    // so from here on mRows has exactly mRowCount entries.
    if (int(mRows.size()) != mRowCount)
        THROW_CEXCEPTION("The LiveMap " + name + " should have " + std::to_string(mRowCount) + " items, but only " +
                         std::to_string(mRows.size()) + " has been defined");

    const std::string resources = Resources::getInstance()->GetResourcesFolder();
    mFilePath = FilePathFor(resources);
    if (mFilePath.empty())
    {
        // No file: a shared temporary folder is open to other users' links.
        VLOG_ERROR("description", "Resources Folder not yet defined");
        return;
    }
    LoadFromFile(mFilePath);
}

// Failures are logged and returned as false. Entries are applied while they are read, so an
// exception halfway leaves the earlier rows already changed. When an index occurs twice, the later
// entry wins.
bool PresetLiveMapComponent::LoadFromFile(std::string const& path)
{
    try
    {
        // Both live in this scope because the nodes used below may point into them.
        std::unique_ptr<XmlDocument> document;
        std::vector<char> buffer;
        XmlNode* root = nullptr;
        std::error_code ec;
        // With the error code argument a missing or unreadable path gives false instead of
        // throwing, and falls into the branch for a null root.
        if (std::filesystem::is_regular_file(path, ec))
            root = ReadXmlGetRootNode(path, document, buffer);
        if (root == nullptr)
        {
            VLOG_ERROR(kGui, __FILE__, ":", __LINE__, " [ ", "LoadFromFile", " ] ",
                       " Error on opening LiveMap XML file : ", path);
            return false;
        }
        for (XmlNode const* item = root->first_node(kItem); item != nullptr; item = item->next_sibling(kItem))
        {
            const int idx = ReadInt(AttributeText(Required(item, kIdx)).c_str());
            const std::string bank = AttributeText(Required(item, kBank));
            const std::string preset = AttributeText(Required(item, kPreset));
            // A file saved with a larger layout may hold indexes this one lacks: with 8 rows, an
            // entry for 8 is skipped and reading goes on.
            if (idx < 0 || idx >= mRowCount || idx >= int(mRows.size()) || mRows[std::size_t(idx)].mLoader == nullptr)
                continue;
            // Update emits no change signal, so filling the rows from the file does not load any
            // preset into the manager.
            mRows[std::size_t(idx)].mLoader->Update(PresetDataId(preset, bank, "", false));
            UpdateGUI(idx);
        }
        // Restores only the position; no row is highlighted and no preset is loaded. Without the
        // attribute the index stays as it was.
        if (XmlAttribute const* current = root->first_attribute(kCurrentIdx))
            mCurrentIndex = std::max(0, std::min(ReadInt(AttributeText(current).c_str()), mRowCount));
        return true;
    }
    catch (std::exception const& e)
    {
        const std::string what = e.what();
        VLOG_ERROR(kGui, "[XML] Error on parse live map file " + path + (what.empty() ? "" : " : " + what));
    }
    catch (...)
    {
        VLOG_ERROR(kGui, "[XML] Error on parse live map file " + path);
    }
    return false;
}

bool PresetLiveMapComponent::SaveToFile(std::string const& path) const
{
    try
    {
        auto document = std::make_unique<XmlDocument>();
        XmlNode* root = OpenXmlGetRootNodeBeforeWrite(document);
        if (root == nullptr)
        {
            VLOG_ERROR(kGui, __FILE__, ":", __LINE__, " [ ", "SaveToFile", " ] ", " Error on opening XML document.");
            return false;
        }
        CreateXmlAttribute(*document, root, kCurrentIdx, std::to_string(mCurrentIndex));
        // Rows without a preset are written too, with empty bank and name. The attributes are
        // therefore present for the reader, which requires them, and the row comes back empty.
        for (SItem const& row : mRows)
            if (row.mLoader != nullptr)
                CreateXmlNode(*document, kItem, root, kIdx, std::to_string(row.mIndex), kBank,
                              row.mLoader->mCurrentPreset.mBank, kPreset, row.mLoader->mCurrentPreset.mName);
        if (!SaveXmlInFileAndCloseAfterWrite(path, document))
        {
            VLOG_ERROR(kGui, __FILE__, ":", __LINE__, " [ ", "SaveToFile", " ] ", " Failed to save livemap on file ",
                       path);
            return false;
        }
        return true;
    }
    catch (std::exception const& e)
    {
        const std::string what = e.what();
        VLOG_ERROR(kGui, "[XML] Error on write livemap file " + path + (what.empty() ? "" : " : " + what));
    }
    catch (...)
    {
        VLOG_ERROR(kGui, "[XML] Error on write livemap file " + path);
    }
    return false;
}

// Refreshes the mode label from what the row's loader holds at this moment, so callers change the
// loader first and call this afterwards.
void PresetLiveMapComponent::UpdateGUI(int index)
{
    if (index < 0 || index >= int(mRows.size()))
        return;
    SItem const& row = mRows[std::size_t(index)];
    if (row.mModeLabel == nullptr)
        return;
    PresetDataId const* shown = row.mLoader ? &row.mLoader->mCurrentPreset : nullptr;
    if (shown != nullptr && !shown->mBank.empty() && !shown->mName.empty())
    {
        PresetData preset;
        if (!mManager.mPresetList.FindPresetInBank(shown->mBank, shown->mName, preset))
            return;
        // The id alone is not used for the mode; it comes from the preset just looked up. Anything
        // but kModeSingle is shown as kMulti, so linked and embedded multis look alike.
        row.mModeLabel->mText = preset.mMode == PresetData::kModeSingle ? PresetData::kSingle : PresetData::kMulti;
    }
    else
        row.mModeLabel->mText.clear();
    row.mModeLabel->repaint();
}

void PresetLiveMapComponent::PresetManagerChanged()
{
    RunLoggingExceptions(kGui, "PresetLiveMapComponent PresetManagerChanged", [&] {
        CTiming timing("PresetLiveMapComponent : Reload all popups", true);
        // Fetched once and shared by all rows instead of being built again for each loader.
        const std::vector<PresetDataId> ids = mManager.mPresetList.GetListIds();
        for (SItem& row : mRows)
        {
            if (row.mLoader == nullptr)
                continue;
            PresetDataId shown = row.mLoader->mCurrentPreset;
            PresetDataId found;
            // Each row is matched again by bank and name. A preset that has left the list is
            // replaced by an empty id, which empties the row instead of leaving a name that can no
            // longer be loaded.
            if (!mManager.mPresetList.FindPresetIdInBank(shown.mBank, shown.mName, found))
                found = PresetDataId();
            row.mLoader->Reload(ids, found);
            UpdateGUI(row.mIndex);
        }
    });
}

// Both values are needed because row numbers start again at 0 in each list: row 2 of a second
// list, after a first one of 8, is index 10. Returns null without a match; the pointer refers into
// mRows and must not be kept across a change of that vector.
PresetLiveMapComponent::SItem* PresetLiveMapComponent::FindRow(std::string const& list, int rowInList)
{
    for (SItem& row : mRows)
        if (row.mList != nullptr && row.mList->GetNameString() == list && row.mRowInList == rowInList)
            return &row;
    return nullptr;
}

// Marks the row of the named loader as the active one. Besides the popup signal,
// OnLastActiveRowChanged uses it for its highlight.
void PresetLiveMapComponent::OnPresetOpenPopup(std::string const& loader)
{
    // Visits all rows without stopping at the match, since the others have to be switched off.
    for (SItem& row : mRows)
    {
        const bool chosen = row.mLoader != nullptr && row.mLoader->GetNameString() == loader;
        if (row.mRowButton != nullptr)
            row.mRowButton->SetToggleState(chosen);
        if (chosen && row.mList != nullptr)
            row.mList->SetActiveIndex(row.mRowInList);
    }
}

// Runs when the user picks a preset in a row and when a row becomes active. The mode label is
// refreshed in either case, but a preset is loaded only with mLoadOnActive and a non-empty bank
// and name.
void PresetLiveMapComponent::OnPresetChanged(std::string const& loader)
{
    for (SItem& row : mRows)
    {
        if (row.mLoader == nullptr || row.mLoader->GetNameString() != loader)
            continue;
        PresetDataId const& shown = row.mLoader->mCurrentPreset;
        if (!shown.mBank.empty() && !shown.mName.empty() && mLoadOnActive)
        {
            PresetData preset;
            // The loader holds just an id while Load takes the full preset, hence the lookup. If
            // it fails, this is logged and the manager keeps its preset.
            if (!mManager.mPresetList.FindPresetInBank(shown.mBank, shown.mName, preset))
                VLOG_ERROR(kGui, "Preset not existing : ", shown.ToString());
            else
            {
                VLOG_NOTICE(kGui, "PresetLiveMapComponent : update current preset to ", shown.ToString());
                mManager.Load(preset);
            }
        }
        UpdateGUI(row.mIndex);
    }
}

// Common end of a click and of a previous or next step. An unknown list or row leaves everything
// unchanged, including the current index.
void PresetLiveMapComponent::OnLastActiveRowChanged(std::string const& list, int rowInList)
{
    SItem* row = FindRow(list, rowInList);
    if (row == nullptr)
        return;
    VLOG_NOTICE(kGui, "PresetLiveMapComponent : the row ", rowInList, " on component ", list,
                " becomes active (LiveMap Idx:", row->mIndex, ")");
    if (row->mLoader != nullptr)
    {
        const std::string loader = row->mLoader->GetNameString();
        OnPresetOpenPopup(loader);
        OnPresetChanged(loader);
    }
    mCurrentIndex = row->mIndex;
    VLOG_ERROR(kGui, "PresetLiveMapComponent : active row change ", mCurrentIndex);
}

// Empties one row. Reset emits no change signal, so the manager's loaded preset and the current
// index stay as they are.
void PresetLiveMapComponent::OnItemClean(std::string const& list, int rowInList)
{
    SItem* row = FindRow(list, rowInList);
    if (row == nullptr)
        return;
    VLOG_NOTICE(kGui, "PresetLiveMapComponent : the row ", rowInList, " on component ", list,
                " is clean (LiveMap Idx:", row->mIndex, ")");
    if (row->mLoader != nullptr)
        row->mLoader->Reset();
    UpdateGUI(row->mIndex);
}

// Translates a flat index into list name and row number so that stepping behaves like a click. An
// index outside the table does nothing.
void PresetLiveMapComponent::ActivateRow(int index)
{
    if (index >= 0 && index < int(mRows.size()) && mRows[std::size_t(index)].mList != nullptr)
        OnLastActiveRowChanged(mRows[std::size_t(index)].mList->GetNameString(), mRows[std::size_t(index)].mRowInList);
}

// Stops at the first row instead of wrapping round. At index 0 the result is max(-1, 0) = 0, so
// the first row is activated again and, with mLoadOnActive, its preset is loaded again.
void PresetLiveMapComponent::OnPrevious()
{
    mCurrentIndex = std::max(mCurrentIndex - 1, 0);
    ActivateRow(mCurrentIndex);
}

// Moves on by one before activating, and does not wrap round to the first row.
void PresetLiveMapComponent::OnNext()
{
    mCurrentIndex = std::min(mCurrentIndex + 1, mRowCount);
    ActivateRow(mCurrentIndex);
}
}  // namespace Velmara::JuceVelmaraLib::DeclarativeUI
