#pragma once
// The updater's look: a light-blue progress bar filled in proportion to its value.

#include <juce_gui_basics/juce_gui_basics.h>

namespace Updater
{
class UpdaterLookAndFeel : public juce::LookAndFeel_V3
{
public:
    UpdaterLookAndFeel();
    void drawProgressBar(juce::Graphics& g, juce::ProgressBar& bar, int width, int height, double progress,
                         const juce::String& text) override;
};
}  // namespace Updater
