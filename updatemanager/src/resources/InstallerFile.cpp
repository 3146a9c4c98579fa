/*
 * Turns a download URL into a local file name and puts it in the downloads folder, falling back to
 * the SKU when the URL gives no acceptable name. One name test serves both this choice and the
 * public query.
 */
#include "resources/InstallerFile.h"

#include "PathUtils.h"
#include "resources/ProductResources.h"

namespace UpdateManager
{
namespace
{
bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}
}  // namespace

bool IsInstallerFileName(const std::string& name)
{
    // The length test rejects a bare ".dmg" or ".pkg".
    return ProductResources::IsValidSku(name) && name.size() > 4 && (EndsWith(name, ".dmg") || EndsWith(name, ".pkg"));
}

std::string SafeInstallerFileName(const std::string& url, const std::string& sku)
{
    std::string path = url.substr(0, url.find_first_of("?#"));
    const size_t scheme = path.find("://");
    if (scheme != std::string::npos)
    {
        const size_t slash = path.find('/', scheme + 3);
        path = slash == std::string::npos ? "" : path.substr(slash);
    }
    const std::string name = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
    if (IsInstallerFileName(name))
        return name;
    return ProductResources::IsValidSku(sku) ? sku + ".dmg" : "installer.dmg";
}

boost::filesystem::path InstallerPathForUrl(const std::string& url, const std::string& sku)
{
    std::string downloads;
    Velmara::GetLocation(Velmara::Location::kDownloads, downloads);
    return boost::filesystem::path(downloads) / SafeInstallerFileName(url, sku);
}
}  // namespace UpdateManager
