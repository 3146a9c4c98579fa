#pragma once
// What hosts see of the plug-in's factory: the vendor record, the class descriptions of the
// two classes (ids in VST3/PluginIds.h) and the VST2 identity. The module's entry (vst.cpp) registers the classes
// with the processor's and the controller's create functions.

#include "VST3/PluginIds.h"
#include "vst3/PluginFactory.h"

#include <pluginterfaces/base/funknown.h>

namespace Velmara
{
namespace WrapperLib
{
extern const char* const kFactoryVendor;   // "Velmara"
extern const char* const kFactoryUrl;
extern const char* const kFactoryEmail;
extern const char* const kPluginClassName; // "Tavrin"
extern const char* const kPluginVersion;   // the project's version (TavrinVersion.h)
extern const char* const kPluginSdkVersion; // "VST 3.5.2"
extern const char* const kProcessorSubCategories; // "Instrument|Synth"

// The VST2 unique id: the characters "Tavr" as one big-endian 32-bit word.
constexpr Steinberg::int32 kVst2UniqueId = ('T' << 24) | ('a' << 16) | ('v' << 8) | 'r';

// The factory record: vendor, web and contact addresses in their zero-filled fields, kUnicode.
const Steinberg::PFactoryInfo& TavrinFactoryInfo();

// Registers the processor class, then the controller class.
void RegisterTavrinClasses(Steinberg::CPluginFactory& factory, Steinberg::CPluginFactory::CreateFunction processor,
                           Steinberg::CPluginFactory::CreateFunction controller);

template <Steinberg::CPluginFactory::CreateFunction Processor, Steinberg::CPluginFactory::CreateFunction Controller>
void RegisterTavrinClassesWith(Steinberg::CPluginFactory& factory)
{
    RegisterTavrinClasses(factory, Processor, Controller);
}

// The module-wide factory (one per process, one more reference per call).
template <Steinberg::CPluginFactory::CreateFunction Processor, Steinberg::CPluginFactory::CreateFunction Controller>
Steinberg::IPluginFactory* AcquireTavrinFactory()
{
    return Steinberg::CPluginFactory::acquire(TavrinFactoryInfo(), &RegisterTavrinClassesWith<Processor, Controller>);
}
}  // namespace WrapperLib
}  // namespace Velmara
