// The bundle's controllers reach their editor and JUCE's message thread through the JUCE
// editor host, installed when the module is loaded, before the host asks for the factory.
#include "PluginWrapper/VST/vst_wrapper.h"

namespace
{
struct EditorHostInstall
{
    EditorHostInstall() { Velmara::JucedWrapperLib::InstallJuceEditorHost(); }
} const sEditorHostInstall;
}  // namespace
