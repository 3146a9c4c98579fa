/*
 * Gives each test its own temporary folder, environment and server, and points the update settings
 * at them. SetUp publishes a product description and the matching download, then swaps in the test
 * settings; TearDown puts the previous ones back. Tests can change the description through
 * Describe, and use either the settings in this process or the same values written to a JSON file
 * for a separate program.
 */
#pragma once
// A product on the loopback server, stand-in tools and a private helper folder, for the window
// in process and for the updater program.

#include "StandIns.h"
#include "TestHttpServer.h"
#include "TestSupport.h"
#include "Settings.h"
#include "resources/Check.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

class UpdaterFixture : public testing::Test
{
protected:
    // The served resource, the pattern file behind the checksum and the size in the description
    // all use this value and have to agree.
    static constexpr uint64_t kSize = 20000;

    void SetUp() override
    {
        ::chmod(root.str().c_str(), 0700);
        std::filesystem::create_directories(content);
        tavrin::test::WriteFile(content / "Tavrin.pkg", "package");
        std::filesystem::create_directories(root.path() / "Volumes");
        const auto pattern = root.path() / "pattern";
        tavrin::test::WriteFile(pattern, tavrin::test::PatternString(kSize));
        // Computed from a file with the same bytes the server sends, so an intact download
        // matches. Describe embeds the result and therefore has to follow.
        checksum = UpdateManager::Check::ComputeChecksum(pattern.string());
        Describe(checksum);
        server.Serve("/files/Tavrin_1.2.dmg", tavrin::test::TestResource::Pattern(kSize));
        // Has to be read before SetSettings, or TearDown would restore the test's own values.
        saved = UpdateManager::GetSettings();
        UpdateManager::SetSettings(MakeSettings());
    }
    void TearDown() override
    {
        // Lets an answer still waiting in a stall finish before the settings change back.
        server.ReleaseStall();
        UpdateManager::SetSettings(saved);
    }

    // Calling it again replaces the description, for example with a digest that does not match the
    // file. extra is pasted unescaped after the checksum, inside the resource object, so it must
    // start with a comma, as in , "key": "value".
    void Describe(const std::string& digest, const std::string& extra = "")
    {
        server.Serve("/api/resources/soft/TAV/mac/latest",
                     tavrin::test::TestResource::Text(
                         R"({"total": 1, "resources": [{"product_sku": "TAV", "name": "Tavrin", "permalink": ")" +
                         server.BaseUrl() + R"(/files/Tavrin_1.2.dmg", "version": "1.2.0",
                         "resources_site_link": "https://velmara.com", "size": ")" +
                         std::to_string(kSize) + R"(", "checksum": ")" + digest + "\"" + extra + "}]}"));
    }

    UpdateManager::Settings MakeSettings() const
    {
        UpdateManager::Settings settings;
        settings.resourceHost = server.BaseUrl();
        settings.diskImageTool = Tool("hdiutil");
        settings.unmountTool = Tool("umount");
        settings.openTool = Tool("open");
        settings.packageInstaller = Tool("installer");
        settings.mountBase = (root.path() / "Volumes" / "updatemanager").string();
        settings.helperSocketFolder = root.str();
        settings.helperExpectedOwner = ::getuid();
        return settings;
    }

    // The same settings as a file for the program.
    std::string WriteSettingsFile(const std::string& osVersion = "") const
    {
        const UpdateManager::Settings s = MakeSettings();
        const std::string path = (root.path() / "settings.json").string();
        // Values are joined into the JSON without escaping, so a quote or backslash in a path
        // would break the file. The uid is written as a number, the others as strings.
        tavrin::test::WriteFile(path, R"({"resource_host": ")" + s.resourceHost + R"(", "tools": {"hdiutil": ")" +
                                          s.diskImageTool + R"(", "umount": ")" + s.unmountTool +
                                          R"(", "open": ")" + s.openTool + R"(", "installer": ")" +
                                          s.packageInstaller + R"("}, "mount_base": ")" + s.mountBase +
                                          R"(", "helper": {"socket_folder": ")" + s.helperSocketFolder +
                                          R"(", "expected_uid": )" + std::to_string(s.helperExpectedOwner) +
                                          R"(}, "os_version": ")" + osVersion + "\"}");
        return path;
    }

    static std::string Tool(const char* name) { return (tavrin::test::StandInFolder() / name).string(); }

    // Declaration order matters: the paths below derive from root, and the guards read those
    // paths. Destruction runs in reverse, so the server stops first, then the environment is
    // restored, and root goes last.
    tavrin::test::TempDir root;
    // SetUp does not create this folder or downloads, so HOME starts out naming a path that the
    // fixture has not made.
    std::filesystem::path home = root.path() / "home";
    std::filesystem::path downloads = home / "Downloads";
    std::filesystem::path content = root.path() / "content";
    std::filesystem::path toolsLog = root.path() / "tools.log";
    tavrin::test::EnvGuard homeGuard{"HOME", home.c_str()};
    tavrin::test::EnvGuard logGuard{"STANDIN_LOG", toolsLog.c_str()};
    tavrin::test::EnvGuard mountGuard{"STANDIN_MOUNT_CONTENT", content.c_str()};
    tavrin::test::TestHttpServer server;
    std::string checksum;
    UpdateManager::Settings saved;
};
