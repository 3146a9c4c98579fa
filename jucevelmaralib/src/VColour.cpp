/*
 * Keeps the named colours in one table that the constructor fills with defaults, SetColour
 * modifies and GetColour reads. No method adds a name later, so a misspelt name shows up as an
 * exception on writing and as red on reading. The two static parsers turn layout text into a
 * colour without touching the table.
 */
#include "VColour.h"
#include "Exception.h"
#include "Log.h"

#include <stdexcept>

namespace Velmara::JuceVelmaraLib
{
VColour::VColour()
{
    // Single numbers are ARGB with alpha in the top byte, so sSmartComponentHover is fully
    // transparent and sWindowTitleBg has an alpha of 1 out of 255.
    mColours = {
        {sComboBoxText, juce::Colour(0xFFFFFFFF)},
        {sComboBoxBg, juce::Colour(0xFF050505)},
        {sPopupMenuBg, juce::Colour(0xFF2A2F39)},
        {sLabelPassive, juce::Colour(0xFF7AACDE)},
        {sLabelActiveBlue, juce::Colour(0xFFBFDFFF)},
        {sLabelActiveOrange, juce::Colour(0xFFFF9900)},
        {sBackgroundDarkBlue, juce::Colour(0xFF0F1D2A)},
        {sRavolt2DarkGrey, juce::Colour(26, 26, 26)},
        {sRavolt2Grey, juce::Colour(0xFFD1D1D1)},
        {sRavolt2Blue, juce::Colour(0xFF008FF7)},
        {sSmartComponentDefaultText, juce::Colour(0xFF000000)},
        {sSmartComponentHover, juce::Colour(0x00FFFFFF)},
        {sWindowBg, juce::Colours::grey.withAlpha(0.9f)},
        {sWindowTitleText, juce::Colour(0xFF000000)},
        {sWindowTitleTextInactive, juce::Colour(0xFF000000)},
        {sWindowTitleBg, juce::Colour(0x01005700)},
    };
}

juce::Colour VColour::GetColour(std::string const& name) const
{
    auto it = mColours.find(name);
    if (it == mColours.end())
    {
        VLOG_ERROR("gui", "Colour ", name, " not found.");
        return juce::Colours::red;
    }
    return it->second;
}

void VColour::SetColour(std::string const& name, juce::Colour const& colour)
{
    auto it = mColours.find(name);
    if (it == mColours.end())
        THROW_CEXCEPTION("Colour " + name + " not defined.");
    it->second = colour;
}

juce::Colour VColour::GetColorFromText(std::string const& text)
{
    // White doubles as the not-found answer, so a white result is ambiguous and the text itself is
    // compared next.
    const juce::Colour named = juce::Colours::findColourForName(juce::String(text), juce::Colours::white);
    if (named != juce::Colours::white)
        return named;
    if (text == "white")
        return juce::Colours::white;
    // std::stoull skips blanks and a "0x" prefix and stops at the first non-hexadecimal digit.
    const unsigned long long value = std::stoull(text, nullptr, 16);
    // Only the low 32 bits are kept. Alpha has to be written out: "FF9900" becomes 0x00FF9900,
    // which is fully transparent.
    return juce::Colour(static_cast<juce::uint32>(value & 0xFFFFFFFFull));
}

juce::Colour VColour::GetColorFromAttribute(XmlAttribute const* attribute)
{
    if (!attribute)
        THROW_CEXCEPTION("Attribute color empty - should be tested before calling function");
    return GetColorFromText(std::string(attribute->value(), attribute->value_size()));
}
}  // namespace Velmara::JuceVelmaraLib
