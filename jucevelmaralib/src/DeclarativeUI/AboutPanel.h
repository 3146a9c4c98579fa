#pragma once
// "aboutpanel": the overlay that shows the plug-in's version and build. Its children
// "<title>_Version", "<title>_Build", "<title>_BuildArch" and "<title>_BuildTime" get the
// texts of this build; a click outside it closes it.

#include "widgets/VTopLevelComponent.h"

#include <string>

namespace Velmara::JuceVelmaraLib
{
class AboutPanel : public DeclarativeUI::VTopLevelComponent
{
public:
    static constexpr const char* sTagNode = "aboutpanel";
    static constexpr const char* sSuffix_Version = "_Version";
    static constexpr const char* sSuffix_Build = "_Build";
    static constexpr const char* sSuffix_BuildArch = "_BuildArch";
    static constexpr const char* sSuffix_BuildTime = "_BuildTime";

    explicit AboutPanel(std::string const& title);

    // The overlay's placement, then the four texts into the children that exist.
    void UpdateAfterChildrenLoading() override;
    // The build text again into "<title>_Build".
    void visibilityChanged() override;
    // A click on the transparent panel closes the about panel.
    void onSmartComponentClicked(DeclarativeUI::SmartComponent* source, juce::MouseEvent const& event) override;

    // The texts of this build: version "1.0.1.9", source revision, bitness "64", build time
    // "YYYYMMDD-HHhMMmSS_<build number>".
    static std::string VersionText();
    static std::string BuildText();
    static std::string BuildArchText();
    static std::string BuildTimeText();

private:
    void SetChildText(const char* suffix, std::string const& text);

    std::string mBuildText;
};
}  // namespace Velmara::JuceVelmaraLib
