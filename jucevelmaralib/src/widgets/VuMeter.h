#pragma once
// A level meter: a foreground image revealed from the bottom (or from the left) in proportion
// to a parameter. In peak mode it samples the parameter every 40 ms as a signal amplitude,
// jumps to each new peak and falls back to zero in ten steps; otherwise it shows the
// parameter's normalised value whenever the parameter changes.

#include "DeclarativeUI/IViewControlled.h"
#include "DeclarativeUI/SmartComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <string>

namespace Velmara::JuceVelmaraLib::DeclarativeUI
{
class VuMeter : public SmartComponent, public IViewControlled, private juce::Timer
{
public:
    static constexpr const char* sTagNode = "vumeter";
    static constexpr const char* sTagAttribute_Horizontal = "horizontal";
    static constexpr const char* sTagAttribute_GoBackToZero = "go-back-to-zero";
    static constexpr const char* sTagAttribute_FgImage = "fg-image";
    static constexpr int kPeriodMs = 40;
    static constexpr int kFallSteps = 10;

    VuMeter(std::string const& name, IParameterControllerGenerator const* generator, unsigned id,
            juce::Image const& image, bool vertical, bool goBackToZero);
    ~VuMeter() override;

    // The layout factory; throws CException without "fg-image" or with a bad binding.
    static std::unique_ptr<VuMeter> Create(XmlNode const& element, std::string const& name, SShared const& shared);

    // The meter scale of a linear amplitude: a cube-root curve over -120 dB .. +6 dB, 0..1.
    static float MapSignalToVumeter(float amplitude);

    void cpaint(juce::Graphics& g) const override;
    void UpdateViewFromModel(unsigned id) override;
    // One peak-mode step (what the timer does); whether the meter changed and was repainted.
    bool RepaintMeterIfNeeded();

    float GetLevel() const { return mLevel; }
    bool IsVertical() const { return mVertical; }
    bool IsGoingBackToZero() const { return mGoBackToZero; }
    // Paints since construction (benchmarks).
    long GetPaintCount() const { return mPaintCount; }

private:
    void timerCallback() override;

    juce::Image mImage;
    bool mVertical;
    bool mGoBackToZero;
    unsigned mId;
    float mLevel = 0.f;
    float mFallStep = 0.f;
    int mFallCounter = 0;
    mutable long mPaintCount = 0;
};
}  // namespace Velmara::JuceVelmaraLib::DeclarativeUI
