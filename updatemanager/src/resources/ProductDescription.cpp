/*
 * Reads one product's properties into a description and decides whether an operating system
 * version lies within the product's limits. Version texts are packed into 64-bit numbers, 16 bits
 * a piece, so that plain integer comparison orders them. Zero doubles as the mark of an unreadable
 * version.
 */
#include "resources/ProductDescription.h"

#include "Settings.h"

#include <boost/property_tree/ptree.hpp>

#include <iostream>
#include <vector>

namespace UpdateManager
{
namespace
{
// One version piece: optional sign, decimal digits only, at most 65535; false otherwise.
bool ParsePiece(const std::string& piece, uint16_t& out)
{
    size_t i = 0;
    bool negative = false;
    if (i < piece.size() && (piece[i] == '+' || piece[i] == '-'))
    {
        negative = piece[i] == '-';
        ++i;
    }
    // An empty piece, as in "1..2" or "1.", and a lone sign both end up here.
    if (i == piece.size())
        return false;
    uint32_t value = 0;
    for (; i < piece.size(); ++i)
    {
        const char c = piece[i];
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + static_cast<uint32_t>(c - '0');
        // Checking after each digit keeps the value small enough that the next multiplication
        // cannot overflow 32 bits.
        if (value > 65535)
            return false;
    }
    // A negative piece wraps into 16 bits: "-1" becomes 65535 and "-0" stays 0.
    out = static_cast<uint16_t>(negative ? (65536 - value) % 65536 : value);
    return true;
}
}  // namespace

uint64_t ProductDescription::StringVersionToInt(const std::string& text)
{
    std::vector<std::string> pieces;
    size_t start = 0;
    while (true)
    {
        const size_t dot = text.find('.', start);
        pieces.push_back(text.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
        if (dot == std::string::npos)
            break;
        start = dot + 1;
    }
    if (pieces.size() < 2)
        return 0;
    uint64_t result = 0;
    for (size_t i = 0; i < 4; ++i)
    {
        uint16_t value = 0;
        if (i < pieces.size() && !ParsePiece(pieces[i], value))
            return 0;
        result = (result << 16) | value;
    }
    return result;
}

bool ProductDescription::IsOsSupported() const
{
    return IsOsSupported(GetSettings().osVersion);
}

bool ProductDescription::IsOsSupported(const std::string& osVersion) const
{
    const uint64_t os = StringVersionToInt(osVersion);
    if (os == 0)
        return true;
    bool supported = true;
    if (!mPlatformMinVersion.empty())
        supported = supported && os >= StringVersionToInt(mPlatformMinVersion);
    // The extra piece makes a maximum cover its later updates: "10.15" becomes 10.15.65535, which
    // still admits 10.15.7 but not 11.0.
    if (!mPlatformMaxVersion.empty())
        supported = supported && StringVersionToInt(mPlatformMaxVersion + ".65535") >= os;
    return supported;
}

bool ProductDescriptionFactory::Create(const std::string& sku, const std::string& localVersion,
                                       const boost::property_tree::ptree& properties,
                                       ProductDescription& description)
{
    try
    {
        // A get without a default throws when the key is absent, and the handler below turns that
        // into false.
        if (properties.get<std::string>("product_sku") != sku)
            return false;
        // Filling a local object leaves the caller's description untouched when a later key is
        // missing.
        ProductDescription result;
        result.mSku = sku;
        result.mLocalVersion = localVersion;
        result.mName = properties.get<std::string>("name");
        result.mUrl = properties.get<std::string>("permalink");
        result.mLatestVersion = properties.get<std::string>("version");
        result.mProductPage = properties.get<std::string>("links.product_page.href", "");
        // An absent and an empty product page take the same route, and then the site link becomes
        // a required key.
        if (result.mProductPage.empty())
            result.mProductPage = properties.get<std::string>("resources_site_link");
        result.mPlatformMinVersion = properties.get<std::string>("platform_min_version", "");
        result.mPlatformMaxVersion = properties.get<std::string>("platform_max_version", "");
        result.mPlatformDisplayVersion = properties.get<std::string>("platform_display_version", "");
        const std::string size = properties.get<std::string>("size", "");
        result.mSize = 0;
        // The digit test is needed because stoull would accept a sign, leading blanks and trailing
        // text. Twenty digits is the longest 64-bit value, yet 99999999999999999999 still
        // overflows and is caught, giving 0.
        if (!size.empty() && size.find_first_not_of("0123456789") == std::string::npos && size.size() <= 20)
        {
            try
            {
                result.mSize = std::stoull(size);
            }
            catch (const std::out_of_range&)
            {
                result.mSize = 0;
            }
        }
        result.mChecksum = properties.get<std::string>("checksum", "");
        description = std::move(result);
        return true;
    }
    catch (const boost::property_tree::ptree_error& e)
    {
        std::cout << e.what() << std::endl;
        return false;
    }
}
}  // namespace UpdateManager
