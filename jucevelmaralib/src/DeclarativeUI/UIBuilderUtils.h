#pragma once
// Aliases, arrays and predefined styles of the layout file.

#include "SShared.h"
#include "XmlTools.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace Velmara::JuceVelmaraLib::DeclarativeUI
{
// Assignments of one array instance: alias name -> text.
using AliasMap = std::map<std::string, std::string>;
// One instance: its assignments and the element (the array element or one of its groups)
// whose children the consumer reads.
using AliasInstance = std::pair<AliasMap, XmlNode const*>;

inline constexpr char sTagNode_Group[] = "group";
inline constexpr char sTagNode_Replace[] = "replace";
inline constexpr char sTagNode_Item[] = "item";
inline constexpr char sTagAttribute_Src[] = "src";
inline constexpr char sTagAttribute_From[] = "from";
inline constexpr char sTagAttribute_To[] = "to";
inline constexpr char sTagAttribute_Src2[] = "src2";
inline constexpr char sTagAttribute_From2[] = "from2";
inline constexpr char sTagAttribute_Dest[] = "dest";
inline constexpr char sTagAttribute_Dest2[] = "dest2";
inline constexpr char sTagAttribute_PredefinedStyle[] = "predefined-style";

// The instances of `element`, in order: the element itself and its "group" children, each
// expanded by its "replace" children (counters, items). Throws CException on a bad body.
std::vector<AliasInstance> ReplaceNodeGetListOfAliasMap(XmlNode const* element, SShared const& shared);

// Writes one instance's assignments into the string constants, in name order, each value with
// the constants (as updated so far) substituted. Throws CException for an undeclared name.
void UpdateAliasMap(AliasMap const& aliases, std::map<std::string, std::string>& stringConstants);

// The style named by a "predefined-style" attribute; null without the attribute. Throws
// CException when no style has that title.
XmlNode const* GetStyleNode(XmlAttribute const* attribute, std::map<std::string, XmlNode const*> const& styles);

// The element's attribute `name`, else the style's (when a style is given), else null.
// Throws CException for a null element.
XmlAttribute const* GetFirstAttribute(std::string const& name, XmlNode const* element, XmlNode const* style);

// The element's child elements (no text or other nodes) named `name`, in document order;
// every child element when `name` is null.
std::vector<XmlNode const*> ChildElements(XmlNode const* element, const char* name = nullptr);

// A loop bound read from the layout, truncated toward zero; throws CException (naming `what`)
// when it is not finite or outside int.
int64_t TruncatedBound(double value, std::string const& what);

// The text of an attribute (empty for null).
std::string AttributeText(XmlAttribute const* attribute);
}  // namespace Velmara::JuceVelmaraLib::DeclarativeUI
