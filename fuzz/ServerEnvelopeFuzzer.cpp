// Reads arbitrary bytes as the resource server's JSON answer, the way the update manager
// does: the envelope, then the product description of its first resource and its versions.
#include "resources/ProductDescription.h"
#include "resources/ProductResources.h"

#include <boost/log/core.hpp>
#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

using namespace UpdateManager;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    boost::log::core::get()->set_logging_enabled(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    boost::property_tree::ptree tree;
    try
    {
        std::istringstream body(std::string(reinterpret_cast<const char*>(data), size));
        boost::property_tree::read_json(body, tree);
    }
    catch (const boost::property_tree::json_parser_error&)
    {
        return 0;
    }
    const ProductResources resources(tree);
    if (!resources.IsValidResources())
        return 0;
    const boost::property_tree::ptree& properties = resources.GetProductProperties();
    const std::string sku = properties.get<std::string>("product_sku", "TAV");
    ProductDescription description;
    try
    {
        if (!ProductDescriptionFactory().Create(sku, "not_installed", properties, description))
            return 0;
    }
    catch (const boost::property_tree::ptree_error&)
    {
        return 0;  // a required key missing: the manager reports the product as unreadable
    }
    if (description.mSku != sku)
        std::abort();
    ProductDescription::StringVersionToInt(description.mLatestVersion);
    description.IsOsSupported("10.13.6");
    description.IsOsSupported(description.mPlatformMinVersion);
    if (ProductResources::IsValidSku(sku))
    {
        const std::string path = ProductResources::CreatePath(sku, "mac", "latest");
        if (path.find("/../") != std::string::npos || path.find('?') != std::string::npos)
            std::abort();
    }
    return 0;
}
