// The processor-controller message: encoding table, refused messages, and ownership over a
// direct connection and through a host proxy that copies.

#include "LogCapture.h"

#include "VST3/SteinbergMessageHelper.h"

#include <public.sdk/source/vst/vstcomponentbase.h>
#include <pluginterfaces/vst/ivsthostapplication.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <map>
#include <string>
#include <vector>

using namespace Velmara::WrapperLib;
using namespace Steinberg;
using namespace Steinberg::Vst;

namespace
{
// The Message constructor raises this and its destructor lowers it, so 0 means that each message
// created so far has been destroyed.
std::atomic<int> gLiveMessages{0};
// Raised by Counted::release when a reference count drops below zero.
std::atomic<int> gOverReleases{0};

// Reference counting shared by the test doubles. An object starts with one reference that belongs
// to its creator and deletes itself when the last one is released, so release() is only for
// objects made with new. Messages declared as locals are left to end with their scope.
template <class I>
class Counted : public I
{
public:
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override
    {
        if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) || FUnknownPrivate::iidEqual(iid, I::iid))
        {
            // The caller gets a reference of its own and has to release it.
            addRef();
            *obj = static_cast<I*>(this);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return ++mRefs; }
    uint32 PLUGIN_API release() override
    {
        // The new count is kept in a local because mRefs is gone once the object deletes itself,
        // and the return value is still needed after that.
        int const left = --mRefs;
        if (left < 0)
        {
            ++gOverReleases;
            return 0;
        }
        if (left == 0)
            delete this;
        return static_cast<uint32>(left);
    }
    // Virtual so that deleting from this base also runs the derived destructor, for example the
    // one of Message that lowers gLiveMessages.
    virtual ~Counted() = default;

private:
    std::atomic<int> mRefs{1};
};

// An attribute list that stores binary entries only; the other types answer kNotImplemented. It
// owns the bytes it is given.
class Attributes : public Counted<IAttributeList>
{
public:
    tresult PLUGIN_API setInt(AttrID, int64) override { return kNotImplemented; }
    tresult PLUGIN_API getInt(AttrID, int64&) override { return kNotImplemented; }
    tresult PLUGIN_API setFloat(AttrID, double) override { return kNotImplemented; }
    tresult PLUGIN_API getFloat(AttrID, double&) override { return kNotImplemented; }
    tresult PLUGIN_API setString(AttrID, const TChar*) override { return kNotImplemented; }
    tresult PLUGIN_API getString(AttrID, TChar*, uint32) override { return kNotImplemented; }
    tresult PLUGIN_API setBinary(AttrID id, const void* data, uint32 size) override
    {
        // Lets a test play a host whose list will not take the value.
        if (mRefuse)
            return kResultFalse;
        auto const* bytes = static_cast<uint8_t const*>(data);
        // The bytes are copied, so the sender's buffer may go away after the call. A second call
        // with the same id replaces the entry.
        mBinaries[id] = std::vector<uint8_t>(bytes, bytes + size);
        return kResultOk;
    }
    tresult PLUGIN_API getBinary(AttrID id, const void*& data, uint32& size) override
    {
        auto const found = mBinaries.find(id);
        // A missing entry leaves data and size as the caller set them.
        if (found == mBinaries.end())
            return kResultFalse;
        // This points into the stored vector, so it stays valid only until the entry is changed or
        // the list is destroyed.
        data = found->second.data();
        size = static_cast<uint32>(found->second.size());
        return kResultOk;
    }
    std::map<std::string, std::vector<uint8_t>> mBinaries;
    bool mRefuse = false;
};

// A message that holds the single reference to its attribute list and drops it in the destructor.
// Built with false it has no list, and getAttributes returns null.
class Message : public Counted<IMessage>
{
public:
    explicit Message(bool withAttributes = true) : mAttributes(withAttributes ? new Attributes : nullptr)
    {
        ++gLiveMessages;
    }
    ~Message() override
    {
        --gLiveMessages;
        if (mAttributes)
            mAttributes->release();
    }
    // An id that was never set is reported as null, not as an empty string, which is why mHasId is
    // kept beside mId.
    FIDString PLUGIN_API getMessageID() override { return mHasId ? mId.c_str() : nullptr; }
    void PLUGIN_API setMessageID(FIDString id) override
    {
        mHasId = id != nullptr;
        // A std::string cannot be assigned from a null pointer, so null is stored as empty text.
        mId = id ? id : "";
    }
    IAttributeList* PLUGIN_API getAttributes() override { return mAttributes; }

    // A deep copy with its own attribute list, so the copy and the original can be released in
    // either order. The caller owns the one reference and must release it.
    Message* Copy() const
    {
        auto* copy = new Message(mAttributes != nullptr);
        copy->mHasId = mHasId;
        copy->mId = mId;
        if (mAttributes)
            copy->mAttributes->mBinaries = mAttributes->mBinaries;
        return copy;
    }
    Attributes* Attrs() { return mAttributes; }

private:
    bool mHasId = false;
    std::string mId;
    Attributes* mAttributes;
};

class HostApp : public Counted<IHostApplication>
{
public:
    tresult PLUGIN_API getName(String128 name) override
    {
        name[0] = 0;
        return kResultOk;
    }
    // The new message carries one reference, which passes to the caller. Class ids other than that
    // of IMessage get null and kResultFalse.
    tresult PLUGIN_API createInstance(TUID cid, TUID iid, void** obj) override
    {
        if (FUnknownPrivate::iidEqual(cid, IMessage::iid) && FUnknownPrivate::iidEqual(iid, IMessage::iid))
        {
            *obj = static_cast<IMessage*>(new Message(mWithAttributes));
            return kResultOk;
        }
        *obj = nullptr;
        return kResultFalse;
    }
    bool mWithAttributes = true;
};

// The receiving side: decodes and keeps the value; never releases what it is handed.
class Receiver : public ComponentBase
{
public:
    tresult PLUGIN_API notify(IMessage* message) override
    {
        unsigned id = 0;
        void const* data = nullptr;
        unsigned long size = 0;
        // A null message, or one the helper cannot decode, goes to the base class and leaves the
        // recorded values alone.
        if (!message || !SteinbergMessageHelper::SteinbergMessageToParamData(*message, id, data, size))
            return ComponentBase::notify(message);
        mId = id;
        auto const* bytes = static_cast<uint8_t const*>(data);
        // The value has to be copied here because the message may be deleted as soon as notify
        // returns, as CopyingProxy does with its copy.
        mBytes.assign(bytes, bytes + size);
        ++mReceived;
        return kResultOk;
    }
    unsigned mId = 0;
    std::vector<uint8_t> mBytes;
    int mReceived = 0;
};

// A host's connection proxy: hands the target a copy it owns and releases afterwards.
class CopyingProxy : public Counted<IConnectionPoint>
{
public:
    // The target is kept without a reference, so it must outlive the proxy.
    explicit CopyingProxy(IConnectionPoint* target) : mTarget(target) {}
    tresult PLUGIN_API connect(IConnectionPoint*) override { return kResultOk; }
    tresult PLUGIN_API disconnect(IConnectionPoint*) override { return kResultOk; }
    tresult PLUGIN_API notify(IMessage* message) override
    {
        // The cast relies on the message having been made by HostApp, which creates no other kind.
        Message* copy = static_cast<Message*>(message)->Copy();
        tresult const result = mTarget->notify(copy);
        // This ends the copy's life. The sender's original is not touched and remains the sender's
        // to release.
        copy->release();
        return result;
    }

private:
    IConnectionPoint* mTarget;
};

// Returns a copy of the encoded block. A message without the entry gives an empty vector, since
// operator[] creates the missing entry.
std::vector<uint8_t> Block(Message& message)
{
    return message.Attrs()->mBinaries["setInternalParam"];
}

struct EncodeCase
{
    unsigned mId;
    std::vector<uint8_t> mValue;
};

TEST(SteinbergMessage, EncodeDecodeTable)
{
    float const cpu = 0.375f;
    std::vector<uint8_t> cpuBytes(4);
    std::memcpy(cpuBytes.data(), &cpu, 4);
    // The table includes a value of no bytes and one of 70000, a length that would not fit in 16
    // bits.
    EncodeCase const cases[] = {
        {0x80000005u, cpuBytes},
        {0x80000007u, std::vector<uint8_t>{'a', 0, 'b', 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8}},
        {0x80000006u, {}},
        {12u, std::vector<uint8_t>(70000, 0xA5)},
    };
    for (EncodeCase const& c : cases)
    {
        SCOPED_TRACE(c.mId);
        Message* message = new Message;
        ASSERT_TRUE(SteinbergMessageHelper::ParamDataToSteinbergMessage(c.mId, c.mValue.data(), c.mValue.size(),
                                                                        *message));
        EXPECT_STREQ(message->getMessageID(), "velmarawrapperlibmsg");
        std::vector<uint8_t> const block = Block(*message);
        // The block is two 32-bit words, the id and then the value's length, followed by the value
        // itself. A four-byte float therefore makes a block of 12 bytes.
        ASSERT_EQ(block.size(), c.mValue.size() + 8);
        uint32_t header[2];
        std::memcpy(header, block.data(), 8);
        EXPECT_EQ(header[0], c.mId);
        EXPECT_EQ(header[1], c.mValue.size());
        EXPECT_TRUE(std::equal(c.mValue.begin(), c.mValue.end(), block.begin() + 8));

        unsigned id = 0;
        void const* data = nullptr;
        // Starts at 99 so that the empty case proves the decoder writes a length of 0.
        unsigned long size = 99;
        ASSERT_TRUE(SteinbergMessageHelper::SteinbergMessageToParamData(*message, id, data, size));
        EXPECT_EQ(id, c.mId);
        ASSERT_EQ(size, c.mValue.size());
        // With an empty value either pointer may be null, and memcmp must not be given a null
        // pointer.
        if (size)
        {
            EXPECT_EQ(std::memcmp(data, c.mValue.data(), size), 0);
        }
        message->release();
    }
    EXPECT_STREQ(SteinbergMessageHelper::GetAttrId(SteinbergMessageHelper::kSetInternalParam), "setInternalParam");
    EXPECT_STREQ(SteinbergMessageHelper::GetAttrId(SteinbergMessageHelper::kNotification), "Notification");
    EXPECT_EQ(gLiveMessages.load(), 0);
}

TEST(SteinbergMessage, CorruptMessagesAreRefused)
{
    struct Case
    {
        char const* mName;
        char const* mLine;
        // Puts a fresh message into its broken state. The lambdas capture nothing, so they convert
        // to plain function pointers.
        void (*mMake)(Message&);
    };
    Case const cases[] = {
        {"no id", "this message has no id", [](Message&) {}},
        {"other id", "the msg id received is not correct", [](Message& m) { m.setMessageID("TextMessage"); }},
        {"no attribute", "get binary of vst3 message to processor failed, maybe no attribute of this type ",
         [](Message& m) { m.setMessageID("velmarawrapperlibmsg"); }},
        {"short block", "get binary of vst3 message to processor failed",
         [](Message& m) {
             m.setMessageID("velmarawrapperlibmsg");
             // Seven bytes, one short of the two header words.
             m.Attrs()->mBinaries["setInternalParam"] = {1, 0, 0, 0, 0, 0, 0};
         }},
        {"length too long", "incoherent data sizes \n[LOG] ## size = 4\n[LOG] ## uintdata[1] = 5\n[LOG] ## paramid = 2147483653",
         [](Message& m) {
             // Starts from a well-formed block so that the length word is the only thing wrong
             // with it.
             SteinbergMessageHelper::ParamDataToSteinbergMessage(0x80000005u, "abcd", 4, m);
             // Byte 4 is the low byte of the length word on a little-endian machine. The header
             // now claims 5 bytes while 4 follow, and the log gives both numbers along with the
             // id, 0x80000005 in decimal.
             m.Attrs()->mBinaries["setInternalParam"][4] = 5;
         }},
        {"length too short", "incoherent data sizes ",
         [](Message& m) {
             SteinbergMessageHelper::ParamDataToSteinbergMessage(7, "abcdefgh", 8, m);
             // The opposite mismatch: the header claims 2 bytes while 8 follow. Extra bytes are
             // refused as well, not ignored.
             m.Attrs()->mBinaries["setInternalParam"][4] = 2;
         }},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.mName);
        LogCapture log({"message", "internal"});
        Message message;
        c.mMake(message);
        // The value 77 marks the outputs, so the checks below show that a refused message leaves
        // id and size unwritten.
        unsigned id = 77;
        void const* data = nullptr;
        unsigned long size = 77;
        EXPECT_FALSE(SteinbergMessageHelper::SteinbergMessageToParamData(message, id, data, size));
        EXPECT_EQ(id, 77u);
        EXPECT_EQ(size, 77u);
        EXPECT_NE(log.Text().find(c.mLine), std::string::npos) << log.Text();
    }
    {
        LogCapture log({"message"});
        // Without an attribute list neither direction can work, so decoding and encoding must both
        // return false.
        Message message(false);
        message.setMessageID("velmarawrapperlibmsg");
        unsigned id = 0;
        void const* data = nullptr;
        unsigned long size = 0;
        EXPECT_FALSE(SteinbergMessageHelper::SteinbergMessageToParamData(message, id, data, size));
        EXPECT_FALSE(SteinbergMessageHelper::ParamDataToSteinbergMessage(1, "x", 1, message));
        EXPECT_NE(log.Text().find("could not retrive attributes"), std::string::npos);
    }
    {
        LogCapture log({"internal"});
        Message message;
        // The list exists but rejects the value, and the encoder has to pass that failure on.
        message.Attrs()->mRefuse = true;
        EXPECT_FALSE(SteinbergMessageHelper::ParamDataToSteinbergMessage(1, "x", 1, message));
        EXPECT_NE(log.Text().find("set binary of vst3 message to processor failed: "), std::string::npos);
    }
    EXPECT_EQ(gLiveMessages.load(), 0);
}

// Gives each test an initialized sender and receiver that share one host. The tests make the
// connection themselves, and TearDown checks the message counters.
class MessageOwnership : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The counters are globals shared with the other tests, so each test starts them from
        // zero.
        gLiveMessages = 0;
        gOverReleases = 0;
        mHost = new HostApp;
        mSender = new ComponentBase;
        mReceiver = new Receiver;
        ASSERT_EQ(mSender->initialize(mHost), kResultOk);
        ASSERT_EQ(mReceiver->initialize(mHost), kResultOk);
    }
    void TearDown() override
    {
        mSender->disconnect(nullptr);
        mSender->terminate();
        mReceiver->terminate();
        mSender->release();
        mReceiver->release();
        mHost->release();
        // Read only after the sender, receiver and host have been released, so that a message
        // freed as late as that still counts as freed.
        EXPECT_EQ(gLiveMessages.load(), 0) << "every message released";
        EXPECT_EQ(gOverReleases.load(), 0) << "no message released once too often";
    }

    HostApp* mHost = nullptr;
    ComponentBase* mSender = nullptr;
    Receiver* mReceiver = nullptr;
};

// The receiver is handed the sender's own message. The count is back at 0 before teardown, so each
// of the three sends has freed its message by the time it returns.
TEST_F(MessageOwnership, DirectConnection)
{
    ASSERT_EQ(mSender->connect(mReceiver), kResultOk);
    float const value = 0.5f;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(SteinbergMessageHelper::SendParamData(*mSender, 0x80000005u, &value, 4),
                  SteinbergMessageHelper::SendResult::kOk);
    EXPECT_EQ(mReceiver->mReceived, 3);
    EXPECT_EQ(mReceiver->mId, 0x80000005u);
    EXPECT_EQ(mReceiver->mBytes.size(), 4u);
    EXPECT_EQ(gLiveMessages.load(), 0);
}

// Here a send involves two messages, the sender's original and the proxy's copy, and both must be
// gone when it returns.
TEST_F(MessageOwnership, ThroughACopyingProxy)
{
    CopyingProxy* proxy = new CopyingProxy(mReceiver);
    ASSERT_EQ(mSender->connect(proxy), kResultOk);
    EXPECT_EQ(SteinbergMessageHelper::SendParamData(*mSender, 0x80000007u, "abcdefgh", 8),
              SteinbergMessageHelper::SendResult::kOk);
    EXPECT_EQ(mReceiver->mReceived, 1);
    EXPECT_EQ(std::string(mReceiver->mBytes.begin(), mReceiver->mBytes.end()), "abcdefgh");
    EXPECT_EQ(gLiveMessages.load(), 0);
    // The proxy goes before teardown because it points at mReceiver without holding a reference.
    mSender->disconnect(proxy);
    proxy->release();
}

// Stops a send at each stage in turn: delivery, encoding and allocation. In the first two a
// message has already been created and must still be released.
TEST_F(MessageOwnership, FailedSendsLeakNothing)
{
    // No peer yet.
    EXPECT_EQ(SteinbergMessageHelper::SendParamData(*mSender, 1, "x", 1), SteinbergMessageHelper::SendResult::kNotSent);
    // A message that cannot take the value.
    mHost->mWithAttributes = false;
    // With a peer connected, only the missing attribute list can make the next send fail.
    ASSERT_EQ(mSender->connect(mReceiver), kResultOk);
    EXPECT_EQ(SteinbergMessageHelper::SendParamData(*mSender, 1, "x", 1),
              SteinbergMessageHelper::SendResult::kNotEncoded);
    EXPECT_EQ(mReceiver->mReceived, 0);
    // No host to allocate from.
    ComponentBase* lonely = new ComponentBase;
    // This component was never initialized, so it has no host to ask for a message.
    EXPECT_EQ(SteinbergMessageHelper::SendParamData(*lonely, 1, "x", 1),
              SteinbergMessageHelper::SendResult::kNotAllocated);
    lonely->release();
    EXPECT_EQ(gLiveMessages.load(), 0);
}
}  // namespace
