/*
 * Checks the built plug-in bundle from outside, without creating an instance: the files on disk,
 * the symbols its module exports, and the error for a bundle with no module.
 * PluginModule::BinaryPath turns the bundle folder into the module's path, which the layout test
 * verifies and the export test then reads symbols from.
 */
#include "Vst3TestSupport.h"

#include <filesystem>
#include <set>

TEST(Vst3Bundle, HasTheLinuxLayoutWithItsResources)
{
    const std::filesystem::path bundle(tavrin::test::kFixtureBundle);
    EXPECT_TRUE(std::filesystem::is_regular_file(bundle / "Contents/x86_64-linux/TavrinTestPlugin.so"));
    EXPECT_TRUE(std::filesystem::is_regular_file(bundle / "Contents/Resources/TestPluginResource.txt"));
    EXPECT_TRUE(std::filesystem::is_regular_file(bundle / "Contents/Resources/TavrinTestPlugin_gui.xml"));
    EXPECT_EQ(tavrin::test::host::PluginModule::BinaryPath(bundle.string()),
              (bundle / "Contents/x86_64-linux/TavrinTestPlugin.so").string());
    // A trailing slash must not leave the module name empty.
    EXPECT_EQ(tavrin::test::host::PluginModule::BinaryPath(bundle.string() + "/"),
              (bundle / "Contents/x86_64-linux/TavrinTestPlugin.so").string());
}

TEST(Vst3Bundle, ExportsOnlyTheEntryPoints)
{
    const auto symbols = tavrin::test::DynamicSymbols(tavrin::test::host::PluginModule::BinaryPath(tavrin::test::kFixtureBundle));
    const std::set<std::string> allowed{"GetPluginFactory", "ModuleEntry", "ModuleExit",
                                        "bundleEntry",      "bundleExit",  "VSTPluginMain"};
    // Two passes: nothing outside the set may be exported, then each required name must be there.
    // VSTPluginMain is allowed but not demanded.
    for (const auto& name : symbols)
        EXPECT_TRUE(allowed.count(name)) << "unexpected export " << name;
    for (const char* required : {"GetPluginFactory", "ModuleEntry", "ModuleExit", "bundleEntry", "bundleExit"})
        EXPECT_TRUE(symbols.count(required)) << "missing export " << required;
}

TEST(Vst3Bundle, LoadFailsCleanlyForAFolderWithoutModule)
{
    tavrin::test::TempDir dir;
    std::filesystem::create_directories(dir.path() / "Broken.vst3/Contents/x86_64-linux");
    std::string error;
    EXPECT_FALSE(tavrin::test::host::PluginModule::Load((dir.path() / "Broken.vst3").string(), error));
    // The expected file name follows the folder name, Broken.vst3 to Broken.so, and the message
    // must name it.
    EXPECT_NE(error.find("Broken.so"), std::string::npos) << error;
}
