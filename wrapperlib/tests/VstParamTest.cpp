/*
 * Builds VstParam objects and compares what they tell the host, how they convert and print values,
 * and what they store. The item list given to Param decides the kind: with items the parameter is
 * discrete and its plain value is an item index, with an empty list it is continuous and its plain
 * value comes from the mapping. Conversions are tried in both directions, numbers first and texts
 * after. The last two tests go through SetValue, where the source of a change decides whether the
 * value is limited to 0..1 before it is stored and passed to listeners.
 */
#include "Params/VstParam.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

using namespace Velmara::WrapperLib;
namespace Vst = Steinberg::Vst;

namespace
{
// Copies up to the first zero unit, so the array must be terminated; the part after the zero does
// not take part in comparisons.
std::u16string Text(Vst::String128 const text)
{
    return std::u16string(reinterpret_cast<char16_t const*>(text));
}

// VstParam is reference counted by the SDK; tests keep it on the heap and release it.
struct Param
{
    // The fixed arguments (id 5, "Hz", default 0.25, flags 1, unit 3) are the numbers
    // DescribesItselfToTheHost expects back. The second argument is true just when there are
    // items.
    explicit Param(std::vector<std::string> items, Velmara::MappingTools::Mapping const& mapping = {},
                   std::string const& name = "Cutoff")
        : mParam(new VstParam(5, !items.empty(), name, "Hz", 0.25f, 1, items, 3, mapping))
    {
    }
    ~Param() { mParam->release(); }
    VstParam* operator->() { return mParam; }
    VstParam* mParam;
};

// A text given to fromString, whether it is read, and the normalised value it then gives.
struct TextRow
{
    char16_t const* text;
    bool ok;
    // Compared only when ok is true; rows that must be refused hold a filler 0.
    double normalized;
};

void ExpectFromString(Param& param, std::initializer_list<TextRow> rows, double tolerance)
{
    for (TextRow const& row : rows)
    {
        // Lies outside 0..1, so a call that returns true without writing a result fails the
        // comparison below.
        double normalized = -9.0;
        EXPECT_EQ(param->fromString(reinterpret_cast<Vst::TChar const*>(row.text), normalized), row.ok)
            << std::string(row.text, row.text + std::char_traits<char16_t>::length(row.text));
        if (row.ok)
        {
            EXPECT_NEAR(normalized, row.normalized, tolerance);
        }
    }
}

TEST(VstParam, DescribesItselfToTheHost)
{
    Param param({"A", "B", "C"});
    Vst::ParameterInfo const& info = param->getInfo();
    EXPECT_EQ(info.id, 5u);
    EXPECT_EQ(Text(info.title), u"Cutoff");
    EXPECT_EQ(Text(info.shortTitle), u"Cutoff");
    EXPECT_EQ(Text(info.units), u"Hz");
    // Steps are counted between items: three items give two steps.
    EXPECT_EQ(info.stepCount, 2);
    EXPECT_DOUBLE_EQ(info.defaultNormalizedValue, 0.25);
    EXPECT_EQ(info.flags, 1);
    EXPECT_EQ(info.unitId, 3);
    EXPECT_FLOAT_EQ(param->GetParamValue().GetFloat(), 0.25f);

    Param continuous({});
    EXPECT_EQ(continuous->getInfo().stepCount, 0);

    Param longName({}, {}, std::string(300, 'x'));
    // A String128 has 128 units and the last is the terminating zero, so 300 characters are cut to
    // 127.
    EXPECT_EQ(Text(longName->getInfo().title).size(), 127u);
    EXPECT_EQ(Text(longName->getInfo().shortTitle).size(), 127u);
}

TEST(VstParam, DiscreteConversions)
{
    Param param({"A", "B", "C"});
    // Inputs outside 0..1 end at the first or last item: -0.3 gives 0 and 1.7 gives 2. 0.34, just
    // above a third, already gives item 1.
    std::pair<double, double> const plain[] = {{0.0, 0}, {0.5, 1}, {1.0, 2}, {0.34, 1}, {-0.3, 0}, {1.7, 2}};
    for (auto const& [normalized, expected] : plain)
        EXPECT_EQ(param->toPlain(normalized), expected) << normalized;
    EXPECT_EQ(param->toNormalized(1), 0.5);
    // The fraction is dropped before dividing by the last index: 2.9 becomes 2, and 2 / 2 is 1.0.
    // An index of 4 gives 4 / 2 = 2.0.
    EXPECT_EQ(param->toNormalized(2.9), 1.0);
    EXPECT_EQ(param->toNormalized(4), 2.0) << "not limited";

    Param one({"Only"});
    // With a single item the last index is 0, so there is nothing to divide by and any plain value
    // has to give 0.0.
    for (double p : {0.0, 1.0, 5.0})
        EXPECT_EQ(one->toNormalized(p), 0.0);
}

TEST(VstParam, DiscreteTexts)
{
    Param param({"A", "B", "C"});
    Vst::String128 text;
    param->toString(0.5, text);
    EXPECT_EQ(Text(text), u"B");
    param->toString(1.0, text);
    EXPECT_EQ(Text(text), u"C");

    // An item is found by its exact name, case included, or by its index: "1" is item 1 of 0..2,
    // so 0.5. "7" and "-1" are outside that range.
    ExpectFromString(param,
                     {{u"C", true, 1.0}, {u"A", true, 0.0}, {u"1", true, 0.5}, {u"7", false, 0}, {u"", false, 0},
                      {u"c", false, 0}, {u"-1", false, 0}},
                     0.0);
    double normalized = 0;
    EXPECT_FALSE(param->fromString(nullptr, normalized));
    param->toString(0.5, nullptr); // nothing happens
}

TEST(VstParam, ItemTextsBeyondSevenBitsRoundTrip)
{
    // The literal is split after \xA9 because a hex escape would otherwise take the following "ca"
    // as further digits.
    Param param({"Saw", "D\xC3\xA9" "cal\xC3\xA9"}); // "Décalé" in UTF-8
    Vst::String128 text;
    param->toString(1.0, text);
    EXPECT_EQ(Text(text), u"D\u00E9cal\u00E9");
    double normalized = 0;
    ASSERT_TRUE(param->fromString(text, normalized));
    EXPECT_EQ(normalized, 1.0);
}

TEST(VstParam, ContinuousConversionsAndTexts)
{
    Param param({}, Velmara::MappingTools::Mapping(20.0f, 20000.0f, "linear", -1));
    // Halfway along the range is 20 + 0.5 * 19980 = 10010.
    EXPECT_DOUBLE_EQ(param->toPlain(0.5), 10010.0);
    EXPECT_DOUBLE_EQ(param->toPlain(1.5), 20000.0);
    // Unlike the discrete case, toNormalized limits its result here.
    EXPECT_DOUBLE_EQ(param->toNormalized(30000.0), 1.0);
    EXPECT_DOUBLE_EQ(param->toNormalized(20.0), 0.0);

    Vst::String128 text;
    param->toString(0.5, text);
    EXPECT_EQ(Text(text), u"10010.0000");
    param->toString(0.0, text);
    EXPECT_EQ(Text(text), u"20.0000");

    // Leading spaces, a plus sign and a trailing unit are accepted, and 1e9 is limited to the top
    // of the range. Texts that give no finite number are refused.
    ExpectFromString(param,
                     {{u"10010", true, 0.5}, {u"  20 Hz", true, 0.0}, {u"+20000", true, 1.0}, {u"1e9", true, 1.0},
                      {u"abc", false, 0}, {u"", false, 0}, {u"nan", false, 0}, {u"-inf", false, 0}},
                     1e-6);
}

TEST(VstParam, HostAndStateValuesAreStoredAsTheyAre)
{
    struct Row
    {
        ControllerId source;
        double stored;
    };
    // Only the host and state sources keep 1.5; the other sources listed are limited to 1.0.
    Row const rows[] = {{kControllerIdHost, 1.5},   {kControllerIdState, 1.5}, {kControllerIdInternal, 1.0},
                        {kControllerIdPreset, 1.0}, {kControllerIdMidi, 1.0},  {kControllerIdFirstGui, 1.0}};
    for (Row const& row : rows)
    {
        Param param({});
        param->SetValue(ParamValue(1.5f), row.source);
        EXPECT_DOUBLE_EQ(param->getNormalized(), row.stored) << row.source;
        EXPECT_FLOAT_EQ(param->GetParamValue().GetFloat(), static_cast<float>(row.stored));
    }
}

TEST(VstParam, ListenersSeeTheStoredValue)
{
    struct Seen : IParamListener
    {
        // Neither -1 nor 99 is an expected result, so a notification that does not arrive is
        // noticed.
        float mValue = -1.0f;
        ControllerId mSource = 99;
        void ParamChangedNotification(uint32_t, ParamValue const& value, ControllerId source) override
        {
            mValue = value.GetFloat();
            mSource = source;
        }
    } seen;
    Param param({});
    param->AddListener(&seen);
    param->SetValue(ParamValue(-0.5f), kControllerIdPreset);
    EXPECT_EQ(seen.mValue, 0.0f) << "limited before the listeners hear of it";
    EXPECT_EQ(seen.mSource, kControllerIdPreset);
    param->RemoveListener(&seen);
}
}  // namespace
