#pragma once
// The preset loader ("presetloader"): a text field that shows one preset's name and lets the
// user pick a preset of one kind from a bank menu. It loads nothing: a choice changes the
// preset it shows and emits "ComponentChanged"; its owner reads the choice and acts.
// Message thread only.

#include "DeclarativeUI/SmartComponent.h"
#include "Preset/IPresetManager.h"
#include "Preset/PresetPopupMenu.h"

#include <boost/signals2.hpp>

#include <memory>
#include <string>
#include <vector>

namespace Velmara::JuceVelmaraLib::DeclarativeUI
{
class ElementRegistry;

class PresetLoaderComponent : public SmartComponent
{
public:
    static constexpr const char* sTagNode = "presetloader";
    static constexpr const char* sTagAttributeMode = "mode";
    static constexpr const char* sSignal_OpenPopup = "PresetLoader_OpenPopup";

    // "mode" value -> filter; anything else (or no attribute) is kModeAll.
    static PresetData::Mode ModeFromText(std::string const& text);

    static std::unique_ptr<PresetLoaderComponent> Create(XmlNode const& element, std::string const& name,
                                                         SShared const& shared, IPresetManager const& manager);

    PresetLoaderComponent(std::string const& name, IPresetManager const& manager, PresetData::Mode mode);

    void Reload(std::vector<PresetDataId> const& ids, PresetDataId const& id);
    void Update(PresetDataId const& id);
    void Reset();
    void UpdateText();
    void PopupSelected_Update(std::string const& bank, std::string const& name);

    void mouseDown(juce::MouseEvent const& event) override;
    void enablementChanged() override;

    PresetData::Mode GetMode() const { return mMode; }

    PresetDataId mCurrentPreset;
    PresetPopupMenu mPopupMenu;

private:
    IPresetManager const& mManager;
    const PresetData::Mode mMode;
    boost::signals2::signal<void(std::string const&)> mOpenPopupSignal;
};

// Enters "presetloader" and "presetlivemap" into the layout's element registry.
void RegisterPresetLoaderElements(ElementRegistry& registry);
}  // namespace Velmara::JuceVelmaraLib::DeclarativeUI
