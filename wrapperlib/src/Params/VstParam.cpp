/*
 * Joins the VST3 SDK parameter with the listener base and converts between normalized value, plain
 * value and text. The SDK's valueNormalized holds the current value, and mValue is refreshed from
 * it on each read. For a discrete parameter the plain value is an item index; otherwise mMapping
 * converts it. The text functions go through toPlain and toNormalized, so display and input use
 * the same conversion.
 */
#include "Params/VstParam.h"

#include "Strings/UnicodeString.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

namespace Velmara
{
namespace WrapperLib
{
namespace Vst = Steinberg::Vst;

namespace
{
constexpr size_t kTextUnits = 128;

// Copies UTF-16 text into a 128-unit buffer: at most `maxUnits` units, the rest zero.
void CopyText(std::u16string const& text, Vst::TChar* buffer, size_t maxUnits)
{
    // Clears all 128 units, so the buffer must be that long. Callers pass 127 as the limit, which
    // leaves a terminating zero even after a cut.
    std::memset(buffer, 0, kTextUnits * sizeof(Vst::TChar));
    size_t const n = text.size() < maxUnits ? text.size() : maxUnits;
    for (size_t i = 0; i < n; ++i)
        buffer[i] = static_cast<Vst::TChar>(text[i]);
}

std::u16string ToU16(Vst::TChar const* text)
{
    std::u16string result;
    for (; *text; ++text)
        result.push_back(static_cast<char16_t>(*text));
    return result;
}

// The leading number of a 7-bit text (spaces and a '+' allowed before it); locale-free.
template <class T>
bool ReadLeadingNumber(std::u16string const& text, T& value)
{
    std::string narrow;
    for (char16_t unit : text)
    {
        // Ends the number at the first non-ASCII unit instead of failing, so a number followed by
        // a non-ASCII unit sign is still read.
        if (unit >= 0x80)
            break;
        narrow.push_back(static_cast<char>(unit));
    }
    char const* begin = narrow.data();
    char const* const end = narrow.data() + narrow.size();
    while (begin < end && (*begin == ' ' || *begin == '\t'))
        ++begin;
    // from_chars accepts neither leading blanks nor a plus sign, so both are skipped by hand.
    if (begin < end && *begin == '+')
        ++begin;
    // Only the error code is checked, so trailing text is ignored: "3.5 dB" reads as 3.5, and as 3
    // when T is an integer.
    return std::from_chars(begin, end, value).ec == std::errc();
}
}  // namespace

VstParam::VstParam(uint32_t paramId, bool discrete, std::string const& name, std::string const& unitText,
                   float defaultNormalized, int32_t vstFlags, std::vector<std::string> const& itemTexts, int32_t unitId,
                   MappingTools::Mapping const& mapping)
    : BaseParameter(paramId, discrete, itemTexts), mMapping(mapping)
{
    std::u16string const title = toUTF16(name);
    CopyText(title, info.title, kTextUnits - 1);
    CopyText(title, info.shortTitle, kTextUnits - 1);
    CopyText(toUTF16(unitText), info.units, kTextUnits - 1);
    info.id = paramId;
    // The highest item index, as VST3 counts steps: 4 items give 3. No items or a single one give
    // 0.
    info.stepCount = itemTexts.empty() ? 0 : static_cast<Steinberg::int32>(itemTexts.size() - 1);
    info.defaultNormalizedValue = defaultNormalized;
    info.flags = vstFlags;
    info.unitId = unitId;
    valueNormalized = defaultNormalized;
    mValue.SetFloat(defaultNormalized);
}

Vst::ParamValue VstParam::toPlain(Vst::ParamValue normalized) const
{
    if (mDiscrete)
    {
        size_t const n = mItemTexts.size();
        // Also keeps n - 1 below from wrapping around when there are no items.
        if (n == 0 || normalized < 0.0)
            return 0.0;
        // Splits 0..1 into n equal bands. With 4 items, 0.5 gives index 2, while 1.0 gives 4 and
        // is limited to 3 on the next line.
        double const index = std::trunc(static_cast<double>(n) * normalized);
        return index < static_cast<double>(n - 1) ? index : static_cast<double>(n - 1);
    }
    double const v = normalized < 0.0 ? 0.0 : (normalized > 1.0 ? 1.0 : normalized);
    return mMapping.ScaleNormalized(static_cast<float>(v));
}

Vst::ParamValue VstParam::toNormalized(Vst::ParamValue plain) const
{
    if (mDiscrete)
    {
        // Here n is the highest index, not the item count. With 4 items, index 2 becomes 2/3,
        // which toPlain turns back into 2 (4 * 0.667 = 2.67, truncated). One item would divide by
        // zero, so it returns 0.
        size_t const n = mItemTexts.empty() ? 0 : mItemTexts.size() - 1;
        if (n == 0)
            return 0.0;
        return std::trunc(plain) / static_cast<double>(n);
    }
    return mMapping.NormalizeFloat(static_cast<float>(plain));
}

void VstParam::toString(Vst::ParamValue normalized, Vst::String128 text) const
{
    if (!text)
        return;
    // Cleared first, so the early returns below leave an empty text.
    std::memset(text, 0, sizeof(Vst::String128));
    double const plain = toPlain(normalized);
    if (mDiscrete)
    {
        size_t const index = static_cast<size_t>(std::trunc(plain));
        if (index < mItemTexts.size())
            CopyText(toUTF16(mItemTexts[index]), text, kTextUnits - 1);
        return;
    }
    char digits[kTextUnits];
    // Writes four decimals whatever the locale, so 0.5 becomes "0.5000". One char is held back for
    // the terminator.
    auto const result = std::to_chars(digits, digits + sizeof(digits) - 1, plain, std::chars_format::fixed, 4);
    if (result.ec != std::errc())
        return;
    *result.ptr = 0;
    CopyText(toUTF16(digits), text, kTextUnits - 1);
}

bool VstParam::fromString(Vst::TChar const* text, Vst::ParamValue& normalized) const
{
    if (!text)
        return false;
    std::u16string const given = ToU16(text);
    if (!mDiscrete)
    {
        double number = 0.0;
        // from_chars also accepts "inf" and "nan", which must not reach the mapping.
        if (!ReadLeadingNumber(given, number) || !std::isfinite(number))
            return false;
        normalized = toNormalized(number);
        return true;
    }
    // Refused before the search, where it would match an item whose text is empty.
    if (given.empty())
        return false;
    // Exact item texts win over indices: with items "10" and "20", the input "10" selects index 0.
    for (size_t i = 0; i < mItemTexts.size(); ++i)
    {
        if (toUTF16(mItemTexts[i]) == given)
        {
            normalized = toNormalized(static_cast<double>(i));
            return true;
        }
    }
    long long index = 0;
    // With 3 items stepCount is 2, so "2" is accepted and gives 1.0, while "3" is refused.
    if (!ReadLeadingNumber(given, index) || index < 0 || index > info.stepCount)
        return false;
    normalized = toNormalized(static_cast<double>(index));
    return true;
}

ParamValue const& VstParam::GetParamValue()
{
    // The returned reference is to mValue, so a later call changes what an earlier caller sees
    // through it.
    mValue.SetFloat(static_cast<float>(getNormalized()));
    return mValue;
}

void VstParam::SetValueSpecialized(ParamValue const& value, ControllerId source)
{
    // A data value arrives here as 0.0. Notify reads back through GetParamValue, so when
    // setNormalized limits 1.5 to 1.0, listeners receive 1.0.
    float const v = value.GetFloat();
    if (source == kControllerIdHost || source == kControllerIdState)
        valueNormalized = v;
    else
        setNormalized(v);
}
}  // namespace WrapperLib
}  // namespace Velmara
