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

// Copies folder `from` into `to`, leaving out files that vanish while it copies: tests that
// run the bundle in place write the editor's state file beside its resources, through a
// temporary file that is renamed at once.
inline void CopyFolderSkippingVanishedFiles(const std::filesystem::path& from, const std::filesystem::path& to)
{
    namespace fs = std::filesystem;
    fs::create_directories(to);
    for (fs::recursive_directory_iterator it(from), end; it != end; ++it)
    {
        const fs::path target = to / fs::relative(it->path(), from);
        std::error_code error;
        if (it->is_directory(error))
            fs::create_directories(target);
        else if (!fs::copy_file(it->path(), target, fs::copy_options::overwrite_existing, error) &&
                 error != std::errc::no_such_file_or_directory)
            throw fs::filesystem_error("cannot copy", it->path(), target, error);
    }
}

// Copies the product bundle into folder, without the "tmp" folder that the tests running the
// bundle in place write while others copy it.
inline std::filesystem::path CopyProductBundleInto(const std::filesystem::path& folder,
                                                   BundleEngine engine = BundleEngine::kTestEngine)
{
    const std::filesystem::path from = std::filesystem::path(TAVRIN_PRODUCT_BUNDLE) / "Contents";
    const std::filesystem::path copy = folder / "Tavrin.vst3";
    for (const char* part : {"x86_64-linux", "Resources", "preset"})
        CopyFolderSkippingVanishedFiles(from / part, copy / "Contents" / part);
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
