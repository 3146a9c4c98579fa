// Tavrin installed into a VST3 folder of its own and loaded through JUCE's VST3 hosting (the
// console host): description, parameters, a MIDI controller mapped to its helper parameter,
// the engine's signal in the WAV, the state round trip.

#include "PluginBundles.h"

#include "ConsoleHostRun.h"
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
    for (const char* wanted : {"name: Tavrin", "manufacturer: Velmara", "category: Instrument|Synth", "version: 1.0.1.9",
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

// JUCE's VST3 hosting offers its own run loop on Linux: the editor opens in a real window and
// closes cleanly, three times in a row.
TEST(TavrinInJuceHost, OpensAndClosesTheEditorThreeTimes)
{
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs an X display";
    TempDir dir;
    const fs::path vst3 = dir.path() / "vst3";
    fs::create_directories(vst3);
    CopyProductBundleInto(vst3);
    const auto run = host::RunProgram(TAVRIN_HOST_PROGRAM, "'" + (vst3 / "Tavrin.vst3").string() + "' --out '" +
                                                               (dir.path() / "out.wav").string() + "' --editor 3");
    EXPECT_EQ(run.status, 0) << run.output;
    for (int cycle = 1; cycle <= 3; ++cycle)
    {
        const std::string n = std::to_string(cycle);
        EXPECT_NE(run.output.find("editor " + n + ": opened 600x300"), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("editor " + n + ": closed"), std::string::npos) << run.output;
    }
    EXPECT_NE(run.output.find("result: ok"), std::string::npos) << run.output;
}
}  // namespace
#endif
}  // namespace tavrin::test
