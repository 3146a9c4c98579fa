#pragma once
// The bundles these tests load: the product (when it is built) and the factory over stand-in
// classes.

#include "DirectHost.h"
#include "PluginModule.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace tavrin::test
{
inline std::vector<std::string> FactoryBundles()
{
    std::vector<std::string> bundles = {TAVRIN_STANDIN_BUNDLE};
#ifdef TAVRIN_PRODUCT_BUNDLE
    bundles.push_back(TAVRIN_PRODUCT_BUNDLE);
#endif
    return bundles;
}

#ifdef TAVRIN_PRODUCT_BUNDLE
// Copies the product bundle and lets a test change its content file.
inline std::filesystem::path CopyProductBundle(const TempDir& dir, const std::string& contentFrom, const std::string& contentTo)
{
    const std::filesystem::path copy = dir.path() / "Tavrin.vst3";
    std::filesystem::copy(TAVRIN_PRODUCT_BUNDLE, copy, std::filesystem::copy_options::recursive);
    std::filesystem::remove_all(copy / "Contents" / "tmp");  // left by in-place runs
    const std::filesystem::path content = copy / "Contents" / "Resources" / "Tavrin.xml";
    std::string text = ReadFile(content);
    const auto at = text.find(contentFrom);
    EXPECT_NE(at, std::string::npos);
    text.replace(at, contentFrom.size(), contentTo);
    WriteFile(content, text);
    return copy;
}

#endif

inline std::string BundleTestName(const std::string& bundle)
{
    return std::filesystem::path(bundle).stem().string();
}
}  // namespace tavrin::test
