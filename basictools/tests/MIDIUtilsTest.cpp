/*
 * Checks how a MIDI message is packed into a 32-bit word, how notes and channels turn into
 * normalized floats and back, and how the math tables are filled and interpolated. The tests share
 * no state: they feed literals or whole index ranges and compare with literals or with a formula
 * recomputed in double precision. Recomputed formulas are compared within a tolerance, because the
 * library works in float.
 */
#include "MIDIUtils.h"
#include "MathTables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Velmara;

TEST(MIDIWord, SplitsAndTestsPackedWords)
{
    // The status sits in the lowest byte, then the note, then the velocity: 0x7F3C93 is status
    // 0x93, channel 3 (its low nibble), note 0x3C = 60, velocity 0x7F = 127. The last row shows
    // that the top byte 0x10 is ignored. Statuses 0x8n and 0x9n count as notes, but a note-on also
    // needs a velocity above zero.
    struct Case
    {
        uint32_t word;
        uint8_t status, channel, note, velocity;
        bool isNote, isNoteOn;
    } cases[] = {
        {0x7F3C93, 0x93, 3, 60, 127, true, true},
        {0x003C90, 0x90, 0, 60, 0, true, false},  // note-on with velocity 0
        {0x403C8F, 0x8F, 15, 60, 64, true, false},
        {0x7F07B0, 0xB0, 0, 7, 127, false, false},
        {0x102030A1, 0xA1, 1, 0x30, 0x20, false, false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(MIDIUtils::status(c.word), c.status) << std::hex << c.word;
        EXPECT_EQ(MIDIUtils::channel(c.word), c.channel) << std::hex << c.word;
        EXPECT_EQ(MIDIUtils::note(c.word), c.note) << std::hex << c.word;
        EXPECT_EQ(MIDIUtils::velocity(c.word), c.velocity) << std::hex << c.word;
        EXPECT_EQ(MIDIUtils::isNote(c.word), c.isNote) << std::hex << c.word;
        EXPECT_EQ(MIDIUtils::isNoteOn(c.word), c.isNoteOn) << std::hex << c.word;
    }
}

TEST(MIDIWord, MakesNotesAndTurnsThemOff)
{
    // Out-of-range arguments are masked, not clamped: channel 17 keeps its low four bits and
    // becomes 1, and velocity 200 (0xC8) keeps seven bits and becomes 0x48.
    const uint32_t on = MIDIUtils::make_note(60, 17, 200, true);
    EXPECT_EQ(on, 0x483C91u);
    EXPECT_EQ(MIDIUtils::make_note(200, 2, 100, false), 0x644882u);
    EXPECT_EQ(MIDIUtils::TurnNoteOff(on), 0x483C81u);
    // Besides turning 0x9F into 0x8F, this clears the top byte and bit 7 of both data bytes. The
    // velocity is otherwise kept, as 0x48 is above.
    EXPECT_EQ(MIDIUtils::TurnNoteOff(0xFFFFFF9Fu), 0x7F7F8Fu);
}

TEST(MIDINote, FrequenciesFollowEqualTemperament)
{
    EXPECT_EQ(MIDIUtils::note_to_freq(69), 440.f);
    EXPECT_EQ(MIDIUtils::note_to_freq(81), 880.f);
    EXPECT_NEAR(MIDIUtils::note_to_freq(0), 8.1758f, 1e-4f);
    EXPECT_NEAR(MIDIUtils::note_to_freq(127), 12543.85f, 1e-2f);
    // The tolerance is relative, one millionth of the expected frequency, since the values span
    // from about 8 Hz to 12.5 kHz.
    for (int n = 0; n < 128; ++n)
        EXPECT_NEAR(MIDIUtils::note_to_freq(n), 440. * std::pow(2., (n - 69) / 12.), 440. * std::pow(2., (n - 69) / 12.) * 1e-6)
            << n;
    EXPECT_EQ(MIDIUtils::note_to_freq(128), 0.f);
    EXPECT_EQ(MIDIUtils::note_to_freq(-1), 0.f);
}

TEST(MIDINote, NormalizesAndClampsBack)
{
    // The value is scaled by 127 and rounded, so 0.5 gives 63.5 and then 64. The rows at 1.004
    // (127.508) and -0.004 (-0.508) would round just outside 0..127 without the clamp. The huge
    // values and NaN must be handled before the conversion to an integer, which is undefined for
    // them.
    struct Case
    {
        float normalized;
        uint8_t note;
    } cases[] = {
        {0.f, 0},        {63.f / 127.f, 63}, {0.5f, 64},   {64.f / 127.f, 64}, {1.f, 127},
        {2.f, 127},      {1.004f, 127},      {-0.004f, 0}, {-1.f, 0},          {1e30f, 127},
        {-1e30f, 0},     {std::numeric_limits<float>::quiet_NaN(), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MIDIUtils::DenormalizeMIDINote(c.normalized), c.note) << c.normalized;
    EXPECT_EQ(MIDIUtils::NormalizeMIDINote(127), 1.f);
    EXPECT_EQ(MIDIUtils::NormalizeMIDINote(0), 0.f);
    for (int n = 0; n < 128; ++n)
        EXPECT_EQ(MIDIUtils::DenormalizeMIDINote(MIDIUtils::NormalizeMIDINote(static_cast<uint8_t>(n))), n);
}

TEST(MIDIChannelSelector, NormalizesAndClampsBack)
{
    // The selector has 17 values, 0 to 16, and is divided by 16, so 1 becomes 0.0625.
    EXPECT_EQ(MIDIUtils::NormalizeMIDIChannelSelector(1), 0.0625f);
    EXPECT_EQ(MIDIUtils::NormalizeMIDIChannelSelector(16), 1.f);
    for (int c = 0; c <= 16; ++c)
        EXPECT_EQ(MIDIUtils::DenormalizeMIDIChannelSelector(MIDIUtils::NormalizeMIDIChannelSelector(static_cast<uint8_t>(c))), c);
    EXPECT_EQ(MIDIUtils::DenormalizeMIDIChannelSelector(0.03125f), 1);  // 0.5 rounds up
    EXPECT_EQ(MIDIUtils::DenormalizeMIDIChannelSelector(2.f), 16);
    EXPECT_EQ(MIDIUtils::DenormalizeMIDIChannelSelector(-0.1f), 0);
}

TEST(MathTables, HoldTheirFunctions)
{
    EXPECT_FLOAT_EQ(math::gTablePuissanceRacineDouxiemeDeux[0], 0.000977f);
    EXPECT_FLOAT_EQ(math::gTablePuissanceRacineDouxiemeDeux[120], 1.f);
    EXPECT_NEAR(math::gTablePuissanceRacineDouxiemeDeux[312], 65534.88f, 0.01f);
    // Semitone k is stored at index k + 120. The entries are rounded decimals, hence the loose
    // relative bound: entry 0 holds 0.000977 for 2^-10 = 0.00097656, about 4.5e-4 too high.
    for (int k = -120; k <= 192; ++k)
        EXPECT_NEAR(math::gTablePuissanceRacineDouxiemeDeux[k + 120] / std::pow(2., k / 12.), 1., 5e-4) << k;
    for (int k = -192; k <= 192; ++k)
        EXPECT_FLOAT_EQ(math::SemitoneToFreqFactor::sTable[k + 192], static_cast<float>(std::pow(2., k / 12.))) << k;
    EXPECT_EQ(math::sTableInvExp[0], 1.f);
    EXPECT_EQ(math::sTableInvExp[31], 0.f);
    EXPECT_FLOAT_EQ(math::sTableInvExp[1], 0.82851636f);
    for (int i = 0; i < 32; ++i)
        EXPECT_FLOAT_EQ(math::sTableInvExp[i],
                        static_cast<float>((std::exp(0.1875 * (31 - i)) - 1.) / (std::exp(0.1875 * 31) - 1.)))
            << i;
}

TEST(MathTables, SemitoneFactorsInterpolateAndClamp)
{
    const float* g = math::gTablePuissanceRacineDouxiemeDeux;
    EXPECT_EQ(math::SemitoneToFreqFactor(12.f), g[132]);
    // Semitone -0.5 falls at position 119.5, halfway between two neighbours. Inputs outside
    // -120..192 take the end entries, and NaN takes the first.
    EXPECT_FLOAT_EQ(math::SemitoneToFreqFactor(-0.5f), 0.5f * (g[119] + g[120]));
    EXPECT_EQ(math::SemitoneToFreqFactor(192.f), g[312]);
    EXPECT_EQ(math::SemitoneToFreqFactor(500.f), g[312]);
    EXPECT_EQ(math::SemitoneToFreqFactor(-120.f), g[0]);
    EXPECT_EQ(math::SemitoneToFreqFactor(-121.f), g[0]);
    EXPECT_EQ(math::SemitoneToFreqFactor(std::nanf("")), g[0]);

    const float* t = math::SemitoneToFreqFactor::sTable;
    EXPECT_EQ(math::SemitoneToFreqFactor::SemitoneToFreqFactor192(192.f), 65536.f);
    EXPECT_EQ(math::SemitoneToFreqFactor::SemitoneToFreqFactor192(1000.f), 65536.f);
    // Below -192 the result is compared with a literal of its own, while exactly -192 must give
    // the first table entry.
    EXPECT_EQ(math::SemitoneToFreqFactor::SemitoneToFreqFactor192(-193.f), 1.52588e-5f);
    EXPECT_EQ(math::SemitoneToFreqFactor::SemitoneToFreqFactor192(-192.f), t[0]);
    EXPECT_EQ(math::SemitoneToFreqFactor::SemitoneToFreqFactor192(0.f), 1.f);
    EXPECT_FLOAT_EQ(math::SemitoneToFreqFactor::SemitoneToFreqFactor192(191.5f), 0.5f * (t[383] + t[384]));
    // Position -12.25 + 192 = 179.75 weighs entry 180 by 0.75 and entry 179 by 0.25.
    EXPECT_FLOAT_EQ(math::SemitoneToFreqFactor::SemitoneToFreqFactor192(-12.25f), 0.75f * t[180] + 0.25f * t[179]);
}

TEST(MathTables, InterpolatesNormalisedPositions)
{
    const float table[3] = {1.f, 3.f, 7.f};
    struct Case
    {
        float x, y;
    } cases[] = {{-1.f, 1.f}, {0.f, 1.f}, {0.25f, 2.f}, {0.5f, 3.f}, {0.75f, 5.f}, {1.f, 7.f}, {2.f, 7.f}};
    // Three entries make two segments: x = 0.75 is position 1.5, halfway from 3 to 7, which gives
    // 5.
    for (const Case& c : cases)
    {
        EXPECT_FLOAT_EQ(math::interpolTable(c.x, table, 3), c.y) << c.x;
        // Outside 0..1 the forward result is clamped to 1 or 7, whose inverse is 0 or 1 and not
        // the original x.
        if (c.x >= 0.f && c.x <= 1.f)
        {
            EXPECT_FLOAT_EQ(math::extrapolIncreasingTable(c.y, table, 3), c.x) << c.y;
        }
    }
    EXPECT_EQ(math::extrapolIncreasingTable(0.f, table, 3), 0.f);
    EXPECT_EQ(math::extrapolIncreasingTable(9.f, table, 3), 1.f);
    const float single[1] = {4.f};
    EXPECT_EQ(math::interpolTable(0.5f, single, 1), 4.f);
    EXPECT_EQ(math::interpolTable(std::nanf(""), table, 3), 1.f);
}

TEST(MathTables, InvExpInterpolatesOverThirtyOneSteps)
{
    const float* e = math::sTableInvExp;
    EXPECT_EQ(math::LinInterpolateInvExp(0.f), 1.f);
    // The argument is a table position from 0 to 31, not a normalized value; beyond either end the
    // end entry is returned.
    EXPECT_FLOAT_EQ(math::LinInterpolateInvExp(1.5f), 0.5f * (e[1] + e[2]));
    EXPECT_EQ(math::LinInterpolateInvExp(31.f), 0.f);
    EXPECT_EQ(math::LinInterpolateInvExp(40.f), 0.f);
    EXPECT_EQ(math::LinInterpolateInvExp(-3.f), 1.f);
}
