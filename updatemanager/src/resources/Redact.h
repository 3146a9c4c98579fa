#pragma once
// Every log record that prints a URL or an HTTP header goes through these.

#include <string>

namespace Poco
{
class URI;
}

namespace UpdateManager
{
// The URL with the password of its user information removed ("user:secret@" becomes "user@").
std::string RedactUrl(const std::string& url);

// The URL without its user information ("user:secret@"), which goes to `userInfo` (empty when
// there is none). User information ends at the authority's last '@', as in RedactUrl.
std::string SplitUserInfo(const std::string& url, std::string& userInfo);

// The user information reduced to the user name.
std::string RedactUserInfo(const std::string& userInfo);

// "<redacted>" for Authorization, Proxy-Authorization, Cookie and Set-Cookie; the value otherwise.
std::string RedactHeaderValue(const std::string& name, const std::string& value);
}  // namespace UpdateManager
