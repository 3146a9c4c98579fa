/*
 * Converts text between UTF-8 and UTF-16 one code point at a time. Towards UTF-16, the decoder
 * hands each code point to a lambda that appends one or two units; towards UTF-8, NextUtf16 reads
 * a code point and EncodeUtf8 writes its bytes.
 */
#include "Utf.h"

namespace Velmara
{
namespace Utf
{
std::size_t EncodeUtf8(char32_t cp, char* out)
{
    if (cp < 0x80)
    {
        out[0] = static_cast<char>(cp);
        return 1;
    }
    if (cp < 0x800)
    {
        out[0] = static_cast<char>(0xC0 | (cp >> 6));
        out[1] = static_cast<char>(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000)
    {
        // U+20AC becomes E2 82 AC: the top 4 bits, then two groups of 6.
        out[0] = static_cast<char>(0xE0 | (cp >> 12));
        out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (cp >> 18));
    out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (cp & 0x3F));
    return 4;
}

char32_t NextUtf16(const char16_t* text, std::size_t count, std::size_t& i)
{
    char32_t cp = text[i++];
    // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The bound is tested before the second
    // unit is read.
    if (cp >= 0xD800 && cp < 0xDC00 && i < count && text[i] >= 0xDC00 && text[i] < 0xE000)
        cp = 0x10000 + ((cp - 0xD800) << 10) + (char32_t(text[i++]) - 0xDC00);
    return cp;
}

std::u16string Utf8ToUtf16(const char* text, std::size_t count)
{
    std::u16string result;
    // Enough for any input, since no sequence yields more units than it has bytes.
    result.reserve(count);
    DecodeUtf8(text, count, false, [&result](char32_t cp) {
        if (cp >= 0x10000)
        {
            result += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            result += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        }
        else
            result += static_cast<char16_t>(cp);
        return true;
    });
    return result;
}

std::string Utf16ToUtf8(const char16_t* text, std::size_t count)
{
    std::string result;
    result.reserve(count);
    char bytes[4];
    for (std::size_t i = 0; i < count;)
        result.append(bytes, EncodeUtf8(NextUtf16(text, count, i), bytes));
    return result;
}
}  // namespace Utf
}  // namespace Velmara
