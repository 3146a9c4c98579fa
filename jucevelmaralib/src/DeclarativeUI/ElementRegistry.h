#pragma once
// The layout elements the builder knows: component elements, shared elements and action
// kinds, each a name with its factory. One function fills the tables (FillElementRegistry);
// every element family adds its entries there, so static linking keeps them all.

#include "XmlTools.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Velmara::JuceVelmaraLib
{
class IPresetManager;
}

namespace Velmara::JuceVelmaraLib::DeclarativeUI
{
class ISmartComponentListener;
class SmartComponent;
struct SShared;
class UIBuilder;

// A component element. The factory never answers null; it throws CException for a missing
// required attribute, changes the build context only on a copy, and gets the preset manager
// or null (an element that needs one fails through RequirePresetManager).
struct ComponentElement
{
    using Factory = std::function<std::unique_ptr<SmartComponent>(
        XmlNode const& element, std::string const& title, SShared const& shared, IPresetManager* presetManager,
        UIBuilder& builder)>;

    Factory mFactory;
    bool mBuildChildren = true;  // the element's children become the component's children
};

// An element of "sharedcomponents": makes its shared objects and hands them to the builder
// (UIBuilder::ReplaceSharedObjects), or records a style.
struct SharedElement
{
    using Handler = std::function<void(XmlNode const& element, UIBuilder& builder)>;

    Handler mHandler;
};

// An action kind of "actions": the listener the builder keeps under the action's title, or
// null for an action that leaves nothing behind.
struct ActionKind
{
    using Factory = std::function<std::unique_ptr<ISmartComponentListener>(
        XmlNode const& element, std::string const& title, UIBuilder& builder)>;

    Factory mFactory;
};

class ElementRegistry
{
public:
    // Opens the about panel when `component` is one; false otherwise.
    using AboutPanelOpener = std::function<bool(SmartComponent& component)>;

    // Each Add replaces an earlier entry of the same name.
    void AddComponent(std::string const& name, ComponentElement::Factory factory, bool buildChildren = true);
    void AddSharedElement(std::string const& name, SharedElement::Handler handler);
    void AddActionKind(std::string const& name, ActionKind::Factory factory);
    void SetAboutPanelOpener(AboutPanelOpener opener) { mAboutPanelOpener = std::move(opener); }

    // Null when the name is not registered.
    ComponentElement const* FindComponent(std::string const& name) const;
    SharedElement const* FindSharedElement(std::string const& name) const;
    ActionKind const* FindActionKind(std::string const& name) const;
    AboutPanelOpener const& GetAboutPanelOpener() const { return mAboutPanelOpener; }
    // The registered names, sorted.
    std::vector<std::string> ComponentNames() const;
    std::vector<std::string> SharedElementNames() const;
    std::vector<std::string> ActionKindNames() const;

private:
    std::map<std::string, ComponentElement> mComponents;
    std::map<std::string, SharedElement> mSharedElements;
    std::map<std::string, ActionKind> mActionKinds;
    AboutPanelOpener mAboutPanelOpener;
};

// Enters every element the layout file knows into `registry`.
void FillElementRegistry(ElementRegistry& registry);

// The filled registry that builders use unless given another one; made on first use.
ElementRegistry const& GetDefaultElementRegistry();

// The preset manager of an element that needs one; throws CException naming the element
// and its title when there is none.
IPresetManager& RequirePresetManager(IPresetManager* presetManager, std::string const& elementName,
                                     std::string const& title);
}  // namespace Velmara::JuceVelmaraLib::DeclarativeUI
