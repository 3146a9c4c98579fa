#pragma once
// Component tests without a window: synthetic mouse events, offscreen painting, pixel probes
// and PNG artefacts under the build tree. Header-only: the including test links JUCE.

#include <juce_gui_basics/juce_gui_basics.h>

#include <filesystem>
#include <string>

namespace tavrin::test
{
// A mouse event on `component` at `position` (component coordinates), from the main mouse source.
inline juce::MouseEvent MouseEventAt(juce::Component& component, juce::Point<float> position = {1.f, 1.f},
                                     juce::ModifierKeys modifiers = juce::ModifierKeys::leftButtonModifier,
                                     bool dragged = false)
{
    const juce::Time now = juce::Time::getCurrentTime();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), position, modifiers,
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                            juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                            juce::MouseInputSource::defaultTiltY, &component, &component, now, position, now, 1,
                            dragged);
}

// The component and its children painted into a new ARGB image of its size.
inline juce::Image PaintOffscreen(juce::Component& component)
{
    juce::Image image(juce::Image::ARGB, std::max(1, component.getWidth()), std::max(1, component.getHeight()), true);
    {
        juce::Graphics g(image);
        component.paintEntireComponent(g, true);
    }
    return image;
}

inline juce::uint32 PixelAt(const juce::Image& image, int x, int y)
{
    return image.getPixelAt(x, y).getARGB();
}

// Whether some pixel of `area` has an alpha above `minimumAlpha`.
inline bool AnyOpaquePixel(const juce::Image& image, juce::Rectangle<int> area, juce::uint8 minimumAlpha = 0x40)
{
    area = area.getIntersection(image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt(x, y).getAlpha() > minimumAlpha)
                return true;
    return false;
}

// Writes `image` as "<build tree>/artefacts/<name>.png" and returns the path ("" on failure).
// TAVRIN_BINARY_DIR is defined for every test target.
inline std::string SavePngArtefact(const juce::Image& image, const std::string& name)
{
    const std::filesystem::path folder = std::filesystem::path(TAVRIN_BINARY_DIR) / "artefacts";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    const std::filesystem::path path = folder / (name + ".png");
    juce::File file(juce::String(path.string()));
    file.deleteFile();
    juce::FileOutputStream out(file);
    if (!out.openedOk() || !juce::PNGImageFormat().writeImageToStream(image, out))
        return std::string();
    return path.string();
}

// A PNG file of w x h filled with `colour` at `path` (folders created).
inline bool WriteSolidPng(const std::filesystem::path& path, int w, int h, juce::Colour colour)
{
    juce::Image image(juce::Image::ARGB, w, h, true);
    image.clear(image.getBounds(), colour);
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    juce::File file(juce::String(path.string()));
    file.deleteFile();
    juce::FileOutputStream out(file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream(image, out);
}
}  // namespace tavrin::test
