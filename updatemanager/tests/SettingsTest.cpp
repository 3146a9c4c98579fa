/*
 * Pins down how settings are read. LoadSettings starts from built-in defaults, replaces what a
 * JSON file names and keeps the default for a value it can't use; a missing or broken file gives
 * the defaults alone. GetSettings and SetSettings work on one copy for the whole process, so a
 * test that changes it has to put the old one back.
 */
#include "TestSupport.h"
#include "Settings.h"

#include <gtest/gtest.h>

using UpdateManager::LoadSettings;
using UpdateManager::Settings;

TEST(SettingsTest, DefaultsWithoutFile)
{
    tavrin::test::TempDir dir;
    const Settings settings = LoadSettings((dir.path() / "missing.json").string());
    EXPECT_EQ(settings.resourceHost, "https://resources.velmara.com");
    EXPECT_FALSE(settings.allowPlainHttpInstaller);
    EXPECT_EQ(settings.caLocation, "");
    EXPECT_EQ(settings.diskImageTool, "/usr/bin/hdiutil");
    EXPECT_EQ(settings.unmountTool, "umount");
    EXPECT_EQ(settings.openTool, "/usr/bin/open");
    EXPECT_EQ(settings.packageInstaller, "/usr/sbin/installer");
    EXPECT_EQ(settings.mountBase, "/Volumes/updatemanager");
    EXPECT_EQ(settings.helperSocketFolder, "/run");
    EXPECT_EQ(settings.helperExpectedOwner, 0u);
    EXPECT_TRUE(settings.helperAuthorizationGranted);
    // 7200000 ms are 7200 seconds, so the default wait for a reply is two hours.
    EXPECT_EQ(settings.helperReplyTimeoutMs, 7200000u);
    EXPECT_EQ(settings.osVersion, "");
}

TEST(SettingsTest, FileOverridesWhatItNames)
{
    tavrin::test::TempDir dir;
    const auto path = dir.path() / "settings.json";
    // The keys differ from the field names and two groups are nested: hdiutil inside tools fills
    // diskImageTool, and expected_uid inside helper fills helperExpectedOwner. Each value differs
    // from its default, so a key that is not read shows up.
    tavrin::test::WriteFile(path, R"({"resource_host": "http://127.0.0.1:8080", "allow_plain_http_installer": true,
        "ca_location": "/etc/velmara/ca.pem", "tools": {"hdiutil": "/opt/t/hdiutil", "umount": "/opt/t/umount",
        "open": "/opt/t/open", "installer": "/opt/t/installer"}, "mount_base": "/tmp/vol",
        "helper": {"socket_folder": "/tmp/run", "expected_uid": 1000,
        "authorization_granted": false, "reply_timeout_ms": 250}, "os_version": "10.13.6"})");
    const Settings settings = LoadSettings(path.string());
    EXPECT_EQ(settings.resourceHost, "http://127.0.0.1:8080");
    EXPECT_TRUE(settings.allowPlainHttpInstaller);
    EXPECT_EQ(settings.caLocation, "/etc/velmara/ca.pem");
    EXPECT_EQ(settings.diskImageTool, "/opt/t/hdiutil");
    EXPECT_EQ(settings.unmountTool, "/opt/t/umount");
    EXPECT_EQ(settings.openTool, "/opt/t/open");
    EXPECT_EQ(settings.packageInstaller, "/opt/t/installer");
    EXPECT_EQ(settings.mountBase, "/tmp/vol");
    EXPECT_EQ(settings.helperSocketFolder, "/tmp/run");
    EXPECT_EQ(settings.helperExpectedOwner, 1000u);
    EXPECT_FALSE(settings.helperAuthorizationGranted);
    EXPECT_EQ(settings.helperReplyTimeoutMs, 250u);
    EXPECT_EQ(settings.osVersion, "10.13.6");
}

TEST(SettingsTest, BadValuesAndBrokenFilesKeepDefaults)
{
    tavrin::test::TempDir dir;
    const auto bad = dir.path() / "bad.json";
    // One word that is no boolean and two negative numbers for unsigned fields. Converted blindly,
    // -5 would wrap to a huge timeout; instead each bad value falls back to its own default.
    tavrin::test::WriteFile(bad, R"({"allow_plain_http_installer": "perhaps", "helper": {"expected_uid": -1, "reply_timeout_ms": -5},
        "os_version": "12.0"})");
    Settings settings = LoadSettings(bad.string());
    EXPECT_FALSE(settings.allowPlainHttpInstaller);
    EXPECT_EQ(settings.helperExpectedOwner, 0u);
    EXPECT_EQ(settings.helperReplyTimeoutMs, 7200000u);
    EXPECT_EQ(settings.osVersion, "12.0") << "good values of the same file still count";

    const auto broken = dir.path() / "broken.json";
    // The true value stands before the break, so the default found afterwards shows that nothing
    // is taken from a file that fails to parse.
    tavrin::test::WriteFile(broken, R"({"allow_plain_http_installer": true, )");
    settings = LoadSettings(broken.string());
    EXPECT_FALSE(settings.allowPlainHttpInstaller);
}

TEST(SettingsTest, ProcessSettingsAreShared)
{
    // This is a copy, so the change below can't alter it and the last line can restore what other
    // tests in the process read.
    const Settings saved = UpdateManager::GetSettings();
    Settings changed = saved;
    changed.osVersion = "10.14";
    UpdateManager::SetSettings(changed);
    EXPECT_EQ(UpdateManager::GetSettings().osVersion, "10.14");
    UpdateManager::SetSettings(saved);
}
