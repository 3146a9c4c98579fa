#pragma once
// The check of every name a user types for a bank, a type, a preset or a MIDI configuration:
// such names become folder and file names, so whatever accepts one runs it through here.

#include <string>

namespace Velmara::JuceVelmaraLib
{
// The message that refuses `name`, or "" when it is valid. Checks in order:
// more than `maxLength` bytes; empty; a byte outside valid_chars; ".", "..", a leading "." or
// only spaces.
std::string TypedNameError(std::string const& name, int maxLength);

inline bool IsValidTypedName(std::string const& name, int maxLength)
{
    return TypedNameError(name, maxLength).empty();
}
}  // namespace Velmara::JuceVelmaraLib
