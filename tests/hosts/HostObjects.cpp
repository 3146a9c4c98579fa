#include "HostObjects.h"

#include <algorithm>
#include <cstring>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace tavrin::test::host
{
tresult PLUGIN_API AttributeList::setInt(AttrID id, int64 value)
{
    if (!id)
        return kInvalidArgument;
    Value v;
    v.type = Value::Type::kInt;
    v.i = value;
    mValues[id] = v;
    return kResultOk;
}

tresult PLUGIN_API AttributeList::getInt(AttrID id, int64& value)
{
    auto it = id ? mValues.find(id) : mValues.end();
    if (it == mValues.end() || it->second.type != Value::Type::kInt)
        return kResultFalse;
    value = it->second.i;
    return kResultOk;
}

tresult PLUGIN_API AttributeList::setFloat(AttrID id, double value)
{
    if (!id)
        return kInvalidArgument;
    Value v;
    v.type = Value::Type::kFloat;
    v.f = value;
    mValues[id] = v;
    return kResultOk;
}

tresult PLUGIN_API AttributeList::getFloat(AttrID id, double& value)
{
    auto it = id ? mValues.find(id) : mValues.end();
    if (it == mValues.end() || it->second.type != Value::Type::kFloat)
        return kResultFalse;
    value = it->second.f;
    return kResultOk;
}

tresult PLUGIN_API AttributeList::setString(AttrID id, const TChar* string)
{
    if (!id || !string)
        return kInvalidArgument;
    Value v;
    v.type = Value::Type::kString;
    v.s = reinterpret_cast<const char16_t*>(string);
    mValues[id] = v;
    return kResultOk;
}

tresult PLUGIN_API AttributeList::getString(AttrID id, TChar* string, uint32 sizeInBytes)
{
    auto it = id ? mValues.find(id) : mValues.end();
    if (it == mValues.end() || it->second.type != Value::Type::kString || !string || sizeInBytes < sizeof(TChar))
        return kResultFalse;
    const size_t capacity = sizeInBytes / sizeof(TChar) - 1;
    const size_t count = std::min(capacity, it->second.s.size());
    std::memcpy(string, it->second.s.data(), count * sizeof(TChar));
    string[count] = 0;
    return kResultOk;
}

tresult PLUGIN_API AttributeList::setBinary(AttrID id, const void* data, uint32 sizeInBytes)
{
    if (!id || (!data && sizeInBytes > 0))
        return kInvalidArgument;
    Value v;
    v.type = Value::Type::kBinary;
    v.b.assign(static_cast<const char*>(data), static_cast<const char*>(data) + sizeInBytes);
    mValues[id] = v;
    return kResultOk;
}

tresult PLUGIN_API AttributeList::getBinary(AttrID id, const void*& data, uint32& sizeInBytes)
{
    auto it = id ? mValues.find(id) : mValues.end();
    if (it == mValues.end() || it->second.type != Value::Type::kBinary)
        return kResultFalse;
    data = it->second.b.data();
    sizeInBytes = static_cast<uint32>(it->second.b.size());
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
    IPtr<IConnectionPoint> target;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        target = mTarget;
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
