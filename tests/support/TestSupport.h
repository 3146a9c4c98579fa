#pragma once
// Helpers shared by the tests of every folder.

#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace tavrin::test
{
// A fresh empty folder under the system temporary folder, removed with the object.
class TempDir
{
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return mPath; }
    std::string str() const { return mPath.string(); }

private:
    std::filesystem::path mPath;
};

void WriteFile(const std::filesystem::path& path, const std::string& content);
std::string ReadFile(const std::filesystem::path& path);

// Polls `condition` until it holds or `timeout` passes; true when it held.
bool WaitFor(const std::function<bool()>& condition,
             std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Makes X errors (which a bare Xvfb raises for some window-manager calls) non-fatal.
// Does nothing when no display is open yet; JUCE opens libX11 itself, which shares the handler.
void InstallNonFatalXErrorHandler();

// The dynamic symbols `binary` defines, as "nm -D --defined-only" lists them; a test failure
// when nm cannot be run or fails.
std::set<std::string> DynamicSymbols(const std::string& binary);
}  // namespace tavrin::test

namespace tavrin::test
{
// Reads one pixel of an X11 window as 0xRRGGBB through a connection of its own;
// -1 when the display or the window cannot be read.
long ReadX11WindowPixel(unsigned long window, int x, int y);

// The w x h pixels of an X11 window from (0, 0), row by row, as 0xRRGGBB; empty when the
// display or the window cannot be read.
std::vector<unsigned long> ReadX11WindowImage(unsigned long window, int w, int h);

// The root window of the default display (the whole screen, menus and pop-up windows
// included), for ReadX11WindowImage; 0 without a display.
unsigned long X11RootWindow();
// Writes w x h pixels (0xRRGGBB, row by row) as an RGB PNG file, folders created; false on a
// size mismatch or a write failure. Needs no image library (stored deflate blocks).
bool WriteRgbPng(const std::string& path, const std::vector<unsigned long>& pixels, int w, int h);

// Moves the pointer of the default display to (x, y) of the screen through XTest, as a user
// would; false without a display or the extension.
bool MoveX11Pointer(int x, int y);

// Presses (`down`) or releases pointer button `button` (1 left, 2 middle, 3 right) of the
// default display through XTest; false without a display or the extension.
bool PressX11Button(unsigned button, bool down);
// Presses (down true) or releases the key of an X keysym on the display through XTest, as a
// user's keyboard does; false without a display or XTest.
bool PressX11Key(unsigned long keysym, bool down);
// Types one printable ASCII character through XTest (press and release, with Shift when the
// keyboard needs it); false without a display, XTest or a key for it.
bool TypeX11Char(char c);
}  // namespace tavrin::test
