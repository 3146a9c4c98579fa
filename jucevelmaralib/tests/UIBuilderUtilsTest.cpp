/*
 * Checks how XML nodes are expanded into alias instances, how alias text is substituted, how
 * styles back up attributes, and how the shared state copies. Expansion cases sit in a table of
 * XML and expected text; a helper parses each snippet, runs the expansion and flattens the
 * instances, or the exception message, into one string to compare. The same table runs twice, the
 * second time under a comma-decimal locale, so number parsing must not depend on the locale. The
 * remaining tests call the utilities directly and compare maps, strings and node pointers.
 */
#include "ArithmeticExpression.h"
#include "DeclarativeUI/UIBuilderUtils.h"
#include "LogCapture.h"
#include "TestLocale.h"
#include "XmlSnippet.h"

#include <gtest/gtest.h>

using namespace Velmara;
using namespace Velmara::JuceVelmaraLib::DeclarativeUI;
using tavrin::test::LogCapture;
using tavrin::test::MessageOf;
using tavrin::test::XmlSnippet;

namespace
{
// "node{name=value,...}" per instance, blank-separated; the node is shown by its "title"
// when it has one, else by its element name. "!" + the message when the expansion throws.
std::string Expand(const std::string& xml, const SShared& shared = SShared())
{
    // The instances hold pointers to nodes of this snippet, so it has to stay alive until the loop
    // has read their titles and names.
    XmlSnippet snippet(xml);
    std::string text;
    try
    {
        for (const AliasInstance& instance : ReplaceNodeGetListOfAliasMap(snippet.first(), shared))
        {
            const XmlAttribute* title = instance.second->first_attribute("title");
            // Each instance adds at least a name and braces, so empty text means that none came
            // before. An empty final result therefore means no instances, unlike "a{}", which is
            // one instance without aliases.
            text += text.empty() ? "" : " ";
            text += title ? title->value() : instance.second->name();
            text += "{";
            bool first = true;
            for (const auto& [name, value] : instance.first)
            {
                // The parentheses matter: without them the conditional would take in the whole
                // sum, and the first alias would add nothing.
                text += (first ? "" : ",") + name + "=" + value;
                first = false;
            }
            text += "}";
        }
    }
    catch (const CException& e)
    {
        // Text gathered before the exception is dropped, so a failing row is compared by its
        // message alone.
        return "!" + MessageOf(e);
    }
    return text;
}

struct ExpansionCase
{
    const char* xml;
    const char* expected;
};

// Rows run with N = 1.7, so 'N+1' is 2.7 and starts at 2, while 'N+2.9' is 4.6 and ends at 4. A
// range that runs backwards gives no instances, and a replace without src repeats the element with
// no alias. With items, each item yields its own instance in place of the plain counter one: for
// I=1, N becomes k_1, then N_x becomes k_1_x.
const ExpansionCase kExpansions[] = {
    // A plain element is one instance without aliases.
    {"<a/>", "a{}"},
    {"<a><replace src='I' from='1' to='3'/></a>", "a{I=1} a{I=2} a{I=3}"},
    {"<a><replace src='I' from='3' to='1'/></a>", ""},
    {"<a><replace from='1' to='2'/></a>", "a{} a{}"},
    {"<a><replace src='I' from='1' to='2'/><replace src='J' from='7' to='7'/></a>", "a{I=1} a{I=2} a{J=7}"},
    // Items share one map per counter value: the second item sees the first one's value.
    {"<a><replace src='I' from='1' to='2'><item src='N' dest='k_I'/><item src='M' dest='N_x'/></replace></a>",
     "a{I=1,N=k_1} a{I=1,M=k_1_x,N=k_1} a{I=2,N=k_2} a{I=2,M=k_2_x,N=k_2}"},
    {"<a><replace src='I' from='4' to='4'><item src='N' dest='n_I' src2='P' dest2='p_N'/></replace></a>",
     "a{I=4,N=n_4,P=p_n_4}"},
    // The second counter does not advance after the first counter's value 0.
    {"<a><replace src='I' from='0' to='3' src2='J' from2='10'/></a>",
     "a{I=0,J=10} a{I=1,J=10} a{I=2,J=11} a{I=3,J=12}"},
    {"<a><replace src='I' from='2' to='3' src2='J'/></a>", "a{I=2,J=0} a{I=3,J=1}"},
    // Bounds are expressions over the number constants, truncated toward zero.
    {"<a><replace src='I' from='N+1' to='N+2.9'/></a>", "a{I=2} a{I=3} a{I=4}"},
    {"<a><replace src='I' from='-1.5' to='-0.5'/></a>", "a{I=-1} a{I=0}"},
    // The element's own instance comes before its groups'.
    {"<a><components/><group title='g1'><replace src='I' from='1' to='2'/></group><group title='g2'/></a>",
     "a{} g1{I=1} g1{I=2} g2{}"},
    {"<a><group title='g1'/><components/></a>",
     "!Group failed in a: as soon as there is a group, we cant have different children - move it to a group "
     "wihtout replace"},
    {"<a><replace src='I' from='1' to='1'><item src='N'/></replace></a>", "!Attribute (dest) required not defined"},
    {"<a><replace src='I' from='1' to='1'><item dest='x'/></replace></a>", "!Attribute (src) required not defined"},
    {"<a><replace src='I' from='1' to='1'><item src='N' dest='x' src2='P'/></replace></a>",
     "!Attribute (dest2) required not defined"},
    {"<a><replace src='I' from='1' to='1/0'/></a>", "![XML] Bound out of range: to 1/0"},
};

// The number N lives apart from the aliases: rows that also name an item alias N still expect its
// text, such as k_1, and not 1.7.
SShared WithNumber(double n)
{
    SShared shared;
    shared.mDoubleConstants["N"] = n;
    return shared;
}
}  // namespace

TEST(ArrayExpansion, InstancesPerRow)
{
    // EXPECT_EQ lets the loop go on after a mismatch, and the streamed XML tells which row failed.
    for (const ExpansionCase& c : kExpansions)
        EXPECT_EQ(Expand(c.xml, WithNumber(1.7)), c.expected) << c.xml;
}

TEST(ArrayExpansion, InstancesPerRowUnderCommaLocale)
{
    tavrin::test::ScopedCommaLocale comma;
    // If the locale did not take effect, the loop would only repeat the previous test and pass
    // without proving anything. A parser that obeyed the comma would stop at the point in 2.9 and
    // read 2, so the bound 'N+2.9' would be 3.7 and a{I=4} would be lost.
    ASSERT_TRUE(comma.active());
    for (const ExpansionCase& c : kExpansions)
        EXPECT_EQ(Expand(c.xml, WithNumber(1.7)), c.expected) << c.xml;
}

TEST(ArrayExpansion, LogsEachDuplicateAndTheCount)
{
    // The capture must exist before the expansion runs, since the messages are written during that
    // call.
    LogCapture log("gui notice\n");
    // One group without an item and one with an item reach both kinds of duplicate message in a
    // single run, for a count of 2.
    EXPECT_EQ(Expand("<a><replace src='I' from='1' to='1'/><replace src='J' from='2' to='2'>"
                     "<item src='N' dest='v_J'/></replace></a>"),
              "a{I=1} a{J=2,N=v_2}");
    // The item message shows the dest as written, v_J, although the instance receives v_2. Without
    // an item, Dest is the counter value.
    for (const char* line : {"| gui", "[XML] Array - Duplicate node - No item - Add one duplicate. Src = I Dest = 1\n",
                             "[XML] Array - Duplicate node - Item - Add one duplicate. Src = N Dest = v_J\n",
                             "[XML] Array - Duplicate node 2 times.\n"})
        EXPECT_TRUE(log.Contains(line)) << line << "\n" << log.Text();
}

TEST(UpdateAliasMap, AssignsDeclaredAliasesWithTheConstantsSubstituted)
{
    // The map is changed in place. Were the old values used instead, B would end as a0-a0 rather
    // than x-x.
    std::map<std::string, std::string> constants{{"A", "a0"}, {"B", "b0"}, {"C", "c0"}};
    // In name order: B's value sees A's new value, C's value sees B's.
    UpdateAliasMap({{"A", "x"}, {"B", "A-A"}, {"C", "[B]"}}, constants);
    EXPECT_EQ(constants, (std::map<std::string, std::string>{{"A", "x"}, {"B", "x-x"}, {"C", "[x-x]"}}));

    try
    {
        // A is declared and Z is not. The checks cover the message and that Z is not added; they
        // leave open what happens to A.
        UpdateAliasMap({{"A", "y"}, {"Z", "1"}}, constants);
        FAIL() << "undeclared alias accepted";
    }
    catch (const CException& e)
    {
        EXPECT_EQ(MessageOf(e), "Constants Z has not be defined in constants");
    }
    EXPECT_FALSE(constants.count("Z"));
}

TEST(Substitution, InByteOrderWithoutRescanningInsertedText)
{
    // "AB" is replaced before "B" (byte order); the text that "B" inserts holds "AB" but is
    // not searched again by it.
    const std::map<std::string, std::string> aliases{{"AB", "1"}, {"B", "AB"}, {"b", "AB"}};
    // Traced: AB gives "1 B b", B gives "1 AB b", b gives "1 AB AB". AB has had its turn by then,
    // so the later copies stay.
    EXPECT_EQ(ReplaceAll("AB B b", aliases), "1 AB AB");
    // "B" < "b": the lower-case alias runs last and sees what "B" produced.
    EXPECT_EQ(ReplaceAll("xB", {{"B", "b"}, {"b", "c"}}), "xc");
}

TEST(Styles, LookupAndAttributeFallback)
{
    XmlSnippet xml("<style title='s' color='red' size='3'/>"
                   "<e predefined-style='s' color='blue'/><f predefined-style='t'/><g/>");
    const XmlNode* style = xml.find("style");
    const std::map<std::string, XmlNode const*> styles{{"s", style}};
    const XmlNode* e = xml.find("e");

    EXPECT_EQ(GetStyleNode(e->first_attribute("predefined-style"), styles), style);
    // g has no such attribute, so a null goes in and a null style comes out. Naming a style that
    // is not in the map is different: that throws.
    EXPECT_EQ(GetStyleNode(xml.find("g")->first_attribute("predefined-style"), styles), nullptr);
    try
    {
        GetStyleNode(xml.find("f")->first_attribute("predefined-style"), styles);
        FAIL() << "unknown style accepted";
    }
    catch (const CException& ex)
    {
        EXPECT_EQ(MessageOf(ex), "Style t not existing");
    }

    // The element wins over its style; the style fills what the element leaves out.
    EXPECT_STREQ(GetFirstAttribute("color", e, style)->value(), "blue");
    EXPECT_STREQ(GetFirstAttribute("size", e, style)->value(), "3");
    // A null style is accepted and just means there is no fallback.
    EXPECT_EQ(GetFirstAttribute("size", e, nullptr), nullptr);
    EXPECT_EQ(GetFirstAttribute("missing", e, style), nullptr);
    try
    {
        // A null element throws even though the style has a color, so the fallback does not stand
        // in for a missing element.
        GetFirstAttribute("color", nullptr, style);
        FAIL() << "null element accepted";
    }
    catch (const CException& ex)
    {
        EXPECT_EQ(MessageOf(ex), "Node null when accessing to attribute color");
    }
}

TEST(SShared, CopyKeepsTheOriginalsConstantsAndSharesPointers)
{
    SShared shared;
    ResetGeometryMacros(shared);
    shared.mStringConstants["NAME"] = "builder";
    XmlSnippet xml("<style title='s'/>");
    shared.mPredefinedStyles["s"] = xml.first();
    // The fixed result 7 lets the copy's converter be recognised below, whatever arguments it
    // gets.
    shared.mConvertParamStringToId = [](const std::string&, const std::string&, bool) { return 7u; };

    // at() throws for a missing key, where operator[] would quietly add a 0, so a macro that was
    // not reset cannot go unnoticed.
    for (const char* macro : {M_PW, M_PH, M_PXB, M_PXE, M_PYB, M_PYE, M_FILL})
        EXPECT_EQ(shared.mDoubleConstants.at(macro), -1.) << macro;

    SShared copy = shared;
    copy.mStringConstants["NAME"] = "factory";
    copy.mDoubleConstants[M_PW] = 200.;
    EXPECT_EQ(shared.mStringConstants.at("NAME"), "builder");
    EXPECT_EQ(shared.mDoubleConstants.at(M_PW), -1.);
    // The copy refers to the very same node, not a clone, so the parsed XML has to outlive both
    // objects.
    EXPECT_EQ(copy.mPredefinedStyles.at("s"), xml.first());
    EXPECT_EQ(copy.mConvertParamStringToId("", "", false), 7u);

    // A default object starts with empty maps, null pointers and no converter; the converter tests
    // false until one is assigned.
    const SShared empty;
    EXPECT_TRUE(empty.mDoubleConstants.empty() && empty.mStringConstants.empty() && empty.mSkin.empty());
    EXPECT_EQ(empty.mRootComponent, nullptr);
    EXPECT_EQ(empty.mGenerator, nullptr);
    EXPECT_FALSE(empty.mConvertParamStringToId);
    EXPECT_FALSE(empty.mStrictParamNames);
}
