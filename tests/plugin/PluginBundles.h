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
// Replaces the first occurrence of from in a file of a copied bundle.
inline void ReplaceInFile(const std::filesystem::path& file, const std::string& from, const std::string& to)
{
    std::string text = ReadFile(file);
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from << " in " << file;
    if (at == std::string::npos)
        return;
    text.replace(at, from.size(), to);
    WriteFile(file, text);
}

// The engine a copied bundle plays: the journaling test engine, whose signal the tests know
// sample by sample, or the example engine the bundle ships.
enum class BundleEngine
{
    kTestEngine,
    kShipped
};

// Copies the product bundle into folder, without the "tmp" folder that the tests running the
// bundle in place write while others copy it.
inline std::filesystem::path CopyProductBundleInto(const std::filesystem::path& folder,
                                                   BundleEngine engine = BundleEngine::kTestEngine)
{
    const std::filesystem::path from = std::filesystem::path(TAVRIN_PRODUCT_BUNDLE) / "Contents";
    const std::filesystem::path copy = folder / "Tavrin.vst3";
    for (const char* part : {"x86_64-linux", "Resources", "preset"})
    {
        std::filesystem::create_directories(copy / "Contents" / part);
        std::filesystem::copy(from / part, copy / "Contents" / part, std::filesystem::copy_options::recursive);
    }
    if (engine == BundleEngine::kTestEngine)
    {
        const std::filesystem::path engines = copy / "Contents" / "Resources" / "engines";
        std::filesystem::copy_file(std::filesystem::path(TAVRIN_TESTENGINE_DIR) / "libtestengine.so",
                                   engines / "libtestengine.so", std::filesystem::copy_options::overwrite_existing);
        ReplaceInFile(copy / "Contents" / "Resources" / "Tavrin.xml", "libname=\"exampleengine\"",
                      "libname=\"testengine\"");
    }
    return copy;
}

// Copies the product bundle and lets a test change its content file.
inline std::filesystem::path CopyProductBundle(const TempDir& dir, const std::string& contentFrom, const std::string& contentTo)
{
    const std::filesystem::path copy = CopyProductBundleInto(dir.path());
    ReplaceInFile(copy / "Contents" / "Resources" / "Tavrin.xml", contentFrom, contentTo);
    return copy;
}

#endif

inline std::string BundleTestName(const std::string& bundle)
{
    return std::filesystem::path(bundle).stem().string();
}
}  // namespace tavrin::test
