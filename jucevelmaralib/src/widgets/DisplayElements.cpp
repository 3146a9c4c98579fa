/*
 * Ties three layout tags to the functions that build their widgets. The zoomable component and the
 * meter are built by their own Create functions, and only the meter is given the shared layout
 * data. The log view is constructed directly and also handed to the logger, so building that
 * element has an effect outside the layout.
 */
#include "widgets/DisplayElements.h"

#include "DeclarativeUI/ElementRegistry.h"
#include "Log.h"
#include "widgets/LoggerOutputView.h"
#include "widgets/VuMeter.h"
#include "widgets/ZoomableComponent.h"

namespace Velmara::JuceVelmaraLib::DeclarativeUI
{
void RegisterDisplayElements(ElementRegistry& registry)
{
    registry.AddComponent(ZoomableComponent::sTagNode,
                          [](XmlNode const& element, std::string const& title, SShared const&, IPresetManager*,
                             UIBuilder&) -> std::unique_ptr<SmartComponent> {
                              return ZoomableComponent::Create(element, title);
                          });
    registry.AddComponent(LoggerOutputView::sTagNode,
                          [](XmlNode const&, std::string const& title, SShared const&, IPresetManager*,
                             UIBuilder&) -> std::unique_ptr<SmartComponent> {
                              auto view = std::make_unique<LoggerOutputView>(title);
                              // The logger gets a plain pointer while ownership leaves with the
                              // return. Converting to the base unique_ptr keeps the same object,
                              // so the pointer still refers to the returned view.
                              CSingleton<CLog>::getInstance()->SetOutput(view.get());
                              return view;
                          });
    registry.AddComponent(VuMeter::sTagNode,
                          [](XmlNode const& element, std::string const& title, SShared const& shared,
                             IPresetManager*, UIBuilder&) -> std::unique_ptr<SmartComponent> {
                              return VuMeter::Create(element, title, shared);
                          });
}
}  // namespace Velmara::JuceVelmaraLib::DeclarativeUI
