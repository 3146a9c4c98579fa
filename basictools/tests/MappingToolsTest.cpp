/*
 * Checks Mapping, which combines a range, a curve chosen by a text tag, and display precisions.
 * The tag is split into a type and an order that select a curve over 0..1; ScaleNormalized sends a
 * normalized value through the curve and then the range, and NormalizeFloat goes back the same
 * way. Curves are shared between mappings with the same tag text, so they outlive the mapping that
 * asked for them. A tag that cannot be parsed or found makes the constructor throw CException. The
 * precisions affect only the rounding helpers, not the mapped values.
 */
#include "MappingTools.h"

#include "Exception.h"
#include "TestLocale.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

using namespace Velmara::MappingTools;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace
{
struct CurveCase
{
    const char* tag;
    // Curve values at x = 0, 0.1, 0.25, 0.5, 0.75, 0.9, 1.
    float y[7];
};

// Index i pairs with y[i] in each case. The points are symmetric about 0.5, so the bipolar curves
// show their mirror: BipolarX(3) gives 0.244 at 0.1 and 0.756 at 0.9, which add up to 1.
const float kX[7] = {0.f, 0.1f, 0.25f, 0.5f, 0.75f, 0.9f, 1.f};

// The values follow closed forms: X(n) is x^n, InvX(n) is 1 - (1 - x)^n, and Exp(k) is (e^(kx) -
// 1) / (e^k - 1). For example InvX(2) at 0.1 is 1 - 0.81 = 0.19. The bipolar forms apply a curve
// to each half: BipolarX(3) at 0.1 is 0.5 - 0.5 * 0.8^3 = 0.244. The linear curve ignores its
// order, so linear(3) repeats the linear row.
const CurveCase kCurves[] = {
    {"linear", {0.f, 0.1f, 0.25f, 0.5f, 0.75f, 0.9f, 1.f}},
    {"linear(3)", {0.f, 0.1f, 0.25f, 0.5f, 0.75f, 0.9f, 1.f}},
    {"X", {0.f, 0.1f, 0.25f, 0.5f, 0.75f, 0.9f, 1.f}},
    {"X(2)", {0.f, 0.01f, 0.0625f, 0.25f, 0.5625f, 0.81f, 1.f}},
    {"X(0.5)", {0.f, 0.3162278f, 0.5f, 0.7071068f, 0.8660254f, 0.9486833f, 1.f}},
    {"InvX(2)", {0.f, 0.19f, 0.4375f, 0.75f, 0.9375f, 0.99f, 1.f}},
    {"Exp(3)", {0.f, 0.0183311f, 0.05852599f, 0.1824255f, 0.4447208f, 0.7272382f, 1.f}},
    {"Exp(-2)", {0.f, 0.2096411f, 0.4550542f, 0.7310586f, 0.8984637f, 0.9653466f, 1.f}},
    {"BipolarExp(3)", {0.f, 0.2374143f, 0.4087872f, 0.5f, 0.5912128f, 0.7625857f, 1.f}},
    {"BipolarX(3)", {0.f, 0.244f, 0.4375f, 0.5f, 0.5625f, 0.756f, 1.f}},
    {"BipolarX(2.5)", {0.f, 0.2137833f, 0.4116117f, 0.5f, 0.5883883f, 0.7862167f, 1.f}},
    {"BipolarInvX(2)", {0.f, 0.02f, 0.125f, 0.5f, 0.875f, 0.98f, 1.f}},
};
}  // namespace

TEST(ValueCurve, MapsAndInvertsAtFixedPoints)
{
    for (const CurveCase& c : kCurves)
    {
        // The Mapping is a temporary that dies at the end of this statement, so the reference is
        // valid below only because the curve does not belong to it.
        const IPotardMapping& curve = Mapping(0.f, 1.f, c.tag, -1).GetCurve();
        for (int i = 0; i < 7; ++i)
        {
            EXPECT_NEAR(curve.GetMappedValue(kX[i]), c.y[i], 2e-6f) << c.tag << " at x = " << kX[i];
            EXPECT_NEAR(curve.GetInputValueFromMappedValue(c.y[i]), kX[i], 1e-5f) << c.tag << " at y = " << c.y[i];
        }
    }
}

TEST(ValueCurve, PlainValuesRoundTripThroughTheRange)
{
    for (const CurveCase& c : kCurves)
    {
        // The same curve is run through a rising and a falling range: linear at 0.25 gives -24 +
        // 18 = -6 in the first and 48 - 18 = 30 in the second.
        const Mapping up(-24.f, 48.f, c.tag, -1);
        const Mapping down(48.f, -24.f, c.tag, -1);
        for (int i = 0; i <= 40; ++i)
        {
            const float x = i / 40.f;
            // The bipolar curves are flat at their centre, where the inverse loses digits.
            const float tolerance = (std::fabs(x - 0.5f) < 0.1f && std::string(c.tag).find("Bipolar") == 0) ? 2e-3f : 1e-4f;
            EXPECT_NEAR(up.NormalizeFloat(up.ScaleNormalized(x)), x, tolerance) << c.tag << " at " << x;
            EXPECT_NEAR(down.NormalizeFloat(down.ScaleNormalized(x)), x, tolerance) << c.tag << " reversed at " << x;
        }
        EXPECT_FLOAT_EQ(up.ScaleNormalized(0.f), -24.f) << c.tag;
        EXPECT_FLOAT_EQ(up.ScaleNormalized(1.f), 48.f) << c.tag;
        EXPECT_FLOAT_EQ(down.ScaleNormalized(0.f), 48.f) << c.tag;
        EXPECT_FLOAT_EQ(down.ScaleNormalized(1.f), -24.f) << c.tag;
    }
}

TEST(ValueCurve, ExpOfOrderZeroIsLinear)
{
    // With order 0 the exponential formula becomes 0 / 0, so this order needs a linear result of
    // its own.
    for (const char* tag : {"Exp(0)", "BipolarExp(0)"})
    {
        const Mapping mapping(0.f, 10.f, tag, -1);
        EXPECT_FLOAT_EQ(mapping.ScaleNormalized(0.3f), 3.f) << tag;
        EXPECT_FLOAT_EQ(mapping.NormalizeFloat(7.f), 0.7f) << tag;
    }
}

TEST(ValueCurve, ExpCentreMatchesClosedForm)
{
    const float k = 1.f / (std::exp(3.f) - 1.f);
    const IPotardMapping& curve = Mapping(0.f, 1.f, "Exp(3)", -1).GetCurve();
    EXPECT_NEAR(curve.GetMappedValue(0.5f), k * (std::exp(1.5f) - 1.f), 1e-7f);
    EXPECT_NEAR(curve.GetInputValueFromMappedValue(curve.GetMappedValue(0.5f)), 0.5f, 1e-6f);
}

TEST(MappingRange, ClampsToTheRangeWhateverItsDirection)
{
    // The normalized value is (value - min) / (max - min), clamped to 0..1. With 10..0, the value
    // 7.5 gives -2.5 / -10 = 0.25, and 12 lies beyond the min end, so it gives 0 although it is
    // the larger number.
    struct Case
    {
        float min, max, value, normalized;
    } cases[] = {
        {0.f, 10.f, 2.5f, 0.25f},   {0.f, 10.f, 12.f, 1.f},     {0.f, 10.f, -1.f, 0.f},
        {10.f, 0.f, 7.5f, 0.25f},   {10.f, 0.f, 12.f, 0.f},     {10.f, 0.f, -5.f, 1.f},
        {-6.f, -2.f, -5.f, 0.25f},  {-2.f, -6.f, -5.f, 0.75f},  {-2.f, -6.f, 0.f, 0.f},
    };
    for (const Case& c : cases)
    {
        const Mapping mapping(c.min, c.max, "linear", -1);
        EXPECT_FLOAT_EQ(mapping.NormalizeFloat(c.value), c.normalized)
            << c.min << ".." << c.max << " value " << c.value;
    }
    const Mapping reversed(10.f, 0.f, "linear", -1);
    EXPECT_FLOAT_EQ(reversed.ScaleNormalized(0.25f), 7.5f);
    EXPECT_FLOAT_EQ(reversed.ScaleNormalized(1.5f), 0.f);
    EXPECT_FLOAT_EQ(reversed.ScaleNormalized(-0.5f), 10.f);
    // NaN is treated as normalized 0, which is the min end, here 10.
    EXPECT_FLOAT_EQ(reversed.ScaleNormalized(std::nanf("")), 10.f);
    EXPECT_FLOAT_EQ(reversed.NormalizeFloat(std::nanf("")), 0.f);
}

TEST(MappingRange, EmptyRangeNormalizesToTheInverseOfZero)
{
    for (const CurveCase& c : kCurves)
    {
        // Equal bounds would mean a division by a zero width. Every value then normalizes to 0,
        // and scaling returns the single bound.
        const Mapping mapping(3.f, 3.f, c.tag, -1);
        EXPECT_EQ(mapping.NormalizeFloat(3.f), 0.f) << c.tag;
        EXPECT_EQ(mapping.NormalizeFloat(100.f), 0.f) << c.tag;
        EXPECT_FLOAT_EQ(mapping.ScaleNormalized(0.7f), 3.f) << c.tag;
    }
}

TEST(MappingTag, SplitsTypeAndOrder)
{
    // Without a bracket the order defaults to 1. Otherwise the last opening bracket separates the
    // two parts, so "a(b(.5)" has the type "a(b". The closing bracket is optional, and text after
    // the number is ignored.
    struct Case
    {
        const char* tag;
        const char* type;
        float order;
    } cases[] = {
        {"X", "X", 1.f},           {"X(2)", "X", 2.f},          {"X(2", "X", 2.f},
        {"X(2)abc", "X", 2.f},     {"Exp(-1.5)", "Exp", -1.5f}, {"InvX( 3)", "InvX", 3.f},
        {"InvX(+3)", "InvX", 3.f}, {"a(b(.5)", "a(b", 0.5f},    {"BipolarX(2.5e0)", "BipolarX", 2.5f},
    };
    for (const Case& c : cases)
    {
        std::string type;
        // Starting from 0 shows that the default order 1 is really written by the call.
        float order = 0.f;
        GetTypeAndOrder(c.tag, type, order);
        EXPECT_EQ(type, c.type) << c.tag;
        EXPECT_FLOAT_EQ(order, c.order) << c.tag;
    }
}

TEST(MappingTag, RefusesAnOrderThatIsNoNumber)
{
    for (const char* tag : {"X()", "X(abc)", "X(", "(", "Exp(+-2)", "X(-)"})
    {
        try
        {
            Mapping mapping(0.f, 1.f, tag, -1);
            ADD_FAILURE() << tag << " was accepted";
        }
        catch (const CException& e)
        {
            // CException appends the throw location in brackets to its message, so only the text
            // up to that opening bracket is compared.
            EXPECT_THAT(e.what(), StartsWith(std::string("Not well formed mapping tag ") + tag +
                                             " - Expected: Type(Order), where order is a float and type can be "
                                             "X,InvX,Exp,BipolarExp,BipolarX,BipolarInvX("));
        }
    }
}

TEST(MappingTag, RefusesAnUnknownType)
{
    // Type names are case-sensitive and are not trimmed: "Exp (2)" looks for a type ending in a
    // space. "X)" has no opening bracket, so the whole text is taken as the type.
    for (const char* tag : {"x(2)", "Linear", "", "Exp (2)", "X)"})
    {
        try
        {
            Mapping mapping(0.f, 1.f, tag, -1);
            ADD_FAILURE() << "'" << tag << "' was accepted";
        }
        catch (const CException& e)
        {
            EXPECT_THAT(e.what(), StartsWith(std::string("Potard Mapping not found ") + tag + "("));
        }
    }
}

TEST(MappingTag, SameTagTextSharesOneCurve)
{
    const Mapping a(0.f, 1.f, "X(2)", -1);
    const Mapping b(5.f, 9.f, "X(2)", 3);
    const Mapping copy = a;
    EXPECT_EQ(&a.GetCurve(), &b.GetCurve());
    EXPECT_EQ(&a.GetCurve(), &copy.GetCurve());
    // Sharing goes by the tag's text, not its meaning: "X(2.0)" maps exactly like "X(2)" yet gets
    // its own curve. Range and precision play no part, as a and b show.
    const Mapping other(0.f, 1.f, "X(2.0)", -1);
    EXPECT_NE(&a.GetCurve(), &other.GetCurve());
    EXPECT_EQ(other.GetTag(), "X(2.0)");
    EXPECT_FLOAT_EQ(other.ScaleNormalized(0.5f), 0.25f);
    EXPECT_FLOAT_EQ(Mapping(0.f, 1.f, "linear(3)", -1).GetCurve().GetOrder(), 1.f);
}

TEST(MappingTag, ConcurrentFirstUseBuildsOneCurve)
{
    // No other test here uses this tag, so the threads race to create the curve. Each one writes
    // its own slot, which needs no lock, and the slots are read after the joins.
    std::vector<const IPotardMapping*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = &Mapping(0.f, 1.f, "BipolarInvX(7.25)", -1).GetCurve(); });
    for (std::thread& t : threads)
        t.join();
    for (const IPotardMapping* curve : seen)
        EXPECT_EQ(curve, seen[0]);
}

TEST(MappingDefault, IsLinearZeroToOneWithAutomaticPrecision)
{
    const Mapping mapping;
    EXPECT_EQ(mapping.GetMin(), 0.f);
    EXPECT_EQ(mapping.GetMax(), 1.f);
    EXPECT_EQ(mapping.GetPrecision(), -1);
    EXPECT_EQ(mapping.GetFineTunePrecision(), -1);
    EXPECT_EQ(mapping.GetTag(), "linear");
}

TEST(FineTune, RoundsAtEachPrecision)
{
    // Precision -1 picks the decimals by magnitude: three below 1, two below 10, one below 100 and
    // none for 123.6. Halves round away from zero, so -2.5 becomes -3 and -7.25 becomes -7.3.
    struct Case
    {
        double value;
        int precision;
        float rounded;
    } cases[] = {
        {0., -1, 0.f},         {0.12345, -1, 0.123f}, {1.2345, -1, 1.23f},  {12.34, -1, 12.3f},
        {123.6, -1, 124.f},    {-0.5, -1, -0.5f},     {2.5, 0, 3.f},        {-2.5, 0, -3.f},
        {1.2345, 3, 1.235f},   {1.2345, 1, 1.2f},     {99.95, 1, 100.f},    {-7.25, 1, -7.3f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(RoundToPrecision(c.value, c.precision), c.rounded) << c.value << " at " << c.precision;
    // A small negative value must round to plain zero, because a negative zero would print with a
    // minus sign.
    EXPECT_FALSE(std::signbit(RoundToPrecision(-0.0001, 2)));
}

TEST(FineTune, OffsetIsFineMinusDisplay)
{
    Mapping mapping(0.f, 10.f, "linear", 1);
    // While the fine precision is still at its default of -1, the offset is 0.
    EXPECT_EQ(mapping.GetFineTuneOffset(1.2345f), 0.f);
    mapping.SetFineTunePrecision(3);
    EXPECT_FLOAT_EQ(mapping.GetFineTuneOffset(1.2345f), 1.235f - 1.2f);
    EXPECT_NEAR(mapping.GetFineTuneOffset(1.2345f), 0.035f, 1e-6f);
}

TEST(FineTune, IgnoresTheProcessLocale)
{
    // C number parsing and printing follow the process locale: with a decimal comma, "2.5" would
    // be read as 2. The tag X(2.5) appears in no other test here, so a curve already built under
    // another locale cannot hide a parsing error.
    tavrin::test::ScopedCommaLocale comma;
    if (!comma.active())
        GTEST_SKIP() << "no locale with a decimal comma available";
    EXPECT_FLOAT_EQ(RoundToPrecision(1.2345, 3), 1.235f);
    Mapping mapping(0.f, 10.f, "X(2.5)", 1);
    mapping.SetFineTunePrecision(3);
    EXPECT_NEAR(mapping.GetFineTuneOffset(1.2345f), 0.035f, 1e-6f);
    EXPECT_FLOAT_EQ(mapping.GetCurve().GetOrder(), 2.5f);
}
