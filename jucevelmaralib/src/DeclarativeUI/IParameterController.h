#pragma once
// One parameter as a widget sees it: value, text, items, curve, reset value, edit gestures
// and the MIDI-learn display. Made by the build's controller generator; owned by the view.

#include "MappingTools.h"

#include <string>
#include <vector>

namespace juce
{
class Graphics;
}

namespace Velmara::JuceVelmaraLib
{
class IParameterController
{
public:
    explicit IParameterController(unsigned id) : mParamId(id) {}
    virtual ~IParameterController() = default;

    virtual float GetValue() const = 0;
    virtual std::string GetData() const = 0;
    // The id names a defined parameter.
    virtual bool IsValid() const = 0;
    virtual bool IsDiscrete() const = 0;
    virtual unsigned GetNbDiscreteValue() const = 0;
    virtual bool IsResetable() const = 0;
    virtual float GetResetValue() const = 0;
    virtual std::string GetName() const = 0;
    virtual std::string GetParamText() const = 0;
    virtual std::string GetMeasurementUnit() const = 0;
    virtual std::vector<std::string> GetTextArray() const = 0;
    virtual MappingTools::Mapping GetMapping() const = 0;
    virtual bool IsData() const = 0;
    virtual unsigned GetDataSize() const = 0;
    // A user edit is StartEditing, one or more NotifyController, StopEditing.
    virtual bool StartEditing() = 0;
    virtual bool StopEditing() = 0;
    // Selects the parameter for MIDI learn (true: forget its assignment instead).
    virtual bool SelectController(bool flag) = 0;
    // Draws the MIDI-learn marks over the widget; false when nothing was drawn.
    virtual bool PaintMidiAssignement(juce::Graphics& g) const = 0;
    // "respond": the editor reacts to the edit and the view re-reads the parameter.
    virtual void NotifyController(std::string const&& data, bool respond) = 0;
    virtual void NotifyController(float value, bool respond) = 0;

    unsigned GetParamId() const { return mParamId; }

protected:
    unsigned mParamId;
};
}  // namespace Velmara::JuceVelmaraLib
