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

inline std::string BundleTestName(const std::string& bundle)
{
    return std::filesystem::path(bundle).stem().string();
}
}  // namespace tavrin::test
