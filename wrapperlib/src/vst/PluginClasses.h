#pragma once
// The create functions the module's factory registers, defined once per bundle
// (TavrinClasses.cpp: the audio processor and the edit controller).

#include <pluginterfaces/base/funknown.h>

namespace Velmara
{
namespace WrapperLib
{
Steinberg::FUnknown* CreateProcessorInstance(void* context);
Steinberg::FUnknown* CreateControllerInstance(void* context);
}  // namespace WrapperLib
}  // namespace Velmara
