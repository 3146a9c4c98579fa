#pragma once
// The updater's settings: read once at start, then shared read-only by every part.

#include <sys/types.h>

#include <string>

namespace UpdateManager
{
struct Settings
{
    // Resource server: scheme, host and optional port, e.g. "https://resources.velmara.com".
    std::string resourceHost = "https://resources.velmara.com";
    // Installers are fetched over plain HTTP only from a loopback host, or when this is true.
    bool allowPlainHttpInstaller = false;
    // Extra trusted certificates (PEM file or folder) beside the system store; empty for none.
    std::string caLocation;

    std::string diskImageTool = "/usr/bin/hdiutil";
    std::string unmountTool = "umount";  // no "/": found through PATH
    std::string openTool = "/usr/bin/open";
    std::string packageInstaller = "/usr/sbin/installer";
    std::string mountBase = "/Volumes/updatemanager";

    // Privileged helper: folder of its socket and the uid it must run as.
    std::string helperSocketFolder = "/run";
    uid_t helperExpectedOwner = 0;
    // Stands for the user's authorisation and the blessing of the helper: false refuses both.
    bool helperAuthorizationGranted = true;
    // How long a reply of the helper is awaited, in milliseconds (0: without limit).
    unsigned helperReplyTimeoutMs = 2u * 60u * 60u * 1000u;

    // Version of the running OS as dot-separated numbers; empty: every OS is supported.
    std::string osVersion;
};

// The process-wide settings (defaults until SetSettings); returned by value, safe from any thread.
Settings GetSettings();
void SetSettings(const Settings& settings);

// "$TAVRIN_UPDATER_SETTINGS" when set, else "~/updatemanager/settings.json".
std::string DefaultSettingsPath();

// Reads a JSON settings file over the defaults. A missing file gives the defaults; an unreadable
// file or a bad value is logged and the default kept for what could not be read.
Settings LoadSettings(const std::string& path);
}  // namespace UpdateManager
