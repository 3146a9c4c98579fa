#pragma once
// The one message kind between the audio processor and the edit controller: an internal
// parameter value as the binary attribute "setInternalParam" of a message with the id
// "velmarawrapperlibmsg". The block is: parameter id (u32), data length n (u32), n bytes,
// in the machine's byte order.
//
// Ownership follows VST3: the sender owns the message it allocated and releases its own
// reference after sendMessage (whatever the answer); a receiver never releases a message
// handed to its notify (a host's proxy may pass a copy it owns itself).

#include <pluginterfaces/vst/ivstmessage.h>

namespace Steinberg
{
namespace Vst
{
class ComponentBase;
}
}  // namespace Steinberg

namespace Velmara
{
namespace WrapperLib
{
class SteinbergMessageHelper
{
public:
    enum AttrId
    {
        kSetInternalParam = 0,
        kNotification = 1
    };

    static constexpr char const* sMessageId = "velmarawrapperlibmsg";
    static char const* const sAttrIds[2];
    static constexpr unsigned kHeaderSize = 8;

    static char const* GetAttrId(AttrId id);

    // Encodes one value into the message (its id and its attribute list).
    static bool ParamDataToSteinbergMessage(unsigned id, void const* data, unsigned long size,
                                            Steinberg::Vst::IMessage& message);

    // Decodes a message; on success `data` points into the message's attribute storage and
    // stays valid while the message lives.
    static bool SteinbergMessageToParamData(Steinberg::Vst::IMessage& message, unsigned& id, void const*& data,
                                            unsigned long& size);

    // True when the message carries this kind's id (other messages go to the SDK's notify).
    static bool IsParamDataMessage(Steinberg::Vst::IMessage& message);

    enum class SendResult
    {
        kOk,
        kNotAllocated,  // the host gave no message
        kNotEncoded,    // the message refused the value
        kNotSent        // no peer, or the peer refused it
    };

    // Allocates a message through `sender`, encodes the value, sends it to the sender's
    // peer and releases the sender's reference.
    static SendResult SendParamData(Steinberg::Vst::ComponentBase const& sender, unsigned id, void const* data,
                                    unsigned long size);
};
}  // namespace WrapperLib
}  // namespace Velmara
