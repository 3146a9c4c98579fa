/*
 * Fetches an HTTP or HTTPS resource in steps that the caller drives. Setup sends the GET and reads
 * the response headers; the caller then alternates HasBytesToRead and Read until the first returns
 * false, and GetResult tells a complete body from a broken one. The response stream pointer links
 * these steps: while it is null there is nothing to read. The connection is kept for the next
 * request to the same server, and is reset when a body was left unread or the exchange failed.
 */
#include "resources/HttpClient.h"

#include "UpdateManagerLog.h"
#include "resources/CryptoSetUp.h"
#include "resources/Redact.h"
#include "Settings.h"

#include <Poco/Exception.h>
#include <Poco/Net/Context.h>
#include <Poco/Net/HTTPBasicCredentials.h>
#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/HTTPSClientSession.h>
#include <Poco/Net/IPAddress.h>
#include <Poco/String.h>
#include <Poco/URI.h>

#include <algorithm>
#include <istream>
#include <ostream>
#include <sstream>

namespace UpdateManager
{
const long kDownloadBufferSize = 8192;

namespace
{
// The scheme of "scheme://...", lower-cased; empty when the URL does not start with one.
std::string SchemeOf(const std::string& url)
{
    const size_t end = url.find("://");
    if (end == std::string::npos || end == 0)
        return "";
    for (size_t i = 0; i < end; ++i)
    {
        const char c = url[i];
        const bool alpha = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        const bool other = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
        if (!alpha && !(i > 0 && other))
            return "";
    }
    return Poco::toLower(url.substr(0, end));
}

Poco::Net::Context::Ptr CreateClientContext(const std::string& caLocation)
{
    HoldCryptoSetUp();
    Poco::Net::Context::Params params;
    // A server whose certificate cannot be verified fails the handshake, which reaches Setup as an
    // exception and ends as a connection error.
    params.verificationMode = Poco::Net::Context::VERIFY_STRICT;
    params.loadDefaultCAs = true;
    params.caLocation = caLocation;
    Poco::Net::Context::Ptr context = new Poco::Net::Context(Poco::Net::Context::TLS_CLIENT_USE, params);
    context->requireMinimumProtocol(Poco::Net::Context::PROTO_TLSV1_2);
    return context;
}

std::string Scrub(std::string text, const std::string& secret)
{
    // An empty secret would match at every position, so the loop below would not end.
    if (secret.empty())
        return text;
    for (size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at))
        text.replace(at, secret.size(), "<redacted>");
    return text;
}
}  // namespace

bool IsLoopbackHost(const std::string& host)
{
    if (Poco::icompare(host, "localhost") == 0)
        return true;
    Poco::Net::IPAddress address;
    return Poco::Net::IPAddress::tryParse(host, address) && address.isLoopback();
}

// Starts with a plain session; Setup swaps in a TLS session when the first https URL arrives.
HttpClient::HttpClient() : mSession(std::make_unique<Poco::Net::HTTPClientSession>()), mSessionScheme("http")
{
    mSession->setTimeout(Poco::Timespan(mTimeoutSeconds, 0));
    mSession->setKeepAlive(true);
}

HttpClient::~HttpClient() = default;

// The position stays in force for later Setup calls until it is changed. Returning the client
// allows StartingAt(n).Setup(url).
HttpClient& HttpClient::StartingAt(long position)
{
    mStartingPosition = position;
    return *this;
}

long HttpClient::GetTotalLenght() const
{
    // Read once, so that the test and the sum use the same value of the atomic. With a body
    // starting at 1000 and 500 bytes long the total is 1500.
    const int64_t length = mContentLength;
    return length < 0 ? -1 : static_cast<long>(mBodyOffset + length);
}

void HttpClient::ResetSession()
{
    mSession->reset();
}

// Measures against the whole resource, not just this body: offset 1000, length 500 and output
// position 1200 give 0.8. An unknown length or a zero total gives 0.0 instead of a division by
// zero.
void HttpClient::UpdateProgress()
{
    const int64_t length = mContentLength;
    const double total = static_cast<double>(mBodyOffset + length);
    mProgress = (length < 0 || total <= 0.0) ? 0.0 : static_cast<double>(mPosition) / total;
}

// Reports through HasSetupSucceeded and GetResult; standard exceptions raised while connecting are
// caught here. The state of the previous request is cleared first, so an early return cannot leave
// an old stream or status behind.
void HttpClient::Setup(const std::string& originalUrl)
{
    mResult = kHttpResultNone;
    mProgress = 0.0;
    mBytesRead = 0;
    mSetupSucceeded = false;
    mResponseStream = nullptr;
    mStatus = 0;
    mContentLength = -1;
    mBodyOffset = mStartingPosition.load();
    if (mUnreadBody)
    {
        // The rest of the previous body is still on the connection.
        mSession->reset();
        mUnreadBody = false;
    }

    std::string url = originalUrl;
    std::string scheme = SchemeOf(url);
    if (scheme.empty())
    {
        url = "http://" + url;
        scheme = "http";
    }
    if (scheme != "http" && scheme != "https")
    {
        UPDATE_LOG(internet, error) << "Unsupported URL scheme '" << scheme << "' in " << RedactUrl(url);
        mResult = kHttpResultConnectionError;
        return;
    }

    // The user information is split off here, at the authority's last '@': the parser would end
    // it at the first one, taking part of a password for the user and the host.
    std::string userInfo;
    const std::string address = SplitUserInfo(url, userInfo);
    // The first colon separates the two, so a password may contain colons: "u:a:b" gives user "u"
    // and password "a:b". Without a colon the whole text is the user.
    const size_t colon = userInfo.find(':');
    const std::string user = userInfo.substr(0, colon);
    const std::string password = colon == std::string::npos ? "" : userInfo.substr(colon + 1);
    try
    {
        const Poco::URI uri(address);
        const std::string shownUser = userInfo.empty() ? "" : user + "@";

        std::ostringstream dump;
        dump << "URI:" << RedactUrl(url) << "\n"
             << "URI Authority:" << shownUser << uri.getAuthority() << "\n"
             << "URI Fragment:" << uri.getFragment() << "\n"
             << "URI Host:" << uri.getHost() << "\n"
             << "URI Path:" << uri.getPath() << "\n"
             << "URI PathAndQuery:" << uri.getPathAndQuery() << "\n"
             << "URI PathEtc:" << uri.getPathEtc() << "\n"
             << "URI Port:" << uri.getPort() << "\n"
             << "URI Query:" << uri.getQuery() << "\n"
             << "URI RawQuery:" << uri.getRawQuery() << "\n"
             << "URI Scheme:" << uri.getScheme() << "\n"
             << "URI UserInfo:" << user << "\n";
        UPDATE_LOG(internet, debug) << dump.str();

        const Settings settings = GetSettings();
        const bool secure = scheme == "https";
        const bool loopback = IsLoopbackHost(uri.getHost());
        // Decided before the session is touched, so a refused URL causes no network traffic.
        if (!secure && mRequireSecureTransport && !loopback && !settings.allowPlainHttpInstaller)
        {
            UPDATE_LOG(internet, error) << "Refused to download from " << uri.getHost()
                                        << " over plain HTTP: use https, or allow plain HTTP in the settings";
            mResult = kHttpResultConnectionError;
            return;
        }

        // The session's class fixes its transport, so a change of scheme needs a new object, while
        // the same scheme keeps the open connection. The CA location is read when the TLS session
        // is built.
        if (scheme != mSessionScheme)
        {
            if (secure)
                mSession = std::make_unique<Poco::Net::HTTPSClientSession>(CreateClientContext(settings.caLocation));
            else
                mSession = std::make_unique<Poco::Net::HTTPClientSession>();
            mSession->setKeepAlive(true);
            mSessionScheme = scheme;
        }
        // Repeated for each request, because the session may be new and SetTimeoutSeconds may have
        // been called since the last one.
        mSession->setTimeout(Poco::Timespan(mTimeoutSeconds, 0));
        // Poco refuses to change host or port while connected, hence the reset before the setters.
        if (mSession->getHost() != uri.getHost() || mSession->getPort() != uri.getPort())
        {
            mSession->reset();
            mSession->setHost(uri.getHost());
            mSession->setPort(uri.getPort());
        }

        std::string path = uri.getPathAndQuery();
        if (path.empty())
            path = "/";
        Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_GET, path, Poco::Net::HTTPMessage::HTTP_1_1);

        if (!userInfo.empty())
        {
            UPDATE_LOG(internet, info) << "Query: " << path;
            // Basic authentication merely encodes the password, so it is sent over TLS or to this
            // machine. Otherwise the request still goes out, without credentials, and the server
            // decides.
            if (secure || loopback)
            {
                UPDATE_LOG(internet, info) << "Authenticate with: " << user;
                Poco::Net::HTTPBasicCredentials(user, password).authenticate(request);
            }
            else
            {
                UPDATE_LOG(internet, error) << "Credentials of " << user << " not sent: " << uri.getHost()
                                            << " is reached over plain HTTP";
            }
        }

        // An open-ended range: position 1000 sends "bytes=1000-". Position 0 sends no header and
        // so asks for the whole resource.
        if (mStartingPosition > 0)
            request.set("Range", "bytes=" + std::to_string(mStartingPosition.load()) + "-");

        UPDATE_LOG(internet, debug) << "HTTPRequest:";
        for (const auto& header : request)
            UPDATE_LOG(internet, debug) << header.first << ": " << RedactHeaderValue(header.first, header.second);

        mSession->sendRequest(request);
        Poco::Net::HTTPResponse response;
        // The stream belongs to the session. The pointer must not be used once the session is
        // replaced or sends another request.
        std::istream& body = mSession->receiveResponse(response);
        mResponseStream = &body;
        mUnreadBody = true;
        if (body.fail() || body.bad())
        {
            mResponseStream = nullptr;
            mSession->reset();
            mResult = kHttpResultConnectionError;
            return;
        }

        mStatus = static_cast<int>(response.getStatus());
        UPDATE_LOG(internet, debug) << "HTTPResponse:";
        UPDATE_LOG(internet, debug) << "Response: Status:" << mStatus << "\n";
        UPDATE_LOG(internet, debug) << "Response: Reason:" << response.getReason() << "\n";
        for (const auto& header : response)
            UPDATE_LOG(internet, debug) << header.first << ": " << RedactHeaderValue(header.first, header.second);

        // Poco returns -1 when the header is absent, as with a chunked body; the end of the stream
        // then marks the end of the body.
        mContentLength = response.getContentLength64();
        // Redirects are not followed. A 301 or 404 leaves success false with the result still
        // kHttpResultNone, which tells it apart from a connection failure.
        mSetupSucceeded = mStatus == 200 || mStatus == 206;
        // The body now starts at byte 0, so a caller that resumes a file must consult
        // GetBodyOffset and overwrite what it has instead of appending.
        if (mStatus == 200 && mStartingPosition > 0)
        {
            UPDATE_LOG(internet, info) << "Range ignored by the server: the whole resource follows";
            mBodyOffset = 0;
        }
        if (mStatus == 416)
        {
            const std::string range = response.get("Content-Range");
            const size_t slash = range.rfind('/');
            if (slash != std::string::npos)
            {
                const std::string totalText = range.substr(slash + 1);
                // At most 18 digits, so that stoll cannot overflow 64 bits.
                const bool digits = !totalText.empty() && totalText.size() < 19 &&
                                    totalText.find_first_not_of("0123456789") == std::string::npos;
                if (digits)
                {
                    mContentLength = std::stoll(totalText) - mStartingPosition;
                    mSetupSucceeded = mContentLength == 0;
                }
                else
                {
                    UPDATE_LOG(internet, error) << "Bad response header: Content-Range: " << range;
                }
            }
        }
        // The error body stays on the connection; mUnreadBody is still set, so the next Setup
        // resets the session.
        if (!mSetupSucceeded)
            mResponseStream = nullptr;
        UpdateProgress();
    }
    catch (const Poco::Exception& e)
    {
        UPDATE_LOG(internet, error) << "Connection to server error:" << Scrub(e.displayText(), password);
        mSetupSucceeded = false;
        mResponseStream = nullptr;
        mSession->reset();
        mResult = kHttpResultConnectionError;
    }
    catch (const std::exception& e)
    {
        UPDATE_LOG(internet, error) << "Connection to server error:" << Scrub(e.what(), password);
        mSetupSucceeded = false;
        mResponseStream = nullptr;
        mSession->reset();
        mResult = kHttpResultConnectionError;
    }
}

bool HttpClient::HasBytesToRead()
{
    if (mResponseStream == nullptr)
        return false;
    const int64_t length = mContentLength;
    // Completion is tested before failure because a short last read sets both the end and the fail
    // bit. In the other order, a body of unknown length would end as a read error.
    if ((length >= 0 && mBytesRead >= length) || (length < 0 && mResponseStream->eof()))
    {
        mResult = kHttpResultComplete;
        mResponseStream = nullptr;
        // For a complete 416 the length was set to 0 and the server's error text was not read, so
        // the connection cannot be reused as it is.
        mUnreadBody = mStatus == 416;
        return false;
    }
    if (mResponseStream->fail() || mResponseStream->bad())
    {
        // Includes a body that ended before its announced length.
        UPDATE_LOG(internet, error) << "Response body broken off after " << mBytesRead << " of "
                                    << (length < 0 ? std::string("unknown") : std::to_string(length)) << " bytes";
        mResult = kHttpResultReadError;
        mResponseStream = nullptr;
        mSession->reset();
        return false;
    }
    return true;
}

long HttpClient::Read(std::ostream& out)
{
    if (mResponseStream == nullptr)
        return 0;
    char buffer[kDownloadBufferSize];
    const int64_t length = mContentLength;
    std::streamsize wanted = kDownloadBufferSize;
    // Stops at the announced length: for 10000 bytes the calls ask for 8192, then 1808, then
    // nothing.
    if (length >= 0)
        wanted = static_cast<std::streamsize>(std::min<int64_t>(kDownloadBufferSize, length - mBytesRead));
    if (wanted <= 0)
        return 0;
    mResponseStream->read(buffer, wanted);
    const std::streamsize n = mResponseStream->gcount();
    if (n > 0)
    {
        out.write(buffer, n);
        // The position is the output stream's own, not a count of received bytes. It becomes -1
        // when the write failed, while the return value still counts the bytes taken from the
        // connection.
        mPosition = out.fail() ? -1 : static_cast<int64_t>(out.tellp());
        mBytesRead += n;
        UpdateProgress();
    }
    // With no announced length, reaching the end of the stream is success even though the fail bit
    // is set; other failures drop the connection.
    const bool complete = length >= 0 ? mBytesRead >= length : mResponseStream->eof();
    if (mResponseStream->bad() || (mResponseStream->fail() && !complete))
        mSession->reset();
    return static_cast<long>(n);
}
}  // namespace UpdateManager
