#pragma once
// The edit controller's seam towards the editor and the message thread. The plug-in module
// installs the JUCE side (jucedwrapperlib, PluginWrapper/VST/vst_wrapper); without one the
// controller runs without a GUI system: no editor view, and work for the controller's thread
// waits for the next host call there.

#include <pluginterfaces/gui/iplugview.h>

#include <functional>
#include <string>

namespace Velmara
{
namespace JucedWrapperLib
{
class IBaseView;
}

namespace WrapperLib
{
class BaseController;

class IEditorHost
{
public:
    virtual ~IEditorHost() = default;

    // Started by the first controller of the process (the GUI system and the default
    // look-and-feel), stopped by the last one.
    virtual void StartGuiSystem() = 0;
    virtual void StopGuiSystem() = 0;
    // The controller's editor view built from the layout file; null when there is none.
    virtual JucedWrapperLib::IBaseView* CreateView(BaseController& controller, Steinberg::ViewRect& rect,
                                                   std::string const& layoutFile) = 0;
    // Counterpart of CreateView, when the host destroys the editor.
    virtual void DeleteView() = 0;
    // Runs work later on the message thread (the host's UI thread); false when no message
    // loop runs, and work is dropped.
    virtual bool Post(std::function<void()> work) = 0;
    // True on the message thread (the thread of the host's UI calls).
    virtual bool IsUiThread() const { return false; }
};

// The process's editor host (null: none). Installed before the first controller is created.
void InstallEditorHost(IEditorHost* host);
IEditorHost* GetEditorHost();
}  // namespace WrapperLib
}  // namespace Velmara
