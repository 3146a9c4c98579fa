/*
 * Forwards the create functions declared for the module's factory to the static createInstance of
 * the processor and the controller.
 */
#include "vst/PluginClasses.h"

#include "VST3/BaseController.h"
#include "VST3/BaseProcessor.h"

namespace Velmara
{
namespace WrapperLib
{
Steinberg::FUnknown* CreateProcessorInstance(void* context)
{
    return BaseProcessor::createInstance(context);
}

Steinberg::FUnknown* CreateControllerInstance(void* context)
{
    return BaseController::createInstance(context);
}
}  // namespace WrapperLib
}  // namespace Velmara
