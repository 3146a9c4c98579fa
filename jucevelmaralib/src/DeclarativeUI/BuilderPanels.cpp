#include "DeclarativeUI/BuilderPanels.h"

#include "DeclarativeUI/AboutPanel.h"
#include "DeclarativeUI/CpuMeter.h"
#include "DeclarativeUI/ElementRegistry.h"
#include "DeclarativeUI/ParametersAttributes.h"
#include "DeclarativeUI/UIBuilder.h"

namespace Velmara::JuceVelmaraLib::DeclarativeUI
{
void RegisterBuilderPanelElements(ElementRegistry& registry)
{
    registry.AddComponent(CpuMeter::sTagNode, [](XmlNode const& element, std::string const& title,
                                                 SShared const& shared, IPresetManager*, UIBuilder& builder) {
        const SParameterAttribute parameter = GetParameterAttribute(&element, title, shared);
        return std::unique_ptr<SmartComponent>(std::make_unique<CpuMeter>(title, &builder, parameter.mId));
    });
    registry.AddComponent(AboutPanel::sTagNode, [](XmlNode const&, std::string const& title, SShared const&,
                                                   IPresetManager*, UIBuilder&) {
        return std::unique_ptr<SmartComponent>(std::make_unique<AboutPanel>(title));
    });
    registry.SetAboutPanelOpener([](SmartComponent& component) {
        auto* panel = dynamic_cast<AboutPanel*>(&component);
        if (panel == nullptr)
            return false;
        panel->Open(std::string());
        return true;
    });
}
}  // namespace Velmara::JuceVelmaraLib::DeclarativeUI
