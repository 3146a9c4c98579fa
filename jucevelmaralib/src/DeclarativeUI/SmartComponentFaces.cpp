/*
 * Each function relies on the implicit conversion from derived to base, which needs the full class
 * definition included here.
 */
#include "DeclarativeUI/SmartComponentFaces.h"

#include "DeclarativeUI/SmartComponent.h"

namespace Velmara::JuceVelmaraLib::DeclarativeUI
{
juce::Component* ComponentOf(SmartComponent* component) { return component; }

Slots* SlotsOf(SmartComponent* component) { return component; }

Signals* SignalsOf(SmartComponent* component) { return component; }
}  // namespace Velmara::JuceVelmaraLib::DeclarativeUI
