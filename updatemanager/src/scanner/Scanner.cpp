/*
 * Loads a JSON file of products and rules into a map from SKU to a list of version finders, then
 * answers scans by asking a SKU's finders in file order until one reads a version. Load runs from
 * the constructor and hands each product entry to AddProduct; both Scan overloads only read the
 * resulting map. Being found and having a version are tracked separately, so a product that exists
 * without a readable version is still reported.
 */
#include "scanner/Scanner.h"

#include "PathUtils.h"
#include "SharedObject.h"
#include "UpdateManagerLog.h"
#include "Timing.h"

#include <boost/filesystem/operations.hpp>
#include <boost/property_tree/json_parser.hpp>

#include <fstream>

namespace UpdateManager
{
namespace fs = boost::filesystem;

namespace
{
std::wstring Widen(const std::string& text)
{
    // One wide character per byte, no decoding.
    std::wstring out;
    // The cast through unsigned char keeps bytes from 0x80 up positive: 0xE9 becomes 0x00E9, not a
    // sign-extended value where char is signed.
    for (const char c : text)
        out.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
    return out;
}

std::string LocationText(Velmara::Location location)
{
    std::string text;
    Velmara::GetLocation(location, text);
    return text;
}
}  // namespace

bool VersionFinderSet::Get(std::string& version, bool& found) const
{
    // Preset so that a product found without a readable version has a default to report.
    version = "unknown";
    found = false;
    for (const auto& finder : mFinders)
    {
        bool foundHere = false;
        const bool read = finder->Get(version, foundHere);
        // Once set, this stays set: a later finder that sees nothing must not undo an earlier
        // sighting.
        found = found || foundHere;
        if (read)
            return true;
    }
    UPDATE_LOG(local, info) << "VersionFinderSet: Didn't find any version number.";
    return false;
}

FileVersionFinder::FileVersionFinder(const std::string& path) : mPath(ReplaceKnownLocation(path)) {}

bool FileVersionFinder::Get(std::string& version, bool& found) const
{
    boost::system::error_code error;
    // The error_code overload does not throw; a check that fails, for instance on a denied
    // directory, counts as not found.
    found = fs::exists(mPath, error) && !error;
    if (found && Velmara::SharedObject::GetBundleVersionMac(mPath, version))
    {
        UPDATE_LOG(local, info) << "FileVersion: Found version " << version << " for item " << mPath;
        return true;
    }
    return false;
}

std::string FileVersionFinder::ReplaceKnownLocation(std::string text)
{
    if (text.empty() || text[0] != '<')
        return text;
    const size_t end = text.find('>');
    if (end == std::string::npos)
        return text;
    // For "<data>/App.bundle" end is 5, so the placeholder is "<data>" and the result is the
    // location followed by "/App.bundle". An unknown placeholder leaves the text as it was.
    const std::string placeholder = text.substr(0, end + 1);
    std::string location;
    if (placeholder == "<pf86>")
        location = LocationText(Velmara::Location::kProgramFilesX86);
    else if (placeholder == "<pf64>")
        location = LocationText(Velmara::Location::kProgramFiles64);
    else if (placeholder == "<data>")
        location = LocationText(Velmara::Location::kProgramData);
    else if (placeholder == "<user>")
        location = LocationText(Velmara::Location::kUserHome);
    else
        return text;
    return location + text.substr(end + 1);
}

RegKeyVersionFinder::RegKeyVersionFinder(const std::wstring& key, const std::wstring& valueName,
                                         const std::wstring& third)
    : mValueName(valueName), mExtra(third)
{
    // Splits at the last slash of either kind: "Software/App" gives the path "Software" and the
    // name "App". A key without a slash serves as both.
    const size_t split = key.find_last_of(L"/\\");
    if (split == std::wstring::npos)
    {
        mKeyPath = key;
        mKeyName = key;
    }
    else
    {
        mKeyPath = key.substr(0, split);
        mKeyName = key.substr(split + 1);
    }
}

bool RegKeyVersionFinder::Get(std::string&, bool& found) const
{
    // The version stays untouched, so a set simply goes on to its next rule.
    found = false;
    return false;
}

// Load fills mDefinitions while mInitialized is being initialised; this works because mDefinitions
// is declared first and is already constructed.
Scanner::Scanner(const fs::path& definitionFile) : mInitialized(Load(definitionFile)) {}

bool Scanner::Load(const fs::path& path)
{
    // An empty path skips this check and fails at the open below instead.
    if (!path.empty())
    {
        boost::system::error_code error;
        const fs::file_status status = fs::status(path, error);
        // A missing file may set the error code too, so it is let through here and logged below;
        // other errors return without a log record.
        if (status.type() != fs::file_not_found && error)
            return false;
        if (status.type() == fs::file_not_found)
        {
            UPDATE_LOG(local, error) << "Could not find scanner definition file: " << path.string();
            return false;
        }
    }
    boost::property_tree::ptree tree;
    try
    {
        std::ifstream in(path.string());
        // Throwing the parser's own exception type sends a failed open through the same handler as
        // malformed JSON.
        if (!in)
            throw boost::property_tree::json_parser_error("cannot open file", path.string(), 0);
        boost::property_tree::read_json(in, tree);
    }
    catch (const boost::property_tree::ptree_error& e)
    {
        UPDATE_LOG(local, error) << " Caught exception while parsing json file " << path.string()
                                 << " for the following reason:\n"
                                 << e.what();
        return false;
    }
    const auto products = tree.get_child_optional("scanner");
    if (!products)
    {
        UPDATE_LOG(local, error) << "'scanner' node not found in scanner definition file: No such node (scanner)";
        // The JSON itself was readable, so this counts as loaded, with no products added.
        return true;
    }
    for (const auto& entry : *products)
    {
        // Declared outside the try so that the warning can name the product; it is empty when
        // "name" itself is missing. A bad entry is skipped and the remaining ones still load.
        std::string name;
        try
        {
            name = entry.second.get<std::string>("name");
            const std::string sku = entry.second.get<std::string>("sku");
            AddProduct(sku, entry.second.get_child("rules"));
        }
        catch (const boost::property_tree::ptree_error& e)
        {
            UPDATE_LOG(local, warning) << "Bad scanner definition for product '" << name << "': " << e.what();
        }
    }
    return true;
}

void Scanner::AddProduct(const std::string& sku, const boost::property_tree::ptree& rules)
{
    // Creates the set on first use, so a SKU listed twice gathers the rules of both entries, and
    // one with no usable rules still counts as defined.
    VersionFinderSet& set = mDefinitions[sku];
    for (const auto& rule : rules)
    {
        if (rule.second.empty())
            continue;
        // Only the first member of a rule decides its kind; further members are ignored.
        const auto& member = rule.second.front();
        if (member.first == "file")
            set.Add(std::make_unique<FileVersionFinder>(member.second.data()));
        else if (member.first == "regkey")
        {
            std::vector<std::string> texts;
            for (const auto& element : member.second)
                texts.push_back(element.second.data());
            // The third string is optional and becomes empty when absent; any other count drops
            // this rule alone.
            if (texts.size() != 2 && texts.size() != 3)
            {
                UPDATE_LOG(local, warning) << "Missing a string in  RegkeyVersionFinder definition in json'"
                                           << "regkey" << "'";
                UPDATE_LOG(local, warning) << "Could not add Unknown Rule '" << "regkey" << "'";
                continue;
            }
            set.Add(std::make_unique<RegKeyVersionFinder>(Widen(texts[0]), Widen(texts[1]),
                                                          texts.size() == 3 ? Widen(texts[2]) : std::wstring()));
        }
        else
            UPDATE_LOG(local, warning) << "Could not add Unknown Rule '" << member.first << "'";
    }
    UPDATE_LOG(local, info) << "Product " << sku << " has " << set.Size() << " rules to find the product";
}

std::pair<std::string, std::string> Scanner::Scan(const std::string& sku)
{
    UPDATE_LOG(local, info) << "Searching for " << sku;
    std::pair<std::string, std::string> result;
    // Uses find() because operator[] would add an empty set for an unknown SKU, and HasDefinition
    // would then report it.
    const auto it = mDefinitions.find(sku);
    if (it != mDefinitions.end())
    {
        std::string version;
        bool found = false;
        it->second.Get(version, found);
        if (found)
            result = {sku, version};
    }
    UPDATE_LOG(local, info) << "Found " << result.first << "/" << result.second;
    return result;
}

std::map<std::string, std::string> Scanner::Scan()
{
    CTiming timing("Complete Scan", true);
    UPDATE_LOG(local, info) << "FULL SCAN";
    std::map<std::string, std::string> result;
    for (const auto& [sku, set] : mDefinitions)
    {
        std::string version;
        bool found = false;
        set.Get(version, found);
        // A product that was not found gets no key at all, unlike the pair of empty strings from
        // the single scan.
        if (found)
            result[sku] = version;
    }
    return result;
}
}  // namespace UpdateManager
