/*
 * Carries one parameter's changes both ways between the parameter manager and one widget.
 * Notifications come in through ParamChangedNotification, and the calls that touch components are
 * turned into JucedMessages, which HandleMessage works off on the message thread. Edits go out
 * through StartEditing, NotifyController and StopEditing, which update the parameter first and
 * then tell the manager which component caused it. The MIDI-learn state is kept in members that
 * the setters write before they post, so painting and message handling read the newest state.
 * Registration with the parameters comes last in construction and is undone first in destruction.
 */
#include "JucedGuiParamController.h"

#include "DeclarativeUI/IViewControlled.h"
#include "DeclarativeUI/SmartComponent.h"
#include "ExceptionGuard.h"
#include "IMidiAssignmentManager.h"
#include "IParamManager.h"
#include "Log.h"
#include "Params/InternalParamIds.h"
#include "Params/ParamInterface.h"
#include "VelmaraProcessor/ParameterDescriptors.h"

#include <algorithm>
#include <cmath>
#include <exception>

namespace Velmara::JucedWrapperLib
{
using namespace WrapperLib;
namespace
{
// The MIDI-learn parameters a MIDI-assignable controller listens to, in registration order.
constexpr uint32_t kMidiLearnParams[] = {InternalParamIds::kParamIdSelectedForMidiCCAssignment,
                                         InternalParamIds::kParamIdMidiAssignmentChanged,
                                         InternalParamIds::kParamIdMidiAssign};
}  // namespace

// The DeferredRegistration tag keeps the base class from registering by itself, so no notification
// can reach a half-built object; Register() in the body does it. A parameter without a name is
// never MIDI-assignable, whatever its descriptor says.
JucedGuiParamController::JucedGuiParamController(IParamManager& manager, unsigned parameterId, SmartComponent* owner,
                                                 IViewControlled* view)
    : GuiParamController(&manager, parameterId, owner, DeferredRegistration{}),
      IParameterController(parameterId),
      mOwner(owner),
      mView(view),
      mDescriptor(&ParameterDescriptors::getInstance()->GetDescriptor(parameterId)),
      mMidiCCLabel("MidiCCLabel"),
      mMidiAssignable(mDescriptor->mMidiAssignable && !mDescriptor->mName.empty()),
      mSelfReference(this)
{
    SetUpLabel();
    if (mMidiAssignable)
    {
        // Looked up before anything registers, so that a failure leaves nothing behind.
        try
        {
            // Either all three look-ups succeed or the list is emptied and MIDI learn is switched
            // off for this widget. The parameter itself still registers below and stays editable.
            for (uint32_t id : kMidiLearnParams)
                mMidiListenedParams.push_back(manager.GetParamInterface(id));
        }
        catch (std::exception const& e)
        {
            VLOG_ERROR("gui", "MIDI learn parameters not found for parameter ", parameterId, ": ", e.what());
            mMidiListenedParams.clear();
            mMidiAssignable = false;
        }
    }
    // Registered last: from here on notifications may arrive on any thread.
    Register();
    // The list is complete before the first listener is added, because a notification may arrive
    // while this loop is still running.
    for (ParamInterface* param : mMidiListenedParams)
        param->AddListener(this);
}

JucedGuiParamController::~JucedGuiParamController()
{
    // Unregistered first: each removal waits for a notification in flight.
    RemoveMidiListeners();
    Unregister();
    // The label is a member here but a child of the owner, so it is taken out of the owner's child
    // list before it dies. If the owner was destroyed earlier, JUCE has already cleared the link
    // and the parent is null.
    if (juce::Component* parent = mMidiCCLabel.getParentComponent())
        parent->removeChildComponent(&mMidiCCLabel);
}

void JucedGuiParamController::RemoveMidiListeners()
{
    for (ParamInterface* param : mMidiListenedParams)
        param->RemoveListener(this);
    mMidiListenedParams.clear();
}

void JucedGuiParamController::SetUpLabel()
{
    // Without an owner the label stays parentless; the text and visibility messages then change a
    // component that is not on screen.
    if (!mOwner)
        return;
    mMidiCCLabel.mFont.setHeight(10.0f);
    // The label takes the bottom 15 pixels of the owner at its present size: for an owner 40 high
    // it starts at y = 25.
    mMidiCCLabel.setBounds(0, mOwner->getHeight() - 15, mOwner->getWidth(), 15);
    // Clicks on the strip must still reach the widget underneath.
    mMidiCCLabel.setInterceptsMouseClicks(false, false);
    // Added hidden; the label appears when a kUpdateMidiLabelVisibility message finds assign mode
    // on.
    mOwner->addChildComponent(mMidiCCLabel);
}

IMidiAssignmentManager* JucedGuiParamController::Midi() const
{
    return mManager->GetMidiAssignmentManager();
}

// Gives the address of the value held by the parameter, not a copy. Null stands for an unnamed
// parameter or a failed look-up, which GetValue turns into 0 and GetData into an empty string.
ParamValue const* JucedGuiParamController::CurrentValue() const
{
    if (!IsValid())
        return nullptr;
    try
    {
        return &mManager->GetParamInterface(ParamId())->GetParamValue();
    }
    catch (std::exception const& e)
    {
        VLOG_ERROR("gui", "no value for parameter ", ParamId(), ": ", e.what());
        return nullptr;
    }
}

void JucedGuiParamController::ParamChangedNotification(uint32_t paramId, ParamValue const& value,
                                                       ControllerId source)
{
    if (paramId == InternalParamIds::kParamIdMidiAssignmentChanged)
    {
        uint32_t changed = 0;
        // For this notification the value is itself a parameter id, sent as a float. The label is
        // left alone unless the conversion succeeds and the id is this parameter or the view's
        // macro parameter.
        bool const named = ParamIdFromFloat(value.GetFloat(), changed);
        unsigned const macro = mView ? mView->GetMacroParamId() : IViewControlled::kNoParamId;
        if (named && (changed == ParamId() || (macro != IViewControlled::kNoParamId && macro == changed)))
        {
            // Both stay -1 when there is no MIDI manager to fill them in, and a controller of -1
            // clears the label below.
            int controller = -1;
            int channel = -1;
            if (IMidiAssignmentManager* midi = Midi())
                midi->GetMIDICCAssigned(changed, controller, channel);
            SetMidiCCAssigned(controller, channel, controller != -1);
        }
    }
    // A macro parameter moved by MIDI passes its value on to the view's parameters that IsNotified
    // selects. They are set with kControllerIdInternal, not kControllerIdMidi, which is the source
    // this branch tests for.
    if (source == kControllerIdMidi && mView)
    {
        unsigned const macro = mView->GetMacroParamId();
        if (macro != IViewControlled::kNoParamId && macro == paramId)
        {
            int const count = static_cast<int>(mView->GetParamCount());
            for (int i = 0; i < count; ++i)
                if (mView->IsNotified(i))
                    mManager->SetParamFromX(kControllerIdInternal, mView->GetParamIdFromIdx(i), value, false);
        }
    }
    // The base class gets the notification in all cases, also after one of the branches above has
    // handled it.
    GuiParamController::ParamChangedNotification(paramId, value, source);
}

void JucedGuiParamController::UpdateControllerFromModel(ParamValue const*)
{
    // The value argument is not used: the view re-reads the parameter when the message is handled,
    // so a late message still shows the latest value.
    myPostMessage(JucedMessage::kUpdateView);
}

void JucedGuiParamController::SetMidiAssignModeOn(bool on)
{
    if (!IsMidiAssignable())
        return;
    // Stored before the message goes out, because the handler reads the flag and not the message.
    // If the mode is switched twice quickly, both messages apply the final state.
    mAssignModeOn = on;
    myPostMessage(JucedMessage::kUpdateMidiLabelVisibility);
}

void JucedGuiParamController::SetControllerSelectedForMidiAssignment(bool selected)
{
    if (!IsMidiAssignable())
        return;
    mSelected = selected;
    myPostMessage(JucedMessage::kRepaint);
}

void JucedGuiParamController::SetMidiCCAssigned(int controller, int channel, bool assigned)
{
    if (!IsMidiAssignable())
        return;
    // The -1 is what PaintMidiAssignement tests to choose the overlay colour, so it must be
    // restored when the assignment goes away.
    mAssignedController = assigned ? controller : -1;
    mAssignedChannel = assigned ? channel : 0;
    // Channels count from 0 inside and from 1 on screen: controller 7 on channel 0 reads "7[1]".
    // Without an assignment the text is empty, which blanks the label.
    std::string text = assigned ? std::to_string(controller) + "[" + std::to_string(channel + 1) + "]" : std::string();
    // Always posted, also on the message thread; the text travels with the message.
    postMessage(new JucedMessage(JucedMessage::kUpdateMidiLabelText, std::move(text)));
}

void JucedGuiParamController::myPostMessage(JucedMessage::Type type)
{
    // On the message thread the work is finished when this returns. Elsewhere it is queued, and
    // JUCE takes ownership of the new message.
    if (juce::MessageManager::existsAndIsCurrentThread())
        HandleMessage(JucedMessage(type));
    else
        postMessage(new JucedMessage(type));
}

void JucedGuiParamController::handleMessage(juce::Message const& message)
{
    if (auto const* own = dynamic_cast<JucedMessage const*>(&message))
        HandleMessage(*own);
}

void JucedGuiParamController::HandleMessage(JucedMessage const& message)
{
    RunLoggingExceptions("gui", "JucedGuiParamController::handleMessage", [&] {
        switch (message.GetType())
        {
        case JucedMessage::kUpdateView:
            if (mView)
                mView->UpdateViewFromModel(ParamId());
            break;
        case JucedMessage::kUpdateMidiLabelText:
            mMidiCCLabel.mText = message.GetText();
            mMidiCCLabel.repaint();
            RepaintOwner();
            break;
        case JucedMessage::kRepaint:
            RepaintOwner();
            break;
        case JucedMessage::kUpdateMidiLabelVisibility:
            mMidiCCLabel.setVisible(mAssignModeOn.load());
            RepaintOwner();
            break;
        default:
            VLOG_INFO("gui", "case not found ", static_cast<int>(message.GetType()), " on JucedMessage::Type enum");
            break;
        }
    });
}

void JucedGuiParamController::RepaintOwner()
{
    if (mOwner)
        mOwner->repaint();
}

float JucedGuiParamController::GetValue() const
{
    ParamValue const* value = CurrentValue();
    // A missing value and a real 0 look the same to the caller; IsValid() tells whether the
    // parameter has a name.
    return value ? value->GetFloat() : 0.0f;
}

std::string JucedGuiParamController::GetData() const
{
    ParamValue const* value = CurrentValue();
    if (!value)
        return std::string();
    // A float is returned as its raw bytes in memory order, not as text. Other values are copied
    // with their explicit size, so zero bytes inside them survive.
    if (value->IsFloat())
        return std::string(reinterpret_cast<char const*>(value->FloatAddress()), sizeof(float));
    return std::string(static_cast<char const*>(value->GetData()), value->GetDataSize());
}

bool JucedGuiParamController::IsValid() const
{
    return !mDescriptor->mName.empty();
}

bool JucedGuiParamController::IsDiscrete() const
{
    return mDescriptor->mDiscrete;
}

unsigned JucedGuiParamController::GetNbDiscreteValue() const
{
    return static_cast<unsigned>(mDescriptor->mItemTexts.size());
}

bool JucedGuiParamController::IsResetable() const
{
    return mDescriptor->mResetable;
}

float JucedGuiParamController::GetResetValue() const
{
    return mDescriptor->mResetValue;
}

std::string JucedGuiParamController::GetName() const
{
    return mDescriptor->mName;
}

std::string JucedGuiParamController::GetParamText() const
{
    float const v = GetValue();
    unsigned const n = GetNbDiscreteValue();
    if (n >= 1)
    {
        // Splits 0 to 1 into n equal steps. With 4 texts, 0.5 gives index 2, while 1.0 gives 4 and
        // is held to 3 by the minimum below. A value that is not finite or ends up below 0 falls
        // through to the view's text.
        double const scaled = std::trunc(static_cast<double>(v) * n);
        if (std::isfinite(scaled))
        {
            double const index = std::min(static_cast<double>(n - 1), scaled);
            if (index >= 0.0)
                return mDescriptor->mItemTexts[static_cast<size_t>(index)];
        }
    }
    if (mView)
        return mView->GetMappedValue(0) + " " + GetMeasurementUnit();
    return std::string();
}

std::string JucedGuiParamController::GetMeasurementUnit() const
{
    return mDescriptor->mUnitText;
}

std::vector<std::string> JucedGuiParamController::GetTextArray() const
{
    return mDescriptor->mItemTexts;
}

MappingTools::Mapping JucedGuiParamController::GetMapping() const
{
    return mDescriptor->mMapping;
}

bool JucedGuiParamController::IsData() const
{
    // The type of the default value decides, so the answer does not depend on the current value.
    return !mDescriptor->mDefaultValue.IsFloat();
}

unsigned JucedGuiParamController::GetDataSize() const
{
    return static_cast<unsigned>(mDescriptor->mDefaultValue.GetDataSize());
}

bool JucedGuiParamController::StartEditing()
{
    // The edit is opened on the parameter before the manager is told which component does it.
    // StopEditing must follow to close it.
    SetParamEditionStart();
    mManager->BeginGuiReponseForParamEdit(ParamId(), mOwner);
    return true;
}

bool JucedGuiParamController::StopEditing()
{
    SetParamEditionEnd();
    mManager->EndGuiReponseForParamEdit(ParamId(), mOwner);
    return true;
}

bool JucedGuiParamController::SelectController(bool flag)
{
    unsigned const macro = mView ? mView->GetMacroParamId() : IViewControlled::kNoParamId;
    // A widget with a macro parameter selects the macro in place of its own parameter, matching
    // the id its label follows.
    SelectThisController(macro != IViewControlled::kNoParamId ? macro : ParamId(), flag);
    IMidiAssignmentManager* midi = Midi();
    // Tells whether assign mode is on, not whether the selection worked.
    return midi && midi->IsMIDIAssignModeOn();
}

// Prepares the overlay but does not fill it: on true, g holds the overlay colour for the caller to
// paint with. False means there is nothing to overlay.
bool JucedGuiParamController::PaintMidiAssignement(juce::Graphics& g) const
{
    if (!IsMidiAssignable() || !mOwner || !mOwner->isEnabled())
        return false;
    try
    {
        IMidiAssignmentManager* midi = Midi();
        if (!midi || !midi->IsMIDIAssignModeOn())
            return false;
    }
    catch (...)
    {
        // An exception must not escape into JUCE's painting, so an unreadable mode counts as off.
        VLOG_ERROR("gui", "MIDI assign mode unreadable for parameter ", ParamId());
        return false;
    }
    if (mSelected)
    {
        g.setColour(juce::Colours::black);
        g.drawRoundedRectangle(1.0f, 1.0f, static_cast<float>(mOwner->getWidth() - 1),
                               static_cast<float>(mOwner->getHeight() - 1), 1.0f, 2.0f);
    }
    juce::Colour const overlay = mAssignedController == -1 ? juce::Colours::blueviolet : juce::Colours::red;
    g.setColour(overlay.withAlpha(0.5f));
    return true;
}

void JucedGuiParamController::NotifyController(std::string const&& data, bool updateView)
{
    // The value is created at its final size first; an empty string skips the copy and is sent as
    // data of size 0.
    ParamValue value = ParamValue::ZeroedData(data.size());
    if (!data.empty())
        value.FromBuffer(data.data(), Processor::ParamInfo::kData, data.size());
    SetParamValueAndNotify(value);
    if (updateView)
    {
        mManager->DoGuiReponseForParamEdit(ParamId(), mOwner);
        if (mView)
            mView->UpdateViewFromModel(ParamId());
    }
}

void JucedGuiParamController::NotifyController(float value, bool updateView)
{
    VLOG_INFO("gui", "Gui change to ", value, " - update value for parameter ", GetName(), " id:", ParamId());
    // The parameter is set before the view is refreshed, because UpdateViewFromModel reads the
    // value back from the parameter.
    SetParamValueAndNotify(ParamValue(value));
    if (updateView)
    {
        mManager->DoGuiReponseForParamEdit(ParamId(), mOwner);
        if (mView)
            mView->UpdateViewFromModel(ParamId());
    }
}
}  // namespace Velmara::JucedWrapperLib
