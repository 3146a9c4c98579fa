#pragma once
// The faces of a smart component that code holding only its declaration needs: its JUCE
// component and its slot and signal tables. Each answers null for null. Defined with the
// smart component itself.

namespace juce
{
class Component;
}

namespace Velmara::JuceVelmaraLib::DeclarativeUI
{
class SmartComponent;
class Slots;
class Signals;

juce::Component* ComponentOf(SmartComponent* component);
Slots* SlotsOf(SmartComponent* component);
Signals* SignalsOf(SmartComponent* component);
}  // namespace Velmara::JuceVelmaraLib::DeclarativeUI
