/*
 * Evaluates an arithmetic text by recursive descent, after named values have been written into it
 * as decimal numbers. evaluate() does that substitution first, so the parser itself knows no
 * names. expression() handles sums and calls term() for products, which calls factor() for
 * operands; factor() returns to expression() for a parenthesis. All of them share one read
 * position and one depth count, so an object parses its text once, from left to right.
 */
#include "ArithmeticExpression.h"

#include "Exception.h"

#include <charconv>
#include <stdexcept>

namespace Velmara
{
namespace detail
{
bool IsNameChar(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}
}  // namespace detail

namespace
{
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string Identity(const std::string& value) { return value; }
}  // namespace

std::string ReplaceAll(const std::string& text, const std::map<std::string, std::string>& values)
{
    return ReplaceAll<std::string>(text, values, Identity);
}

std::string ToFixed6(const double& value)
{
    // Large enough for the longest double in fixed notation.
    char text[400];
    // An infinite value becomes "inf", which factor() then refuses as an unknown character.
    const std::to_chars_result written =
        std::to_chars(text, text + sizeof(text), value, std::chars_format::fixed, 6);
    return std::string(text, written.ptr);
}

double evaluate(const std::string& text, const std::map<std::string, double>& values)
{
    // A negative value brings its own sign: "2-x" with x = -3 becomes "2--3.000000", and number()
    // takes the second sign, giving 5.
    ArithmeticExpression parser(ReplaceWholeNames<double>(text, values, ToFixed6));
    return parser.expression();
}

ArithmeticExpression::ArithmeticExpression(const std::string& text)
{
    mText.reserve(text.size());
    // Only blanks are dropped, so "1 2" is read as 12, while a tab stays in the text.
    for (char c : text)
        if (c != ' ')
            mText += c;
}

// Looking past the end gives kEnd, so callers can test the next character without a length check;
// get() throws there instead.
char ArithmeticExpression::peek() const { return mPos < mText.size() ? mText[mPos] : kEnd; }

char ArithmeticExpression::get()
{
    if (mPos >= mText.size())
        throw std::out_of_range("ArithmeticExpression: end of text");
    return mText[mPos++];
}

double ArithmeticExpression::expression()
{
    double result = term();
    for (;;)
    {
        const char c = peek();
        if (c == '+')
        {
            get();
            result += term();
        }
        else if (c == '-')
        {
            get();
            // Subtracting at once keeps the operator left-associative: "8-3-2" gives 3, not 7.
            result -= term();
        }
        else
            return result;
    }
}

double ArithmeticExpression::term()
{
    double result = factor();
    for (;;)
    {
        const char c = peek();
        if (c == '*')
        {
            get();
            result *= factor();
        }
        else if (c == '/')
        {
            get();
            result /= factor();
        }
        else
            return result;
    }
}

double ArithmeticExpression::factor()
{
    if (isNumber())
        return number();
    const char c = peek();
    if (c == '(')
    {
        // The count is lowered only on a normal return; after an exception it stays raised.
        if (++mDepth > kMaxDepth)
            THROW_CEXCEPTION("Expression nested too deeply " + mText);
        get();
        const double result = expression();
        get();  // the closing parenthesis, taken unchecked
        --mDepth;
        return result;
    }
    // A missing operand counts as zero: an empty text gives 0 and "3+" gives 3.
    if (c == kEnd)
        return 0.;
    throw CException("Unknown character in expression " + mText, "factor", 77);
}

bool ArithmeticExpression::isNumber() const
{
    const char c = peek();
    return c == '-' || c == '.' || IsDigit(c);
}

double ArithmeticExpression::number()
{
    // Leading signs, counted rather than recursed into.
    bool negative = false;
    char c = get();
    while (c == '-' && (peek() == '-' || peek() == '.' || IsDigit(peek())))
    {
        negative = !negative;
        c = get();
    }
    if (c == '-')
    {
        // A sign before something other than a number negates the next factor.
        if (++mDepth > kMaxDepth)
            THROW_CEXCEPTION("Expression nested too deeply " + mText);
        // Takes a factor, not a whole expression, so the sign binds tighter than any operator.
        // "-(2+3)" gives -5; in "--(2)" the loop has already flipped `negative`, so the operand
        // returns unchanged as 2.
        const double operand = factor();
        --mDepth;
        return negative ? operand : -operand;
    }
    double value = 0.;
    bool fraction = (c == '.');
    if (!fraction)
    {
        value = c - '0';
        while (IsDigit(peek()))
            value = value * 10. + (get() - '0');
        if (peek() == '.')
        {
            get();
            fraction = true;
        }
    }
    if (fraction)
    {
        // "12.5" arrives with value 12 and adds 5 * 0.1; ".5" arrives with value 0.
        double weight = 0.1;
        while (IsDigit(peek()))
        {
            value += (get() - '0') * weight;
            weight *= 0.1;
        }
    }
    return negative ? -value : value;
}
}  // namespace Velmara
