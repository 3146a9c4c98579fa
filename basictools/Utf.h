#pragma once
// UTF-8 and UTF-16 conversion: the one decoder and encoder of the process.

#include <cstddef>
#include <string>

namespace Velmara
{
namespace Utf
{
// Decodes UTF-8 strictly (no overlong forms, no surrogates, nothing above U+10FFFF), calling
// put(code point) until it returns false. A byte that does not start a valid sequence yields
// `invalid`, or its own value when `invalid` is 0. With `cut`, the text was cut at its end, so
// an incomplete last sequence is dropped instead.
template <class Put>
void DecodeUtf8(const char* text, std::size_t count, bool cut, Put put, char32_t invalid = 0)
{
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    std::size_t i = 0;
    while (i < count)
    {
        const unsigned char b = s[i];
        std::size_t length = 1;
        char32_t cp = b;
        unsigned char low = 0x80, high = 0xBF;
        if (b >= 0xC2 && b <= 0xDF)
            length = 2, cp = b & 0x1F;
        else if (b >= 0xE0 && b <= 0xEF)
        {
            length = 3, cp = b & 0x0F;
            if (b == 0xE0)
                low = 0xA0;
            else if (b == 0xED)
                high = 0x9F;  // no surrogates
        }
        else if (b >= 0xF0 && b <= 0xF4)
        {
            length = 4, cp = b & 0x07;
            if (b == 0xF0)
                low = 0x90;
            else if (b == 0xF4)
                high = 0x8F;
        }
        else if (b >= 0x80 && invalid)
            cp = invalid;
        if (length > 1)
        {
            std::size_t k = 1;
            for (; k < length && i + k < count; ++k)
            {
                const unsigned char c = s[i + k];
                if (c < (k == 1 ? low : 0x80) || c > (k == 1 ? high : 0xBF))
                    break;
                cp = (cp << 6) | (c & 0x3F);
            }
            if (k < length)
            {
                if (cut && i + k == count)
                    return;
                length = 1;
                cp = invalid ? invalid : b;
            }
        }
        if (!put(cp))
            return;
        i += length;
    }
}

// UTF-8 bytes of one code point (a lone surrogate is written as its three bytes); the
// number of bytes written into out (at most 4).
std::size_t EncodeUtf8(char32_t cp, char* out);

// The code point at text[i] (a surrogate pair combined, a lone surrogate as it is); i is
// advanced past it. count > i.
char32_t NextUtf16(const char16_t* text, std::size_t count, std::size_t& i);

// Whole texts: invalid UTF-8 bytes become their own values (Latin-1).
std::u16string Utf8ToUtf16(const char* text, std::size_t count);
std::string Utf16ToUtf8(const char16_t* text, std::size_t count);
}  // namespace Utf
}  // namespace Velmara
