/*
 * Checks the text helpers: splitting, replacing, hexadecimal output, the set of characters allowed
 * in names, and number reading that ignores the locale. Most tests are tables of input and
 * expected result, with the edge cases beside the plain ones.
 */
#include "StringUtils.h"
#include "TestLocale.h"

#include <gtest/gtest.h>

#include <limits>

using namespace Velmara;

TEST(Tokenize, RunsOfDelimitersCountOnceAndNoTokenIsEmpty)
{
    struct Case
    {
        std::string text, delimiters;
        std::vector<std::string> expected;
    } cases[] = {
        {"  a\t b  ", "\t ", {"a", "b"}},
        {" \t \t", "\t ", {}},
        {"", " ", {}},
        {"one", " ", {"one"}},
        {"a,b;;c", ",;", {"a", "b", "c"}},
    };
    for (const auto& c : cases)
    {
        std::vector<std::string> tokens;
        stlutils::tokenize(c.text, tokens, c.delimiters);
        EXPECT_EQ(tokens, c.expected) << "text '" << c.text << "'";
    }
}

TEST(Tokenize, AppendsToExistingTokens)
{
    std::vector<std::string> tokens{"keep"};
    stlutils::tokenize("x y", tokens, " ");
    EXPECT_EQ(tokens, (std::vector<std::string>{"keep", "x", "y"}));
}

TEST(ReplaceAll, InsertedTextIsNotSearchedAgain)
{
    // Each of the three letters becomes two, giving six. Searching the inserted text again would
    // never end.
    EXPECT_EQ(stlutils::replace_all("aaa", "a", "aa"), "aaaaaa");
    EXPECT_EQ(stlutils::replace_all("/x/./y/./z", "/./", "/"), "/x/y/z");
    EXPECT_EQ(stlutils::replace_all("abab", "ab", ""), "");
    EXPECT_EQ(stlutils::replace_all("none", "q", "z"), "none");
    // An empty search text matches nothing and returns the input as it was.
    EXPECT_EQ(stlutils::replace_all("abc", "", "z"), "abc");
}

TEST(ToString, UpperCaseHexWithoutLeadingZeros)
{
    EXPECT_EQ(to_string(0u), "0");
    EXPECT_EQ(to_string(255u), "FF");
    EXPECT_EQ(to_string(0x80000005u), "80000005");
    EXPECT_EQ(to_string(0xFFFFFFFFu), "FFFFFFFF");
}

TEST(ValidChars, HoldsTheSeventyFourNameCharacters)
{
    EXPECT_EQ(std::string(valid_chars).size(), 74u);
    EXPECT_NE(std::string(valid_chars).find('&'), std::string::npos);
    EXPECT_EQ(std::string(valid_chars).find('/'), std::string::npos);
}

TEST(NumberText, ReadsAsTheCLocaleUnderACommaLocale)
{
    tavrin::test::ScopedCommaLocale comma;
    // Without a comma locale in force the rows below would prove nothing, so the test stops here.
    ASSERT_TRUE(comma.active());
    const struct
    {
        const char* text;
        double value;
        // Skipped leading blanks count as read, so " -2.25x" gives 6. "0,5" stops at the comma
        // after 1, and text with no number gives 0.
        std::size_t used;  // characters read
    } doubles[] = {
        {"0.5", 0.5, 3}, {" -2.25x", -2.25, 6}, {"1e3", 1000., 3}, {"0,5", 0., 1}, {"abc", 0., 0}, {"", 0., 0},
    };
    for (const auto& c : doubles)
    {
        char* end = nullptr;
        EXPECT_DOUBLE_EQ(Velmara::ReadDouble(c.text, &end), c.value) << c.text;
        EXPECT_EQ(static_cast<std::size_t>(end - c.text), c.used) << c.text;
    }
    // Reading stops at the first character that is not part of an integer, so "-3.9" gives -3.
    // Values out of range are held at the limits of int.
    const struct
    {
        const char* text;
        int value;
    } ints[] = {
        {"42", 42}, {"42x", 42}, {" +7", 7}, {"-3.9", -3}, {"abc", 0}, {"", 0},
        {"99999999999", std::numeric_limits<int>::max()}, {"-99999999999", std::numeric_limits<int>::min()},
    };
    for (const auto& c : ints)
        EXPECT_EQ(Velmara::ReadInt(c.text), c.value) << c.text;
}
