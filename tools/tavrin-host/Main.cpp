// tavrin-host: loads a VST3 bundle through JUCE's VST3 hosting, prints its description,
// renders MIDI notes (and optionally MIDI controller messages) into a WAV file, round-trips
// the plug-in's state over its automatable parameters and, when asked, opens and closes the
// plug-in's editor in a window. Exit status 0 only when every step worked, 1 when one failed,
// 2 for a bad command line.
//
// As in a real host, audio is rendered on a thread of its own while the main thread runs
// JUCE's message loop: JUCE hands MIDI-mapped controller values to the edit controller there,
// and the controller answers with parameter edits and MIDI mapping changes.

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "TestSupport.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
// The later steps use these numbers without testing them again, so a new option needs its range
// check in ParseOptions. The values given here apply when an option is absent.
struct Options
{
    juce::String bundle;
    juce::String output = "tavrin-host.wav";
    double sampleRate = 44100.0;
    int blockSize = 512;
    std::vector<int> notes{60, 64, 67};
    double noteSeconds = 0.25;
    // No option sets this. Render places the last note-off this far before the end of the audio;
    // with a gap of zero samples that note-off would fall on the end position, where no block
    // would pick it up.
    double gapSeconds = 0.05;
    int editorCycles = 0;
    // Without --editor no editor is opened and this path goes unused.
    std::string screenshot;  // PNG of the first editor opened, read back from the X server
    bool listParameters = false;
    // Controller messages, the k-th sent with the k-th note-on.
    struct Controller
    {
        int channel = 1;  // 1-16
        int controller = 0;
        int value = 0;
    };
    std::vector<Controller> controllers;
};

void PrintUsage()
{
    std::fprintf(stderr,
                 "Usage: tavrin-host BUNDLE.vst3 [--sample-rate HZ] [--block-size SAMPLES] [--out FILE.wav]\n"
                 "                   [--notes N,N,...] [--note-seconds S] [--cc CHANNEL,CONTROLLER,VALUE]...\n"
                 "                   [--editor TIMES] [--screenshot FILE.png] [--list-parameters]\n"
                 "The k-th --cc is sent with the k-th note-on.\n");
}

// Succeeds only when strtod consumes the whole text: "12x" leaves end on the x, and empty text
// leaves end at the start. isfinite refuses "inf", "nan" and numbers too large for a double. The
// value is written even on failure, so callers test the result before using it.
bool ParseNumber(const char* text, double& value)
{
    char* end = nullptr;
    value = std::strtod(text, &end);
    return end != text && *end == 0 && std::isfinite(value);
}

// Takes the bundle from the first argument, then options in any order. A repeated option replaces
// its earlier value, except --cc, which adds a message. On false, options may already be partly
// filled in and must not be used.
bool ParseOptions(int argc, char** argv, Options& options)
{
    if (argc < 2)
        return false;
    options.bundle = argv[1];
    for (int i = 2; i < argc; ++i)
    {
        const juce::String arg(argv[i]);
        if (arg == "--list-parameters")
        {
            options.listParameters = true;
            continue;
        }
        // Every option handled below this point needs a value, so a name in last place is an
        // error.
        if (i + 1 >= argc)
            return false;
        const char* value = argv[++i];
        double number = 0;
        // Each branch tests name and value together, so a known option with a bad value falls
        // through to the final else and is refused like an unknown one. The floor comparisons
        // admit whole numbers only: --block-size 256.5 fails.
        if (arg == "--sample-rate" && ParseNumber(value, number) && number >= 8000 && number <= 384000)
            options.sampleRate = number;
        else if (arg == "--block-size" && ParseNumber(value, number) && number >= 1 && number <= 8192
                 && number == std::floor(number))
            options.blockSize = static_cast<int>(number);
        else if (arg == "--out" && *value)
            options.output = value;
        else if (arg == "--editor" && ParseNumber(value, number) && number >= 1 && number <= 100
                 && number == std::floor(number))
            options.editorCycles = static_cast<int>(number);
        else if (arg == "--screenshot" && *value)
            options.screenshot = value;
        else if (arg == "--note-seconds" && ParseNumber(value, number) && number > 0 && number <= 10)
            options.noteSeconds = number;
        else if (arg == "--cc")
        {
            // "2,7,100" becomes channel 2, controller 7, value 100. "2,7" fails the count and
            // "2,7,1.5" the whole-number test.
            const auto tokens = juce::StringArray::fromTokens(value, ",", "");
            double numbers[3] = {};
            if (tokens.size() != 3)
                return false;
            for (int t = 0; t < 3; ++t)
                if (!ParseNumber(tokens[t].toRawUTF8(), numbers[t]) || numbers[t] != std::floor(numbers[t]))
                    return false;
            if (numbers[0] < 1 || numbers[0] > 16 || numbers[1] < 0 || numbers[1] > 127 || numbers[2] < 0
                || numbers[2] > 127)
                return false;
            options.controllers.push_back(
                {static_cast<int>(numbers[0]), static_cast<int>(numbers[1]), static_cast<int>(numbers[2])});
        }
        else if (arg == "--notes")
        {
            // The list replaces the default notes instead of adding to them. An empty token, as in
            // "60,,64", is refused by ParseNumber.
            options.notes.clear();
            for (const auto& token : juce::StringArray::fromTokens(value, ",", ""))
            {
                if (!ParseNumber(token.toRawUTF8(), number) || number < 0 || number > 127 || number != std::floor(number))
                    return false;
                options.notes.push_back(static_cast<int>(number));
            }
            // An empty value yields no tokens, so the loop above would let it pass.
            if (options.notes.empty())
                return false;
        }
        else
            return false;
    }
    // Render sends at most one message per note, so a surplus message would be dropped silently.
    // The test waits until all arguments are read because --cc may come before --notes: four --cc
    // fail with the three default notes but pass with --notes 60,62,64,65.
    return options.controllers.size() <= options.notes.size();
}

// Combines the scanned description with the live instance's buses and parameters. Run calls it
// before enabling all buses, so the bus lines show the layout the plug-in started with.
void PrintDescription(const juce::PluginDescription& description, juce::AudioPluginInstance& plugin)
{
    std::printf("name: %s\n", description.name.toRawUTF8());
    std::printf("manufacturer: %s\n", description.manufacturerName.toRawUTF8());
    std::printf("category: %s\n", description.category.toRawUTF8());
    std::printf("version: %s\n", description.version.toRawUTF8());
    std::printf("instrument: %s\n", description.isInstrument ? "yes" : "no");
    for (const bool isInput : {true, false})
    {
        for (int i = 0; i < plugin.getBusCount(isInput); ++i)
        {
            const auto* bus = plugin.getBus(isInput, i);
            std::printf("%s bus %d: %s, %d channels\n", isInput ? "input" : "output", i, bus->getName().toRawUTF8(),
                        bus->getNumberOfChannels());
        }
    }
    std::printf("midi input: %s\n", plugin.acceptsMidi() ? "yes" : "no");
    int automatable = 0;
    for (auto* parameter : plugin.getParameters())
        automatable += parameter->isAutomatable() ? 1 : 0;
    std::printf("parameters: %d\n", plugin.getParameters().size());
    std::printf("automatable parameters: %d\n", automatable);
}

// The printed index is the position in getParameters(), the same numbering ReportController uses.
void ListParameters(juce::AudioPluginInstance& plugin)
{
    const auto& parameters = plugin.getParameters();
    for (int i = 0; i < parameters.size(); ++i)
        std::printf("parameter %d: %s%s\n", i, parameters[i]->getName(256).toRawUTF8(),
                    parameters[i]->isAutomatable() ? "" : " (not automatable)");
}

// Takes a snapshot in getParameters() order. Two snapshots are compared index by index, so they
// are only comparable while the plug-in keeps the same parameter list.
std::vector<float> ParameterValues(juce::AudioPluginInstance& plugin)
{
    std::vector<float> values;
    for (auto* parameter : plugin.getParameters())
        values.push_back(parameter->getValue());
    return values;
}

// The parameters that a controller message moved (a mapped controller moves at least its helper).
void ReportController(juce::AudioPluginInstance& plugin, const std::vector<float>& before,
                      const std::vector<float>& after, const Options::Controller& message)
{
    const auto& parameters = plugin.getParameters();
    int changed = 0;
    for (int i = 0; i < parameters.size(); ++i)
    {
        const auto at = static_cast<size_t>(i);
        // The tolerance hides rounding noise: a step from 0.5 to 0.5000005 is not reported.
        if (std::fabs(after[at] - before[at]) > 1e-6f)
        {
            std::printf("cc %d on channel %d: parameter %d (%s) = %.6f\n", message.controller, message.channel, i,
                        parameters[i]->getName(256).toRawUTF8(), after[at]);
            ++changed;
        }
    }
    if (changed == 0)
        std::printf("cc %d on channel %d: no parameter moved\n", message.controller, message.channel);
}

// Called on the audio thread after a block that brought a controller message: lets the message
// thread hand the value to the edit controller (JUCE does so from a 60 Hz timer) and take the
// edits that answer it, until the parameters stay still. A real host would go on rendering
// meanwhile; waiting makes the phrase come out the same on a loaded machine.
void LetMessageThreadCatchUp(juce::AudioPluginInstance& plugin)
{
    std::vector<float> last = ParameterValues(plugin);
    // Three unchanged rounds in a row end the wait, so it takes at least 60 ms; any change sets
    // the count back to zero. The cap of 250 rounds, at least 5 seconds of sleep, ends it for a
    // plug-in whose parameters keep moving by themselves.
    for (int quiet = 0, round = 0; quiet < 3 && round < 250; ++round)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // The callback shares ownership of the event. If the wait below times out and this round's
        // pointer is gone, a late callback still signals a live object.
        auto handled = std::make_shared<juce::WaitableEvent>();
        juce::MessageManager::callAsync([handled] { handled->signal(); });
        // Returns once the message thread has worked through the queue up to this callback, so
        // Render must keep its dispatch loop running meanwhile.
        handled->wait(5000);
        std::vector<float> now = ParameterValues(plugin);
        quiet = now == last ? quiet + 1 : 0;
        last = std::move(now);
    }
}

// Plays the notes one after the other on an audio thread, the k-th controller message with the
// k-th note-on, while this (the message) thread runs JUCE's message loop; answers the audio.
juce::AudioBuffer<float> Render(juce::AudioPluginInstance& plugin, const Options& options)
{
    // With the defaults a note lasts 11025 samples and a gap 2205, so notes start at 0, 13230 and
    // 26460 and the total is 39690 samples.
    const int noteSamples = static_cast<int>(options.noteSeconds * options.sampleRate);
    const int gapSamples = static_cast<int>(options.gapSeconds * options.sampleRate);
    const int total = static_cast<int>(options.notes.size()) * (noteSamples + gapSamples);
    const int channels = plugin.getTotalNumOutputChannels();
    juce::AudioBuffer<float> rendered(channels, total);
    // A sized AudioBuffer does not start out as silence.
    rendered.clear();

    // Holds the whole phrase at absolute sample positions; the audio thread cuts it into blocks.
    juce::MidiBuffer all;
    std::vector<int> controllerAt;  // sample position of each controller message
    for (size_t n = 0; n < options.notes.size(); ++n)
    {
        const int start = static_cast<int>(n) * (noteSamples + gapSamples);
        if (n < options.controllers.size())
        {
            const auto& message = options.controllers[n];
            // Added before the note-on at the same position. MidiBuffer keeps insertion order for
            // equal positions, so the plug-in sees the controller first. The message may use
            // another channel, while the notes stay on channel 1.
            all.addEvent(juce::MidiMessage::controllerEvent(message.channel, message.controller, message.value), start);
            controllerAt.push_back(start);
        }
        all.addEvent(juce::MidiMessage::noteOn(1, options.notes[n], 0.8f), start);
        all.addEvent(juce::MidiMessage::noteOff(1, options.notes[n]), start + noteSamples);
    }

    std::atomic<bool> done{false};
    // Capturing by reference is sound because the thread is joined before any of these locals goes
    // out of scope.
    std::thread audio([&] {
        // processBlock reads its input from and writes its output to the same buffer, so the
        // buffer needs the larger of the two channel counts.
        juce::AudioBuffer<float> block(std::max(channels, plugin.getTotalNumInputChannels()), options.blockSize);
        for (int position = 0; position < total; position += options.blockSize)
        {
            const int count = std::min(options.blockSize, total - position);
            // Only the last block is shorter: 39690 samples in blocks of 512 make 77 full blocks
            // and one of 266. The last argument keeps the allocated memory when the size shrinks.
            block.setSize(block.getNumChannels(), count, false, false, true);
            // The buffer still holds the previous block's output, which the plug-in would
            // otherwise receive as input.
            block.clear();
            juce::MidiBuffer midi;
            // Event positions must be relative to the block. The second default note, at 13230,
            // falls into the block starting at 12800 and gets offset 430.
            for (const auto metadata : all)
                if (metadata.samplePosition >= position && metadata.samplePosition < position + count)
                    midi.addEvent(metadata.getMessage(), metadata.samplePosition - position);
            // Short notes can put several messages into one block. They then share one before and
            // after comparison, since the plug-in handles them in a single processBlock call.
            std::vector<size_t> sent;
            for (size_t k = 0; k < controllerAt.size(); ++k)
                if (controllerAt[k] >= position && controllerAt[k] < position + count)
                    sent.push_back(k);
            // The snapshot has to precede processBlock, or a parameter moved during the call would
            // look unchanged. Blocks without a message skip it.
            const std::vector<float> before = sent.empty() ? std::vector<float>() : ParameterValues(plugin);
            plugin.processBlock(block, midi);
            for (int c = 0; c < channels; ++c)
                rendered.copyFrom(c, position, block, c, 0, count);
            if (!sent.empty())
            {
                LetMessageThreadCatchUp(plugin);
                const std::vector<float> after = ParameterValues(plugin);
                for (const size_t k : sent)
                    ReportController(plugin, before, after, options.controllers[k]);
            }
        }
        done = true;
    });
    // Joining straight away would stall the phrase: LetMessageThreadCatchUp posts callbacks to
    // this thread, and with nobody dispatching them each wait would run to its 5 second limit.
    while (!done)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    audio.join();
    return rendered;
}

bool WriteWav(const juce::AudioBuffer<float>& audio, const Options& options)
{
    juce::File file = juce::File::getCurrentWorkingDirectory().getChildFile(options.output);
    // JUCE's file output stream appends to an existing file, so an earlier recording has to go
    // first.
    file.deleteFile();
    std::unique_ptr<juce::OutputStream> stream = file.createOutputStream();
    if (!stream)
        return false;
    juce::WavAudioFormat wav;
    // At 32 bits JUCE's WAV writer stores floating-point samples, so peaks above 1.0 are not
    // clipped. If no writer is created, the stream still belongs to the pointer above and is freed
    // there.
    std::unique_ptr<juce::AudioFormatWriter> writer(
        wav.createWriterFor(stream.get(), options.sampleRate, static_cast<unsigned int>(audio.getNumChannels()), 32, {}, 0));
    if (!writer)
        return false;
    stream.release();  // the writer owns it now
    return writer->writeFromAudioSampleBuffer(audio, 0, audio.getNumSamples());
}

// Saves the state, moves every automatable parameter away, restores the state and compares.
// Parameters the host cannot automate (hidden helpers) are not the host's to move.
bool RoundTripState(juce::AudioPluginInstance& plugin)
{
    // Indexes in this function count automatable parameters only.
    juce::Array<juce::AudioProcessorParameter*> parameters;
    for (auto* parameter : plugin.getParameters())
        if (parameter->isAutomatable())
            parameters.add(parameter);
    std::vector<float> before;
    for (auto* parameter : parameters)
        before.push_back(parameter->getValue());
    juce::MemoryBlock state;
    plugin.getStateInformation(state);
    // Checked before any parameter is moved, so this failure leaves the plug-in as it was.
    if (state.getSize() == 0)
    {
        std::printf("state: empty\n");
        return false;
    }
    int moved = 0;
    for (int i = 0; i < parameters.size(); ++i)
    {
        // The target lies at least 0.4 from the start: 0.2 goes to 0.9, 0.7 to 0.1. Reading the
        // value back then shows whether the plug-in accepted the change, since it may round or
        // ignore it.
        parameters[i]->setValueNotifyingHost(before[static_cast<size_t>(i)] < 0.5f ? 0.9f : 0.1f);
        if (std::fabs(parameters[i]->getValue() - before[static_cast<size_t>(i)]) > 1e-6f)
            ++moved;
    }
    // Without a parameter that moved, the round trip would prove nothing.
    if (parameters.size() > 0 && moved == 0)
    {
        std::printf("state: no parameter could be changed\n");
        return false;
    }
    // The values are read back right after this call, so the plug-in must have applied the state
    // to its parameters by the time it returns.
    plugin.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    bool equal = true;
    for (int i = 0; i < parameters.size(); ++i)
    {
        const float after = parameters[i]->getValue();
        if (std::fabs(after - before[static_cast<size_t>(i)]) > 1e-6f)
        {
            std::printf("state: parameter %d was %.6f, restored %.6f\n", i, before[static_cast<size_t>(i)], after);
            equal = false;
        }
    }
    std::printf("state: %zu bytes, %d of %d parameters changed, %s\n", state.getSize(), moved,
                parameters.size(), equal ? "restored" : "differs");
    return equal;
}

// Runs JUCE's message loop until the condition holds, at most limitMs.
bool DispatchUntil(const std::function<bool()>& condition, int limitMs)
{
    // The condition is tested before the deadline, so one that already holds succeeds without
    // dispatching anything. Callers pass a condition that is always false to run the message loop
    // for a fixed time.
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(limitMs);
    while (!condition())
    {
        if (juce::Time::getMillisecondCounter() >= end)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    }
    return true;
}

// Opens the plug-in's editor in a window of its own, waits until it shows, closes it.
// The w x h pixels of an X11 window as a PNG file; false when they cannot be read or written.
bool SaveWindowPng(unsigned long window, int w, int h, const std::string& path)
{
    const std::vector<unsigned long> pixels = tavrin::test::ReadX11WindowImage(window, w, h);
    // A failed or partial read shows up as a wrong pixel count, and the index arithmetic below
    // relies on the full count.
    if (pixels.size() != static_cast<size_t>(w) * static_cast<size_t>(h))
        return false;
    juce::Image image(juce::Image::RGB, w, h, false);
    // Pixels lie row by row: at width 400, x 10 and y 2 read index 810. JUCE colours are ARGB, so
    // the OR makes each pixel opaque: 0x102030 becomes 0xff102030.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixelAt(x, y, juce::Colour(static_cast<juce::uint32>(0xff000000u | pixels[size_t(y) * size_t(w) + size_t(x)])));
    const juce::File file = juce::File::getCurrentWorkingDirectory().getChildFile(juce::String::fromUTF8(path.c_str()));
    file.getParentDirectory().createDirectory();
    // As in WriteWav, the stream would append to an old file.
    file.deleteFile();
    juce::FileOutputStream out(file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream(image, out);
}

bool OpenAndCloseEditor(juce::AudioPluginInstance& plugin, int cycle, const std::string& screenshot)
{
    // The caller owns the editor and must delete it while the plug-in still exists.
    juce::AudioProcessorEditor* editor = plugin.createEditorIfNeeded();
    if (!editor)
    {
        std::printf("editor: none\n");
        return false;
    }
    bool shown = false;
    {
        juce::Component window;
        // An editor that reports no size yet still gets a window of at least 1x1.
        window.setSize(std::max(1, editor->getWidth()), std::max(1, editor->getHeight()));
        window.addAndMakeVisible(editor);
        window.addToDesktop(juce::ComponentPeer::windowIsTemporary);
        window.setVisible(true);
        shown = DispatchUntil([&] { return editor->isShowing() && editor->getWidth() > 0; }, 5000);
        // What the plug-in painted in the middle of its view, read back from the X server.
        long pixel = -1;
        if (shown)
        {
            const auto id = reinterpret_cast<unsigned long>(window.getPeer()->getNativeHandle());
            // Zero counts as not painted yet, so a view that is truly black in the middle waits
            // the full 5 seconds. The pixel is only printed and does not affect the result.
            DispatchUntil([&] {
                pixel = tavrin::test::ReadX11WindowPixel(id, editor->getWidth() / 2, editor->getHeight() / 2);
                return pixel > 0;
            }, 5000);
        }
        std::printf("editor %d: %s %dx%d, pixel %06lx\n", cycle, shown ? "opened" : "not shown", editor->getWidth(),
                    editor->getHeight(), pixel < 0 ? 0ul : static_cast<unsigned long>(pixel));
        if (shown && !screenshot.empty())
        {
            // A little longer for the widgets' first paint to reach the window.
            DispatchUntil([] { return false; }, 300);
            const auto id = reinterpret_cast<unsigned long>(window.getPeer()->getNativeHandle());
            if (SaveWindowPng(id, editor->getWidth(), editor->getHeight(), screenshot))
                std::printf("editor %d: screenshot %s\n", cycle, screenshot.c_str());
            else
                std::printf("editor %d: screenshot %s not written\n", cycle, screenshot.c_str());
        }
        // The window does not own the editor, so it is detached and deleted by hand, while the
        // window's native peer still exists.
        window.removeChildComponent(editor);
        delete editor;
        window.removeFromDesktop();
    }
    // Gives the message loop 50 ms to handle what closing left queued before the next cycle or the
    // plug-in's destruction.
    DispatchUntil([] { return false; }, 50);
    std::printf("editor %d: closed\n", cycle);
    return shown;
}

// A plug-in that cannot be loaded or an unwritable WAV file ends the run at once. A failed state
// round trip is only remembered, so the editor is still tried, and an editor failure is reported
// in preference to it.
int Run(const Options& options)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    const juce::File bundle = juce::File::getCurrentWorkingDirectory().getChildFile(options.bundle);
    format.findAllTypesForFile(types, bundle.getFullPathName());
    if (types.isEmpty())
    {
        std::fprintf(stderr, "tavrin-host: no VST3 plug-in in %s\n", bundle.getFullPathName().toRawUTF8());
        return 1;
    }
    juce::String error;
    std::unique_ptr<juce::AudioPluginInstance> plugin =
        format.createInstanceFromDescription(*types[0], options.sampleRate, options.blockSize, error);
    if (!plugin)
    {
        std::fprintf(stderr, "tavrin-host: cannot create the plug-in: %s\n", error.toRawUTF8());
        return 1;
    }
    PrintDescription(*types[0], *plugin);
    if (options.listParameters)
        ListParameters(*plugin);
    if (plugin->getTotalNumOutputChannels() < 1)
    {
        std::fprintf(stderr, "tavrin-host: the plug-in has no audio output\n");
        return 1;
    }

    // Buses are enabled before prepareToPlay, because the layout must not change while the plug-in
    // is prepared. Render sizes its buffers from the resulting channel counts.
    plugin->enableAllBuses();
    plugin->setRateAndBufferSizeDetails(options.sampleRate, options.blockSize);
    plugin->prepareToPlay(options.sampleRate, options.blockSize);
    const juce::AudioBuffer<float> audio = Render(*plugin, options);
    plugin->releaseResources();
    std::printf("rendered: %d samples at %.0f Hz, block %d\n", audio.getNumSamples(), options.sampleRate,
                options.blockSize);
    std::printf("peak: %.6f\n", audio.getMagnitude(0, audio.getNumSamples()));
    if (!WriteWav(audio, options))
    {
        std::fprintf(stderr, "tavrin-host: cannot write %s\n", options.output.toRawUTF8());
        return 1;
    }
    std::printf("wav: %s\n", options.output.toRawUTF8());

    const bool stateOk = RoundTripState(*plugin);
    bool editorOk = true;
    // Stops at the first cycle that fails. Only the first cycle gets the screenshot path; later
    // ones would overwrite the file.
    for (int cycle = 1; cycle <= options.editorCycles && editorOk; ++cycle)
        editorOk = OpenAndCloseEditor(*plugin, cycle, cycle == 1 ? options.screenshot : std::string());
    // The plug-in goes before Run returns, while main's JUCE initialiser is still alive.
    plugin.reset();
    if (!editorOk)
    {
        std::fprintf(stderr, "tavrin-host: the editor could not be opened\n");
        return 1;
    }
    if (!stateOk)
    {
        std::fprintf(stderr, "tavrin-host: the state round trip failed\n");
        return 1;
    }
    std::printf("result: ok\n");
    return 0;
}
}  // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!ParseOptions(argc, argv, options))
    {
        PrintUsage();
        return 2;
    }
    // Created after parsing, so a bad command line ends without starting JUCE's GUI. It must
    // outlive everything Run creates.
    juce::ScopedJuceInitialiser_GUI juce;
    if (options.editorCycles > 0)
        tavrin::test::InstallNonFatalXErrorHandler();
    return Run(options);
}
