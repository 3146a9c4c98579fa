/*
 * Loads the updater's settings from a JSON file over built-in defaults and holds the one copy the
 * process shares. LoadSettings only returns what it read; GetSettings keeps giving the defaults
 * until a caller hands that result to SetSettings. Each key is read on its own, so one bad value
 * does not cost the others.
 */
#include "Settings.h"

#include "Log.h"
#include "UpdateManagerLog.h"

#include <boost/filesystem/operations.hpp>
#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include <cstdlib>
#include <mutex>

namespace UpdateManager
{
namespace
{
// Guards gSettings. GetSettings makes its copy before the lock is released, so a reader cannot see
// a half-replaced value.
std::mutex gSettingsMutex;
Settings gSettings;

const char* const kCategory = "update_manager";

// A dot in the key descends one level, so "tools.open" reads "open" inside "tools". An absent key
// is silent; text that does not convert to T is logged. Either way value keeps what the caller put
// there.
template <class T>
void ReadValue(const boost::property_tree::ptree& tree, const char* key, T& value, const std::string& path)
{
    const auto child = tree.get_child_optional(key);
    if (!child)
        return;
    const auto parsed = child->get_value_optional<T>();
    if (!parsed)
    {
        VLOG_ERROR(kCategory, "Invalid value for setting ", key, " in ", path, ": '", child->data(),
                   "', default kept");
        return;
    }
    value = *parsed;
}
}  // namespace

Settings GetSettings()
{
    std::lock_guard<std::mutex> lock(gSettingsMutex);
    return gSettings;
}

void SetSettings(const Settings& settings)
{
    std::lock_guard<std::mutex> lock(gSettingsMutex);
    gSettings = settings;
}

std::string DefaultSettingsPath()
{
    if (const char* env = std::getenv("TAVRIN_UPDATER_SETTINGS"))
        return env;
    return (Log::GetLogDir().parent_path() / "settings.json").string();
}

Settings LoadSettings(const std::string& path)
{
    Settings settings;
    // With an error code, exists does not throw; a path that cannot be examined counts as missing.
    boost::system::error_code error;
    if (!boost::filesystem::exists(path, error))
    {
        VLOG_INFO(kCategory, "No settings file ", path, ", defaults used");
        return settings;
    }
    boost::property_tree::ptree tree;
    try
    {
        boost::property_tree::read_json(path, tree);
    }
    catch (const boost::property_tree::json_parser_error& e)
    {
        VLOG_ERROR(kCategory, "Cannot read settings file ", path, ": ", e.what(), ", defaults used");
        return settings;
    }
    ReadValue(tree, "resource_host", settings.resourceHost, path);
    ReadValue(tree, "allow_plain_http_installer", settings.allowPlainHttpInstaller, path);
    ReadValue(tree, "ca_location", settings.caLocation, path);
    ReadValue(tree, "tools.hdiutil", settings.diskImageTool, path);
    ReadValue(tree, "tools.umount", settings.unmountTool, path);
    ReadValue(tree, "tools.open", settings.openTool, path);
    ReadValue(tree, "tools.installer", settings.packageInstaller, path);
    ReadValue(tree, "mount_base", settings.mountBase, path);
    ReadValue(tree, "helper.socket_folder", settings.helperSocketFolder, path);
    // Read as a wide signed number so that -1 stays negative instead of wrapping into a valid uid.
    // Starting from the default lets an absent key pass the range check unchanged.
    long long owner = settings.helperExpectedOwner;
    ReadValue(tree, "helper.expected_uid", owner, path);
    // The bound is exclusive because the highest uid_t value, (uid_t)-1, conventionally means "no
    // user".
    if (owner >= 0 && owner < static_cast<long long>(static_cast<uid_t>(-1)))
        settings.helperExpectedOwner = static_cast<uid_t>(owner);
    else
        VLOG_ERROR(kCategory, "Invalid value for setting helper.expected_uid in ", path, ": ", owner,
                   ", default kept");
    ReadValue(tree, "helper.authorization_granted", settings.helperAuthorizationGranted, path);
    long long timeout = settings.helperReplyTimeoutMs;
    ReadValue(tree, "helper.reply_timeout_ms", timeout, path);
    // Here the upper bound is inclusive, as the largest unsigned is an ordinary timeout.
    if (timeout >= 0 && timeout <= static_cast<long long>(static_cast<unsigned>(-1)))
        settings.helperReplyTimeoutMs = static_cast<unsigned>(timeout);
    else
        VLOG_ERROR(kCategory, "Invalid value for setting helper.reply_timeout_ms in ", path, ": ", timeout,
                   ", default kept");
    ReadValue(tree, "os_version", settings.osVersion, path);
    return settings;
}
}  // namespace UpdateManager
