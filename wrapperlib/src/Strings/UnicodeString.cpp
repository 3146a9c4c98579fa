/*
 * Keeps UTF-16 text in a buffer of fixed capacity and converts it from and to UTF-8, with
 * printf-style formatting for both encodings. Decoded or formatted characters go through a
 * UnitWriter, which stops at the capacity, and SetText then records the length and zeroes the
 * remaining units. Comparison relies on that zeroed tail. UTF-16 formats are parsed here, with
 * text and characters written directly and numbers passed to snprintf under the C locale.
 * Converted and formatted text that is too long is cut, whereas Assign and Append refuse it.
 */
#include "UnicodeString.h"

#include "Log.h"
#include "Utf.h"

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <locale.h>
#include <type_traits>

namespace Velmara
{
namespace
{
using Utf::DecodeUtf8;
using Utf::EncodeUtf8;

// Takes char32_t so that a full code point is not narrowed: U+1D800 would otherwise be mistaken
// for the unit 0xD800.
bool IsHighSurrogate(char32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(char32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Units of up to `room` units; a pair is written whole or not at all.
struct UnitWriter
{
    char16_t* dst;  // null: count only
    std::size_t room;
    std::size_t length = 0;
    bool full = false;  // once a unit did not fit, nothing more is taken

    // Returns false once the room is used up. With room 3 and length 2, a pair does not fit and
    // sets full, so a following "a" is refused too and the text ends cleanly at the cut.
    bool Put(char32_t cp)
    {
        if (full)
            return false;
        if (cp >= 0x10000)
        {
            if (length + 2 > room)
            {
                full = true;
                return false;
            }
            if (dst)
            {
                // U+1F600 less 0x10000 is 0xF600; its upper bits 0x3D give 0xD83D and its lower
                // ten bits 0x200 give 0xDE00.
                dst[length] = static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
                dst[length + 1] = static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
            }
            // Counted even when dst is null, so a counting run stops at the same place as a
            // writing run.
            length += 2;
            return true;
        }
        if (length + 1 > room)
        {
            full = true;
            return false;
        }
        if (dst)
            dst[length] = static_cast<char16_t>(cp);
        ++length;
        return true;
    }
    void PutAscii(const char* text, std::size_t count)
    {
        // The cast keeps bytes from 0x80 up from being sign-extended into huge code points.
        for (std::size_t i = 0; i < count; ++i)
            Put(static_cast<unsigned char>(text[i]));
    }
    void Pad(std::size_t count)
    {
        for (std::size_t i = 0; i < count; ++i)
            Put(u' ');
    }
};

// Number formatting in the C locale for the current thread, whatever the process locale.
class ScopedCLocale
{
public:
    // uselocale installs the new locale and returns the previous one, which the destructor puts
    // back. The object must therefore be destroyed on the thread that created it.
    ScopedCLocale() : mPrevious(uselocale(CLocale())) {}
    ~ScopedCLocale() { uselocale(mPrevious); }
    // A copy would restore the previous locale a second time.
    ScopedCLocale(const ScopedCLocale&) = delete;
    ScopedCLocale& operator=(const ScopedCLocale&) = delete;

private:
    static locale_t CLocale()
    {
        // Created once, on first use, and kept for the life of the process.
        static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
        // A null handle would make uselocale merely report the current locale. If creation fails,
        // the thread follows the process locale instead.
        return locale ? locale : LC_GLOBAL_LOCALE;
    }
    locale_t mPrevious;
};

// One printf conversion (flags, width, precision, type), built without allocating.
class Spec
{
public:
    void Add(char c)
    {
        // One byte is reserved for the terminator, so the text holds at most 47 characters;
        // further ones are dropped.
        if (mLength + 1 < sizeof(mText))
            mText[mLength++] = c, mText[mLength] = '\0';
    }
    void Add(const char* text)
    {
        while (*text)
            Add(*text++);
    }
    // For values of zero or more. Digits come out lowest first, so 120 is collected as 0, 2, 1 and
    // then added in reverse. The do loop makes zero yield "0" rather than nothing.
    void AddNumber(long value)
    {
        char digits[24];
        int count = 0;
        do
            digits[count++] = static_cast<char>('0' + value % 10);
        while ((value /= 10) > 0);
        while (count > 0)
            Add(digits[--count]);
    }
    const char* c_str() const { return mText; }
    // The character must not be zero, because strchr also finds the terminator.
    bool Has(char c) const { return std::strchr(mText, c) != nullptr; }

private:
    char mText[48] = {};
    std::size_t mLength = 0;
};

// T must be the exact type the conversion in spec expects, since the value passes through a
// variadic call unchecked.
template <class T>
bool PutNumber(UnitWriter& out, const Spec& spec, T value)
{
    char text[1024];
    const int written = std::snprintf(text, sizeof(text), spec.c_str(), value);
    if (written < 0)
        return false;
    // snprintf returns the length the full result would have had. For a result of 2000 characters,
    // the 1023 that are in the buffer are passed on.
    out.PutAscii(text, static_cast<std::size_t>(written) < sizeof(text) ? written : sizeof(text) - 1);
    return true;
}

bool IsDigit16(char16_t c) { return c >= u'0' && c <= u'9'; }

// Largest width or precision accepted. Checking after each digit also keeps the running value far
// from overflow.
constexpr long kMaxField = 100000;

// printf with a UTF-16 format; false for a conversion it does not know.
bool FormatUtf16(const char16_t* format, va_list args, UnitWriter& out)
{
    for (const char16_t* p = format; *p; ++p)
    {
        if (*p != u'%')
        {
            // Reading p[1] is fine because p[0] is not the terminator. Joining the pair lets Put
            // write both units or neither; 0xD83D and 0xDE00 give U+1F600.
            if (IsHighSurrogate(p[0]) && IsLowSurrogate(p[1]))
            {
                out.Put(0x10000 + ((char32_t(p[0]) - 0xD800) << 10) + (char32_t(p[1]) - 0xDC00));
                ++p;
            }
            else
                out.Put(*p);
            continue;
        }
        ++p;
        Spec flags;
        // The zero test is needed because strchr matches its own terminator, and the range test
        // because narrowing would turn U+0130 into "0".
        while (*p && *p < 0x80 && std::strchr("-+ #0'", static_cast<char>(*p)))
            flags.Add(static_cast<char>(*p++));
        long width = -1;
        if (*p == u'*')
        {
            const long value = va_arg(args, int);
            // A negative width argument means left alignment, as in printf: -8 acts like the flag
            // "-" with width 8.
            if (value < 0)
                flags.Add('-');
            width = value < 0 ? -value : value;
            ++p;
        }
        else if (IsDigit16(*p))
            for (width = 0; IsDigit16(*p); ++p)
                if ((width = width * 10 + (*p - u'0')) > kMaxField)
                    return false;
        // -1 stands for no precision. A point without digits gives 0, and a negative "*" argument
        // counts as none.
        long precision = -1;
        if (*p == u'.')
        {
            ++p;
            if (*p == u'*')
            {
                const long value = va_arg(args, int);
                precision = value < 0 ? -1 : value;
                ++p;
            }
            else
                for (precision = 0; IsDigit16(*p); ++p)
                    if ((precision = precision * 10 + (*p - u'0')) > kMaxField)
                        return false;
        }
        // Catches values that came from "*", which the digit loops have not checked.
        if (width > kMaxField || precision > kMaxField)
            return false;
        char length[3] = {};
        std::size_t lengthCount = 0;
        while (*p == u'h' || *p == u'l' || *p == u'q' || *p == u'L' || *p == u'z' || *p == u't' || *p == u'j')
        {
            // Two letters are the longest known length; the third array element stays zero and
            // ends the string.
            if (lengthCount == 2)
                return false;
            length[lengthCount++] = static_cast<char>(*p++);
        }
        const char16_t conversion = *p;
        // The format ended in the middle of a conversion, as in "%5".
        if (conversion == 0)
            return false;
        const bool left = flags.Has('-');
        const auto lengthIs = [&length](const char* text) { return std::strcmp(length, text) == 0; };

        // Handled after the fields are parsed, so "%5%" also writes a single percent sign and its
        // width has no effect.
        if (conversion == u'%')
        {
            out.Put(u'%');
            continue;
        }
        if (conversion == u's' || conversion == u'S')
        {
            // The argument is UTF-16 text for both letters, not char text as in the standard
            // printf.
            const char16_t* text = va_arg(args, const char16_t*);
            if (!text)
                text = u"(null)";
            // Width and precision count UTF-16 units, so a surrogate pair counts as two.
            std::size_t count = 0;
            while (text[count] && (precision < 0 || count < static_cast<std::size_t>(precision)))
                ++count;
            // The comparison comes first because the subtraction is unsigned. Width 5 with "abc"
            // gives 2 spaces, and a missing width of -1 gives none.
            const std::size_t pad = width > static_cast<long>(count) ? width - count : 0;
            if (!left)
                out.Pad(pad);
            for (std::size_t i = 0; i < count; ++i)
            {
                if (i + 1 < count && IsHighSurrogate(text[i]) && IsLowSurrogate(text[i + 1]))
                {
                    out.Put(0x10000 + ((char32_t(text[i]) - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00));
                    ++i;
                }
                else
                    out.Put(text[i]);
            }
            if (left)
                out.Pad(pad);
            continue;
        }
        if (conversion == u'c' || conversion == u'C')
        {
            // Read as int because smaller character types are promoted when passed through
            // variable arguments.
            const int value = va_arg(args, int);
            // Plain "%c" keeps the low byte only, while "%C" and "%lc" keep the whole unit: 0x20AC
            // becomes 0xAC in the first case and stays 0x20AC in the second.
            const char16_t unit = (conversion == u'C' || lengthIs("l")) ? static_cast<char16_t>(value)
                                                                          : static_cast<unsigned char>(value);
            const std::size_t pad = width > 1 ? width - 1 : 0;
            if (!left)
                out.Pad(pad);
            out.Put(unit);
            if (left)
                out.Pad(pad);
            continue;
        }

        // Rebuilds the conversion as a narrow string with any "*" already replaced by its number,
        // so snprintf gets one value argument. "%-*.3f" called with 8 becomes "%-8.3f".
        Spec spec;
        spec.Add('%');
        spec.Add(flags.c_str());
        if (width >= 0)
            spec.AddNumber(width);
        if (precision >= 0)
        {
            spec.Add('.');
            spec.AddNumber(precision);
        }
        const char c = static_cast<char>(conversion);
        bool ok = true;
        switch (conversion)
        {
        case u'd':
        case u'i':
            // The type read by va_arg must match what the caller passed. Lengths h and hh still
            // arrive as int; z and t are read as long, and q and j as long long, which relies on
            // those types having equal widths.
            if (!length[0] || lengthIs("h") || lengthIs("hh"))
                spec.Add(length), spec.Add(c), ok = PutNumber(out, spec, va_arg(args, int));
            else if (lengthIs("l") || lengthIs("z") || lengthIs("t"))
                spec.Add('l'), spec.Add(c), ok = PutNumber(out, spec, va_arg(args, long));
            else if (lengthIs("ll") || lengthIs("q") || lengthIs("j"))
                spec.Add("ll"), spec.Add(c), ok = PutNumber(out, spec, va_arg(args, long long));
            else
                return false;
            break;
        case u'u':
        case u'o':
        case u'x':
        case u'X':
            // The same mapping as for signed values, with the unsigned types.
            if (!length[0] || lengthIs("h") || lengthIs("hh"))
                spec.Add(length), spec.Add(c), ok = PutNumber(out, spec, va_arg(args, unsigned int));
            else if (lengthIs("l") || lengthIs("z") || lengthIs("t"))
                spec.Add('l'), spec.Add(c), ok = PutNumber(out, spec, va_arg(args, unsigned long));
            else if (lengthIs("ll") || lengthIs("q") || lengthIs("j"))
                spec.Add("ll"), spec.Add(c), ok = PutNumber(out, spec, va_arg(args, unsigned long long));
            else
                return false;
            break;
        case u'e':
        case u'E':
        case u'f':
        case u'F':
        case u'g':
        case u'G':
        case u'a':
        case u'A':
            // A float argument arrives as double, and "l" changes nothing here; only "L" reads a
            // long double.
            if (lengthIs("L"))
                spec.Add('L'), spec.Add(c), ok = PutNumber(out, spec, va_arg(args, long double));
            else if (!length[0] || lengthIs("l"))
                spec.Add(c), ok = PutNumber(out, spec, va_arg(args, double));
            else
                return false;
            break;
        case u'p':
            // A pointer takes no length letter.
            if (length[0])
                return false;
            spec.Add('p'), ok = PutNumber(out, spec, va_arg(args, void*));
            break;
        default:
            return false;  // "%n", "%@" and anything unknown
        }
        if (!ok)
            return false;
    }
    return true;
}
}  // namespace

namespace WrapperLib
{
const char* const kUnicodeStringLogCategory = "internale";

// Every change of the text except Append ends here. The count must not exceed mSize. Zeroing the
// tail terminates the text unless it fills the whole buffer, and lets StrNCompare look past the
// length.
void BaseUnicodeString::SetText(std::size_t count)
{
    char16_t* buffer = GetWritableBuffer();
    mLength = static_cast<uint16_t>(count);
    std::fill(buffer + count, buffer + mSize, u'\0');
}

bool BaseUnicodeString::CheckStorage() const
{
    // The const_cast is needed only to call the writable accessor. Both accessors must give the
    // same storage, or text would be written to one place and read from another.
    const bool test = GetBuffer() == const_cast<BaseUnicodeString*>(this)->GetWritableBuffer();
    COND_ASSERT(test, kUnicodeStringLogCategory, "writeerror");
    return test;
}

bool BaseUnicodeString::Clear()
{
    SetText(0);
    return true;
}

bool BaseUnicodeString::Assign(const char16_t* src, std::size_t n)
{
    // The text may fill the buffer completely, leaving no terminating zero. A null source is
    // accepted only with a count of 0, which empties the text.
    if (n > mSize || (n > 0 && !src))
    {
        COND_ASSERT(false, kUnicodeStringLogCategory, "out of range");
        return false;
    }
    // memmove, because the source may be a part of this string's own buffer.
    if (n > 0)
        std::memmove(GetWritableBuffer(), src, n * sizeof(char16_t));
    SetText(n);
    CheckStorage();
    return true;
}

bool BaseUnicodeString::Append(const BaseUnicodeString& other)
{
    // All or nothing: when the sum exceeds the capacity, the text stays unchanged.
    if (std::size_t(mLength) + other.mLength > mSize)
        return false;
    std::memmove(GetWritableBuffer() + mLength, other.GetBuffer(), other.mLength * sizeof(char16_t));
    // Updated after the copy, so a string can be appended to itself. The units behind the new end
    // are not touched and stay as SetText left them.
    mLength = static_cast<uint16_t>(mLength + other.mLength);
    CheckStorage();
    return true;
}

bool BaseUnicodeString::StrNCompare(const BaseUnicodeString& other, std::size_t n) const
{
    // n is limited by the capacities, not the lengths. Units behind the text take part as zeros,
    // so "abc" and "abcd" match for n = 3 and differ for n = 4.
    if (n > mSize || n > other.mSize)
        return false;
    return std::memcmp(GetBuffer(), other.GetBuffer(), n * sizeof(char16_t)) == 0;
}

bool BaseUnicodeString::ToBuffer(char16_t* dst, std::size_t dstCount) const
{
    // Refuses rather than cuts. A destination of exactly the text's length gets no terminating
    // zero; a larger one is filled up with zeros.
    if (dstCount < mLength || (dstCount > 0 && !dst))
        return false;
    if (dstCount == 0)
        return true;
    std::fill(dst + mLength, dst + dstCount, u'\0');
    std::memcpy(dst, GetBuffer(), mLength * sizeof(char16_t));
    return true;
}

bool BaseUnicodeString::FromBuffer(const char16_t* src, std::size_t n)
{
    if (!src)
        return false;
    // Stops at the first zero or after n units, so the source needs no terminator when n is its
    // real size.
    std::size_t count = 0;
    while (count < n && src[count])
        ++count;
    return Assign(src, count);
}

bool BaseUnicodeString::To8BitBuffer(char* dst, std::size_t n) const
{
    // n counts bytes, and passing this check does not mean that all text fits, since a character
    // outside ASCII needs more than one byte.
    if (n == 0 || n < mLength || !dst)
        return false;
    const char16_t* text = GetBuffer();
    std::size_t written = 0;
    for (std::size_t i = 0; i < mLength && text[i]; ++i)
    {
        char32_t cp = text[i];
        // A valid pair becomes one code point and moves i past its second half; a lone half is
        // written as U+FFFD, since UTF-8 cannot represent it.
        if (IsHighSurrogate(cp) && i + 1 < mLength && IsLowSurrogate(text[i + 1]))
            cp = 0x10000 + ((cp - 0xD800) << 10) + (char32_t(text[++i]) - 0xDC00);
        else if (IsHighSurrogate(cp) || IsLowSurrogate(cp))
            cp = 0xFFFD;
        char bytes[4];
        const std::size_t count = EncodeUtf8(cp, bytes);
        // Stops before a character that would not fit whole next to the terminator. With n = 4,
        // "aé€" takes 1 and 2 bytes, the 3 bytes of "€" no longer fit, and "aé" is the result. The
        // call still returns true.
        if (written + count > n - 1)
            break;
        std::memcpy(dst + written, bytes, count);
        written += count;
    }
    dst[written] = '\0';
    dst[n - 1] = '\0';
    return true;
}

bool BaseUnicodeString::From8BitBuffer(const char* src, std::size_t n)
{
    if (!src)
        return false;
    std::size_t count = 0;
    while (count < n && src[count])
        ++count;
    // One unit is kept back for a terminating zero, unlike in Assign, which may fill the buffer.
    UnitWriter out{GetWritableBuffer(), mSize > 0 ? mSize - 1u : 0u};
    // The third argument is true when reading stopped at n and not at a zero, in which case the
    // last UTF-8 sequence may be incomplete.
    DecodeUtf8(src, count, count == n, [&out](char32_t cp) { return out.Put(cp); });
    SetText(out.length);
    return true;
}

bool BaseUnicodeString::PrintF8(const char* format, ...)
{
    char buffer[1024];
    COND_ASSERT(sizeof(buffer) >= mSize, kUnicodeStringLogCategory, "writeerror");
    if (!format)
        return false;
    int written = 0;
    {
        // The inner scope gives the thread its own locale back as soon as the formatting is done.
        ScopedCLocale cLocale;
        va_list args;
        va_start(args, format);
        written = std::vsnprintf(buffer, sizeof(buffer), format, args);
        va_end(args);
    }
    if (written < 0)
        return false;
    // Measured in the buffer, because written is the untruncated length and can exceed it. A
    // larger written therefore also tells the decoder that the end may have been cut.
    const std::size_t count = std::strlen(buffer);
    UnitWriter out{GetWritableBuffer(), mSize > 0 ? mSize - 1u : 0u};
    DecodeUtf8(buffer, count, static_cast<std::size_t>(written) > count,
               [&out](char32_t cp) { return out.Put(cp); });
    SetText(out.length);
    return true;
}

bool BaseUnicodeString::PrintF16(const char16_t* format, ...)
{
    va_list args;
    va_start(args, format);
    const bool result = VPrintF16(format, args);
    va_end(args);
    return result;
}

bool BaseUnicodeString::VPrintF16(const char16_t* format, va_list args)
{
    if (!format)
        return false;
    ScopedCLocale cLocale;
    const std::size_t room = mSize > 0 ? mSize - 1u : 0u;
    // A dry run first, so that a failure leaves the text as it was.
    UnitWriter dry{nullptr, room};
    va_list copy;
    // A va_list is used up by reading it, so the dry run works on a copy and leaves args for the
    // real run.
    va_copy(copy, args);
    const bool valid = FormatUtf16(format, copy, dry);
    va_end(copy);
    if (!valid)
    {
        VLOG_ERROR(kUnicodeStringLogCategory, "PrintF16: unsupported format");
        return false;
    }
    UnitWriter out{GetWritableBuffer(), room};
    // The result needs no check: the same format has just passed the dry run, with the same room.
    FormatUtf16(format, args, out);
    SetText(out.length);
    return true;
}
}  // namespace WrapperLib

// The result grows as needed, so the capacity limits of the class above do not apply here.
std::u16string toUTF16(const std::string& text)
{
    return Utf::Utf8ToUtf16(text.data(), text.size());
}
}  // namespace Velmara
