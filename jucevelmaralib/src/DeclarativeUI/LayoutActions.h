#pragma once
// The action kinds of the layout's "actions" sections: "connect" (a signal joined to a slot,
// nothing kept), "animation", "view_linked" and "tabbed_group" (listeners the builder keeps
// under the action's title).

namespace Velmara::JuceVelmaraLib::DeclarativeUI
{
class ElementRegistry;

inline constexpr char sTagNode_Connect[] = "connect";
inline constexpr char sTagAttribute_Signal[] = "signal";
inline constexpr char sTagAttribute_Slot[] = "slot";
inline constexpr char sTagAttribute_SubName[] = "subname";
// A "dest" of every component and every listener having the slot.
inline constexpr char sConnectToAll[] = "*";

// Enters the four action kinds into the element registry.
void RegisterActionElements(ElementRegistry& registry);
}  // namespace Velmara::JuceVelmaraLib::DeclarativeUI
