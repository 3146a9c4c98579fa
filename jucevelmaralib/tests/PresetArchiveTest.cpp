#include "Preset/PresetArchive.h"

#include "Exception.h"
#include "PresetTestSupport.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>

using namespace Velmara::JuceVelmaraLib;
using tavrin::test::MakePreset;

namespace
{
// Every field set: flags, both maps (a key with a space, an empty value), two children
// (one with an empty bank).
PresetData FullPreset()
{
    PresetData preset = MakePreset("Warm Pad", "Bank A", "Keys", true);
    preset.mExtra1 = 7;
    preset.mExtra2 = 255;
    preset.mExtra3 = 1;
    preset.mMode = PresetData::kModeMultiLinked;
    preset.mExtraFlag = true;
    preset.mChildren = {{"Sub 1", "Bank A", "Bass", false}, {"Lead", "", "Unknown", true}};
    preset.mVstValues = {{"Cutoff", 0.3f}, {"Attack", 0.5f}, {"Tiny", 0.00001f}};
    preset.mInternalValues = {{"Mode name", "two words"}, {"Empty", ""}, {"Note", "x"}};
    return preset;
}

// Written token by token from the archive layout.
const std::string kFullPresetText =
    "22 serialization::archive 10"
    " 0 0"                                                     // preset record
    " 7 255 1"                                                 // extra bytes
    " 1"                                                       // mode
    " 1"                                                       // extra flag
    " 0 0"                                                     // id record
    " 8 Warm Pad 6 Bank A 4 Keys 1"                            // id
    " 0 0 2 0"                                                 // children: record, count, item version
    " 5 Sub 1 6 Bank A 4 Bass 0"                               //
    " 4 Lead 0  7 Unknown 1"                                   // empty bank: "0" then two spaces
    " 0 0 3 0"                                                 // host values: record, count, item version
    " 0 0 6 Attack 0.5 6 Cutoff 0.300000012 4 Tiny 9.99999975e-06"  // entry record once, then entries
    " 0 0 3 0"                                                 // internal values
    " 0 0 5 Empty 0  9 Mode name 9 two words 4 Note 1 x"       //
    "\n";

PresetData Read(const std::string& text)
{
    std::istringstream in(text);
    PresetData preset;
    preset << in;
    return preset;
}

std::string Write(const PresetData& preset)
{
    std::ostringstream out;
    out << preset;
    return out.str();
}

// A stream buffer that cannot seek, like a host stream.
class UnseekableBuf : public std::streambuf
{
public:
    explicit UnseekableBuf(std::string text) : mText(std::move(text))
    {
        setg(mText.data(), mText.data(), mText.data() + mText.size());
    }

private:
    std::string mText;
};
}  // namespace

TEST(PresetArchive, FullPresetWritesExactTokens)
{
    EXPECT_EQ(Write(FullPreset()), kFullPresetText);
}

TEST(PresetArchive, FullPresetReadsBackEqual)
{
    EXPECT_EQ(Read(kFullPresetText), FullPreset());
    EXPECT_EQ(Read(Write(FullPreset())), FullPreset());
}

TEST(PresetArchive, NewPresetIsHeaderNineZerosIdThirteenZeros)
{
    const std::string expected = "22 serialization::archive 10 0 0 0 0 0 0 0 0 0 4 Init 4 Bank 7 Unknown"
                                 " 0 0 0 0 0 0 0 0 0 0 0 0 0\n";
    EXPECT_EQ(Write(MakePreset("Init", "Bank")), expected);
    EXPECT_EQ(Read(expected), MakePreset("Init", "Bank"));
}

TEST(PresetArchive, EmptyStringsEverywhereRoundTrip)
{
    PresetData preset = MakePreset("", "", "");
    preset.mVstValues[""] = 0;
    preset.mInternalValues[""] = "";
    preset.mChildren = {{"", "", "", false}};
    const std::string text = Write(preset);
    EXPECT_NE(text.find(" 0  0  0  0 "), std::string::npos) << text;
    EXPECT_EQ(Read(text), preset);
}

TEST(PresetArchive, FloatsReadBackExactly)
{
    PresetData preset = MakePreset("F", "B");
    const float values[] = {0.124053404f, FLT_MAX, -FLT_MAX, FLT_MIN, FLT_TRUE_MIN, -0.0f, 1e8f, 123456789.f,
                            INFINITY, -INFINITY, 0.1f, 1.0f / 3};
    for (std::size_t i = 0; i < std::size(values); ++i)
        preset.mVstValues["v" + std::to_string(100 + i)] = values[i];
    EXPECT_EQ(Read(Write(preset)), preset);

    // A sweep over [2^-8, 2]: every float text reads back as the same float.
    std::size_t drifted = 0;
    for (uint32_t bits = 0x3b800000; bits < 0x40000000; bits += 1021)
    {
        float value;
        std::memcpy(&value, &bits, sizeof value);
        PresetData p;
        p.mVstValues["x"] = value;
        drifted += Read(Write(p)).mVstValues["x"] != value;
    }
    EXPECT_EQ(drifted, 0u);
}

TEST(PresetArchive, ReadsOlderArchivesAndClassVersionsAboveZero)
{
    // Library version 9, class versions 3 and 1, floats written at 8 digits.
    const std::string text = "22 serialization::archive 9 0 3 0 0 0 0 0 0 1 1 P 1 B 1 T 0"
                             " 0 0 0 0 0 0 1 0 0 0 1 c 0.30000001 0 0 0 0\n";
    PresetData expected = MakePreset("P", "B", "T");
    expected.mVstValues["c"] = 0.3f;
    EXPECT_EQ(Read(text), expected);
}

TEST(PresetArchive, RepeatedKeyKeepsFirstValue)
{
    const std::string text = "22 serialization::archive 10 0 0 0 0 0 0 0 0 0 1 P 1 B 1 T 0 0 0 0 0"
                             " 0 0 2 0 0 0 1 k 0.25 1 k 0.75"
                             " 0 0 2 0 0 0 1 s 5 first 1 s 6 second\n";
    const PresetData preset = Read(text);
    EXPECT_EQ(preset.mVstValues.at("k"), 0.25f);
    EXPECT_EQ(preset.mInternalValues.at("s"), "first");
    EXPECT_EQ(preset.mVstValues.size(), 1u);
}

TEST(PresetArchive, ReadReplacesEveryField)
{
    PresetData preset = FullPreset();
    std::istringstream in(Write(MakePreset("Init", "Bank")));
    preset << in;
    EXPECT_EQ(preset, MakePreset("Init", "Bank"));
}

TEST(PresetArchive, MalformedArchivesAreRefused)
{
    const std::string valid = Write(MakePreset("P", "B"));
    const std::string header = "22 serialization::archive 10 0 0 0 0 0 0 0 0 0 1 P 1 B 1 T 0";
    const struct
    {
        const char* what;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"library version 11", "22 serialization::archive 11" + valid.substr(28)},
        {"wrong signature", "22 serialization:archive_ 10" + valid.substr(28)},
        {"signature length", "21 serialization::archive 10" + valid.substr(28)},
        {"bool 2", "22 serialization::archive 10 0 0 0 0 0 0 2 0 0 1 P 1 B 1 T 0 0 0 0 0 0 0 0 0 0 0 0 0\n"},
        {"byte 256", "22 serialization::archive 10 0 0 256 0 0 0 0 0 0 1 P 1 B 1 T 0 0 0 0 0 0 0 0 0 0 0 0 0\n"},
        {"mode not a number", "22 serialization::archive 10 0 0 0 0 0 x 0 0 0 1 P 1 B 1 T 0 0 0 0 0 0 0 0 0 0 0 0 0\n"},
        {"mode above 32 bits", "22 serialization::archive 10 0 0 0 0 0 4294967296 0 0 0 1 P 1 B 1 T 0 0 0 0 0 0 0 0 0 0 0 0 0\n"},
        {"float with junk", header + " 0 0 0 0 0 0 1 0 0 0 1 k 0.5x 0 0 0 0\n"},
        {"string past the end", header.substr(0, header.size() - 9) + " 100 B 1 T 0\n"},
        {"4 GiB string", header.substr(0, header.size() - 9) + " 4294967296 B"},
        {"huge child count", header + " 0 0 18446744073709551615 0\n"},
        {"child count past the end", header + " 0 0 3 0 1 a 1 b 1 c 0\n"},
        {"huge map count", header + " 0 0 0 0 0 0 4000000000 0\n"},
        {"token too long", header + " 0 0 " + std::string(100, '0') + " 0\n"},
    };
    for (const auto& c : cases)
        EXPECT_THROW(Read(c.text), CException) << c.what;
}

TEST(PresetArchive, EveryTruncationIsRefused)
{
    const std::string text = Write(FullPreset());
    // Without the final line feed the archive is still whole.
    EXPECT_EQ(Read(text.substr(0, text.size() - 1)), FullPreset());
    for (std::size_t length = 0; length + 1 < text.size(); ++length)
        EXPECT_THROW(Read(text.substr(0, length)), CException) << length;
}

TEST(PresetArchive, UnseekableStreamIsBoundedToo)
{
    // A string length above the archive bound is refused before anything is read or reserved.
    const std::string header = "22 serialization::archive 10 0 0 0 0 0 0 0 0 0 " +
                               std::to_string(kMaxArchiveBytes + 1) + " P";
    UnseekableBuf buf(header);
    PresetData preset;
    EXPECT_THROW(ReadPresetArchive(buf, preset), CException);

    UnseekableBuf whole(Write(FullPreset()));
    ReadPresetArchive(whole, preset);
    EXPECT_EQ(preset, FullPreset());
}

TEST(PresetArchive, ReadStartsAtTheStreamPosition)
{
    std::istringstream in("leading bytes|" + Write(FullPreset()));
    in.ignore(14);
    PresetData preset;
    preset << in;
    EXPECT_EQ(preset, FullPreset());
}

TEST(PresetArchive, FailedStreamIsRefused)
{
    std::istringstream in(Write(FullPreset()));
    in.setstate(std::ios::failbit);
    PresetData preset;
    EXPECT_THROW(preset << in, CException);
}

TEST(ManagerArchive, WritesRecordTokensOncePerArchive)
{
    PresetArchiveState current{MakePreset("A", "B", "T"), true};
    current.mData.mVstValues["x"] = 1;
    PresetArchiveState first{MakePreset("P1", "B", "T"), false};
    first.mData.mInternalValues["k"] = "v";
    PresetArchiveState second{MakePreset("P2", ""), true};
    second.mData.mVstValues["y"] = 0.5f;
    second.mData.mInternalValues["k"] = "w";

    const std::string expected =
        "22 serialization::archive 10"
        " 0 0"                             // manager record
        " 0 0"                             // state record
        " 0 0 0 0 0 0 0"                   // preset record, extras, mode, flag
        " 0 0 1 A 1 B 1 T 0"               // id record, id
        " 0 0 0 0"                         // children
        " 0 0 1 0 0 0 1 x 1"               // host values with their entry record
        " 0 0 0 0"                         // internal values
        " 1"                               // modified
        " 0 0 2 0"                         // part states: record, count, item version
        " 0 0 0 0 0 2 P1 1 B 1 T 0 0 0 0 0 1 0 0 0 1 k 1 v 0"  // internal entry record first seen here
        " 0 0 0 0 0 2 P2 0  7 Unknown 0 0 0 1 0 1 y 0.5 1 0 1 k 1 w 1"
        "\n";
    std::ostringstream out;
    WriteManagerArchive(out, current, {first, second});
    EXPECT_EQ(out.str(), expected);

    std::istringstream in(expected);
    PresetArchiveState readCurrent;
    std::vector<PresetArchiveState> readParts{first};
    ReadManagerArchive(*in.rdbuf(), readCurrent, readParts);
    EXPECT_EQ(readCurrent, current);
    ASSERT_EQ(readParts.size(), 2u);
    EXPECT_EQ(readParts[0], first);
    EXPECT_EQ(readParts[1], second);
}

TEST(ManagerArchive, RefusesVersion11AndTruncation)
{
    std::ostringstream out;
    WriteManagerArchive(out, {FullPreset(), true}, {{FullPreset(), false}});
    const std::string text = out.str();
    PresetArchiveState current;
    std::vector<PresetArchiveState> parts;
    std::istringstream v11("22 serialization::archive 11" + text.substr(28));
    EXPECT_THROW(ReadManagerArchive(*v11.rdbuf(), current, parts), CException);
    std::istringstream cut(text.substr(0, text.size() / 2));
    EXPECT_THROW(ReadManagerArchive(*cut.rdbuf(), current, parts), CException);
}
