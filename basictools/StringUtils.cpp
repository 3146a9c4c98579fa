/*
 * Splits and rewrites strings, reads numbers independently of the process locale, and writes
 * integers in hexadecimal. The functions don't call one another, and the only state kept between
 * calls is a locale handle made once.
 */
#include "StringUtils.h"

#include <clocale>
#include <cstdlib>
#include <locale.h>

namespace Velmara
{
const char* const valid_chars =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._- (){}[]&'";

double ReadDouble(const char* text, char** end)
{
    // Created on the first call and kept for the life of the process; if creation fails, the
    // current locale is used instead.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    if (!cLocale)
        return std::strtod(text, end);
    return strtod_l(text, end, cLocale);
}

namespace stlutils
{
void tokenize(const std::string& text, std::vector<std::string>& tokens, const std::string& delimiters)
{
    std::string::size_type start = text.find_first_not_of(delimiters);
    while (start != std::string::npos)
    {
        // For "a,,b" split at ",", end is 1 and gives "a"; the next start is 3, past both commas.
        const std::string::size_type end = text.find_first_of(delimiters, start);
        tokens.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = text.find_first_not_of(delimiters, end);
    }
}

std::string replace_all(const std::string& text, const std::string& from, const std::string& to)
{
    // An empty pattern would match without moving pos, so the loop would never end.
    if (from.empty())
        return text;
    std::string result;
    result.reserve(text.size());
    std::string::size_type pos = 0;
    for (;;)
    {
        const std::string::size_type hit = text.find(from, pos);
        if (hit == std::string::npos)
            break;
        result.append(text, pos, hit - pos);
        result += to;
        pos = hit + from.size();
    }
    result.append(text, pos, std::string::npos);
    return result;
}
}  // namespace stlutils

std::string to_string(uint32_t value)
{
    static const char digits[] = "0123456789ABCDEF";
    // Eight digits hold any 32-bit value. Filling from the back, 0x1AF stores F, A, 1.
    char buffer[8];
    int pos = 8;
    do
    {
        buffer[--pos] = digits[value & 0xF];
        value >>= 4;
    } while (value != 0);
    return std::string(buffer + pos, buffer + 8);
}
}  // namespace Velmara
