/*
 * Keeps three things in step whenever the shown preset changes: the stored id, the menu's current
 * entry and the displayed text. Reload, Update and Reset do this without emitting a change, so an
 * owner can set a loader without triggering its own reaction, while a choice from the menu is also
 * announced. A mouse press runs that path: it signals the popup, shows the menu and applies the
 * choice. The last function registers the factories for this element and for the live map.
 */
#include "PresetLoaderComponent.h"

#include "DeclarativeUI/ElementRegistry.h"
#include "DeclarativeUI/SShared.h"
#include "DeclarativeUI/Signals.h"
#include "DeclarativeUI/UIBuilderUtils.h"
#include "ExceptionGuard.h"
#include "Log.h"
#include "Preset/PresetLiveMapComponent.h"

namespace Velmara::JuceVelmaraLib::DeclarativeUI
{
namespace
{
constexpr const char* kGui = "gui";

struct ModeName
{
    const char* text;
    PresetData::Mode mode;
};
constexpr ModeName sTagAttributeModeValue[] = {{"single", PresetData::kModeSingle},
                                               {"multi-linked", PresetData::kModeMultiLinked},
                                               {"multi-embedded", PresetData::kModeMultiEmbedded},
                                               {"all", PresetData::kModeAll}};
}  // namespace

PresetData::Mode PresetLoaderComponent::ModeFromText(std::string const& text)
{
    // The comparison is exact and case-sensitive, so "Single" matches no entry and ends as
    // kModeAll.
    for (ModeName const& entry : sTagAttributeModeValue)
        if (text == entry.text)
            return entry.mode;
    return PresetData::kModeAll;
}

std::unique_ptr<PresetLoaderComponent> PresetLoaderComponent::Create(XmlNode const& element, std::string const& name,
                                                                     SShared const& shared,
                                                                     IPresetManager const& manager)
{
    XmlNode const* style =
        GetStyleNode(element.first_attribute(sTagAttribute_PredefinedStyle), shared.mPredefinedStyles);
    // The element and its predefined style are both searched, so loaders can share a mode through
    // a style.
    XmlAttribute const* mode = GetFirstAttribute(sTagAttributeMode, &element, style);
    return std::make_unique<PresetLoaderComponent>(name, manager,
                                                   mode ? ModeFromText(AttributeText(mode)) : PresetData::kModeAll);
}

PresetLoaderComponent::PresetLoaderComponent(std::string const& name, IPresetManager const& manager,
                                             PresetData::Mode mode)
    : SmartComponent(name), mPopupMenu(false), mManager(manager), mMode(mode)
{
    // Registered by name so that an owner can connect to it, as the live map does for each row.
    RegisterSignal<void(std::string const&)>(sSignal_OpenPopup, FunctionType::kString, &mOpenPopupSignal);
    mClickOnMouseDown = true;
    // The menu is filled with the presets of this loader's mode, but the preset shown at the start
    // is the manager's current one, whatever its mode.
    mPopupMenu.PresetManagerChanged(mManager.mPresetList.FilterMode(mMode), mManager.mCurrentState.mData.mId);
    mCurrentPreset = mManager.mCurrentState.mData.mId;
    mPopupMenu.PresetCurrentChanged(mCurrentPreset);
    UpdateText();
}

// For a changed library: replaces the menu's entries as well as the shown preset. An empty id
// leaves the loader without a preset.
void PresetLoaderComponent::Reload(std::vector<PresetDataId> const& ids, PresetDataId const& id)
{
    mPopupMenu.PresetManagerChanged(ids, id);
    mCurrentPreset = id;
    mPopupMenu.PresetCurrentChanged(id);
    UpdateText();
}

// Keeps the menu's entries and takes the id as given, without checking that the preset exists.
void PresetLoaderComponent::Update(PresetDataId const& id)
{
    mCurrentPreset = id;
    mPopupMenu.PresetCurrentChanged(id);
    UpdateText();
}

void PresetLoaderComponent::Reset()
{
    mCurrentPreset = PresetDataId();
    mPopupMenu.PresetCurrentChanged(mCurrentPreset);
    // Cleared directly instead of through UpdateText, so the manager is not asked for the modified
    // text of an empty id.
    mText.clear();
    repaint();
}

void PresetLoaderComponent::UpdateText()
{
    // The modified text is read at the moment of the call, so this has to run again for a later
    // change of that state to show.
    mText = mCurrentPreset.mName + mManager.GetModifiedText(mCurrentPreset);
    repaint();
}

void PresetLoaderComponent::PopupSelected_Update(std::string const& bank, std::string const& name)
{
    PresetDataId id;
    // The menu yields only bank and name; the full id comes from the list, where the first match
    // wins. If there is none, the loader becomes empty.
    if (!mManager.mPresetList.FindPresetIdInBank(bank, name, id))
        id = PresetDataId();
    mCurrentPreset = id;
    mPopupMenu.PresetCurrentChanged(id);
    UpdateText();
    // Emitted last, because receivers such as the live map read mCurrentPreset from the loader and
    // must find the new choice there.
    mComponentChanged(GetNameString());
}

void PresetLoaderComponent::mouseDown(juce::MouseEvent const& event)
{
    if (!isEnabled())
        return;
    RunLoggingExceptions(kGui, "PresetLoaderComponent mouseDown", [&] {
        // Sent before the menu opens, so the live map can highlight this row while the user is
        // still choosing.
        mOpenPopupSignal(GetNameString());
        SmartComponent::mouseDown(event);
        // The selected bank and name are read only after a positive result; otherwise the shown
        // preset stays and no choice is announced.
        if (mPopupMenu.ShowBank() > 0)
            PopupSelected_Update(mPopupMenu.mSelectedBank, mPopupMenu.mSelectedName);
    });
}

void PresetLoaderComponent::enablementChanged()
{
    mFgColour = isEnabled() ? juce::Colours::transparentWhite : mDisableColour;
    repaint();
}

void RegisterPresetLoaderElements(ElementRegistry& registry)
{
    registry.AddComponent(PresetLoaderComponent::sTagNode,
                          [](XmlNode const& element, std::string const& title, SShared const& shared,
                             IPresetManager* presetManager, UIBuilder&) -> std::unique_ptr<SmartComponent> {
                              // The registry passes a pointer, but the component stores a
                              // reference for its whole life, so the manager must outlive the
                              // elements built here.
                              IPresetManager& manager =
                                  RequirePresetManager(presetManager, PresetLoaderComponent::sTagNode, title);
                              return PresetLoaderComponent::Create(element, title, shared, manager);
                          });
    registry.AddComponent(PresetLiveMapComponent::sTagNode,
                          [](XmlNode const& element, std::string const& title, SShared const& shared,
                             IPresetManager* presetManager, UIBuilder&) -> std::unique_ptr<SmartComponent> {
                              IPresetManager& manager =
                                  RequirePresetManager(presetManager, PresetLiveMapComponent::sTagNode, title);
                              return PresetLiveMapComponent::Create(element, title, manager, shared);
                          });
}
}  // namespace Velmara::JuceVelmaraLib::DeclarativeUI
