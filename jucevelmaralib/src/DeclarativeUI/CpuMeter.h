#pragma once
// "cpumeter": one parameter (such as the engine load) shown as a percentage beside two
// gradient bars, over the component's image.

#include "DeclarativeUI/IViewControlled.h"
#include "DeclarativeUI/SmartComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>

namespace Velmara::JuceVelmaraLib
{
class CpuMeter : public DeclarativeUI::SmartComponent, public DeclarativeUI::IViewControlled
{
public:
    static constexpr const char* sTagNode = "cpumeter";
    static constexpr int kBarMaxHeight = 22;

    // Sized to its image's width plus 30 by the image's height (30 x 0 until the layout
    // places it). Throws CException without a generator.
    CpuMeter(std::string const& title, DeclarativeUI::IParameterControllerGenerator const* generator, unsigned id);

    // The shown value becomes the parameter's value times 100, truncated.
    void UpdateViewFromModel(unsigned id) override;
    void cpaint(juce::Graphics& g) const override;

    // The shown value in percent.
    int GetShownValue() const { return mValue; }
    // Height of both bars for a percentage: 0 below 0, full above 100.
    static int BarHeight(int percent);

private:
    juce::ColourGradient mFirstGradient;
    juce::ColourGradient mSecondGradient;
    int mValue = 0;
};
}  // namespace Velmara::JuceVelmaraLib
