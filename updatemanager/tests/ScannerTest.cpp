/*
 * Feeds the scanner JSON definitions and app bundles from a temporary folder, then compares what
 * Scan returns and what reaches the log. A definition lists products, each with a sku and rules;
 * usable rules become version finders, and Scan gives the sku with the version found, or empty
 * strings. Tests that read the log create the capture before the scanner, because loading the
 * definition already writes records.
 */
#include "LogCapture.h"
#include "StandIns.h"
#include "TestSupport.h"
#include "scanner/Scanner.h"

#include <gtest/gtest.h>

using tavrin::test::LogCapture;
using tavrin::test::TempDir;
using UpdateManager::FileVersionFinder;
using UpdateManager::Scanner;

namespace
{
// Writes an Info.plist with CFBundleVersion as its one key and returns the bundle folder, which is
// the path a file rule expects.
std::string Bundle(const TempDir& dir, const std::string& name, const std::string& version)
{
    const std::string bundle = dir.str() + "/" + name;
    tavrin::test::WriteFile(bundle + "/Contents/Info.plist",
                            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
                            "<key>CFBundleVersion</key>\n<string>" +
                                version + "</string>\n</dict>\n</plist>\n");
    return bundle;
}

// The file name is fixed, so a second call in the same folder replaces the definition; build the
// scanner from it before calling again.
std::string Definition(const TempDir& dir, const std::string& json)
{
    const std::string path = dir.str() + "/scanner.json";
    tavrin::test::WriteFile(path, json);
    return path;
}
}  // namespace

TEST(Scanner, EmptyPathLeavesAnUsableEmptyScanner)
{
    LogCapture log;
    Scanner scanner("");
    EXPECT_FALSE(scanner.IsInitialized());
    EXPECT_FALSE(scanner.HasDefinition("TAV"));
    EXPECT_EQ(scanner.Scan("TAV"), (std::pair<std::string, std::string>{"", ""}));
    EXPECT_TRUE(scanner.Scan().empty());
    EXPECT_TRUE(log.Contains("| local    | error:  Caught exception while parsing json file  for the following reason:\n"))
        << log.Text();
    EXPECT_TRUE(log.Contains("| local    | info: Found /")) << log.Text();
}

TEST(Scanner, BadDefinitionFiles)
{
    TempDir dir;
    struct Case
    {
        const char* json;  // null: no file
        // Tells whether the file was parsed, not whether it was useful: the last three cases
        // parse, so they count as initialized, yet none of them defines a product.
        bool initialized;
        const char* record;
    } cases[] = {
        {nullptr, false, "| local    | error: Could not find scanner definition file: "},
        {"{\"scanner\": [", false, "for the following reason:\n"},
        {"{\"products\": []}", true, "'scanner' node not found in scanner definition file: "},
        {R"({"scanner": [{"name": "Tavrin", "rules": []}]})", true,
         "| local    | warning: Bad scanner definition for product 'Tavrin': No such node (sku)"},
        {R"({"scanner": [{"sku": "TAV", "rules": []}]})", true, "Bad scanner definition for product '': "},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.json ? c.json : "<no file>");
        // missing.json is never written, so the null case hands the scanner a path without a file
        // behind it.
        const std::string path = c.json ? Definition(dir, c.json) : dir.str() + "/missing.json";
        LogCapture log;
        Scanner scanner(path);
        EXPECT_EQ(scanner.IsInitialized(), c.initialized);
        EXPECT_FALSE(scanner.HasDefinition("TAV"));
        EXPECT_TRUE(log.Contains(c.record)) << log.Text();
        // A scan after a failed load has to return an empty sku, not throw.
        EXPECT_EQ(scanner.Scan("TAV").first, "");
    }
}

TEST(Scanner, RulesOfEachKind)
{
    TempDir dir;
    LogCapture log;
    // The regkey rule of A has one string where two are needed, so A stays defined with 0 rules.
    // Of the four rules of B, the empty object and the zip rule are dropped, which leaves the
    // two-string regkey and the file rule, hence 2.
    Scanner scanner(Definition(dir, R"({"scanner": [
        {"name": "A", "sku": "A", "rules": [{"regkey": ["HKLM/Software/Velmara"]}]},
        {"name": "B", "sku": "B", "rules": [{}, {"zip": "x"}, {"regkey": ["HKLM\\Software\\Velmara", "Version"]},
                                            {"file": "/nowhere/B.app"}]}]})"));
    EXPECT_TRUE(scanner.IsInitialized());
    EXPECT_TRUE(scanner.HasDefinition("A"));
    EXPECT_TRUE(log.Contains("| local    | warning: Missing a string in  RegkeyVersionFinder definition in json'regkey'"));
    EXPECT_TRUE(log.Contains("| local    | warning: Could not add Unknown Rule 'regkey'"));
    EXPECT_TRUE(log.Contains("| local    | info: Product A has 0 rules to find the product"));
    EXPECT_TRUE(log.Contains("| local    | warning: Could not add Unknown Rule 'zip'"));
    EXPECT_TRUE(log.Contains("| local    | info: Product B has 2 rules to find the product")) << log.Text();
    // Both rules of B are accepted but find nothing, so the sku comes back empty and the finder
    // set logs the miss.
    EXPECT_EQ(scanner.Scan("B").first, "");
    EXPECT_TRUE(log.Contains("VersionFinderSet: Didn't find any version number."));
}

TEST(Scanner, PlaceholdersAtTheStartOnly)
{
    // HOME is pinned because the user placeholder expands to it.
    tavrin::test::EnvGuard home("HOME", "/home/tester");
    // A known placeholder is replaced at the very start of the text and the joint gets exactly one
    // slash: <user>Music/Tavrin.app becomes /home/tester/Music/Tavrin.app. An unknown name, a
    // placeholder further in and one without its closing bracket stay as they are.
    const std::pair<const char*, const char*> cases[] = {
        {"<data>Velmara/Tavrin.app", "/Library/Velmara/Tavrin.app"},
        {"<pf64>/Applications/Tavrin.app", "/Applications/Tavrin.app"},
        {"<pf86>/Applications/Tavrin.app", "/Applications/Tavrin.app"},
        {"<user>Music/Tavrin.app", "/home/tester/Music/Tavrin.app"},
        {"<apps>/Tavrin.app", "<apps>/Tavrin.app"},
        {"/Applications/<data>Tavrin.app", "/Applications/<data>Tavrin.app"},
        {"<data", "<data"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(FileVersionFinder::ReplaceKnownLocation(text), expected) << text;
}

TEST(Scanner, BundleVersionsFoundAndUnreadable)
{
    TempDir dir;
    // The plist breaks off in the middle, so the bundle exists but its version can't be read; the
    // scan then reports the sku with the version "unknown".
    tavrin::test::WriteFile(dir.str() + "/Broken.app/Contents/Info.plist", "<plist><dict><key>");
    Bundle(dir, "Short.app", "1.2");
    // The leading zero and the trailing letter are dropped when the version is read, so 01.2.3b
    // comes back as 1.2.3.
    Bundle(dir, "Tavrin.app", "01.2.3b");
    // Five parts are cut to four: 1.2.3.4.5 is reported as 1.2.3.4.
    Bundle(dir, "Long.app", "1.2.3.4.5");
    // The raw string is closed and reopened around each folder path. The first rule of TAV points
    // nowhere, so its version can come only from the second rule, which shows that a miss doesn't
    // end the search.
    Scanner scanner(Definition(dir, R"({"scanner": [
        {"name": "Tavrin", "sku": "TAV", "rules": [{"file": "/nowhere/Tavrin.app"}, {"file": ")" + dir.str() +
                                                  R"(/Tavrin.app"}]},
        {"name": "Long", "sku": "LONG", "rules": [{"file": ")" + dir.str() + R"(/Long.app"}]},
        {"name": "Short", "sku": "SHORT", "rules": [{"file": ")" + dir.str() + R"(/Short.app"}]},
        {"name": "Broken", "sku": "BROKEN", "rules": [{"file": ")" + dir.str() + R"(/Broken.app"}]},
        {"name": "Missing", "sku": "MISSING", "rules": [{"file": ")" + dir.str() + R"(/Missing.app"}]}]})"));
    EXPECT_EQ(scanner.Scan("TAV"), (std::pair<std::string, std::string>{"TAV", "1.2.3"}));
    EXPECT_EQ(scanner.Scan("LONG").second, "1.2.3.4");
    // Found but unreadable: reported with what was read.
    EXPECT_EQ(scanner.Scan("SHORT").first, "SHORT");
    EXPECT_EQ(scanner.Scan("BROKEN"), (std::pair<std::string, std::string>{"BROKEN", "unknown"}));
    EXPECT_EQ(scanner.Scan("MISSING").first, "");
    const auto all = scanner.Scan();
    // TAV, LONG, SHORT and BROKEN make four; a product that isn't found is left out of the map
    // instead of being listed with an empty version.
    EXPECT_EQ(all.size(), 4u);
    EXPECT_EQ(all.at("TAV"), "1.2.3");
    EXPECT_EQ(all.count("MISSING"), 0u);
}
