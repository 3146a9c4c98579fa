#include "DeclarativeUI/JucedUIBuilder.h"

#include "DeclarativeUI/UIBuilderUtils.h"
#include "Exception.h"
#include "IMidiAssignmentManager.h"
#include "IParamManager.h"
#include "JucedGuiParamController.h"
#include "XmlTools.h"
#include "widgets/VelmaraToolbarMidiConfig.h"

#include <cstring>

namespace Velmara
{
namespace JucedWrapperLib
{
using JuceVelmaraLib::DeclarativeUI::SmartComponent;

JucedUIBuilder::JucedUIBuilder(WrapperLib::IParamManager& paramManager, JuceVelmaraLib::IPresetManager* presetManager,
                               SmartComponent* root)
    : UIBuilder(presetManager, root), mParamManager(paramManager)
{
}

JuceVelmaraLib::IParameterController* JucedUIBuilder::CreateParameterController(
    unsigned id, SmartComponent* component, JuceVelmaraLib::DeclarativeUI::IViewControlled* view) const
{
    return new JucedGuiParamController(mParamManager, id, component, view);
}

SmartComponent* JucedUIBuilder::BuildSpecificComponent(void const* element, std::string const& title)
{
    auto const* node = static_cast<XmlNode const*>(element);
    if (std::strcmp(node->name(), VelmaraToolbarMidiConfig::sTagNode) == 0)
    {
        WrapperLib::IMidiAssignmentManager* midi = mParamManager.GetMidiAssignmentManager();
        if (!midi)
            THROW_CEXCEPTION("The MIDI configuration bar " + title + " needs a MIDI assignment manager");
        std::string const extension = JuceVelmaraLib::DeclarativeUI::AttributeText(
            node->first_attribute(VelmaraToolbarMidiConfig::sTagAttribute_Extension));
        return new VelmaraToolbarMidiConfig(title, mParamManager, *midi, extension);
    }
    return UIBuilder::BuildSpecificComponent(element, title);
}
}  // namespace JucedWrapperLib
}  // namespace Velmara
