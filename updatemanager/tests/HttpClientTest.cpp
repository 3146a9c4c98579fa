#include "LogCapture.h"
#include "TestHttpServer.h"
#include "resources/HttpClient.h"
#include "resources/HttpResourceClient.h"
#include "Settings.h"

#include <gtest/gtest.h>

#include <boost/property_tree/ptree.hpp>

#include <Poco/Base64Encoder.h>
#include <Poco/Net/ServerSocket.h>

#include <cmath>
#include <sstream>

using tavrin::test::LogCapture;
using tavrin::test::TestHttpServer;
using tavrin::test::TestResource;
using UpdateManager::HttpClient;
using UpdateManager::HttpResourceClient;

namespace
{
const char* const kEnvelope = R"({"total": 1, "resources": [{"product_sku": "ABC", "name": "Tavrin"}]})";

// Reads the whole body of a set-up request into `out`.
void Drain(HttpClient& client, std::ostream& out)
{
    while (client.HasBytesToRead())
        client.Read(out);
}

std::string Download(HttpClient& client, const std::string& url)
{
    std::ostringstream out;
    client.Setup(url);
    if (client.HasSetupSucceeded())
        Drain(client, out);
    return out.str();
}

// Restores the default settings after a test changed them.
struct SettingsGuard
{
    UpdateManager::Settings saved = UpdateManager::GetSettings();
    ~SettingsGuard() { UpdateManager::SetSettings(saved); }
};

// A loopback port with nothing listening.
uint16_t ClosedPort()
{
    Poco::Net::ServerSocket socket(Poco::Net::SocketAddress("127.0.0.1", 0));
    const uint16_t port = socket.address().port();
    socket.close();
    return port;
}
}  // namespace

TEST(HttpClientTest, WholeResourceWithoutRange)
{
    TestHttpServer server;
    server.Serve("/file.dmg", TestResource::Pattern(100000));
    HttpClient client;
    EXPECT_EQ(Download(client, server.BaseUrl() + "/file.dmg"), tavrin::test::PatternString(100000));
    EXPECT_EQ(client.GetResult(), UpdateManager::kHttpResultComplete);
    EXPECT_EQ(client.GetStatus(), 200);
    EXPECT_EQ(client.GetTotalLenght(), 100000);
    EXPECT_EQ(client.GetPosition(), 100000);
    EXPECT_DOUBLE_EQ(client.GetProgress(), 1.0);
    EXPECT_FALSE(server.LastRequest().HasHeader("Range"));
}

TEST(HttpClientTest, ResumeSendsRangeAndCountsThePartAlreadyThere)
{
    TestHttpServer server;
    server.Serve("/file.dmg", TestResource::Pattern(30000));
    HttpClient client;
    std::ostringstream out;
    out << tavrin::test::PatternString(1000);
    client.StartingAt(1000).Setup(server.BaseUrl() + "/file.dmg");
    ASSERT_TRUE(client.HasSetupSucceeded());
    EXPECT_EQ(server.LastRequest().Header("Range"), "bytes=1000-");
    EXPECT_EQ(client.GetStatus(), 206);
    EXPECT_EQ(client.GetBodyOffset(), 1000);
    EXPECT_EQ(client.GetTotalLenght(), 30000);
    Drain(client, out);
    EXPECT_EQ(out.str(), tavrin::test::PatternString(30000));
    EXPECT_EQ(client.GetPosition(), 30000);
    EXPECT_DOUBLE_EQ(client.GetProgress(), 1.0);
}

TEST(HttpClientTest, RangeIgnoredByTheServerIsReportedAsWholeBody)
{
    TestHttpServer server;
    TestResource resource = TestResource::Pattern(5000);
    resource.mode = TestResource::Mode::kIgnoreRange;
    server.Serve("/file.dmg", resource);
    HttpClient client;
    client.StartingAt(1000).Setup(server.BaseUrl() + "/file.dmg");
    ASSERT_TRUE(client.HasSetupSucceeded());
    EXPECT_EQ(client.GetStatus(), 200);
    EXPECT_EQ(client.GetBodyOffset(), 0);
    EXPECT_EQ(client.GetTotalLenght(), 5000);
}

TEST(HttpClientTest, RangeNotSatisfiable)
{
    struct Case
    {
        const char* contentRange;  // nullptr: header absent
        long start;
        bool succeeded;
        int result;
        const char* record;
    };
    const Case cases[] = {
        {"bytes */5000", 5000, true, UpdateManager::kHttpResultComplete, nullptr},
        {"bytes */5000", 4000, false, UpdateManager::kHttpResultNone, nullptr},
        {"bytes */abc", 5000, false, UpdateManager::kHttpResultNone,
         "Bad response header: Content-Range: bytes */abc"},
        {nullptr, 5000, false, UpdateManager::kHttpResultConnectionError, "Connection to server error:"},
    };
    for (const Case& c : cases)
    {
        TestHttpServer server;
        TestResource resource = TestResource::Status(416);
        if (c.contentRange != nullptr)
            resource.extraHeaders.emplace_back("Content-Range", c.contentRange);
        server.Serve("/file.dmg", resource);
        LogCapture log;
        HttpClient client;
        client.StartingAt(c.start).Setup(server.BaseUrl() + "/file.dmg");
        EXPECT_EQ(client.HasSetupSucceeded(), c.succeeded) << c.start;
        std::ostringstream out;
        Drain(client, out);
        EXPECT_EQ(client.GetResult(), c.result) << c.start;
        EXPECT_EQ(out.str(), "");
        if (c.succeeded)
        {
            EXPECT_EQ(client.GetTotalLenght(), 5000);
            EXPECT_DOUBLE_EQ(client.GetProgress(), 0.0);
        }
        if (c.record != nullptr)
        {
            EXPECT_TRUE(log.Contains(c.record)) << log.Text();
        }
    }
}

TEST(HttpClientTest, StatusesThatAreNotABody)
{
    for (int status : {302, 404, 500})
    {
        TestHttpServer server;
        server.Serve("/api", TestResource::Status(status, status == 302 ? "http://127.0.0.1:1/elsewhere" : ""));
        HttpResourceClient client;
        boost::property_tree::ptree tree;
        EXPECT_FALSE(client.Get(server.BaseUrl() + "/api", tree, nullptr)) << status;
        EXPECT_FALSE(client.HasSetupSucceeded());
        EXPECT_EQ(client.GetResult(), UpdateManager::kHttpResultNone) << status;
        EXPECT_EQ(server.Requests().size(), 1u) << "a redirect is not followed";
    }
}

TEST(HttpClientTest, RefusedConnectionIsAConnectionError)
{
    LogCapture log;
    HttpResourceClient client;
    boost::property_tree::ptree tree;
    EXPECT_FALSE(client.Get("http://127.0.0.1:" + std::to_string(ClosedPort()) + "/api", tree, nullptr));
    EXPECT_EQ(client.GetResult(), UpdateManager::kHttpResultConnectionError);
    EXPECT_TRUE(log.Contains("| internet | error: Connection to server error:")) << log.Text();
}

TEST(HttpClientTest, SessionIsReusedForTheSameServerOnly)
{
    TestHttpServer first;
    TestHttpServer second;
    for (TestHttpServer* server : {&first, &second})
    {
        server->Serve("/api", TestResource::Text(kEnvelope));
        server->Serve("/odd", TestResource::Pattern(8192 * 3 + 17));
    }
    HttpResourceClient client;
    boost::property_tree::ptree tree;
    ASSERT_TRUE(client.Get(first.BaseUrl() + "/api", tree, nullptr));
    EXPECT_EQ(tree.get<int>("total"), 1);
    EXPECT_EQ(Download(client, first.BaseUrl() + "/odd").size(), 8192u * 3 + 17);
    ASSERT_TRUE(client.Get(first.BaseUrl() + "/api", tree, nullptr));
    EXPECT_EQ(first.Requests().size(), 3u);
    EXPECT_EQ(first.Connections(), 1);

    ASSERT_TRUE(client.Get(second.BaseUrl() + "/api", tree, nullptr));
    ASSERT_TRUE(client.Get(first.BaseUrl() + "/api", tree, nullptr));
    EXPECT_EQ(second.Connections(), 1);
    EXPECT_EQ(first.Connections(), 2);
}

TEST(HttpClientTest, UnreadRestOfABodyIsNotTakenForTheNextAnswer)
{
    TestHttpServer server;
    server.Serve("/big", TestResource::Pattern(100000));
    server.Serve("/api", TestResource::Text(kEnvelope));
    server.Serve("/gone", TestResource::Status(404));
    HttpResourceClient client;
    std::ostringstream out;
    client.Setup(server.BaseUrl() + "/big");
    ASSERT_TRUE(client.HasBytesToRead());
    client.Read(out);  // abandon the rest
    boost::property_tree::ptree tree;
    EXPECT_TRUE(client.Get(server.BaseUrl() + "/api", tree, nullptr));
    EXPECT_FALSE(client.Get(server.BaseUrl() + "/gone", tree, nullptr));
    EXPECT_TRUE(client.Get(server.BaseUrl() + "/api", tree, nullptr));
}

TEST(HttpClientTest, BodyWithoutContentLengthIsReadToTheEnd)
{
    TestHttpServer server;
    TestResource resource = TestResource::Pattern(50000);
    resource.mode = TestResource::Mode::kNoContentLength;
    server.Serve("/file.dmg", resource);
    HttpClient client;
    std::ostringstream out;
    client.Setup(server.BaseUrl() + "/file.dmg");
    ASSERT_TRUE(client.HasSetupSucceeded());
    EXPECT_EQ(client.GetTotalLenght(), -1);
    while (client.HasBytesToRead())
    {
        client.Read(out);
        EXPECT_DOUBLE_EQ(client.GetProgress(), 0.0) << "no total, no fraction";
    }
    EXPECT_EQ(out.str(), tavrin::test::PatternString(50000));
    EXPECT_EQ(client.GetResult(), UpdateManager::kHttpResultComplete);
    // The server closed that connection; the next request opens a new one.
    EXPECT_EQ(Download(client, server.BaseUrl() + "/file.dmg").size(), 50000u);
    EXPECT_EQ(server.Connections(), 2);
}

TEST(HttpClientTest, BodyCutShortIsAReadError)
{
    TestHttpServer server;
    TestResource resource = TestResource::Pattern(50000);
    resource.mode = TestResource::Mode::kCutShort;
    resource.cutAfter = 20000;
    server.Serve("/file.dmg", resource);
    server.Serve("/api", TestResource::Text(kEnvelope));
    HttpResourceClient client;
    const std::string body = Download(client, server.BaseUrl() + "/file.dmg");
    EXPECT_EQ(body, tavrin::test::PatternString(20000));
    EXPECT_EQ(client.GetResult(), UpdateManager::kHttpResultReadError);
    boost::property_tree::ptree tree;
    EXPECT_TRUE(client.Get(server.BaseUrl() + "/api", tree, nullptr)) << "the broken connection is not reused";
}

TEST(HttpClientTest, EmptyBodyHasProgressZero)
{
    TestHttpServer server;
    server.Serve("/empty", TestResource::Text(""));
    HttpClient client;
    EXPECT_EQ(Download(client, server.BaseUrl() + "/empty"), "");
    EXPECT_EQ(client.GetResult(), UpdateManager::kHttpResultComplete);
    EXPECT_EQ(client.GetTotalLenght(), 0);
    EXPECT_EQ(client.GetProgress(), 0.0);
    EXPECT_FALSE(std::isnan(client.GetProgress()));
}

TEST(HttpClientTest, UrlForms)
{
    TestHttpServer server;
    server.Serve("/", TestResource::Text("root"));
    server.Serve("/a", TestResource::Text("a"));
    const std::string hostPort = "127.0.0.1:" + std::to_string(server.Port());
    struct Case
    {
        std::string url;
        std::string body;
        std::string requested;
    };
    const Case cases[] = {
        {hostPort + "/a", "a", "/a"},             // no scheme: http
        {"HTTP://" + hostPort + "/a", "a", "/a"},  // scheme in capitals kept
        {"http://" + hostPort, "root", "/"},       // empty path
        {"http://" + hostPort + "/a?x=1&y=%20", "a", "/a?x=1&y=%20"},
    };
    for (const Case& c : cases)
    {
        HttpClient client;
        EXPECT_EQ(Download(client, c.url), c.body) << c.url;
        EXPECT_EQ(server.LastRequest().uri, c.requested) << c.url;
    }
}

TEST(HttpClientTest, UnsupportedSchemeFailsAtOnce)
{
    for (const char* url : {"ftp://127.0.0.1/file.dmg", "FTP://127.0.0.1/file.dmg", "file:///etc/passwd"})
    {
        LogCapture log;
        HttpClient client;
        client.Setup(url);
        EXPECT_FALSE(client.HasSetupSucceeded()) << url;
        EXPECT_EQ(client.GetResult(), UpdateManager::kHttpResultConnectionError) << url;
        EXPECT_TRUE(log.Contains("Unsupported URL scheme")) << log.Text();
    }
}

TEST(HttpClientTest, BasicCredentialsAreSentButNeverLogged)
{
    // The user information ends at the last '@' before the host: a password may hold '@'.
    for (const std::string password : {"Zqx7Wvk9", "Zqx7@Wvk9", "Zqx7@Wvk9:Tjm3@Pfb2"})
    {
        SCOPED_TRACE(password);
        TestHttpServer server;
        server.Serve("/api", TestResource::Text(kEnvelope));
        LogCapture log;
        HttpResourceClient client;
        boost::property_tree::ptree tree;
        const std::string url = "http://velmara:" + password + "@127.0.0.1:" + std::to_string(server.Port()) + "/api";
        ASSERT_TRUE(client.Get(url, tree, nullptr));

        std::ostringstream encoded;
        Poco::Base64Encoder encoder(encoded);
        encoder << "velmara:" << password;
        encoder.close();
        EXPECT_EQ(server.LastRequest().Header("Authorization"), "Basic " + encoded.str());

        const std::string text = log.Text();
        for (const char* part : {"Zqx7", "Wvk9", "Tjm3", "Pfb2"})
            EXPECT_EQ(text.find(part), std::string::npos) << part << " of the password in\n" << text;
        EXPECT_EQ(text.find(encoded.str()), std::string::npos) << text;
        EXPECT_TRUE(log.Contains("| internet | info: Authenticate with: velmara\n")) << text;
        EXPECT_TRUE(log.Contains("URI:http://velmara@127.0.0.1:")) << text;
        EXPECT_TRUE(log.Contains("URI Authority:velmara@127.0.0.1:")) << text;
        EXPECT_TRUE(log.Contains("URI UserInfo:velmara\n")) << text;
        EXPECT_TRUE(log.Contains("Authorization: <redacted>")) << text;
    }
}

TEST(HttpClientTest, CookiesAreNotLogged)
{
    TestHttpServer server;
    TestResource resource = TestResource::Text(kEnvelope);
    resource.extraHeaders.emplace_back("Set-Cookie", "session=cookiesecret");
    server.Serve("/api", resource);
    LogCapture log;
    HttpResourceClient client;
    boost::property_tree::ptree tree;
    ASSERT_TRUE(client.Get(server.BaseUrl() + "/api", tree, nullptr));
    EXPECT_FALSE(log.Contains("cookiesecret")) << log.Text();
    EXPECT_TRUE(log.Contains("Set-Cookie: <redacted>")) << log.Text();
}

TEST(HttpClientTest, CredentialsAreNotSentInClearToAnotherHost)
{
    // 192.0.2.1 (TEST-NET-1) is never a loopback host; the refusal is logged before connecting.
    LogCapture log;
    HttpClient client;
    client.SetTimeoutSeconds(1);
    client.Setup("http://velmara:s3cr3tpw@192.0.2.1:9/api");
    EXPECT_FALSE(client.HasSetupSucceeded());
    EXPECT_TRUE(log.Contains("Credentials of velmara not sent: 192.0.2.1 is reached over plain HTTP")) << log.Text();
    EXPECT_FALSE(log.Contains("Authenticate with:"));
    EXPECT_FALSE(log.Contains("s3cr3tpw"));
}

TEST(HttpClientTest, PlainHttpInstallerOnlyFromLoopbackOrBySetting)
{
    SettingsGuard guard;
    TestHttpServer server;
    server.Serve("/file.dmg", TestResource::Pattern(1000));
    {
        HttpClient client;
        client.SetRequireSecureTransport(true);
        EXPECT_EQ(Download(client, server.BaseUrl() + "/file.dmg").size(), 1000u) << "loopback is allowed";
    }
    {
        LogCapture log;
        HttpClient client;
        client.SetRequireSecureTransport(true);
        client.Setup("http://192.0.2.1:9/file.dmg");
        EXPECT_EQ(client.GetResult(), UpdateManager::kHttpResultConnectionError);
        EXPECT_TRUE(log.Contains("Refused to download from 192.0.2.1 over plain HTTP")) << log.Text();
        EXPECT_FALSE(log.Contains("Connection to server error:")) << "refused before any connection";
    }
    {
        UpdateManager::Settings settings = UpdateManager::GetSettings();
        settings.allowPlainHttpInstaller = true;
        UpdateManager::SetSettings(settings);
        LogCapture log;
        HttpClient client;
        client.SetRequireSecureTransport(true);
        client.SetTimeoutSeconds(1);
        client.Setup("http://192.0.2.1:9/file.dmg");
        EXPECT_FALSE(log.Contains("Refused to download")) << log.Text();
    }
}

TEST(HttpClientTest, HttpsWithTrustedAndUntrustedCertificate)
{
    SettingsGuard guard;
    TestHttpServer server(true);
    server.Serve("/file.dmg", TestResource::Pattern(70000));
    {
        LogCapture log;
        HttpClient client;
        client.Setup(server.BaseUrl() + "/file.dmg");
        EXPECT_FALSE(client.HasSetupSucceeded()) << "self-signed certificate is not in the system store";
        EXPECT_EQ(client.GetResult(), UpdateManager::kHttpResultConnectionError);
        EXPECT_TRUE(log.Contains("Connection to server error:")) << log.Text();
    }
    UpdateManager::Settings settings = UpdateManager::GetSettings();
    settings.caLocation = TestHttpServer::CertificatePath();
    UpdateManager::SetSettings(settings);
    const int before = server.Connections();
    HttpClient client;
    EXPECT_EQ(Download(client, server.BaseUrl() + "/file.dmg"), tavrin::test::PatternString(70000));
    EXPECT_EQ(client.GetResult(), UpdateManager::kHttpResultComplete);
    client.SetRequireSecureTransport(true);
    EXPECT_EQ(Download(client, server.BaseUrl() + "/file.dmg").size(), 70000u);
    EXPECT_EQ(server.Connections(), before + 1) << "the TLS session is reused";
}
