#pragma once
// Modulation matrices declared in a fake parameter model and built by the real layout builder
// from a "multimodulations" shared element.

#include "Preset/IPresetManager.h"
#include "WidgetHarness.h"
#include "modulations/ModulationsCache.h"

#include <memory>
#include <string>
#include <vector>

namespace tavrin::test
{
using Strings = std::vector<std::string>;

inline const Strings kSources = {"None", "LFO 1", "LFO 2", "Envelope", "Velocity"};
inline const Strings kDestinations = {"None", "Cutoff", "Pitch", "Pan"};

struct ModulationPresets : Velmara::JuceVelmaraLib::IPresetManager
{
    bool loading = false;
    bool IsLoadingPreset() override { return loading; }
};

// Slots of `perSlot` parameters from `first`: discrete source and destination at 0, amount
// 0.25, a two-state quantize at 0.
inline void DeclareMatrix(FakeParameterModel& model, unsigned first, int slots, int perSlot,
                          Strings const& sources = kSources, Strings const& destinations = kDestinations)
{
    for (int slot = 0; slot < slots; ++slot)
    {
        const unsigned base = first + static_cast<unsigned>(slot * perSlot);
        model.Param(base).Discrete(sources).value = 0.f;
        model.Param(base + 1).Discrete(destinations).value = 0.f;
        model.Param(base + 2).value = 0.25f;
        if (perSlot > 3)
            model.Param(base + 3).Discrete({"Off", "On"}).value = 0.f;
    }
}

// The "sharedcomponents" section holding one "multimodulations" element around `body`.
inline std::string MultiModulationsSection(std::string const& body, std::string const& constants = "")
{
    return constants + "<sharedcomponents><multimodulations>" + body + "</multimodulations></sharedcomponents>";
}

// "array" parts: one "modulations" element per first id, the slot count per part from `slots`.
inline std::string PartsArray(std::vector<unsigned> const& firsts, std::vector<int> const& slots,
                              std::string const& extra = "")
{
    std::string items;
    for (size_t i = 0; i < firsts.size(); ++i)
        items += "<item src='FIRST' dest='" + std::to_string(firsts[i]) + "' src2='SLOTS' dest2='" +
                 std::to_string(slots[i]) + "'/>";
    return "<array><replace from='1' to='1'>" + items + "</replace><modulations nb-slots='SLOTS' param='FIRST' " +
           extra + "/></array>";
}

inline const std::string kPartConstants =
    "<constants><string name='FIRST' value='0'/><string name='SLOTS' value='0'/></constants>";

// A layout fragment built over `model` with a multi cache from `body`.
struct ModulationLayout
{
    ModulationLayout(FakeParameterModel& model, std::string const& body, std::string const& components = "",
                     int width = 240, int height = 120)
    {
        LayoutFragment::Options options;
        options.width = width;
        options.height = height;
        options.sections = MultiModulationsSection(body, kPartConstants);
        options.presetManager = &presets;
        layout = std::make_unique<LayoutFragment>(components, model, options);
    }

    Velmara::JuceVelmaraLib::MultiModulationsCache& Multi() const
    {
        auto* multi = layout->Builder().GetShared().mMultiModulationsCache;
        if (multi == nullptr)
            throw std::runtime_error("no multi cache in " + layout->Path());
        return *multi;
    }
    Velmara::JuceVelmaraLib::ModulationsCache& Part(int part) const
    {
        return *Multi().GetModulationsCache().at(static_cast<size_t>(part));
    }

    ModulationPresets presets;
    std::unique_ptr<LayoutFragment> layout;
};
}  // namespace tavrin::test
