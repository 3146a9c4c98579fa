/*
 * Checks the expression evaluator, the replacement of names by values, and the number format used
 * for it. Cases are mostly rows of input and expected outcome, run in a loop that puts the input
 * into the failure message. Refused input is checked by exception type and, for CException, by its
 * message as well.
 */
#include "ArithmeticExpression.h"

#include "Exception.h"
#include "TestLocale.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

using namespace Velmara;
using ::testing::StartsWith;

namespace
{
// W is also the start of WIDTH and W_2, so replacing parts of names would spoil the results. B is
// negative, which puts a second sign into "A-B".
const std::map<std::string, double> kValues = {
    {"PW", 400.}, {"PH", 300.}, {"FILL", 100.}, {"A", 5.}, {"B", -3.}, {"W", 7.}, {"WIDTH", 1000.}, {"W_2", 2.},
};
}  // namespace

TEST(Evaluate, ComputesWithPrecedenceAndNames)
{
    // Besides precedence, the rows fix how loose text is read: spaces vanish ("2 3" is 23), a
    // second decimal point ends the number, text after a complete expression is ignored ("12$"),
    // and a missing operand leaves the value so far ("1+" is 1).
    struct Case
    {
        const char* text;
        double result;
    } cases[] = {
        {"PW-20", 380.},        {"(PH-FILL)/2", 100.}, {"(10+2)*3", 36.},   {"10+2*3", 16.},
        {"8/2/2", 2.},          {"2-3-4", -5.},        {".5", 0.5},         {"-.25", -0.25},
        {"A-B", 8.},            {"1.5.2", 1.5},        {"(1+2]", 3.},       {"12)", 12.},
        {"12$", 12.},           {"--2", 2.},           {"2*-3", -6.},       {"2 3", 23.},
        {"", 0.},               {"1+", 1.},            {" PW / 4 ", 100.},  {"-(2)", -2.},
        {"--(2+1)", 3.},        {"-B", 3.},            {"((((7))))", 7.},   {"0.125*8", 1.},
        {"WIDTH-W", 993.},      {"W*W_2", 14.},        {"WIDTH/W_2", 500.}, {"-(PW-FILL)*-1", 300.},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(evaluate(c.text, kValues), c.result) << "'" << c.text << "'";
}

TEST(Evaluate, DivisionByZeroFollowsFloatingPoint)
{
    EXPECT_EQ(evaluate("1/0", {}), std::numeric_limits<double>::infinity());
    EXPECT_EQ(evaluate("-1/0", {}), -std::numeric_limits<double>::infinity());
    // NaN is unequal even to itself, so an equality check could not pass.
    EXPECT_TRUE(std::isnan(evaluate("0/0", {})));
}

TEST(Evaluate, RefusesUnknownCharactersWithTheSubstitutedText)
{
    // The second column is the text after known names were replaced: PW turns into 400.000000,
    // while X, WIDTHS and A2 stay. A tab is refused, although spaces are accepted.
    struct Case
    {
        const char* text;
        const char* shown;
    } cases[] = {
        {"PW-X", "400.000000-X"},  {"WIDTHS+1", "WIDTHS+1"}, {"2*\t3", "2*\t3"},
        {"2**3", "2**3"},          {"-A2", "-A2"},           {"(PW)+Q", "(400.000000)+Q"},
    };
    for (const Case& c : cases)
    {
        try
        {
            evaluate(c.text, kValues);
            // Reached only when nothing was thrown; an exception of an unrelated type escapes the
            // catch and fails the test.
            ADD_FAILURE() << "'" << c.text << "' was accepted";
        }
        catch (const CException& e)
        {
            // The whole message is compared, including the function name and line at its end, so a
            // change to either must be repeated here.
            EXPECT_STREQ(e.what(), (std::string("Unknown character in expression ") + c.shown + "(factor::Line 77)").c_str());
        }
    }
}

TEST(Evaluate, TextEndingInsideParenthesesIsOutOfRange)
{
    // A wrong closing character is tolerated, as "(1+2]" shows above, but the end of the text is
    // not.
    for (const char* text : {"(1+2", "(", "((PW)", "2*(3"})
        EXPECT_THROW(evaluate(text, kValues), std::out_of_range) << text;
}

TEST(Evaluate, BoundsTheNesting)
{
    // Tests both sides of the limit: exactly kMaxDepth levels evaluate, one more is refused.
    const int depth = ArithmeticExpression::kMaxDepth;
    const std::string fits = std::string(depth, '(') + "1" + std::string(depth, ')');
    EXPECT_EQ(evaluate(fits, {}), 1.);
    // The last two texts never close their parentheses, so the depth limit has to stop them before
    // the end of the text raises std::out_of_range.
    for (const std::string& deep : {std::string(depth + 1, '(') + "1" + std::string(depth + 1, ')'),
                                    std::string(100000, '('),
                                    [] {
                                        std::string text;
                                        for (int i = 0; i < 50000; ++i)
                                            text += "-(";
                                        return text;
                                    }()})
    {
        try
        {
            evaluate(deep, {});
            ADD_FAILURE() << "nesting of " << deep.size() << " characters was accepted";
        }
        catch (const CException& e)
        {
            EXPECT_THAT(e.what(), StartsWith("Expression nested too deeply "));
        }
    }
    // Signs before a number are counted, not nested.
    EXPECT_EQ(evaluate(std::string(100001, '-') + "2", {}), -2.);
    // An even number of signs cancels out, while the odd number above leaves a minus.
    EXPECT_EQ(evaluate(std::string(100000, '-') + "(1)", {}), 1.);
}

TEST(Evaluate, IgnoresTheProcessLocale)
{
    tavrin::test::ScopedCommaLocale comma;
    if (!comma.active())
        GTEST_SKIP() << "no locale with a decimal comma available";
    // The value of PW passes through text, so both writing and reading it must keep the '.' under
    // a comma locale.
    EXPECT_DOUBLE_EQ(evaluate("PW/3+0.5", kValues), 400. / 3. + 0.5);
    EXPECT_EQ(ToFixed6(-3.), "-3.000000");
}

TEST(ReplaceNames, ConvertsNumbersWithSixDecimals)
{
    EXPECT_EQ(ToFixed6(12.), "12.000000");
    EXPECT_EQ(ToFixed6(-3.), "-3.000000");
    EXPECT_EQ(ToFixed6(0.1234567), "0.123457");
    EXPECT_EQ(ToFixed6(1e20), "100000000000000000000.000000");
    // The largest double has 309 digits before the point; the point and six decimals add 7.
    EXPECT_EQ(ToFixed6(std::numeric_limits<double>::max()).size(), 309u + 7u);
}

TEST(ReplaceNames, ExpressionsReplaceWholeNamesOnly)
{
    const std::map<std::string, double> values = {{"W", 1.}, {"WIDTH", 2.}, {"X", 3.}, {"PXB", 4.}};
    const auto convert = [](const double& v) { return ToFixed6(v); };
    EXPECT_EQ(ReplaceWholeNames<double>("WIDTH-W", values, convert), "2.000000-1.000000");
    EXPECT_EQ(ReplaceWholeNames<double>("PXB+X*(X)", values, convert), "4.000000+3.000000*(3.000000)");
    // Letters, digits and underscores next to a name make it part of a longer one, so even "2X" is
    // left alone.
    EXPECT_EQ(ReplaceWholeNames<double>("XW W_X 2X", values, convert), "XW W_X 2X");
}

TEST(ReplaceNames, AliasesReplaceEveryOccurrenceInNameOrder)
{
    // The map sorts by character code, so A and B come before "__SKIN__" whatever the order
    // written here.
    const std::map<std::string, std::string> aliases = {{"__SKIN__", "dark"}, {"B", "x"}, {"A", "B+1"}};
    // "A" comes first, so its value is searched again for "B".
    EXPECT_EQ(ReplaceAll("img/__SKIN__/knob_A.png", aliases), "img/dark/knob_x+1.png");
    EXPECT_EQ(ReplaceAll("none here", aliases), "none here");
    // Inserted text is not searched again for the same name, otherwise this would never end.
    EXPECT_EQ(ReplaceAll("AA", {{"A", "AA"}}), "AAAA");
}

TEST(ReplaceNames, EmptyConversionThrowsBadFunctionCall)
{
    const std::map<std::string, double> values = {{"A", 1.}};
    const std::function<std::string(const double&)> none;
    EXPECT_THROW(ReplaceAll<double>("A", values, none), std::bad_function_call);
    // "B" is not among the values, so the empty function is refused even when there is nothing to
    // convert.
    EXPECT_THROW(ReplaceWholeNames<double>("B", values, none), std::bad_function_call);
}
