#pragma once
// The editor view: the plug-in's VST3 plug view. The edit controller reaches it only through
// IBaseView and the two creation functions; JucedBaseView embeds the JUCE component tree into
// the host's X11 window.

#include "DeclarativeUI/JucedUIBuilder.h"
#include "DeclarativeUI/SmartComponent.h"
#include "IBaseView.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <pluginterfaces/gui/iplugview.h>
#include <public.sdk/source/vst/vsteditcontroller.h>

#include <functional>
#include <memory>
#include <string>

namespace Velmara
{
namespace WrapperLib
{
class BaseController;
class IMidiAssignmentManager;
class IParamManager;
}  // namespace WrapperLib
namespace JuceVelmaraLib
{
class IPresetManager;
}

namespace JucedWrapperLib
{
class ParamMidiAssignDialog;
}

namespace JucedWrapperLib
{
// Root of the built component tree; holds the MIDI assignment pop-up.
class JucedViewComponent : public JuceVelmaraLib::DeclarativeUI::SmartComponent
{
public:
    // With a parameter manager, the view holds the MIDI learn pop-up.
    explicit JucedViewComponent(WrapperLib::IParamManager* paramManager);
    ~JucedViewComponent() override;
    virtual void OpenAboutBox() {}
    // The MIDI assignment pop-up; null (with a failed-check line) while there is none.
    ParamMidiAssignDialog* GetMidiAssignDialog();
    bool HasMidiAssignDialog() const { return mMidiAssignDialog != nullptr; }
    // Makes the pop-up (a hidden, always-on-top child) when there is none and a manager exists.
    void CreateMidiAssignDialog();
    void DestroyMidiAssignDialog();

private:
    WrapperLib::IParamManager* mParamManager;
    std::unique_ptr<ParamMidiAssignDialog> mMidiAssignDialog;
};

class JucedBaseView : public IBaseView
{
public:
    // controller: the SDK controller the view reports to (may be null); paramManager: its
    // parameter interface; pushAllValues: tells every parameter's listeners the current value
    // (called when the view is attached). An empty layout name means "<module name>_gui.xml".
    JucedBaseView(Steinberg::Vst::EditController* controller, WrapperLib::IParamManager* paramManager,
                  Steinberg::ViewRect* rect, std::string const& layoutFile, std::function<void()> pushAllValues,
                  JuceVelmaraLib::IPresetManager* presetManager = nullptr);
    ~JucedBaseView() override;

    // IPlugView
    Steinberg::tresult PLUGIN_API isPlatformTypeSupported(Steinberg::FIDString type) override;
    Steinberg::tresult PLUGIN_API attached(void* parent, Steinberg::FIDString type) override;
    Steinberg::tresult PLUGIN_API removed() override;
    Steinberg::tresult PLUGIN_API getSize(Steinberg::ViewRect* size) override;
    Steinberg::tresult PLUGIN_API onSize(Steinberg::ViewRect* newSize) override;
    Steinberg::tresult PLUGIN_API setFrame(Steinberg::IPlugFrame* frame) override;
    Steinberg::tresult PLUGIN_API canResize() override;

    // IBaseView
    void ShowParamMidiConfigDialog(unsigned parameterId, void* component) override;
    void HideParamMidiConfigDialog() override;
    void DoGuiReponseForParamEdit(unsigned, void*) override {}
    void BeginGuiReponseForParamEdit(unsigned, void*) override {}
    void EndGuiReponseForParamEdit(unsigned, void*) override {}
    void OpenAboutBox() override;

    JuceVelmaraLib::DeclarativeUI::SmartComponent& GetOwnComponent() { return mOwnComponent; }
    JucedUIBuilder& GetBuilder() { return *mBuilder; }
    JucedViewComponent& GetViewComponent() { return *mViewComponent; }
    std::string const& GetLayoutFile() const { return mLayoutFile; }
    std::string const& GetLayoutPath() const { return mLayoutPath; }
    bool IsGuiBuilt() const { return mGuiBuilt; }

    // "<module file name without folder and extension>_gui.xml" for an empty name.
    static std::string LayoutFileName(std::string const& given);

private:
    // The host's run loop from the plug frame, or null.
    Steinberg::Linux::IRunLoop* RunLoopOfFrame() const;
    void AttachRunLoop();
    void DetachRunLoop();
    bool HostWantsPumpingAtRemoval() const;

    WrapperLib::IParamManager* mParamManager;
    WrapperLib::IMidiAssignmentManager* mMidiAssignmentManager;
    std::function<void()> mPushAllValues;
    JuceVelmaraLib::DeclarativeUI::SmartComponent mOwnComponent;
    std::unique_ptr<JucedViewComponent> mViewComponent;
    // Destroyed after the tree it built (the destructor orders it).
    std::unique_ptr<JucedUIBuilder> mBuilder;
    std::string mPlatformType;
    std::string mLayoutFile;
    std::string mLayoutPath;
    bool mGuiBuilt = true;
    Steinberg::Linux::IRunLoop* mRunLoop = nullptr; // the run loop our registration counts on
};

// The view for the controller's editor (the layout is built at construction).
JucedBaseView* CreateVelmaraView(WrapperLib::BaseController* controller, Steinberg::ViewRect* rect,
                                 std::string const& layoutFile);
// Counterpart of CreateVelmaraView, called when the host destroys the editor; does nothing.
void DeleteVelmaraView();
}  // namespace JucedWrapperLib
}  // namespace Velmara
