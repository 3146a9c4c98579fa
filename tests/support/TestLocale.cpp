#include "TestLocale.h"

#include <clocale>
#include <cstdlib>
#include <unistd.h>
#include <filesystem>
#include <string>

namespace tavrin::test
{
namespace
{
bool IsComma() { return std::localeconv()->decimal_point[0] == ','; }

bool TrySet(const char* name) { return std::setlocale(LC_ALL, name) != nullptr && IsComma(); }

// A German locale compiled once into the temporary folder, found through LOCPATH. Each
// process builds into a folder of its own and renames it into place, so parallel test
// processes never see a half-written locale.
bool BuildGermanLocale()
{
    static const bool built = [] {
        namespace fs = std::filesystem;
        const fs::path temp = fs::temp_directory_path();
        const fs::path folder = temp / ("tavrin-locale-" + std::to_string(::getuid()));
        std::error_code ec;
        if (!fs::exists(folder / "de_DE.UTF-8" / "LC_NUMERIC", ec))
        {
            const fs::path work = temp / ("tavrin-locale-build-" + std::to_string(::getpid()));
            fs::create_directories(work, ec);
            const std::string command =
                "localedef -c -i de_DE -f UTF-8 '" + (work / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
            (void)std::system(command.c_str());
            fs::rename(work, folder, ec);
            fs::remove_all(work, ec);
        }
        return ::setenv("LOCPATH", folder.c_str(), 1) == 0;
    }();
    return built;
}
}  // namespace

ScopedCommaLocale::ScopedCommaLocale()
{
    const char* previous = std::setlocale(LC_ALL, nullptr);
    mPrevious = previous ? previous : "C";
    for (const char* name : {"de_DE.UTF-8", "fr_FR.UTF-8", "de_DE.utf8"})
        if (TrySet(name))
        {
            mActive = true;
            return;
        }
    if (BuildGermanLocale() && TrySet("de_DE.UTF-8"))
    {
        mActive = true;
        return;
    }
    std::setlocale(LC_ALL, mPrevious.c_str());
}

ScopedCommaLocale::~ScopedCommaLocale() { std::setlocale(LC_ALL, mPrevious.c_str()); }
}  // namespace tavrin::test
