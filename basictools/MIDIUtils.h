#pragma once
// Packed MIDI words (status | data1 << 8 | data2 << 16) and MIDI value conversions.

#include <cstdint>

namespace Velmara
{
namespace MIDIUtils
{
// Equal temperament, note 69 at 440 Hz.
extern const float kMidiNoteFrequencies[128];

inline uint8_t status(const uint32_t& word) { return static_cast<uint8_t>(word & 0xFF); }
inline uint8_t channel(const uint32_t& word) { return static_cast<uint8_t>(word & 0x0F); }
inline uint8_t note(const uint32_t& word) { return static_cast<uint8_t>((word >> 8) & 0xFF); }
inline uint8_t velocity(const uint32_t& word) { return static_cast<uint8_t>((word >> 16) & 0xFF); }

// Note-off (0x8n) or note-on (0x9n) status.
inline bool isNote(const uint32_t& word) { return (word & 0xE0) == 0x80; }
// Note-on status with a velocity above 0.
inline bool isNoteOn(const uint32_t& word) { return (word & 0xF0) == 0x90 && velocity(word) != 0; }

// Frequency of notes 0..127; 0 for any other number.
float note_to_freq(int note);

uint32_t make_note(uint8_t note, uint8_t channel, uint8_t velocity, bool on);

// The same channel, note and velocity as a note-off.
inline uint32_t TurnNoteOff(const uint32_t& word) { return (word & 0x7F7F0F) | 0x80; }

// n / 127.
float NormalizeMIDINote(uint8_t note);
// x * 127 rounded (halves away from zero), clamped to 0..127.
uint8_t DenormalizeMIDINote(float normalized);
// c / 16.
float NormalizeMIDIChannelSelector(uint8_t selector);
// x * 16 rounded (halves away from zero), clamped to 0..16.
uint8_t DenormalizeMIDIChannelSelector(float normalized);
}  // namespace MIDIUtils
}  // namespace Velmara
