/*
 * Implements in memory the objects a plug-in receives from its host. A plug-in asks
 * HostApplication for a message, fills its attribute list and sends it to its peer; a MessageProxy
 * in between forwards a duplicate built by Message::copy and AttributeList::copy, so sender and
 * receiver share no attribute storage. ComponentHandler and MessageProxy record what passes
 * through them behind a mutex, while attribute lists have no lock of their own.
 */
#include "HostObjects.h"

#include <algorithm>
#include <cstring>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace tavrin::test::host
{
const AttributeList::Value* AttributeList::Find(AttrID id, Value::Type type) const
{
    // The map's keys are std::string, which must not be built from a null pointer, so a null id
    // goes straight to the not-found result. A type mismatch counts as absent too: after setInt on
    // an id, getFloat on it answers kResultFalse and leaves value untouched.
    auto it = id ? mValues.find(id) : mValues.end();
    return it == mValues.end() || it->second.type != type ? nullptr : &it->second;
}

AttributeList::Value& AttributeList::Store(AttrID id, Value::Type type)
{
    Value& v = mValues[id];
    // Clearing the old value here is why setString and setBinary copy their input before calling
    // Store: input that points into this entry would be gone by now.
    v = Value();
    v.type = type;
    return v;
}

tresult PLUGIN_API AttributeList::setInt(AttrID id, int64 value)
{
    if (!id)
        return kInvalidArgument;
    Store(id, Value::Type::kInt).i = value;
    return kResultOk;
}

tresult PLUGIN_API AttributeList::getInt(AttrID id, int64& value)
{
    const Value* v = Find(id, Value::Type::kInt);
    if (!v)
        return kResultFalse;
    value = v->i;
    return kResultOk;
}

tresult PLUGIN_API AttributeList::setFloat(AttrID id, double value)
{
    if (!id)
        return kInvalidArgument;
    Store(id, Value::Type::kFloat).f = value;
    return kResultOk;
}

tresult PLUGIN_API AttributeList::getFloat(AttrID id, double& value)
{
    const Value* v = Find(id, Value::Type::kFloat);
    if (!v)
        return kResultFalse;
    value = v->f;
    return kResultOk;
}

tresult PLUGIN_API AttributeList::setString(AttrID id, const TChar* string)
{
    if (!id || !string)
        return kInvalidArgument;
    std::u16string text(reinterpret_cast<const char16_t*>(string));  // string may be this list's own
    Store(id, Value::Type::kString).s = std::move(text);
    return kResultOk;
}

tresult PLUGIN_API AttributeList::getString(AttrID id, TChar* string, uint32 sizeInBytes)
{
    const Value* v = Find(id, Value::Type::kString);
    if (!v || !string || sizeInBytes < sizeof(TChar))
        return kResultFalse;
    // One TChar is kept back for the terminator: 8 bytes hold 4 two-byte characters, so at most 3
    // come from the text. Longer text is cut and still answers kResultOk.
    const size_t capacity = sizeInBytes / sizeof(TChar) - 1;
    const size_t count = std::min(capacity, v->s.size());
    std::memcpy(string, v->s.data(), count * sizeof(TChar));
    string[count] = 0;
    return kResultOk;
}

tresult PLUGIN_API AttributeList::setBinary(AttrID id, const void* data, uint32 sizeInBytes)
{
    if (!id || (!data && sizeInBytes > 0))
        return kInvalidArgument;
    std::vector<char> bytes(static_cast<const char*>(data), static_cast<const char*>(data) + sizeInBytes);  // data may be this list's own
    Store(id, Value::Type::kBinary).b = std::move(bytes);
    return kResultOk;
}

tresult PLUGIN_API AttributeList::getBinary(AttrID id, const void*& data, uint32& sizeInBytes)
{
    const Value* v = Find(id, Value::Type::kBinary);
    if (!v)
        return kResultFalse;
    // The caller gets a pointer into the list, not a copy. It holds only until the same id is
    // stored again or the list is destroyed.
    data = v->b.data();
    sizeInBytes = static_cast<uint32>(v->b.size());
    return kResultOk;
}

IPtr<AttributeList> AttributeList::copy() const
{
    auto result = owned(new AttributeList);
    result->mValues = mValues;
    return result;
}

Message::Message() : mAttributes(owned(new AttributeList)) {}

IPtr<Message> Message::copy() const
{
    auto result = owned(new Message);
    result->mId = mId;
    result->mAttributes = mAttributes->copy();
    return result;
}

tresult PLUGIN_API HostApplication::getName(String128 name)
{
    // String128 has room for 128 characters, so a longer name is cut to 127 plus the terminator.
    const size_t count = std::min<size_t>(mName.size(), 127);
    std::memcpy(name, mName.data(), count * sizeof(TChar));
    name[count] = 0;
    return kResultOk;
}

tresult PLUGIN_API HostApplication::createInstance(TUID cid, TUID iid, void** obj)
{
    if (!obj)
        return kInvalidArgument;
    *obj = nullptr;
    // Class and interface id must both match; asking for a message through another interface ends
    // in kNoInterface with *obj null. The new object's first reference passes to the caller. Only
    // messages made here are counted, not those from Message::copy.
    if (FUnknownPrivate::iidEqual(cid, IMessage::iid) && FUnknownPrivate::iidEqual(iid, IMessage::iid))
    {
        *obj = static_cast<IMessage*>(new Message);
        ++mMessagesCreated;
        return kResultOk;
    }
    if (FUnknownPrivate::iidEqual(cid, IAttributeList::iid) && FUnknownPrivate::iidEqual(iid, IAttributeList::iid))
    {
        *obj = static_cast<IAttributeList*>(new AttributeList);
        return kResultOk;
    }
    return kNoInterface;
}

void ComponentHandler::add(const Call& call)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mCalls.push_back(call);
}

tresult PLUGIN_API ComponentHandler::beginEdit(ParamID id)
{
    add({Call::Kind::kBegin, id, 0, 0});
    return kResultOk;
}

tresult PLUGIN_API ComponentHandler::performEdit(ParamID id, ParamValue value)
{
    // The call is recorded whatever the answer, so a test that sets a failing result still finds
    // the edit in calls().
    add({Call::Kind::kPerform, id, value, 0});
    return mPerformEditResult.load();
}

tresult PLUGIN_API ComponentHandler::endEdit(ParamID id)
{
    add({Call::Kind::kEnd, id, 0, 0});
    return kResultOk;
}

tresult PLUGIN_API ComponentHandler::restartComponent(int32 flags)
{
    add({Call::Kind::kRestart, 0, 0, flags});
    return kResultOk;
}

std::vector<ComponentHandler::Call> ComponentHandler::calls() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mCalls;
}

void ComponentHandler::clear()
{
    std::lock_guard<std::mutex> lock(mMutex);
    mCalls.clear();
}

tresult PLUGIN_API MessageProxy::notify(IMessage* message)
{
    if (!message)
        return kInvalidArgument;
    // The target is taken with its own reference under the lock and called after the lock is
    // released. A detach during the call therefore can't destroy it, and a target that sends back
    // through this proxy doesn't deadlock on mMutex.
    IPtr<IConnectionPoint> target;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        target = mTarget;
        // Recorded before the target check, so passedIds also lists messages that arrived after
        // detach and were answered with kResultFalse.
        mPassed.emplace_back(message->getMessageID() ? message->getMessageID() : "");
    }
    if (!target)
        return kResultFalse;
    // A message of another implementation travels with its id only.
    IPtr<Message> copy;
    if (auto* own = dynamic_cast<Message*>(message))
        copy = own->copy();
    else
    {
        copy = owned(new Message);
        copy->setMessageID(message->getMessageID());
    }
    return target->notify(copy);
}

void MessageProxy::detach()
{
    std::lock_guard<std::mutex> lock(mMutex);
    mTarget = nullptr;
}

std::vector<std::string> MessageProxy::passedIds() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mPassed;
}
}  // namespace tavrin::test::host
