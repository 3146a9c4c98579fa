/*
 * Resolves a font name in a fixed order: the typefaces found at construction, then the cache
 * mFonts, then a file read by LoadFont. Only GetFont fills the cache, so a direct call of LoadFont
 * reads the file each time.
 */
#include "VFont.h"
#include "Exception.h"
#include "Log.h"
#include "Resources.h"

#include <fstream>
#include <iterator>
#include <vector>

namespace Velmara::JuceVelmaraLib
{
// The list is taken once, so a typeface installed later is not seen by this instance.
VFont::VFont() : mInstalled(juce::Font::findAllTypefaceNames()) {}

juce::Font VFont::GetFont(std::string const& name)
{
    if (mInstalled.contains(juce::String(name), false))
    {
        juce::Font font;
        font.setTypefaceName(juce::String(name));
        return font;
    }
    VLOG_INFO("gui", "Font ", name, " not available on the system");
    auto it = mFonts.find(name);
    if (it != mFonts.end())
        return it->second;
    juce::Font font = LoadFont(name);
    // Reached only after a successful load; a name that throws is not cached and is tried again on
    // the next call.
    mFonts.emplace(name, font);
    return font;
}

juce::Font VFont::LoadFont(std::string const& name)
{
    // The name comes from the layout: it must stay inside the resource folders.
    if (!Resources::IsPlainRelativePath(name))
        THROW_CEXCEPTION("Font " + name + " refused: not a relative name inside folder fonts/");
    std::string path;
    if (!CSingleton<Resources>::getInstance()->GetAbsolutePath("fonts/" + name, path))
        THROW_CEXCEPTION("Font " + name + " not existing on folder fonts/");
    std::ifstream in(path, std::ios::binary);
    if (!in)
        THROW_CEXCEPTION("Failed to open file " + path);
    const std::vector<char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Counts files read, including one whose data then yields no typeface.
    ++mLoadCount;
    juce::Typeface::Ptr typeface = juce::Typeface::createSystemTypefaceFor(data.data(), data.size());
    if (!typeface)
        THROW_CEXCEPTION("Font " + name + " could not be read from " + path);
    return juce::Font(typeface);
}
}  // namespace Velmara::JuceVelmaraLib
