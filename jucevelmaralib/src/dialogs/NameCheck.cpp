/*
 * Turns a typed name into the message of the first rule it breaks, or into an empty string, so one
 * call both tests a name and explains the refusal.
 */
#include "dialogs/NameCheck.h"

#include "StringUtils.h"
#include "dialogs/DialogTexts.h"

namespace Velmara::JuceVelmaraLib
{
std::string TypedNameError(std::string const& name, int maxLength)
{
    // Both sides are widened to a signed type, so a negative limit refuses even an empty name
    // instead of wrapping to a huge one.
    if (static_cast<long long>(name.size()) > static_cast<long long>(maxLength))
        return EditorTexts::kNameIsTooLong_begin + std::to_string(maxLength) + EditorTexts::kNameIsTooLong_end;
    if (name.empty())
        return EditorTexts::kNameIsEmpty;
    if (name.find_first_not_of(valid_chars) != std::string::npos)
        return EditorTexts::kUseAlphanumericOnly;
    if (name.front() == '.' || name.find_first_not_of(' ') == std::string::npos)
        return EditorTexts::kNameIsNotAFileName;
    return std::string();
}
}  // namespace Velmara::JuceVelmaraLib
