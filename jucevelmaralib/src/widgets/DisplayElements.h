#pragma once
// The display widgets' layout elements: "zoomablecomponent", "logger_output" and "vumeter".

namespace Velmara::JuceVelmaraLib::DeclarativeUI
{
class ElementRegistry;

// Enters the display widgets into `registry`. The log view is made the logger's receiver as
// soon as it is created.
void RegisterDisplayElements(ElementRegistry& registry);
}  // namespace Velmara::JuceVelmaraLib::DeclarativeUI
