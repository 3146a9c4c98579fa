/*
 * Loads bitmaps on first request, keeps them by path after skin substitution, and remembers which
 * of them are fully transparent. Both GetImage overloads and ReloadImageFromSkin go through the
 * same cache, and LoadImage does the path check, the folder search and the decoding on a miss. A
 * failed load is cached as a null image, so it isn't tried again. No lock guards the maps, so
 * calls must not overlap between threads.
 */
#include "VelmaraImageManager.h"
#include "Log.h"
#include "Resources.h"
#include "StringUtils.h"

#include <unistd.h>

#include <exception>

namespace Velmara::JuceVelmaraLib::DeclarativeUI
{
const char* const kSkinMacro = "__SKIN__";

VelmaraImageManager::VelmaraImageManager()
{
    CreateMapPredefinedImgString();
}

// Stores paths only; decoding waits until GetImage is asked for the id.
void VelmaraImageManager::CreateMapPredefinedImgString()
{
    mPredefined[PredefinedImgId::kCrossBtnPressed] = "bitmap/predefined/CrossBtn_Pressed.png";
    mPredefined[PredefinedImgId::kCrossBtnHover] = "bitmap/predefined/CrossBtn_Hover.png";
    mPredefined[PredefinedImgId::kCrossBtnInactive] = "bitmap/predefined/CrossBtn_Inactive.png";
}

juce::Image VelmaraImageManager::GetImage(std::string const& path, std::string const& skin)
{
    // For skin "dark", "bitmap/__SKIN__/a.png" becomes "bitmap/dark/a.png", so each skin has its
    // own entry. With an empty skin the token stays in the key.
    const std::string key = skin.empty() ? path : stlutils::replace_all(path, kSkinMacro, skin);
    auto it = mImages.find(key);
    if (it != mImages.end())
        return it->second;
    // The null placeholder goes in before loading, so an exception leaves it behind as the
    // remembered result.
    it = mImages.emplace(key, juce::Image()).first;
    try
    {
        ++mLoadCount;
        it->second = LoadImage(key);
    }
    catch (const std::exception&)
    {
        VLOG_ERROR("gui", "VelmaraImageManager:", __LINE__, " [ GetImage ] ", "image was not found : ", key, "(",
                   path, ")");
        return juce::Image();
    }
    // A juce::Image is a shared handle: drawing into the returned image would also change the
    // cached one.
    return it->second;
}

juce::Image VelmaraImageManager::GetImage(PredefinedImgId id)
{
    auto it = mPredefined.find(id);
    if (it == mPredefined.end())
    {
        VLOG_ERROR("gui", "VelmaraImageManager:", __LINE__, " [ GetImage ] ", "Predefined image path not found : ",
                   static_cast<int>(id));
        return juce::Image();
    }
    return GetImage(it->second, std::string());
}

juce::Image VelmaraImageManager::LoadImage(std::string const& path)
{
    // Image names come from the layout: they must stay inside the resource folders.
    if (!Resources::IsPlainRelativePath(path))
    {
        VLOG_ERROR("gui", "VelmaraImageManager:", __LINE__, " [ LoadImage ] ",
                   "image path refused (absolute or with ..) : ", path);
        return juce::Image();
    }
    std::string found;
    if (!CSingleton<Resources>::getInstance()->GetAbsolutePath(path, found))
        return juce::Image();
    // juce::File expects an absolute path, so a relative result is resolved against the working
    // directory.
    if (found.empty() || found[0] != '/')
    {
        char cwd[4096];
        if (getcwd(cwd, sizeof cwd) != nullptr)
            found = std::string(cwd) + "/" + found;
    }
    return juce::ImageFileFormat::loadFrom(juce::File(juce::String(found)));
}

juce::Image VelmaraImageManager::ReloadImageFromSkin(std::pair<std::string, juce::Image> pathAndImage,
                                                     std::string const& skin)
{
    const juce::Image& current = pathAndImage.second;
    // With no path there is nothing to reload: the current image is kept for a named skin and
    // dropped for an empty one.
    if (pathAndImage.first.empty())
        return skin.empty() ? juce::Image() : current;
    // -1 marks a missing current image, in which case the new one keeps its natural size.
    const int w = current.isNull() ? -1 : current.getWidth();
    const int h = current.isNull() ? -1 : current.getHeight();
    juce::Image image = getInstance()->GetImage(pathAndImage.first, skin);
    if (w == -1 || h == -1 || image.isNull())
        return image;
    // Scaling to a different size makes new pixel data outside the cache, so IsImageTransparent
    // scans such a copy on every call.
    return image.rescaled(w, h, juce::Graphics::mediumResamplingQuality);
}

bool VelmaraImageManager::ScanTransparent(juce::Image const& image)
{
    if (!image.isValid())
        return true;
    // Without an alpha channel every pixel is opaque, so no scan is needed.
    if (!image.hasAlphaChannel())
        return false;
    const juce::Image::BitmapData data(image, juce::Image::BitmapData::readOnly);
    for (int x = 0; x < data.width; ++x)
        for (int y = 0; y < data.height; ++y)
            if (data.getPixelColour(x, y).getAlpha() != 0)
                return false;
    return true;
}

bool VelmaraImageManager::IsImageTransparent(juce::Image const& image)
{
    VelmaraImageManager* manager = peekInstance();
    const juce::ImagePixelData* pixels = image.getPixelData();
    if (!manager || !pixels)
        return ScanTransparent(image);
    // The key is the address of the pixel data, so a remembered answer doesn't follow later
    // changes to the pixels.
    auto known = manager->mTransparency.find(pixels);
    if (known != manager->mTransparency.end())
        return known->second;
    const bool transparent = ScanTransparent(image);
    // Remember it only for images the cache holds, so the pixel data outlives the entry.
    for (const auto& entry : manager->mImages)
        if (entry.second.getPixelData() == pixels)
        {
            manager->mTransparency.emplace(pixels, transparent);
            break;
        }
    return transparent;
}
}  // namespace Velmara::JuceVelmaraLib::DeclarativeUI
