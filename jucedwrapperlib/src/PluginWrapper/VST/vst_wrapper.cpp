/*
 * Connects the plug-in's editor hosting interface to JUCE: it brings the GUI system up and down,
 * forwards view creation and deletion, and hands work to the message thread.
 */
#include "PluginWrapper/VST/vst_wrapper.h"

#include "DeclarativeUI/VelmaraImageManager.h"
#include "JucedBaseView.h"
#include "VLookAndFeel.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <utility>

namespace Velmara
{
namespace JucedWrapperLib
{
void JuceEditorHost::StartGuiSystem()
{
    juce::initialiseJuce_GUI();
    juce::LookAndFeel::setDefaultLookAndFeel(JuceVelmaraLib::VLookAndFeel::getInstance());
}

void JuceEditorHost::StopGuiSystem()
{
    // The default is cleared before its instance is destroyed, so JUCE keeps no pointer to a dead
    // look-and-feel. Both singletons go before JUCE itself shuts down.
    juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
    JuceVelmaraLib::VLookAndFeel::destroyInstance();
    JuceVelmaraLib::DeclarativeUI::VelmaraImageManager::destroyInstance();
    juce::shutdownJuce_GUI();
}

IBaseView* JuceEditorHost::CreateView(WrapperLib::BaseController& controller, Steinberg::ViewRect& rect,
                                      std::string const& layoutFile)
{
    return CreateVelmaraView(&controller, &rect, layoutFile);
}

void JuceEditorHost::DeleteView()
{
    DeleteVelmaraView();
}

bool JuceEditorHost::Post(std::function<void()> work)
{
    // With no message manager, the work is dropped and false tells the caller so.
    if (juce::MessageManager::getInstanceWithoutCreating() == nullptr)
        return false;
    juce::MessageManager::callAsync(std::move(work));
    return true;
}

bool JuceEditorHost::IsUiThread() const
{
    return juce::MessageManager::existsAndIsCurrentThread();
}

void InstallJuceEditorHost()
{
    static JuceEditorHost host;
    WrapperLib::InstallEditorHost(&host);
}
}  // namespace JucedWrapperLib
}  // namespace Velmara
