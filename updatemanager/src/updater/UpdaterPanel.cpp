/*
 * Lays out the window's content and passes button clicks to the two callbacks given at
 * construction. The panel shows either the progress bar or the two buttons, as switched by
 * ShowManualInstall.
 */
#include "updater/UpdaterPanel.h"

namespace Updater
{
UpdaterPanel::UpdaterPanel(const juce::String& name, std::function<void()> onLaunchInstaller,
                           std::function<void()> onQuit)
    : juce::Component(name),
      mMessageLabel("message", ""),
      mProgressBar(mProgress),
      mLaunchInstallerButton("Launch Installer"),
      mQuitButton("Quit"),
      mOnLaunchInstaller(std::move(onLaunchInstaller)),
      mOnQuit(std::move(onQuit))
{
    mMessageLabel.setJustificationType(juce::Justification::centred);
    addAndMakeVisible(mMessageLabel);
    addAndMakeVisible(mProgressBar);
    // Unlike addAndMakeVisible, this leaves the buttons hidden until ShowManualInstall(true).
    addChildComponent(mLaunchInstallerButton);
    addChildComponent(mQuitButton);
    mLaunchInstallerButton.addListener(this);
    mQuitButton.addListener(this);
}

UpdaterPanel::~UpdaterPanel()
{
    mLaunchInstallerButton.removeListener(this);
    mQuitButton.removeListener(this);
}

void UpdaterPanel::SetMessage(const std::string& message)
{
    mMessageLabel.setText(juce::String(message), juce::sendNotificationAsync);
}

void UpdaterPanel::ShowManualInstall(bool show)
{
    mProgressBar.setVisible(!show);
    mLaunchInstallerButton.setVisible(show);
    mQuitButton.setVisible(show);
}

void UpdaterPanel::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    mMessageLabel.setBounds(0, 0, w, h / 2);
    // At 300 by 100, d is 75 and b is 30, so the bar covers y 45 to 75. The buttons end at the
    // same y and start at x 20 and 170, centred on the quarter points.
    const int d = 3 * h / 4;
    const int b = std::min(h / 2, sProgressBarHeight);
    mProgressBar.setBounds(10, d - b, w - 20, b);
    mLaunchInstallerButton.setBounds(w / 4 - 55, d - 24, 110, 24);
    mQuitButton.setBounds(3 * w / 4 - 55, d - 24, 110, 24);
}

void UpdaterPanel::buttonClicked(juce::Button* button)
{
    // Calling an empty std::function throws, so each callback is tested first.
    if (button == &mLaunchInstallerButton && mOnLaunchInstaller)
        mOnLaunchInstaller();
    else if (button == &mQuitButton && mOnQuit)
        mOnQuit();
}
}  // namespace Updater
