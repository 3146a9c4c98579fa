#pragma once
// Texts of the editor's dialogs.

namespace Velmara::JuceVelmaraLib
{
namespace MessagesTexts
{
inline constexpr const char* kOK = "Ok";
inline constexpr const char* kCancel = "Cancel";
}  // namespace MessagesTexts

namespace EditorTexts
{
inline constexpr const char* kNameIsTooLong_begin = "The name's length cannot exceed ";
inline constexpr const char* kNameIsTooLong_end = " characters";
inline constexpr const char* kNameIsEmpty = "Please enter a name for this config";
inline constexpr const char* kUseAlphanumericOnly = "Please use alphanumeric characters or any of ' _-.&(){}[]'";
// Typed names become folder and file names: these would point elsewhere or hide the file.
inline constexpr const char* kNameIsNotAFileName = "A name cannot be '.' or '..', begin with '.' or be only spaces";
}  // namespace EditorTexts
}  // namespace Velmara::JuceVelmaraLib
