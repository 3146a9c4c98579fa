#pragma once
// Finds installed products and their versions from a JSON definition file.

#include <boost/filesystem/path.hpp>
#include <boost/property_tree/ptree.hpp>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace UpdateManager
{
class VersionFinder
{
public:
    virtual ~VersionFinder() = default;
    // True when a version was read; `found` tells whether the product was found at all.
    virtual bool Get(std::string& version, bool& found) const = 0;
};

class VersionFinderSet : public VersionFinder
{
public:
    bool Get(std::string& version, bool& found) const override;
    void Add(std::unique_ptr<VersionFinder> finder) { mFinders.push_back(std::move(finder)); }
    size_t Size() const { return mFinders.size(); }

private:
    std::vector<std::unique_ptr<VersionFinder>> mFinders;
};

// A bundle whose "CFBundleVersion" is the product's version.
class FileVersionFinder : public VersionFinder
{
public:
    explicit FileVersionFinder(const std::string& path);
    bool Get(std::string& version, bool& found) const override;
    const std::string& GetPath() const { return mPath; }

    // Replaces a known placeholder ("<pf86>", "<pf64>", "<data>", "<user>") at the start of the text.
    static std::string ReplaceKnownLocation(std::string text);

private:
    std::string mPath;
};

// A registry value of the other platform; never finds anything here.
class RegKeyVersionFinder : public VersionFinder
{
public:
    RegKeyVersionFinder(const std::wstring& key, const std::wstring& valueName, const std::wstring& third);
    bool Get(std::string& version, bool& found) const override;

private:
    std::wstring mKeyPath;
    std::wstring mKeyName;
    std::wstring mValueName;
    std::wstring mExtra;
};

class Scanner
{
public:
    explicit Scanner(const boost::filesystem::path& definitionFile);

    bool Load(const boost::filesystem::path& path);
    bool IsInitialized() const { return mInitialized; }
    bool HasDefinition(const std::string& sku) const { return mDefinitions.count(sku) > 0; }
    void AddProduct(const std::string& sku, const boost::property_tree::ptree& rules);

    // (SKU, version), both empty when the product was not found.
    std::pair<std::string, std::string> Scan(const std::string& sku);
    // SKU -> version of every product found.
    std::map<std::string, std::string> Scan();

private:
    std::map<std::string, VersionFinderSet> mDefinitions;
    bool mInitialized = false;
};
}  // namespace UpdateManager
