/*
 * Converts between MIDI values and plain numbers: a note number to its frequency by table look-up,
 * note fields to one packed word, and notes or channel selectors to floats from 0 to 1 and back.
 * The functions keep no state and share only the constant frequency table. Both conversions back
 * from a float go through one rounding helper, so input beyond the range ends at the nearest
 * limit.
 */
#include "MIDIUtils.h"

#include <cmath>

namespace Velmara
{
namespace MIDIUtils
{
// 440 * 2^((n - 69) / 12)
const float kMidiNoteFrequencies[128] = {
    8.17579937f, 8.66195679f, 9.17702389f, 9.72271824f, 10.3008614f, 10.9133825f,
    11.5623255f, 12.2498569f, 12.9782715f, 13.75f, 14.5676174f, 15.4338531f,
    16.3515987f, 17.3239136f, 18.3540478f, 19.4454365f, 20.6017227f, 21.8267651f,
    23.124651f, 24.4997139f, 25.956543f, 27.5f, 29.1352348f, 30.8677063f,
    32.7031975f, 34.6478271f, 36.7080956f, 38.890873f, 41.2034454f, 43.6535301f,
    46.2493019f, 48.9994278f, 51.9130859f, 55.f, 58.2704697f, 61.7354126f,
    65.406395f, 69.2956543f, 73.4161911f, 77.7817459f, 82.4068909f, 87.3070602f,
    92.4986038f, 97.9988556f, 103.826172f, 110.f, 116.540939f, 123.470825f,
    130.81279f, 138.591309f, 146.832382f, 155.563492f, 164.813782f, 174.61412f,
    184.997208f, 195.997711f, 207.652344f, 220.f, 233.081879f, 246.94165f,
    261.62558f, 277.182617f, 293.664764f, 311.126984f, 329.627563f, 349.228241f,
    369.994415f, 391.995422f, 415.304688f, 440.f, 466.163757f, 493.883301f,
    523.25116f, 554.365234f, 587.329529f, 622.253967f, 659.255127f, 698.456482f,
    739.988831f, 783.990845f, 830.609375f, 880.f, 932.327515f, 987.766602f,
    1046.50232f, 1108.73047f, 1174.65906f, 1244.50793f, 1318.51025f, 1396.91296f,
    1479.97766f, 1567.98169f, 1661.21875f, 1760.f, 1864.65503f, 1975.5332f,
    2093.00464f, 2217.46094f, 2349.31812f, 2489.01587f, 2637.02051f, 2793.82593f,
    2959.95532f, 3135.96338f, 3322.4375f, 3520.f, 3729.31006f, 3951.06641f,
    4186.00928f, 4434.92188f, 4698.63623f, 4978.03174f, 5274.04102f, 5587.65186f,
    5919.91064f, 6271.92676f, 6644.875f, 7040.f, 7458.62012f, 7902.13281f,
    8372.01855f, 8869.84375f, 9397.27246f, 9956.06348f, 10548.082f, 11175.3037f,
    11839.8213f, 12543.8535f,
};

namespace
{
// Rounded (halves away from zero) and clamped to 0..top; NaN gives 0.
uint8_t RoundClamped(float value, float top)
{
    const float rounded = std::round(value);
    // The negated test also catches NaN, which fails every ordered comparison. Converting NaN or a
    // negative number such as -3 to uint8_t would be undefined.
    if (!(rounded > 0.f))
        return 0;
    return static_cast<uint8_t>(rounded < top ? rounded : top);
}
}  // namespace

float note_to_freq(int note) { return note >= 0 && note < 128 ? kMidiNoteFrequencies[note] : 0.f; }

uint32_t make_note(uint8_t note, uint8_t channel, uint8_t velocity, bool on)
{
    const uint32_t status = (on ? 0x90u : 0x80u) | (channel & 0x0Fu);
    // Note 60, channel 1, velocity 100, on gives 0x643C91: status 0x91, then 0x3C, then 0x64. The
    // masks make oversized values wrap instead of spilling into the next field, so channel 16
    // becomes 0.
    return status | (uint32_t(note & 0x7F) << 8) | (uint32_t(velocity & 0x7F) << 16);
}

float NormalizeMIDINote(uint8_t note) { return note / 127.f; }

// The midpoint 0.5 gives 63.5, which rounds up to 64.
uint8_t DenormalizeMIDINote(float normalized) { return RoundClamped(normalized * 127.f, 127.f); }

// The factor is 1/16, a power of two, so the product is exact: 5 gives 0.3125, and 0.3125 * 16 is
// 5 again.
float NormalizeMIDIChannelSelector(uint8_t selector) { return selector * 0.0625f; }

uint8_t DenormalizeMIDIChannelSelector(float normalized) { return RoundClamped(normalized * 16.f, 16.f); }
}  // namespace MIDIUtils
}  // namespace Velmara
