/*
 * Creates and maps a window on its own X connection, then reads back its children and pixels
 * through that connection. Without a display both members stay zero, and the later calls answer an
 * empty list or -1.
 */
#include "X11ParentWindow.h"

#include "TestSupport.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace tavrin::test::host
{
namespace
{
Display* D(void* display) { return static_cast<Display*>(display); }
}  // namespace

X11ParentWindow::X11ParentWindow(int width, int height, unsigned long rgb, int x, int y)
{
    // Has to precede any request: Xlib's default error handler ends the process.
    tavrin::test::InstallNonFatalXErrorHandler();
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return;
    mDisplay = display;
    const int screen = DefaultScreen(display);
    mWindow = XCreateSimpleWindow(display, RootWindow(display, screen), x, y, static_cast<unsigned>(width),
                                  static_cast<unsigned>(height), 0, 0, rgb);
    XMapWindow(display, mWindow);
    // Waits until the server has handled the create and map requests, so another connection can
    // already use the window id.
    XSync(display, False);
}

X11ParentWindow::~X11ParentWindow()
{
    if (!mDisplay)
        return;
    if (mWindow)
        XDestroyWindow(D(mDisplay), mWindow);
    XCloseDisplay(D(mDisplay));
}

std::vector<X11ParentWindow::Child> X11ParentWindow::children() const
{
    std::vector<Child> result;
    if (!mDisplay)
        return result;
    XSync(D(mDisplay), False);
    Window root = 0, parent = 0;
    Window* kids = nullptr;
    unsigned count = 0;
    if (!XQueryTree(D(mDisplay), mWindow, &root, &parent, &kids, &count))
        return result;
    for (unsigned i = 0; i < count; ++i)
    {
        XWindowAttributes attributes{};
        // A child may be destroyed after the query; its attributes then fail and it is left out.
        if (XGetWindowAttributes(D(mDisplay), kids[i], &attributes))
            result.push_back({kids[i], attributes.map_state == IsViewable, attributes.width, attributes.height});
    }
    // The caller frees this list, which is null when there are no children.
    if (kids)
        XFree(kids);
    return result;
}

long X11ParentWindow::pixel(int x, int y) const
{
    if (!mDisplay)
        return -1;
    XSync(D(mDisplay), False);
    long result = -1;
    if (XImage* image = XGetImage(D(mDisplay), mWindow, x, y, 1, 1, AllPlanes, ZPixmap))
    {
        // Drops bits above the 24 colour bits: 0xFF102030 becomes 0x102030. The result is never
        // negative, so -1 stays free for failure.
        result = static_cast<long>(XGetPixel(image, 0, 0) & 0xFFFFFF);
        XDestroyImage(image);
    }
    return result;
}
}  // namespace tavrin::test::host
