/*
 * Keeps a preset library in memory in step with files on disk, and tracks which preset is current
 * and which of its parts were changed. Load and Save go through mPresetParamWrapper, which must be
 * set first, and on success end in SetCurrentPreset, which rebuilds the part states and announces
 * the change. Current-preset and modified notices are delivered at once on the message thread and
 * posted from other threads, while library changes call the listeners directly on the calling
 * thread. Both kinds reach the listeners through a shared hub that queued messages keep alive, so
 * a message may outlast its manager.
 */
#include "IPresetManager.h"

#include "Exception.h"
#include "IPresetParamWrapper.h"
#include "Log.h"
#include "PresetBundle.h"
#include "PresetFolder.h"
#include "Timing.h"

#include <boost/filesystem.hpp>

#include <map>
#include <mutex>
#include <set>
#include <utility>

namespace fs = boost::filesystem;

namespace Velmara::JuceVelmaraLib
{
const char* const kModifiedTxt = "*";

// Shared by a manager, its message listener and the messages in flight. The mutex is held while
// listeners are called, so erasing a listener waits for a call to it on another thread.
struct PresetListenerHub
{
    // Recursive because a listener is called with the lock held and may itself insert, erase or
    // trigger another notification on the same thread.
    mutable std::recursive_mutex mMutex;
    std::set<IPresetManager::IListener*> mListeners;
    IPresetManagerMessageListener* mReceiver = nullptr;
};

namespace
{
const char* const kCategory = "preset";

std::string SourcePlace(const char* file, int line, const char* operation)
{
    return std::string(" ") + fs::path(file).filename().string() + ":" + std::to_string(line) + " [ " + operation +
           " ]";
}

// The type is not compared: two ids that differ only in type count as the same preset file, so
// callers may pass an empty type.
bool SameFile(const PresetDataId& a, const PresetDataId& b)
{
    return a.mIsFactory == b.mIsFactory && a.mBank == b.mBank && a.mName == b.mName;
}

// Lowers the manager's loading flag at the end of the scope.
class LoadingScope
{
public:
    // The destructor also lowers the flag when the wrapper throws. The earlier value is not kept,
    // so scopes must not be nested: the inner one would lower the flag for the outer.
    explicit LoadingScope(IPresetManager& manager) : mManager(manager) { mManager.SetLoadingPreset(true); }
    ~LoadingScope() { mManager.SetLoadingPreset(false); }

private:
    IPresetManager& mManager;
};
}  // namespace

// ---- messages ----------------------------------------------------------------------------------

IPresetManagerMessageListener::Message::Message(MessageIds id, PresetDataId modifiedId,
                                                std::shared_ptr<PresetListenerHub> hub)
    : mMessageId(id), mModifiedId(std::move(modifiedId)), mHub(std::move(hub))
{
}

void IPresetManagerMessageListener::Message::messageCallback()
{
    // Held through handleMessage, so the receiver's destructor, which needs the same lock, cannot
    // finish while a delivery runs on another thread.
    std::lock_guard<std::recursive_mutex> lock(mHub->mMutex);
    if (mHub->mReceiver != nullptr)
        mHub->mReceiver->handleMessage(*this);
}

IPresetManagerMessageListener::IPresetManagerMessageListener(IPresetManager& manager)
    : mManager(manager), mHub(manager.mListeners.mHub)
{
    std::lock_guard<std::recursive_mutex> lock(mHub->mMutex);
    mHub->mReceiver = this;
}

IPresetManagerMessageListener::~IPresetManagerMessageListener()
{
    std::lock_guard<std::recursive_mutex> lock(mHub->mMutex);
    if (mHub->mReceiver == this)
        mHub->mReceiver = nullptr;
}

void IPresetManagerMessageListener::handleMessage(juce::Message const& message)
{
    const auto* ours = dynamic_cast<const Message*>(&message);
    if (ours == nullptr)
        return;
    Deliver(ours->mMessageId, ours->mModifiedId);
}

void IPresetManagerMessageListener::Deliver(MessageIds id, const PresetDataId& modifiedId)
{
    switch (id)
    {
        case kPresetModified:
            mManager.mListeners.ForEach([&](IPresetManager::IListener& l) { l.PresetModified(modifiedId); });
            break;
        case kCurrentPresetChanged:
            mManager.mListeners.ForEach([](IPresetManager::IListener& l) { l.PresetCurrentChanged(); });
            break;
        default:
            break;
    }
}

// ---- listener set ------------------------------------------------------------------------------

IPresetManager::ListenerSet::ListenerSet() : mHub(std::make_shared<PresetListenerHub>()) {}

bool IPresetManager::ListenerSet::insert(IListener* listener)
{
    std::lock_guard<std::recursive_mutex> lock(mHub->mMutex);
    return mHub->mListeners.insert(listener).second;
}

std::size_t IPresetManager::ListenerSet::erase(IListener* listener)
{
    std::lock_guard<std::recursive_mutex> lock(mHub->mMutex);
    return mHub->mListeners.erase(listener);
}

std::size_t IPresetManager::ListenerSet::count(IListener* listener) const
{
    std::lock_guard<std::recursive_mutex> lock(mHub->mMutex);
    return mHub->mListeners.count(listener);
}

std::size_t IPresetManager::ListenerSet::size() const
{
    std::lock_guard<std::recursive_mutex> lock(mHub->mMutex);
    return mHub->mListeners.size();
}

bool IPresetManager::ListenerSet::empty() const
{
    return size() == 0;
}

void IPresetManager::ListenerSet::ForEach(const std::function<void(IListener&)>& call) const
{
    std::lock_guard<std::recursive_mutex> lock(mHub->mMutex);
    // A listener may erase itself or others while being called.
    const std::set<IListener*> snapshot = mHub->mListeners;
    // If A is called first and erases B, the count for B is 0 and B is skipped. A listener
    // inserted during the pass is not in the snapshot and waits for the next one.
    for (IListener* listener : snapshot)
        if (mHub->mListeners.count(listener) != 0)
            call(*listener);
}

// ---- manager -----------------------------------------------------------------------------------

IPresetManager::IPresetManager() = default;

// Defined here because the header only forward-declares IPresetParamWrapper, and unique_ptr needs
// the full type to delete it. Resetting the message listener clears the hub's receiver, so
// messages still queued deliver nothing.
IPresetManager::~IPresetManager()
{
    mPresetParamWrapper.reset();
    mMessageListener.reset();
}

void IPresetManager::SetPresetParamWrapper(std::unique_ptr<IPresetParamWrapper> wrapper)
{
    mPresetParamWrapper = std::move(wrapper);
}

// On the message thread the listeners have been called when this returns; from another thread they
// run later. The receiver is created before anything is posted, because a message reaches the
// manager only through the hub's mReceiver.
void IPresetManager::myPostMessage(IPresetManagerMessageListener::MessageIds id, const PresetDataId& modifiedId)
{
    {
        std::lock_guard<std::recursive_mutex> lock(mListeners.mHub->mMutex);
        if (!mMessageListener)
            mMessageListener = std::make_unique<IPresetManagerMessageListener>(*this);
    }
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        mMessageListener->Deliver(id, modifiedId);
        return;
    }
    // Dropped by JUCE when there is no message manager.
    (new IPresetManagerMessageListener::Message(id, modifiedId, mListeners.mHub))->post();
}

void IPresetManager::NotifyPresetModified(const PresetDataId& id)
{
    if (mListeners.empty())
        return;
    mLastModifiedId = id;
    myPostMessage(IPresetManagerMessageListener::kPresetModified, id);
}

void IPresetManager::NotifyManagerChanged()
{
    mListeners.ForEach([](IListener& l) { l.PresetManagerChanged(); });
}

bool IPresetManager::FindPreset(const PresetDataId& id, PresetData& out) const
{
    for (const auto& preset : mPresetList.mPresets)
        if (SameFile(preset.mId, id))
        {
            out = preset;
            return true;
        }
    return false;
}

bool IPresetManager::FindPartPreset(const PresetDataId& id, PresetData& out) const
{
    return FindPreset(id, out) || mPresetList.FindPresetInBank(id.mBank, id.mName, out);
}

void IPresetManager::CheckIfPresetParamWrapperValid() const
{
    if (!mPresetParamWrapper)
        THROW_CEXCEPTION("You need to define a mPresetParamWrapper to use this function ");
}

// The id may refer to mCurrentState.mData.mId itself, as in RefreshLibraryCache, so it must not be
// read after the state is overwritten. When the library lacks the id, only the stored id is
// emptied; the other data, children included, stays and its parts are looked up again.
void IPresetManager::SetCurrentPreset(const PresetDataId& id)
{
    PresetData found;
    if (FindPreset(id, found))
        mCurrentState.mData = std::move(found);
    else
        mCurrentState.mData.mId = PresetDataId("", "", "", false);
    mCurrentState.mModified = false;
    mChildStates.clear();
    // Pushes exactly one state per child, in the same order, with an empty PresetData for a part
    // that is not found. ModifyParameter and GetModifiedText use one index for both vectors.
    for (auto& child : mCurrentState.mData.mChildren)
    {
        PresetData part;
        if (FindPartPreset(child, part))
        {
            // The lookup may have fallen back to an entry with the other factory flag; storing its
            // id makes the link name the preset actually found.
            child = part.mId;
            mChildStates.push_back({std::move(part), false});
        }
        else
            mChildStates.push_back({PresetData(), false});
    }
    myPostMessage(IPresetManagerMessageListener::kCurrentPresetChanged);
}

// Fills the library again from the preset folder, then selects the same id anew, which clears the
// modified marks. PresetManagerChanged goes out while the old current state is still in place; the
// current-preset notice follows.
void IPresetManager::RefreshLibraryCache()
{
    {
        CTiming timing("Refresh Presets - Load files and notify", true);
        mPresetList.Clear();
        GetPresetList(mPresetFolder, mPresetList);
        NotifyManagerChanged();
    }
    SetCurrentPreset(mCurrentState.mData.mId);
}

// Only the id of the argument matters: the values come from the library entry. When the load
// fails, SetCurrentPreset is not called, so no marks are cleared here.
bool IPresetManager::Load(const PresetData& preset)
{
    CheckIfPresetParamWrapperValid();
    mPresetParamWrapper->UpdateFlagsToLoadPreset();
    if (preset.mId.mBank.empty() || preset.mId.mName.empty())
    {
        VLOG_ERROR(kCategory, "can not load a preset that has no bank nor preset name : ", preset.mId.ToString());
        return false;
    }
    PresetData library;
    if (!FindPreset(preset.mId, library))
    {
        VLOG_ERROR(kCategory, "tried to load a preset that is not in the cache of the preset manager",
                   SourcePlace(__FILE__, __LINE__, "Load"));
        return false;
    }
    bool loaded = false;
    {
        CTiming timing("IPresetManager: Load Preset " + library.ToStringVerbose(), true);
        loaded = mPresetParamWrapper->FillCurrentStateFromPreset(library);
    }
    if (loaded)
        SetCurrentPreset(library.mId);
    return loaded;
}

bool IPresetManager::LoadSingleOnCurrentState(const PresetDataId& id, unsigned part)
{
    CheckIfPresetParamWrapperValid();
    LoadingScope loading(*this);
    const bool loaded = mPresetParamWrapper->LoadSingleOnCurrentState(id, part);
    if (loaded && part < mChildStates.size())
        mChildStates[part].mModified = false;
    return loaded;
}

bool IPresetManager::Save(const PresetData& preset)
{
    CheckIfPresetParamWrapperValid();
    mPresetParamWrapper->UpdateFlagsToSaveInPreset();
    PresetData result = mPresetParamWrapper->UpdatePresetListFromParamValue();
    result.mId.mName = preset.mId.mName;
    result.mId.mBank = preset.mId.mBank;
    result.mId.mType = preset.mId.mType;
    result.mChildren = preset.mChildren;
    PresetDataId saved;
    if (!SaveAndUpdate(result, saved))
        return false;
    // Uses the id as written, not result.mId: outside sound design mode the factory flag was
    // cleared while saving, and a lookup with the old flag could pick the factory preset of the
    // same name.
    SetCurrentPreset(saved);
    return true;
}

bool IPresetManager::SavePresetFileAndUpdatePresetList(const PresetData& preset)
{
    PresetDataId saved;
    return SaveAndUpdate(preset, saved);
}

// Writes the file first and touches the list only on success, so a failed save leaves the library
// and savedId unchanged.
bool IPresetManager::SaveAndUpdate(const PresetData& preset, PresetDataId& savedId)
{
    PresetData copy = preset;
    if (!IsSoundDesignModeActive())
        copy.mId.mIsFactory = false;
    if (!copy.SaveToFile(mPresetFolder))
    {
        VLOG_ERROR(kCategory, "could not save to file ", copy.mId.ToString());
        return false;
    }
    // Must be read before the copy is moved into the list below.
    savedId = copy.mId;
    // The entry of the same file is replaced, whatever its type; a factory preset of the same
    // bank and name stays beside a user copy.
    for (auto& stored : mPresetList.mPresets)
        if (SameFile(stored.mId, copy.mId))
        {
            stored = std::move(copy);
            return true;
        }
    mPresetList.Insert(copy);
    return true;
}

void IPresetManager::ModifyParameter(unsigned index)
{
    PresetDataId reported = mCurrentState.mData.mId;
    bool partMarked = false;
    if (mPresetParamWrapper)
    {
        const int part = mPresetParamWrapper->GetParamSingleId(index);
        const auto& children = mCurrentState.mData.mChildren;
        // In a multi-linked preset with 4 children, a parameter of part 2 marks mChildStates[2]
        // and reports that part's id, leaving the preset's own mark alone. A negative part,
        // another mode or vectors of different length lead to marking the whole preset instead.
        if (part >= 0 && static_cast<std::size_t>(part) < children.size() &&
            mCurrentState.mData.mMode == PresetData::kModeMultiLinked && mChildStates.size() == children.size())
        {
            mChildStates[part].mModified = true;
            reported = mChildStates[part].mData.mId;
            partMarked = true;
        }
    }
    if (!partMarked)
        mCurrentState.mModified = true;
    NotifyPresetModified(reported);
}

void IPresetManager::UpdateCurrentPresetInfo(const PresetData& preset, bool modified)
{
    // The part states follow the given children: a changed or added child is read from the
    // library, a removed one is dropped.
    const auto& oldChildren = mCurrentState.mData.mChildren;
    std::vector<SPresetState> states;
    states.reserve(preset.mChildren.size());
    for (std::size_t i = 0; i < preset.mChildren.size(); ++i)
    {
        // Children are compared by position. Going from A, B, C to A, C keeps the state of A, but
        // C now stands where B was and is read from the library as unmodified, so its earlier mark
        // is dropped.
        const bool same = i < oldChildren.size() && oldChildren[i] == preset.mChildren[i] && i < mChildStates.size();
        if (same)
        {
            states.push_back(std::move(mChildStates[i]));
            continue;
        }
        PresetData part;
        if (!FindPartPreset(preset.mChildren[i], part))
            part = PresetData();
        states.push_back({std::move(part), false});
    }
    mChildStates = std::move(states);
    // Replaced only after the loop, because oldChildren refers into this data.
    mCurrentState.mData = preset;
    mCurrentState.mModified = modified;
    NotifyPresetModified(mCurrentState.mData.mId);
}

void IPresetManager::UpdateCurrentChildrenInfo(int part, const PresetData& preset, bool modified)
{
    if (part < 0 || static_cast<std::size_t>(part) >= mChildStates.size())
    {
        VLOG_ERROR(kCategory, "no part state ", part, " to update with ", preset.mId.ToString());
        return;
    }
    mChildStates[part].mData = preset;
    mChildStates[part].mModified = modified;
    NotifyPresetModified(preset.mId);
}

std::string IPresetManager::GetModifiedText() const
{
    return mCurrentState.mModified ? kModifiedTxt : "";
}

// Children are searched before the preset itself, and the first child with this id decides. An id
// found nowhere gives an empty text.
std::string IPresetManager::GetModifiedText(const PresetDataId& id) const
{
    const auto& children = mCurrentState.mData.mChildren;
    for (std::size_t n = 0; n < children.size(); ++n)
        if (children[n] == id)
            return n < mChildStates.size() && mChildStates[n].mModified ? kModifiedTxt : "";
    return id == mCurrentState.mData.mId && mCurrentState.mModified ? kModifiedTxt : "";
}

bool IPresetManager::CopyDataFromOneChildToAnotherChild(int from, int to)
{
    CheckIfPresetParamWrapperValid();
    LoadingScope loading(*this);
    return mPresetParamWrapper->CopyDataFromOneChildToAnotherChild(from, to);
}

// Builds a standalone preset and returns it without saving it or making it current. An unknown id
// starts from an empty PresetData; a negative part skips the wrapper and keeps the library values.
PresetData IPresetManager::GetSingleFromOneChild(const PresetDataId& id, int part)
{
    CheckIfPresetParamWrapperValid();
    PresetData single;
    if (!FindPartPreset(id, single))
        single = PresetData();
    if (part >= 0)
        mPresetParamWrapper->CopyDataFromOneChildIntoAllChildren(single, static_cast<unsigned>(part), true);
    single.mMode = PresetData::kModeSingle;
    single.mChildren.clear();
    return single;
}

// ---- library operations ------------------------------------------------------------------------

bool IPresetManager::DeletePresetFileAndUpdatePresetList(const PresetData& preset)
{
    // The file goes first: if it cannot be deleted, the library entry stays.
    if (!preset.DeleteFile(mPresetFolder))
    {
        VLOG_ERROR(kCategory, "could not delete the file ", preset.mId.ToString());
        return false;
    }
    mPresetList.Delete(preset);
    return true;
}

void IPresetManager::DeleteUserPresets(const std::vector<PresetData>& presets)
{
    // The vector must not be mPresetList.mPresets itself, since deletions change that list while
    // this loop runs.
    for (const auto& preset : presets)
        DeletePresetFileAndUpdatePresetList(preset);
}

void IPresetManager::RemoveUserFolder(const std::string& bank)
{
    if (mPresetFolder.empty())
    {
        VLOG_ERROR(kCategory, "can not delete a bank folder without a preset folder : ", bank);
        return;
    }
    const fs::path userFolder = (fs::path(mPresetFolder) / kPresetUserFolder).lexically_normal();
    const fs::path folder = bank.empty() ? userFolder : (userFolder / bank).lexically_normal();
    // A bank must name a direct child of the user folder. After normalising, "../x" lies beside
    // that folder and "a/b" has "a" as its parent, so both are refused.
    if (!bank.empty() && folder.parent_path() != userFolder)
    {
        VLOG_ERROR(kCategory, "can not delete a bank whose name is not a file name : ", bank);
        return;
    }
    boost::system::error_code ec;
    // symlink_status looks at the link itself, so a link with a missing target still counts as
    // present and is removed. A folder that does not exist is not an error.
    if (!fs::exists(fs::symlink_status(folder, ec)))
        return;
    VLOG_NOTICE(kCategory, "Delete Bank folder ", bank);
    // A symbolic link is removed as a link; remove_all never follows one.
    fs::remove_all(folder, ec);
    if (ec)
        VLOG_ERROR(kCategory, "could not delete the bank folder ", folder.string(), " : ", ec.message());
}

void IPresetManager::DeleteBank(const std::string& bank)
{
    // An empty name has to be stopped here: Filter takes it as every bank, and RemoveUserFolder as
    // the whole user folder.
    if (bank.empty())
        VLOG_ERROR(kCategory, "can not delete a bank that has no name; nothing deleted");
    else if (!IsSafePresetPathPart(bank))
        VLOG_ERROR(kCategory, "can not delete a bank whose name is not a file name : ", bank);
    else
    {
        DeleteUserPresets(PresetList::Filter(false, true, bank, "", mPresetList.mPresets));
        RemoveUserFolder(bank);
    }
    NotifyManagerChanged();
}

void IPresetManager::DeleteAllUserBanks()
{
    // Deleting the listed presets updates mPresetList; removing the folder afterwards also takes
    // files the library did not list.
    DeleteUserPresets(PresetList::Filter(false, true, "", "", mPresetList.mPresets));
    RemoveUserFolder("");
    NotifyManagerChanged();
}

void IPresetManager::DeleteType(const std::string& bank, const std::string& type)
{
    DeleteUserPresets(PresetList::Filter(false, true, bank, type, mPresetList.mPresets));
    NotifyManagerChanged();
}

void IPresetManager::DeletePreset(const std::string& bank, const std::string& name)
{
    PresetData preset;
    // PresetDataId takes the name before the bank, the reverse of this method. The type can stay
    // empty because SameFile ignores it. The second lookup only tells a factory preset apart for
    // the log.
    if (FindPreset(PresetDataId(name, bank, "", false), preset))
        DeletePresetFileAndUpdatePresetList(preset);
    else if (FindPreset(PresetDataId(name, bank, "", true), preset))
        VLOG_ERROR(kCategory, "Factory preset : could not delete ", preset.mId.ToString());
    else
        VLOG_ERROR(kCategory, "Not Found : could not delete ", PresetDataId().ToString());
    NotifyManagerChanged();
}

PresetDataId IPresetManager::DuplicatePresetOnCachedList(const PresetDataId& id)
{
    const PresetDataId copy = mPresetList.DuplicatePreset(id);
    NotifyManagerChanged();
    return copy;
}

bool IPresetManager::Exist(const PresetData& preset) const
{
    return mPresetList.FindInUser(preset.mId);
}

PresetList IPresetManager::Import(const std::string& path)
{
    PresetList saved;
    const PresetList bundle = JuceVelmaraLib::Import(path);
    if (bundle.mPresets.empty())
    {
        VLOG_ERROR(kCategory, "Import : nothing imported from ", path);
        return saved;
    }

    // The whole bundle goes into one bank: that of its first multi-linked preset, else that of its
    // first preset. With singles in Keys and a multi in Live, the target is Live. If one preset is
    // already in the library, all of them move to a new bank name.
    std::string target = bundle.mPresets.front().mId.mBank;
    for (const auto& preset : bundle.mPresets)
        if (preset.mMode == PresetData::kModeMultiLinked)
        {
            target = preset.mId.mBank;
            break;
        }
    for (const auto& preset : bundle.mPresets)
        if (mPresetList.Find(preset.mId))
        {
            target = mPresetList.GetNewBankName(target);
            break;
        }
    // The name comes from the imported bundle and becomes part of a path, so it is checked before
    // any path is built from it.
    if (!IsSafePresetPathPart(target))
    {
        VLOG_ERROR(kCategory, "Import : the target bank is not a file name : ", target);
        return saved;
    }

    // Every preset lands as a user preset in the target bank. Names are decided for the whole
    // bundle first, so a part link follows its preset when that one is renamed.
    // A name is taken when the user preset it would become is in the library or its file exists.
    const auto taken = [&](const std::string& name) {
        PresetData probe;
        probe.mId = PresetDataId(name, target, "", false);
        boost::system::error_code ec;
        return mPresetList.FindInUser(probe.mId) || fs::exists(fs::symlink_status(probe.FilePath(mPresetFolder), ec));
    };
    std::set<std::string> decided;
    const auto freeName = [&](const std::string& name) {
        // Starts with the names given to earlier presets of the bundle, which are not in the
        // library yet. With two presets called Lead from banks X and Y, the first keeps Lead if it
        // is free and the second gets a new name. Rejected candidates are added so that
        // GetNewPresetName knows them too.
        std::set<std::string> refused = decided;
        std::string candidate = name;
        while (refused.count(candidate) != 0 || taken(candidate))
        {
            refused.insert(candidate);
            candidate = mPresetList.GetNewPresetName(name, refused);
        }
        return candidate;
    };
    std::vector<std::string> finalNames;
    std::map<std::pair<std::string, std::string>, std::string> names;  // (bank, name) in the bundle
    for (const auto& preset : bundle.mPresets)
    {
        finalNames.push_back(freeName(preset.mId.mName));
        decided.insert(finalNames.back());
        // Keyed by the old bank and name, so that links can be translated below; emplace keeps the
        // first entry if a pair occurs twice.
        names.emplace(std::make_pair(preset.mId.mBank, preset.mId.mName), finalNames.back());
    }

    for (std::size_t i = 0; i < bundle.mPresets.size(); ++i)
    {
        PresetData copy = bundle.mPresets[i];
        copy.mId.mBank = target;
        copy.mId.mName = finalNames[i];
        copy.mId.mIsFactory = false;
        if (copy.mMode != PresetData::kModeSingle)
            for (auto& child : copy.mChildren)
            {
                // Looked up before mBank is overwritten, because the map is keyed by the bank used
                // in the bundle.
                const auto renamed = names.find({child.mBank, child.mName});
                child.mBank = target;
                child.mIsFactory = false;
                // A child outside the bundle gets a name that is free in the target bank, so its
                // link does not land on an unrelated user preset there.
                if (renamed != names.end())
                    child.mName = renamed->second;
                else
                    child.mName = freeName(child.mName);
            }
        if (SavePresetFileAndUpdatePresetList(copy))
            saved.Insert(copy);
        else
            VLOG_ERROR(kCategory, "Import : could not save to file ", copy.mId.ToString());
    }
    return saved;
}

bool IPresetManager::Export(const std::string& path, const PresetList& list) const
{
    PresetList copy = list;
    if (mPresetParamWrapper)
    {
        mPresetParamWrapper->UpdateFlagsToSaveInPreset();
        PresetData current = mPresetParamWrapper->LoadAllParametersIntoPreset();
        // If the live preset is in the list, its live values are exported instead of the stored
        // ones. The loop must end after the move, because current has then given up its contents.
        for (auto& preset : copy.mPresets)
            if (SameFile(preset.mId, current.mId))
            {
                preset = std::move(current);
                break;
            }
    }
    // Counted before parts are added, so entries gained through Insert do not lengthen the loop.
    const std::size_t listed = copy.mPresets.size();
    for (std::size_t i = 0; i < listed; ++i)
    {
        if (copy.mPresets[i].mMode != PresetData::kModeMultiLinked)
            continue;
        // A copy, because Insert can reallocate copy.mPresets and a reference into it would
        // dangle.
        const std::vector<PresetDataId> children = copy.mPresets[i].mChildren;
        for (const auto& child : children)
        {
            PresetData part;
            if (FindPartPreset(child, part))
                copy.Insert(part);
        }
    }
    return JuceVelmaraLib::Export(path, copy);
}

// ---- manager archive ---------------------------------------------------------------------------

std::ostream& operator<<(std::ostream& out, const IPresetManager& manager)
{
    WriteManagerArchive(out, manager.mCurrentState, manager.mChildStates);
    return out;
}

IPresetManager& operator<<(IPresetManager& manager, const std::istream& in)
{
    // The stream is const, so the archive is read straight from its buffer. That advances the read
    // position but leaves the stream's own state flags alone.
    if (in.rdbuf() == nullptr)
        THROW_CEXCEPTION("no stream to read the preset manager from");
    IPresetManager::SPresetState current;
    std::vector<IPresetManager::SPresetState> parts;
    ReadManagerArchive(*in.rdbuf(), current, parts);
    manager.mCurrentState = std::move(current);
    manager.mChildStates = std::move(parts);
    return manager;
}
}  // namespace Velmara::JuceVelmaraLib
