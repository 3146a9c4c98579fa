/*
 * Maps layout element names to the factories that build them, in three separate tables for
 * components, shared elements and action kinds. A registry is first filled through the Add
 * methods, here by calling the registration function of each element family in turn, and then
 * queried by name. Lookups hand out pointers into the registry's own maps, so the registry must
 * outlive whoever holds a result. The default registry is filled once, on first use, and is const
 * from then on.
 */
#include "DeclarativeUI/ElementRegistry.h"

#include "DeclarativeUI/BuilderPanels.h"
#include "DeclarativeUI/LayoutActions.h"
#include "DeclarativeUI/SmartComponent.h"
#include "DeclarativeUI/UIBuilder.h"
#include "Exception.h"
#include "dialogs/VelmaraDialog.h"
#include "modulations/ModulationsDestPanel.h"
#include "widgets/Button.h"
#include "widgets/ClickAndDragSelector.h"
#include "widgets/Combobox.h"
#include "widgets/DisplayElements.h"
#include "widgets/Keyboard.h"
#include "widgets/DataMessageTextBox.h"
#include "widgets/FileNavigator.h"
#include "widgets/RangeSelector.h"
#include "widgets/Slider.h"
#include "widgets/Tooltip.h"
#include "widgets/VelmaraToolbarPreset.h"
#include "widgets/WaveformViewer.h"
#include "Preset/PresetLoaderComponent.h"
#include "Preset/PresetMultiLoaderComponent.h"
#include "widgets/VTopLevelComponent.h"

namespace Velmara::JuceVelmaraLib::DeclarativeUI
{
namespace
{
// Uses find rather than operator[], so asking for an unknown name gives null and adds no empty
// entry. The pointer stays valid while the entry exists, because std::map does not move its nodes
// when others are added.
template <class Map>
auto const* Find(Map const& map, std::string const& name)
{
    auto found = map.find(name);
    return found == map.end() ? nullptr : &found->second;
}

// The sorted order promised by the header comes from the map's iteration order; there is no
// separate sort.
template <class Map>
std::vector<std::string> NamesOf(Map const& map)
{
    std::vector<std::string> names;
    names.reserve(map.size());
    for (auto const& entry : map)
        names.push_back(entry.first);
    return names;
}

// Takes only the title; the other parameters are there to match the factory signature, so one
// function can serve several tags.
std::unique_ptr<SmartComponent> MakePlainComponent(XmlNode const&, std::string const& title, SShared const&,
                                                   IPresetManager*, UIBuilder&)
{
    return std::make_unique<SmartComponent>(title);
}

// The title is checked before it is read, and copied by pointer and length so that no terminating
// zero is needed. The builder receives the address of the XML node itself.
void RecordPredefinedStyle(XmlNode const& element, UIBuilder& builder)
{
    XmlAttribute const* title = element.first_attribute(UIBuilder::sTagAttribute_Title);
    check_required_attribute(title, __FILE__, __LINE__, UIBuilder::sTagAttribute_Title);
    builder.AddPredefinedStyle(std::string(title->value(), title->value_size()), &element);
}
}  // namespace

void ElementRegistry::AddComponent(std::string const& name, ComponentElement::Factory factory, bool buildChildren)
{
    // The whole entry is assigned, so registering a name again also resets its buildChildren flag,
    // to true when the argument is omitted.
    mComponents[name] = ComponentElement{std::move(factory), buildChildren};
}

void ElementRegistry::AddSharedElement(std::string const& name, SharedElement::Handler handler)
{
    mSharedElements[name] = SharedElement{std::move(handler)};
}

void ElementRegistry::AddActionKind(std::string const& name, ActionKind::Factory factory)
{
    mActionKinds[name] = ActionKind{std::move(factory)};
}

ComponentElement const* ElementRegistry::FindComponent(std::string const& name) const
{
    return Find(mComponents, name);
}

SharedElement const* ElementRegistry::FindSharedElement(std::string const& name) const
{
    return Find(mSharedElements, name);
}

ActionKind const* ElementRegistry::FindActionKind(std::string const& name) const { return Find(mActionKinds, name); }

std::vector<std::string> ElementRegistry::ComponentNames() const { return NamesOf(mComponents); }

std::vector<std::string> ElementRegistry::SharedElementNames() const { return NamesOf(mSharedElements); }

std::vector<std::string> ElementRegistry::ActionKindNames() const { return NamesOf(mActionKinds); }

// Does not clear the registry first: entries already there under other names stay. If two families
// use the same name in the same table, the later call wins.
void FillElementRegistry(ElementRegistry& registry)
{
    // Plain components.
    registry.AddComponent(SmartComponent::sTagNode, MakePlainComponent);
    registry.AddComponent(SmartComponent::sTagNode_Label, MakePlainComponent);
    // Widgets.
    RegisterButtonElements(registry);
    RegisterChooserElements(registry);
    RegisterSliderElements(registry);
    RegisterOverlayElements(registry);
    RegisterRangeSelectorElements(registry);
    RegisterDisplayElements(registry);
    RegisterDataTextElements(registry);
    RegisterFileNavigatorElements(registry);
    RegisterWaveformElements(registry);
    RegisterModulationElements(registry);
    RegisterKeyboardElements(registry);
    // Dialogs.
    RegisterDialogElements(registry);
    // Preset UI.
    RegisterPresetElements(registry);
    RegisterPresetLoaderElements(registry);
    RegisterPresetMultiLoaderElements(registry);
    // The builder's own panels.
    RegisterBuilderPanelElements(registry);
    // Actions.
    RegisterActionElements(registry);
    // Shared elements.
    registry.AddSharedElement(UIBuilder::sTagNode_PredefinedStyle, RecordPredefinedStyle);
    RegisterTooltipElements(registry);
    // Action kinds.
    RegisterClickAndDragSelectorElements(registry);
}

ElementRegistry const& GetDefaultElementRegistry()
{
    // The lambda fills a mutable registry and returns it into the const static. Initialization of
    // a local static is thread-safe, and if a registration throws, the next call tries again from
    // an empty registry.
    static ElementRegistry const registry = [] {
        ElementRegistry filled;
        FillElementRegistry(filled);
        return filled;
    }();
    return registry;
}

// Turns the nullable pointer given to factories into a reference, so code after this call needs no
// further null check.
IPresetManager& RequirePresetManager(IPresetManager* presetManager, std::string const& elementName,
                                     std::string const& title)
{
    if (presetManager == nullptr)
        THROW_CEXCEPTION("Element " + elementName + " (title = " + title + ") needs a preset manager; none was given");
    return *presetManager;
}
}  // namespace Velmara::JuceVelmaraLib::DeclarativeUI
