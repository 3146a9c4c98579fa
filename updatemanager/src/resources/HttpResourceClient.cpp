/*
 * Collects a JSON document in memory through the inherited Setup, HasBytesToRead and Read
 * sequence, then parses it in one go.
 */
#include "resources/HttpResourceClient.h"

#include "UpdateManagerLog.h"

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include <sstream>

namespace UpdateManager
{
bool HttpResourceClient::Get(const std::string& url, boost::property_tree::ptree& tree,
                             std::function<void(double)> /*progress*/)
{
    std::stringstream body;
    Setup(url);
    if (!HasSetupSucceeded())
        return false;
    while (HasBytesToRead())
        Read(body);
    // The loop also ends when the body breaks off, so this keeps a truncated document away from
    // the parser.
    if (GetResult() != kHttpResultComplete)
        return false;
    try
    {
        boost::property_tree::read_json(body, tree);
        return true;
    }
    catch (const boost::property_tree::json_parser_error& e)
    {
        UPDATE_LOG(internet, error) << "Invalid json format Response";
        UPDATE_LOG(internet, error) << "Error: " << e.message();
        return false;
    }
}
}  // namespace UpdateManager
