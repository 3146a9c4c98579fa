/*
 * Checks the lookup of standard folders, the cutting of path strings and the path of the running
 * binary. The folder tests depend on the HOME environment variable, which a scoped helper replaces
 * and puts back.
 */
#include "PathUtils.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

using namespace Velmara;

namespace
{
// Restores HOME on destruction, or removes it if it was not set before; mHad tells an unset
// variable from an empty one. A null value unsets it. The old text is copied at once, because
// setenv may invalidate the pointer from getenv.
class ScopedHome
{
public:
    explicit ScopedHome(const char* value)
    {
        if (const char* old = std::getenv("HOME"))
            mOld = old, mHad = true;
        if (value)
            setenv("HOME", value, 1);
        else
            unsetenv("HOME");
    }
    ~ScopedHome()
    {
        if (mHad)
            setenv("HOME", mOld.c_str(), 1);
        else
            unsetenv("HOME");
    }

private:
    std::string mOld;
    bool mHad = false;
};
}  // namespace

TEST(GetLocation, FoldersWithHomeExpanded)
{
    ScopedHome home("/Users/u");
    struct Case
    {
        Location location;
        const char* expected;
    } cases[] = {
        {Location::kProgramData, "/Library/"},  {Location::kProgramFilesX86, ""},
        {Location::kProgramFiles64, ""},        {Location::kDesktop, "/Users/u/Desktop/"},
        {Location::kDownloads, "/Users/u/Downloads/"}, {Location::kUserHome, "/Users/u/"},
        {Location::kRoot, "/"},
    };
    for (const auto& c : cases)
    {
        // The marker text shows that a location with an empty path still succeeds and clears the
        // output.
        std::string out = "untouched";
        EXPECT_TRUE(GetLocation(c.location, out));
        EXPECT_EQ(out, c.expected);
    }
}

TEST(GetLocation, ValueAboveRootFailsAndLeavesOutput)
{
    std::string out = "untouched";
    EXPECT_FALSE(GetLocation(static_cast<Location>(7), out));
    EXPECT_EQ(out, "untouched");
}

TEST(GetLocation, TildeStaysWithoutHome)
{
    ScopedHome home(nullptr);
    std::string out;
    EXPECT_TRUE(GetLocation(Location::kUserHome, out));
    EXPECT_EQ(out, "~/");
}

TEST(PathCutting, FolderNameAndExtension)
{
    struct Case
    {
        // The folder ends before the last slash, so "/a/b/" gives "/a". An extension counts only
        // after the last slash, which leaves "/a.b/c" whole, and only the last one is cut from
        // "c.tar.gz".
        const char *path, *folder, *noExt, *name;
    } cases[] = {
        {"/a/b/c.txt", "/a/b", "/a/b/c", "c.txt"},
        {"/a/b/", "/a", "/a/b/", ""},
        {"c.txt", "", "c", "c.txt"},
        {"/a.b/c", "/a.b", "/a.b/c", "c"},
        {"/a/c.tar.gz", "/a", "/a/c.tar", "c.tar.gz"},
        {"///", "", "///", ""},
        {"", "", "", ""},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(GetFolder(c.path), c.folder) << c.path;
        EXPECT_EQ(RemoveExt(c.path), c.noExt) << c.path;
        EXPECT_EQ(RemovePath(c.path), c.name) << c.path;
    }
}

TEST(GetDyLibFullPath, NamesThisTestProgram)
{
    const std::string path = GetDyLibFullPath();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path[0], '/');
    EXPECT_EQ(path.find("/./"), std::string::npos);
    // Ties the test to the name of its executable, so renaming the target needs a change here.
    EXPECT_EQ(RemoveExt(RemovePath(path)), "basictools_tests");
    EXPECT_EQ(access(path.c_str(), X_OK), 0);
}
