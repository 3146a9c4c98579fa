#pragma once
// The process-wide cache of the editor's bitmaps, with skin substitution.

#include "Singleton.h"

#include <juce_graphics/juce_graphics.h>

#include <map>
#include <string>
#include <utility>

namespace Velmara::JuceVelmaraLib::DeclarativeUI
{
// Token of image paths replaced by the current skin name.
extern const char* const kSkinMacro;  // "__SKIN__"

enum class PredefinedImgId : int
{
    kCrossBtnPressed = 0,
    kCrossBtnHover = 1,
    kCrossBtnInactive = 2
};

class VelmaraImageManager : public CSingleton<VelmaraImageManager>
{
public:
    ~VelmaraImageManager() override = default;

    // The image at `path` (relative to the resource folders) with kSkinMacro replaced by `skin`
    // when `skin` is not empty; decoded once per resolved path, a null image when missing.
    juce::Image GetImage(std::string const& path, std::string const& skin);

    // One of the predefined images; a null image (and an error line) for an unknown id.
    juce::Image GetImage(PredefinedImgId id);

    // Finds and decodes an image file; a null image when it is missing, unreadable or its name
    // would leave the resource folders (absolute or with "..").
    static juce::Image LoadImage(std::string const& path);

    // The image of `pathAndImage.first` for `skin`, scaled to the size of `pathAndImage.second`.
    static juce::Image ReloadImageFromSkin(std::pair<std::string, juce::Image> pathAndImage,
                                           std::string const& skin);

    // True when every pixel has alpha 0 (also for an empty image); remembered for cached images.
    static bool IsImageTransparent(juce::Image const& image);

    // Number of image files decoded by this manager.
    int GetLoadCount() const { return mLoadCount; }

private:
    friend class CSingleton<VelmaraImageManager>;
    VelmaraImageManager();
    void CreateMapPredefinedImgString();
    static bool ScanTransparent(juce::Image const& image);

    std::map<std::string, juce::Image> mImages;
    std::map<PredefinedImgId, std::string> mPredefined;
    std::map<const juce::ImagePixelData*, bool> mTransparency;  // only for images held in mImages
    int mLoadCount = 0;
};
}  // namespace Velmara::JuceVelmaraLib::DeclarativeUI
