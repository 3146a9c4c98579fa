#include "resources/Redact.h"

#include <Poco/String.h>

namespace UpdateManager
{
std::string RedactUserInfo(const std::string& userInfo)
{
    return userInfo.substr(0, userInfo.find(':'));
}

std::string RedactUrl(const std::string& url)
{
    // The authority runs from after "//" to the first "/", "?" or "#"; user information ends at its last "@".
    size_t authorityStart = 0;
    const size_t schemeEnd = url.find("://");
    if (schemeEnd != std::string::npos && url.find('/') > schemeEnd)
        authorityStart = schemeEnd + 3;
    else if (url.compare(0, 2, "//") == 0)
        authorityStart = 2;
    const size_t authorityEnd = url.find_first_of("/?#", authorityStart);
    const std::string authority = url.substr(authorityStart, authorityEnd == std::string::npos
                                                                 ? std::string::npos
                                                                 : authorityEnd - authorityStart);
    const size_t at = authority.rfind('@');
    if (at == std::string::npos)
        return url;
    const std::string user = RedactUserInfo(authority.substr(0, at));
    std::string result = url.substr(0, authorityStart) + user + authority.substr(at);
    if (authorityEnd != std::string::npos)
        result += url.substr(authorityEnd);
    return result;
}

std::string RedactHeaderValue(const std::string& name, const std::string& value)
{
    for (const char* secret : {"Authorization", "Proxy-Authorization", "Cookie", "Set-Cookie"})
        if (Poco::icompare(name, secret) == 0)
            return "<redacted>";
    return value;
}
}  // namespace UpdateManager
