// The controllers of these tests reach the editor and JUCE's message thread as the plug-in
// module's do: through the JUCE editor host.
#include "PluginWrapper/VST/vst_wrapper.h"

#include <gtest/gtest.h>

namespace
{
class JuceEditorHostEnvironment : public testing::Environment
{
public:
    void SetUp() override { Velmara::JucedWrapperLib::InstallJuceEditorHost(); }
};

testing::Environment* const sEnvironment = testing::AddGlobalTestEnvironment(new JuceEditorHostEnvironment);
}  // namespace
