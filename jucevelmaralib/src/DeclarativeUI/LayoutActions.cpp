/*
 * Carries out the layout's actions once the components they name are known to the builder:
 * connecting signals to slots, grouping pages under toggle buttons, linking views and animating
 * components. The registration function enters one factory for each action tag, and the connect
 * and tabbed group factories call back into the UIBuilder methods defined here. Titles are
 * resolved at the moment an action runs, so a component or listener must exist before the action
 * that refers to it. Most failed lookups throw, and the message names the title concerned.
 */
#include "DeclarativeUI/LayoutActions.h"

#include "DeclarativeUI/Animation.h"
#include "DeclarativeUI/ElementRegistry.h"
#include "DeclarativeUI/ParametersAttributes.h"
#include "DeclarativeUI/UIBuilder.h"
#include "DeclarativeUI/UIBuilderUtils.h"
#include "DeclarativeUI/ViewLinked.h"
#include "ArithmeticExpression.h"
#include "Exception.h"
#include "StringUtils.h"
#include "widgets/Button.h"
#include "widgets/TabbedGroup.h"

namespace Velmara::JuceVelmaraLib::DeclarativeUI
{
namespace
{
// The cast is valid only if the pointer was made from an XmlNode address, as the factories at the
// end do; the compiler cannot check it.
XmlNode const& Node(void const* element) { return *static_cast<XmlNode const*>(element); }

// The required attribute's text with the string constants substituted.
std::string RequiredText(XmlNode const& node, const char* name, std::map<std::string, std::string> const& constants)
{
    XmlAttribute const* attribute = node.first_attribute(name);
    check_required_attribute(attribute, __FILE__, __LINE__, name);
    return ReplaceAll(AttributeText(attribute), constants);
}

// Whether a fan-out "dest" reaches the object of that title.
bool Reaches(std::string const& title, std::string const& dest)
{
    // A substring match, not a prefix or whole-name one: a dest of "knob" reaches both "knob1" and
    // "big_knob".
    return dest == sConnectToAll || title.find(dest) != std::string::npos;
}
}  // namespace

// Returns true or throws. Without a given source, the src attribute is required and looked up;
// with one, src is optional and serves only for the error message.
bool UIBuilder::CreateConnector(void const* element, Signals* source)
{
    XmlNode const& node = Node(element);
    auto const& constants = mShared.mStringConstants;
    std::string src;
    if (source == nullptr)
    {
        src = RequiredText(node, sTagAttribute_Src, constants);
        // A component takes precedence over a listener of the same title. The dynamic_cast gives
        // null both for a missing listener and for one that has no signals, so both end in the
        // exception below.
        if (SmartComponent* component = GetComponent(src))
            source = component;
        else
            source = dynamic_cast<Signals*>(GetComponentListener(src));
        if (source == nullptr)
            THROW_CEXCEPTION("Connector src (" + src + ") not found on component or listener");
    }
    else if (XmlAttribute const* attribute = node.first_attribute(sTagAttribute_Src))
        src = ReplaceAll(AttributeText(attribute), constants);
    const std::string signal = RequiredText(node, sTagAttribute_Signal, constants);
    const std::string slot = RequiredText(node, sTagAttribute_Slot, constants);
    const std::string dest = RequiredText(node, sTagAttribute_Dest, constants);
    XmlAttribute const* subname = node.first_attribute(sTagAttribute_SubName);
    const auto failure = [&](std::string const& target) {
        return "Cannot connect signal " + signal + " from component  (" + src + ") to slot " + slot +
               " for component (" + target + ")";
    };

    // Fan-out applies to the connect-to-all name, or when the subname attribute is a number above
    // zero; dest is then matched as part of a title. Otherwise dest must be one exact title.
    if (dest == sConnectToAll || (subname != nullptr && ReadInt(AttributeText(subname).c_str()) > 0))
    {
        for (auto const& entry : mComponents)
        {
            SmartComponent* component = entry.second.getComponent();
            if (component == nullptr || !Reaches(entry.first, dest))
                continue;
            // Every component reached must accept the connection. The first refusal throws, and
            // connections made earlier in the loop are not undone here.
            if (!SignalConnector(source, component).Connect(signal, slot))
                THROW_CEXCEPTION(failure(entry.first));
        }
        for (auto const& entry : mComponentListeners)
        {
            // Listeners are treated more leniently than components: one without slots, or without
            // this particular slot, is skipped before a connection is tried.
            auto* slots = dynamic_cast<Slots*>(entry.second.get());
            if (slots == nullptr || !slots->HasSlot(slot) || !Reaches(entry.first, dest))
                continue;
            SignalConnector(source, slots).Connect(signal, slot);  // a refusal is logged and passed over
        }
        return true;
    }

    // Same precedence as for the source: component first, then listener.
    Slots* destination = GetComponent(dest);
    if (destination == nullptr)
        destination = dynamic_cast<Slots*>(GetComponentListener(dest));
    if (destination == nullptr)
        THROW_CEXCEPTION("Component dest (" + dest + ") not found on component or listener");
    if (!SignalConnector(source, destination).Connect(signal, slot))
        THROW_CEXCEPTION(failure(dest));
    return true;
}

// Built in order: the group, its connections, the initial page, then the optional check. The
// initial page comes after the connections so that the group already knows its buttons and pages.
std::unique_ptr<TabbedGroup> UIBuilder::CreateTabbedGroup(void const* element, std::string const& title)
{
    XmlNode const& node = Node(element);
    XmlAttribute const* hover = node.first_attribute(TabbedGroup::sTagAttribute_SelectOnMouseEntry);
    const bool selectOnMouseEntry = hover != nullptr && ReadBool(hover, title);

    XmlNode const* defaults = node.first_node(TabbedGroup::sTagNode_Default);
    std::unique_ptr<TabbedGroup> group;
    bool controlRequired = true;
    // A parameter on the default node makes the group parameter-driven. Its controllers may then
    // leave out the button, since the parameter can select the page; a plain group needs a button
    // for each controller.
    if (defaults != nullptr && defaults->first_attribute(sTagAttribute_Param) != nullptr)
    {
        const SParameterAttribute parameter = GetParameterAttribute(defaults, title, mShared);
        group = std::make_unique<TabbedGroupControlled>(title, selectOnMouseEntry, this, parameter.mId);
        controlRequired = false;
    }
    else
        group = std::make_unique<TabbedGroup>(title, selectOnMouseEntry);

    for (auto const& instance : ReplaceNodeGetListOfAliasMap(&node, mShared))
    {
        // Done before this instance's controllers are read, so that each alias instance is handled
        // with its own values in the constants.
        UpdateAliasMap(instance.first, mShared.mStringConstants);
        for (XmlNode const* controller : ChildElements(instance.second, TabbedGroup::sTagNode_Controller))
        {
            SmartComponent* control =
                GetComponentFromAttribute(controller->first_attribute(TabbedGroup::sTagAttribute_Control),
                                          TabbedGroup::sTagAttribute_Control, title, controlRequired);
            auto* button = dynamic_cast<Button*>(control);
            // A null control is legitimate in a parameter-driven group, so only a control that
            // exists and is not a Button is rejected.
            if (control != nullptr && button == nullptr)
                THROW_CEXCEPTION("Controller (" + control->GetNameString() + ") on group " + title +
                                 " should be a toggle button");
            SmartComponent* page =
                GetComponentFromAttribute(controller->first_attribute(TabbedGroup::sTagAttribute_Component),
                                          TabbedGroup::sTagAttribute_Component, title, false);
            SmartComponent* offPage =
                GetComponentFromAttribute(controller->first_attribute(TabbedGroup::sTagAttribute_ComponentOff),
                                          TabbedGroup::sTagAttribute_ComponentOff, title, false);
            // The page and the off page are both optional, and the button is too in a
            // parameter-driven group, so AddConnection has to accept null for them.
            group->AddConnection(button, page, offPage);
        }
    }

    if (defaults != nullptr)
    {
        // A named component takes precedence over an index and must exist. With neither attribute,
        // SetActive gets -1.
        if (XmlAttribute const* shown = defaults->first_attribute(TabbedGroup::sTagAttribute_Component))
            group->Show(GetComponentFromAttribute(shown, TabbedGroup::sTagAttribute_Component, title, true));
        else
        {
            XmlAttribute const* index = defaults->first_attribute(TabbedGroup::sTagAttribute_Idx);
            group->SetActive(index != nullptr ? ReadInt(AttributeText(index).c_str()) : -1);
        }
    }
    // Runs last, when the connections and the initial page are set.
    if (mOptions & kOptionStrictParameters)
        group->CheckParameter();
    return group;
}

void RegisterActionElements(ElementRegistry& registry)
{
    // The null source makes src a required attribute. The empty pointer returned tells the builder
    // that there is no listener to keep.
    registry.AddActionKind(sTagNode_Connect, [](XmlNode const& element, std::string const&, UIBuilder& builder) {
        builder.CreateConnector(&element, nullptr);
        return std::unique_ptr<ISmartComponentListener>();
    });
    registry.AddActionKind(TabbedGroup::sTagNode,
                           [](XmlNode const& element, std::string const& title, UIBuilder& builder) {
                               return std::unique_ptr<ISmartComponentListener>(
                                   builder.CreateTabbedGroup(&element, title));
                           });
    registry.AddActionKind(ViewLinked::sTagNode,
                           [](XmlNode const& element, std::string const& title, UIBuilder& builder) {
                               // Checked before Create runs, so a missing preset manager is
                               // reported with the tag and title of this element.
                               IPresetManager& presets =
                                   RequirePresetManager(builder.GetPresetManager(), ViewLinked::sTagNode, title);
                               return std::unique_ptr<ISmartComponentListener>(
                                   ViewLinked::Create(element, title, presets, builder.GetShared()));
                           });
    registry.AddActionKind(Animation::sTagNode, [](XmlNode const& element, std::string const& title,
                                                   UIBuilder& builder) {
        // The last argument makes the component required.
        SmartComponent* target =
            builder.GetComponentFromAttribute(element.first_attribute(Animation::sTagAttribute_Component),
                                              Animation::sTagAttribute_Component, title, true);
        return std::unique_ptr<ISmartComponentListener>(
            Animation::Create(element, title, target, builder.GetShared()));
    });
}
}  // namespace Velmara::JuceVelmaraLib::DeclarativeUI
