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

// strtod's reading of a text in the "C" locale, whatever locale the process runs under:
// stored numbers are written with a '.' and read back the same everywhere.
double ReadDouble(const char* text, char** end = nullptr);

// Upper-case hexadecimal without prefix or leading zeros.
std::string to_string(uint32_t value);
}  // namespace Velmara
