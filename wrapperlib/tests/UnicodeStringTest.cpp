/*
 * Checks UnicodeString, a UTF-16 string with a fixed capacity of N units, and the function
 * toUTF16. Make builds a string, Text reads back as many units as its length says, and TailIsZero
 * checks that the units behind the text are cleared. Assign and Append refuse text that does not
 * fit and keep the old content, while reading UTF-8 and formatting cut the text, still succeed and
 * keep one unit for a closing zero. One test reconfigures the shared CLog singleton and has to
 * undo that before it ends.
 */
#include "Strings/UnicodeString.h"

#include "Log.h"
#include "TestLocale.h"
#include "TestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <mutex>
#include <stdexcept>
#include <string>

using namespace Velmara;
using Velmara::WrapperLib::UnicodeString;

namespace
{
// Goes by the stored length instead of looking for a zero, because a string filled to its capacity
// has no terminator.
template <uint16_t N>
std::u16string Text(const UnicodeString<N>& s)
{
    return std::u16string(s.GetBuffer(), s.GetLength());
}

// A full string has no tail, so the result is true for it.
template <uint16_t N>
bool TailIsZero(const UnicodeString<N>& s)
{
    for (uint16_t i = s.GetLength(); i < N; ++i)
        if (s.GetBuffer()[i] != 0)
            return false;
    return true;
}

template <uint16_t N>
UnicodeString<N> Make(const std::u16string& text)
{
    UnicodeString<N> s;
    EXPECT_TRUE(s.Assign(text.data(), text.size()));
    return s;
}
}  // namespace

TEST(UnicodeString, StartsEmptyAndZeroed)
{
    const UnicodeString<256> s;
    EXPECT_EQ(s.GetCapacity(), 256);
    EXPECT_EQ(s.GetLength(), 0);
    EXPECT_TRUE(TailIsZero(s));
}

// Assign may use all 256 units and leaves no room for a terminator. One unit more is refused and
// the earlier text stays.
TEST(UnicodeString, AssignFillsUpToTheCapacity)
{
    UnicodeString<256> s;
    const std::u16string full(256, u'x');
    ASSERT_TRUE(s.Assign(full.data(), full.size()));
    EXPECT_EQ(s.GetLength(), 256);
    EXPECT_EQ(s.GetBuffer()[255], u'x');

    const std::u16string over(257, u'y');
    EXPECT_FALSE(s.Assign(over.data(), over.size()));
    EXPECT_EQ(Text(s), full);

    // Going from 256 units to 2 shows that the 254 units left over from the longer text are
    // cleared.
    ASSERT_TRUE(s.Assign(u"ab", 2));
    EXPECT_EQ(Text(s), u"ab");
    EXPECT_TRUE(TailIsZero(s));
    ASSERT_TRUE(s.Clear());
    EXPECT_EQ(s.GetLength(), 0);
    EXPECT_TRUE(TailIsZero(s));
}

TEST(UnicodeString, AppendReachesTheCapacityExactly)
{
    // Five units plus three fill the eight exactly; after that even a single unit is refused.
    UnicodeString<8> s = Make<8>(u"abcde");
    const UnicodeString<8> three = Make<8>(u"fgh");
    ASSERT_TRUE(s.Append(three));
    EXPECT_EQ(Text(s), u"abcdefgh");
    const UnicodeString<8> one = Make<8>(u"i");
    EXPECT_FALSE(s.Append(one));
    EXPECT_EQ(Text(s), u"abcdefgh");

    UnicodeString<8> self = Make<8>(u"xy");
    // Source and target are the same object, so the append must work from the original length of 2
    // and stop at 4 units.
    ASSERT_TRUE(self.Append(self));
    EXPECT_EQ(Text(self), u"xyxy");
}

TEST(UnicodeString, ComparesBufferPrefixes)
{
    const UnicodeString<8> a = Make<8>(u"abcd");
    const UnicodeString<16> b = Make<16>(u"abcx");
    EXPECT_TRUE(a.StrNCompare(b, 3));
    // The texts first differ at index 3, so a comparison of 3 units succeeds and one of 4 fails.
    EXPECT_FALSE(a.StrNCompare(b, 4));
    EXPECT_TRUE(a.StrNCompare(a, 8));
    EXPECT_FALSE(a.StrNCompare(b, 9));  // past a's buffer
    const UnicodeString<8> shorter = Make<8>(u"ab");
    // Eight units are compared although the texts have two; the cleared tails make the rest equal.
    EXPECT_TRUE(shorter.StrNCompare(Make<8>(u"ab"), 8));
}

TEST(UnicodeString, CopiesIntoAndFromUnitBuffers)
{
    const UnicodeString<8> s = Make<8>(u"abc");
    char16_t dst[6] = {u'q', u'q', u'q', u'q', u'q', u'q'};
    // A target smaller than the text is refused before anything is written.
    EXPECT_FALSE(s.ToBuffer(dst, 2));
    EXPECT_EQ(dst[0], u'q');
    ASSERT_TRUE(s.ToBuffer(dst, 3));
    EXPECT_EQ(std::u16string(dst, 6), u"abcqqq");
    // The size covers two units more than the text. Those two are set to zero, and the sixth unit,
    // beyond the size, keeps its q.
    ASSERT_TRUE(s.ToBuffer(dst, 5));
    EXPECT_EQ(std::u16string(dst, 6), std::u16string(u"abc\0\0q", 6));

    UnicodeString<8> t;
    ASSERT_TRUE(t.FromBuffer(u"hello", 3));
    EXPECT_EQ(Text(t), u"hel");
    // The count of 8 is an upper limit: reading ends at the first zero, so "there" is not taken.
    ASSERT_TRUE(t.FromBuffer(u"hi\0there", 8));
    EXPECT_EQ(Text(t), u"hi");
    EXPECT_TRUE(TailIsZero(t));
    EXPECT_FALSE(t.FromBuffer(u"much too long", 20));
    EXPECT_EQ(Text(t), u"hi");
}

TEST(UnicodeString, WritesZeroTerminatedUtf8)
{
    // For "abc", four bytes hold the text and its zero, three cut it to "ab" and still succeed,
    // and two are refused. A lone surrogate is written as U+FFFD, the three bytes EF BF BD.
    struct Case
    {
        std::u16string text;
        std::size_t size;
        bool ok;
        std::string written;  // up to and with the terminating zero
    } cases[] = {
        {u"abc", 4, true, std::string("abc\0", 4)},
        {u"abc", 3, true, std::string("ab\0", 3)},
        {u"abc", 2, false, ""},
        {u"\u00e9t\u00e9", 8, true, std::string("\xC3\xA9t\xC3\xA9\0", 6)},
        {u"a\u00e9", 3, true, std::string("a\0", 2)},  // a character that does not fit whole is left out
        {u"\u20ac", 4, true, std::string("\xE2\x82\xAC\0", 4)},
        {u"\U0001F600", 5, true, std::string("\xF0\x9F\x98\x80\0", 5)},
        {std::u16string(1, char16_t(0xD800)), 4, true, std::string("\xEF\xBF\xBD\0", 4)},
        {u"", 1, true, std::string("\0", 1)},
    };
    for (const Case& c : cases)
    {
        const UnicodeString<16> s = Make<16>(c.text);
        char dst[10];
        // The filler shows whether a refused call has touched the buffer.
        std::fill(dst, dst + 10, 'x');
        EXPECT_EQ(s.To8BitBuffer(dst, c.size), c.ok) << c.written;
        if (c.ok)
        {
            EXPECT_EQ(std::string(dst, c.written.size()), c.written);
            // The last byte of the given size is zero even when the text ends earlier: the third
            // accented case uses 6 of its 8 bytes.
            EXPECT_EQ(dst[c.size - 1], '\0');
        }
        else
            EXPECT_EQ(dst[0], 'x');
    }
}

TEST(UnicodeString, To8BitBufferOfSizeZeroWritesNothing)
{
    const UnicodeString<16> empty;
    char area[4] = {'g', 'g', 'g', 'g'};
    // Passing area + 1 leaves a guard byte in front, so a zero written at index size - 1 would
    // show up.
    EXPECT_FALSE(empty.To8BitBuffer(area + 1, 0));
    EXPECT_EQ(std::string(area, 4), "gggg");
}

TEST(UnicodeString, ReadsUtf8WithinTheCapacity)
{
    UnicodeString<256> s;
    const std::string longText(300, 'k');
    ASSERT_TRUE(s.From8BitBuffer(longText.c_str(), longText.size() + 1));
    // Reading stops at 255 units to keep a closing zero, whereas Assign can fill all 256.
    EXPECT_EQ(s.GetLength(), 255);
    EXPECT_EQ(s.GetBuffer()[255], 0);
    EXPECT_EQ(s.GetBuffer()[254], u'k');

    // Bytes that do not form valid UTF-8 become one unit each with the byte's own value. That
    // covers the overlong C0 AF, which gives two units, and the encoded surrogate ED A0 80, which
    // gives three.
    struct Case
    {
        std::string bytes;
        std::size_t n;
        std::u16string expected;
    } cases[] = {
        {"\xC2\xB5s", 9, u"\u00b5s"},
        {"caf\xC3\xA9", 9, u"caf\u00e9"},
        {"caf\xE9", 9, u"caf\u00e9"},  // not UTF-8: the byte's own value
        {"\xF0\x9F\x98\x80!", 9, u"\U0001F600!"},
        {"\xC0\xAF", 9, std::u16string{char16_t(0xC0), char16_t(0xAF)}},
        {"\xED\xA0\x80", 9, std::u16string{char16_t(0xED), char16_t(0xA0), char16_t(0x80)}},
        {"ab\xC3\xA9", 3, u"ab"},  // cut inside a character by n
        {"abcdef", 4, u"abcd"},
    };
    for (const Case& c : cases)
    {
        ASSERT_TRUE(s.From8BitBuffer(c.bytes.c_str(), c.n));
        EXPECT_EQ(Text(s), c.expected) << c.bytes;
        EXPECT_TRUE(TailIsZero(s)) << c.bytes;
    }

    // Four units less the closing zero leave three. After "ab" one is free, but the surrogate pair
    // needs two, so it is dropped whole; a capacity of five has room for it.
    UnicodeString<4> small;
    ASSERT_TRUE(small.From8BitBuffer("ab\xF0\x9F\x98\x80", 16));
    EXPECT_EQ(Text(small), u"ab");  // no half pair
    UnicodeString<5> room;
    ASSERT_TRUE(room.From8BitBuffer("ab\xF0\x9F\x98\x80", 16));
    EXPECT_EQ(Text(room), u"ab\U0001F600");
}

TEST(UnicodeString, PrintF8FormatsWithinTheCapacity)
{
    UnicodeString<256> s;
    ASSERT_TRUE(s.PrintF8("CC# %d, Ch %d", 64, 1));
    EXPECT_EQ(Text(s), u"CC# 64, Ch 1");
    EXPECT_TRUE(TailIsZero(s));
    ASSERT_TRUE(s.PrintF8("%s", std::string(600, 'z').c_str()));
    EXPECT_EQ(s.GetLength(), 255);
    UnicodeString<4> small;
    // The cut counts UTF-16 units, not bytes: the eight input bytes are four characters, and three
    // of them fit in front of the zero.
    ASSERT_TRUE(small.PrintF8("%s", "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"));
    EXPECT_EQ(Text(small), u"\u00e9\u00e9\u00e9");
}

TEST(UnicodeString, PrintF16FormatsUtf16)
{
    UnicodeString<256> s;
    ASSERT_TRUE(s.PrintF16(u"CC# %d, Ch %d", 64, 1));
    EXPECT_EQ(Text(s), u"CC# 64, Ch 1");
    EXPECT_EQ(s.GetLength(), 12);
    EXPECT_TRUE(TailIsZero(s));

    struct Case
    {
        std::u16string expected;
        // Each case makes its own call because the number and types of the format arguments
        // differ.
        bool (*print)(UnicodeString<256>&);
    } cases[] = {
        {u"Cutoff = \u00b5s", [](UnicodeString<256>& t) { return t.PrintF16(u"%s = %S", u"Cutoff", u"\u00b5s"); }},
        {u"[  1.5|7   |ff|0X1F]",
         [](UnicodeString<256>& t) { return t.PrintF16(u"[%5.1f|%-4d|%x|%#X]", 1.5, 7, 255u, 31u); }},
        {u"%s 100%", [](UnicodeString<256>& t) { return t.PrintF16(u"%%s %d%%", 100); }},
        {u"-9223372036854775807 4294967295",
         [](UnicodeString<256>& t) { return t.PrintF16(u"%lld %lu", -9223372036854775807LL, 4294967295UL); }},
        {u"  ab|x|\u20ac|(null)",
         [](UnicodeString<256>& t) { return t.PrintF16(u"%*.*s|%c|%C|%s", 4, 2, u"abc", 'x', 0x20AC, nullptr); }},
        {u"\U0001F600 ok", [](UnicodeString<256>& t) { return t.PrintF16(u"\U0001F600 %s", u"ok"); }},
    };
    // All cases write to the same string, so the tail check also catches remains of a longer
    // earlier result.
    for (const Case& c : cases)
    {
        ASSERT_TRUE(c.print(s));
        EXPECT_EQ(Text(s), c.expected);
        EXPECT_TRUE(TailIsZero(s));
    }
}

TEST(UnicodeString, PrintF16CutsAndRefuses)
{
    UnicodeString<8> s;
    ASSERT_TRUE(s.PrintF16(u"%d", 123456789));
    // Nine digits meet a capacity of eight, and seven remain beside the closing zero.
    EXPECT_EQ(Text(s), u"1234567");
    UnicodeString<4> pair;
    ASSERT_TRUE(pair.PrintF16(u"ab%S", u"\U0001F600"));
    EXPECT_EQ(Text(pair), u"ab");

    // Known text goes in first, so a refused format that had already written part of its output,
    // such as the "a" before %n, would be noticed.
    ASSERT_TRUE(s.Assign(u"keep", 4));
    int count = 0;
    EXPECT_FALSE(s.PrintF16(u"a%n", &count));
    EXPECT_FALSE(s.PrintF16(u"%@", nullptr));
    EXPECT_FALSE(s.PrintF16(u"%d and %", 3));
    EXPECT_FALSE(s.PrintF16(u"%k", 3));
    EXPECT_EQ(Text(s), u"keep");
    EXPECT_EQ(count, 0);
}

// The C library's own number formatting follows the process locale and would give "1,50" here;
// both print functions must keep the point.
TEST(UnicodeString, NumbersIgnoreTheProcessLocale)
{
    tavrin::test::ScopedCommaLocale comma;
    if (!comma.active())
        GTEST_SKIP() << "no locale with a decimal comma available";
    UnicodeString<32> s;
    ASSERT_TRUE(s.PrintF8("%.2f", 1.5));
    EXPECT_EQ(Text(s), u"1.50");
    ASSERT_TRUE(s.PrintF16(u"%.2f", 1.5));
    EXPECT_EQ(Text(s), u"1.50");
}

TEST(UnicodeString, FailedCheckIsRecordedInItsCategory)
{
    // The lock lets the test read the collected text while the log may still be printing from
    // another thread.
    struct Capture : CLog::Output
    {
        void Print(std::string const& text) override
        {
            std::lock_guard<std::mutex> lock(mutex);
            lines += text;
        }
        std::string Get()
        {
            std::lock_guard<std::mutex> lock(mutex);
            return lines;
        }
        std::mutex mutex;
        std::string lines;
    } capture;

    tavrin::test::TempDir dir;
    tavrin::test::WriteFile(dir.path() / "log.conf", "internale debug\n");
    CLog* log = CSingleton<CLog>::getInstance();
    log->reloadConf((dir.path() / "log.conf").string());
    log->SetOutput(&capture);

    UnicodeString<4> s;
    const std::u16string over(5, u'x');
    // With the category configured, the failed check throws. The last line of the test makes the
    // same call without configuration and gets a plain false.
    EXPECT_THROW(s.Assign(over.data(), over.size()), std::logic_error);
    // The text is polled for because it need not have reached the output by the time the exception
    // is caught.
    const bool seen = tavrin::test::WaitFor([&capture] {
        const std::string lines = capture.Get();
        return lines.find("assert fail  => false") != std::string::npos &&
               lines.find("out of range") != std::string::npos && lines.find("internale") != std::string::npos;
    });

    // The capture is a local object, so the log must let go of it before the test returns.
    log->SetOutput(nullptr);
    log->reloadConf("");
    EXPECT_TRUE(seen) << capture.Get();
    EXPECT_EQ(s.GetLength(), 0);
    EXPECT_FALSE(s.Assign(over.data(), over.size()));  // unconfigured: refused quietly
}

TEST(ToUTF16, DecodesUtf8)
{
    // The lone byte E9 gives the same unit as the proper two-byte form. F4 90 80 80 would lie
    // above U+10FFFF, so its bytes are taken one by one. A zero inside the text is kept, since the
    // length comes from the std::string.
    struct Case
    {
        std::string text;
        std::u16string expected;
    } cases[] = {
        {"Cutoff", u"Cutoff"},
        {"\xC2\xB5s", u"\u00b5s"},
        {"\xC3\xA9", u"\u00e9"},
        {"\xE9", u"\u00e9"},
        {"\xE2\x82\xAC 5", u"\u20ac 5"},
        {"\xF0\x9F\x8E\xB9", u"\U0001F3B9"},
        {"\xF4\x90\x80\x80", std::u16string{char16_t(0xF4), char16_t(0x90), char16_t(0x80), char16_t(0x80)}},
        {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
        {"", u""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(toUTF16(c.text), c.expected) << c.text;
}
