/*
 * Turns one parameter's value into a whole percentage and paints it as a number and two bars of
 * equal height. UpdateViewFromModel stores the percentage in mValue and requests a repaint; cpaint
 * then reads it.
 */
#include "DeclarativeUI/CpuMeter.h"

#include "ExceptionGuard.h"

#include <cmath>

namespace Velmara::JuceVelmaraLib
{
namespace
{
// Far beyond what the bars show, near enough to convert to int safely.
constexpr float kShownLimit = 1.0e6f;
}  // namespace

CpuMeter::CpuMeter(std::string const& title, DeclarativeUI::IParameterControllerGenerator const* generator,
                   unsigned id)
    : SmartComponent(title),
      IViewControlled(generator, id, this),
      mFirstGradient(juce::Colour(255, 127, 39), 0.f, 3.f, juce::Colour(145, 224, 250), 0.f, 17.f, false),
      mSecondGradient(juce::Colour(255, 0, 0), 0.f, 3.f, juce::Colour(19, 178, 230), 0.f, 17.f, false)
{
    // The extra 30 pixels on the left hold the number; the image starts at x = 30.
    setSize(mBgImage.getWidth() + 30, mBgImage.getHeight());
}

int CpuMeter::BarHeight(int percent)
{
    if (percent < 0)
        return 0;
    if (percent > 100)
        return kBarMaxHeight;
    // Integer division rounds down: 50 gives 11 pixels and 4 gives 0.
    return percent * kBarMaxHeight / 100;
}

void CpuMeter::UpdateViewFromModel(unsigned id)
{
    // Called from the controller's notification: nothing may escape into it.
    RunLoggingExceptions("gui", "CpuMeter update", [&] {
        float percent = GetParameterController(id)->GetValue() * 100.f;
        // Converting NaN to int is undefined, so a non-finite value is shown as 0.
        if (!std::isfinite(percent))
            percent = 0.f;
        mValue = static_cast<int>(juce::jlimit(-kShownLimit, kShownLimit, percent));
        repaint();
    });
}

void CpuMeter::cpaint(juce::Graphics& g) const
{
    const int width = getWidth();
    const int height = getHeight();
    if (mBgImage.isValid())
        g.drawImage(mBgImage, 30, 0, width - 30, height, 0, 0, mBgImage.getWidth(), mBgImage.getHeight());
    // The bars stand on y = 25 and grow upwards, so 50 % starts at y = 14. The gradients are fixed
    // to y 3 to 17: a bar at 30 %, starting at y = 19, shows just the lower colour.
    const int bar = BarHeight(mValue);
    g.setGradientFill(mFirstGradient);
    g.fillRect(32, 25 - bar, 5, bar);
    g.setGradientFill(mSecondGradient);
    g.fillRect(37, 25 - bar, 5, bar);
    g.setColour(juce::Colours::white);
    g.setFont(10.f);
    g.drawText(juce::String(mValue) + " %", 0, 0, 28, height, juce::Justification::centredRight, false);
}
}  // namespace Velmara::JuceVelmaraLib
