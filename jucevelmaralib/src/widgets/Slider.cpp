/*
 * Maps pointer movement, double clicks, typed text and a timed return onto a parameter and paints
 * it in one of several styles. Input given as an on-screen position enters at SetValue, which
 * undoes a reversed direction; ApplyValue then snaps the value to a discrete item or a precision
 * and notifies the controller. The position is read back from the controller when needed instead
 * of being stored. mEditOpen marks the edit that lasts from press to release, and AsEdit wraps the
 * writes that may come outside it. Create reads the attributes, builds the slider and then adjusts
 * its mapping, bindings and timer.
 */
#include "widgets/Slider.h"

#include "ArithmeticExpression.h"
#include "DeclarativeUI/ElementRegistry.h"
#include "widgets/Tooltip.h"
#include "DeclarativeUI/ParametersAttributes.h"
#include "DeclarativeUI/UIBuilderUtils.h"
#include "DeclarativeUI/VelmaraImageManager.h"
#include "Exception.h"
#include "ExceptionGuard.h"
#include "Log.h"
#include "PathUtils.h"
#include "StringUtils.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <limits>

namespace Velmara::JuceVelmaraLib::DeclarativeUI
{
namespace
{
const char* const kGui = "gui";

float Clamp01(float value)
{
    // NaN fails both comparisons below and would pass through unchanged, so it is turned into 0
    // first.
    if (std::isnan(value))
        return 0.f;
    return value < 0.f ? 0.f : (value > 1.f ? 1.f : value);
}

// The frame count carried by a file name: the leading digits after its last "_" (the whole
// name without extension when there is none); 0 when there are none.
int FrameCountFromFileName(std::string const& path)
{
    std::string name = RemoveExt(path);
    // The directory is cut off before the underscore is searched, so an underscore in a folder
    // name is not mistaken for the one before the count.
    const size_t slash = name.find_last_of("/\\");
    if (slash != std::string::npos)
        name = name.substr(slash + 1);
    const size_t underscore = name.rfind('_');
    const std::string tail = underscore == std::string::npos ? name : name.substr(underscore + 1);
    // "knob_64.png" leaves "64" and gives 64, while "knob_big.png" gives 0, which makes
    // GetSliderAttribute look for the count attribute instead.
    if (tail.empty() || !std::isdigit(static_cast<unsigned char>(tail[0])))
        return 0;
    const long long count = ReadInteger(tail.c_str());
    return count > 0 && count <= std::numeric_limits<int>::max() ? static_cast<int>(count) : 0;
}

// `value` rounded at `precision` decimals (automatic when negative) as fixed-notation text.
std::string FormatAtPrecision(double value, int precision)
{
    const int decimals = precision < 0 ? MappingTools::AutoPrecision(value) : precision;
    // Rounding happens on the scaled value: 1.23456 at 2 decimals becomes 123.456, then 123, then
    // 1.23.
    const double scale = std::pow(10., decimals);
    double rounded = std::round(value * scale) / scale;
    // A huge value or precision can overflow the scaling; the unrounded value is used then.
    if (!std::isfinite(rounded))
        rounded = value;
    // This also removes a negative zero: -0.001 at 2 decimals rounds to -0, which would otherwise
    // print as "-0.00".
    if (std::fabs(rounded) < 2.220446049250313e-16)
        rounded = 0.;
    char text[512];
    const std::to_chars_result written =
        std::to_chars(text, text + sizeof(text), rounded, std::chars_format::fixed, decimals);
    // Enough decimals can overrun the buffer, in which case to_chars reports an error and the
    // fallback is used. On success it writes no terminator, so the string is built from the two
    // pointers.
    if (written.ec != std::errc())
        return std::to_string(rounded);
    return std::string(text, written.ptr);
}

// The match is exact and case-sensitive; text that matches none of the names gives kRotaryKnob.
Slider::Style StyleFromText(std::string const& text)
{
    if (text == "kVerticalFader")
        return Slider::kVerticalFader;
    if (text == "kHorizontalFader")
        return Slider::kHorizontalFader;
    if (text == "kHorizontalBar")
        return Slider::kHorizontalBar;
    if (text == "kDraggableText")
        return Slider::kDraggableText;
    VLOG_WARNING("description", "unknown style :", text, ", set it to defult value kRotaryKnob");
    return Slider::kRotaryKnob;
}

// A band of `image` drawn stretched over `area`; `silhouette` fills its alpha with the current colour.
void DrawBand(juce::Graphics& g, juce::Image const& image, juce::Rectangle<int> area, int sourceY, int sourceHeight,
              bool silhouette)
{
    g.drawImage(image, area.getX(), area.getY(), area.getWidth(), area.getHeight(), 0, sourceY, image.getWidth(),
                sourceHeight, silhouette);
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// Automatic return

void TimerReset::launchTimer()
{
    // A return that is still running is dropped, and the new one starts from where the slider
    // stands now.
    stopTimer();
    // Rounded up, so a remainder gets a step of its own: if the step were 20 ms, a duration of 50
    // would give 3 steps.
    mStepsLeft = static_cast<int>(std::ceil(mDuration / static_cast<double>(kAutomaticResetStep_ms)));
    mStartPosition = mSlider->GetPosition();
    if (mDuration > 0)
        startTimer(mDuration < kAutomaticResetStep_ms ? mDuration : kAutomaticResetStep_ms);
}

void TimerReset::timerCallback()
{
    // The timer is used as a one-shot and started again at the end of a step. If a step throws,
    // the restart is not reached and the return ends there.
    stopTimer();
    RunLoggingExceptions(kGui, "Slider automatic return", [&] {
        if (mStepsLeft < 1 || mDuration <= 0)
            return;
        const int stepCount = static_cast<int>(std::ceil(mDuration / static_cast<double>(kAutomaticResetStep_ms)));
        // The reset value is turned into an on-screen position, because mStartPosition is one too;
        // on a reversed slider the two would otherwise not be comparable.
        const float reset = mSlider->GetNormalizedGuiValueAssociatedToParamValue(mSlider->GetResetValue(0));
        // Interpolates from the stored start rather than the current value, so the snapping in
        // ApplyValue does not add up over the steps. From 0.9 to a reset of 0.5 in 4 steps the
        // positions are 0.8, 0.7, 0.6 and 0.5.
        const float position = reset + (mStepsLeft - 1) * (mStartPosition - reset) / stepCount;
        const bool last = mStepsLeft == 1;
        int next = kAutomaticResetStep_ms;
        if (mStepsLeft >= 2)
        {
            const int rest = mDuration - kAutomaticResetStep_ms * mStepsLeft;
            if (rest < 11)
                next = rest;
        }
        --mStepsLeft;
        mSlider->ApplyResetStep(position, last);
        if (!last)
            startTimer(std::max(1, next));
    });
}

// ---------------------------------------------------------------------------------------------
// Construction and reading

Slider::Slider(std::string const& name, juce::Image image, int frameCount, IParameterControllerGenerator const* generator,
               int parameterId, Style style, bool reverse)
    : SmartComponent(name),
      IViewControlled(generator, static_cast<unsigned>(parameterId), this),
      mFrameCount(frameCount),
      mImage(std::move(image)),
      mStyle(style),
      mReverse(reverse),
      mTimerReset(this)
{
    mTextEditor.setInputRestrictions(6, "0.123456789");
    mTextEditor.setSelectAllWhenFocused(true);
    mTextEditor.setColour(juce::TextEditor::textColourId, juce::Colours::red);
    mTextEditor.setColour(juce::TextEditor::highlightColourId, juce::Colour(255, 153, 0).withAlpha(0.4f));
    mTextEditor.setColour(juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    // Added without being shown; OpenTypedEntry makes it visible.
    addChildComponent(mTextEditor);

    mClickOnMouseDown = true;
    // The default size is that of one frame: a strip of 64 by 6400 with 100 frames gives 64 by 64.
    // Without a frame count the whole image sets the size.
    if (mImage.isValid())
        setSize(mImage.getWidth(), mFrameCount > 0 ? mImage.getHeight() / mFrameCount : mImage.getHeight());

    IParameterController const& controller = *GetParameterController(0);
    // A continuous parameter leaves mDiscreteCount at its initial value, and ApplyValue,
    // UpdateViewFromModel and PaintText choose their branch by it.
    if (controller.IsDiscrete())
        mDiscreteCount = static_cast<float>(static_cast<long long>(controller.GetNbDiscreteValue()));
    // The controller's mapping is the default; Create replaces it when the layout gives one.
    mMapping = controller.GetMapping();
    mPressPosition = GetPosition();
    setRepaintsOnMouseActivity(true);
    // Called once by hand so that a discrete text slider has its item text before the first
    // change. It depends on mDiscreteCount being set above.
    UpdateViewFromModel(0);
    RegisterSignal<void(double, double)>(sSignal_ValueScaledChanged, FunctionType::kDoubleDouble,
                                         &mValueScaledChanged);
}

Slider::~Slider()
{
    // Destroyed while pressed (the editor closed mid-drag): the host's edit still ends.
    if (mEditOpen)
        RunLoggingExceptions(kGui, "Slider destruction", [&] {
            mEditOpen = false;
            GetParameterController(0)->StopEditing();
        });
    // The timer callback works on this slider, so it must not fire once destruction has begun.
    mTimerReset.stopTimer();
    if (isCurrentlyModal(false))
        exitModalState(0);
    // The editor is a member and is destroyed after this body, so it is detached here to keep its
    // callbacks from reaching a slider that is already partly gone.
    mTextEditor.removeListener(this);
}

Slider::SSliderAttribute Slider::GetSliderAttribute(XmlNode const& element, SShared const& shared)
{
    SSliderAttribute result;
    XmlNode const* style = GetStyleNode(element.first_attribute(sTagAttribute_PredefinedStyle), shared.mPredefinedStyles);
    // An attribute may be given on the element or in the predefined style it refers to.
    auto attribute = [&](const char* name) { return GetFirstAttribute(name, &element, style); };

    if (XmlAttribute const* styleText = attribute(sTagAttribute_Style))
        result.mStyle = StyleFromText(AttributeText(styleText));
    if (XmlAttribute const* reverse = attribute(sTagAttribute_StyleReverse))
        result.mReverse = ReadBool(reverse, element.name());

    if (XmlAttribute const* image = attribute(sTagAttribute_Img))
    {
        const std::string path = ReplaceAll(AttributeText(image), shared.mStringConstants);
        result.mImage = VelmaraImageManager::getInstance()->GetImage(path, std::string());
        result.mFrameCount = FrameCountFromFileName(path);
    }
    // A count found in the file name wins over the attribute. The attribute is required for a knob
    // alone, because PaintFilmStrip draws nothing without frames, whereas a fader without them
    // uses its image as a moving cursor.
    if (result.mFrameCount == 0)
    {
        XmlAttribute const* count = attribute(sTagAttribute_ImgNb);
        if (result.mStyle == kRotaryKnob)
            check_required_attribute(count, __FILE__, __LINE__, sTagAttribute_ImgNb);
        if (count)
            result.mFrameCount = std::max(0, ReadInt(AttributeText(count).c_str()));
    }

    XmlAttribute const* curve = attribute(sTagAttribute_Mapping);
    XmlAttribute const* minimum = attribute(sTagAttribute_MappingMin);
    XmlAttribute const* maximum = attribute(sTagAttribute_MappingMax);
    // Giving one of the three attributes makes both limits mandatory; the curve alone may be left
    // out and is then linear.
    if (curve || minimum || maximum)
    {
        check_required_attribute(minimum, __FILE__, __LINE__, sTagAttribute_MappingMin);
        check_required_attribute(maximum, __FILE__, __LINE__, sTagAttribute_MappingMax);
        // Tells a mapping from the layout apart from the default one, so that Create keeps the
        // controller's mapping when none was given.
        result.mMappingGiven = true;
        result.mMapping = MappingTools::Mapping(static_cast<float>(ReadDouble(AttributeText(minimum).c_str())),
                                                static_cast<float>(ReadDouble(AttributeText(maximum).c_str())),
                                                curve ? AttributeText(curve) : std::string(MappingTools::MappingType::sLinear), -1);
    }
    if (XmlAttribute const* precision = attribute(sTagAttribute_MappingPrecision))
        result.mPrecision = ReadInt(AttributeText(precision).c_str());
    if (XmlAttribute const* fine = attribute(sTagAttribute_MappingPrecisionFineTune))
        result.mFineTunePrecision = ReadInt(AttributeText(fine).c_str());
    return result;
}

std::unique_ptr<Slider> Slider::Create(XmlNode const& element, std::string const& title, SShared const& shared)
{
    const SParameterAttribute binding = GetParameterAttribute(&element, title, shared);
    if (binding.mIds.empty() && element.first_attribute(sTagAttribute_Param) == nullptr)
        GetOneParameterAttribute(&element, title, nullptr, shared);  // throws: no parameter named
    const SSliderAttribute look = GetSliderAttribute(element, shared);
    auto slider = std::make_unique<Slider>(title, look.mImage, look.mFrameCount, shared.mGenerator,
                                           static_cast<int>(binding.mId), look.mStyle, look.mReverse);
    // Has to follow the construction, which sets the controller's mapping, and precede the
    // precision calls below, which change the mapping in place and would be lost if it were
    // replaced after them.
    if (look.mMappingGiven)
        slider->mMapping = look.mMapping;
    if (look.mPrecision != -1)
    {
        slider->mMapping.SetPrecision(look.mPrecision);
        // Without a fine-tune precision of its own the slider uses the normal one for both. A
        // fine-tune precision given alone has no effect, since this block is then skipped.
        slider->mMapping.SetFineTunePrecision(look.mFineTunePrecision == -1 ? look.mPrecision
                                                                            : look.mFineTunePrecision);
    }
    if (!binding.mIds.empty())
        slider->AttachExclusiveMultipleParamId(std::vector<unsigned>(binding.mIds.begin(), binding.mIds.end()));

    ApplyMacroAndTooltipAttributes(element, title, shared, binding.mTooltip, *slider);
    RecordParamTooltip(shared, *slider, *slider);

    XmlNode const* style = GetStyleNode(element.first_attribute(sTagAttribute_PredefinedStyle), shared.mPredefinedStyles);

    // A negative duration becomes 0, for which launchTimer starts nothing.
    if (XmlAttribute const* reset = GetFirstAttribute(TimerReset::sTagAttribute_AutomaticReset_ms, &element, style))
        slider->mTimerReset.SetDuration(std::max(0, ReadInt(AttributeText(reset).c_str())));
    // mouseDown takes half of this size on either side of the position to decide whether a press
    // landed on the cursor.
    if (XmlAttribute const* cursor = GetFirstAttribute(sTagAttribute_FaderCursorSize, &element, style))
        slider->mCursorSize = ReadInt(AttributeText(cursor).c_str());
    else
    {
        int size = look.mStyle == kVerticalFader ? look.mImage.getHeight() : look.mImage.getWidth();
        if (look.mFrameCount != 0)
            size = size / look.mFrameCount / look.mFrameCount;
        slider->mCursorSize = size;
    }
    return slider;
}

// ---------------------------------------------------------------------------------------------
// Values

float Slider::GetNormalizedGuiValueAssociatedToParamValue(float value) const
{
    // The flip is its own inverse, so the same formula leads from value to position and back: on a
    // reversed slider 0.3 becomes 0.7, and 0.7 becomes 0.3.
    return mReverse ? 1.f - value : value;
}

float Slider::GetPosition() const
{
    // Clamped before the flip, so an out-of-range or NaN parameter still gives a position within 0
    // to 1.
    return GetNormalizedGuiValueAssociatedToParamValue(Clamp01(GetParameterController(0)->GetValue()));
}

void Slider::SetValue(const float& position)
{
    ApplyValue(mReverse ? 1.f - position : position);
}

// Takes a parameter value, not a position; the direction has already been undone by SetValue. A
// discrete parameter snaps to an item, one with a precision snaps to it in scaled units, and
// otherwise the value goes on unchanged.
void Slider::ApplyValue(float x)
{
    float value = x;
    if (mDiscreteCount > 0.f)
    {
        // The count arithmetic is signed: one item gives n - 1 = 0, not a wrapped unsigned.
        const long long n = static_cast<long long>(mDiscreteCount);
        const float clamped = Clamp01(x);
        // Splits 0 to 1 into n equal bands, with 1 itself belonging to the last. For 5 items, 0.5
        // gives index 2 and value 2 / 4 = 0.5, while 1 gives 5, limited to 4, and value 1.
        long long index = n < 1 ? 0 : std::min(static_cast<long long>(clamped * mDiscreteCount), n - 1);
        // With a single item the division would be by zero, so the value passes through.
        value = n - 1 == 0 ? x : static_cast<float>(index) / static_cast<float>(n - 1);
    }
    else if (mMapping.GetPrecision() != -1)
    {
        // Rounding is done in the units the user sees. With a linear mapping of 0 to 100 and
        // precision 0, 0.4567 becomes 45.67, then 46, and goes back as 0.46.
        const float scaled = mMapping.ScaleNormalized(Clamp01(x));
        float rounded;
        if (mFineTuneActive)
            rounded = MappingTools::RoundToPrecision(scaled, mMapping.GetFineTunePrecision());
        else
        {
            rounded = MappingTools::RoundToPrecision(scaled, mMapping.GetPrecision());
            // Outside fine tuning, the offset taken at the press is kept on top of the coarse
            // value: with precision 0 and an offset of 0.25, 47.1 becomes 47.25.
            if (mFineTuneOffset != 0.f)
                rounded += mFineTuneOffset;
        }
        // NormalizeFloat clamps to the range whichever way it runs (the maximum may be below the minimum).
        value = mMapping.NormalizeFloat(rounded);
    }
    NotifyController(value, true);
    const double id = static_cast<double>(GetParameterController(0)->GetParamId());
    // Sends the scaled form of the snapped value, after the controller has been notified, so
    // listeners see what was applied rather than what was asked for.
    mValueScaledChanged(id, static_cast<double>(mMapping.ScaleNormalized(value)));
    repaint();
}

void Slider::AsEdit(std::function<void()> const& apply)
{
    // During a press the edit is already open, and mouseUp or the destructor ends it. Starting
    // another here would split one gesture into nested edits.
    if (mEditOpen)
    {
        apply();
        return;
    }
    IParameterController* controller = GetParameterController(0);
    controller->StartEditing();
    try
    {
        apply();
    }
    catch (...)
    {
        // The edit is closed on failure too, and the exception goes on to the caller.
        GetParameterController(0)->StopEditing();
        throw;
    }
    GetParameterController(0)->StopEditing();
}

void Slider::ApplyResetStep(float position, bool last)
{
    // A return step normally runs after the release, so it gets an edit of its own; during a press
    // it joins the open one.
    AsEdit([&] {
        if (last)
            ApplyValue(GetResetValue(0));  // exactly the reset value, whatever the direction
        else
            SetValue(position);
    });
    repaint();
}

void Slider::UpdateViewFromModel(unsigned int)
{
    // Only a text slider on a discrete parameter keeps something derived from the value, namely
    // mText. The other cases read the controller while painting and just need the repaint.
    if (mStyle == kDraggableText && mDiscreteCount != -1.f)
    {
        IParameterController const& controller = *GetParameterController(0);
        const long long n = static_cast<long long>(controller.GetNbDiscreteValue());
        const float value = Clamp01(controller.GetValue());
        // The same banding as in ApplyValue, so the text matches the item that was set: with 3
        // items, 0.5 gives index 1 and 1 gives index 2.
        const long long index = n < 1 ? 0 : std::min(static_cast<long long>(n * value), n - 1);
        const std::vector<std::string> items = controller.GetTextArray();
        // The number of texts may differ from the number of items; an index without a text is
        // logged and shown as empty.
        if (index >= 0 && static_cast<size_t>(index) < items.size())
            mText = items[static_cast<size_t>(index)];
        else
        {
            VLOG_ERROR(kGui, "Slider ", GetNameString(), ": no item text at index ", index, " (", items.size(),
                       " texts for ", n, " items)");
            mText.clear();
        }
    }
    repaint();
}

std::string Slider::GetMappedValue(unsigned int index) const
{
    const float value = Clamp01(GetParameterController(index)->GetValue());
    const float scaled = mMapping.ScaleNormalized(value);
    // A value that carries a fine-tuned part is shown with the fine precision, so that part stays
    // visible; otherwise the normal one is used. A negative precision lets FormatAtPrecision
    // choose the decimals.
    const int precision =
        mMapping.GetFineTuneOffset(scaled) != 0.f ? mMapping.GetFineTunePrecision() : mMapping.GetPrecision();
    return FormatAtPrecision(scaled, precision);
}

// ---------------------------------------------------------------------------------------------
// Mouse

void Slider::mouseDown(juce::MouseEvent const& event)
{
    if (!isEnabled())
        return;
    RunLoggingExceptions(kGui, "Slider::mouseDown", [&] {
        IParameterController* controller = GetParameterController(0);
        // A further press before the release must not open a second edit, because mouseUp ends
        // just one. The flag is set after StartEditing, so if that throws there is no edit left to
        // close.
        if (!mEditOpen)
        {
            controller->StartEditing();
            mEditOpen = true;
        }
        // Measured before a fader jumps to the pointer below, since the jump changes the value and
        // itself adds this offset.
        mFineTuneOffset = mMapping.GetFineTuneOffset(mMapping.ScaleNormalized(Clamp01(controller->GetValue())));
        controller->SelectController(event.mods.isRightButtonDown());
        if (IsFader())
        {
            const juce::Point<float> at = event.getEventRelativeTo(this).position;
            const bool vertical = mStyle == kVerticalFader;
            const float extent = static_cast<float>(vertical ? getHeight() : getWidth());
            if (extent > 0.f)
            {
                // Screen y grows downwards, so a vertical fader is flipped: y = 50 on a height of
                // 200 gives 0.75.
                const float p = vertical ? 1.f - at.y / extent : at.x / extent;
                // With mJumpOutsideCursorOnly a press on the cursor leaves the value alone. For a
                // width of 200, a cursor of 20 and position 0.5, the limit is 10 / 200 = 0.05, so
                // presses from 0.45 to 0.55 do not move it.
                if (!mJumpOutsideCursorOnly || std::fabs(p - GetPosition()) > mCursorSize * 0.5f / extent)
                    SetValue(Clamp01(p));
            }
        }
        // Taken after the jump, so a drag continues from where the press put the slider.
        mPressPosition = GetPosition();
    });
    SmartComponent::mouseDown(event);
}

void Slider::mouseDrag(juce::MouseEvent const& event)
{
    if (!isEnabled())
        return;
    // While dragging is suspended the value stays put, but the base class still gets the event.
    if (!mDragSuspended)
        RunLoggingExceptions(kGui, "Slider::mouseDrag", [&] {
            // Read on every drag event, so fine tuning follows the key or button during the drag.
            mFineTuneActive = event.mods.isCtrlDown() || event.mods.isRightButtonDown();
            const float sensitivity = static_cast<float>(mFineTuneActive ? kFineTuneSensitivity : kNormalSensitivity);
            const juce::MouseEvent local = event.getEventRelativeTo(this);
            const juce::Point<float> moved = local.position - local.mouseDownPosition;
            const float offset = (mStyle == kHorizontalFader || mStyle == kHorizontalBar) ? moved.x : -moved.y;
            // Adds the whole movement since the press to the press position instead of small
            // increments; otherwise the snapping in ApplyValue could swallow a slow drag. At a
            // sensitivity of 300, moving 30 pixels adds 0.1.
            SetValue(Clamp01(mPressPosition + offset / sensitivity));
            VLOG_NOTICE("gui_event", "Slider::MouseDrag mGuiOldValueNormalized=", mPressPosition,
                        " - mParamFloatValue=", GetPosition(), "\n[LOG] ## sensitivity = ", sensitivity,
                        "\n[LOG] ## mouseDiff = ", offset / sensitivity, "\n[LOG] ## offset = ", offset);
        });
    SmartComponent::mouseDrag(event);
}

void Slider::mouseUp(juce::MouseEvent const& event)
{
    if (!isEnabled())
        return;
    RunLoggingExceptions(kGui, "Slider::mouseUp", [&] {
        if (mEditOpen)
        {
            // Cleared before the call, so that if StopEditing throws, the destructor does not try
            // to end the same edit again.
            mEditOpen = false;
            GetParameterController(0)->StopEditing();
        }
    });
    SmartComponent::mouseUp(event);
    // Started after the press's edit has been closed, so the return steps do not become part of
    // it.
    RunLoggingExceptions(kGui, "Slider automatic return", [&] { mTimerReset.launchTimer(); });
}

void Slider::mouseDoubleClick(juce::MouseEvent const& event)
{
    if (!isEnabled())
        return;
    RunLoggingExceptions(kGui, "Slider::mouseDoubleClick", [&] {
        IParameterController const& controller = *GetParameterController(0);
        // A resettable parameter goes back to its reset value. Typed entry opens just for a text
        // slider whose parameter cannot be reset.
        if (controller.IsResetable())
        {
            AsEdit([&] {
                if (event.mods.isCtrlDown())
                {
                    // With Ctrl the value is not reset but loses its fine-tuned part: dropping the
                    // offset and setting the current position again snaps it, so 45.25 at
                    // precision 0 becomes 45.
                    mFineTuneActive = false;
                    mFineTuneOffset = 0.f;
                    SetValue(GetPosition());
                }
                else
                    ApplyValue(controller.GetResetValue());
            });
        }
        else if (mStyle == kDraggableText)
            OpenTypedEntry();
    });
}

bool Slider::hitTest(int x, int y)
{
    // The whole area is hit unless alpha testing is on for a knob with an image. The size checks
    // also guard the divisions below.
    if (!mAlphaHitTest || mStyle != kRotaryKnob || !mImage.isValid() || getWidth() <= 0 || getHeight() <= 0)
        return true;
    float position = 0.f;
    // If the position cannot be read, the slider stays clickable.
    if (!RunLoggingExceptions(kGui, "Slider::hitTest", [&] { position = GetPosition(); }))
        return true;
    const int frame = static_cast<int>((mFrameCount - 1) * position);
    const int frameHeight = mFrameCount > 0 ? mImage.getHeight() / mFrameCount : mImage.getHeight();
    // Converts from component to image pixels: for an image 128 wide shown at 64, x = 10 looks at
    // column 20.
    const int px = static_cast<int>(x * static_cast<double>(mImage.getWidth()) / getWidth());
    const int py = frame * frameHeight + static_cast<int>(y * static_cast<double>(frameHeight) / getHeight());
    if (px < 0 || py < 0 || px >= mImage.getWidth() || py >= mImage.getHeight())
        return false;
    // Pixels below about a quarter of full opacity, such as faint shadows, let the click through
    // to what lies beneath.
    return mImage.getPixelAt(px, py).getAlpha() >= 64;
}

void Slider::resized()
{
    mTextEditor.setBounds(getLocalBounds());
}

// ---------------------------------------------------------------------------------------------
// Painting

bool Slider::ShowsHover() const
{
    // A fully transparent hover colour switches the effect off.
    return isEnabled() && isMouseOver(false) && mHoverColour.getAlpha() != 0;
}

void Slider::PaintFilmStrip(juce::Graphics& g, float position) const
{
    if (!mImage.isValid() || mFrameCount < 1)
        return;
    // Position 1 would give one frame too many and is limited to the last: of 100 frames, 0.5
    // shows frame 50 and 1 shows frame 99.
    const int frame = std::min(static_cast<int>(mFrameCount * position), mFrameCount - 1);
    const int frameHeight = mImage.getHeight() / mFrameCount;
    const juce::Rectangle<int> bounds = getLocalBounds();
    DrawBand(g, mImage, bounds, frame * frameHeight, frameHeight, false);
    // The silhouette is filled with whatever colour the graphics context holds after this call, so
    // nothing may set another colour in between.
    if (GetParameterController(0)->PaintMidiAssignement(g))
        DrawBand(g, mImage, bounds, frame * frameHeight, frameHeight, true);
    if (ShowsHover())
    {
        g.setColour(mHoverColour);
        DrawBand(g, mImage, bounds, frame * frameHeight, frameHeight, true);
    }
    // The tint is laid over the frame last and follows its alpha; a transparent mFgColour leaves
    // the frame as it was.
    g.setColour(mFgColour);
    DrawBand(g, mImage, bounds, frame * frameHeight, frameHeight, true);
}

void Slider::PaintCursor(juce::Graphics& g, float position) const
{
    const int width = getWidth();
    const int height = getHeight();
    const int iw = mImage.getWidth();
    const int ih = mImage.getHeight();
    juce::Rectangle<int> area;
    // The cursor travels over the length left beside it, so it stays inside at both ends. On a
    // height of 200 with an image 20 high, position 0.25 puts its top at 180 * 0.75 = 135, and
    // position 1 puts it at 0.
    if (mStyle == kVerticalFader)
        area = {0, static_cast<int>((height - ih) * (1.f - position)), iw,
                width > 0 ? static_cast<int>(ih * static_cast<float>(iw) / width) : ih};
    else
        area = {static_cast<int>((width - iw) * position), 0,
                height > 0 ? static_cast<int>(iw * static_cast<float>(ih) / height) : iw, ih};
    DrawBand(g, mImage, area, 0, ih, false);
    if (GetParameterController(0)->PaintMidiAssignement(g))
        DrawBand(g, mImage, area, 0, ih, true);
    if (ShowsHover())
    {
        g.setColour(mHoverColour);
        DrawBand(g, mImage, area, 0, ih, true);
    }
}

void Slider::PaintBar(juce::Graphics& g, float position) const
{
    g.fillAll(mBgColour);
    const int barWidth = static_cast<int>(getWidth() * position);
    if (!mImage.isValid())
    {
        g.setColour(mFgColour);
        g.fillRect(0, 0, barWidth, getHeight());
        if (GetParameterController(0)->PaintMidiAssignement(g))
            g.fillRect(0, 0, barWidth, getHeight());
        return;
    }
    // The whole image is stretched or squeezed into the bar's width; it is not cropped at the
    // current position.
    DrawBand(g, mImage, {0, 0, barWidth, getHeight()}, 0, mImage.getHeight(), false);
    if (GetParameterController(0)->PaintMidiAssignement(g))
        DrawBand(g, mImage, getLocalBounds(), 0, mImage.getHeight(), true);
}

void Slider::PaintText(juce::Graphics& g) const
{
    g.fillAll(mBgColour);
    g.setColour(mTextColour);
    g.setFont(mFont);
    // A discrete parameter shows the text stored by UpdateViewFromModel, while a continuous one is
    // formatted afresh on each paint.
    const std::string text = mDiscreteCount != -1.f ? mText : GetMappedValue(0);
    // The text stays on one line and may be squeezed to 0.7 of its width before it is shortened.
    g.drawFittedText(juce::String::fromUTF8(text.c_str()), getLocalBounds(), juce::Justification::centred, 1, 0.7f);
    if (GetParameterController(0)->PaintMidiAssignement(g))
        g.fillRect(getLocalBounds());
}

void Slider::cpaint(juce::Graphics& g) const
{
    const float position = GetPosition();
    switch (mStyle)
    {
        case kRotaryKnob:
            PaintFilmStrip(g, position);
            break;
        case kVerticalFader:
        case kHorizontalFader:
            // A fader without a frame count uses its image as the moving cursor. Without an image
            // it goes to PaintFilmStrip, which returns without drawing.
            if (mFrameCount > 0 || !mImage.isValid())
                PaintFilmStrip(g, position);
            else
                PaintCursor(g, position);
            break;
        case kHorizontalBar:
            PaintBar(g, position);
            break;
        case kDraggableText:
            PaintText(g);
            break;
    }
}

// ---------------------------------------------------------------------------------------------
// State

SmartComponent::StateProperties Slider::GetStateProperties() const
{
    StateProperties properties = SmartComponent::GetStateProperties();
    char text[64];
    // to_chars ignores the locale, so the decimal separator is a point everywhere. The raw
    // parameter value is stored rather than the position, which makes the state independent of a
    // reversed direction.
    std::to_chars_result written = std::to_chars(text, text + sizeof(text),
                                                 static_cast<double>(GetParameterController(0)->GetValue()),
                                                 std::chars_format::fixed, 6);
    properties[sStateProperty_Value] = std::string(text, written.ptr);
    return properties;
}

bool Slider::SetStateProperties(StateProperties const& properties)
{
    if (!SmartComponent::SetStateProperties(properties))
        return false;
    const auto found = properties.find(sStateProperty_Value);
    if (found == properties.end())
        return false;
    const double read = ReadDouble(found->second.c_str());
    // A value that is not finite is refused before clamping, which would otherwise turn it into a
    // valid-looking 0 or 1.
    if (!std::isfinite(read))
    {
        VLOG_ERROR(kGui, "Slider ", GetNameString(), ": ", sStateProperty_Value, " is not a number: ", found->second);
        return false;
    }
    const float value = Clamp01(static_cast<float>(read));
    // Goes to the controller directly rather than through ApplyValue, so a restored value is not
    // snapped again and sSignal_ValueScaledChanged is not sent.
    AsEdit([&] { IViewControlled::NotifyController(value, false); });
    return true;
}

// ---------------------------------------------------------------------------------------------
// Typed entry

void Slider::OpenTypedEntry()
{
    mTextEditor.setText(juce::String::fromUTF8(GetMappedValue(0).c_str()), true);
    mTextEditor.setVisible(true);
    // Removing before adding leaves one registration however often the entry is opened.
    mTextEditor.removeListener(this);
    mTextEditor.addListener(this);
    // The modal state sends clicks elsewhere to inputAttemptWhenModal. The slider does not take
    // the focus itself, because the editor asks for it next, and it has to be visible by then.
    enterModalState(false, nullptr, false);
    mTextEditor.grabKeyboardFocus();
}

// Has to tolerate repeated calls: hiding the focused editor can report a focus loss, which leads
// back here. The modal check keeps the state from being left twice.
void Slider::CloseTypedEntry()
{
    if (isCurrentlyModal(false))
        exitModalState(0);
    mTextEditor.setVisible(false);
}

void Slider::textEditorReturnKeyPressed(juce::TextEditor& editor)
{
    RunLoggingExceptions(kGui, "Slider::textEditorReturnKeyPressed", [&] {
        const std::string text = editor.getText().toStdString();
        const char* begin = text.c_str();
        char* end = nullptr;
        const double read = ReadDouble(begin, &end);
        // When no number could be read, `end` stays at `begin`. This and the range check below
        // leave the parameter unchanged.
        if (end == begin || std::isnan(read))
            std::cout << "std::invalid_argument" << std::endl;
        else if (!std::isfinite(read) || std::fabs(read) > std::numeric_limits<float>::max())
            std::cout << "std::out_of_range" << std::endl;
        else
        {
            // NormalizeFloat clamps to the range whichever way it runs.
            const float value = mMapping.NormalizeFloat(static_cast<float>(read));
            // The typed number is in scaled units and becomes a parameter value. SetValue expects
            // a position, so the value is flipped first and SetValue flips it back: on a reversed
            // slider 0.3 goes in as 0.7 and is applied as 0.3.
            AsEdit([&] { SetValue(GetNormalizedGuiValueAssociatedToParamValue(value)); });
        }
    });
    CloseTypedEntry();
}

void Slider::textEditorEscapeKeyPressed(juce::TextEditor&)
{
    CloseTypedEntry();
}

// Leaving the field discards the typed text; the Return key is what applies it.
void Slider::textEditorFocusLost(juce::TextEditor&)
{
    CloseTypedEntry();
}

void Slider::inputAttemptWhenModal()
{
    if (mTextEditor.isVisible())
        CloseTypedEntry();
}

// ---------------------------------------------------------------------------------------------
// Registration

void RegisterSliderElements(ElementRegistry& registry)
{
    // Both tags share this factory; the style attribute, not the tag, decides how the slider looks
    // and moves.
    auto factory = [](XmlNode const& element, std::string const& title, SShared const& shared, IPresetManager*,
                      UIBuilder&) -> std::unique_ptr<SmartComponent> { return Slider::Create(element, title, shared); };
    // A slider builds no children of its element.
    registry.AddComponent(Slider::sTagNode_Knob, factory, false);
    registry.AddComponent(Slider::sTagNode_Fader, factory, false);
}
}  // namespace Velmara::JuceVelmaraLib::DeclarativeUI
