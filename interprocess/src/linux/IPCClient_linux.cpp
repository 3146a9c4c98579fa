/*
 * Exchanges one request and one reply at a time over a Unix-domain stream socket.
 * AsyncSendWithReply writes the frame on the caller's thread and then starts a reader thread,
 * which stores the text in mReply and fulfils a promise; ReceiveReply waits on the matching future
 * and joins the reader. mPending is touched only on the calling side and enforces the order of
 * send, then receive. mConnected is shared with the reader, which clears it on a broken stream so
 * that the next send opens a new socket.
 */
#include "IPCClient_linux.h"
#include "MessageFrame.h"

#include "Log.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <thread>

namespace Velmara::IPC
{
const char* const kMacDomainName = "com.Velmara.";
const char* const kPropertySource = "source";
const char* const kPropertyMessage = "message";

namespace
{
const char* const kCategory = "update_manager";
}

class IPCClient::Implementation
{
public:
    int mSocket = -1;
    std::atomic<bool> mConnected{false};
    bool mPending = false;
    std::future<IPCErrorCode> mPendingReply;
    std::promise<IPCErrorCode> mPromise;
    std::thread mReplyReader;
    std::string mReply;
    unsigned mTimeout = 0;
    bool mPrivileged = false;
    IPCEndpoint mEndpoint;

    // Blocks until the reader has finished. A helper that stays silent would hold it up forever,
    // so the destructor and the time-out path call Cancel first.
    void DropPendingReply()
    {
        if (mPending)
        {
            mPendingReply.wait();
            mPending = false;
        }
        if (mReplyReader.joinable())
            mReplyReader.join();
    }

    // Call this only once the reader is joined; a closed descriptor number can be reused by
    // another open while recv still works on it.
    void CloseSocket()
    {
        if (mSocket >= 0)
            ::close(mSocket);
        mSocket = -1;
        mConnected = false;
    }

    // Interrupts a reply read in progress; the reader then reports a broken connection.
    void Cancel()
    {
        // Uses shutdown rather than close because it wakes the blocked recv while the descriptor
        // stays valid for the reader.
        if (mSocket >= 0)
            ::shutdown(mSocket, SHUT_RDWR);
    }

    bool FolderIsSafe(const std::string& folder, uid_t owner) const
    {
        struct stat st{};
        if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            return false;
        // Whoever can write to the folder can replace the socket in it, so mode 0755 passes and
        // 0777 is refused.
        if (st.st_mode & (S_IWGRP | S_IWOTH))
            return false;
        return st.st_uid == owner || st.st_uid == 0;
    }

    bool Connect(const std::string& path)
    {
        // An unprivileged service must run as the current user; expectedOwner counts only for a
        // privileged one.
        const uid_t expected = mPrivileged ? mEndpoint.expectedOwner : ::getuid();
        if (!FolderIsSafe(mEndpoint.socketFolder, expected))
        {
            VLOG_ERROR(kCategory, "IPC : refusing helper socket in unsafe folder ", mEndpoint.socketFolder);
            return false;
        }
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // An equal length is refused too, because the terminating null needs a byte: with the 108
        // bytes Linux gives sun_path, 107 characters fit.
        if (path.size() >= sizeof address.sun_path)
        {
            VLOG_ERROR(kCategory, "IPC : helper socket path too long ", path);
            return false;
        }
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return false;
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        {
            VLOG_INFO(kCategory, "IPC : cannot connect to ", path, " : ", std::strerror(errno));
            ::close(fd);
            return false;
        }
        ucred peer{};
        socklen_t length = sizeof peer;
        // The kernel supplies the peer's uid. The check precedes the assignment to mSocket, so no
        // frame can go to a refused peer.
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != expected)
        {
            VLOG_ERROR(kCategory, "IPC : refusing helper at ", path, " : peer uid ", peer.uid, ", expected ",
                       expected);
            ::close(fd);
            return false;
        }
        mSocket = fd;
        return true;
    }

    MessageDictionary CreateMessage(const std::string& clientName, const std::string& message) const
    {
        MessageDictionary dictionary;
        dictionary[kPropertySource] = MessageValue{MessageValue::kString, clientName};
        dictionary[kPropertyMessage] = MessageValue{MessageValue::kData, message};
        return dictionary;
    }

    // Runs on the reader thread: collects one reply and fulfils the promise.
    void ReadReply()
    {
        MessageDictionary reply;
        // A malformed reply keeps this initial value, whereas a closed or failed socket is
        // reported as kIPCConnectionFailed.
        IPCErrorCode result(kIPCUnknownError);
        switch (ReadFrame(mSocket, reply))
        {
        case FrameResult::kOk:
        {
            const auto it = reply.find(kPropertyMessage);
            // Without a data entry of this name the exchange still succeeds, and mReply stays
            // empty as the send left it.
            if (it != reply.end() && it->second.type == MessageValue::kData)
                mReply = it->second.bytes;
            result = IPCErrorCode(kIPCNoError);
            break;
        }
        case FrameResult::kClosed:
        case FrameResult::kError:
            mConnected = false;
            result = IPCErrorCode(kIPCConnectionFailed);
            break;
        case FrameResult::kMalformed:
            // The stream can no longer be trusted.
            mConnected = false;
            VLOG_ERROR(kCategory, "IPC : malformed reply from the helper");
            break;
        }
        // Must come after the write to mReply: fulfilling the promise is what makes that text
        // visible to the thread waiting on the future.
        mPromise.set_value(result);
    }
};

IPCClient::IPCClient(const std::string& clientName, const std::string& serverName, unsigned timeoutMs,
                     bool privileged, IPCEndpoint endpoint)
    : IMessageClient(clientName, serverName), mImpl(std::make_unique<Implementation>())
{
    mImpl->mTimeout = timeoutMs;
    mImpl->mPrivileged = privileged;
    mImpl->mEndpoint = std::move(endpoint);
    // The result is dropped because a failed connection is not final; each later send tries again.
    ReconnectIfNeeded();
}

IPCClient::~IPCClient()
{
    // Shutting the socket down first lets a waiting reader end, so the join below returns even
    // when the helper never answers.
    if (mImpl->mConnected)
        mImpl->Cancel();
    mImpl->DropPendingReply();
    mImpl->CloseSocket();
}

std::string IPCClient::SocketPath() const
{
    return mImpl->mEndpoint.socketFolder + "/" + kMacDomainName + mServerName;
}

IPCErrorCode IPCClient::ReconnectIfNeeded()
{
    if (mImpl->mConnected)
        return IPCErrorCode::ok;
    // The old reader uses both the promise and the socket, so it has to be gone before either is
    // replaced.
    mImpl->DropPendingReply();
    mImpl->mPromise = std::promise<IPCErrorCode>();
    mImpl->CloseSocket();
    if (!mImpl->Connect(SocketPath()))
        return IPCErrorCode(kIPCConnectionFailed);
    mImpl->mConnected = true;
    return IPCErrorCode::ok;
}

IPCErrorCode IPCClient::Send(const std::string& message)
{
    if (mImpl->mPending)
        return IPCErrorCode(kIPCOperationInProgress);
    ReconnectIfNeeded();
    if (!mImpl->mConnected || !WriteFrame(mImpl->mSocket, mImpl->CreateMessage(mClientName, message)))
    {
        mImpl->mConnected = false;
        return IPCErrorCode(kIPCConnectionFailed);
    }
    return IPCErrorCode::ok;
}

IPCErrorCode IPCClient::AsyncSendWithReply(const std::string& message)
{
    if (mImpl->mPending)
        return IPCErrorCode(kIPCOperationInProgress);
    ReconnectIfNeeded();
    // Assigning a new thread to one that is still joinable would terminate the process.
    if (mImpl->mReplyReader.joinable())
        mImpl->mReplyReader.join();
    mImpl->mPromise = std::promise<IPCErrorCode>();
    mImpl->mPendingReply = mImpl->mPromise.get_future();
    mImpl->mPending = true;
    mImpl->mReply.clear();
    if (!mImpl->mConnected || !WriteFrame(mImpl->mSocket, mImpl->CreateMessage(mClientName, message)))
    {
        // As with a service that is not there: the exchange fails when the reply is collected.
        mImpl->mConnected = false;
        // No reader runs in this case, so the promise is fulfilled here; otherwise ReceiveReply
        // would wait forever.
        mImpl->mPromise.set_value(IPCErrorCode(kIPCConnectionFailed));
        return IPCErrorCode::ok;
    }
    mImpl->mReplyReader = std::thread([impl = mImpl.get()] { impl->ReadReply(); });
    return IPCErrorCode::ok;
}

IPCErrorCode IPCClient::ReceiveReply(std::string& reply)
{
    if (!mImpl->mPending)
        return IPCErrorCode(kIPCNoMessageSent);
    if (mImpl->mTimeout != 0 &&
        mImpl->mPendingReply.wait_for(std::chrono::milliseconds(mImpl->mTimeout)) != std::future_status::ready)
    {
        mImpl->Cancel();
        // Returns soon after Cancel, because the interrupted reader still fulfils its promise.
        IPCErrorCode result = mImpl->mPendingReply.get();
        mImpl->mPending = false;
        mImpl->DropPendingReply();
        // The socket was shut down, so it is dropped even if the reply made it, and the next send
        // reconnects.
        mImpl->CloseSocket();
        // A reply read completely before the cancel took effect is delivered like any other.
        if (!result)
            reply = mImpl->mReply;
        else
            VLOG_ERROR(kCategory, "IPC : no reply from the helper within ", mImpl->mTimeout, " ms");
        return result;
    }
    IPCErrorCode result = mImpl->mPendingReply.get();
    // get() has used up the future, so the flag is cleared before DropPendingReply, which then
    // only joins the thread.
    mImpl->mPending = false;
    mImpl->DropPendingReply();
    reply = mImpl->mReply;
    return result;
}
}  // namespace Velmara::IPC
