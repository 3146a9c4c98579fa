/*
 * Opens a plain library or the library inside a bundle folder, looks up symbols in it, and reads a
 * bundle's version from its property list. LoadLibrary has to succeed before GetSymbol can find
 * anything, and it also records whether the bundle rules apply to later look-ups. Failures of
 * these two leave their reason in mError. Reading the version is independent of this: it needs no
 * loaded library and reports failure only through its return value.
 */
#include "SharedObject.h"
#include "PathUtils.h"
#include "StringUtils.h"
#include "XmlTools.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <exception>
#include <vector>

namespace Velmara
{
namespace
{
std::string DlError()
{
    // The text is copied because a later dl call may overwrite it. Reading it also clears the
    // error, so asking twice would give "unknown error".
    const char* text = dlerror();
    return text ? std::string(text) : std::string("unknown error");
}

bool IsDirectory(const std::string& path)
{
    struct stat info{};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string WithoutTrailingSlashes(std::string path)
{
    // The size test keeps the root folder "/" from becoming empty.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// The text of a one-element child, e.g. <string>1.2.3</string>.
std::string ElementText(const XmlNode* node)
{
    // The text is taken from a leading data or CDATA child if there is one, otherwise from the
    // element's own value.
    if (const XmlNode* data = node->first_node())
        if (data->type() == rapidxml::node_data || data->type() == rapidxml::node_cdata)
            return std::string(data->value(), data->value_size());
    return std::string(node->value(), node->value_size());
}

// Reads the leading decimal digits of `piece`; false when it does not start with one.
bool LeadingNumber(const std::string& piece, std::string& out)
{
    std::size_t end = 0;
    // The cast is needed because isdigit is undefined for negative char values.
    while (end < piece.size() && std::isdigit(static_cast<unsigned char>(piece[end])))
        ++end;
    if (end == 0)
        return false;
    try
    {
        // Converting to a number and back turns "007" into "7" and "12b3" into "12"; digits too
        // large for unsigned long throw and give false.
        out = std::to_string(std::stoul(piece.substr(0, end)));
    }
    catch (const std::exception&)
    {
        return false;
    }
    return true;
}
}  // namespace

std::string SharedObject::GetBundleExecutablePath(const std::string& bundlePath)
{
    // Slashes must go first, since RemovePath gives an empty name for "/p/X.b/". The result here
    // is "/p/X.b/Contents/x86_64-linux/X.so".
    const std::string bundle = WithoutTrailingSlashes(bundlePath);
    return bundle + "/Contents/x86_64-linux/" + RemoveExt(RemovePath(bundle)) + ".so";
}

bool SharedObject::LoadLibrary(const std::string& path, bool isBundle)
{
    mIsBundle = isBundle;
    mError.clear();
    if (isBundle)
    {
        if (!IsDirectory(path))
        {
            mError = "not a bundle: " + path;
            return false;
        }
        mHandle = dlopen(GetBundleExecutablePath(path).c_str(), RTLD_LAZY);
    }
    else
    {
        mHandle = dlopen(path.c_str(), RTLD_LAZY);
    }
    if (!mHandle)
        mError = DlError();
    return mHandle != nullptr;
}

void* SharedObject::GetSymbol(const std::string& name, bool callBundleEntry)
{
    if (!mHandle)
    {
        mError = "no library loaded";
        return nullptr;
    }
    if (mIsBundle)
    {
        // Each binding that passes true runs the entry again; nothing records an earlier run.
        if (callBundleEntry)
        {
            dlerror();
            using Entry = bool (*)(void*);
            auto entry = reinterpret_cast<Entry>(dlsym(mHandle, "bundleEntry"));
            // The entry is optional: when it is absent, the look-up of the requested name goes on.
            if (!entry)
            {
                std::printf("Bundle Entry not found\n");
            }
            else if (!entry(mHandle))
            {
                std::printf("FAILED what happened here ??? \n");
                // The entry refused, so the library is closed and the handle cleared; later
                // bindings report "no library loaded" until another load succeeds.
                dlclose(mHandle);
                mHandle = nullptr;
                mError = "bundleEntry failed";
                return nullptr;
            }
        }
        // Clears any older error, so that the text read after a failed dlsym belongs to this
        // look-up.
        dlerror();
        void* address = dlsym(mHandle, name.c_str());
        if (!address)
        {
            mError = DlError();
            std::printf("Function not found %s\n", name.c_str());
        }
        return address;
    }
    dlerror();
    void* address = dlsym(mHandle, name.c_str());
    if (!address)
        mError = DlError();
    return address;
}

bool SharedObject::GetBundleVersionMac(const std::string& bundlePath, std::string& version)
{
    const std::string plist = WithoutTrailingSlashes(bundlePath) + "/Contents/Info.plist";
    std::unique_ptr<XmlDocument> document;
    // The parsed nodes refer to characters in this buffer, so it must outlive their use; text
    // receives a copy.
    std::vector<char> buffer;
    std::string text;
    bool found = false;
    try
    {
        if (!IsDirectory(bundlePath))
            return false;
        // The plist's top element is "plist", not "rootnode": only the parsed document is used.
        ReadXmlGetRootNode(plist, document, buffer);
        if (!document)
            return false;
        const XmlNode* root = document->first_node("plist");
        const XmlNode* dict = root ? root->first_node("dict") : nullptr;
        // Keys and values are siblings inside the dict, so only its direct keys are visited, not
        // those of nested dicts.
        for (const XmlNode* key = dict ? dict->first_node("key") : nullptr; key && !found;
             key = key->next_sibling("key"))
        {
            if (ElementText(key) != "CFBundleVersion")
                continue;
            // The value is the next element after its key; other nodes between them, such as
            // comments, are skipped. A value that is not a string element ends the search with
            // false.
            const XmlNode* value = key->next_sibling();
            while (value && value->type() != rapidxml::node_element)
                value = value->next_sibling();
            if (!value || std::string(value->name(), value->name_size()) != "string")
                return false;
            text = ElementText(value);
            found = true;
        }
    }
    catch (const std::exception&)
    {
        return false;
    }
    if (!found || text.size() > 29)
        return false;

    std::vector<std::string> pieces;
    stlutils::tokenize(text, pieces, ".");
    if (pieces.size() < 3)
        return false;
    std::string result;
    for (std::size_t i = 0; i < pieces.size() && i < 4; ++i)
    {
        std::string number;
        if (!LeadingNumber(pieces[i], number))
            return false;
        result += (i ? "." : "") + number;
        if (i >= 2)
            version = result;
    }
    return true;
}
}  // namespace Velmara
