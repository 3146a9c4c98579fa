// Xlib lives in its own file: its macros clash with JUCE's names.
#include "TestSupport.h"

#include <X11/Xlib.h>

#include <cstdio>

namespace
{
// Returning lets the program carry on, whereas Xlib's default handler ends the process. Xlib
// ignores the returned value.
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
    // Xlib keeps one handler per process, so this also covers the connections that the functions
    // below open for themselves.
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
    // Stays -1 when XGetImage returns null, as for a bad window or a point outside it. Such an X
    // error only gets that far with the non-fatal handler installed.
    long result = -1;
    if (XImage* image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap))
    {
        // The mask drops any bits above the 24 colour bits, so a pixel that was read is never
        // negative and cannot be mistaken for -1.
        result = static_cast<long>(XGetPixel(image, 0, 0) & 0xFFFFFF);
        XDestroyImage(image);
    }
    XCloseDisplay(display);
    return result;
}
}  // namespace tavrin::test

#include <X11/extensions/XTest.h>

#include <functional>

namespace
{
// Runs `fake` on a connection of its own when the display has the XTest extension, then
// flushes it; false without a display, the extension or a fake event sent.
bool WithXTest(const std::function<bool(Display*)>& fake)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    bool sent = false;
    if (XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor))
    {
        sent = fake(display);
        // Waits until the server has processed the events, so they are not still queued when the
        // connection closes and the caller goes on.
        XSync(display, False);
    }
    XCloseDisplay(display);
    return sent;
}
}  // namespace

namespace tavrin::test
{
std::vector<unsigned long> ReadX11WindowImage(unsigned long window, int w, int h)
{
    std::vector<unsigned long> pixels;
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return pixels;
    // The whole rectangle comes from one request, so it must lie inside the window; otherwise no
    // image is returned and the vector stays empty.
    if (XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h),
                                  AllPlanes, ZPixmap))
    {
        pixels.reserve(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
        // Row by row is the order WriteRgbPng expects, so the result can be handed to it directly.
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
    return WithXTest([&](Display* display) {
        // The last argument is a delay in milliseconds; CurrentTime is 0, so the event is sent at
        // once.
        return XTestFakeMotionEvent(display, DefaultScreen(display), x, y, CurrentTime) != 0;
    });
}
}  // namespace tavrin::test

namespace tavrin::test
{
bool PressX11Button(unsigned button, bool down)
{
    return WithXTest([&](Display* display) {
        return XTestFakeButtonEvent(display, button, down ? True : False, CurrentTime) != 0;
    });
}
}  // namespace tavrin::test

namespace tavrin::test
{
bool PressX11Key(unsigned long keysym, bool down)
{
    return WithXTest([&](Display* display) {
        // Code 0 means no key carries this keysym, and nothing is sent. Shift is not added here,
        // so the caller presses any modifier itself.
        const KeyCode code = XKeysymToKeycode(display, static_cast<KeySym>(keysym));
        return code != 0 && XTestFakeKeyEvent(display, code, down ? True : False, CurrentTime) != 0;
    });
}

bool TypeX11Char(char c)
{
    return WithXTest([&](Display* display) {
        // Printable ASCII characters are their own keysyms.
        const KeySym keysym = static_cast<KeySym>(static_cast<unsigned char>(c));
        const KeyCode code = XKeysymToKeycode(display, keysym);
        if (code == 0)
            return false;
        int perCode = 0;
        KeySym* map = XGetKeyboardMapping(display, code, 1, &perCode);
        // Entry 0 is the plain keysym and entry 1 the shifted one. For 'A' on a key mapped to a, A
        // the second matches and Shift is needed; for 'a' the first matches and it is not.
        const bool shifted = map != nullptr && perCode > 1 && map[0] != keysym && map[1] == keysym;
        if (map != nullptr)
            XFree(map);
        const KeyCode shift = XKeysymToKeycode(display, 0xffe1);  // Shift_L
        bool sent = true;
        if (shifted)
            sent = XTestFakeKeyEvent(display, shift, True, CurrentTime) != 0;
        sent = sent && XTestFakeKeyEvent(display, code, True, CurrentTime) != 0;
        sent = sent && XTestFakeKeyEvent(display, code, False, CurrentTime) != 0;
        // The release comes before "&& sent" so that it runs even after a failed event; otherwise
        // Shift could stay held down for later input.
        if (shifted)
            sent = XTestFakeKeyEvent(display, shift, False, CurrentTime) != 0 && sent;
        return sent;
    });
}

unsigned long X11RootWindow()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return 0;
    // The root window belongs to the server, so its id stays usable after this connection closes.
    unsigned long const root = DefaultRootWindow(display);
    XCloseDisplay(display);
    return root;
}
}  // namespace tavrin::test
