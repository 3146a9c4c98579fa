#pragma once
// Table-based approximations of pitch factors and curves.

#include <cstddef>

namespace Velmara
{
namespace math
{
// Entry k + 120 holds 2^(k/12) for k = -120..192 (six decimals).
extern const float gTablePuissanceRacineDouxiemeDeux[313];
// Entry i holds (e^(0.1875 (31 - i)) - 1) / (e^(0.1875 * 31) - 1): 1 down to 0.
extern const float sTableInvExp[32];

// 2^(s/12) over -120..192 semitones, interpolated in gTablePuissanceRacineDouxiemeDeux;
// outside that range the nearest end entry.
float SemitoneToFreqFactor(float semitones);

// 2^(s/12) over -192..192 semitones.
class SemitoneToFreqFactor
{
public:
    // Entry k + 192 holds 2^(k/12) for k = -192..192.
    static const float sTable[385];
    // Below -192: 2^-16; 192 and above: 65536; else interpolated in sTable.
    static float SemitoneToFreqFactor192(float semitones);
};

// Reads an n-entry table at a normalised position 0..1 (clamped), interpolating linearly.
float interpolTable(float x, const float* table, std::size_t n);
// Inverse of interpolTable for an increasing table: the normalised position of x.
float extrapolIncreasingTable(float x, const float* table, std::size_t n);
// sTableInvExp read at position x in 0..31 (clamped), interpolating linearly.
float LinInterpolateInvExp(float x);
}  // namespace math
}  // namespace Velmara
