/*
 * Checks the ordered folder list in which resource files are looked up, and the search that walks
 * it. MakeFolderList turns a module path and a program data root into nine folders, and
 * FindInFolders returns the path in the first folder that holds the name. These static parts run
 * on paths the tests make up, while the tests that need the shared Resources object get the list
 * built for the running test binary. That object keeps its state from one test to the next.
 */
#include "LogCapture.h"
#include "PathUtils.h"
#include "Resources.h"

#include <gtest/gtest.h>

using namespace Velmara;
using tavrin::test::LogCapture;
using tavrin::test::TempDir;
using tavrin::test::WriteFile;

TEST(Resources, FolderOrderForABundleModule)
{
    const auto folders =
        Resources::MakeFolderList("/opt/x/Tavrin.vst3/Contents/x86_64-linux/Tavrin.so", "/Library/");
    // Position is priority. Each non-empty base folder is followed by its own resources subfolder,
    // and the three steps up from x86_64-linux pass Contents and Tavrin.vst3 to end in /opt/x,
    // beside the bundle.
    const std::vector<std::string> expected = {
        "/opt/x/Tavrin.vst3/Contents/x86_64-linux/",
        "/opt/x/Tavrin.vst3/Contents/x86_64-linux/resources/",
        "/opt/x/Tavrin.vst3/Contents/x86_64-linux/../../../",
        "/opt/x/Tavrin.vst3/Contents/x86_64-linux/../../../resources/",
        "/opt/x/Tavrin.vst3/Contents/x86_64-linux/../Resources/",
        "/opt/x/Tavrin.vst3/Contents/x86_64-linux/../Resources/resources/",
        "",
        "/Library/Velmara/Tavrin/",
        "/Library/Velmara/Tavrin/resources/",
    };
    EXPECT_EQ(folders, expected);
}

TEST(Resources, BundleResourcesWinOverProgramData)
{
    TempDir dir;
    const std::string module = dir.str() + "/plugins/Tavrin.vst3/Contents/x86_64-linux/Tavrin.so";
    const std::string programData = dir.str() + "/Library/";
    WriteFile(module, "");
    WriteFile(dir.path() / "plugins/Tavrin.vst3/Contents/Resources/Tavrin_gui.xml", "bundle");
    WriteFile(dir.path() / "Library/Velmara/Tavrin/Tavrin_gui.xml", "data");
    WriteFile(dir.path() / "Library/Velmara/Tavrin/resources/only_data.txt", "data");
    WriteFile(dir.path() / "plugins/Tavrin.vst3/Contents/x86_64-linux/resources/log.conf", "");
    WriteFile(dir.path() / "plugins/log.conf", "");

    const auto folders = Resources::MakeFolderList(module, programData);
    std::string out;
    ASSERT_TRUE(Resources::FindInFolders(folders, "Tavrin_gui.xml", out));
    // Index 4 is Contents/Resources. The other copy of this name lies at index 7, so the earlier
    // folder must win.
    EXPECT_EQ(out, folders[4] + "Tavrin_gui.xml");
    ASSERT_TRUE(Resources::FindInFolders(folders, "only_data.txt", out));
    // The last index, so the search has to go on through eight folders without a match.
    EXPECT_EQ(out, folders[8] + "only_data.txt");
    // Folder 2 (beside the module) comes before folder 3 (beside the bundle).
    ASSERT_TRUE(Resources::FindInFolders(folders, "log.conf", out));
    EXPECT_EQ(out, folders[1] + "log.conf");
}

TEST(Resources, AbsoluteNameFoundThroughTheEmptyFolder)
{
    TempDir dir;
    const std::string file = dir.str() + "/abs.txt";
    WriteFile(file, "x");
    std::string out;
    // The empty folder adds nothing in front of the name, so an absolute path comes out unchanged.
    ASSERT_TRUE(CSingleton<Resources>::getInstance()->GetAbsolutePath(file, out));
    EXPECT_EQ(out, file);
    EXPECT_EQ(CSingleton<Resources>::getInstance()->GetFolders().size(), 9u);
}

TEST(Resources, SingletonUsesTheRunningModuleAndLogsMisses)
{
    LogCapture log("description info\n");
    const std::string module = GetDyLibFullPath();
    TempDir unused;
    std::string out;
    Resources* resources = CSingleton<Resources>::getInstance();
    EXPECT_TRUE(resources->GetAbsolutePath(RemovePath(module), out));
    EXPECT_EQ(out, GetFolder(module) + "/" + RemovePath(module));
    EXPECT_TRUE(log.Contains("[CONF] File found on " + out));

    EXPECT_FALSE(resources->GetAbsolutePath("no-such-file.tavrin", out));
    const std::string text = log.Text();
    // The folder checks below start at this position, so text logged earlier for a hit cannot
    // satisfy them.
    const auto miss = text.find("[CONF] File not found on ");
    ASSERT_NE(miss, std::string::npos);
    for (const std::string& folder : resources->GetFolders())
        EXPECT_NE(text.find(folder + "no-such-file.tavrin\n", miss), std::string::npos) << folder;
}

TEST(Resources, ResourcesFolderIsStored)
{
    Resources* resources = CSingleton<Resources>::getInstance();
    resources->SetResourcesFolder("/some/folder/");
    EXPECT_EQ(resources->GetResourcesFolder(), "/some/folder/");
}

TEST(Resources, PlainRelativePaths)
{
    // Two dots are refused only as a whole path part: "a..b/c" passes, "a/.." does not. Doubled
    // slashes and a leading "./" are accepted.
    for (const char* ok : {"fonts/DejaVuSans.ttf", "bitmap/skin1/knob.png", "a..b/c", "x", "bitmap//a.png", "./a"})
        EXPECT_TRUE(Resources::IsPlainRelativePath(ok)) << ok;
    for (const char* refused : {"", "/etc/passwd", "../x.png", "bitmap/../../x.png", "a/.."})
        EXPECT_FALSE(Resources::IsPlainRelativePath(refused)) << refused;
}
