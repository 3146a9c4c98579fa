#pragma once
// File name of a sound-engine library.

#include <string>

namespace Velmara
{
namespace Processor
{
#if defined(__APPLE__)
constexpr char const* kEngineLibrarySuffix = ".dylib";
#else
constexpr char const* kEngineLibrarySuffix = ".so";
#endif

// libpath + "/" + "lib" + libname + the platform's library suffix.
inline std::string EngineLibraryRelativePath(std::string const& libPath, std::string const& libName)
{
    return libPath + "/" + "lib" + libName + kEngineLibrarySuffix;
}
}  // namespace Processor
}  // namespace Velmara
