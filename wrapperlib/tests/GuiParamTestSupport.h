/*
 * Stands in for the edit controller when GUI parameter controllers are tested: a controller
 * registers with TestParamManager, gets an id, and its edits reach real InternalParam objects
 * while each call leaves a text line in order. The embedded FakeMidiAssignmentManager does the
 * same for MIDI learn, changing a copy of the current configuration and storing it back under the
 * current name. The two classes keep separate records, each behind its own mutex, and a test reads
 * them as copies. Values are not part of the text lines, so a test checks those on the parameter
 * itself.
 */
#pragma once
// A small parameter manager for the GUI parameter controllers: parameter objects of the ids
// given, controller ids 6, 8, 10 ... as the edit controller gives them, every edit, write and
// editor response recorded, and a MIDI assignment manager whose mode and assignments a test sets.

#include "IMidiAssignmentManager.h"
#include "IParamManager.h"
#include "Params/InternalParam.h"
#include "Params/InternalParamIds.h"
#include "VelmaraProcessor/ParameterDescriptors.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace guiparamtest
{
using namespace Velmara::WrapperLib;

// The configuration operations are the real ones (IMidiAssignmentManager over
// MidiConfigManager); the learn operations work on the current configuration as the edit
// controller's do and are recorded in `learnCalls` ("assign <id> <cc> <channel>",
// "relative <0|1> <cc> <channel>"). `announce`, when set, is told the id of every assignment
// change (the edit controller sets "ParamIdMidiAssignmentChanged" to it).
class FakeMidiAssignmentManager : public IMidiAssignmentManager
{
public:
    // The arguments of one selection call as they came in. The component pointer is neither owned
    // nor dereferenced here, so a test may pass any address and compare it.
    struct Selection
    {
        unsigned id;
        bool forget;
        void* component;
    };
    // Only records. The learn mode is not checked and `forget` removes no assignment, so a test
    // that wants the entry gone calls SetMIDICCAssigned with controller -1 itself.
    void SetLastSelectedParameterId(unsigned id, bool forget, void* component) override
    {
        selections.push_back({id, forget, component});
    }
    bool IsMIDIAssignModeOn() const override { return assignMode; }
    // Gives -1 and -1 when the parameter has no controller. The lock keeps the scan from meeting a
    // half-done Store.
    void GetMIDICCAssigned(unsigned id, int& controller, int& channel) const override
    {
        std::lock_guard<std::mutex> lock(mutex);
        Find(id, controller, channel);
    }
    void SetMIDICCRelative(bool relative, int controller, int channel) override
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            // Recorded before the entry is looked up, so a call for a controller outside the table
            // is seen by the test even though it changes nothing.
            Record("relative " + std::to_string(relative ? 1 : 0) + " " + std::to_string(controller) + " " +
                   std::to_string(channel));
            // A copy is edited, and the held configuration changes only in Store; an early return
            // therefore leaves it as it was.
            MidiAssignmentConfig config = GetCurrentMidiConfig();
            MidiAssignment* entry = config.GetEntry(controller, channel);
            if (!entry)
                return;
            entry->mRelative = relative ? 1 : 0;
            Store(config);
        }
    }
    // Controller -1 forgets the parameter's entry; a change is announced only when there was one.
    // A controller replaces the parameter's previous one, as MIDI learn leaves it.
    bool SetMIDICCAssigned(unsigned id, int controller, int channel) override
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            Record("assign " + std::to_string(id) + " " + std::to_string(controller) + " " + std::to_string(channel));
            MidiAssignmentConfig config = GetCurrentMidiConfig();
            int held = -1;
            int heldChannel = -1;
            Find(id, held, heldChannel);
            // The old entry is freed first so that the parameter does not end up on two
            // controllers. Find gives only positions inside the table, so GetEntry cannot be null
            // here. With parameter 1 on controller 7, channel 0, a call for 10 and 1 clears mInUse
            // at (7, 0) and then fills (10, 1).
            if (held != -1)
                config.GetEntry(held, heldChannel)->mInUse = 0;
            if (controller == -1)
            {
                // Nothing was held, so nothing is stored or announced, yet the call counts as
                // done.
                if (held == -1)
                    return true;
            }
            else
            {
                // A position outside the table returns before Store, so the freeing above is lost
                // with the copy and the old assignment stays. Otherwise the whole entry is
                // overwritten: the controller goes to this parameter whoever held it, absolute and
                // over the full range 0 to 127.
                MidiAssignment* entry = config.GetEntry(controller, channel);
                if (!entry)
                    return false;
                *entry = MidiAssignment{1, static_cast<int32_t>(id), 0, 0, 127};
            }
            Store(config);
        }
        // Called after the block has released the mutex, because the callback may well ask
        // GetMIDICCAssigned for the new state, and that takes the same non-recursive mutex.
        if (announce)
            announce(id);
        return true;
    }
    bool SelectBankViaCC(int, float) const override { return false; }

    std::vector<std::string> LearnCalls() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return learnCalls;
    }
    // The entry of the current configuration.
    MidiAssignment Entry(int controller, int channel) const
    {
        std::lock_guard<std::mutex> lock(mutex);
        MidiAssignment const* entry = GetCurrentMidiConfig().GetEntry(controller, channel);
        // A position outside the table gives a default-made entry, so tests can compare fields
        // without a null check.
        return entry ? *entry : MidiAssignment{};
    }

    // IsMIDIAssignModeOn reads this without the mutex; being atomic, it can be switched from
    // another thread.
    std::atomic<bool> assignMode{false};
    std::vector<Selection> selections;
    // Runs on the thread that called SetMIDICCAssigned; left empty, changes go unannounced.
    std::function<void(unsigned id)> announce;

private:
    // The caller must hold the mutex. Channels are searched before controllers, so with several
    // entries for one parameter the lowest channel wins: (90, 0) is found before (7, 2).
    void Find(unsigned id, int& controller, int& channel) const
    {
        controller = -1;
        channel = -1;
        MidiAssignmentConfig const& config = GetCurrentMidiConfig();
        for (int ch = 0; ch < MidiAssignmentConfig::kNbChannels; ++ch)
            for (int cc = 0; cc < MidiAssignmentConfig::kNbControllersPerChannel; ++cc)
            {
                MidiAssignment const* entry = config.GetEntry(cc, ch);
                // A freed entry keeps its mParamId, so without the mInUse test a forgotten
                // parameter would still be found at its old place.
                if (entry->mInUse && entry->mParamId == static_cast<int32_t>(id))
                {
                    controller = cc;
                    channel = ch;
                    return;
                }
            }
    }
    // The caller must hold the mutex. The current name is written into the copy so that the name
    // inside the configuration and the one it is stored under agree.
    void Store(MidiAssignmentConfig& config)
    {
        std::string const name = GetCurrentMidiConfigName();
        config.SetName(name);
        UpdateOrCreateMidiConfigWithName(name, config);
    }
    void Record(std::string call) { learnCalls.push_back(std::move(call)); }

    // Mutable so that the const readers can lock it.
    mutable std::mutex mutex;
    std::vector<std::string> learnCalls;
};

class TestParamManager : public IParamManager
{
public:
    // Parameters 0, 1, 12 and the three MIDI learn parameters, each with a descriptor of its own.
    TestParamManager()
    {
        for (uint32_t id : {0u, 1u, 12u, InternalParamIds::kParamIdMidiAssign,
                            InternalParamIds::kParamIdSelectedForMidiCCAssignment,
                            InternalParamIds::kParamIdMidiAssignmentChanged})
        {
            ParameterDescriptor descriptor;
            descriptor.mName = "p" + std::to_string(id);
            // Gives neighbouring parameters different defaults, such as 0.5, 1.5 and 12.5 for ids
            // 0, 1 and 12, so a mix-up shows. The modulo keeps the number small for internal ids,
            // which lie from 0x80000000 up, where a float has no room for the 0.5.
            descriptor.mDefaultValue = ParamValue(0.5f + static_cast<float>(id % 16));
            params[id] = std::make_unique<InternalParam>(id, descriptor);
        }
    }
    // A parameter for every descriptor of the registry, host and internal.
    explicit TestParamManager(ParameterDescriptors const& registry)
    {
        for (uint32_t id = 0; id < registry.VstParamCount(); ++id)
            params[id] = std::make_unique<InternalParam>(id, registry.GetDescriptor(id));
        for (uint32_t index = 0; index < registry.InternalParamCount(); ++index)
        {
            // The map is keyed by id, not index: stored under the bare index, the first internal
            // parameter would replace host parameter 0.
            uint32_t const id = InternalParamIds::InternalId(index);
            params[id] = std::make_unique<InternalParam>(id, registry.GetDescriptor(id));
        }
    }

    IMidiAssignmentManager* GetMidiAssignmentManager() override { return &midi; }
    Steinberg::tresult SetParamEditionStart(ControllerId cid, unsigned id) override
    {
        Record("start " + std::to_string(cid) + " " + std::to_string(id));
        return Steinberg::kResultOk;
    }
    Steinberg::tresult SetParamEditionEnd(ControllerId cid, unsigned id) override
    {
        Record("end " + std::to_string(cid) + " " + std::to_string(id));
        return Steinberg::kResultOk;
    }
    // Recorded before the lookup, so a write to an unknown id shows in the record and then returns
    // false. The controller's id goes on to SetValue as the source of the change.
    bool SetParamFromX(ControllerId cid, unsigned id, ParamValue const& value, bool) override
    {
        Record("set " + std::to_string(cid) + " " + std::to_string(id));
        auto found = params.find(id);
        if (found == params.end())
            return false;
        found->second->SetValue(value, cid);
        return true;
    }
    // The three response calls only leave a record. Their words differ from the "start" and "end"
    // of an edit, so the two kinds can be told apart in one list.
    void DoGuiReponseForParamEdit(unsigned id, void*) override { Record("respond " + std::to_string(id)); }
    void BeginGuiReponseForParamEdit(unsigned id, void*) override { Record("begin " + std::to_string(id)); }
    void EndGuiReponseForParamEdit(unsigned id, void*) override { Record("finish " + std::to_string(id)); }
    // An id is given even when no such parameter exists. Ids are not handed out again after
    // UnregisterController, so a controller made later in the test gets a higher one.
    ControllerId RegisterControllerAndGetId(unsigned id, GuiParamController* controller) override
    {
        auto found = params.find(id);
        if (found != params.end())
            found->second->AddController(controller);
        ControllerId const given = next;
        next += kControllerIdGuiStep;
        return given;
    }
    void UnregisterController(unsigned id, GuiParamController* controller) override
    {
        auto found = params.find(id);
        if (found != params.end())
            found->second->RemoveController(controller);
    }
    // Throws for an unknown id instead of returning null. The pointer stays owned by `params`.
    ParamInterface* GetParamInterface(unsigned id) const override
    {
        auto found = params.find(id);
        if (found == params.end())
            throw std::out_of_range(std::to_string(id) + " not found");
        return found->second.get();
    }

    BaseParameter& Param(uint32_t id) { return *params.at(id); }
    std::vector<std::string> Calls()
    {
        std::lock_guard<std::mutex> lock(callsMutex);
        return calls;
    }
    void ClearCalls()
    {
        std::lock_guard<std::mutex> lock(callsMutex);
        calls.clear();
    }

    FakeMidiAssignmentManager midi;
    // Owns the parameters, keyed by parameter id.
    std::map<uint32_t, std::unique_ptr<InternalParam>> params;
    ControllerId next = kControllerIdFirstGui;
    std::vector<std::string> calls;

private:
    // Takes the lock itself, unlike Record of the MIDI manager, so it must not be called with
    // callsMutex held.
    void Record(std::string call)
    {
        std::lock_guard<std::mutex> lock(callsMutex);
        calls.push_back(std::move(call));
    }
    std::mutex callsMutex;
};
}  // namespace guiparamtest
