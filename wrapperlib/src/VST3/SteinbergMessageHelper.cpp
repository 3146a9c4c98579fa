/*
 * Packs one parameter value into a VST3 message as a single binary attribute and unpacks it on the
 * receiving side. SendParamData allocates the message through the component, lets
 * ParamDataToSteinbergMessage write the id and the block, and sends it. A receiver first asks
 * IsParamDataMessage and then calls SteinbergMessageToParamData, which compares the length stored
 * in the header with the attribute's real size before it hands out a pointer. No state is kept
 * between calls.
 */
#include "VST3/SteinbergMessageHelper.h"

#include "WrapperLog.h"

#include <public.sdk/source/vst/vstcomponentbase.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace Velmara
{
namespace WrapperLib
{
using Steinberg::Vst::IAttributeList;
using Steinberg::Vst::IMessage;

char const* const SteinbergMessageHelper::sAttrIds[2] = {"setInternalParam", "Notification"};

char const* SteinbergMessageHelper::GetAttrId(AttrId id)
{
    // Whatever is not kNotification selects the first name, so the index stays within the two
    // entries.
    return sAttrIds[id == kNotification ? 1 : 0];
}

bool SteinbergMessageHelper::ParamDataToSteinbergMessage(unsigned id, void const* data, unsigned long size,
                                                         IMessage& message)
{
    message.setMessageID(sMessageId);
    IAttributeList* attributes = message.getAttributes();
    if (!attributes)
    {
        VLOG_ERROR("message", "could not retrive attributes");
        return false;
    }
    // setBinary takes a 32-bit size, so header and payload together must fit: at most 4294967295 -
    // 8 = 4294967287 payload bytes. A null pointer is accepted with size 0, which gives a block of
    // the header alone.
    if (size > std::numeric_limits<uint32_t>::max() - kHeaderSize || (size && !data))
    {
        VLOG_ERROR("internal", "set binary of vst3 message to processor failed: ", "bad data size ", size);
        return false;
    }
    std::vector<uint8_t> block(kHeaderSize + size);
    uint32_t const header[2] = {static_cast<uint32_t>(id), static_cast<uint32_t>(size)};
    std::memcpy(block.data(), header, kHeaderSize);
    // An empty value may come with a null pointer, which memcpy must not get even for zero bytes.
    if (size)
        std::memcpy(block.data() + kHeaderSize, data, size);
    if (attributes->setBinary(GetAttrId(kSetInternalParam), block.data(), static_cast<Steinberg::uint32>(block.size())) !=
        Steinberg::kResultOk)
    {
        VLOG_ERROR("internal", "set binary of vst3 message to processor failed: ");
        return false;
    }
    return true;
}

bool SteinbergMessageHelper::IsParamDataMessage(IMessage& message)
{
    char const* id = message.getMessageID();
    // A message without an id counts as foreign and is not an error here.
    return id && std::strcmp(id, sMessageId) == 0;
}

bool SteinbergMessageHelper::SteinbergMessageToParamData(IMessage& message, unsigned& id, void const*& data,
                                                         unsigned long& size)
{
    char const* messageId = message.getMessageID();
    if (!messageId)
    {
        VLOG_ERROR("message", "this message has no id");
        return false;
    }
    if (std::strcmp(messageId, sMessageId) != 0)
    {
        VLOG_ERROR("message", "the msg id received is not correct");
        return false;
    }
    IAttributeList* attributes = message.getAttributes();
    if (!attributes)
    {
        VLOG_ERROR("message", "could not retrive attributes");
        return false;
    }
    void const* block = nullptr;
    Steinberg::uint32 blockSize = 0;
    // A block shorter than the header is refused here, which also keeps the subtraction for
    // dataSize from wrapping.
    if (attributes->getBinary(GetAttrId(kSetInternalParam), block, blockSize) != Steinberg::kResultOk || !block ||
        blockSize < kHeaderSize)
    {
        VLOG_INFO("internal", "get binary of vst3 message to processor failed, maybe no attribute of this type ");
        return false;
    }
    uint32_t header[2];
    // Copied instead of read through a cast pointer, since the attribute's storage need not be
    // aligned for uint32_t.
    std::memcpy(header, block, kHeaderSize);
    unsigned long const dataSize = blockSize - kHeaderSize;
    // A 12-byte block must announce 4 data bytes.
    if (header[1] != dataSize)
    {
        VLOG_ERROR("message", "incoherent data sizes ", WRAPPER_VAR("size", dataSize),
                   WRAPPER_VAR("uintdata[1]", header[1]), WRAPPER_VAR("paramid", header[0]));
        return false;
    }
    // The outputs are written after the last check, so a caller's variables are unchanged when
    // false is returned.
    id = header[0];
    size = dataSize;
    data = static_cast<uint8_t const*>(block) + kHeaderSize;
    return true;
}

SteinbergMessageHelper::SendResult SteinbergMessageHelper::SendParamData(Steinberg::Vst::ComponentBase const& sender,
                                                                         unsigned id, void const* data,
                                                                         unsigned long size)
{
    // owned() takes over the reference that came with the allocation without adding one, so each
    // return below releases it.
    Steinberg::IPtr<IMessage> message = Steinberg::owned(sender.allocateMessage());
    if (!message)
        return SendResult::kNotAllocated;
    if (!ParamDataToSteinbergMessage(id, data, size, *message))
        return SendResult::kNotEncoded;
    if (sender.sendMessage(message) != Steinberg::kResultOk)
        return SendResult::kNotSent;
    return SendResult::kOk;
}
}  // namespace WrapperLib
}  // namespace Velmara
