// The display widgets: 32 level meters on screen for 10 s, resting and active (repaints per
// second and CPU; a resting meter never repaints); 10k log records from 4 threads into the
// log view (time, the longest message-thread drain, memory); 50 zoom-ins on 3 zoom views over
// waveform views, which redraw their picture at their size (time per step, peak memory). Needs a display for the meters (run under tools/xvfb-test.sh).
#include "FakeParameterController.h"
#include "LogCapture.h"
#include "TestSupport.h"
#include "widgets/LoggerOutputView.h"
#include "widgets/VuMeter.h"
#include "widgets/WaveformViewer.h"
#include "widgets/ZoomableComponent.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cmath>
#include <atomic>
#include <chrono>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace Velmara::JuceVelmaraLib;
using namespace Velmara::JuceVelmaraLib::DeclarativeUI;

namespace
{
using Generator = tavrin::test::FakeParameterGenerator;

// A /proc/self/status field in kB ("VmRSS", "VmHWM").
long StatusKb(const char* field)
{
    // Goes through the file key by key: for "VmRSS: 12345 kB" asked as "VmRSS" it returns 12345,
    // and the rest of a line that does not match is skipped. The result is 0 when the file or the
    // field is missing.
    std::ifstream in("/proc/self/status");
    std::string key;
    long value = 0;
    while (in >> key)
    {
        if (key == std::string(field) + ":")
        {
            in >> value;
            return value;
        }
        in.ignore(4096, '\n');
    }
    return 0;
}

// Processor time of the whole process, all threads together.
double CpuSeconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

// Arg 0: amplitude 0 (resting); 1: a steady amplitude 1 (every tick repaints).
void BM_ThirtyTwoMetersTenSeconds(benchmark::State& state)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
    {
        state.SkipWithError("no display");
        return;
    }
    // The model is declared before the generator that points to it, and both before the meters, so
    // they outlive their users.
    tavrin::test::FakeParameterModel model;
    Generator generator(&model);
    juce::Image image(juce::Image::ARGB, 10, 100, true);
    image.clear(image.getBounds(), juce::Colours::limegreen);
    juce::Component panel;
    panel.setSize(32 * 12, 110);
    std::vector<std::unique_ptr<VuMeter>> meters;
    for (unsigned i = 0; i < 32; ++i)
    {
        // Parameter ids start at 1 here, so meter 0 reads parameter 1. The value is set before the
        // meter is made.
        model.Param(i + 1).value = static_cast<float>(state.range(0));
        meters.push_back(std::make_unique<VuMeter>("M" + std::to_string(i), &generator, i + 1, image, true, true));
        // Meters are 10 wide at a pitch of 12: the last one covers 372 to 382 in a panel 384 wide.
        meters.back()->setBounds(static_cast<int>(i) * 12, 5, 10, 100);
        panel.addAndMakeVisible(*meters.back());
    }
    tavrin::test::InstallNonFatalXErrorHandler();
    panel.setOpaque(true);
    panel.addToDesktop(juce::ComponentPeer::windowIsTemporary);
    panel.setVisible(true);
    juce::MessageManager::getInstance()->runDispatchLoopUntil(500);  // on screen, first ticks done
    for (auto _ : state)
    {
        // The counts before are subtracted and the counts after are added, which leaves the paints
        // in between: 100 before and 400 after give 300.
        long paints = 0;
        for (auto const& meter : meters)
            paints -= meter->GetPaintCount();
        const double cpu = CpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        // Timers and repaints run on this thread, so the message loop has to turn for the meters
        // to work at all. The rates below divide by the measured time, as the loop may overrun its
        // 10 seconds.
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10000);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        for (auto const& meter : meters)
            paints += meter->GetPaintCount();
        state.counters["paints_per_s"] = static_cast<double>(paints) / seconds;
        // Half a second of processor time over 10 seconds gives 5. Work on several threads at once
        // can take it above 100.
        state.counters["cpu_percent"] = 100.0 * (CpuSeconds() - cpu) / seconds;
    }
    panel.removeFromDesktop();
}
// One iteration already lasts 10 seconds. Real time is used because the thread mostly waits.
BENCHMARK(BM_ThirtyTwoMetersTenSeconds)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// 10k records from 4 threads, the view as the logger's receiver, until all are shown.
void BM_TenThousandRecordsIntoTheLogView(benchmark::State& state)
{
    tavrin::test::LogCapture conf("gui info\n");
    for (auto _ : state)
    {
        // Read before the view exists, so the growth reported includes the view itself.
        const long rssBefore = StatusKb("VmRSS");
        auto view = std::make_unique<LoggerOutputView>("Log");
        view->setSize(600, 300);
        CSingleton<CLog>::getInstance()->SetOutput(view.get());
        const auto start = std::chrono::steady_clock::now();
        std::atomic<int> finished{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([t, &finished] {
                // Four threads of 2500 records make the 10000 that records_per_s is worked out
                // from; change them together.
                for (int i = 0; i < 2500; ++i)
                {
                    VLOG_INFO("gui", "record t", t, " n", i, " of the log view benchmark");
                    if (i % 40 == 39)
                        CLog::Flush();  // keeps the logger's rings from overflowing
                }
                // Counted up after a thread's last record. The main thread polls this rather than
                // joining at once, so it can go on draining the view while records still come in.
                finished.fetch_add(1);
            });
        double longest = 0.0;
        // Keeps the longest single drain, which is how long the message thread was held up at
        // worst.
        auto drain = [&] {
            const auto t0 = std::chrono::steady_clock::now();
            view->DrainQueue();
            const auto t1 = std::chrono::steady_clock::now();
            longest = std::max(longest, std::chrono::duration<double, std::milli>(t1 - t0).count());
        };
        while (finished.load() < 4)
        {
            drain();
            juce::MessageManager::getInstance()->runDispatchLoopUntil(2);
        }
        for (auto& thread : threads)
            thread.join();
        // The last flush in each thread is at i = 2479, which leaves 20 records per thread that
        // may still be waiting. They are pushed out here and then drained, so the figures below
        // include them.
        CLog::Flush();
        drain();
        // The document has an empty line after its final newline, which is not a record.
        auto shown = [&] { return view->GetDocument().getNumLines() - 1; };
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.counters["records_per_s"] = 10000.0 / seconds;
        state.counters["longest_drain_ms"] = longest;
        state.counters["lines_kept"] = shown();
        state.counters["rss_growth_kb"] = static_cast<double>(StatusKb("VmRSS") - rssBefore);
        state.counters["dropped"] = static_cast<double>(view->GetDroppedCount());
        view.reset();
    }
}
// The counters are assigned anew in each iteration, so the values reported are those of the third.
BENCHMARK(BM_TenThousandRecordsIntoTheLogView)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// A 1 s, 8 kHz mono sine, written once for the waveform views.
juce::File SineWav()
{
    // A static local, so the lambda runs once per process and later calls get the same file.
    static const juce::File file = [] {
        const juce::File wav = juce::File::getSpecialLocation(juce::File::tempDirectory)
                                   .getNonexistentChildFile("tavrin-bench-sine", ".wav");
        auto stream = std::make_unique<juce::FileOutputStream>(wav);
        juce::WavAudioFormat format;
        // A writer that was created owns the stream, so the unique_ptr must give it up below or it
        // would be deleted twice. If no writer comes back, the unique_ptr still frees it.
        std::unique_ptr<juce::AudioFormatWriter> writer(format.createWriterFor(stream.get(), 8000., 1, 16, {}, 0));
        if (writer != nullptr)
        {
            stream.release();
            juce::AudioBuffer<float> buffer(1, 8000);
            // 100 Hz at 8000 samples per second is 80 samples a cycle, so sample 20 is the first
            // peak.
            for (int i = 0; i < 8000; ++i)
                buffer.setSample(0, i, static_cast<float>(std::sin(2. * juce::MathConstants<double>::pi * 100. * i / 8000.)));
            writer->writeFromAudioSampleBuffer(buffer, 0, 8000);
        }
        return wav;
    }();
    return file;
}

// 50 zoom-ins (x 1.1 each) on 3 zoom views of 400 x 200, each over a waveform view whose
// waveform redraws its picture at its size on every zoom.
void BM_FiftyZoomInsOnThreeWaveforms(benchmark::State& state)
{
    const std::string path = SineWav().getFullPathName().toStdString();
    // VmHWM is the highest memory use of the process so far and does not fall when memory is
    // freed. The growth is therefore 0 unless this benchmark goes above what earlier ones reached.
    const long before = StatusKb("VmHWM");
    for (auto _ : state)
    {
        // Building the views and waiting for their files is kept out of the measured time.
        state.PauseTiming();
        std::vector<std::unique_ptr<ZoomableComponent>> views;
        for (int v = 0; v < 3; ++v)
        {
            auto view = std::make_unique<ZoomableComponent>("Z" + std::to_string(v), "Wave");
            view->setSize(400, 200);
            auto* wave = new WaveformViewer("Wave");
            wave->setBounds(0, 0, 400, 200);
            view->AddChildInMap(wave);
            view->addAndMakeVisible(wave);
            view->UpdateAfterChildrenLoading();
            wave->FileChanged(path);
            views.push_back(std::move(view));
        }
        // The summaries come in on the cache's thread.
        for (int wait = 0; wait < 200; ++wait)
        {
            // All waveforms of all three views must be loaded to end the wait early. The wait is
            // bounded to 200 rounds of 10 ms, about 2 seconds, after which the zooming starts
            // anyway.
            bool loaded = true;
            for (auto& view : views)
                for (auto const& waveform : static_cast<WaveformViewer*>(view->GetAttached())->GetWaveforms())
                    loaded = loaded && waveform->IsFullyLoaded();
            if (loaded)
                break;
            juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
        }
        // Read after loading, so the growth by zooming leaves out the memory of the loaded files.
        const long rssLoaded = StatusKb("VmRSS");
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        for (int step = 0; step < 50; ++step)
            for (auto& view : views)
                view->Zoom(ZoomableComponent::kHorizontal, 1.1f);
        state.counters["rss_growth_by_zoom_kb"] = static_cast<double>(StatusKb("VmRSS") - rssLoaded);
        const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
        // 50 steps on 3 views are 150 zooms, so this is the time of one zoom of one view.
        state.counters["per_step_us"] = us / 150.0;
        // Fifty steps of 1.1 multiply to about 117, which without a limit would take 400 to nearly
        // 47,000. The counter shows the width really reached.
        state.counters["final_width"] = views.front()->GetAttached()->getWidth();
        state.PauseTiming();
        // The views are destroyed while the timer is paused, and it must run again before the
        // loop's next check.
        views.clear();
        state.ResumeTiming();
    }
    state.counters["peak_rss_growth_kb"] = static_cast<double>(StatusKb("VmHWM") - before);
}
BENCHMARK(BM_FiftyZoomInsOnThreeWaveforms)->Unit(benchmark::kMillisecond);
}  // namespace
