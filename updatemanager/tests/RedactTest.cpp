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

TEST(RedactTest, SecretHeaders)
{
    EXPECT_EQ(UpdateManager::RedactHeaderValue("Authorization", "Basic dTpw"), "<redacted>");
    EXPECT_EQ(UpdateManager::RedactHeaderValue("authorization", "Basic dTpw"), "<redacted>");
    EXPECT_EQ(UpdateManager::RedactHeaderValue("Proxy-Authorization", "x"), "<redacted>");
    EXPECT_EQ(UpdateManager::RedactHeaderValue("Cookie", "a=b"), "<redacted>");
    EXPECT_EQ(UpdateManager::RedactHeaderValue("Set-Cookie", "a=b"), "<redacted>");
    EXPECT_EQ(UpdateManager::RedactHeaderValue("Range", "bytes=10-"), "bytes=10-");
}
