/*
 * Checks the error texts and then drives the client against a helper process, or against an empty
 * folder where nothing listens. Each client test has its own temporary folder, which holds both
 * socket and journal, so tests do not see each other's messages. The helper's mode selects how it
 * answers, and the journal shows what really reached it, which is how a refusal before sending is
 * told from a failure afterwards.
 */
#include "HelperFixture.h"
#include "linux/IPCClient_linux.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>

using namespace Velmara::IPC;
using tavrin::test::TempDir;

namespace
{
// The owner takes effect only for a client created as privileged; the others compare with the
// current uid.
IPCEndpoint Endpoint(const TempDir& dir, uid_t owner = ::getuid())
{
    return IPCEndpoint{dir.str(), owner};
}
}  // namespace

TEST(IPCErrorCode, TextsAndComparison)
{
    struct Case
    {
        IPCErrorCodeEnum code;
        const char* text;
    } cases[] = {
        {kIPCNoError, "No error."},
        {kIPCUnknownError, "Unknown error."},
        {kIPCConnectionFailed, "Connection to server process failed. "},
        {kIPCReplyTimeout, "Timeout while waiting for a reply."},
        {kIPCOperationInProgress, "Another operation is in progress."},
        {kIPCNoMessageSent, "Tried to receive a reply but not message was sent."},
        {kIPCMalformedMessage, "The received message is malformed."},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(IPCErrorCode(c.code).GetErrorMessage(), c.text);
        EXPECT_EQ(IPCErrorCode::GetErrorMessage(c.code), c.text);
        EXPECT_EQ(static_cast<bool>(IPCErrorCode(c.code)), c.code != kIPCNoError);
    }
    // The code 9 has no table entry, so the detail is the whole text.
    EXPECT_EQ(IPCErrorCode(static_cast<IPCErrorCodeEnum>(9), "detail").GetErrorMessage(), "detail");
    EXPECT_EQ(IPCErrorCode::GetErrorMessage(static_cast<IPCErrorCodeEnum>(-1)), "");
    EXPECT_EQ(IPCErrorCode(kIPCUnknownError, "a"), IPCErrorCode(kIPCUnknownError, "b"));
    EXPECT_FALSE(IPCErrorCode::ok);
}

// The time-out of 0 means waiting without limit, so this also shows that the call returns before
// it reaches any wait.
TEST(IPCClient, ReceiveWithoutSendIsRefused)
{
    TempDir dir;
    IPCClient client("updater", "Halvek", 0, false, Endpoint(dir));
    std::string reply = "kept";
    const IPCErrorCode result = client.ReceiveReply(reply);
    EXPECT_EQ(result.GetValue(), kIPCNoMessageSent);
    EXPECT_EQ(result.GetErrorMessage(), "Tried to receive a reply but not message was sent.");
    EXPECT_EQ(reply, "kept");
}

// The folder passes its check but holds no socket, so connecting fails. AsyncSendWithReply still
// reports success and leaves the error for ReceiveReply, while Send, which has no later step,
// reports it at once.
TEST(IPCClient, NoHelperListeningFailsWhenTheReplyIsCollected)
{
    TempDir dir;
    IPCClient client("updater", "Halvek", 0, false, Endpoint(dir));
    EXPECT_EQ(client.AsyncSendWithReply("run x").GetValue(), kIPCNoError);
    std::string reply;
    EXPECT_EQ(client.ReceiveReply(reply).GetValue(), kIPCConnectionFailed);
    EXPECT_EQ(client.Send("run x").GetValue(), kIPCConnectionFailed);
}

TEST(IPCClient, ExchangeCarriesSourceAndMessage)
{
    TempDir dir;
    StandInHelper helper(dir, "ok");
    IPCClient client("updater", "Halvek", 0, false, Endpoint(dir));
    EXPECT_EQ(client.SocketPath(), dir.str() + "/com.Velmara.Halvek");
    std::string reply;
    EXPECT_EQ(client.SyncSendWithReply("run /usr/sbin/installer -pkg \"a b.pkg\"", reply).GetValue(), kIPCNoError);
    EXPECT_EQ(reply, "ok");
    // A second exchange on the same connection.
    EXPECT_EQ(client.SyncSendWithReply("run second", reply).GetValue(), kIPCNoError);
    // The journal joins source and message with a bar, so this proves that the client name travels
    // along and that quotes and spaces arrive unchanged.
    EXPECT_EQ(helper.Messages(),
              (std::vector<std::string>{"updater|run /usr/sbin/installer -pkg \"a b.pkg\"", "updater|run second"}));
}

TEST(IPCClient, ReplyTextIsPassedAsItIs)
{
    // The client does not interpret the text: case and a trailing newline survive, and "failed" is
    // still a successful exchange.
    for (const char* text : {"OK", "ok\n", "failed"})
    {
        TempDir dir;
        StandInHelper helper(dir, "reply", text);
        IPCClient client("updater", "Halvek", 0, false, Endpoint(dir));
        std::string reply;
        EXPECT_EQ(client.SyncSendWithReply("run x", reply).GetValue(), kIPCNoError);
        EXPECT_EQ(reply, text);
    }
}

TEST(IPCClient, ReplyWithoutMessageIsAnEmptySuccess)
{
    TempDir dir;
    StandInHelper helper(dir, "empty");
    IPCClient client("updater", "Halvek", 0, false, Endpoint(dir));
    std::string reply = "old";
    EXPECT_EQ(client.SyncSendWithReply("run x", reply).GetValue(), kIPCNoError);
    // The send clears the stored text and the reply brings none, so the old content is replaced by
    // an empty string.
    EXPECT_EQ(reply, "");
}

TEST(IPCClient, SecondSendWhileAReplyIsPendingIsRefusedAndSendsNothing)
{
    TempDir dir;
    StandInHelper helper(dir, "ok");
    IPCClient client("updater", "Halvek", 0, false, Endpoint(dir));
    EXPECT_EQ(client.AsyncSendWithReply("first").GetValue(), kIPCNoError);
    // The pending flag is tested before anything is written, so both refusals leave the first
    // exchange intact and its reply can still be collected.
    EXPECT_EQ(client.AsyncSendWithReply("second").GetValue(), kIPCOperationInProgress);
    EXPECT_EQ(client.Send("third").GetValue(), kIPCOperationInProgress);
    std::string reply;
    EXPECT_EQ(client.ReceiveReply(reply).GetValue(), kIPCNoError);
    EXPECT_EQ(helper.Messages(), (std::vector<std::string>{"updater|first"}));
}

TEST(IPCClient, SilentHelperTimesOutAsABrokenConnection)
{
    TempDir dir;
    StandInHelper helper(dir, "silent");
    IPCClient client("updater", "Halvek", 250, false, Endpoint(dir));
    ASSERT_EQ(client.AsyncSendWithReply("run x").GetValue(), kIPCNoError);
    std::string reply = "untouched";
    const auto start = std::chrono::steady_clock::now();
    // The time-out shuts the socket down, the reader sees a closed stream, and its result is what
    // the caller gets: kIPCConnectionFailed, not kIPCReplyTimeout.
    EXPECT_EQ(client.ReceiveReply(reply).GetValue(), kIPCConnectionFailed);
    // The clock starts after the send, so the lower bound covers just the wait inside
    // ReceiveReply.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250));
    EXPECT_EQ(reply, "untouched");
}

TEST(IPCClient, ClosedConnectionFailsAndTheNextSendReconnects)
{
    TempDir dir;
    StandInHelper helper(dir, "drop-first");
    IPCClient client("updater", "Halvek", 0, false, Endpoint(dir));
    std::string reply;
    EXPECT_EQ(client.SyncSendWithReply("run x", reply).GetValue(), kIPCConnectionFailed);
    // The reader marked the connection as broken, so this send opens a new one.
    EXPECT_EQ(client.SyncSendWithReply("run x", reply).GetValue(), kIPCNoError);
    EXPECT_EQ(reply, "ok");
    // Two entries show that the first message had arrived before the connection dropped, and that
    // the client did not repeat it by itself.
    EXPECT_EQ(helper.Messages().size(), 2u);
}

TEST(IPCClient, PeerOfAnotherUserIsRefusedBeforeAnyByteIsSent)
{
    TempDir dir;
    StandInHelper helper(dir, "ok");
    // Privileged mode compares with the given owner, so shifting the uid by 4242 makes Connect
    // fail before a frame is written.
    IPCClient client("updater", "Halvek", 0, true, Endpoint(dir, ::getuid() + 4242));
    std::string reply;
    EXPECT_EQ(client.SyncSendWithReply("run x", reply).GetValue(), kIPCConnectionFailed);
    EXPECT_TRUE(helper.Messages().empty());
}

TEST(IPCClient, SocketInAFolderOthersCanWriteIsRefused)
{
    TempDir dir;
    StandInHelper helper(dir, "ok");
    // Done after the helper has created its socket but before the client exists, because the
    // client checks the folder when it connects in its constructor.
    ASSERT_EQ(::chmod(dir.str().c_str(), 0777), 0);
    IPCClient client("updater", "Halvek", 0, false, Endpoint(dir));
    std::string reply;
    EXPECT_EQ(client.SyncSendWithReply("run x", reply).GetValue(), kIPCConnectionFailed);
    EXPECT_TRUE(helper.Messages().empty());
}

TEST(IPCClient, DestroyingRightAfterASendReturnsPromptly)
{
    TempDir dir;
    StandInHelper helper(dir, "silent");
    const auto start = std::chrono::steady_clock::now();
    {
        // The inner block runs the destructor inside the measured time. With no time-out set and a
        // silent helper, only the destructor's shutdown can end the reader.
        IPCClient client("updater", "Halvek", 0, false, Endpoint(dir));
        ASSERT_EQ(client.AsyncSendWithReply("run x").GetValue(), kIPCNoError);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

// A reply that comes in at the time-out is either delivered or the call reports the time-out;
// it never reports success without the reply. The helper answers after the number of
// microseconds in the message, so the sweep lands replies on both sides of the time-out.
TEST(IPCClient, ReplyAtTheTimeOutIsDeliveredOrTimesOut)
{
    TempDir dir;
    StandInHelper helper(dir, "wait");
    // The time-out of 5 ms is 5000 microseconds, the middle of the sweep: 200 rounds run from 4000
    // to 5990 in steps of 10.
    for (int delay = 4000; delay < 6000; delay += 10)
    {
        // A new client for each round keeps a connection cut by one time-out from affecting the
        // next.
        IPCClient client("updater", "Halvek", 5, false, Endpoint(dir));
        std::string reply = "untouched";
        const IPCErrorCodeEnum code = client.SyncSendWithReply(std::to_string(delay), reply).GetValue();
        if (code == kIPCNoError)
            EXPECT_EQ(reply, "ok") << "reply after " << delay << " us";
        else
        {
            EXPECT_EQ(code, kIPCConnectionFailed) << "reply after " << delay << " us";
            // A timed-out call must leave the caller's string alone, so a late reply cannot show
            // up beside an error.
            EXPECT_EQ(reply, "untouched") << "reply after " << delay << " us";
        }
    }
}
