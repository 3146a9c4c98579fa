/*
 * Shows the menu of MIDI assignment configurations and carries out the chosen entry on the
 * assignment manager. A click on the menu button builds the menu, waits for it to close and passes
 * the chosen id on, which leads to a file chooser, a modal dialog or a direct selection. Copying,
 * deleting, selecting and a successful import end in the same announcement, sent through one
 * parameter binding. That binding is created in UpdateAfterChildrenLoading, so changes made before
 * then reach the manager unannounced.
 */
#include "widgets/VelmaraToolbarMidiConfig.h"

#include "Exception.h"
#include "ExceptionGuard.h"
#include "IMidiAssignmentManager.h"
#include "IParamManager.h"
#include "Log.h"
#include "Params/InternalParamIds.h"
#include "dialogs/DialogTexts.h"
#include "dialogs/OkCancelDialog.h"
#include "dialogs/VelmaraDialog.h"
#include "WrapperLog.h"

namespace Velmara
{
namespace JucedWrapperLib
{
using namespace WrapperLib;
using JuceVelmaraLib::OkCancelDialog;
using JuceVelmaraLib::VelmaraDialog;
namespace MessagesTexts = JuceVelmaraLib::MessagesTexts;
namespace EditorTexts = JuceVelmaraLib::EditorTexts;

namespace
{
// A dialog callback that throws keeps the dialog open, after an "error" record.
template <class Body>
bool GuardedDialogCallback(Body&& body)
{
    bool result = false;
    RunLoggingExceptions("gui", "MIDI configuration dialog", [&] { result = body(); });
    return result;
}
}  // namespace

// Both managers are kept by reference and must outlive the bar. The child pointers and the
// parameter binding stay null until the children have been loaded.
VelmaraToolbarMidiConfig::VelmaraToolbarMidiConfig(std::string const& name, IParamManager& paramManager,
                                                   IMidiAssignmentManager& midiAssignMgr, std::string const& extension)
    : SmartComponent(name),
      ISmartComponentListener(name + "_Listener"),
      mExtension(extension),
      mMidiAssignMgr(midiAssignMgr),
      mParamManager(paramManager)
{
}

VelmaraToolbarMidiConfig::~VelmaraToolbarMidiConfig()
{
    // The binding was given this object as its callback target, so it is released first, while the
    // object is still whole.
    mAssignmentChanged.reset();
    // Null when the children were not loaded or the button was not found.
    if (mMenuButton)
        mMenuButton->RemoveListener(this);
}

void VelmaraToolbarMidiConfig::UpdateAfterChildrenLoading()
{
    std::string const name = GetNameString();
    // This child is optional: its absence is not checked, and the bar does not listen to its
    // clicks. The menu button below is required.
    mAssignOn = GetChild(sChildAssignOn, false);
    mMenuButton = GetChild(sChildMidiMenu, false);
    if (!mMenuButton)
        THROW_CEXCEPTION("The MIDI configuration bar " + name + " should have a child called " + sChildMidiMenu);
    mMenuButton->AddListener(this);
    // Created only after the menu button has been found, so a throw above leaves the binding null.
    mAssignmentChanged = std::make_unique<OwnableGuiParamController<VelmaraToolbarMidiConfig>>(
        &mParamManager, InternalParamIds::kParamIdMidiAssignmentChanged, nullptr,
        &VelmaraToolbarMidiConfig::onOwnableParameterChanged, this);
    mAssignmentChanged->UpdateFromModel();
}

void VelmaraToolbarMidiConfig::onSmartComponentClicked(SmartComponent* component, juce::MouseEvent const&)
{
    RunLoggingExceptions("gui", "MIDI configuration bar click", [&] {
        if (component && component == mMenuButton)
            onMidiConfigsButtonClicked();
        else
            WRAPPER_FAILED_CHECK_TEXT(false, "No widgets contains the event", "gui");
    });
}

juce::PopupMenu VelmaraToolbarMidiConfig::BuildMenu() const
{
    // Delete and export act on an existing configuration and are greyed out when there is none.
    // Copy and import stay available.
    bool const any = mMidiAssignMgr.GetMidiConfigNb() > 0;
    juce::PopupMenu menu;
    menu.addSectionHeader(MidiTexts::kMidiControllerConfigs);
    menu.addItem(kCopyId, ConfigTexts::kCopyConfig, true, false);
    menu.addItem(kDeleteId, ConfigTexts::kDeleteConfig, any, false);
    menu.addSeparator();
    menu.addItem(kImportId, ConfigTexts::kImportConfig, true, false);
    menu.addItem(kExportId, ConfigTexts::kExportConfig, any, false);
    menu.addSeparator();
    std::string const current = mMidiAssignMgr.GetCurrentMidiConfigName();
    // Ids follow the order of the manager's list: three configurations get 5, 6 and 7, and
    // OnMenuResult subtracts the same base to find the name again.
    int id = kFirstConfigId;
    for (std::string const& name : mMidiAssignMgr.GetMidiConfigNameList())
        menu.addItem(id++, juce::String::fromUTF8(name.c_str()), true, name == current);
    return menu;
}

void VelmaraToolbarMidiConfig::onMidiConfigsButtonClicked()
{
    juce::PopupMenu menu = BuildMenu();
    juce::PopupMenu::Options options;
    if (mMenuButton)
        options = options.withTargetComponent(mMenuButton);
    int const chosen = menu.showMenu(options);
    OnMenuResult(chosen);
}

void VelmaraToolbarMidiConfig::OnMenuResult(int id)
{
    // Guarded here as well as in the click handler, since this method is public and can be called
    // without a click.
    RunLoggingExceptions("gui", "MIDI configuration menu", [&] {
        switch (id)
        {
            // JUCE returns 0 when the menu is dismissed without a choice.
            case 0:
                return;
            case kCopyId:
                AskCopyName();
                return;
            case kDeleteId:
                AskDelete();
                return;
            case kImportId:
            {
                juce::FileChooser chooser(MidiTexts::kMidiConfigImportDialog, juce::File(), FilePattern());
                if (chooser.browseForFileToOpen())
                    ImportConfigs(chooser.getResult().getFullPathName().toStdString());
                return;
            }
            case kExportId:
            {
                juce::FileChooser chooser(MidiTexts::kMidiConfigExportDialog,
                                          juce::File::getSpecialLocation(juce::File::userHomeDirectory),
                                          FilePattern());
                // The argument makes JUCE ask before an existing file is chosen for overwriting.
                if (chooser.browseForFileToSave(true))
                    ExportCurrentConfig(chooser.getResult().getFullPathName().toStdString());
                return;
            }
            default:
            {
                // The list is read again: it may have changed while the menu was open.
                auto const names = mMidiAssignMgr.GetMidiConfigNameList();
                // Id 7 gives index 2, the third name; if only two names remain, the bounds test
                // fails and nothing is selected. An id below 5 would wrap to a huge index and is
                // turned away too.
                auto const index = static_cast<size_t>(id - kFirstConfigId);
                if (id > kFirstConfigId - 1 && index < names.size())
                    SelectConfig(names[index]);
            }
        }
    });
}

void VelmaraToolbarMidiConfig::AskCopyName()
{
    // The dialog lives on the stack and runs modally inside this call, so the captured pointer is
    // used only while the call lasts.
    OkCancelDialog dialog(ConfigTexts::kCopyConfig, ConfigTexts::kCopyConfig,
                          [this](VelmaraDialog* d) { return onCreateCopyConfigWithCheck(d); });
    dialog.setSize(300, 130);
    dialog.SetLabelDescription(MidiTexts::kSaveConfigAsName, 50);
    dialog.mPaddingW = 20;
    // The entry starts with the current name, so confirming it unchanged normally takes the path
    // that offers to overwrite.
    dialog.AddTextEntry("midiconfig", "", mMidiAssignMgr.GetCurrentMidiConfigName(), 25, kMaxNameLength,
                        &VelmaraDialog::DoNothing);
    dialog.ShowDialogModalAndClose();
}

void VelmaraToolbarMidiConfig::AskDelete()
{
    // The menu disables deletion for an empty list; this check covers a list that has emptied
    // since the menu was built.
    WRAPPER_FAILED_CHECK_TEXT(mMidiAssignMgr.GetMidiConfigNb() > 0, "mMidiAssignMgr.GetMidiConfigNb() > 0", "gui",
                              mMidiAssignMgr.GetMidiConfigNb());
    OkCancelDialog dialog(ConfigTexts::kDeleteConfig, ConfigTexts::kDeleteConfig,
                          [this](VelmaraDialog* d) { return onDeleteConfig(d); });
    dialog.setSize(300, 80);
    dialog.SetLabelDescription(ConfigTexts::kAreUSure2DeleteConfig, 25);
    dialog.mPaddingW = 20;
    dialog.ShowDialogModalAndClose();
}

bool VelmaraToolbarMidiConfig::onCreateCopyConfigWithCheck(VelmaraDialog* dialog)
{
    return GuardedDialogCallback([&] {
        std::string const name = dialog->GetAttributeValue("midiconfig");
        // A free name is stored at once and closes the dialog. A taken one falls through to the
        // error and keeps the dialog open, so the user can edit the name or overwrite.
        if (CopyConfigWithCheck(name))
            return true;
        dialog->ShowErrorMessage(EditorTexts::kNameAlreadyExistsOverwrite, false);
        // Each further try with a taken name comes through here again, so the existing buttons are
        // searched first to avoid adding a second overwrite button.
        bool offered = false;
        for (int i = 0; i < dialog->GetTextButtonCount(); ++i)
            offered = offered || dialog->GetTextButton(i)->getButtonText() == MessagesTexts::kOverwrite;
        if (!offered)
            dialog->AddTextButton(MessagesTexts::kOverwrite, [this](VelmaraDialog* d) { return onCreateCopyConfigForced(d); });
        return false;
    });
}

bool VelmaraToolbarMidiConfig::onCreateCopyConfigForced(VelmaraDialog* dialog)
{
    return GuardedDialogCallback([&] {
        // The entry is read anew, so the copy goes under the name shown at this click, even if it
        // was edited after the error appeared.
        CopyConfigForced(dialog->GetAttributeValue("midiconfig"));
        return true;
    });
}

bool VelmaraToolbarMidiConfig::onDeleteConfig(VelmaraDialog*)
{
    return GuardedDialogCallback([&] {
        DeleteCurrentConfig();
        return true;
    });
}

bool VelmaraToolbarMidiConfig::CopyConfigWithCheck(std::string const& name)
{
    if (mMidiAssignMgr.IsMidiConfigExistWithName(name))
        return false;
    CopyConfigForced(name);
    return true;
}

void VelmaraToolbarMidiConfig::CopyConfigForced(std::string const& name)
{
    // Renaming works on a separate copy, so the current configuration keeps its own name.
    auto copy = std::make_unique<MidiAssignmentConfig>(mMidiAssignMgr.GetCurrentMidiConfig());
    copy->SetName(name);
    mMidiAssignMgr.UpdateOrCreateMidiConfigWithName(name, *copy);
    // The copy is stored before its name becomes current, so that the name already refers to a
    // configuration. The announcement comes last because listeners re-read the manager when it
    // arrives.
    mMidiAssignMgr.SetCurrentMidiConfigName(name);
    AnnounceAllAssignmentsChanged();
}

void VelmaraToolbarMidiConfig::DeleteCurrentConfig()
{
    // No successor is chosen here: what is current afterwards is the manager's decision.
    mMidiAssignMgr.DeleteMidiConfigWithName(mMidiAssignMgr.GetCurrentMidiConfigName());
    AnnounceAllAssignmentsChanged();
}

void VelmaraToolbarMidiConfig::SelectConfig(std::string const& name)
{
    mMidiAssignMgr.SetCurrentMidiConfigName(name);
    AnnounceAllAssignmentsChanged();
}

bool VelmaraToolbarMidiConfig::ImportConfigs(std::string const& path)
{
    // A failed load returns early, without an announcement.
    if (!mMidiAssignMgr.LoadMIDIConfigs(path))
        return false;
    // The current configuration changed: a shown pop-up must not go stale.
    AnnounceAllAssignmentsChanged();
    return true;
}

bool VelmaraToolbarMidiConfig::ExportCurrentConfig(std::string const& path)
{
    // Nothing is deleted first: the manager writes beside the file and renames, so a failed
    // write leaves the old file as it was.
    return mMidiAssignMgr.SaveMIDIConfigs(path, mMidiAssignMgr.GetCurrentMidiConfigName());
}

std::string VelmaraToolbarMidiConfig::FilePattern() const
{
    return mExtension.empty() ? std::string("*") : "*." + mExtension;
}

void VelmaraToolbarMidiConfig::AnnounceAllAssignmentsChanged()
{
    // The bar's own handler for this parameter is empty, so being notified of its own change
    // starts nothing further here.
    if (mAssignmentChanged)
        mAssignmentChanged->SetParamValueAndNotify(ParamValue(-1.0f));
}
}  // namespace JucedWrapperLib
}  // namespace Velmara
