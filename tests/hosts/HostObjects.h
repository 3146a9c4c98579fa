#pragma once
// Host-side objects of the direct test host: reference-counted implementations of the SDK
// interfaces a host hands to a plug-in (application, messages and attribute lists, a
// recording component handler, a connection proxy that copies messages).

#include "vst3/HostKit.h"

#include <pluginterfaces/base/funknown.h>
#include <pluginterfaces/vst/ivstattributes.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivsthostapplication.h>
#include <pluginterfaces/vst/ivstmessage.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace tavrin::test::host
{
// FUnknown for a host object offering one interface I; starts with one reference.
using Velmara::Vst3Host::HostObject;

// Attribute list with every value type; copy() duplicates it (binaries included).
class AttributeList : public HostObject<Steinberg::Vst::IAttributeList>
{
public:
    using AttrID = Steinberg::Vst::IAttributeList::AttrID;

    Steinberg::tresult PLUGIN_API setInt(AttrID id, Steinberg::int64 value) override;
    Steinberg::tresult PLUGIN_API getInt(AttrID id, Steinberg::int64& value) override;
    Steinberg::tresult PLUGIN_API setFloat(AttrID id, double value) override;
    Steinberg::tresult PLUGIN_API getFloat(AttrID id, double& value) override;
    Steinberg::tresult PLUGIN_API setString(AttrID id, const Steinberg::Vst::TChar* string) override;
    Steinberg::tresult PLUGIN_API getString(AttrID id, Steinberg::Vst::TChar* string,
                                            Steinberg::uint32 sizeInBytes) override;
    Steinberg::tresult PLUGIN_API setBinary(AttrID id, const void* data, Steinberg::uint32 sizeInBytes) override;
    Steinberg::tresult PLUGIN_API getBinary(AttrID id, const void*& data, Steinberg::uint32& sizeInBytes) override;

    Steinberg::IPtr<AttributeList> copy() const;

private:
    struct Value
    {
        enum class Type { kInt, kFloat, kString, kBinary } type = Type::kInt;
        Steinberg::int64 i = 0;
        double f = 0;
        std::u16string s;
        std::vector<char> b;
    };
    // The value stored under id when it has this type, else null.
    const Value* Find(AttrID id, Value::Type type) const;
    // A fresh value of this type in place of whatever id held (id not null).
    Value& Store(AttrID id, Value::Type type);

    std::map<std::string, Value> mValues;
};

class Message : public HostObject<Steinberg::Vst::IMessage>
{
public:
    Message();
    Steinberg::FIDString PLUGIN_API getMessageID() override { return mId.c_str(); }
    void PLUGIN_API setMessageID(Steinberg::FIDString id) override { mId = id ? id : ""; }
    Steinberg::Vst::IAttributeList* PLUGIN_API getAttributes() override { return mAttributes.get(); }

    Steinberg::IPtr<Message> copy() const;

private:
    std::string mId;
    Steinberg::IPtr<AttributeList> mAttributes;
};

// IHostApplication: its name and the messages and attribute lists a plug-in asks for.
class HostApplication : public HostObject<Steinberg::Vst::IHostApplication>
{
public:
    explicit HostApplication(std::u16string name = u"Tavrin Direct Host") : mName(std::move(name)) {}
    Steinberg::tresult PLUGIN_API getName(Steinberg::Vst::String128 name) override;
    Steinberg::tresult PLUGIN_API createInstance(Steinberg::TUID cid, Steinberg::TUID iid, void** obj) override;

    // Number of messages handed out so far.
    int messagesCreated() const { return mMessagesCreated.load(); }

private:
    std::u16string mName;
    std::atomic<int> mMessagesCreated{0};
};

// Component handler that records every call; performEdit answers what setPerformEditResult set.
class ComponentHandler : public HostObject<Steinberg::Vst::IComponentHandler>
{
public:
    struct Call
    {
        enum class Kind { kBegin, kPerform, kEnd, kRestart } kind;
        Steinberg::Vst::ParamID id = 0;
        Steinberg::Vst::ParamValue value = 0;
        Steinberg::int32 flags = 0;
        bool operator==(const Call& other) const
        {
            return kind == other.kind && id == other.id && value == other.value && flags == other.flags;
        }
    };

    Steinberg::tresult PLUGIN_API beginEdit(Steinberg::Vst::ParamID id) override;
    Steinberg::tresult PLUGIN_API performEdit(Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue value) override;
    Steinberg::tresult PLUGIN_API endEdit(Steinberg::Vst::ParamID id) override;
    Steinberg::tresult PLUGIN_API restartComponent(Steinberg::int32 flags) override;

    std::vector<Call> calls() const;
    void clear();
    void setPerformEditResult(Steinberg::tresult result) { mPerformEditResult = result; }

private:
    void add(const Call& call);
    mutable std::mutex mMutex;
    std::vector<Call> mCalls;
    std::atomic<Steinberg::tresult> mPerformEditResult{Steinberg::kResultOk};
};

// Stands between two connection points as a host's message thread would: every message is
// copied (id and attributes) before it reaches the target; the ids that passed are recorded.
class MessageProxy : public HostObject<Steinberg::Vst::IConnectionPoint>
{
public:
    explicit MessageProxy(Steinberg::Vst::IConnectionPoint* target) : mTarget(target) {}
    Steinberg::tresult PLUGIN_API connect(Steinberg::Vst::IConnectionPoint*) override { return Steinberg::kResultOk; }
    Steinberg::tresult PLUGIN_API disconnect(Steinberg::Vst::IConnectionPoint*) override { return Steinberg::kResultOk; }
    Steinberg::tresult PLUGIN_API notify(Steinberg::Vst::IMessage* message) override;

    // Drops the target (breaks the reference cycle at teardown).
    void detach();
    std::vector<std::string> passedIds() const;

private:
    mutable std::mutex mMutex;
    Steinberg::IPtr<Steinberg::Vst::IConnectionPoint> mTarget;
    std::vector<std::string> mPassed;
};
}  // namespace tavrin::test::host
