#pragma once
// The process-wide font registry: installed typefaces, or font files of the resource folder "fonts".

#include "Singleton.h"

#include <juce_graphics/juce_graphics.h>

#include <map>
#include <string>

namespace Velmara::JuceVelmaraLib
{
class VFont : public CSingleton<VFont>
{
public:
    ~VFont() override = default;

    // An installed typeface of that exact name, else the font file "fonts/<name>" (loaded once).
    // Throws CException when neither exists or the name is not a plain relative file name.
    juce::Font GetFont(std::string const& name);

    // Reads "fonts/<name>" from the resource folders into a font; throws CException on failure.
    juce::Font LoadFont(std::string const& name);

    // Number of font files read so far.
    int GetLoadCount() const { return mLoadCount; }

private:
    friend class CSingleton<VFont>;
    VFont();

    std::map<std::string, juce::Font> mFonts;
    juce::StringArray mInstalled;
    int mLoadCount = 0;
};
}  // namespace Velmara::JuceVelmaraLib
