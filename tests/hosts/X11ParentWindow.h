#pragma once
// A real top-level X11 window for a plug-in editor to embed into, on a connection of its own.
// Xlib stays in the .cpp: its macros clash with JUCE's and the SDK's names.

#include <string>
#include <vector>

namespace tavrin::test::host
{
class X11ParentWindow
{
public:
    // Opens the display of $DISPLAY and maps a width x height window filled with rgb at x, y
    // (windows read back must not overlap). Makes X errors non-fatal first. ok() is false when
    // there is no display.
    X11ParentWindow(int width, int height, unsigned long rgb, int x = 0, int y = 0);
    ~X11ParentWindow();
    X11ParentWindow(const X11ParentWindow&) = delete;
    X11ParentWindow& operator=(const X11ParentWindow&) = delete;

    bool ok() const { return mWindow != 0; }
    unsigned long id() const { return mWindow; }
    // The window id as the handle IPlugView::attached expects for "X11EmbedWindowID".
    void* handle() const { return reinterpret_cast<void*>(mWindow); }

    struct Child
    {
        unsigned long id;
        bool viewable; // mapped, and every ancestor up to this window mapped
        int width;
        int height;
    };
    // Direct children of the window, as the X server sees them now.
    std::vector<Child> children() const;
    // One pixel of the window as 0xRRGGBB (what is drawn there, children included), -1 on failure.
    long pixel(int x, int y) const;

private:
    void* mDisplay = nullptr;
    unsigned long mWindow = 0;
};
}  // namespace tavrin::test::host
