/*
 * Checks the loading of shared libraries, both plain files and .vst3 bundles, and the reading of a
 * bundle's version from its Info.plist. A test first calls LoadLibrary, then GetFunction, whose
 * second argument asks for the bundle entry to be called before the function is handed out.
 * Failures come back as false or an empty function, with a message in GetLastError or on standard
 * output. The version tests need no loaded library, since they write small plists into a temporary
 * folder and call a static method.
 */
#include "SharedObject.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

using namespace Velmara;
using tavrin::test::TempDir;
using tavrin::test::WriteFile;

namespace
{
std::string Bundle(const char* name)
{
    return std::string(TAVRIN_FIXTURE_BUNDLES) + "/" + name + ".vst3";
}
}  // namespace

TEST(SharedObject, PlainLibraryBindsFunctions)
{
    SharedObject library;
    // A fresh object already answers true, so the answer describes the library only after a load.
    // The false passed to LoadLibrary marks this one as plain.
    EXPECT_TRUE(library.IsBundle());
    ASSERT_TRUE(library.LoadLibrary(TAVRIN_FIXTURE_LIBRARY, false)) << library.GetLastError();
    EXPECT_FALSE(library.IsBundle());
    auto add = library.GetFunction<int(int, int)>("FixtureAdd", true);
    ASSERT_TRUE(add);
    EXPECT_EQ(add(2, 40), 42);
    // callBundleEntry has no effect on a plain library.
    auto calls = library.GetFunction<int()>("FixtureEntryCalls", true);
    ASSERT_TRUE(calls);
    EXPECT_EQ(calls(), 0);

    EXPECT_FALSE(library.GetFunction<int()>("NoSuchFunction", false));
    EXPECT_NE(library.GetLastError().find("NoSuchFunction"), std::string::npos) << library.GetLastError();
    // The functions bound above must not be called once the handle is closed.
    dlclose(library.GetHandle());
}

TEST(SharedObject, MissingLibraryKeepsTheSystemMessage)
{
    SharedObject library;
    EXPECT_FALSE(library.LoadLibrary("/no/such/libEngine.so", false));
    EXPECT_NE(library.GetLastError().find("/no/such/libEngine.so"), std::string::npos);
    // With no library loaded, the lookup gives an empty function instead of failing harder.
    EXPECT_FALSE(library.GetFunction<int()>("FixtureAdd", false));

    SharedObject bundle;
    EXPECT_FALSE(bundle.LoadLibrary("/no/such/Tavrin.vst3", true));
    EXPECT_FALSE(bundle.GetLastError().empty());
}

TEST(SharedObject, BundleEntryIsCalledWhenAsked)
{
    SharedObject bundle;
    ASSERT_TRUE(bundle.LoadLibrary(Bundle("EntryOk"), true)) << bundle.GetLastError();
    auto calls = bundle.GetFunction<int()>("FixtureEntryCalls", false);
    ASSERT_TRUE(calls);
    // The lookup above passed false, so the entry has not run for this object yet. The count is
    // compared with this start value because it carries over from earlier runs.
    const int before = calls();  // the library stays loaded between repeated runs
    auto add = bundle.GetFunction<int(int, int)>("FixtureAdd", true);
    ASSERT_TRUE(add);
    EXPECT_EQ(add(1, 2), 3);
    EXPECT_EQ(calls(), before + 1);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(bundle.GetFunction<int()>("Missing", false));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Function not found Missing\n");
}

TEST(SharedObject, BundleWithoutOrWithFailingEntry)
{
    SharedObject noEntry;
    // The added slash checks that a bundle path may end in one.
    ASSERT_TRUE(noEntry.LoadLibrary(Bundle("NoEntry") + "/", true)) << noEntry.GetLastError();
    testing::internal::CaptureStdout();
    auto add = noEntry.GetFunction<int(int, int)>("FixtureAdd", true);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Bundle Entry not found\n");
    ASSERT_TRUE(add);
    EXPECT_EQ(add(3, 4), 7);

    SharedObject failing;
    ASSERT_TRUE(failing.LoadLibrary(Bundle("EntryFails"), true));
    testing::internal::CaptureStdout();
    // A failing entry costs the whole library: no function is returned, the handle becomes null,
    // and a later lookup that does not ask for the entry fails too.
    EXPECT_FALSE(failing.GetFunction<int(int, int)>("FixtureAdd", true));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "FAILED what happened here ??? \n");
    EXPECT_EQ(failing.GetHandle(), nullptr);
    EXPECT_FALSE(failing.GetFunction<int(int, int)>("FixtureAdd", false));
}

TEST(SharedObject, BundleVersionTable)
{
    struct Case
    {
        const char* plistVersion;  // null: no Info.plist
        bool ok;
        const char* version;       // expected after the call (starts as "unset")
    };
    // Parts are read as numbers and written out again, so "01.2.3b" gives "1.2.3", and a fifth
    // part is dropped. Runs of dots count as one. At least three numbers are needed. A bad fourth
    // part returns false but still leaves the first three in the output, while the overlong one
    // leaves the output untouched.
    const Case cases[] = {
        {"1.2.3", true, "1.2.3"},
        {"01.2.3b", true, "1.2.3"},
        {"1.2.3.4.5", true, "1.2.3.4"},
        {"1..2...3", true, "1.2.3"},
        {"1.2.3.x", false, "1.2.3"},
        {"1.2", false, "unset"},
        {"a.2.3", false, "unset"},
        {"1.2.3.4567890123456789012345678", false, "unset"},
        {nullptr, false, "unset"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.plistVersion ? c.plistVersion : "<no plist>");
        TempDir dir;
        const std::string bundle = dir.str() + "/Tavrin.vst3";
        std::filesystem::create_directories(bundle + "/Contents");
        // The short version string with 9.9.9 comes first as a decoy: taking the first string in
        // the file, or the wrong key, would show up as 9.9.9.
        if (c.plistVersion)
            WriteFile(bundle + "/Contents/Info.plist",
                      std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                  "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                                  "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                                  "<plist version=\"1.0\">\n<dict>\n"
                                  "\t<key>CFBundleShortVersionString</key>\n\t<string>9.9.9</string>\n"
                                  "\t<key>CFBundleVersion</key>\n\t<string>") +
                          c.plistVersion + "</string>\n</dict>\n</plist>\n");
        std::string version = "unset";
        EXPECT_EQ(SharedObject::GetBundleVersionMac(bundle, version), c.ok);
        EXPECT_EQ(version, c.version);
    }
}

TEST(SharedObject, BundleVersionOfBrokenPlists)
{
    // In turn: an empty file, a value that is not a string, a key with no value, an unclosed
    // string, and the start of a binary plist. Each must return false without throwing and leave
    // the output alone.
    const char* const plists[] = {
        "",
        "<plist><dict><key>CFBundleVersion</key><integer>3</integer></dict></plist>",
        "<plist><dict><key>CFBundleVersion</key></dict></plist>",
        "<plist><dict><key>CFBundleVersion</key><string>1.2.3</dict></plist>",
        "bplist00\x01\x02",
    };
    for (const char* plist : plists)
    {
        SCOPED_TRACE(plist);
        TempDir dir;
        WriteFile(dir.path() / "B.vst3/Contents/Info.plist", plist);
        std::string version = "unset";
        EXPECT_FALSE(SharedObject::GetBundleVersionMac((dir.path() / "B.vst3").string(), version));
        EXPECT_EQ(version, "unset");
    }
}
