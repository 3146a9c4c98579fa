/*
 * Turns one layout element and its replace blocks into a list of instances, each pairing an alias
 * map with the node whose children are to be read. ReplaceNodeGetListOfAliasMap gathers the
 * element and its groups, and ExpandReplace runs the counters and items of each replace block.
 * UpdateAliasMap then writes the aliases of one instance into the string constants, where they
 * stay until something overwrites them. Instances and returned attributes are raw pointers into
 * the XML tree, so the parsed document must outlive them. Bad layouts are reported by exceptions.
 */
#include "UIBuilderUtils.h"

#include "ArithmeticExpression.h"
#include "Exception.h"
#include "Log.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace Velmara::JuceVelmaraLib::DeclarativeUI
{
namespace
{
// The size goes along with the pointer because rapidxml names need not be zero-terminated.
std::string NodeName(XmlNode const* node)
{
    return std::string(node->name(), node->name_size());
}

// A counter bound: an expression over the number constants, truncated toward zero; 0 when
// the attribute is absent.
int64_t CounterBound(XmlNode const* replace, const char* attributeName, SShared const& shared)
{
    XmlAttribute const* attribute = replace->first_attribute(attributeName);
    if (!attribute)
        return 0;
    const std::string text = AttributeText(attribute);
    return TruncatedBound(evaluate(text, shared.mDoubleConstants), std::string(attributeName) + " " + text);
}

XmlAttribute const* RequiredAttribute(XmlNode const* node, const char* name)
{
    XmlAttribute const* attribute = node->first_attribute(name);
    check_required_attribute(attribute, __FILE__, __LINE__, name);
    return attribute;
}

// Appends the instances of one replace block: one per counter value, or one per item for each
// counter value. Both bounds are inclusive, so from 1 to 3 with two items gives six instances, and
// nothing is added when to is below from. Without from and to both bounds are 0, so the body runs
// once and a block may consist of items alone.
void ExpandReplace(XmlNode const* node, XmlNode const* replace, SShared const& shared,
                   std::vector<AliasInstance>& instances)
{
    const std::string src = AttributeText(replace->first_attribute(sTagAttribute_Src));
    const int64_t from = CounterBound(replace, sTagAttribute_From, shared);
    const int64_t to = CounterBound(replace, sTagAttribute_To, shared);
    const std::string src2 = AttributeText(replace->first_attribute(sTagAttribute_Src2));
    // Advances beside the first counter. With from 0, to 2 and from2 5 the pairs are (0,5), (1,5),
    // (2,6); with from 1 they are (1,5), (2,6).
    int64_t counter2 = CounterBound(replace, sTagAttribute_From2, shared);
    const std::vector<XmlNode const*> items = ChildElements(replace, sTagNode_Item);

    // The 64-bit counter lets the loop end even when to is the largest int.
    for (int64_t counter = from; counter <= to; ++counter)
    {
        // Fresh for each counter value but shared by its items, so an alias set by one item is
        // still there for the next unless overwritten.
        AliasMap aliases;
        if (!src.empty())
            aliases[src] = std::to_string(counter);
        if (!src2.empty())
            aliases[src2] = std::to_string(counter2);
        if (items.empty())
        {
            VLOG_NOTICE("gui", "[XML] Array - Duplicate node - No item - Add one duplicate. Src = ", src,
                        " Dest = ", counter);
            // The map is copied into the instance, so later changes to it don't reach instances
            // already stored.
            instances.emplace_back(aliases, node);
        }
        for (XmlNode const* item : items)
        {
            XmlAttribute const* itemSrc = RequiredAttribute(item, sTagAttribute_Src);
            XmlAttribute const* itemDest = RequiredAttribute(item, sTagAttribute_Dest);
            // The entry exists before the substitution runs, so ReplaceAll sees this alias too:
            // empty on first use, otherwise with the text of the previous item. References into a
            // std::map survive later insertions.
            std::string& value = aliases[AttributeText(itemSrc)];
            value = ReplaceAll(AttributeText(itemDest), aliases);
            if (XmlAttribute const* itemSrc2 = item->first_attribute(sTagAttribute_Src2))
            {
                // Handled after the first pair, so dest2 can refer to the alias that dest has just
                // set.
                XmlAttribute const* itemDest2 = RequiredAttribute(item, sTagAttribute_Dest2);
                std::string& value2 = aliases[AttributeText(itemSrc2)];
                value2 = ReplaceAll(AttributeText(itemDest2), aliases);
            }
            VLOG_NOTICE("gui", "[XML] Array - Duplicate node - Item - Add one duplicate. Src = ", AttributeText(itemSrc),
                        " Dest = ", AttributeText(itemDest));
            instances.emplace_back(aliases, node);
        }
        // The second counter stays put after the first counter's value 0.
        if (counter != 0)
            ++counter2;
    }
}
}  // namespace

int64_t TruncatedBound(double value, std::string const& what)
{
    // Truncation comes before the range check, so 2147483647.9 is accepted as 2147483647. NaN and
    // infinities stay non-finite and are rejected before the cast, which would be undefined for
    // them.
    const double truncated = std::trunc(value);
    if (!std::isfinite(truncated) || truncated < std::numeric_limits<int>::min() ||
        truncated > std::numeric_limits<int>::max())
        THROW_CEXCEPTION("[XML] Bound out of range: " + what);
    return static_cast<int64_t>(truncated);
}

std::string AttributeText(XmlAttribute const* attribute)
{
    return attribute ? std::string(attribute->value(), attribute->value_size()) : std::string();
}

std::vector<XmlNode const*> ChildElements(XmlNode const* element, const char* name)
{
    std::vector<XmlNode const*> children;
    // A null name makes rapidxml match every node, including text and comments, which is why the
    // type is tested as well.
    for (XmlNode const* child = element->first_node(name); child; child = child->next_sibling(name))
        if (child->type() == rapidxml::node_element)
            children.push_back(child);
    return children;
}

std::vector<AliasInstance> ReplaceNodeGetListOfAliasMap(XmlNode const* element, SShared const& shared)
{
    if (!element)
        THROW_CEXCEPTION("Node null when expanding an array");
    // The element goes first, so instances from its own replace blocks precede those of its
    // groups. Only direct children are searched for groups.
    std::vector<XmlNode const*> nodes{element};
    for (XmlNode const* child : ChildElements(element))
    {
        // More than one entry in the list means a group has been seen; from then on any other
        // child, a replace block included, is an error. Children ahead of the first group are
        // accepted.
        if (NodeName(child) == sTagNode_Group)
            nodes.push_back(child);
        else if (nodes.size() > 1)
            THROW_CEXCEPTION("Group failed in " + NodeName(element) +
                             ": as soon as there is a group, we cant have different children - move it to a group "
                             "wihtout replace");
    }

    std::vector<AliasInstance> instances;
    for (XmlNode const* node : nodes)
    {
        const std::vector<XmlNode const*> replaces = ChildElements(node, sTagNode_Replace);
        // A node without replace blocks still counts once, with no aliases. An element holding two
        // plain groups therefore gives three instances.
        if (replaces.empty())
            instances.emplace_back(AliasMap(), node);
        for (XmlNode const* replace : replaces)
            ExpandReplace(node, replace, shared, instances);
    }
    VLOG_NOTICE("gui", "[XML] Array - Duplicate node ", instances.size(), " times.");
    return instances;
}

void UpdateAliasMap(AliasMap const& aliases, std::map<std::string, std::string>& stringConstants)
{
    for (const auto& [name, value] : aliases)
    {
        auto constant = stringConstants.find(name);
        // An alias can only overwrite a constant that already exists. Entries written before the
        // exception keep their new values.
        if (constant == stringConstants.end())
            THROW_CEXCEPTION("Constants " + name + " has not be defined in constants");
        constant->second = ReplaceAll(value, stringConstants);
    }
}

XmlNode const* GetStyleNode(XmlAttribute const* attribute, std::map<std::string, XmlNode const*> const& styles)
{
    if (!attribute)
        return nullptr;
    const std::string title = AttributeText(attribute);
    auto style = styles.find(title);
    if (style == styles.end())
        THROW_CEXCEPTION("Style " + title + " not existing");
    return style->second;
}

XmlAttribute const* GetFirstAttribute(std::string const& name, XmlNode const* element, XmlNode const* style)
{
    if (!element)
        THROW_CEXCEPTION("Node null when accessing to attribute " + name);
    // Only presence is tested, so an attribute with an empty value on the element still hides the
    // one of the style.
    if (XmlAttribute const* own = element->first_attribute(name.c_str(), name.size()))
        return own;
    return style ? style->first_attribute(name.c_str(), name.size()) : nullptr;
}
}  // namespace Velmara::JuceVelmaraLib::DeclarativeUI
