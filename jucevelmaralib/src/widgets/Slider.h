#pragma once
// The continuous control of the layout ("knob", "fader"): a film-strip knob, a vertical or
// horizontal fader (cursor image or film strip), a horizontal bar or a draggable value text,
// bound to one parameter (or a multi-parameter set), with the automatic return to the reset
// value and typed entry on the value text.
//
// Every value a slider sends is inside an edit gesture: a press opens one that its release
// closes; the automatic return, the double-click reset, typed entry and a restored
// "slidervalue" each bracket their value in one of their own, or join the press's open edit.
// On Linux JUCE's Ctrl is also the command key: inside a zoom view a Ctrl drag both zooms the
// view and fine-tunes the slider.

#include "DeclarativeUI/IViewControlled.h"
#include "DeclarativeUI/SmartComponent.h"
#include "MappingTools.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <boost/signals2.hpp>

#include <functional>
#include <memory>
#include <string>

namespace Velmara::JuceVelmaraLib::DeclarativeUI
{
class ElementRegistry;
class Slider;

// Glides the slider back to its reset value after a release, in steps of 10 ms.
class TimerReset : public juce::Timer
{
public:
    static constexpr const char* sTagAttribute_AutomaticReset_ms = "automatic-reset-ms";
    static constexpr int kAutomaticResetStep_ms = 10;

    explicit TimerReset(Slider* slider) : mSlider(slider) {}
    ~TimerReset() override { stopTimer(); }

    void SetDuration(int milliseconds) { mDuration = milliseconds; }
    int GetDuration() const { return mDuration; }
    int GetStepsLeft() const { return mStepsLeft; }

    void launchTimer();
    void timerCallback() override;

private:
    Slider* mSlider;
    int mDuration = 0;  // 0: no automatic return
    int mStepsLeft = 0;
    float mStartPosition = 0.f;
};

class Slider : public SmartComponent, public IViewControlled, public juce::TextEditor::Listener
{
public:
    enum Style
    {
        kRotaryKnob = 0,
        kVerticalFader = 1,
        kHorizontalFader = 2,
        kHorizontalBar = 3,
        kDraggableText = 4
    };

    static constexpr const char* sTagNode_Knob = "knob";
    static constexpr const char* sTagNode_Fader = "fader";
    static constexpr const char* sTagAttribute_Style = "style";
    static constexpr const char* sTagAttribute_StyleReverse = "style-reverse";
    static constexpr const char* sTagAttribute_FaderCursorSize = "fader-cursor-size";
    static constexpr const char* sTagAttribute_Img = "image";
    static constexpr const char* sTagAttribute_ImgNb = "image-nb";
    static constexpr const char* sTagAttribute_Mapping = "mapping";
    static constexpr const char* sTagAttribute_MappingMin = "mapping-min";
    static constexpr const char* sTagAttribute_MappingMax = "mapping-max";
    static constexpr const char* sTagAttribute_MappingPrecision = "mapping-precision";
    static constexpr const char* sTagAttribute_MappingPrecisionFineTune = "mapping-precision-finetune";
    static constexpr const char* sTagAttribute_MacroParamId = "macro-param-id";
    static constexpr const char* sTagAttribute_ParamTooltipName = "param-tooltip-name";
    static constexpr const char* sStateProperty_Value = "slidervalue";
    static constexpr const char* sSignal_ValueScaledChanged = "ValueScaledChanged";

    static constexpr int kNormalSensitivity = 250;     // pixels for the full range
    static constexpr int kFineTuneSensitivity = 4000;  // ... with Ctrl or the right button

    // The look attributes of an element (element, then its predefined style).
    struct SSliderAttribute
    {
        juce::Image mImage;
        int mFrameCount = 0;
        Style mStyle = kRotaryKnob;
        bool mReverse = false;
        bool mMappingGiven = false;
        MappingTools::Mapping mMapping;
        int mPrecision = -1;
        int mFineTunePrecision = -1;
    };

    Slider(std::string const& name, juce::Image image, int frameCount, IParameterControllerGenerator const* generator,
           int parameterId, Style style, bool reverse);
    ~Slider() override;

    // The factory of "knob" and "fader"; throws CException on a missing required attribute.
    static std::unique_ptr<Slider> Create(XmlNode const& element, std::string const& title, SShared const& shared);
    static SSliderAttribute GetSliderAttribute(XmlNode const& element, SShared const& shared);

    // Applies a position (the value, or 1 - value when reversed): discrete snapping, rounding to
    // the display precision, the fine-tune offset; notifies, publishes, repaints.
    void SetValue(const float& position);
    // The position of a value.
    float GetNormalizedGuiValueAssociatedToParamValue(float value) const;
    // The position of the current parameter's value.
    float GetPosition() const;

    void UpdateViewFromModel(unsigned int index) override;
    std::string GetMappedValue(unsigned int index) const override;

    void mouseDown(juce::MouseEvent const& event) override;
    void mouseDrag(juce::MouseEvent const& event) override;
    void mouseUp(juce::MouseEvent const& event) override;
    void mouseDoubleClick(juce::MouseEvent const& event) override;
    bool hitTest(int x, int y) override;
    void resized() override;
    void inputAttemptWhenModal() override;
    void cpaint(juce::Graphics& g) const override;
    StateProperties GetStateProperties() const override;
    bool SetStateProperties(StateProperties const& properties) override;

    void textEditorTextChanged(juce::TextEditor&) override {}
    void textEditorReturnKeyPressed(juce::TextEditor& editor) override;
    void textEditorEscapeKeyPressed(juce::TextEditor& editor) override;
    void textEditorFocusLost(juce::TextEditor& editor) override;

    // Set by the click-and-drag selector.
    void SetDragSuspended(bool suspended) { mDragSuspended = suspended; }
    bool IsDragSuspended() const { return mDragSuspended; }
    void SetJumpOutsideCursorOnly(bool only) { mJumpOutsideCursorOnly = only; }
    bool IsJumpOutsideCursorOnly() const { return mJumpOutsideCursorOnly; }

    Style GetStyle() const { return mStyle; }
    bool IsReversed() const { return mReverse; }
    int GetFrameCount() const { return mFrameCount; }
    int GetCursorSize() const { return mCursorSize; }
    void SetCursorSize(int pixels) { mCursorSize = pixels; }
    MappingTools::Mapping const& GetDisplayMapping() const { return mMapping; }
    void SetDisplayMapping(MappingTools::Mapping const& mapping) { mMapping = mapping; }
    float GetFineTuneOffset() const { return mFineTuneOffset; }
    bool IsFineTuneActive() const { return mFineTuneActive; }
    TimerReset& GetTimerReset() { return mTimerReset; }
    juce::TextEditor& GetTextEditor() { return mTextEditor; }
    bool IsTypedEntryOpen() const { return mTextEditor.isVisible(); }

private:
    friend class TimerReset;

    // The value (not the position) applied as SetValue does from its step 2 on.
    void ApplyValue(float value);
    // Runs `apply` inside an edit gesture: the open one of a held press, else its own.
    void AsEdit(std::function<void()> const& apply);
    // One step of the automatic return.
    void ApplyResetStep(float position, bool last);
    void OpenTypedEntry();
    void CloseTypedEntry();
    bool IsFader() const { return mStyle == kVerticalFader || mStyle == kHorizontalFader || mStyle == kHorizontalBar; }
    void PaintFilmStrip(juce::Graphics& g, float position) const;
    void PaintCursor(juce::Graphics& g, float position) const;
    void PaintBar(juce::Graphics& g, float position) const;
    void PaintText(juce::Graphics& g) const;
    bool ShowsHover() const;

    int mFrameCount;
    float mDiscreteCount = -1.f;
    float mPressPosition = 0.f;
    juce::Image mImage;
    Style mStyle;
    bool mReverse;
    int mCursorSize = 0;
    MappingTools::Mapping mMapping;
    float mFineTuneOffset = 0.f;
    bool mFineTuneActive = false;
    TimerReset mTimerReset;
    bool mDragSuspended = false;
    bool mJumpOutsideCursorOnly = true;
    bool mEditOpen = false;  // a press started an edit that its release has not stopped
    boost::signals2::signal<void(double, double)> mValueScaledChanged;
    juce::TextEditor mTextEditor;
};

void RegisterSliderElements(ElementRegistry& registry);
}  // namespace Velmara::JuceVelmaraLib::DeclarativeUI
