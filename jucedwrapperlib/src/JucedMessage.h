#pragma once
// The work a widget parameter controller moves onto the JUCE message thread.

#include <juce_events/juce_events.h>

#include <string>
#include <utility>

namespace Velmara::JucedWrapperLib
{
class JucedMessage : public juce::Message
{
public:
    enum Type : int
    {
        kUpdateView = 0,                 // the view re-reads the parameter
        kUpdateMidiLabelText = 1,        // the MIDI CC label shows the message's text
        kRepaint = 2,                    // the owner component is repainted
        kUpdateMidiLabelVisibility = 3,  // the MIDI CC label follows MIDI assign mode
    };

    explicit JucedMessage(Type type, std::string text = std::string()) : mType(type), mText(std::move(text)) {}

    Type GetType() const { return mType; }
    // The label text of a kUpdateMidiLabelText message.
    std::string const& GetText() const { return mText; }

private:
    Type mType;
    std::string mText;
};
}  // namespace Velmara::JucedWrapperLib
