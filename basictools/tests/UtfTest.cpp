// The one UTF-8 / UTF-16 conversion: valid texts both ways, pairs, and what becomes of bytes
// and units that are not valid.
#include "Utf.h"

#include <gtest/gtest.h>

#include <string>

using namespace Velmara::Utf;

TEST(Utf, ConvertsBothWaysAndMarksWhatIsNotValid)
{
    struct Case
    {
        std::string utf8;
        std::u16string utf16;  // invalid bytes as their own values
        std::u16string replaced;  // invalid bytes as U+FFFD
    };
    for (Case const& c : {
             Case{"Tavrin", u"Tavrin", u"Tavrin"},
             Case{"Caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB9", u"Caf\u00E9 \u20AC \U0001F3B9", u"Caf\u00E9 \u20AC \U0001F3B9"},
             Case{"a\xFF" "b", u"a\u00FF" "b", u"a\uFFFD" "b"},          // a byte that starts nothing
             Case{"\xC0\x80", u"\u00C0\u0080", u"\uFFFD\uFFFD"},         // overlong
             Case{"\xED\xA0\x80", u"\u00ED\u00A0\u0080", u"\uFFFD\uFFFD\uFFFD"},  // a surrogate
             Case{"x\xE2\x82", u"x\u00E2\u0082", u"x\uFFFD\uFFFD"},     // cut sequence
         })
    {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(Utf8ToUtf16(c.utf8.data(), c.utf8.size()), c.utf16);
        std::u16string replaced;
        DecodeUtf8(
            c.utf8.data(), c.utf8.size(), false,
            [&replaced](char32_t cp) {
                if (cp >= 0x10000)
                {
                    replaced += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
                    replaced += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
                }
                else
                    replaced += static_cast<char16_t>(cp);
                return true;
            },
            0xFFFD);
        EXPECT_EQ(replaced, c.replaced);
    }
    std::u16string const back = u"Caf\u00E9 \U0001F3B9";
    EXPECT_EQ(Utf16ToUtf8(back.data(), back.size()), "Caf\xC3\xA9 \xF0\x9F\x8E\xB9");
    std::u16string const lone = u"a\xD800" "b";
    EXPECT_EQ(Utf16ToUtf8(lone.data(), lone.size()), "a\xED\xA0\x80" "b");
}

TEST(Utf, ACutTextDropsItsIncompleteLastSequence)
{
    std::string const text = "ab\xE2\x82";
    std::u32string points;
    DecodeUtf8(text.data(), text.size(), true, [&points](char32_t cp) {
        points += cp;
        return true;
    });
    EXPECT_EQ(points, U"ab");
}
