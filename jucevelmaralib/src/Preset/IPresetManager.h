#pragma once
// The preset manager: the library in memory, the current preset with the states of its parts,
// modified marks, the parameter wrapper and the listeners told about changes.

#include "PresetArchive.h"
#include "PresetData.h"
#include "PresetList.h"

#include <juce_events/juce_events.h>

#include <cstddef>
#include <functional>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace Velmara::JuceVelmaraLib
{
extern const char* const kModifiedTxt;  // "*"

class IPresetManager;
class IPresetParamWrapper;
struct PresetListenerHub;

// Delivers the current-preset and modified notifications of one manager on the message thread.
class IPresetManagerMessageListener : public juce::MessageListener
{
public:
    enum MessageIds
    {
        kPresetModified = 0,
        kCurrentPresetChanged = 1
    };

    // One notification. It carries the id it reports and reaches its manager through the
    // listener hub, so a message still queued when the manager is gone is dropped.
    class Message : public juce::Message
    {
    public:
        Message(MessageIds id, PresetDataId modifiedId, std::shared_ptr<PresetListenerHub> hub);

        const MessageIds mMessageId;
        const PresetDataId mModifiedId;

    private:
        void messageCallback() override;
        std::shared_ptr<PresetListenerHub> mHub;
    };

    explicit IPresetManagerMessageListener(IPresetManager& manager);
    ~IPresetManagerMessageListener() override;

    void handleMessage(juce::Message const& message) override;

    // Calls every listener for one notification, on the calling thread.
    void Deliver(MessageIds id, const PresetDataId& modifiedId);

private:
    IPresetManager& mManager;
    std::shared_ptr<PresetListenerHub> mHub;
};

class IPresetManager
{
public:
    using SPresetState = PresetArchiveState;

    // Listeners insert themselves into mListeners when built and erase themselves when destroyed.
    class IListener
    {
    public:
        virtual void PresetManagerChanged() = 0;
        virtual void PresetCurrentChanged() = 0;
        virtual void PresetModified(PresetDataId const& id) = 0;

    protected:
        ~IListener() = default;
    };

    // The registered listeners, safe to change from any thread. Once erase returns, the listener
    // is not called again, and a call to it that was running on another thread has ended.
    class ListenerSet
    {
    public:
        ListenerSet();
        ListenerSet(const ListenerSet&) = delete;
        ListenerSet& operator=(const ListenerSet&) = delete;

        bool insert(IListener* listener);
        std::size_t erase(IListener* listener);
        std::size_t count(IListener* listener) const;
        std::size_t size() const;
        bool empty() const;

        // Calls `call` on each listener still registered when its turn comes.
        void ForEach(const std::function<void(IListener&)>& call) const;

        const std::shared_ptr<PresetListenerHub> mHub;
    };

    IPresetManager();
    IPresetManager(const IPresetManager&) = delete;
    IPresetManager& operator=(const IPresetManager&) = delete;
    virtual ~IPresetManager();

    // When true, saved presets keep their factory flag.
    virtual bool IsSoundDesignModeActive() { return false; }
    virtual bool IsLoadingPreset() { return false; }
    virtual void SetLoadingPreset(bool) {}
    virtual bool IsSingleState() const { return false; }
    virtual void SetSingleState(bool) {}
    // Makes the library preset with that bank, name and factory flag current.
    virtual void SetCurrentPreset(const PresetDataId& id);
    virtual void RefreshLibraryCache();
    // Loads the library preset with the given bank, name and factory flag.
    virtual bool Load(const PresetData& preset);
    // Saves the live values under the given name, bank, type and children.
    virtual bool Save(const PresetData& preset);
    virtual void NewPreset(const PresetData&) {}
    // Deletes the user presets of one bank and its folder; an empty bank deletes nothing.
    virtual void DeleteBank(const std::string& bank);
    // Deletes every user preset and the user folder.
    virtual void DeleteAllUserBanks();
    // An empty bank means every bank, an empty type every type.
    virtual void DeleteType(const std::string& bank, const std::string& type);
    // Deletes the user preset with that bank and name; factory presets are never deleted.
    virtual void DeletePreset(const std::string& bank, const std::string& name);
    virtual PresetDataId DuplicatePresetOnCachedList(const PresetDataId& id);
    virtual bool Exist(const PresetData& preset) const;
    virtual bool LoadSingleOnCurrentState(const PresetDataId& id, unsigned part);
    // Saves every preset of the bundle as a user preset in one bank, with free names; gives the
    // presets as they were saved (empty when the bundle could not be read).
    virtual PresetList Import(const std::string& path);
    virtual bool Export(const std::string& path, const PresetList& list) const;

    // At once on the message thread, posted to it otherwise.
    void myPostMessage(IPresetManagerMessageListener::MessageIds id, const PresetDataId& modifiedId = PresetDataId());
    void NotifyPresetModified(const PresetDataId& id);
    void ModifyParameter(unsigned index);
    void UpdateCurrentPresetInfo(const PresetData& preset, bool modified);
    void UpdateCurrentChildrenInfo(int part, const PresetData& preset, bool modified);
    std::string GetModifiedText() const;
    std::string GetModifiedText(const PresetDataId& id) const;
    void CheckIfPresetParamWrapperValid() const;
    bool CopyDataFromOneChildToAnotherChild(int from, int to);
    PresetData GetSingleFromOneChild(const PresetDataId& id, int part);
    bool SavePresetFileAndUpdatePresetList(const PresetData& preset);
    bool DeletePresetFileAndUpdatePresetList(const PresetData& preset);

    void SetPresetParamWrapper(std::unique_ptr<IPresetParamWrapper> wrapper);

    // The library preset with the id's bank, name and factory flag.
    bool FindPreset(const PresetDataId& id, PresetData& out) const;
    // The preset a part id names: the one with the same bank, name and factory flag, else the
    // first with that bank and name.
    bool FindPartPreset(const PresetDataId& id, PresetData& out) const;

    ListenerSet mListeners;
    std::unique_ptr<IPresetManagerMessageListener> mMessageListener;
    std::string mPresetFolder = "./";
    PresetList mPresetList;
    SPresetState mCurrentState;
    std::vector<SPresetState> mChildStates;
    std::unique_ptr<IPresetParamWrapper> mPresetParamWrapper;
    PresetDataId mLastModifiedId;

private:
    bool SaveAndUpdate(const PresetData& preset, PresetDataId& savedId);
    void NotifyManagerChanged();
    void DeleteUserPresets(const std::vector<PresetData>& presets);
    void RemoveUserFolder(const std::string& bank);
};

// Manager archive: the current state, then the part states.
std::ostream& operator<<(std::ostream& out, const IPresetManager& manager);
// Replaces the current and part states; throws CException on a malformed archive, leaving them as
// they were.
IPresetManager& operator<<(IPresetManager& manager, const std::istream& in);
}  // namespace Velmara::JuceVelmaraLib
