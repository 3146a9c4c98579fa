#pragma once
// One product's latest installer as the resource server describes it.

#include <boost/property_tree/ptree_fwd.hpp>

#include <cstdint>
#include <string>

namespace UpdateManager
{
struct ProductDescription
{
    std::string mLocalVersion;
    std::string mName;
    std::string mSku;
    std::string mLatestVersion;
    std::string mUrl;
    std::string mProductPage;
    std::string mPlatformMinVersion;
    std::string mPlatformMaxVersion;
    std::string mPlatformDisplayVersion;
    uint64_t mSize = 0;
    std::string mChecksum;

    // "a.b[.c[.d]]" as a × 2^48 + b × 2^32 + c × 2^16 + d; 0 for anything that is not such a text.
    static uint64_t StringVersionToInt(const std::string& text);

    // Against the OS version of the settings; an empty or unreadable OS version supports everything.
    bool IsOsSupported() const;
    // The same against a given OS version text.
    bool IsOsSupported(const std::string& osVersion) const;
};

class ProductDescriptionFactory
{
public:
    virtual ~ProductDescriptionFactory() = default;
    // Fills `description` from one resource object; false when its SKU differs or a required key is missing.
    virtual bool Create(const std::string& sku, const std::string& localVersion,
                        const boost::property_tree::ptree& properties, ProductDescription& description);
};
}  // namespace UpdateManager
