// tavrin-host: loads a VST3 bundle through JUCE's VST3 hosting, prints its description,
// renders MIDI notes into a WAV file, round-trips the plug-in's state and, when asked, opens
// and closes the plug-in's editor in a window. Exit status 0 only when every step worked, 1
// when one failed, 2 for a bad command line.

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "TestSupport.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
struct Options
{
    juce::String bundle;
    juce::String output = "tavrin-host.wav";
    double sampleRate = 44100.0;
    int blockSize = 512;
    std::vector<int> notes{60, 64, 67};
    double noteSeconds = 0.25;
    double gapSeconds = 0.05;
    int editorCycles = 0;
};

void PrintUsage()
{
    std::fprintf(stderr,
                 "Usage: tavrin-host BUNDLE.vst3 [--sample-rate HZ] [--block-size SAMPLES] [--out FILE.wav]\n"
                 "                   [--notes N,N,...] [--note-seconds S] [--editor TIMES]\n");
}

bool ParseNumber(const char* text, double& value)
{
    char* end = nullptr;
    value = std::strtod(text, &end);
    return end != text && *end == 0 && std::isfinite(value);
}

bool ParseOptions(int argc, char** argv, Options& options)
{
    if (argc < 2)
        return false;
    options.bundle = argv[1];
    for (int i = 2; i < argc; ++i)
    {
        const juce::String arg(argv[i]);
        if (i + 1 >= argc)
            return false;
        const char* value = argv[++i];
        double number = 0;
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
        else if (arg == "--note-seconds" && ParseNumber(value, number) && number > 0 && number <= 10)
            options.noteSeconds = number;
        else if (arg == "--notes")
        {
            options.notes.clear();
            for (const auto& token : juce::StringArray::fromTokens(value, ",", ""))
            {
                if (!ParseNumber(token.toRawUTF8(), number) || number < 0 || number > 127 || number != std::floor(number))
                    return false;
                options.notes.push_back(static_cast<int>(number));
            }
            if (options.notes.empty())
                return false;
        }
        else
            return false;
    }
    return true;
}

void PrintDescription(const juce::PluginDescription& description, juce::AudioPluginInstance& plugin)
{
    std::printf("name: %s\n", description.name.toRawUTF8());
    std::printf("manufacturer: %s\n", description.manufacturerName.toRawUTF8());
    std::printf("category: %s\n", description.category.toRawUTF8());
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
    std::printf("parameters: %d\n", plugin.getParameters().size());
}

// Plays the notes one after the other and keeps the output; answers the rendered audio.
juce::AudioBuffer<float> Render(juce::AudioPluginInstance& plugin, const Options& options)
{
    const int noteSamples = static_cast<int>(options.noteSeconds * options.sampleRate);
    const int gapSamples = static_cast<int>(options.gapSeconds * options.sampleRate);
    const int total = static_cast<int>(options.notes.size()) * (noteSamples + gapSamples);
    const int channels = plugin.getTotalNumOutputChannels();
    juce::AudioBuffer<float> rendered(channels, total);
    rendered.clear();
    juce::AudioBuffer<float> block(std::max(channels, plugin.getTotalNumInputChannels()), options.blockSize);

    juce::MidiBuffer all;
    for (size_t n = 0; n < options.notes.size(); ++n)
    {
        const int start = static_cast<int>(n) * (noteSamples + gapSamples);
        all.addEvent(juce::MidiMessage::noteOn(1, options.notes[n], 0.8f), start);
        all.addEvent(juce::MidiMessage::noteOff(1, options.notes[n]), start + noteSamples);
    }
    for (int position = 0; position < total; position += options.blockSize)
    {
        const int count = std::min(options.blockSize, total - position);
        block.setSize(block.getNumChannels(), count, false, false, true);
        block.clear();
        juce::MidiBuffer midi;
        for (const auto metadata : all)
            if (metadata.samplePosition >= position && metadata.samplePosition < position + count)
                midi.addEvent(metadata.getMessage(), metadata.samplePosition - position);
        plugin.processBlock(block, midi);
        for (int c = 0; c < channels; ++c)
            rendered.copyFrom(c, position, block, c, 0, count);
    }
    return rendered;
}

bool WriteWav(const juce::AudioBuffer<float>& audio, const Options& options)
{
    juce::File file = juce::File::getCurrentWorkingDirectory().getChildFile(options.output);
    file.deleteFile();
    std::unique_ptr<juce::OutputStream> stream = file.createOutputStream();
    if (!stream)
        return false;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer(
        wav.createWriterFor(stream.get(), options.sampleRate, static_cast<unsigned int>(audio.getNumChannels()), 32, {}, 0));
    if (!writer)
        return false;
    stream.release();  // the writer owns it now
    return writer->writeFromAudioSampleBuffer(audio, 0, audio.getNumSamples());
}

// Saves the state, moves every parameter away, restores the state and compares.
bool RoundTripState(juce::AudioPluginInstance& plugin)
{
    const auto& parameters = plugin.getParameters();
    std::vector<float> before;
    for (auto* parameter : parameters)
        before.push_back(parameter->getValue());
    juce::MemoryBlock state;
    plugin.getStateInformation(state);
    if (state.getSize() == 0)
    {
        std::printf("state: empty\n");
        return false;
    }
    int moved = 0;
    for (int i = 0; i < parameters.size(); ++i)
    {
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
bool OpenAndCloseEditor(juce::AudioPluginInstance& plugin, int cycle)
{
    juce::AudioProcessorEditor* editor = plugin.createEditorIfNeeded();
    if (!editor)
    {
        std::printf("editor: none\n");
        return false;
    }
    bool shown = false;
    {
        juce::Component window;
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
            DispatchUntil([&] {
                pixel = tavrin::test::ReadX11WindowPixel(id, editor->getWidth() / 2, editor->getHeight() / 2);
                return pixel > 0;
            }, 5000);
        }
        std::printf("editor %d: %s %dx%d, pixel %06lx\n", cycle, shown ? "opened" : "not shown", editor->getWidth(),
                    editor->getHeight(), pixel < 0 ? 0ul : static_cast<unsigned long>(pixel));
        window.removeChildComponent(editor);
        delete editor;
        window.removeFromDesktop();
    }
    DispatchUntil([] { return false; }, 50);
    std::printf("editor %d: closed\n", cycle);
    return shown;
}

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
    if (plugin->getTotalNumOutputChannels() < 1)
    {
        std::fprintf(stderr, "tavrin-host: the plug-in has no audio output\n");
        return 1;
    }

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
    for (int cycle = 1; cycle <= options.editorCycles && editorOk; ++cycle)
        editorOk = OpenAndCloseEditor(*plugin, cycle);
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
    juce::ScopedJuceInitialiser_GUI juce;
    if (options.editorCycles > 0)
        tavrin::test::InstallNonFatalXErrorHandler();
    return Run(options);
}
