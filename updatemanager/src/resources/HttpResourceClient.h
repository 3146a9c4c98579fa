#pragma once
// Reads one JSON document from the resource server.

#include "resources/HttpClient.h"

#include <boost/property_tree/ptree_fwd.hpp>

#include <functional>
#include <string>

namespace UpdateManager
{
class HttpResourceClient : public HttpClient
{
public:
    // True when the whole body was read and parsed as JSON into `tree`. `progress` is not called.
    // After false, GetResult() == kHttpResultConnectionError tells a connection failure apart.
    bool Get(const std::string& url, boost::property_tree::ptree& tree, std::function<void(double)> progress);
};
}  // namespace UpdateManager
