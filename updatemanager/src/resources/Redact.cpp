#include "resources/Redact.h"

#include <Poco/String.h>

#include <algorithm>

namespace UpdateManager
{
std::string RedactUserInfo(const std::string& userInfo)
{
    return userInfo.substr(0, userInfo.find(':'));
}

namespace
{
// Where the user information of `url` lies: from `start` (the authority's start, after "//")
// to `at`, the last '@' of the authority (a password may hold an unencoded '@'); the
// authority ends at the first "/", "?" or "#". False when the URL has no user information.
bool FindUserInfo(const std::string& url, size_t& start, size_t& at)
{
    start = 0;
    const size_t schemeEnd = url.find("://");
    if (schemeEnd != std::string::npos && url.find('/') > schemeEnd)
        start = schemeEnd + 3;
    else if (url.compare(0, 2, "//") == 0)
        start = 2;
    const size_t end = std::min(url.find_first_of("/?#", start), url.size());
    at = url.rfind('@', end == 0 ? 0 : end - 1);
    return at != std::string::npos && at >= start && at < end;
}
}  // namespace

std::string RedactUrl(const std::string& url)
{
    size_t start = 0, at = 0;
    if (!FindUserInfo(url, start, at))
        return url;
    return url.substr(0, start) + RedactUserInfo(url.substr(start, at - start)) + url.substr(at);
}

std::string SplitUserInfo(const std::string& url, std::string& userInfo)
{
    size_t start = 0, at = 0;
    userInfo.clear();
    if (!FindUserInfo(url, start, at))
        return url;
    userInfo = url.substr(start, at - start);
    return url.substr(0, start) + url.substr(at + 1);
}

std::string RedactHeaderValue(const std::string& name, const std::string& value)
{
    for (const char* secret : {"Authorization", "Proxy-Authorization", "Cookie", "Set-Cookie"})
        if (Poco::icompare(name, secret) == 0)
            return "<redacted>";
    return value;
}
}  // namespace UpdateManager
