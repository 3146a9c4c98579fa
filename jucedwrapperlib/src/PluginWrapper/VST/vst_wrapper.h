#pragma once
// The edit controller's editor host on JUCE: JUCE's GUI system with the look-and-feel, the
// editor view (JucedBaseView) and posting to JUCE's message thread.

#include "VST3/EditorHost.h"

namespace Velmara
{
namespace JucedWrapperLib
{
class JuceEditorHost : public WrapperLib::IEditorHost
{
public:
    void StartGuiSystem() override;
    void StopGuiSystem() override;
    IBaseView* CreateView(WrapperLib::BaseController& controller, Steinberg::ViewRect& rect,
                          std::string const& layoutFile) override;
    void DeleteView() override;
    bool Post(std::function<void()> work) override;
    bool IsUiThread() const override;
};

// Installs the process's JuceEditorHost as the controllers' editor host (idempotent).
void InstallJuceEditorHost();
}  // namespace JucedWrapperLib
}  // namespace Velmara
