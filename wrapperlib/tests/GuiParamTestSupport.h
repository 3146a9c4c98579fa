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

class FakeMidiAssignmentManager : public IMidiAssignmentManager
{
public:
    struct Selection
    {
        unsigned id;
        bool forget;
        void* component;
    };
    void SetLastSelectedParameterId(unsigned id, bool forget, void* component) override
    {
        selections.push_back({id, forget, component});
    }
    bool IsMIDIAssignModeOn() const override { return assignMode; }
    void GetMIDICCAssigned(unsigned id, int& controller, int& channel) const override
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto const found = assignments.find(id);
        controller = found == assignments.end() ? -1 : found->second.first;
        channel = found == assignments.end() ? -1 : found->second.second;
    }
    void SetMIDICCRelative(bool, int, int) override {}
    bool SetMIDICCAssigned(unsigned id, int controller, int channel) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (controller == -1)
            assignments.erase(id);
        else
            assignments[id] = {controller, channel};
        return true;
    }
    bool SelectBankViaCC(int, float) const override { return false; }

    std::atomic<bool> assignMode{false};
    std::vector<Selection> selections;

private:
    mutable std::mutex mutex;
    std::map<unsigned, std::pair<int, int>> assignments;
};

class TestParamManager : public IParamManager
{
public:
    // Parameters 0, 1, 12 and the two MIDI learn parameters, each with a descriptor of its own.
    TestParamManager()
    {
        for (uint32_t id : {0u, 1u, 12u, InternalParamIds::kParamIdMidiAssign,
                            InternalParamIds::kParamIdSelectedForMidiCCAssignment})
        {
            ParameterDescriptor descriptor;
            descriptor.mName = "p" + std::to_string(id);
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
    bool SetParamFromX(ControllerId cid, unsigned id, ParamValue const& value, bool) override
    {
        Record("set " + std::to_string(cid) + " " + std::to_string(id));
        auto found = params.find(id);
        if (found == params.end())
            return false;
        found->second->SetValue(value, cid);
        return true;
    }
    void DoGuiReponseForParamEdit(unsigned id, void*) override { Record("respond " + std::to_string(id)); }
    void BeginGuiReponseForParamEdit(unsigned id, void*) override { Record("begin " + std::to_string(id)); }
    void EndGuiReponseForParamEdit(unsigned id, void*) override { Record("finish " + std::to_string(id)); }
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
    std::map<uint32_t, std::unique_ptr<InternalParam>> params;
    ControllerId next = kControllerIdFirstGui;
    std::vector<std::string> calls;

private:
    void Record(std::string call)
    {
        std::lock_guard<std::mutex> lock(callsMutex);
        calls.push_back(std::move(call));
    }
    std::mutex callsMutex;
};
}  // namespace guiparamtest
