// Xlib lives in its own file: its macros clash with JUCE's names.
#include "TestSupport.h"

#include <X11/Xlib.h>

#include <cstdio>

namespace
{
int NonFatalXError(Display*, XErrorEvent* event)
{
    std::fprintf(stderr, "X error ignored: code %d request %d\n", event->error_code, event->request_code);
    return 0;
}
}  // namespace

namespace tavrin::test
{
void InstallNonFatalXErrorHandler()
{
    XSetErrorHandler(NonFatalXError);
}
}  // namespace tavrin::test

#include <X11/Xutil.h>

namespace tavrin::test
{
long ReadX11WindowPixel(unsigned long window, int x, int y)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return -1;
    long result = -1;
    if (XImage* image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap))
    {
        result = static_cast<long>(XGetPixel(image, 0, 0) & 0xFFFFFF);
        XDestroyImage(image);
    }
    XCloseDisplay(display);
    return result;
}
}  // namespace tavrin::test

#include <X11/extensions/XTest.h>

namespace tavrin::test
{
std::vector<unsigned long> ReadX11WindowImage(unsigned long window, int w, int h)
{
    std::vector<unsigned long> pixels;
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return pixels;
    if (XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h),
                                  AllPlanes, ZPixmap))
    {
        pixels.reserve(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                pixels.push_back(XGetPixel(image, x, y) & 0xFFFFFF);
        XDestroyImage(image);
    }
    XCloseDisplay(display);
    return pixels;
}

bool MoveX11Pointer(int x, int y)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    bool moved = false;
    if (XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor))
    {
        moved = XTestFakeMotionEvent(display, DefaultScreen(display), x, y, CurrentTime) != 0;
        XSync(display, False);
    }
    XCloseDisplay(display);
    return moved;
}
}  // namespace tavrin::test

namespace tavrin::test
{
bool PressX11Button(unsigned button, bool down)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    bool sent = false;
    if (XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor))
    {
        sent = XTestFakeButtonEvent(display, button, down ? True : False, CurrentTime) != 0;
        XSync(display, False);
    }
    XCloseDisplay(display);
    return sent;
}
}  // namespace tavrin::test
