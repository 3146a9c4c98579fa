#pragma once
// A stand-in for the smart component while the component model is not in the tree: a JUCE
// component with the two tables. Include this header in exactly one source file of a test
// program: it also defines the component's faces.

#include "DeclarativeUI/Signals.h"
#include "DeclarativeUI/SmartComponentFaces.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>

namespace Velmara::JuceVelmaraLib::DeclarativeUI
{
class SmartComponent : public juce::Component, public Slots, public Signals
{
public:
    explicit SmartComponent(std::string const& name) { setName(name); }
};

juce::Component* ComponentOf(SmartComponent* component)
{
    return component;
}

Slots* SlotsOf(SmartComponent* component)
{
    return component;
}

Signals* SignalsOf(SmartComponent* component)
{
    return component;
}
}  // namespace Velmara::JuceVelmaraLib::DeclarativeUI
