/*
 * Builds the records a host reads from the plug-in's factory and registers the two classes behind
 * them. The text constants feed both: vendor, web and contact texts go into the factory record,
 * while name, version, SDK version and categories go into the class records. The factory record is
 * made once and shared, the class records are made anew on each registration. The create functions
 * come in as arguments, so the description does not depend on the processor's or the controller's
 * own code.
 */
#include "vst/PluginFactoryDescription.h"

#include "TavrinVersion.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>

#include <cstring>

using namespace Steinberg;

namespace Velmara
{
namespace WrapperLib
{
namespace
{
template <size_t N>
void CopyField(char8 (&field)[N], const char* text)
{
    // The zero fill and the N - 1 limit keep the field terminated: a longer text is cut, and
    // strncpy alone would then write no zero.
    std::memset(field, 0, N);
    std::strncpy(field, text, N - 1);
}
}  // namespace

const char* const kFactoryVendor = "Velmara";
const char* const kFactoryUrl = "https://www.velmara.com";
const char* const kFactoryEmail = "support@velmara.com";
const char* const kPluginClassName = "Tavrin";
const char* const kPluginVersion = TAVRIN_VERSION_STRING;
const char* const kPluginSdkVersion = "VST 3.5.2";
const char* const kProcessorSubCategories = "Instrument|Synth";

const PFactoryInfo& TavrinFactoryInfo()
{
    // Made on the first call; initialisation of a local static is thread-safe, so concurrent first
    // calls share one complete record.
    static const PFactoryInfo info = [] {
        PFactoryInfo made;
        CopyField(made.vendor, kFactoryVendor);
        CopyField(made.url, kFactoryUrl);
        CopyField(made.email, kFactoryEmail);
        made.flags = PFactoryInfo::kUnicode;
        return made;
    }();
    return info;
}

void RegisterTavrinClasses(CPluginFactory& factory, CPluginFactory::CreateFunction processor,
                           CPluginFactory::CreateFunction controller)
{
    TUID processorId;
    TUID controllerId;
    kProcessorUID.toTUID(processorId);
    kControllerUID.toTUID(controllerId);
    const PClassInfo2 processorInfo(processorId, PClassInfo::kManyInstances, kVstAudioEffectClass, kPluginClassName,
                                    Vst::kDistributable, kProcessorSubCategories, nullptr, kPluginVersion,
                                    kPluginSdkVersion);
    factory.registerClass(&processorInfo, processor);
    const PClassInfo2 controllerInfo(controllerId, PClassInfo::kManyInstances, kVstComponentControllerClass,
                                     kPluginClassName, 0, "", nullptr, kPluginVersion, kPluginSdkVersion);
    factory.registerClass(&controllerInfo, controller);
}
}  // namespace WrapperLib
}  // namespace Velmara
