#include "DeclarativeUI/ParametersAttributes.h"
#include "TestLocale.h"
#include "XmlSnippet.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

using namespace Velmara;
using namespace Velmara::JuceVelmaraLib;
using Velmara::JuceVelmaraLib::DeclarativeUI::SShared;
using tavrin::test::MessageOf;
using tavrin::test::XmlSnippet;

namespace
{
const std::map<std::string, uint32_t> kIds = {
    {"Cutoff", 10}, {"Res", 11}, {"Osc1", 21}, {"Osc2", 22}, {"Osc3", 23},
};

struct Context
{
    Context(std::map<std::string, std::string> s = {}, std::map<std::string, double> n = {}, bool strictNames = false)
        : strings(std::move(s)), numbers(std::move(n)), strict(strictNames)
    {
    }
    std::map<std::string, std::string> strings;
    std::map<std::string, double> numbers;
    bool strict;
};

struct Case
{
    const char* xml;  // the element is the first one; a "style" element becomes style "s"
    Context context;
    const char* expected;  // "name id [ids] internal tooltip", or "!" + the error
};

std::string Describe(const SParameterAttribute& a)
{
    std::ostringstream out;
    out << a.mName << " " << a.mId << " [";
    for (std::size_t i = 0; i < a.mIds.size(); ++i)
        out << (i ? "," : "") << a.mIds[i];
    out << "] i" << a.mInternal << " t" << a.mTooltip;
    return out.str();
}

// Resolves the row's element; `calls` gets one "title:name:internal" per name looked up.
std::string Resolve(const Case& c, std::vector<std::string>& calls)
{
    XmlSnippet xml(c.xml);
    SShared shared;
    shared.mStringConstants = c.context.strings;
    shared.mDoubleConstants = c.context.numbers;
    shared.mStrictParamNames = c.context.strict;
    if (XmlNode* style = xml.find("style"))
        shared.mPredefinedStyles["s"] = style;
    shared.mConvertParamStringToId = [&calls](const std::string& title, const std::string& name, bool internal) {
        calls.push_back(title + ":" + name + ":" + (internal ? "1" : "0"));
        const auto found = kIds.find(name);
        return found == kIds.end() ? kParamIdUnset : found->second;
    };
    const SShared before = shared;
    std::string result;
    try
    {
        result = Describe(GetParameterAttribute(xml.first(), "K", shared));
    }
    catch (const CException& e)
    {
        result = "!" + MessageOf(e);
    }
    // Private constants (PARAM_IDX, PARAM_MIN ...) never reach the caller's context.
    EXPECT_EQ(shared.mStringConstants, before.mStringConstants) << c.xml;
    EXPECT_EQ(shared.mDoubleConstants, before.mDoubleConstants) << c.xml;
    return result;
}

const std::map<std::string, std::string> kIdx{{"PARAM_IDX", "0"}};

const Case kCases[] = {
    {"<k/>", {}, " 4294967295 [] i0 t1"},
    {"<k param='Cutoff'/>", {}, "Cutoff 10 [] i0 t1"},
    {"<k param='ALIAS'/>", {{{"ALIAS", "Res"}}}, "Res 11 [] i0 t1"},
    // A run of names: the ids in order, the last one as name and id.
    {"<k multi-param='OscPARAM_IDX' param-idx-min='1' param-idx-max='3'/>", {kIdx}, "Osc3 23 [21,22,23] i0 t1"},
    {"<k multi-param='OscPARAM_IDX'/>", {kIdx, {{"PARAM_MIN", 2.9}, {"PARAM_MAX", 3.}}}, "Osc3 23 [22,23] i0 t1"},
    {"<k multi-param='OscPARAM_IDX' param-idx-min='1' param-idx-max='3'/>", {},
     "!PARAM_IDX need to be defined as string when using multi-param"},
    {"<k multi-param='OscPARAM_IDX' param-idx-max='3'/>", {kIdx},
     "!PARAM_MIN need to be defined as double when using multi-param"},
    {"<k multi-param='OscPARAM_IDX' param-idx-min='1'/>", {kIdx},
     "!PARAM_MAX need to be defined when using multi-param"},
    // The own "param" is resolved against the caller's context, not the run's private one.
    {"<k multi-param='OscPARAM_IDX' param-idx-min='1' param-idx-max='3' param='OscPARAM_IDX'/>",
     {{{"PARAM_IDX", "2"}}}, "Osc2 22 [21,22,23] i0 t1"},
    // "multiple_params" children: ids in order, the first one as the element's id.
    {"<k><multiple_params param='Res'/><multiple_params param='Cutoff'/></k>", {}, "Cutoff 11 [11,10] i0 t1"},
    {"<k><replace src='N' from='1' to='2'/><multiple_params param='OscN'/></k>", {{{"N", ""}}},
     "Osc2 21 [21,22] i0 t1"},
    {"<k param='Res'><multiple_params param='Osc1'/></k>", {}, "Res 11 [21] i0 t1"},
    {"<k><multiple_params param='Res'/><multiple_params/></k>", {}, "!No parameter attribute for node K"},
    // Names the context does not know.
    {"<k param='Nope'/>", {{}, {}, true}, "!Param id not found Nope"},
    {"<k param='42'/>", {}, "42 42 [] i0 t1"},
    {"<k param='42x'/>", {}, "42x 42 [] i0 t1"},
    {"<k param='foo'/>", {}, "foo 4294967295 [] i0 t1"},
    {"<k param='99999999999'/>", {}, "99999999999 4294967295 [] i0 t1"},
    // "internal" from the element only; "param-tooltip" from the element, else its style.
    {"<k param='Cutoff' internal='1'/>", {}, "Cutoff 10 [] i1 t1"},
    {"<k param='Cutoff' internal='0'/>", {}, "Cutoff 10 [] i0 t1"},
    {"<k param='Cutoff' predefined-style='s'/><style internal='1' param-tooltip='0'/>", {}, "Cutoff 10 [] i0 t0"},
    {"<k param='Cutoff' predefined-style='s' param-tooltip='2'/><style param-tooltip='0'/>", {},
     "Cutoff 10 [] i0 t1"},
    {"<k param='Cutoff' param-tooltip='no'/>", {}, "Cutoff 10 [] i0 t0"},
    {"<k param='Cutoff' predefined-style='z'/>", {}, "!Style z not existing"},
};
}  // namespace

TEST(ParameterAttributes, ResolvesEachRow)
{
    for (const Case& c : kCases)
    {
        std::vector<std::string> calls;
        EXPECT_EQ(Resolve(c, calls), c.expected) << c.xml;
    }
}

TEST(ParameterAttributes, ResolvesEachRowUnderCommaLocale)
{
    tavrin::test::ScopedCommaLocale comma;
    ASSERT_TRUE(comma.active());
    for (const Case& c : kCases)
    {
        std::vector<std::string> calls;
        EXPECT_EQ(Resolve(c, calls), c.expected) << c.xml;
    }
}

TEST(ParameterAttributes, ConverterGetsTitleSubstitutedNameAndInternalFlag)
{
    std::vector<std::string> calls;
    Resolve({"<k param='OscN' internal='3'/>", {{{"N", "2"}}}, "OscN"}, calls);
    EXPECT_EQ(calls, std::vector<std::string>{"K:Osc2:1"});
}
