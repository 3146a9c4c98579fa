#pragma once
// The MIDI configuration bar ("toolbar_midiconfig"): a learn-mode button and a menu of the MIDI
// assignment configurations, from which the user copies, deletes, imports, exports or selects
// one. Each change of the current configuration's content or identity sets
// "ParamIdMidiAssignmentChanged" to -1 through the bar's own binding, so every other listener
// (the MIDI learn pop-up among them) re-reads the assignments.

#include "DeclarativeUI/SmartComponent.h"
#include "Params/OwnableGuiParamController.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <string>

namespace Velmara
{
namespace JuceVelmaraLib
{
class VelmaraDialog;
}
namespace WrapperLib
{
class IMidiAssignmentManager;
class IParamManager;
}  // namespace WrapperLib

namespace JucedWrapperLib
{
namespace MidiTexts
{
constexpr const char* kMidiControllerConfigs = "MIDI Controller Configs";
constexpr const char* kSaveConfigAsName = "Please choose a new name \nfor this MIDI configuration";
constexpr const char* kMidiConfigImportDialog = "Import MIDI Configuration File ";
constexpr const char* kMidiConfigExportDialog = "Export MIDI Configuration";
}  // namespace MidiTexts
namespace ConfigTexts
{
constexpr const char* kCopyConfig = "Copy Current Config... ";
constexpr const char* kDeleteConfig = "Delete Current Config";
constexpr const char* kImportConfig = "Import Config";
constexpr const char* kExportConfig = "Export Current Config";
constexpr const char* kAreUSure2DeleteConfig = "Are you sure you want to delete this config?";
}  // namespace ConfigTexts

class VelmaraToolbarMidiConfig : public JuceVelmaraLib::DeclarativeUI::SmartComponent,
                                 public JuceVelmaraLib::DeclarativeUI::ISmartComponentListener
{
public:
    static constexpr const char* sTagNode = "toolbar_midiconfig";
    static constexpr const char* sTagAttribute_Extension = "extension";
    static constexpr const char* sChildAssignOn = "Toolbar_MidiConfig_AssignOn";
    static constexpr const char* sChildMidiMenu = "Toolbar_MidiConfig_MidiMenu";
    static constexpr int kMaxNameLength = 32;
    // Menu item ids; configuration i is kFirstConfigId + i.
    enum MenuId : int
    {
        kCopyId = 1,
        kDeleteId = 2,
        kImportId = 3,
        kExportId = 4,
        kFirstConfigId = 5,
    };

    VelmaraToolbarMidiConfig(std::string const& name, WrapperLib::IParamManager& paramManager,
                             WrapperLib::IMidiAssignmentManager& midiAssignMgr, std::string const& extension);
    ~VelmaraToolbarMidiConfig() override;

    // Binds the two children; throws CException when the menu button is missing.
    void UpdateAfterChildrenLoading() override;
    void onSmartComponentClicked(SmartComponent* component, juce::MouseEvent const& event) override;

    // The menu at the menu button, run synchronously; the chosen item is carried out.
    void onMidiConfigsButtonClicked();
    juce::PopupMenu BuildMenu() const;
    void OnMenuResult(int id);

    // Copy: false (nothing stored) when a configuration of that name exists, so that the user
    // confirms the overwrite; otherwise the forced copy.
    bool CopyConfigWithCheck(std::string const& name);
    // The current configuration stored under `name` (replacing one of that name, else
    // appended), made current.
    void CopyConfigForced(std::string const& name);
    void DeleteCurrentConfig();
    void SelectConfig(std::string const& name);
    // Whether the file was read; a read file's configurations replace their namesakes and its
    // current name becomes current.
    bool ImportConfigs(std::string const& path);
    // The current configuration alone into `path`; the file is replaced only once the new one
    // is written.
    bool ExportCurrentConfig(std::string const& path);
    // "*.<extension>", "*" without an extension.
    std::string FilePattern() const;

    // The dialogs' callbacks; true closes the dialog.
    bool onCreateCopyConfigWithCheck(JuceVelmaraLib::VelmaraDialog* dialog);
    bool onCreateCopyConfigForced(JuceVelmaraLib::VelmaraDialog* dialog);
    bool onDeleteConfig(JuceVelmaraLib::VelmaraDialog* dialog);

    void onOwnableParameterChanged(unsigned int, WrapperLib::ParamValue const&) {}

    SmartComponent* GetAssignOnButton() const { return mAssignOn; }
    SmartComponent* GetMenuButton() const { return mMenuButton; }
    std::string const& GetExtension() const { return mExtension; }

private:
    void AnnounceAllAssignmentsChanged();
    void AskCopyName();
    void AskDelete();

    std::string mExtension;
    WrapperLib::IMidiAssignmentManager& mMidiAssignMgr;
    WrapperLib::IParamManager& mParamManager;
    SmartComponent* mAssignOn = nullptr;
    SmartComponent* mMenuButton = nullptr;
    std::unique_ptr<WrapperLib::OwnableGuiParamController<VelmaraToolbarMidiConfig>> mAssignmentChanged;
};
}  // namespace JucedWrapperLib
}  // namespace Velmara
