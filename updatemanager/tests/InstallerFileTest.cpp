/*
 * Checks how a download URL is turned into a local file name, and how that name is placed in the
 * Downloads folder under HOME. A last path segment that is not a plain name ending in lower-case
 * .dmg or .pkg is given up for the fallback name plus .dmg.
 */
#include "StandIns.h"
#include "resources/InstallerFile.h"

#include <gtest/gtest.h>

TEST(InstallerFileTest, NamesFromUrlsAreSafe)
{
    struct Case
    {
        const char* url;
        const char* name;
    };
    // The query is cut off before the path is split at slashes: get?file=../../x.dmg leaves "get",
    // not "x.dmg", and so ends as ABC.dmg.
    const Case cases[] = {
        {"https://cdn.velmara.com/soft/Tavrin_1.2.0.dmg", "Tavrin_1.2.0.dmg"},
        {"https://cdn.velmara.com/soft/Tavrin.pkg?token=abc#top", "Tavrin.pkg"},
        {"cdn.velmara.com/soft/Tavrin-1.dmg", "Tavrin-1.dmg"},
        {"https://cdn.velmara.com/soft/../../.bashrc", "ABC.dmg"},
        {"https://cdn.velmara.com/soft/..", "ABC.dmg"},
        {"https://cdn.velmara.com/soft/", "ABC.dmg"},
        {"https://cdn.velmara.com", "ABC.dmg"},
        {"", "ABC.dmg"},
        {"https://cdn.velmara.com/get?file=../../x.dmg", "ABC.dmg"},
        {"https://cdn.velmara.com/soft/Tavrin%201.dmg", "ABC.dmg"},
        {"https://cdn.velmara.com/soft/Tavrin 1.dmg", "ABC.dmg"},
        {"https://cdn.velmara.com/soft/Tavrin.dmg.exe", "ABC.dmg"},
        {"https://cdn.velmara.com/soft/Tavrin.DMG", "ABC.dmg"},
        {"https://cdn.velmara.com/soft/.dmg", "ABC.dmg"},
        {"https://cdn.velmara.com/a\\..\\b.dmg", "ABC.dmg"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UpdateManager::SafeInstallerFileName(c.url, "ABC"), c.name) << c.url;
    // A fallback name that contains a path separator is refused as well, which leaves the fixed
    // name.
    EXPECT_EQ(UpdateManager::SafeInstallerFileName("https://x/..", "../etc"), "installer.dmg");
}

TEST(InstallerFileTest, PathIsInTheDownloadsFolder)
{
    // Must be set before the calls below, because the expected folder is derived from HOME.
    tavrin::test::EnvGuard home("HOME", "/home/velmara");
    EXPECT_EQ(UpdateManager::InstallerPathForUrl("https://x/y/Tavrin.dmg?a=1", "ABC").string(),
              "/home/velmara/Downloads/Tavrin.dmg");
    EXPECT_EQ(UpdateManager::InstallerPathForUrl("https://x/y/", "ABC").string(), "/home/velmara/Downloads/ABC.dmg");
}
