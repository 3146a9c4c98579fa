#pragma once
// The plug-in's layout builder: parameter controllers of the edit controller and the elements
// that need the plug-in core ("toolbar_midiconfig").

#include "DeclarativeUI/UIBuilder.h"

#include <string>

namespace Velmara
{
namespace WrapperLib
{
class IParamManager;
}

namespace JucedWrapperLib
{
class JucedUIBuilder : public JuceVelmaraLib::DeclarativeUI::UIBuilder
{
public:
    JucedUIBuilder(WrapperLib::IParamManager& paramManager, JuceVelmaraLib::IPresetManager* presetManager,
                   JuceVelmaraLib::DeclarativeUI::SmartComponent* root);

    JuceVelmaraLib::IParameterController* CreateParameterController(
        unsigned id, JuceVelmaraLib::DeclarativeUI::SmartComponent* component,
        JuceVelmaraLib::DeclarativeUI::IViewControlled* view) const override;
    JuceVelmaraLib::DeclarativeUI::SmartComponent* BuildSpecificComponent(void const* element,
                                                                         std::string const& title) override;

private:
    WrapperLib::IParamManager& mParamManager;
};
}  // namespace JucedWrapperLib
}  // namespace Velmara
