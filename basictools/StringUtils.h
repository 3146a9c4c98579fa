#pragma once
// Text helpers shared by the whole system.

#include <cstdint>
#include <string>
#include <vector>

namespace Velmara
{
// Characters allowed in names that users type.
extern const char* const valid_chars;

namespace stlutils
{
// Appends every maximal run of characters not in `delimiters`; never an empty token.
void tokenize(const std::string& text, std::vector<std::string>& tokens, const std::string& delimiters);

// Replaces every occurrence of `from`, left to right; inserted text is not searched again.
std::string replace_all(const std::string& text, const std::string& from, const std::string& to);
}  // namespace stlutils

// Upper-case hexadecimal without prefix or leading zeros.
std::string to_string(uint32_t value);
}  // namespace Velmara
