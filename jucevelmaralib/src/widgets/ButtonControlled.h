#pragma once
// The parameter button of the layout ("buttoncontrolled"): an image button bound to a
// parameter. On sends 1.0 and off 0.0 as edit gestures; a change of the parameter from
// elsewhere turns it on or off. Every press selects the parameter for MIDI learn, and in
// MIDI-learn mode the assignment overlay is painted over the image. Message thread only.

#include "DeclarativeUI/IViewControlled.h"
#include "widgets/Button.h"

#include <memory>
#include <string>

namespace Velmara::JuceVelmaraLib::DeclarativeUI
{
class ButtonControlled : public Button, public IViewControlled
{
public:
    static constexpr const char* sTagNode = "buttoncontrolled";
    static constexpr const char* sTagAttribute_ParamTooltipName = "param-tooltip-name";
    static constexpr const char* sTagAttribute_MacroParamId = "macro-param-id";

    // The button starts in the parameter's state.
    ButtonControlled(std::string const& name, ImagePair on, ImagePair hoverOn, ImagePair off, ImagePair hoverOff,
                     bool toggle, IParameterControllerGenerator const* generator, unsigned parameterId);

    // The layout factory; throws CException for a bad element or binding.
    static std::unique_ptr<ButtonControlled> Create(XmlNode const& element, std::string const& title,
                                                    SShared const& shared);

    // Re-reads the current parameter (the id is not used).
    void UpdateViewFromModel(unsigned id) override;
    // Sends the current state to the parameter: start, 1.0 or 0.0 to every notified
    // parameter, stop.
    void UpdateValueOnMousEvent();

    void mouseDown(juce::MouseEvent const& event) override;
    void mouseUp(juce::MouseEvent const& event) override;
    void cpaint(juce::Graphics& g) const override;

protected:
    // One edit gesture: start, `value` to every notified parameter, stop (also when the
    // notification throws), repaint.
    void SendEditGesture(float value, bool respond);
};
}  // namespace Velmara::JuceVelmaraLib::DeclarativeUI
