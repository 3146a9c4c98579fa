// The typed-name check: which message a name gets, in which order the checks run, and the
// names that would leave or hide a folder once the name becomes one.

#include "dialogs/DialogTexts.h"
#include "dialogs/NameCheck.h"

#include <gtest/gtest.h>

#include <string>

using namespace Velmara::JuceVelmaraLib;

namespace
{
const std::string kTooLong64 = "The name's length cannot exceed 64 characters";
const std::string kEmpty = EditorTexts::kNameIsEmpty;
const std::string kCharacters = EditorTexts::kUseAlphanumericOnly;
const std::string kNotAFileName = EditorTexts::kNameIsNotAFileName;
const std::string kValid;
}  // namespace

TEST(TypedNameCheck, EachFaultGetsItsMessageAndTheFirstCheckWins)
{
    struct Row
    {
        const char* what;
        std::string name;
        std::string message;
    };
    const Row rows[] = {
        {"eleven letters, digits and spaces", "Bass 01 Pad", kValid},
        {"the 64 bytes of the limit", std::string(64, 'k'), kValid},
        {"every allowed punctuation", "a.b_c-d (e){f}[g]&h'i", kValid},
        {"a dot inside", "a.b", kValid},
        {"parentheses and a space", "Kick (2)", kValid},
        {"65 characters", std::string(65, 'k'), kTooLong64},
        {"70 characters with a slash: length first", std::string(35, 'a') + "/" + std::string(34, 'b'), kTooLong64},
        {"empty", "", kEmpty},
        {"a slash", "Bank/Sub", kCharacters},
        {"a colon", "Lead:1", kCharacters},
        {"a backslash", "a\\b", kCharacters},
        {"an accented letter (UTF-8 bytes)", "Caf\xc3\xa9", kCharacters},
        {"a tab", "a\tb", kCharacters},
        {"a dot", ".", kNotAFileName},
        {"two dots", "..", kNotAFileName},
        {"a leading dot", ".hidden", kNotAFileName},
        {"only spaces", "   ", kNotAFileName},
        {"a slash after two dots: characters first", "../x", kCharacters},
    };
    for (Row const& row : rows)
    {
        EXPECT_EQ(TypedNameError(row.name, 64), row.message) << row.what;
        EXPECT_EQ(IsValidTypedName(row.name, 64), row.message.empty()) << row.what;
    }
}

TEST(TypedNameCheck, TheLimitIsCountedInBytesAndNamedInTheMessage)
{
    // Four two-byte letters are eight bytes.
    const std::string accented = "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9";
    EXPECT_EQ(TypedNameError(accented, 7), "The name's length cannot exceed 7 characters");
    EXPECT_EQ(TypedNameError(accented, 8), kCharacters);
    EXPECT_EQ(TypedNameError(std::string(129, 'x'), 128), "The name's length cannot exceed 128 characters");
}
