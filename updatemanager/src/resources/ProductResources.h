#pragma once
// The resource server's envelope {"total", "resources"} around product descriptions.

#include <boost/property_tree/ptree.hpp>

#include <string>

namespace UpdateManager
{
class ProductResources
{
public:
    explicit ProductResources(const boost::property_tree::ptree& tree);

    // "/api/resources/soft/" + sku + "/" + platform + "/" + version.
    static std::string CreatePath(std::string sku, std::string platform, std::string version);

    // A SKU that may go into a request path: [A-Za-z0-9._-] only, not empty, not "." or "..".
    static bool IsValidSku(const std::string& sku);

    bool IsValidResources() const { return mValid; }
    const boost::property_tree::ptree& GetProductProperties() const { return mProductProperties; }

    // Prints the first resource as an indented tree on standard output.
    void Show() const;

private:
    void Init(const boost::property_tree::ptree& tree);

    bool mValid = false;
    boost::property_tree::ptree mProductProperties;
};
}  // namespace UpdateManager
