// Entry points of the plug-in module: the VST3 factory, the VST2 effect and the module entry
// hooks. Exported names only; everything else of the module stays hidden.

#include "vst/PluginClasses.h"
#include "vst/PluginFactoryDescription.h"
#include "vst2/Vst2Wrapper.h"
#include "vst3/ModuleEntry.h"

using namespace Velmara::WrapperLib;

bool InitModule()
{
    return true;
}

bool DeinitModule()
{
    return true;
}

TAVRIN_VST3_EXPORT Steinberg::IPluginFactory* PLUGIN_API GetPluginFactory()
{
    return AcquireTavrinFactory<&CreateProcessorInstance, &CreateControllerInstance>();
}

namespace
{
Velmara::Vst2::AEffect* createEffectInstance(Velmara::Vst2::AudioMasterCallback audioMaster)
{
    Steinberg::TUID processorClass;
    kProcessorUID.toTUID(processorClass);
    return Velmara::Vst2::CreateEffect(GetPluginFactory(), processorClass, kVst2UniqueId, audioMaster);
}
}  // namespace

extern "C" SMTG_EXPORT_SYMBOL Velmara::Vst2::AEffect* VSTPluginMain(Velmara::Vst2::AudioMasterCallback audioMaster)
{
    return createEffectInstance(audioMaster);
}
