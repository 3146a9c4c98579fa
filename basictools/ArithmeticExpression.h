#pragma once
// Arithmetic over named values: + - * / and parentheses on doubles.

#include <cstddef>
#include <functional>
#include <map>
#include <string>

namespace Velmara
{
namespace detail
{
template <class T>
struct NonDeduced
{
    using type = T;
};

bool IsNameChar(char c);
}  // namespace detail

// Replaces every occurrence of each name, in name order, by convert(value); text inserted
// for one name is not searched again for that name. An empty `convert` throws
// std::bad_function_call.
template <class T>
std::string ReplaceAll(const std::string& text, const std::map<std::string, T>& values,
                       const typename detail::NonDeduced<std::function<std::string(const T&)>>::type& convert);

// Text aliases: every occurrence of each name replaced by its value.
std::string ReplaceAll(const std::string& text, const std::map<std::string, std::string>& values);

// Like ReplaceAll, but a name is replaced only where it stands as a whole name: not
// preceded or followed by a letter, digit or "_" (so "W" leaves "WIDTH" alone).
template <class T>
std::string ReplaceWholeNames(const std::string& text, const std::map<std::string, T>& values,
                              const typename detail::NonDeduced<std::function<std::string(const T&)>>::type& convert);

// Fixed notation with six decimals, independent of the process locale ("12.000000").
std::string ToFixed6(const double& value);

// Substitutes the names (whole names only) with ToFixed6 and evaluates the result.
// Throws CException for an unknown character or an over-deep nesting, and
// std::out_of_range when the text ends inside parentheses.
double evaluate(const std::string& text, const std::map<std::string, double>& values);

// Recursive-descent evaluator; spaces are removed from the text and anything after a
// complete expression is ignored.
class ArithmeticExpression
{
public:
    static constexpr char kEnd = '$';
    // Deepest nesting of parentheses and signs before the text is refused.
    static constexpr int kMaxDepth = 100;

    explicit ArithmeticExpression(const std::string& text);

    double expression();
    double term();
    double factor();
    bool isNumber() const;
    double number();

private:
    char peek() const;
    char get();

    std::string mText;
    std::size_t mPos = 0;
    int mDepth = 0;
};

// ---------------------------------------------------------------------------------------

template <class T>
std::string ReplaceAll(const std::string& text, const std::map<std::string, T>& values,
                       const typename detail::NonDeduced<std::function<std::string(const T&)>>::type& convert)
{
    if (!convert)
        throw std::bad_function_call();
    std::string result = text;
    for (const auto& entry : values)
    {
        if (entry.first.empty())
            continue;
        const std::string replacement = convert(entry.second);
        std::string next;
        std::size_t pos = 0;
        for (;;)
        {
            const std::size_t hit = result.find(entry.first, pos);
            if (hit == std::string::npos)
                break;
            next.append(result, pos, hit - pos);
            next += replacement;
            pos = hit + entry.first.size();
        }
        next.append(result, pos, std::string::npos);
        result.swap(next);
    }
    return result;
}

template <class T>
std::string ReplaceWholeNames(const std::string& text, const std::map<std::string, T>& values,
                              const typename detail::NonDeduced<std::function<std::string(const T&)>>::type& convert)
{
    if (!convert)
        throw std::bad_function_call();
    std::string result = text;
    for (const auto& entry : values)
    {
        const std::string& name = entry.first;
        if (name.empty())
            continue;
        const bool checkBefore = detail::IsNameChar(name.front());
        const bool checkAfter = detail::IsNameChar(name.back());
        std::string next;
        std::size_t pos = 0;
        std::size_t from = 0;
        bool replaced = false;
        for (;;)
        {
            const std::size_t hit = result.find(name, from);
            if (hit == std::string::npos)
                break;
            const std::size_t end = hit + name.size();
            const bool whole = !(checkBefore && hit > 0 && detail::IsNameChar(result[hit - 1])) &&
                               !(checkAfter && end < result.size() && detail::IsNameChar(result[end]));
            if (!whole)
            {
                from = hit + 1;
                continue;
            }
            if (!replaced)
            {
                next.reserve(result.size());
                replaced = true;
            }
            next.append(result, pos, hit - pos);
            next += convert(entry.second);
            pos = end;
            from = end;
        }
        if (!replaced)
            continue;
        next.append(result, pos, std::string::npos);
        result.swap(next);
    }
    return result;
}
}  // namespace Velmara
