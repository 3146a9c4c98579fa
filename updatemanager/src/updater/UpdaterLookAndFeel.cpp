/*
 * Draws the progress bar as a flat background with a foreground part whose width follows the
 * progress, and an optional centred text on top.
 */
#include "updater/UpdaterLookAndFeel.h"

#include <cmath>

namespace Updater
{
UpdaterLookAndFeel::UpdaterLookAndFeel()
{
    setColour(juce::ProgressBar::foregroundColourId, juce::Colours::lightblue);
}

void UpdaterLookAndFeel::drawProgressBar(juce::Graphics& g, juce::ProgressBar& bar, int width, int height,
                                         double progress, const juce::String& text)
{
    const juce::Colour background = bar.findColour(juce::ProgressBar::backgroundColourId);
    const juce::Colour foreground = bar.findColour(juce::ProgressBar::foregroundColourId);
    g.fillAll(background);
    // NaN counts as empty, like a negative value.
    const double p = std::isnan(progress) ? 0.0 : juce::jlimit(0.0, 1.0, progress);
    g.setColour(foreground);
    // At a width of 280 and a progress of 0.5 this fills 140 pixels; fractions of a pixel are cut
    // off.
    g.fillRect(0, 0, static_cast<int>(width * p), height);
    if (text.isNotEmpty())
    {
        // The text can lie across both the filled and the empty part, so its colour has to
        // contrast with both.
        g.setColour(juce::Colour::contrasting(background, foreground));
        g.setFont(static_cast<float>(height) * 0.6f);
        g.drawText(text, 0, 0, width, height, juce::Justification::centred, false);
    }
}
}  // namespace Updater
