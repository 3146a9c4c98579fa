#pragma once
// The content and layout files of the running plug-in module, as the processor and the edit
// controller both find them.

#include <string>

namespace Velmara
{
namespace WrapperLib
{
// "<module>.xml" and "<module>_gui.xml" through the resource folders; a file that is not found
// leaves its path empty and is reported as a failed check in "description".
void ResolveModuleFiles(std::string& paramXml, std::string& guiXml);
}  // namespace WrapperLib
}  // namespace Velmara
