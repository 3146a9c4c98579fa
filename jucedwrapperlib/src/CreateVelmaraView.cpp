#include "JucedBaseView.h"

#include "VST3/BaseController.h"

namespace Velmara
{
namespace JucedWrapperLib
{
JucedBaseView* CreateVelmaraView(WrapperLib::BaseController* controller, Steinberg::ViewRect* rect,
                                 std::string const& layoutFile)
{
    std::function<void()> pushAllValues;
    if (controller)
        pushAllValues = [controller] {
            controller->NotifyAllVstParameters();
            controller->NotifyAllInternalParams();
        };
    return new JucedBaseView(controller, controller, rect, layoutFile, std::move(pushAllValues));
}
}  // namespace JucedWrapperLib
}  // namespace Velmara
