/*
 * Runs the console host as a separate process and judges it by its exit status, its printed text
 * and the WAVE file it writes. RunHost passes the arguments through a shell, which is why paths
 * are put in single quotes. ReadWav then walks the chunks of the written file into a Wav, whose
 * format and samples are compared with what was asked for. Output goes to temporary folders.
 */
#include "Vst3TestSupport.h"

#include "TestSupport.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
struct Wav
{
    uint16_t format = 0;
    uint16_t channels = 0;
    uint32_t sampleRate = 0;
    uint16_t bits = 0;
    std::vector<float> samples;  // interleaved
};

// Copies with memcpy because the offset need not be aligned. The bytes are taken in machine order,
// which suits RIFF on a little-endian machine. The caller must make sure that four bytes exist at
// this offset.
uint32_t U32(const std::string& s, size_t at)
{
    uint32_t v = 0;
    std::memcpy(&v, s.data() + at, 4);
    return v;
}
uint16_t U16(const std::string& s, size_t at)
{
    uint16_t v = 0;
    std::memcpy(&v, s.data() + at, 2);
    return v;
}

// Reads a RIFF/WAVE file of 32-bit float samples (format 3, or extensible 0xFFFE).
bool ReadWav(const std::string& bytes, Wav& wav)
{
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0)
        return false;
    for (size_t at = 12; at + 8 <= bytes.size();)
    {
        const std::string id = bytes.substr(at, 4);
        const uint32_t size = U32(bytes, at + 4);
        const size_t body = at + 8;
        // A chunk that claims more bytes than the file holds ends the read before anything is
        // copied from it.
        if (body + size > bytes.size())
            return false;
        if (id == "fmt " && size >= 16)
        {
            wav.format = U16(bytes, body);
            wav.channels = U16(bytes, body + 2);
            wav.sampleRate = U32(bytes, body + 4);
            // Bits per sample sit at offset 14, after the byte rate at 8 and the block alignment
            // at 12, which are not read.
            wav.bits = U16(bytes, body + 14);
        }
        else if (id == "data")
        {
            wav.samples.resize(size / 4);
            std::memcpy(wav.samples.data(), bytes.data() + body, wav.samples.size() * 4);
        }
        // RIFF pads chunks to an even length: a chunk of 5 bytes is followed by one filler byte,
        // so the step is 6.
        at = body + size + (size & 1);
    }
    return (wav.format == 3 || wav.format == 0xFFFE) && wav.bits == 32 && !wav.samples.empty();
}
}  // namespace
using tavrin::test::RunHost;

TEST(ConsoleHost, RendersTheFixtureAndRoundTripsItsState)
{
    struct Case
    {
        int sampleRate;
        int blockSize;
    };
    // Neither block size divides a note evenly: 12000 / 256 and 11025 / 100 both leave a
    // remainder, so the host has to cope with notes that end inside a block.
    for (const Case c : {Case{48000, 256}, Case{44100, 100}})
    {
        tavrin::test::TempDir dir;
        const std::string wavPath = (dir.path() / "out.wav").string();
        const auto run = RunHost("'" + tavrin::test::kFixtureBundle + "' --sample-rate " + std::to_string(c.sampleRate)
                                 + " --block-size " + std::to_string(c.blockSize) + " --notes 69,72 --out '" + wavPath
                                 + "'");
        ASSERT_EQ(run.status, 0) << run.output;
        for (const char* line : {"name: Tavrin Test Plugin", "manufacturer: Velmara", "category: Instrument|Synth",
                                 "instrument: yes", "output bus 0: Stereo Out, 2 channels", "midi input: yes",
                                 "parameters: 1", "1 of 1 parameters changed, restored", "result: ok"})
            EXPECT_NE(run.output.find(line), std::string::npos) << "missing \"" << line << "\" in\n" << run.output;

        Wav wav;
        ASSERT_TRUE(ReadWav(tavrin::test::ReadFile(wavPath), wav)) << wavPath;
        EXPECT_EQ(wav.channels, 2);
        EXPECT_EQ(wav.sampleRate, static_cast<uint32_t>(c.sampleRate));
        // Two notes of 0.25 s with 0.05 s gaps.
        EXPECT_EQ(wav.samples.size(), static_cast<size_t>(2 * 2 * (c.sampleRate / 4 + c.sampleRate / 20)));
        // The notes follow one another, so the peak stays at the level of a single note;
        // overlapping notes would add up to more.
        float peak = 0;
        for (float s : wav.samples)
            peak = std::max(peak, std::fabs(s));
        EXPECT_NEAR(peak, tavrin::test::fixture::kDefaultLevel, 0.005) << "block " << c.blockSize;
    }
}

TEST(ConsoleHost, FailsWithoutAPlugin)
{
    tavrin::test::TempDir dir;
    struct Case
    {
        std::string arguments;
        int status;
    };
    // Status 2 stands for arguments the host cannot use, including an option without its value.
    // Status 1 is for well-formed arguments whose plug-in cannot be loaded.
    const Case cases[] = {
        {"", 2},
        {"'" + tavrin::test::kFixtureBundle + "' --block-size 0", 2},
        {"'" + tavrin::test::kFixtureBundle + "' --notes 60,x", 2},
        {"'" + tavrin::test::kFixtureBundle + "' --sample-rate", 2},
        {"'" + (dir.path() / "Missing.vst3").string() + "' --out '" + (dir.path() / "m.wav").string() + "'", 1},
    };
    for (const auto& c : cases)
    {
        const auto run = RunHost(c.arguments);
        EXPECT_EQ(run.status, c.status) << c.arguments << "\n" << run.output;
    }
    // The failed load must not leave an output file behind.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "m.wav"));
}
