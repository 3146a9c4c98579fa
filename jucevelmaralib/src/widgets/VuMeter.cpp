/*
 * Turns a parameter into the visible part of a foreground image. The mode fixed at construction
 * picks the one writer of mLevel: the timer, which maps an amplitude through a dB curve and lets
 * peaks fall, or UpdateViewFromModel, which takes the value as it is. cpaint only reads mLevel and
 * uncovers that share of the image.
 */
#include "widgets/VuMeter.h"

#include "ArithmeticExpression.h"
#include "DeclarativeUI/ParametersAttributes.h"
#include "DeclarativeUI/UIBuilderUtils.h"
#include "DeclarativeUI/VelmaraImageManager.h"
#include "Exception.h"
#include "ExceptionGuard.h"
#include "Log.h"

#include <algorithm>
#include <cmath>

namespace Velmara::JuceVelmaraLib::DeclarativeUI
{
namespace
{
constexpr char kGui[] = "gui";
constexpr float kMinAmplitude = 0.000001f;  // -120 dB
constexpr float kMaxAmplitude = 1.9952624f;  // +6 dB
constexpr float kCbrtMin = -4.9324241f;      // cbrt(-120)
constexpr float kCbrtMax = 1.8171206f;       // cbrt(6)

bool ReadFlag(XmlNode const& element, const char* name, bool fallback)
{
    XmlAttribute const* attribute = element.first_attribute(name);
    return attribute ? ReadBool(attribute, std::string(element.name(), element.name_size())) : fallback;
}
}  // namespace

VuMeter::VuMeter(std::string const& name, IParameterControllerGenerator const* generator, unsigned id,
                 juce::Image const& image, bool vertical, bool goBackToZero)
    : SmartComponent(name), IViewControlled(generator, id, this), mImage(image), mVertical(vertical),
      mGoBackToZero(goBackToZero), mId(id)
{
    // A promise to JUCE that nothing behind the meter shows through; the full fill in cpaint keeps
    // it.
    setOpaque(true);
    if (mGoBackToZero)
        startTimer(kPeriodMs);
}

VuMeter::~VuMeter() { stopTimer(); }

std::unique_ptr<VuMeter> VuMeter::Create(XmlNode const& element, std::string const& name, SShared const& shared)
{
    const bool horizontal = ReadFlag(element, sTagAttribute_Horizontal, false);
    const bool goBackToZero = ReadFlag(element, sTagAttribute_GoBackToZero, true);
    XmlAttribute const* path = element.first_attribute(sTagAttribute_FgImage);
    // Must precede the read of path below, since a missing attribute leaves it null.
    check_required_attribute(path, __FILE__, __LINE__, sTagAttribute_FgImage);
    const juce::Image image = VelmaraImageManager::getInstance()->GetImage(
        ReplaceAll(AttributeText(path), shared.mStringConstants), std::string());
    const SParameterAttribute binding = GetParameterAttribute(&element, name, shared);
    // A binding to several parameters drives the meter from its first one.
    const unsigned id = binding.mIds.empty() ? binding.mId : binding.mIds.front();
    return std::make_unique<VuMeter>(name, shared.mGenerator, id, image, !horizontal, goBackToZero);
}

float VuMeter::MapSignalToVumeter(float amplitude)
{
    // NaN compares false everywhere: it reads as silence. Silence maps to exactly 0, so that
    // a resting meter sees no new peak.
    if (!(amplitude > kMinAmplitude))
        return 0.f;
    // Limiting before the logarithm keeps an infinite amplitude finite. Examples: 1.0 is 0 dB and
    // gives 4.932 / 6.750 = 0.73; 0.1 is -20 dB and gives 0.33; 2.0 is cut to +6 dB and gives 1.
    const float db = std::clamp(20.f * std::log10(std::min(amplitude, kMaxAmplitude)), -120.f, 6.f);
    return std::clamp((std::cbrt(db) - kCbrtMin) / (kCbrtMax - kCbrtMin), 0.f, 1.f);
}

void VuMeter::UpdateViewFromModel(unsigned)
{
    if (mGoBackToZero)
        return;
    mLevel = std::clamp(GetParameterController(mId)->GetValue(), 0.f, 1.f);
    // std::clamp lets NaN through, and cpaint would then convert it to int, which is undefined.
    if (std::isnan(mLevel))
        mLevel = 0.f;
    repaint();
}

bool VuMeter::RepaintMeterIfNeeded()
{
    bool changed = false;
    const float v = MapSignalToVumeter(GetParameterController(mId)->GetValue());
    // A new peak loses its first step in this same call: from rest, 0.8 sets a step of 0.08 and
    // shows 0.72. A steady 0.8 beats 0.72 on the next tick and peaks again, so the meter holds
    // there.
    if (v > mLevel)
    {
        mLevel = v;
        mFallCounter = kFallSteps;
        mFallStep = v / static_cast<float>(kFallSteps);
        changed = true;
    }
    // Resting (counter below 0): nothing to draw until the next peak.
    if (mFallCounter >= 0)
    {
        --mFallCounter;
        mLevel -= mFallStep;
        // Passing below zero ends the fall and puts the counter at rest.
        if (mLevel < 0.f)
        {
            mLevel = 0.f;
            mFallCounter = -1;
        }
        changed = true;
    }
    if (changed)
        repaint();
    return changed;
}

void VuMeter::timerCallback()
{
    RunLoggingExceptions(kGui, "VuMeter timer", [this] { RepaintMeterIfNeeded(); });
}

void VuMeter::cpaint(juce::Graphics& g) const
{
    ++mPaintCount;
    // Opaque: every pixel is painted, whatever the layout's background.
    g.fillAll(juce::Colours::black);
    SmartComponent::cpaint(g);
    if (!mImage.isValid())
        return;
    const int w = mImage.getWidth();
    const int h = mImage.getHeight();
    const float level = std::clamp(mLevel, 0.f, 1.f);
    if (mVertical)
    {
        // At level 0.25 an image 200 high gives top 150: the lowest 50 rows are drawn at their own
        // place, unscaled.
        const int top = static_cast<int>((1.f - level) * static_cast<float>(h));
        if (top < h)
            g.drawImage(mImage, 0, top, w, h - top, 0, top, w, h - top);
    }
    else
    {
        const int width = static_cast<int>(static_cast<float>(w) * level);
        if (width > 0)
            g.drawImage(mImage, 0, 0, width, h, 0, 0, width, h);
    }
}
}  // namespace Velmara::JuceVelmaraLib::DeclarativeUI
