#pragma once
// The MIDI learn pop-up: the edited parameter's name and its assignment in the current MIDI
// configuration, with UNASSIGN, the range the controller covers (minimum, maximum) and the
// relative flag. One per editor view, a hidden always-on-top child of the view's root, shown
// beside the widget that was clicked in learn mode.
//
// Parameter notifications arrive on any thread: they read only atomic copies of the visibility
// and the edited id and post a message through a lifetime token, so that a message that
// outlives the pop-up is dropped. All component work runs on the message thread.

#include "DeclarativeUI/SmartComponent.h"
#include "Params/IParamListener.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Velmara
{
namespace WrapperLib
{
class IMidiAssignmentManager;
class IParamManager;
class ParamInterface;
}  // namespace WrapperLib

namespace JucedWrapperLib
{
namespace MidiConfigsMenuTexts
{
constexpr char16_t kMidiAssignDialogTitle[] = u"MIDI Control Setup";
constexpr char16_t kLearning[] = u"Learning...";
constexpr char16_t kMin[] = u"MIN";
constexpr char16_t kMax[] = u"MAX";
constexpr char16_t kUnassign[] = u"UNASSIGN";
constexpr char16_t kIsRelative[] = u"Is Relative";
constexpr char16_t kAssignedTo[] = u"ASSIGNED TO:";
constexpr char16_t kControllerNumberFormat[] = u"CC# %d, Ch %d";
constexpr char16_t kAftertouch[] = u"Aftertouch";
constexpr char16_t kPitchBend[] = u"Pitch-bend";
constexpr char16_t kNotAssigned[] = u"UNASSIGNED";
}  // namespace MidiConfigsMenuTexts

class ParamMidiAssignDialogMessage : public juce::Message
{
public:
    enum Type : int32_t
    {
        kRefresh = 0,
        kHide = 1,
    };
    explicit ParamMidiAssignDialogMessage(Type type) : mType(type) {}
    Type GetType() const { return mType; }

private:
    Type mType;
};

class ParamMidiAssignDialog : public JuceVelmaraLib::DeclarativeUI::SmartComponent,
                              public JuceVelmaraLib::DeclarativeUI::ISmartComponentListener,
                              public juce::Button::Listener,
                              public juce::Slider::Listener,
                              public WrapperLib::IParamListener,
                              public juce::MessageListener
{
public:
    static constexpr int kWidth = 310;
    static constexpr int kHeight = 120;
    static constexpr uint32_t kNoParam = 0xFFFFFFFFu;
    static constexpr const char* kCloseButtonName = "MidiAssignDialog_Quit";

    explicit ParamMidiAssignDialog(WrapperLib::IParamManager& paramManager);
    ~ParamMidiAssignDialog() override;
    ParamMidiAssignDialog(ParamMidiAssignDialog const&) = delete;
    ParamMidiAssignDialog& operator=(ParamMidiAssignDialog const&) = delete;

    void handleMessage(juce::Message const& message) override;
    void sliderValueChanged(juce::Slider* slider) override;
    void buttonClicked(juce::Button* button) override;
    void onSmartComponentClicked(SmartComponent* component, juce::MouseEvent const& event) override;
    void ParamChangedNotification(uint32_t paramId, WrapperLib::ParamValue const& value,
                                  WrapperLib::ControllerId source) override;

    void SetParamId(unsigned int paramId);
    uint32_t GetParamId() const { return mParamId; }
    void Update();
    void Show();
    void Hide();
    void PlaceNextToComponent(juce::Component const& widget);

    void resized() override;
    void cpaint(juce::Graphics& g) const override;
    void DrawMidiAssignDialog(juce::Graphics& g, int width, int height, int marginX, int marginY, bool placedLeft,
                              bool placedAbove) const;

    bool IsPlacedLeft() const { return mPlacedLeft; }
    bool IsPlacedAbove() const { return mPlacedAbove; }

    // The children, for the editor's tests and tools.
    juce::Label& GetParamNameLabel() { return *mParamName; }
    juce::Label& GetStateLabel() { return *mStateLabel; }
    juce::Label& GetControllerLabel() { return *mControllerLabel; }
    juce::Label& GetMinLabel() { return *mMinLabel; }
    juce::Label& GetMaxLabel() { return *mMaxLabel; }
    juce::TextButton& GetUnassignButton() { return *mUnassign; }
    juce::Slider& GetMinSlider() { return *mMinSlider; }
    juce::Slider& GetMaxSlider() { return *mMaxSlider; }
    juce::ToggleButton& GetRelativeToggle() { return *mRelative; }
    SmartComponent& GetCloseButton() { return *mClose; }
    juce::BubbleMessageComponent& GetValueBubble() { return mBubble; }

protected:
    void visibilityChanged() override;

private:
    void Post(ParamMidiAssignDialogMessage::Type type);
    void StoreSliderRange();

    WrapperLib::IParamManager& mParamManager;
    WrapperLib::IMidiAssignmentManager* mMidiAssignMgr;
    uint32_t mParamId = kNoParam;
    int32_t mControllerIndex = -1;
    int32_t mChannel = -1;
    bool mPlacedLeft = true;
    bool mPlacedAbove = true;
    juce::BubbleMessageComponent mBubble;

    std::unique_ptr<juce::Label> mTitle;
    std::unique_ptr<SmartComponent> mClose;
    std::unique_ptr<juce::Label> mParamName;
    std::unique_ptr<juce::Label> mLearning;
    std::unique_ptr<juce::Label> mStateLabel;
    std::unique_ptr<juce::Label> mControllerLabel;
    std::unique_ptr<juce::Label> mMinLabel;
    std::unique_ptr<juce::Label> mMaxLabel;
    std::unique_ptr<juce::TextButton> mUnassign;
    std::unique_ptr<juce::Label> mRelativeLabel;
    std::unique_ptr<juce::Slider> mMinSlider;
    std::unique_ptr<juce::Slider> mMaxSlider;
    std::unique_ptr<juce::ToggleButton> mRelative;

    // Copies read by notifications on any thread.
    std::atomic<uint32_t> mNotifiedParamId{kNoParam};
    std::atomic<bool> mShown{false};
    // Posted messages hold a weak copy; reset (on the message thread) when the pop-up goes.
    std::shared_ptr<int> mLifetime;
    std::vector<WrapperLib::ParamInterface*> mListened;
};
}  // namespace JucedWrapperLib
}  // namespace Velmara
