#pragma once
// Where a product's installer is stored, and which files the updater may replace or delete.

#include <boost/filesystem/path.hpp>

#include <string>

namespace UpdateManager
{
// The last segment of the URL's path (no query or fragment) when it is made of [A-Za-z0-9._-],
// is not "." or "..", and ends ".dmg" or ".pkg"; otherwise the SKU + ".dmg" ("installer.dmg"
// when the SKU itself is not a safe name).
std::string SafeInstallerFileName(const std::string& url, const std::string& sku);

// The downloads folder ("~/Downloads/") joined with SafeInstallerFileName.
boost::filesystem::path InstallerPathForUrl(const std::string& url, const std::string& sku);

// True for a name SafeInstallerFileName can give: the files the updater owns.
bool IsInstallerFileName(const std::string& name);
}  // namespace UpdateManager
