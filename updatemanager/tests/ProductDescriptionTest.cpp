/*
 * Checks how product data is read from JSON, from the outer envelope down to single version
 * numbers. ProductResources compares the stated total with the entries present and gives access to
 * the properties of the product. ProductDescriptionFactory turns such a property tree into a
 * ProductDescription, or refuses it and leaves the caller's record as it was. The last tests cover
 * the packing of version strings into integers and the check of an OS version against a minimum
 * and maximum.
 */
#include "LogCapture.h"
#include "resources/ProductDescription.h"
#include "resources/ProductResources.h"

#include <gtest/gtest.h>

#include <boost/property_tree/json_parser.hpp>

#include <sstream>

using UpdateManager::ProductDescription;
using UpdateManager::ProductDescriptionFactory;
using UpdateManager::ProductResources;

namespace
{
// read_json throws on malformed text, so a typing error in a test's JSON ends that test with an
// exception.
boost::property_tree::ptree Parse(const std::string& json)
{
    std::istringstream in(json);
    boost::property_tree::ptree tree;
    boost::property_tree::read_json(in, tree);
    return tree;
}

// Holds each key that the description reads plus one it does not know, which must be ignored. Both
// a product page and a site link are present, so the test of all fields also shows that the page
// wins.
const char* const kResource = R"({"product_sku": "ABC", "name": "Tavrin", "permalink": "https://cdn.velmara.com/Tavrin_1.2.dmg",
  "version": "1.2.0.7", "links": {"product_page": {"href": "https://velmara.com/tavrin"}},
  "resources_site_link": "https://velmara.com/other", "platform_min_version": "10.9", "platform_max_version": "10.13",
  "platform_display_version": "10.9 - 10.13", "size": "123456", "checksum": "d41d8cd98f00b204e9800998ecf8427e", "extra": "x"})";
}  // namespace

TEST(ProductResourcesTest, EnvelopeValidity)
{
    struct Case
    {
        const char* json;
        bool valid;
        const char* record;
    };
    // Named variables, because the table below keeps only pointers to their text.
    const std::string one = std::string(R"({"total": 1, "resources": [)") + kResource + "]}";
    const std::string two = std::string(R"({"total": 2, "resources": [)") + kResource + "]}";
    // An empty list is invalid even though its total of 0 is correct. Missing keys and a total
    // that is not a number end as log records with the text of the property tree exception, which
    // does not reach the caller.
    const Case cases[] = {
        {one.c_str(), true, "| resource | debug: Parsing 1 resources"},
        {two.c_str(), false, "| resource | error: Invalid resources: got 1 while total indicates 2"},
        {R"({"total": 0, "resources": []})", false, "| resource | warning: Resource is empty"},
        {R"({"resources": [{"a": "b"}]})", false, "Ptree bad path exception: No such node (total)"},
        {R"({"total": 1})", false, "Ptree bad path exception: No such node (resources)"},
        {R"({"total": "one", "resources": [{"a": "b"}]})", false, "Ptree bad data exception: "},
    };
    for (const Case& c : cases)
    {
        // A new capture for each row keeps a record of an earlier row from satisfying the check.
        tavrin::test::LogCapture log;
        const ProductResources resources(Parse(c.json));
        EXPECT_EQ(resources.IsValidResources(), c.valid) << c.json;
        EXPECT_TRUE(log.Contains(c.record)) << c.json << "\n" << log.Text();
        if (c.valid)
        {
            EXPECT_EQ(resources.GetProductProperties().get<std::string>("product_sku"), "ABC");
        }
    }
}

TEST(ProductResourcesTest, CreatePathAndSku)
{
    EXPECT_EQ(ProductResources::CreatePath("ABC", "mac", "latest"), "/api/resources/soft/ABC/mac/latest");
    for (const char* sku : {"ABC", "tavrin-pro_2.0", "X"})
        EXPECT_TRUE(ProductResources::IsValidSku(sku)) << sku;
    // The SKU becomes one segment of the request path, so characters that would end the segment,
    // start a query or fragment, or encode another character are refused. Dots are allowed within
    // a SKU, but "." and ".." would change the path.
    for (const char* sku : {"", ".", "..", "A/B", "A?x=1", "A B", "A#", "A%2F", "../../admin", "A\nB"})
        EXPECT_FALSE(ProductResources::IsValidSku(sku)) << sku;
}

TEST(ProductDescriptionTest, CreateReadsEveryField)
{
    ProductDescription description;
    // Stops here on failure, since the field checks below mean nothing for a refused description.
    ASSERT_TRUE(ProductDescriptionFactory().Create("ABC", "not_installed", Parse(kResource), description));
    EXPECT_EQ(description.mSku, "ABC");
    EXPECT_EQ(description.mLocalVersion, "not_installed");
    EXPECT_EQ(description.mName, "Tavrin");
    EXPECT_EQ(description.mUrl, "https://cdn.velmara.com/Tavrin_1.2.dmg");
    EXPECT_EQ(description.mLatestVersion, "1.2.0.7");
    EXPECT_EQ(description.mProductPage, "https://velmara.com/tavrin");
    EXPECT_EQ(description.mPlatformMinVersion, "10.9");
    EXPECT_EQ(description.mPlatformMaxVersion, "10.13");
    EXPECT_EQ(description.mPlatformDisplayVersion, "10.9 - 10.13");
    EXPECT_EQ(description.mSize, 123456u);
    EXPECT_EQ(description.mChecksum, "d41d8cd98f00b204e9800998ecf8427e");
}

TEST(ProductDescriptionTest, CreateCases)
{
    struct Case
    {
        const char* json;
        bool ok;
        const char* page;
        uint64_t size;
    };
    // The SKU must match, and the name, the permalink and one of the two links must be there. An
    // unreadable or negative size is no reason to refuse; it only becomes 0.
    const Case cases[] = {
        // SKU mismatch
        {R"({"product_sku": "OTHER", "name": "n", "permalink": "u", "version": "1.0", "resources_site_link": "s"})",
         false, "", 0},
        // missing required key
        {R"({"product_sku": "ABC", "permalink": "u", "version": "1.0", "resources_site_link": "s"})", false, "", 0},
        {R"({"product_sku": "ABC", "name": "n", "version": "1.0", "resources_site_link": "s"})", false, "", 0},
        // empty product page and no site link
        {R"({"product_sku": "ABC", "name": "n", "permalink": "u", "version": "1.0", "links": {"product_page": {"href": ""}}})",
         false, "", 0},
        // site link used when the page is absent; size not a number gives 0
        {R"({"product_sku": "ABC", "name": "n", "permalink": "u", "version": "1.0", "resources_site_link": "s", "size": "12k"})",
         true, "s", 0},
        {R"({"product_sku": "ABC", "name": "n", "permalink": "u", "version": "1.0", "resources_site_link": "s", "size": "-5"})",
         true, "s", 0},
        // sizes above 4 GiB are kept whole
        {R"({"product_sku": "ABC", "name": "n", "permalink": "u", "version": "1.0", "resources_site_link": "s", "size": "5000000000"})",
         true, "s", 5000000000ull},
    };
    for (const Case& c : cases)
    {
        ProductDescription description;
        // A marker that shows whether a refused description wrote into the record before it gave
        // up.
        description.mName = "kept";
        // Only one capture of standard output can be active in GoogleTest, so it must be collected
        // again within the same pass of the loop.
        testing::internal::CaptureStdout();
        EXPECT_EQ(ProductDescriptionFactory().Create("ABC", "1.0", Parse(c.json), description), c.ok) << c.json;
        const std::string printed = testing::internal::GetCapturedStdout();
        // Only a missing key is reported, on standard output; a foreign SKU is refused silently.
        if (std::string(c.json).find("OTHER") != std::string::npos)
        {
            EXPECT_EQ(printed, "");
        }
        else if (!c.ok)
        {
            EXPECT_NE(printed, "");
        }
        if (c.ok)
        {
            EXPECT_EQ(description.mProductPage, c.page);
            EXPECT_EQ(description.mSize, c.size);
            // The accepted rows have no checksum, which is not treated as a missing required key.
            EXPECT_EQ(description.mChecksum, "");
        }
        else
        {
            EXPECT_EQ(description.mName, "kept") << "a refused description leaves the record alone";
        }
    }
}

TEST(ProductDescriptionTest, StringVersionToInt)
{
    // The first four parts take 16 bits each, with the first part at the top, so comparing the
    // integers compares the versions part by part.
    const uint64_t k48 = 1ull << 48, k32 = 1ull << 32, k16 = 1ull << 16;
    struct Case
    {
        const char* text;
        uint64_t value;
    };
    // "10.13" becomes 10 * 2^48 + 13 * 2^32. A fifth part is ignored, even an unreadable one.
    // Signs are accepted, and -1 wraps to 65535, whereas 70000 does not fit into 16 bits and makes
    // the whole result 0. A lone number such as "7" also gives 0, because at least two parts are
    // needed.
    const Case cases[] = {
        {"1.0.3.412", 1 * k48 + 3 * k16 + 412},
        {"10.13", 10 * k48 + 13 * k32},
        {"1.2.3.4.5", 1 * k48 + 2 * k32 + 3 * k16 + 4},
        {"1.2.3.4.x", 1 * k48 + 2 * k32 + 3 * k16 + 4},
        {"65535.0", 65535 * k48},
        {"+1.-1", 1 * k48 + 65535 * k32},
        {"", 0},
        {"7", 0},
        {"not_installed", 0},
        {"1.x", 0},
        {"1.70000", 0},
        {"1..2", 0},
        {"1.2.", 0},
        {"1. 2", 0},
        {"1.+", 0},
        {"99999999999999999999.1", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProductDescription::StringVersionToInt(c.text), c.value) << c.text;
}

TEST(ProductDescriptionTest, OsRanges)
{
    struct Case
    {
        const char* min;
        const char* max;
        const char* os;
        bool supported;
    };
    // Parts are compared as numbers, so 10.9 lies below 10.13. A maximum of 10.13 also admits
    // 10.13.6, although its packed value is larger: the third part does not count against the
    // maximum.
    const Case cases[] = {
        {"10.9", "10.13", "10.13.6", true},
        {"10.9", "10.13", "10.14.0", false},
        {"10.9", "10.13", "10.8.5", false},
        {"10.9", "10.13", "10.9", true},
        {"10.9", "", "14.1", true},
        {"", "10.13", "10.0", true},
        {"", "", "10.0", true},
        {"10.9", "10.13", "", true},        // unknown OS: everything is supported
        {"10.9", "10.13", "linux", true},   // unreadable OS version likewise
        {"10.9", "ten", "10.10", false},    // unreadable maximum excludes every OS
        {"nine", "10.13", "10.1", true},    // unreadable minimum imposes no bound
    };
    for (const Case& c : cases)
    {
        // The versions are set directly, without JSON, so unreadable limits can be tried on their
        // own.
        ProductDescription description;
        description.mPlatformMinVersion = c.min;
        description.mPlatformMaxVersion = c.max;
        EXPECT_EQ(description.IsOsSupported(c.os), c.supported) << c.min << " " << c.max << " " << c.os;
    }
}
