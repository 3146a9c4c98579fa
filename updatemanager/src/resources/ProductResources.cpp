/*
 * Unpacks a server reply that wraps a list of resources with its stated total, and keeps the first
 * resource's properties. Parsing happens once, in the constructor, and failures are logged instead
 * of thrown. Callers therefore have to ask whether the result is valid before using the
 * properties.
 */
#include "resources/ProductResources.h"

#include "UpdateManagerLog.h"

#include <iostream>

namespace UpdateManager
{
namespace
{
void ShowNode(const boost::property_tree::ptree& node, const std::string& key, int depth)
{
    const std::string indent(static_cast<size_t>(depth), ' ');
    std::cout << indent << "+" << key << " : " << node.data() << " {" << std::endl;
    // Each level down indents by one more blank.
    for (const auto& child : node)
        ShowNode(child.second, child.first, depth + 1);
    std::cout << indent << "}" << std::endl;
}
}  // namespace

ProductResources::ProductResources(const boost::property_tree::ptree& tree)
{
    Init(tree);
}

std::string ProductResources::CreatePath(std::string sku, std::string platform, std::string version)
{
    // The parts are joined as they are, without escaping, so the SKU should have passed IsValidSku
    // first.
    return "/api/resources/soft/" + sku + "/" + platform + "/" + version;
}

bool ProductResources::IsValidSku(const std::string& sku)
{
    // Both dot names would pass the character test below but mean folders in a path. Installer
    // file names depend on this check too.
    if (sku.empty() || sku == "." || sku == "..")
        return false;
    for (const char c : sku)
    {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                        c == '_' || c == '-';
        if (!ok)
            return false;
    }
    return true;
}

void ProductResources::Init(const boost::property_tree::ptree& tree)
{
    // The flag turns true only after the properties are stored, so every early exit leaves the
    // object invalid.
    mValid = false;
    try
    {
        const int total = tree.get<int>("total");
        const boost::property_tree::ptree& list = tree.get_child("resources");
        const int count = static_cast<int>(list.size());
        // An empty list is invalid even when the total is also 0, since there is no first entry to
        // take.
        if (count == 0)
        {
            UPDATE_LOG(resources, warning) << "Resource is empty";
        }
        else if (count == total)
        {
            UPDATE_LOG(resources, debug) << "Parsing " << total << " resources";
            mProductProperties = list.begin()->second;
            mValid = true;
        }
        else
        {
            UPDATE_LOG(resources, error) << "Invalid resources: " << "got " << count << " while "
                                         << "total indicates " << total;
        }
    }
    catch (const boost::property_tree::ptree_bad_path& e)
    {
        UPDATE_LOG(resources, error) << "Ptree bad path exception: " << e.what();
    }
    catch (const boost::property_tree::ptree_bad_data& e)
    {
        UPDATE_LOG(resources, error) << "Ptree bad data exception: " << e.what();
    }
    catch (const std::exception& e)
    {
        // The property tree exceptions derive from std::exception, so their handlers have to come
        // before this one.
        UPDATE_LOG(resources, error) << "STD exception " << e.what();
    }
    catch (...)
    {
        UPDATE_LOG(resources, error) << "unknown exception";
    }
}

void ProductResources::Show() const
{
    ShowNode(mProductProperties, "", 0);
}
}  // namespace UpdateManager
