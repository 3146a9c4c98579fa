// The waveform view and the file navigator at scale: a folder of 20 WAVs of 10 s at 44.1 kHz
// loaded from scratch (total time and the longest stretch the message thread was held), 100
// resizes and a full paint of the loaded row, and one step through a folder of 10000 files.
#include "widgets/FileNavigator.h"
#include "widgets/WaveformViewer.h"

#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <unistd.h>

using namespace Velmara::JuceVelmaraLib::DeclarativeUI;
namespace fs = std::filesystem;

namespace
{
using Clock = std::chrono::steady_clock;

// A folder under the temporary folder, made once per run and removed at exit.
struct Folder
{
    explicit Folder(std::string const& name)
        : path(fs::temp_directory_path() / (name + "-" + std::to_string(::getpid())))
    {
        fs::create_directories(path);
    }
    Folder(Folder const&) = delete;
    Folder& operator=(Folder const&) = delete;
    ~Folder()
    {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    fs::path path;
};

void WriteWavs(Folder const& made)
{
    juce::AudioBuffer<float> second(2, 44100);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 44100; ++i)
            second.setSample(c, i, 0.7f * static_cast<float>(std::sin(2. * juce::MathConstants<double>::pi * 110. * (c + 1) * i / 44100.)));
    juce::WavAudioFormat wav;
    for (int k = 0; k < 20; ++k)
    {
        const juce::File file(juce::String((made.path / ("take" + std::to_string(k) + ".wav")).string()));
        auto stream = std::make_unique<juce::FileOutputStream>(file);
        std::unique_ptr<juce::AudioFormatWriter> writer(wav.createWriterFor(stream.get(), 44100., 2, 16, {}, 0));
        stream.release();
        for (int s = 0; s < 10; ++s)
            writer->writeFromAudioSampleBuffer(second, 0, 44100);
    }
}

Folder const& WavFolder()
{
    static Folder const folder("tavrin-bench-wavs");
    static bool const written = (WriteWavs(folder), true);
    (void)written;
    return folder;
}

Folder const& ManyFiles()
{
    static Folder const folder("tavrin-bench-files");
    static bool const written = [] {
        for (int k = 0; k < 10000; ++k)
            std::ofstream(folder.path / ("sample" + std::to_string(k) + ".wav")) << 'x';
        return true;
    }();
    (void)written;
    return folder;
}

bool AllLoaded(WaveformViewer const& viewer)
{
    for (auto const& w : viewer.GetWaveforms())
        if (!w->IsFullyLoaded())
            return false;
    return true;
}

// Ticks on the message thread every millisecond and keeps the longest gap between ticks.
struct StallProbe : juce::Timer
{
    void timerCallback() override
    {
        const Clock::time_point now = Clock::now();
        longest = std::max(longest, std::chrono::duration<double, std::milli>(now - last).count());
        last = now;
    }
    void Begin()
    {
        last = Clock::now();
        longest = 0.;
        startTimer(1);
    }
    Clock::time_point last;
    double longest = 0.;
};

// Loads the folder until every summary is in; the longest message-thread stall in ms, and
// in `call` the time FileChanged itself took.
double LoadFolder(WaveformViewer& viewer, double* call = nullptr)
{
    StallProbe probe;
    probe.Begin();
    const Clock::time_point start = Clock::now();
    viewer.FileChanged(WavFolder().path.string());
    double stall = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (call != nullptr)
        *call = std::max(*call, stall);
    probe.last = Clock::now();
    while (!AllLoaded(viewer))
        juce::MessageManager::getInstance()->runDispatchLoopUntil(2);
    juce::MessageManager::getInstance()->runDispatchLoopUntil(5);  // the last pictures
    probe.stopTimer();
    return std::max(stall, probe.longest);
}

void BM_WaveformLoad20Files(benchmark::State& state)
{
    WavFolder();
    double longestStall = 0.;
    double call = 0.;
    for (auto _ : state)
    {
        WaveformViewer viewer("W");  // a cache of its own: nothing comes from an earlier round
        viewer.setSize(1600, 120);
        longestStall = std::max(longestStall, LoadFolder(viewer, &call));
        benchmark::DoNotOptimize(viewer.GetWaveforms().size());
    }
    state.counters["longest_stall_ms"] = longestStall;
    state.counters["file_changed_ms"] = call;
}
BENCHMARK(BM_WaveformLoad20Files)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_WaveformResize100(benchmark::State& state)
{
    WaveformViewer viewer("W");
    viewer.setSize(1600, 120);
    LoadFolder(viewer);
    for (auto _ : state)
    {
        for (int i = 0; i < 100; ++i)
            viewer.setSize(1200 + 4 * (i % 100), 120);
        benchmark::DoNotOptimize(viewer.GetWaveforms().front()->getWidth());
    }
    state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_WaveformResize100)->Unit(benchmark::kMillisecond);

void BM_WaveformPaint(benchmark::State& state)
{
    WaveformViewer viewer("W");
    viewer.setSize(1600, 120);
    LoadFolder(viewer);
    viewer.Select(3, false);
    juce::Image image(juce::Image::ARGB, 1600, 120, true);
    for (auto _ : state)
    {
        juce::Graphics g(image);
        viewer.paintEntireComponent(g, true);
        benchmark::DoNotOptimize(image.getPixelAt(10, 10));
    }
}
BENCHMARK(BM_WaveformPaint)->Unit(benchmark::kMicrosecond);

void BM_NavigatorStepIn10000Files(benchmark::State& state)
{
    FileNavigator navigator("N", FileNavigator::kFiles, "*.wav");
    navigator.SelectFile((ManyFiles().path / "sample0.wav").string(), false);
    for (auto _ : state)
        benchmark::DoNotOptimize(navigator.SelectNextFile(1));
}
BENCHMARK(BM_NavigatorStepIn10000Files)->Unit(benchmark::kMillisecond);
}  // namespace
