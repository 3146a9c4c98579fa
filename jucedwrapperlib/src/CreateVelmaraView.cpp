/*
 * Builds the editor view for a controller, which also serves as the view's parameter manager; a
 * null controller gives a view without manager, presets or value push.
 */
#include "JucedBaseView.h"

#include "Preset/IPresetManager.h"
#include "VST3/BaseController.h"

namespace Velmara
{
namespace JucedWrapperLib
{
JucedBaseView* CreateVelmaraView(WrapperLib::BaseController* controller, Steinberg::ViewRect* rect,
                                 std::string const& layoutFile)
{
    // Stays empty without a controller; the view tests it before calling.
    std::function<void()> pushAllValues;
    if (controller)
        pushAllValues = [controller] {
            controller->NotifyAllVstParameters();
            controller->NotifyAllInternalParams();
        };
    JuceVelmaraLib::IPresetManager* presets =
        controller ? dynamic_cast<JuceVelmaraLib::IPresetManager*>(controller->GetPresetManager()) : nullptr;
    return new JucedBaseView(controller, controller, rect, layoutFile, std::move(pushAllValues), presets);
}
}  // namespace JucedWrapperLib
}  // namespace Velmara
