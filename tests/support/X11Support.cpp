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
