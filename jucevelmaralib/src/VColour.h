#pragma once
// The process-wide registry of the editor's named colours.

#include "Singleton.h"
#include "XmlTools.h"

#include <juce_graphics/juce_graphics.h>

#include <map>
#include <string>

namespace Velmara::JuceVelmaraLib
{
class VColour : public CSingleton<VColour>
{
public:
    static constexpr const char* sComboBoxText = "combobox-text";
    static constexpr const char* sComboBoxBg = "combobox-bg";
    static constexpr const char* sPopupMenuBg = "popupmenu-bg";
    static constexpr const char* sLabelPassive = "label-passive";
    static constexpr const char* sLabelActiveBlue = "label-active-blue";
    static constexpr const char* sLabelActiveOrange = "label-active-orange";
    static constexpr const char* sBackgroundDarkBlue = "bg-darkblue";
    static constexpr const char* sRavolt2DarkGrey = "ravolt-darkgrey";
    static constexpr const char* sRavolt2Grey = "ravolt-grey";
    static constexpr const char* sRavolt2Blue = "ravolt-blue";
    static constexpr const char* sSmartComponentDefaultText = "sc-default-text";
    static constexpr const char* sSmartComponentHover = "sc-hover";
    static constexpr const char* sWindowBg = "window-bg";
    static constexpr const char* sWindowTitleText = "window-title-text";
    static constexpr const char* sWindowTitleTextInactive = "window-title-text-inactive";
    static constexpr const char* sWindowTitleBg = "window-title-bg";

    // Element of the "lookandfeel" section that sets a named colour.
    static constexpr const char* sTagNode_Colour = "colour";

    ~VColour() override = default;

    // The named colour; an unknown name logs an error in "gui" and gives red.
    juce::Colour GetColour(std::string const& name) const;

    // Replaces a named colour; throws CException for a name outside the registry.
    void SetColour(std::string const& name, juce::Colour const& colour);

    // A layout colour: a JUCE colour name (any case), "white", or hexadecimal ARGB.
    // Throws CException for a null attribute and std::invalid_argument for text without a number.
    static juce::Colour GetColorFromAttribute(XmlAttribute const* attribute);

    // The same for a text.
    static juce::Colour GetColorFromText(std::string const& text);

private:
    friend class CSingleton<VColour>;
    VColour();

    std::map<std::string, juce::Colour> mColours;
};
}  // namespace Velmara::JuceVelmaraLib
