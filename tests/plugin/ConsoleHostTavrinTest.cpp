// Tavrin installed into a VST3 folder of its own and loaded through JUCE's VST3 hosting (the
// console host): description, parameters, a MIDI controller mapped to its helper parameter,
// the engine's signal in the WAV, the state round trip, MIDI controller routing and learning.

#include "PluginBundles.h"
#include "TavrinVersion.h"

#include "ConsoleHostRun.h"
#include "Pitch.h"
#include "TestEngineJournal.h"

#include <cmath>
#include <filesystem>
#include <sstream>

namespace fs = std::filesystem;

namespace tavrin::test
{
#ifdef TAVRIN_PRODUCT_BUNDLE
namespace
{
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

bool HasLine(const std::vector<std::string>& lines, const std::string& wanted)
{
    return std::find(lines.begin(), lines.end(), wanted) != lines.end();
}

TEST(TavrinInJuceHost, DescribesRendersAndRoundTripsTheInstalledBundle)
{
    TempDir dir;
    const fs::path vst3 = dir.path() / "vst3";
    fs::create_directories(vst3);
    CopyProductBundleInto(vst3);
    const std::string wavPath = (dir.path() / "phrase.wav").string();

    const auto run = host::RunProgram(TAVRIN_HOST_PROGRAM, "'" + (vst3 / "Tavrin.vst3").string()
                                                               + "' --sample-rate 48000 --block-size 256 --notes 60,64 "
                                                                 "--cc 1,7,100 --list-parameters --out '" + wavPath + "'");
    ASSERT_EQ(run.status, 0) << run.output;
    const auto lines = Lines(run.output);
    for (const char* wanted : {"name: Tavrin", "manufacturer: Velmara", "category: Instrument|Synth", "version: " TAVRIN_VERSION_STRING,
                               "instrument: yes", "output bus 0: Stereo Out, 2 channels", "midi input: yes",
                               "parameters: 2052", "automatable parameters: 4", "parameter 0: Gain",
                               "parameter 1: Wave", "parameter 2: Mute", "parameter 3: Spare",
                               "parameter 4: MIDI CC helper 0 [1] (not automatable)",
                               "parameter 2051: MIDI CC helper 127 [16] (not automatable)",
                               // Controller 7 on channel 1 drives its helper (id 4 + 7), and nothing else.
                               "cc 7 on channel 1: parameter 11 (MIDI CC helper 7 [1]) = 0.787402", "result: ok"})
        EXPECT_TRUE(HasLine(lines, wanted)) << wanted << "\n" << run.output;
    for (const auto& line : lines)
        EXPECT_EQ(line.rfind("input bus", 0), std::string::npos) << "no audio input: " << line;
    EXPECT_NE(run.output.find("4 of 4 parameters changed, restored"), std::string::npos) << run.output;

    host::Wav wav;
    ASSERT_TRUE(host::ReadWav(ReadFile(wavPath), wav)) << wavPath;
    ASSERT_EQ(wav.channels, 2);
    ASSERT_EQ(wav.sampleRate, 48000u);
    // Notes of 0.25 s with gaps of 0.05 s; wave "Level" holds gain * velocity for each note.
    const size_t note = 12000;
    const size_t gap = 2400;
    ASSERT_EQ(wav.samples.size(), 2 * 2 * (note + gap));
    auto left = [&](size_t i) { return wav.samples[2 * i]; };
    auto right = [&](size_t i) { return wav.samples[2 * i + 1]; };
    const float level = left(note / 2);
    // The host plays velocity 0.8 (MIDI 102 or 101 after the conversions on the way).
    EXPECT_NEAR(level, TestEngine::VoiceSample(60, 102, 0.8f, 0, 0), 0.007f);
    for (size_t start : {size_t(0), note + gap})
    {
        for (size_t i = start + 256; i < start + note - 256; i += 997)
        {
            EXPECT_FLOAT_EQ(left(i), level) << i;
            EXPECT_FLOAT_EQ(right(i), -level) << i;
        }
        for (size_t i = start + note + 256; i < start + note + gap; i += 97)
            EXPECT_EQ(left(i), 0.f) << "silence after the note-off " << i;
    }
}

size_t CountOf(const std::string& text, const std::string& wanted)
{
    size_t count = 0;
    for (auto at = text.find(wanted); at != std::string::npos; at = text.find(wanted, at + wanted.size()))
        ++count;
    return count;
}

// A test MIDI configuration sends controller 7 of channel 1 to "Gain" within 0.25-0.75, and MIDI
// learn is on with "Wave" selected. The first controller message reaches its helper, is scaled
// onto Gain, which the engine plays from the next block on, and teaches the controller to Wave;
// the host reads the mapping again after each change. The second message then moves Wave only.
TEST(TavrinInJuceHost, RoutesAControllerThroughTheMidiConfigurationAndLearnsIt)
{
    TempDir dir;
    const fs::path vst3 = dir.path() / "vst3";
    fs::create_directories(vst3);
    const fs::path bundle = CopyProductBundleInto(vst3);
    const fs::path resources = bundle / "Contents" / "Resources";
    ReplaceInFile(resources / "Tavrin.xml", R"(name="MIDI Assign" processor_instance="engine" paramid="1" defaultvalnorm="0")",
                  R"(name="MIDI Assign" processor_instance="engine" paramid="1" defaultvalnorm="1")");
    ReplaceInFile(resources / "Tavrin.xml", R"(paramid="2" defaultvalnorm="-1")", R"(paramid="2" defaultvalnorm="1")");
    WriteFile(resources / "plugin.prefmidi.xml", R"(<?xml version="1.0" encoding="utf-8"?>
<rootnode>
  <defaultmidiconfig name="Test"/>
  <midiconfig name="Test">
    <assignment controller="7" channel="0" paramid="0" min="0.25" max="0.75" isrelative="0"/>
  </midiconfig>
</rootnode>
)");
    WriteFile(resources / "log.conf", "midi info\n");
    const std::string wavPath = (dir.path() / "learn.wav").string();

    const auto run = host::RunProgram(TAVRIN_HOST_PROGRAM, "'" + bundle.string() +
                                                               "' --sample-rate 48000 --block-size 256 --notes 60,64 "
                                                               "--cc 1,7,100 --cc 1,7,45 --out '" + wavPath + "'");
    ASSERT_EQ(run.status, 0) << run.output.substr(run.output.size() - std::min<size_t>(run.output.size(), 4000));
    const auto lines = Lines(run.output);
    // 0.25 + 0.5 * 100/127 after the rounding of the range to MIDI values (32 and 95).
    const float gain = (32.f + 63.f * (100.f / 127.f)) / 127.f;
    for (const char* wanted : {"cc 7 on channel 1: parameter 0 (Gain) = 0.642569",
                               "cc 7 on channel 1: parameter 11 (MIDI CC helper 7 [1]) = 0.787402",
                               "cc 7 on channel 1: parameter 1 (Wave) = 0.354331",
                               "cc 7 on channel 1: parameter 11 (MIDI CC helper 7 [1]) = 0.354331", "result: ok"})
        EXPECT_TRUE(HasLine(lines, wanted)) << wanted;
    // The second message no longer reaches Gain.
    EXPECT_EQ(CountOf(run.output, "cc 7 on channel 1: parameter 0 (Gain)"), 1u);

    // The learn took the controller from Gain and gave it to Wave: two changes in one burst,
    // after which (not inside the host's value delivery) the host asked again for all 130
    // controllers of the 16 channels; nothing hangs.
    EXPECT_EQ(CountOf(run.output, "BaseController::SetMIDICCAssigned [CC -1,Ch-1]"), 1u);
    EXPECT_EQ(CountOf(run.output, "BaseController::SetMIDICCAssigned [CC 7,Ch0]"), 1u);
    EXPECT_EQ(CountOf(run.output, "BaseController::getMidiControllerAssignment : Move a midi controller"),
              2u * 16u * 130u);
    // The configuration was stored in the user copy when the plug-in ended.
    const std::string stored = ReadFile(bundle / "Contents" / "tmp" / "plugin.prefmidi.xml");
    EXPECT_NE(stored.find(R"(<assignment controller="7" channel="0" paramid="1" min="0.000000" max="1.000000")"),
              std::string::npos) << stored;
    EXPECT_EQ(stored.find(R"(paramid="0")"), std::string::npos) << stored;

    host::Wav wav;
    ASSERT_TRUE(host::ReadWav(ReadFile(wavPath), wav)) << wavPath;
    ASSERT_EQ(wav.channels, 2);
    auto left = [&](size_t i) { return wav.samples[2 * i]; };
    auto right = [&](size_t i) { return wav.samples[2 * i + 1]; };
    const size_t block = 256;
    const size_t note = 12000;
    const size_t secondNote = note + 2400;
    ASSERT_EQ(wav.samples.size(), 2 * 2 * secondNote);
    // The block that brought the controller still plays the default gain, 0.8; the next ones
    // play the scaled gain (the ratio leaves out the velocity's conversions).
    const float before = left(block / 2);
    ASSERT_GT(before, 0.f);
    const float scaled = left(block + 1);
    EXPECT_NEAR(scaled / before, gain / 0.8f, 1e-5f);
    for (size_t i = block; i < note; i += 101)
        EXPECT_FLOAT_EQ(left(i), scaled) << i;
    // The second note starts within a block (at 14400): that block plays the level wave, the
    // next ones the square wave that the controller chose, at the gain it left.
    const size_t nextBlock = (secondNote / block + 1) * block;
    for (size_t i = secondNote; i < nextBlock; i += 7)
        EXPECT_FLOAT_EQ(left(i), scaled) << i;
    for (size_t i = nextBlock; i < secondNote + note; i += 13)
    {
        const float expected = TestEngine::VoiceSample(64, 127, 1.f, 1, i - secondNote) > 0 ? scaled : -scaled;
        ASSERT_FLOAT_EQ(left(i), expected) << i;
        ASSERT_FLOAT_EQ(right(i), -expected) << i;
    }
}

// JUCE's VST3 hosting offers its own run loop on Linux: the editor opens in a real window and
// closes cleanly, three times in a row, at the example layout's size; the first is saved as a
// screenshot artefact.
TEST(TavrinInJuceHost, OpensAndClosesTheEditorThreeTimes)
{
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs an X display";
    TempDir dir;
    const fs::path vst3 = dir.path() / "vst3";
    fs::create_directories(vst3);
    CopyProductBundleInto(vst3);
    const std::string png = std::string(TAVRIN_BINARY_DIR) + "/artefacts/tavrin-console-host-editor.png";
    fs::remove(png);
    const auto run = host::RunProgram(TAVRIN_HOST_PROGRAM, "'" + (vst3 / "Tavrin.vst3").string() + "' --out '" +
                                                               (dir.path() / "out.wav").string() + "' --editor 3 --screenshot '" + png + "'");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("editor 1: screenshot " + png), std::string::npos) << run.output;
    EXPECT_GT(fs::file_size(png), 1000u);
    for (int cycle = 1; cycle <= 3; ++cycle)
    {
        const std::string n = std::to_string(cycle);
        EXPECT_NE(run.output.find("editor " + n + ": opened 560x200"), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("editor " + n + ": closed"), std::string::npos) << run.output;
    }
    EXPECT_NE(run.output.find("result: ok"), std::string::npos) << run.output;
}

// The bundle as shipped, with its example engine, renders the phrase of tools/run.sh: each
// note sounds at its own pitch on both channels, and the gaps between notes fall silent.
TEST(TavrinInJuceHost, ShippedBundleRendersEachNoteOfThePhraseAtItsPitch)
{
    TempDir dir;
    const fs::path vst3 = dir.path() / "vst3";
    fs::create_directories(vst3);
    CopyProductBundleInto(vst3, BundleEngine::kShipped);
    const std::string wavPath = (dir.path() / "phrase.wav").string();
    const int notes[] = {60, 64, 67, 72};
    const auto run = host::RunProgram(TAVRIN_HOST_PROGRAM, "'" + (vst3 / "Tavrin.vst3").string()
                                                               + "' --sample-rate 48000 --block-size 256 "
                                                                 "--notes 60,64,67,72 --out '" + wavPath + "'");
    ASSERT_EQ(run.status, 0) << run.output;
    host::Wav wav;
    ASSERT_TRUE(host::ReadWav(ReadFile(wavPath), wav)) << wavPath;
    ASSERT_EQ(wav.channels, 2);
    const size_t note = 12000;  // 0.25 s notes, 0.05 s gaps
    const size_t gap = 2400;
    ASSERT_EQ(wav.samples.size(), 2 * 4 * (note + gap));
    for (size_t k = 0; k < 4; ++k)
    {
        SCOPED_TRACE(testing::Message() << "note " << notes[k]);
        const size_t start = k * (note + gap);
        // The middle of the note, away from its attack and release.
        const float* middle = wav.samples.data() + 2 * (start + 1200);
        const size_t count = note - 2400;
        for (size_t channel = 0; channel < 2; ++channel)
        {
            const double hz = ZeroCrossingFrequency(middle + channel, count, 2, wav.sampleRate);
            EXPECT_NEAR(Cents(hz, NoteFrequency(notes[k])), 0.0, 5.0) << hz << " Hz on channel " << channel;
        }
        float peak = 0.f;
        for (size_t i = 0; i < count; ++i)
            peak = std::max(peak, std::fabs(middle[2 * i]));
        EXPECT_GT(peak, 0.05f);
        EXPECT_LE(peak, 1.f);
        for (size_t i = start + note + gap - 480; i < start + note + gap; ++i)
            EXPECT_EQ(wav.samples[2 * i], 0.f) << "silence before the next note " << i;
    }
}
}  // namespace
#endif
}  // namespace tavrin::test
