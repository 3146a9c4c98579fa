/*
 * Derives both file names from the file name of the running module, without folder and extension,
 * and looks each up through Resources. A module Foo asks for Foo.xml and Foo_gui.xml.
 */
#include "VST3/ModuleFiles.h"

#include "Log.h"
#include "PathUtils.h"
#include "Resources.h"
#include "WrapperLog.h"

namespace Velmara
{
namespace WrapperLib
{
void ResolveModuleFiles(std::string& paramXml, std::string& guiXml)
{
    std::string const module = RemoveExt(RemovePath(GetDyLibFullPath()));
    Resources& resources = *Resources::getInstance();
    std::string const filename = module + ".xml";
    if (!resources.GetAbsolutePath(filename, paramXml))
    {
        // Cleared so that an empty path reliably means not found, whatever the argument held
        // before the call.
        paramXml.clear();
        WRAPPER_FAILED_CHECK_TEXT(false, "fileStatus", "description", "[XML] File not found, unlock and exit.",
                                  WRAPPER_VAR("filename", filename), WRAPPER_VAR("mParamXML", paramXml));
    }
    std::string const filenameGui = module + "_gui.xml";
    // Looked up on its own, with its own report, so either path can be empty without the other.
    if (!resources.GetAbsolutePath(filenameGui, guiXml))
    {
        guiXml.clear();
        WRAPPER_FAILED_CHECK_TEXT(false, "fileStatus", "description", "[XML] File not found, unlock and exit.",
                                  WRAPPER_VAR("filename_gui", filenameGui), WRAPPER_VAR("mGUIXML", guiXml));
    }
}
}  // namespace WrapperLib
}  // namespace Velmara
