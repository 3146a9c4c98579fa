#pragma once
// Well-known folders and path cutting.

#include <string>

namespace Velmara
{
enum class Location : int
{
    kProgramData = 0,
    kProgramFilesX86 = 1,
    kProgramFiles64 = 2,
    kDesktop = 3,
    kDownloads = 4,
    kUserHome = 5,
    kRoot = 6
};

// The folder of `location`, a leading "~" replaced by $HOME when set; false above kRoot.
bool GetLocation(Location location, std::string& out);

// The path without trailing separators, cut before its last "/"; empty when there is none.
std::string GetFolder(const std::string& path);

// The path cut before the last "." of its final component.
std::string RemoveExt(const std::string& path);

// Everything after the last "/".
std::string RemovePath(const std::string& path);

// The file of the module (shared object or program) that contains this code; empty when unknown.
std::string GetDyLibFullPath();
}  // namespace Velmara
