/*
 * Fills a layout's text children, found by the panel's own name plus a suffix, with constants
 * compiled into the build. The texts go in once the children are loaded; the build text is kept
 * from construction and written again when the visibility changes.
 */
#include "DeclarativeUI/AboutPanel.h"

#include "ExceptionGuard.h"
#include "TavrinBuildInfo.h"
#include "TavrinVersion.h"

namespace Velmara::JuceVelmaraLib
{
AboutPanel::AboutPanel(std::string const& title) : VTopLevelComponent(title, false), mBuildText(BuildText()) {}

std::string AboutPanel::VersionText() { return TAVRIN_VERSION_STRING; }
std::string AboutPanel::BuildText() { return TAVRIN_BUILD_REVISION; }
// Pointer size of the compiled module in bits: 8-byte pointers give "64", 4-byte ones "32".
std::string AboutPanel::BuildArchText() { return std::to_string(sizeof(void*) * 8); }
std::string AboutPanel::BuildTimeText() { return TAVRIN_BUILD_TIME; }

void AboutPanel::SetChildText(const char* suffix, std::string const& text)
{
    // A layout may leave this child out; its text is then skipped.
    if (DeclarativeUI::SmartComponent* child = GetChild(GetNameString() + suffix, true))
    {
        child->mText = text;
        child->repaint();
    }
}

void AboutPanel::UpdateAfterChildrenLoading()
{
    VTopLevelComponent::UpdateAfterChildrenLoading();
    SetChildText(sSuffix_Version, VersionText());
    SetChildText(sSuffix_Build, mBuildText);
    SetChildText(sSuffix_BuildArch, BuildArchText());
    SetChildText(sSuffix_BuildTime, BuildTimeText());
}

void AboutPanel::visibilityChanged()
{
    RunLoggingExceptions("gui", "AboutPanel visibilityChanged", [this] {
        // The visibility can change before the layout has loaded any children, and then there is
        // nothing to write to.
        if (!GetChildren().empty())
            SetChildText(sSuffix_Build, mBuildText);
    });
}

void AboutPanel::onSmartComponentClicked(DeclarativeUI::SmartComponent*, juce::MouseEvent const&)
{
    Close(std::string());
}
}  // namespace Velmara::JuceVelmaraLib
