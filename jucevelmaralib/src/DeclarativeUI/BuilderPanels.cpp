/*
 * Enters factories into an element registry that turn three layout tags into objects. The meter
 * and the about panel are returned to the caller as components, while the colour window is set up
 * in place and handed to the builder.
 */
#include "DeclarativeUI/BuilderPanels.h"

#include "DeclarativeUI/AboutPanel.h"
#include "DeclarativeUI/CpuMeter.h"
#include "DeclarativeUI/ElementRegistry.h"
#include "DeclarativeUI/ParametersAttributes.h"
#include "DeclarativeUI/UIBuilder.h"
#include "widgets/ColorSelector.h"

namespace Velmara::JuceVelmaraLib::DeclarativeUI
{
void RegisterBuilderPanelElements(ElementRegistry& registry)
{
    registry.AddComponent(CpuMeter::sTagNode, [](XmlNode const& element, std::string const& title,
                                                 SShared const& shared, IPresetManager*, UIBuilder& builder) {
        const SParameterAttribute parameter = GetParameterAttribute(&element, title, shared);
        // The builder serves as the meter's controller generator, and the id read from the element
        // selects the parameter to show.
        return std::unique_ptr<SmartComponent>(std::make_unique<CpuMeter>(title, &builder, parameter.mId));
    });
    registry.AddComponent(AboutPanel::sTagNode, [](XmlNode const&, std::string const& title, SShared const&,
                                                   IPresetManager*, UIBuilder&) {
        return std::unique_ptr<SmartComponent>(std::make_unique<AboutPanel>(title));
    });
    registry.SetAboutPanelOpener([](SmartComponent& component) {
        auto* panel = dynamic_cast<AboutPanel*>(&component);
        // False tells the caller that the component is not an about panel and that nothing was
        // opened.
        if (panel == nullptr)
            return false;
        panel->Open(std::string());
        return true;
    });
    // The designer's colour window, with one entry to start from.
    registry.AddSharedElement(ColorSelector::sTagNode, [](XmlNode const&, UIBuilder& builder) {
        SharedObjects objects;
        // The objects container owns the window from here on; the raw pointer serves just the
        // set-up below.
        ColorSelector* selector = objects.Adopt(std::make_unique<ColorSelector>(nullptr));
        selector->SetEntries({{juce::Colours::red, "MyColor"}}, 0);
        selector->setVisible(true);
        // The window will not delete this content, and the false keeps it from resizing itself to
        // fit.
        selector->setContentNonOwned(&selector->GetSelector(), false);
        selector->setResizable(true, true);
        selector->setSize(400, 200);
        // Has to follow the window's setSize, whose result it reads: a window of 400 by 200 gives
        // a content of 400 by 400.
        selector->GetSelector().setSize(selector->getWidth(), selector->getHeight() * 2);
        selector->Update();
        builder.ReplaceSharedObjects(UIBuilder::SharedSlot::kColorSelector, std::move(objects));
    });
}
}  // namespace Velmara::JuceVelmaraLib::DeclarativeUI
