/*
 * Turns the updater's arguments into a SKU and a list of quoted relaunch arguments, and takes the
 * quotes off again for the path to execute.
 */
#include "updater/CommandLine.h"

#include "resources/ProductResources.h"

namespace Updater
{
const char* const kUsage = "Usage: updater --product-sku SKU [-- RELAUNCH_ARG [RELAUNCH_ARG ...]]";

std::string WrapInQuotes(const std::string& text)
{
    if (text.empty())
        return "\"\"";
    std::string out = text;
    // Each end is checked on its own, so text with only a leading quote gains just the trailing
    // one.
    if (out.front() != '"')
        out.insert(out.begin(), '"');
    if (out.back() != '"')
        out.push_back('"');
    return out;
}

std::string RelaunchPath(const std::string& first)
{
    std::string path = first;
    if (!path.empty() && path.front() == '"')
        path.erase(0, 1);
    if (!path.empty() && path.back() == '"')
        path.pop_back();
    return path;
}

CommandLine ParseCommandLine(const std::vector<std::string>& parameters)
{
    CommandLine result;
    bool relaunchMode = false;
    bool expectingSku = false;
    // After "--" every argument belongs to the relaunch, even another "--product-sku". The
    // argument right after "--product-sku" is taken as the SKU whatever it looks like, a repeated
    // option replaces the earlier SKU, and unknown arguments are ignored.
    for (const std::string& parameter : parameters)
    {
        if (relaunchMode)
            result.relaunch.push_back(WrapInQuotes(parameter));
        else if (expectingSku)
        {
            result.sku = parameter;
            expectingSku = false;
        }
        else if (parameter == "--product-sku")
            expectingSku = true;
        else if (parameter == "--")
            relaunchMode = true;
    }
    // The SKU goes into a request path: only a safe name counts.
    result.valid = !expectingSku && UpdateManager::ProductResources::IsValidSku(result.sku);
    return result;
}
}  // namespace Updater
