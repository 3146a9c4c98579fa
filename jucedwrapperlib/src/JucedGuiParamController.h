#pragma once
// The object through which one widget reads and edits one parameter of the edit controller,
// and the widget's MIDI-learn face: the label of the assigned MIDI controller, the selection
// frame and the overlay colour shown while MIDI assign mode is on.
//
// Threads: parameter notifications arrive on any thread; everything that touches components
// runs on the JUCE message thread (at once when already there, else as a posted message). The
// flags read by painting are atomic and the label text travels inside its message. The value,
// text and edit operations are called by widgets on the message thread.

#include "DeclarativeUI/IParameterController.h"
#include "DeclarativeUI/SmartComponent.h"
#include "JucedMessage.h"
#include "Params/GuiParamController.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace Velmara
{
namespace WrapperLib
{
class IMidiAssignmentManager;
class IParamManager;
class ParamInterface;
class ParameterDescriptor;
}  // namespace WrapperLib

namespace JuceVelmaraLib::DeclarativeUI
{
class IViewControlled;
}  // namespace JuceVelmaraLib::DeclarativeUI

namespace JucedWrapperLib
{
class JucedGuiParamController : public WrapperLib::GuiParamController,
                                public JuceVelmaraLib::IParameterController,
                                public juce::MessageListener
{
public:
    using SmartComponent = JuceVelmaraLib::DeclarativeUI::SmartComponent;
    using IViewControlled = JuceVelmaraLib::DeclarativeUI::IViewControlled;

    // Owner and view may be null (the builder's text look-ups). Construct on the message thread.
    JucedGuiParamController(WrapperLib::IParamManager& manager, unsigned parameterId, SmartComponent* owner,
                            IViewControlled* view);
    ~JucedGuiParamController() override;

    // GuiParamController
    void ParamChangedNotification(uint32_t paramId, WrapperLib::ParamValue const& value,
                                  WrapperLib::ControllerId source) override;
    void UpdateControllerFromModel(WrapperLib::ParamValue const* value) override;
    void SetMidiAssignModeOn(bool on) override;
    void SetControllerSelectedForMidiAssignment(bool selected) override;
    void SetMidiCCAssigned(int controller, int channel, bool assigned) override;

    // juce::MessageListener
    void handleMessage(juce::Message const& message) override;

    // IParameterController
    float GetValue() const override;
    std::string GetData() const override;
    bool IsValid() const override;
    bool IsDiscrete() const override;
    unsigned GetNbDiscreteValue() const override;
    bool IsResetable() const override;
    float GetResetValue() const override;
    std::string GetName() const override;
    std::string GetParamText() const override;
    std::string GetMeasurementUnit() const override;
    std::vector<std::string> GetTextArray() const override;
    MappingTools::Mapping GetMapping() const override;
    bool IsData() const override;
    unsigned GetDataSize() const override;
    bool StartEditing() override;
    bool StopEditing() override;
    bool SelectController(bool flag) override;
    bool PaintMidiAssignement(juce::Graphics& g) const override;
    void NotifyController(std::string const&& data, bool updateView) override;
    void NotifyController(float value, bool updateView) override;

    // Runs the message's work now on the message thread, else posts it.
    void myPostMessage(JucedMessage::Type type);

    SmartComponent const& GetMidiCCLabel() const { return mMidiCCLabel; }

private:
    unsigned ParamId() const { return GuiParamController::mParamId; }
    bool IsMidiAssignable() const { return mMidiAssignable; }
    WrapperLib::IMidiAssignmentManager* Midi() const;
    WrapperLib::ParamValue const* CurrentValue() const;
    void HandleMessage(JucedMessage const& message);
    void RepaintOwner();
    void SetUpLabel();
    void RemoveMidiListeners();

    SmartComponent* mOwner;
    IViewControlled* mView;
    WrapperLib::ParameterDescriptor const* mDescriptor;
    SmartComponent mMidiCCLabel;
    std::atomic<bool> mSelected{false};
    std::atomic<int32_t> mAssignedController{-1};
    std::atomic<int32_t> mAssignedChannel{0};
    std::atomic<bool> mAssignModeOn{false};
    bool mMidiAssignable;
    std::vector<WrapperLib::ParamInterface*> mMidiListenedParams;
    // Made here, on the message thread: JUCE makes it unguarded on a listener's first post.
    juce::WeakReference<juce::MessageListener> mSelfReference;
};
}  // namespace JucedWrapperLib
}  // namespace Velmara
