#pragma once
// Fixed-capacity UTF-16 strings that never allocate, and UTF-8 to UTF-16 conversion.

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>

namespace Velmara
{
namespace WrapperLib
{
// Category of the strings' failed checks.
extern const char* const kUnicodeStringLogCategory;  // "internale"

// Text of at most `capacity` UTF-16 units in a buffer owned by the derived class.
// Units past the text are zero after every operation except Append. The 8-bit side is
// UTF-8. Operations that do not fit return false and leave the string unchanged.
class BaseUnicodeString
{
public:
    virtual const char16_t* GetBuffer() const = 0;
    virtual char16_t* GetWritableBuffer() = 0;

    uint16_t GetCapacity() const { return mSize; }
    uint16_t GetLength() const { return mLength; }

    // Length 0, every unit zero.
    bool Clear();
    // Copies n units; fails (with a failed check) when n exceeds the capacity.
    bool Assign(const char16_t* src, std::size_t n);
    // Adds the other text; fails when the sum exceeds the capacity.
    bool Append(const BaseUnicodeString& other);
    // True when the first n units of both buffers are equal; false when n exceeds
    // either capacity.
    bool StrNCompare(const BaseUnicodeString& other, std::size_t n) const;
    // Copies the text into dst[dstCount], zero-filling after it; fails when it does not fit.
    bool ToBuffer(char16_t* dst, std::size_t dstCount) const;
    // Takes a zero-terminated text of at most n units.
    bool FromBuffer(const char16_t* src, std::size_t n);
    // Writes the text as zero-terminated UTF-8 into dst[n], whole characters only; fails
    // when n is 0 or below the length.
    bool To8BitBuffer(char* dst, std::size_t n) const;
    // Takes a zero-terminated UTF-8 text of at most n bytes, cut to capacity - 1 units.
    // Bytes that are not valid UTF-8 each become the unit of the same value.
    bool From8BitBuffer(const char* src, std::size_t n);
    // printf formatting (C locale) of at most capacity - 1 bytes, taken as From8BitBuffer.
    bool PrintF8(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // printf-style formatting (C locale) with a UTF-16 format: "%s" and "%S" take
    // zero-terminated UTF-16 texts, "%C" a UTF-16 unit, "%c" a byte. The result is cut to
    // capacity - 1 units; the length is the units written. An unknown or unsupported
    // conversion ("%n", "%@") fails with the string unchanged.
    bool PrintF16(const char16_t* format, ...);
    bool VPrintF16(const char16_t* format, va_list args);

protected:
    explicit BaseUnicodeString(uint16_t capacity) : mSize(capacity) {}
    BaseUnicodeString(const BaseUnicodeString&) = default;
    BaseUnicodeString& operator=(const BaseUnicodeString&) = default;
    ~BaseUnicodeString() = default;

    // Text of `count` units already in the buffer; zeroes the rest.
    void SetText(std::size_t count);
    bool CheckStorage() const;

    uint16_t mSize;
    uint16_t mLength = 0;
};

// BaseUnicodeString with an inline buffer of N units.
template <uint16_t N>
class UnicodeString : public BaseUnicodeString
{
    static_assert(N > 0, "a UnicodeString holds at least one unit");

public:
    UnicodeString() : BaseUnicodeString(N) {}
    UnicodeString(const UnicodeString&) = default;
    UnicodeString& operator=(const UnicodeString&) = default;

    const char16_t* GetBuffer() const override { return mBuffer; }
    char16_t* GetWritableBuffer() override { return mBuffer; }

private:
    char16_t mBuffer[N] = {};
};
}  // namespace WrapperLib

// UTF-8 text as UTF-16; bytes that are not valid UTF-8 each become the unit of the same
// value.
std::u16string toUTF16(const std::string& text);
}  // namespace Velmara
