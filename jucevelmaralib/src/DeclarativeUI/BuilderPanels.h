#pragma once
// The panels the layout builder makes itself: "cpumeter", "aboutpanel" and the shared
// colour designer "color_selector".

namespace Velmara::JuceVelmaraLib::DeclarativeUI
{
class ElementRegistry;

// Enters the builder's panels into the element registry (with the about panel's opener).
void RegisterBuilderPanelElements(ElementRegistry& registry);
}  // namespace Velmara::JuceVelmaraLib::DeclarativeUI
