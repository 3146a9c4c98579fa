/*
 * Takes one product through download, install and the request to relaunch. Init starts the
 * download and the timer; each tick lets the update manager process its state and then reads the
 * first product's status, while notify answers change events with messages and launches the
 * install once the installer is available. Both paths share mInstallLaunched, mFailed and
 * mCloseRequested: a failure before the install was launched closes the window, a later one offers
 * a manual install.
 */
#include "updater/UpdaterWindow.h"

#include "Settings.h"
#include "UpdateManagerLog.h"

#include <cstdio>

namespace Updater
{
namespace um = UpdateManager;

UpdaterWindow::SecondaryWindow::SecondaryWindow()
    : juce::DocumentWindow("Log window", juce::Colours::white, juce::DocumentWindow::allButtons, true)
{
}

// The panel's callbacks capture this but run only on later clicks, so it does not matter that
// members declared after mPanel are not constructed yet.
UpdaterWindow::UpdaterWindow(const std::string& sku)
    : juce::DocumentWindow("Auto Update", juce::Colours::lightgrey, juce::DocumentWindow::closeButton, true),
      mPanel(
          "main", [this] { LaunchManualInstall(); }, [this] { closeButtonPressed(); }),
      mUpdateManager("", um::GetSettings().resourceHost),
      mSku(sku),
      mQuit([] { juce::JUCEApplicationBase::quit(); })
{
}

UpdaterWindow::~UpdaterWindow()
{
    // Inside a destructor this runs the class's own Terminate, not an override from a derived
    // class.
    Terminate();
    // The panel is a member, not owned by the window base, so the base must let go of it before it
    // is destroyed.
    clearContentComponent();
}

void UpdaterWindow::Terminate()
{
    stopTimer();
    // The flag lets Terminate be called again without removing the listener twice.
    if (mListening)
        mUpdateManager.RemoveListener(static_cast<um::IEventListener<um::ProductChangedEvent>*>(this));
    mListening = false;
}

void UpdaterWindow::closeButtonPressed()
{
    if (mQuit)
        mQuit();
}

bool UpdaterWindow::Init()
{
    // The window later takes its size from the panel, so the panel needs its bounds first.
    mPanel.setBounds(0, 0, 300, 100);
    mUpdateManager.SetAdditionalProducts({mSku});
    mUpdateManager.Update(mSku);
    mUpdateManager.AddListener(static_cast<um::IEventListener<um::ProductChangedEvent>*>(this));
    mListening = true;
    int status = um::kStatusUnknown;
    try
    {
        status = mUpdateManager.GetProduct(mSku).mInstaller.GetStatus();
    }
    catch (const std::out_of_range&)
    {
        UPDATE_LOG(app, error) << "No product " << mSku;
        // This and the other early returns leave the listener registered; the destructor's
        // Terminate removes it.
        return false;
    }
    if (status == um::kStatusUnknown || status == um::kStatusOsNotSupported || status == um::kStatusError)
    {
        UPDATE_LOG(app, error) << "Nothing to update for " << mSku << ": status " << um::ToString(status);
        return false;
    }
    if (!mUpdateManager.LaunchDownload(mSku, true))
        return false;
    ShowMessage("Downloading latest version...");

    setUsingNativeTitleBar(true);
    centreWithSize(getWidth(), getHeight());
    setVisible(true);
    // The second argument makes the window resize itself to fit the panel.
    setContentNonOwned(&mPanel, true);
    toFront(true);
    setAlwaysOnTop(true);
    startTimer(50);
    return true;
}

void UpdaterWindow::ShowMessage(const std::string& message)
{
    // Events can repeat the same text many times, so only a change is logged.
    if (message != mShownMessage)
        UPDATE_LOG(user, info) << "Message: " << message;
    mShownMessage = message;
    mPanel.SetMessage(message);
}

void UpdaterWindow::ShowInstallFailed()
{
    mFailed = true;
    // The failed installer has not come back yet: a manual install now would be refused, so
    // the offer waits for the hand-back (which notifies again).
    if (mUpdateManager.IsInstalling(mSku))
        return;
    ShowMessage("Install failed.");
    mPanel.ShowManualInstall(true);
}

void UpdaterWindow::timerCallback()
{
    mUpdateManager.ProcessState();
    mUpdateManager.ProcessCompletedInstallers();
    if (mUpdateManager.Count() > 0)
    {
        const um::ProductModel& product = mUpdateManager.Product(0);
        switch (product.mInstaller.GetStatus())
        {
            case um::kStatusDownloadInProgress:
                mPanel.SetProgress(product.mDownloader->GetProgress());
                break;
            case um::kStatusDownloadFailed:
            case um::kStatusError:
                if (mInstallLaunched)
                    ShowInstallFailed();
                else
                {
                    mFailed = true;
                    mCloseRequested = true;
                }
                break;
            case um::kStatusInstallInProgress:
                // A negative progress is not passed on, and the bar keeps its last value.
                if (product.mInstaller.GetProgress() >= 0)
                    mPanel.SetProgress(product.mInstaller.GetProgress());
                break;
            default:
                break;
        }
    }
    // Closing waits until the product reference above is no longer used. The flag is not reset, so
    // each further tick asks again until the timer stops.
    if (mCloseRequested)
        closeButtonPressed();
}

void UpdaterWindow::notify(const um::ProductChangedEvent&)
{
    if (mUpdateManager.Count() == 0)
        return;
    const um::ProductModel& product = mUpdateManager.Product(0);
    const int status = product.mInstaller.GetStatus();
    switch (status)
    {
        case um::kStatusUpdateNeeded:
        case um::kStatusDownloadInProgress:
            ShowMessage("Downloading latest version...");
            mPanel.SetProgress(product.mDownloader->GetProgress());
            break;
        case um::kStatusDownloadFailed:
        case um::kStatusError:
            mPanel.SetProgress(0);
            if (mInstallLaunched)
                ShowInstallFailed();
            else
            {
                mFailed = true;
                ShowMessage("Update failed.");
                // Only a request: the next timer tick does the closing.
                mCloseRequested = true;
            }
            break;
        case um::kStatusInstallerAvailable:
            if (!mInstallLaunched)
            {
                // Set before the launch, so that a notification raised during LaunchInstall can't
                // start a second install.
                mInstallLaunched = true;
                mUpdateManager.LaunchInstall(mSku, true);
                ShowMessage("Install in progress...");
                // UpdaterLookAndFeel draws a negative value as an empty bar.
                mPanel.SetProgress(-1);
            }
            break;
        case um::kStatusInstallInProgress:
            ShowMessage("Install in progress...");
            if (product.mInstaller.GetProgress() >= 0)
                mPanel.SetProgress(product.mInstaller.GetProgress());
            break;
        case um::kStatusInstallComplete:
            mUpdateManager.CancelDownload(mSku);
            // This also makes GetExitStatus return success when an earlier attempt had set
            // mFailed, as when a manual install completes after a failed one.
            mShouldRelaunch = true;
            mCloseRequested = true;
            closeButtonPressed();
            break;
        default:
            std::printf("Update status not handled: %d", status);
            std::fflush(stdout);
            break;
    }
}

void UpdaterWindow::LaunchManualInstall()
{
    mUpdateManager.Update(mSku);
    // Once the install has been launched, other windows may come in front; if the launch is
    // refused, this one stays on top with its buttons unchanged.
    if (mUpdateManager.LaunchInstall(mSku, false))
        setAlwaysOnTop(false);
}
}  // namespace Updater
