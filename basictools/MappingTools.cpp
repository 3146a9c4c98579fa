/*
 * Maps a normalized 0..1 position onto a value range through a curve named by a text tag such as
 * "X(2)", and back again. A Mapping asks for its curve once, at construction: the tag is looked up
 * in a process-wide cache and, when new, parsed into type and order and turned into a curve
 * object. From then on the Mapping only clamps, applies the curve or its inverse, and scales
 * between its limits. Rounding for a chosen number of decimals is separate and does not touch the
 * curves.
 */
#include "MappingTools.h"

#include "Exception.h"

#include <charconv>
#include <cmath>
#include <map>
#include <mutex>

namespace Velmara
{
namespace MappingTools
{
namespace MappingType
{
// Tags are matched against these names exactly, including case.
const char* const sLinear = "linear";
const char* const sX = "X";
const char* const sInvX = "InvX";
const char* const sExp = "Exp";
const char* const sBipolarExp = "BipolarExp";
const char* const sBipolarX = "BipolarX";
const char* const sBipolarInvX = "BipolarInvX";
}  // namespace MappingType

namespace
{
float Sign(float v) { return v < 0.f ? -1.f : 1.f; }

// 0..1; NaN counts as 0.
float Clamp01(float v)
{
    if (v >= 1.f)
        return 1.f;
    return v > 0.f ? v : 0.f;
}

// y = x^order, undone with the exponent 1/order. Order 2 takes 0.5 to 0.25 and back.
class PolynomialPotardMapping : public IPotardMapping
{
public:
    PolynomialPotardMapping(std::string tag, float order) : IPotardMapping(std::move(tag), order) {}
    float GetMappedValue(float x) const override { return std::pow(x, mOrder); }
    float GetInputValueFromMappedValue(float y) const override { return std::pow(y, 1.f / mOrder); }
};

// The polynomial curve turned about the centre point (0.5, 0.5): order 2 takes 0.5 to 0.75.
class InvPolynomialPotardMapping : public IPotardMapping
{
public:
    InvPolynomialPotardMapping(std::string tag, float order) : IPotardMapping(std::move(tag), order) {}
    float GetMappedValue(float x) const override { return 1.f - std::pow(1.f - x, mOrder); }
    float GetInputValueFromMappedValue(float y) const override { return 1.f - std::pow(1.f - y, 1.f / mOrder); }
};

// y = (e^(order * x) - 1) / (e^order - 1), which keeps 0 at 0 and 1 at 1. Order 2 takes 0.5 to
// about 0.269. At order 0 the divisor is 0, mK is not finite, and mLinear selects the identity
// instead.
class ExponentialPotardMapping : public IPotardMapping
{
public:
    // An order of 0 is the limit of the curve: linear.
    ExponentialPotardMapping(std::string tag, float order)
        : IPotardMapping(std::move(tag), order), mK(1.f / (std::exp(order) - 1.f)), mLinear(!std::isfinite(mK))
    {
    }
    float GetMappedValue(float x) const override
    {
        return mLinear ? x : mK * (std::exp(mOrder * x) - 1.f);
    }
    float GetInputValueFromMappedValue(float y) const override
    {
        return mLinear ? y : std::log(y / mK + 1.f) / mOrder;
    }

protected:
    // Must stay declared before mLinear, whose initialiser reads it.
    const float mK;
    const bool mLinear;
};

// Two half-size exponential curves that meet at 0.5, the lower one mirrored, so both start from
// the centre. Order 2 takes 0.75 to about 0.634 and 0.25 to about 0.366.
class BipolarExpPotardMapping : public ExponentialPotardMapping
{
public:
    BipolarExpPotardMapping(std::string tag, float order) : ExponentialPotardMapping(std::move(tag), order) {}
    float GetMappedValue(float x) const override
    {
        if (mLinear)
            return x;
        if (x <= 0.5f)
            return 0.5f * (1.f - mK * (std::exp((1.f - 2.f * x) * mOrder) - 1.f));
        return 0.5f + 0.5f * mK * (std::exp((2.f * x - 1.f) * mOrder) - 1.f);
    }
    float GetInputValueFromMappedValue(float y) const override
    {
        if (mLinear)
            return y;
        // The forward curve keeps each half within itself, so y falls on the same side of 0.5 as x
        // did and the same split works here.
        if (y <= 0.5f)
            return 0.5f * (1.f - std::log((1.f - 2.f * y) / mK + 1.f) / mOrder);
        return 0.5f + 0.5f * std::log((2.f * y - 1.f) / mK + 1.f) / mOrder;
    }
};

// Applies the power to the distance from the centre. Order 2 takes 0.75 to t = 0.5, then 0.25,
// then 0.625. The sign is taken off first and put back afterwards, because pow of a negative base
// with a fractional exponent is NaN.
class BipolarPolynomialPotardMapping : public IPotardMapping
{
public:
    BipolarPolynomialPotardMapping(std::string tag, float order) : IPotardMapping(std::move(tag), order) {}
    float GetMappedValue(float x) const override
    {
        const float t = 2.f * x - 1.f;
        return 0.5f + 0.5f * Sign(t) * std::pow(std::fabs(t), mOrder);
    }
    float GetInputValueFromMappedValue(float y) const override
    {
        const float u = 2.f * y - 1.f;
        return 0.5f + 0.5f * Sign(u) * std::pow(std::fabs(u), 1.f / mOrder);
    }
};

// As the bipolar polynomial, but with the inverted curve in each half: order 2 takes 0.75 to t =
// 0.5, then 0.75, then 0.875.
class BipolarInvPolynomialPotardMapping : public IPotardMapping
{
public:
    BipolarInvPolynomialPotardMapping(std::string tag, float order) : IPotardMapping(std::move(tag), order) {}
    float GetMappedValue(float x) const override
    {
        const float t = 2.f * x - 1.f;
        return 0.5f + 0.5f * Sign(t) * (1.f - std::pow(1.f - std::fabs(t), mOrder));
    }
    float GetInputValueFromMappedValue(float y) const override
    {
        const float u = 2.f * y - 1.f;
        return 0.5f + 0.5f * Sign(u) * (1.f - std::pow(1.f - std::fabs(u), 1.f / mOrder));
    }
};

struct CurveCache
{
    // Guards curves, and is held while a missing curve is made, so threads asking for the same new
    // tag get one object.
    std::mutex mutex;
    // Tag text to curve. Curves live to the end of the process and are never deleted.
    std::map<std::string, const IPotardMapping*> curves;
};

// Lives to the end of the process: Mappings held by other static objects keep pointers.
CurveCache& Cache()
{
    static CurveCache* cache = new CurveCache;
    return *cache;
}

const IPotardMapping* MakeCurve(const std::string& tag)
{
    std::string type;
    float order = 1.f;
    GetTypeAndOrder(tag, type, order);
    // The order is ignored here: "linear(3)" is still the identity.
    if (type == MappingType::sLinear)
        return new PolynomialPotardMapping(tag, 1.f);
    if (type == MappingType::sX)
        return new PolynomialPotardMapping(tag, order);
    if (type == MappingType::sInvX)
        return new InvPolynomialPotardMapping(tag, order);
    if (type == MappingType::sExp)
        return new ExponentialPotardMapping(tag, order);
    if (type == MappingType::sBipolarExp)
        return new BipolarExpPotardMapping(tag, order);
    if (type == MappingType::sBipolarX)
        return new BipolarPolynomialPotardMapping(tag, order);
    if (type == MappingType::sBipolarInvX)
        return new BipolarInvPolynomialPotardMapping(tag, order);
    THROW_CEXCEPTION("Potard Mapping not found " + tag);
}
}  // namespace

void GetTypeAndOrder(const std::string& tag, std::string& type, float& order)
{
    // "X(2.5)" splits into type "X" and order 2.5; a tag without "(" is all type, with order 1.
    const std::string::size_type open = tag.rfind('(');
    if (open == std::string::npos)
    {
        type = tag;
        order = 1.f;
        return;
    }
    // The leading number after "(", read as strtof would but in no locale.
    const char* first = tag.data() + open + 1;
    const char* last = tag.data() + tag.size();
    while (first != last && (*first == ' ' || (*first >= '\t' && *first <= '\r')))
        ++first;
    // from_chars does not accept a leading "+", so it is skipped. It is left in place before "-",
    // so that "+-2" is still rejected.
    if (first != last && *first == '+' && last - first > 1 && first[1] != '-')
        ++first;
    double value = 0.;
    const std::from_chars_result read = std::from_chars(first, last, value, std::chars_format::general);
    if (read.ec == std::errc::invalid_argument)
    {
        THROW_CEXCEPTION("Not well formed mapping tag " + tag +
                         " - Expected: Type(Order), where order is a float and type can be " + MappingType::sX +
                         "," + MappingType::sInvX + "," + MappingType::sExp + "," + MappingType::sBipolarExp + "," +
                         MappingType::sBipolarX + "," + MappingType::sBipolarInvX);
    }
    if (read.ec == std::errc::result_out_of_range)
    {
        // Beyond a double: zero for a tiny magnitude, else infinity, as strtof gives.
        const std::string number(first, read.ptr);
        // A negative exponent marks the tiny case: "1e-400" becomes 0, while "1e400" becomes
        // infinity.
        const bool tiny = number.find("e-") != std::string::npos || number.find("E-") != std::string::npos;
        value = tiny ? 0. : (*first == '-' ? -HUGE_VAL : HUGE_VAL);
    }
    // The outputs are written only after the number has been read, so a malformed order leaves
    // them unchanged.
    type = tag.substr(0, open);
    order = static_cast<float>(value);
}

const IPotardMapping* GetPotardMapping(const std::string& tag)
{
    // Curves are never deleted, so each thread may keep the last one it got without the lock;
    // readers of many parameters with one curve then do not contend for the cache.
    thread_local std::string lastTag;
    thread_local const IPotardMapping* lastCurve = nullptr;
    // The pointer is null until this thread's first successful look-up, so lastTag means nothing
    // before then.
    if (lastCurve && tag == lastTag)
        return lastCurve;
    CurveCache& cache = Cache();
    std::lock_guard<std::mutex> lock(cache.mutex);
    auto found = cache.curves.find(tag);
    // The key is the tag's text, so "X(2)" and "X(2.0)" get separate curves. MakeCurve runs before
    // the insertion; if it throws, the cache and this thread's remembered pair stay as they were.
    if (found == cache.curves.end())
        found = cache.curves.emplace(tag, MakeCurve(tag)).first;
    lastTag = tag;
    lastCurve = found->second;
    return lastCurve;
}

// Fewer decimals as the magnitude grows: 0.5 gets 3, 5 gets 2, 50 gets 1 and 500 gets 0.
int AutoPrecision(double value)
{
    if (value == 0.)
        return 2;
    const double magnitude = std::fabs(value);
    if (magnitude < 1.)
        return 3;
    if (magnitude < 10.)
        return 2;
    if (magnitude < 100.)
        return 1;
    return 0;
}

float RoundToPrecision(double value, int precision)
{
    // A negative precision means automatic, chosen from the unrounded value: 12.345 gets 1 decimal
    // and becomes 12.3.
    const int decimals = precision < 0 ? AutoPrecision(value) : precision;
    const double scale = std::pow(10., decimals);
    double rounded = std::round(value * scale) / scale;
    // Also turns negative zero into plain zero: -0.001 at 2 decimals rounds to -0.
    if (std::fabs(rounded) < 2.220446049250313e-16)
        rounded = 0.;
    // Reached for NaN, infinity, or a product with scale that overflowed; the value is then
    // returned unrounded.
    if (!std::isfinite(rounded))
        return static_cast<float>(value);
    char text[512];
    // Printing the decimals and reading them back yields the float closest to that decimal text.
    // If the text does not fit or cannot be read as a float, the rounded double is converted
    // directly.
    const std::to_chars_result written =
        std::to_chars(text, text + sizeof(text), rounded, std::chars_format::fixed, decimals);
    if (written.ec != std::errc())
        return static_cast<float>(rounded);
    float result = 0.f;
    const std::from_chars_result read = std::from_chars(text, written.ptr, result);
    if (read.ec != std::errc())
        return static_cast<float>(rounded);
    return result;
}

Mapping::Mapping() : Mapping(0.f, 1.f, MappingType::sLinear, -1) {}

// A malformed or unknown tag throws from here. The curve belongs to the cache, not to the Mapping.
// Both precisions start equal, so the fine-tune offset of a finite value is 0 until they differ.
Mapping::Mapping(float minimum, float maximum, const std::string& tag, int precision)
    : mMin(minimum), mMax(maximum), mPrecision(precision), mFineTunePrecision(precision),
      mCurve(GetPotardMapping(tag))
{
}

float Mapping::ScaleNormalized(float normalized) const
{
    // Clamping first keeps the curves within 0..1. With limits 0 and 10 and "X(2)", 0.5 gives 0.25
    // and then 2.5.
    const float y = mCurve->GetMappedValue(Clamp01(normalized));
    return mMin + (mMax - mMin) * y;
}

float Mapping::NormalizeFloat(float value) const
{
    // The limits may be given in falling order, so they are sorted for clamping only; the division
    // below keeps their direction. With limits 10 to 0, 7.5 gives -2.5 / -10 = 0.25.
    const float low = mMin < mMax ? mMin : mMax;
    const float high = mMin < mMax ? mMax : mMin;
    if (value < low)
        value = low;
    else if (value > high)
        value = high;
    // Equal limits would divide by zero, so the curve's inverse gets 0 instead.
    const float f = (mMax == mMin) ? 0.f : (value - mMin) / (mMax - mMin);
    return Clamp01(mCurve->GetInputValueFromMappedValue(f));
}

float Mapping::GetFineTuneOffset(float value) const
{
    // What the finer rounding adds to the coarser one: 1.234 with precision 1 and fine-tune
    // precision 3 gives 1.234 - 1.2, about 0.034.
    return RoundToPrecision(value, mFineTunePrecision) - RoundToPrecision(value, mPrecision);
}
}  // namespace MappingTools
}  // namespace Velmara
