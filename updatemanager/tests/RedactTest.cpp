/*
 * Runs the redaction helpers over tables of inputs and exact outputs. A URL for the log loses its
 * password but keeps the user name, a URL can be split into a bare address and its user info, and
 * header values that carry credentials are replaced as a whole. The cases share no state.
 */
#include "resources/Redact.h"

#include <gtest/gtest.h>

TEST(RedactTest, UrlKeepsTheUserNameOnly)
{
    struct Case
    {
        const char* url;
        const char* logged;
    };
    const Case cases[] = {
        {"http://user:pw@host/path", "http://user@host/path"},
        {"https://user:p:w@host:8443/a?b=c#d", "https://user@host:8443/a?b=c#d"},
        {"user:pw@host/path", "user@host/path"},
        {"http://user@host/path", "http://user@host/path"},
        {"http://host/path?mail=a:b@c", "http://host/path?mail=a:b@c"},
        {"http://host/a//x:y@z", "http://host/a//x:y@z"},
        {"http://us:er:p@ss@host/", "http://us@host/"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UpdateManager::RedactUrl(c.url), c.logged) << c.url;
}

TEST(RedactTest, SplitUserInfoAtTheLastAtOfTheAuthority)
{
    struct Case
    {
        const char* url;
        const char* address;
        const char* userInfo;
    };
    const Case cases[] = {
        {"http://us:p@ss@host:1/a", "http://host:1/a", "us:p@ss"},
        {"https://user@host", "https://host", "user"},
        {"user:pw@host/path", "host/path", "user:pw"},
        {"http://host/a@b?c=d@e", "http://host/a@b?c=d@e", ""},
        {"http://@host/", "http://host/", ""},
        {"", "", ""},
    };
    for (const Case& c : cases)
    {
        // The stale start value shows that the output is cleared when a URL holds no user info,
        // not left as it was.
        std::string userInfo = "stale";
        EXPECT_EQ(UpdateManager::SplitUserInfo(c.url, userInfo), c.address) << c.url;
        EXPECT_EQ(userInfo, c.userInfo) << c.url;
    }
}

TEST(RedactTest, SecretHeaders)
{
    EXPECT_EQ(UpdateManager::RedactHeaderValue("Authorization", "Basic dTpw"), "<redacted>");
    // Header names match in either case.
    EXPECT_EQ(UpdateManager::RedactHeaderValue("authorization", "Basic dTpw"), "<redacted>");
    EXPECT_EQ(UpdateManager::RedactHeaderValue("Proxy-Authorization", "x"), "<redacted>");
    EXPECT_EQ(UpdateManager::RedactHeaderValue("Cookie", "a=b"), "<redacted>");
    EXPECT_EQ(UpdateManager::RedactHeaderValue("Set-Cookie", "a=b"), "<redacted>");
    EXPECT_EQ(UpdateManager::RedactHeaderValue("Range", "bytes=10-"), "bytes=10-");
}
