/*
 * Ties an image button's on/off state to a parameter in both directions. From the parameter, the
 * normalised value is turned into a state and applied to the button. From the mouse, the base
 * class handles the press or release first, then the resulting state goes out as 1 or 0 inside a
 * start/stop edit gesture. The view update and the mouse handlers hold a SafePointer, because a
 * listener they trigger may delete the button.
 */
#include "widgets/ButtonControlled.h"
#include "widgets/Tooltip.h"

#include "DeclarativeUI/ParametersAttributes.h"
#include "DeclarativeUI/UIBuilderUtils.h"
#include "DeclarativeUI/VelmaraImageManager.h"
#include "Exception.h"
#include "ExceptionGuard.h"

#include <algorithm>
#include <cmath>

namespace Velmara::JuceVelmaraLib::DeclarativeUI
{
namespace
{
const char* const kGui = "gui";
}  // namespace

ButtonControlled::ButtonControlled(std::string const& name, ImagePair on, ImagePair hoverOn, ImagePair off,
                                   ImagePair hoverOff, bool toggle, IParameterControllerGenerator const* generator,
                                   unsigned parameterId)
    : Button(name, std::move(on), std::move(hoverOn), std::move(off), std::move(hoverOff), toggle),
      IViewControlled(generator, parameterId, this)
{
    // Both bases are complete at this point, so the controller can be read and the first paint
    // already shows its state.
    UpdateViewFromModel(0);
}

std::unique_ptr<ButtonControlled> ButtonControlled::Create(XmlNode const& element, std::string const& title,
                                                           SShared const& shared)
{
    const SParameterAttribute binding = GetParameterAttribute(&element, title, shared);
    if (binding.mIds.empty() && element.first_attribute(sTagAttribute_Param) == nullptr)
        GetOneParameterAttribute(&element, title, nullptr, shared);  // throws: no parameter named
    const SToggleAttribute attributes = GetToggleAttribute(&element, shared);
    auto button = std::make_unique<ButtonControlled>(title, attributes.mOn, attributes.mHoverOn, attributes.mOff,
                                                     attributes.mHoverOff, attributes.mToggle, shared.mGenerator,
                                                     binding.mId);
    button->ApplyToggleAttribute(attributes);
    if (!binding.mIds.empty())
        button->AttachExclusiveMultipleParamId(std::vector<unsigned>(binding.mIds.begin(), binding.mIds.end()));

    ApplyMacroAndTooltipAttributes(element, title, shared, binding.mTooltip, *button);
    RecordParamTooltip(shared, *button, *button);
    return button;
}

void ButtonControlled::UpdateViewFromModel(unsigned)
{
    IParameterController const& controller = *GetParameterController(0);
    float value = controller.GetValue();
    // std::clamp lets NaN through, and converting NaN to an integer below is undefined, so NaN
    // counts as 0, which is off.
    value = std::isnan(value) ? 0.f : std::clamp(value, 0.f, 1.f);
    bool on = value > 0.f;
    if (controller.IsDiscrete())
    {
        // The item count is unsigned: the index arithmetic is done signed.
        const long long count = controller.GetNbDiscreteValue();
        // On means any item but the first: with 4 items 0.2 gives index 0, off, and 0.25 gives
        // index 1, on. The cap at count - 1 keeps 1.0 on the last item, so a one-item parameter is
        // always off.
        on = count >= 1 && std::min(static_cast<long long>(count * value), count - 1) > 0;
    }
    juce::Component::SafePointer<ButtonControlled> self(this);
    // The signal fires before the state switches and only on a difference; SetToggleState runs
    // either way.
    if (on != GetToggleState())
        mParameterValueChanged(static_cast<double>(value));
    if (self)
        SetToggleState(on);
}

void ButtonControlled::UpdateValueOnMousEvent()
{
    SendEditGesture(GetToggleState() ? 1.f : 0.f, false);
}

void ButtonControlled::SendEditGesture(float value, bool respond)
{
    IParameterController& controller = *GetParameterController(0);
    controller.StartEditing();
    try
    {
        NotifyController(value, respond);
    }
    catch (...)
    {
        controller.StopEditing();  // the gesture is closed whatever happened inside it
        throw;
    }
    controller.StopEditing();
    repaint();
}

void ButtonControlled::mouseDown(juce::MouseEvent const& event)
{
    RunLoggingExceptions(kGui, "ButtonControlled mouseDown", [&] {
        juce::Component::SafePointer<ButtonControlled> self(this);
        // MIDI learn selects the parameter also on a disabled button.
        GetParameterController(0)->SelectController(event.mods.isRightButtonDown());
        if (!self || !isEnabled())
            return;
        // The base goes first because UpdateValueOnMousEvent sends whatever state it leaves.
        Button::mouseDown(event);
        if (self && mClickOnMouseDown)
            UpdateValueOnMousEvent();
    });
}

void ButtonControlled::mouseUp(juce::MouseEvent const& event)
{
    // JUCE hands mouse events to disabled components too: a disabled button sends nothing.
    if (!isEnabled())
        return;
    RunLoggingExceptions(kGui, "ButtonControlled mouseUp", [&] {
        juce::Component::SafePointer<ButtonControlled> self(this);
        Button::mouseUp(event);
        // A toggle that clicks on press has already sent its value in mouseDown; a momentary
        // button that clicks on press sends there and again here.
        if (self && !(mToggle && mClickOnMouseDown))
            UpdateValueOnMousEvent();
    });
}

void ButtonControlled::cpaint(juce::Graphics& g) const
{
    Button::cpaint(g);
    if (!GetParameterController(0)->PaintMidiAssignement(g))
        return;
    juce::Image const& image = GetImageToPaint();
    // A transparent image has no shape to serve as a mask, so the whole area is filled; otherwise
    // the final true paints the current colour through the image's alpha.
    if (VelmaraImageManager::IsImageTransparent(image))
        g.fillAll();
    else
        g.drawImage(image, 0, 0, getWidth(), getHeight(), 0, 0, image.getWidth(), image.getHeight(), true);
}
}  // namespace Velmara::JuceVelmaraLib::DeclarativeUI
