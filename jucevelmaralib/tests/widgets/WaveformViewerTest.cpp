// The waveform view from layout fragments over the fixture's audio folder: which files make
// waveforms, widths by duration, the selection band and separators on screen, a double-click
// through the X server, the mirrored picture, and loading that never holds the message thread.

#include "GuiTestSupport.h"
#include "WidgetHarness.h"
#include "widgets/FileNavigator.h"
#include "widgets/WaveformViewer.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace Velmara::JuceVelmaraLib;
using namespace Velmara::JuceVelmaraLib::DeclarativeUI;
using namespace tavrin::test;
namespace fs = std::filesystem;

namespace
{
using Strings = std::vector<std::string>;

// With no name this is the folder itself, so Audio() loads every audio file in it and
// Audio("steady.wav") loads just one.
std::string Audio(std::string const& name = "")
{
    const fs::path folder = WidgetFixtureRoot() / fixture::kAudioFolder;
    return (name.empty() ? folder : folder / name).string();
}

// GetNameString() holds a whole path. Comparing only the last part lets the tests look waveforms
// up by file name, wherever the fixture root lies.
std::string NameOf(Waveform const& w) { return fs::path(w.GetNameString()).filename().string(); }

// The viewer "W", 400 x 80, in a layout of that size.
struct Viewer
{
    Viewer()
    {
        layout = std::make_unique<LayoutFragment>("<waveform_viewer title='W' x='0' y='0' w='400' h='80'/>", model,
                                                  LayoutFragment::Options{400, 80, "", false});
        // A constructor cannot use ASSERT_TRUE, which returns from the enclosing function, so a
        // layout that did not build is reported by an exception carrying the build error.
        if (!layout->Built())
            throw std::runtime_error(layout->BuildError(log));
        // The brightness checks on the selection band need a white ground: above 0.95 before the
        // selection, below 0.9 inside the band.
        layout->Root().mBgColour = juce::Colours::white;
    }
    WaveformViewer& W() const { return layout->Get<WaveformViewer>("W"); }
    std::vector<std::unique_ptr<Waveform>> const& Waves() const { return W().GetWaveforms(); }
    // Until every summary is in and its last picture drawn.
    bool Loaded()
    {
        // The predicate is true at once when there are no waveforms, so check the size of the list
        // before relying on this. After 10 seconds it gives up and the result is false.
        const bool done = PumpUntil(
            [&] {
                for (auto const& w : Waves())
                    if (!w->IsFullyLoaded())
                        return false;
                return true;
            },
            10000);
        // Messages are pumped a little longer because drawing can still be queued when the last
        // summary reports itself loaded. The extra time does not change the result, which was
        // taken before it.
        PumpMessages(100);
        return done;
    }
    // The pointer belongs to the viewer's list, so it is good only while that entry lives. Look it
    // up again after the viewer takes another path. A name that is not in the list gives null.
    Waveform* Find(std::string const& name) const
    {
        for (auto const& w : Waves())
            if (NameOf(*w) == name)
                return w.get();
        return nullptr;
    }

    // Members are destroyed in reverse order, so the layout goes before the model it was built
    // with. Keep `layout` last.
    WidgetLog log;
    FakeParameterModel model;
    std::unique_ptr<LayoutFragment> layout;
};

// Columns of `image` (within `area`) that hold the waveform's blue, and their painted height.
int BlueHeight(juce::Image const& image, int x, int top, int bottom)
{
    // Counts the pixels of the one column `x` from `top` up to, but not including, `bottom`. They
    // need not be adjacent.
    int count = 0;
    for (int y = top; y < bottom; ++y)
    {
        const juce::Colour c = image.getPixelAt(x, y);
        // The waveform's colour (0, 120, 205) passes. White and light grey fail on red, and the
        // clear parts of a draw buffer fail on alpha.
        if (c.getBlue() > 150 && c.getRed() < 100 && c.getAlpha() > 100)
            ++count;
    }
    return count;
}

// A mono 16-bit WAV of `seconds` at 44.1 kHz (a 220 Hz sine at half level).
void WriteLongWav(fs::path const& path, double seconds)
{
    const juce::File file(juce::String(path.string()));
    auto stream = std::make_unique<juce::FileOutputStream>(file);
    // A failed ASSERT here returns from this helper only. The calling test goes on and fails again
    // at its own checks.
    ASSERT_TRUE(stream->openedOk());
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer(wav.createWriterFor(stream.get(), 44100., 1, 16, {}, 0));
    ASSERT_NE(writer, nullptr);
    // A writer that was created owns the stream and deletes it, so the unique_ptr must let go or
    // it would be deleted twice. The release comes after the null check, because without a writer
    // the stream still belongs to us.
    stream.release();
    // One second of sound, written again and again. At 220 Hz it holds exactly 220 cycles, so each
    // copy joins the next without a jump.
    juce::AudioBuffer<float> block(1, 44100);
    for (int i = 0; i < 44100; ++i)
        block.setSample(0, i, 0.5f * static_cast<float>(std::sin(2. * juce::MathConstants<double>::pi * 220. * i / 44100.)));
    // Only whole seconds are written: 120.0 gives 120 blocks, and 2.5 would give 2.
    for (int s = 0; s < static_cast<int>(seconds); ++s)
        ASSERT_TRUE(writer->writeFromAudioSampleBuffer(block, 0, 44100));
}
}  // namespace

TEST(WaveformViewer, FolderGivesOneWaveformPerAudioFileWidthsByDuration)
{
    Viewer v;
    WidgetProbe probe(v.W());
    v.W().FileChanged(Audio());
    ASSERT_EQ(v.Waves().size(), 4u);  // readme.txt and sub/ are left out
    // The 400 pixels are shared out by duration: steady.wav is half of the total, rise.wav and
    // full.wav a quarter each, and empty.wav gets nothing. The map is keyed by name, so the test
    // does not depend on the order in which the folder is listed.
    const std::map<std::string, int> widths = {{"rise.wav", 100}, {"steady.wav", 200}, {"full.wav", 100}, {"empty.wav", 0}};
    int x = 0;
    for (size_t i = 0; i < v.Waves().size(); ++i)
    {
        Waveform const& w = *v.Waves()[i];
        SCOPED_TRACE(NameOf(w));
        // Checked first because widths.at() below would throw on an unexpected file.
        ASSERT_EQ(widths.count(NameOf(w)), 1u);
        EXPECT_EQ(w.GetIndex(), static_cast<int>(i));
        EXPECT_EQ(w.getWidth(), widths.at(NameOf(w)));
        if (w.getWidth() > 0)
        {
            EXPECT_EQ(w.getBounds(), juce::Rectangle<int>(x, 0, w.getWidth(), 80));
            EXPECT_EQ(w.getParentComponent(), &v.W());
        }
        // Each waveform starts where the one before it ended. A width of 0 leaves `x` where it is,
        // so empty.wav may stand anywhere in the list.
        x += w.getWidth();
    }
    // The widths add up to the full view, with no gap left by rounding.
    EXPECT_EQ(x, 400);
    // The file without samples must count as fully loaded too, or this wait would run into its
    // time limit.
    EXPECT_TRUE(v.Loaded());
    ASSERT_NE(v.Find("empty.wav"), nullptr);
    EXPECT_EQ(v.Find("empty.wav")->GetDrawBuffer(), nullptr);  // nothing drawn
    EXPECT_FALSE(v.log.Contains("failed")) << v.log.Text();
}

TEST(WaveformViewer, WhatAPathShows)
{
    struct Row
    {
        std::string path;
        Strings names;
    };
    const Row rows[] = {
        {Audio("sub"), {"inner.wav"}},  // the text file and deeper/ are skipped
        {Audio("readme.txt"), {}},      // no format claims .txt
        {Audio("steady.wav"), {"steady.wav"}},
        {Audio("empty.wav"), {"empty.wav"}},
        {"", {}},
    };
    for (Row const& row : rows)
    {
        SCOPED_TRACE(row.path);
        Viewer v;
        // Every row starts from a viewer that already shows full.wav, so an empty result means the
        // old waveform was removed and not merely that nothing was added.
        v.W().FileChanged(Audio("full.wav"));
        v.W().FileChanged(row.path);
        Strings names;
        for (auto const& w : v.Waves())
            names.push_back(NameOf(*w));
        EXPECT_EQ(names, row.names);
        // One child component per waveform: the old one is no longer a child, while empty.wav is
        // one even though it has no width.
        EXPECT_EQ(v.W().getNumChildComponents(), static_cast<int>(row.names.size()));
    }
    Viewer zero;
    zero.W().FileChanged(Audio("empty.wav"));
    // With a total length of 0 there is no share of the width to work out, so this case must not
    // divide by the total.
    ASSERT_EQ(zero.Waves().size(), 1u);
    EXPECT_TRUE(zero.Waves()[0]->getBounds().isEmpty());  // total length 0: no width
}

TEST(WaveformViewer, SamePathKeepsTheWaveforms)
{
    Viewer v;
    v.W().FileChanged(Audio());
    ASSERT_EQ(v.Waves().size(), 4u);
    // The address stands for the object: if the viewer rebuilt its list for the same path, the
    // entry would be another Waveform.
    Waveform const* first = v.Waves()[0].get();
    v.W().Select(2, false);
    v.W().FileChanged(Audio());
    ASSERT_EQ(v.Waves().size(), 4u);
    EXPECT_EQ(v.Waves()[0].get(), first);  // no reload
    v.W().FileChanged(Audio("sub"));
    // The folder "sub" holds a single waveform, so index 2 now lies past the end of the list. Code
    // that uses the selected index has to check it against the list first.
    EXPECT_EQ(v.W().GetSelectedIndex(), 2);  // an index, kept across paths
}

TEST(WaveformViewer, NavigatorSignalFeedsTheViewerSlot)
{
    WidgetLog log;
    FakeParameterModel model;
    LayoutFragment layout("<file_navigator title='N' x='0' y='0' w='400' h='20' wildcard='*.wav'>"
                          "<smartcomponent title='file_selector' x='0' y='0' w='300' h='20'/></file_navigator>"
                          "<waveform_viewer title='W' x='0' y='20' w='400' h='80'/>",
                          model, LayoutFragment::Options{400, 100, "", false});
    ASSERT_TRUE(layout.Built()) << layout.BuildError(log);
    auto& navigator = layout.Get<FileNavigator>("N");
    auto& viewer = layout.Get<WaveformViewer>("W");
    ASSERT_TRUE(SignalConnector(&navigator, &viewer).Connect(FileNavigator::sSignal_FileChanged,
                                                             WaveformViewer::sSlot_FileChanged));
    // The waveforms are read on the next line without pumping messages, so the signal has to reach
    // the slot within this call.
    ASSERT_TRUE(navigator.SelectFile(Audio("steady.wav"), true));
    ASSERT_EQ(viewer.GetWaveforms().size(), 1u);
    // A single file is the whole duration and takes the whole width.
    EXPECT_EQ(viewer.GetWaveforms()[0]->getWidth(), 400);
    ASSERT_TRUE(navigator.SelectNextFile(1));  // wildcard "*.wav": another of the folder's WAVs
    ASSERT_EQ(viewer.GetWaveforms().size(), 1u);
    EXPECT_EQ(viewer.GetPath(), navigator.GetCurrentPath());
}

TEST(WaveformViewer, DoubleClickSelectsAndTintsTheBand)
{
    Viewer v;
    WidgetProbe probe(v.W());
    ASSERT_TRUE(probe.ListenInt(WaveformViewer::sSignal_SelectWaveform));
    v.W().FileChanged(Audio());
    // Loading must be over before the first capture. Otherwise `before` could differ from the
    // later picture because of late drawing and not because of the selection.
    ASSERT_TRUE(v.Loaded());
    Waveform* steady = v.Find("steady.wav");
    ASSERT_NE(steady, nullptr);
    ScreenWindow window(v.layout->Root());
    const juce::Image before = window.Capture();
    // Two clicks at the same point make the double-click. The point (150, 5) is relative to the
    // waveform, which is 200 wide.
    window.Click(*steady, {150, 5});
    window.Click(*steady, {150, 5});
    // The result is not checked here, since the next line compares the whole event list and shows
    // what arrived instead. It also fails if the signal came twice.
    PumpUntil([&] { return probe.Count("SelectWaveform " + std::to_string(steady->GetIndex())) == 1; }, 2000);
    EXPECT_EQ(probe.Events(), Strings{"SelectWaveform " + std::to_string(steady->GetIndex())});
    EXPECT_EQ(v.W().GetSelectedIndex(), steady->GetIndex());
    const juce::Image shot = window.Capture();
    EXPECT_FALSE(SavePngArtefact(shot, "widgets/waveform_viewer").empty());

    // Top rows hold no waveform (half level): the band is grey there, white elsewhere.
    const int left = steady->getX();
    const int right = steady->getRight();
    const juce::Colour band = shot.getPixelAt(left + 50, 3);
    EXPECT_LT(band.getBrightness(), 0.9f);
    // Red and blue nearly equal means the tint is a grey, not a paler form of the waveform's blue.
    EXPECT_NEAR(band.getRed(), band.getBlue(), 4);
    EXPECT_GT(before.getPixelAt(left + 50, 3).getBrightness(), 0.95f);
    for (auto const& w : v.Waves())  // the others are as they were
    {
        if (w.get() == steady || w->getWidth() == 0)
            continue;
        // The first and last column of each waveform are left out because the separators and the
        // band's edges lie there. Every seventh column is enough to notice a tint.
        for (int x = w->getX() + 1; x < w->getRight() - 1; x += 7)
            EXPECT_EQ(shot.getPixelAt(x, 3), before.getPixelAt(x, 3)) << NameOf(*w) << " " << x;
    }
    // Separators: grey lines at the right edge of every waveform but the last (400 is outside).
    for (auto const& w : v.Waves())
    {
        if (w->getWidth() == 0 || w->getRight() >= 400)
            continue;
        // The line is in column getRight(), the first one after the waveform. A waveform that ends
        // at 400 would put it outside the picture, hence the test above.
        const juce::Colour line = shot.getPixelAt(w->getRight(), 2);
        EXPECT_LT(line.getBrightness(), 0.7f) << w->getRight();
    }
    // The waveform itself in red 0, green 120, blue 205.
    const juce::Colour wave = shot.getPixelAt(left + 100, 40);
    EXPECT_LT(wave.getRed(), 60);
    EXPECT_GT(wave.getBlue(), 150);
    EXPECT_EQ(shot.getPixelAt(right - 50, 3), shot.getPixelAt(left + 50, 3));  // one band across
}

TEST(WaveformViewer, ReverseMirrorsThePicture)
{
    Viewer v;
    v.W().FileChanged(Audio());
    ASSERT_TRUE(v.Loaded());
    Waveform* rise = v.Find("rise.wav");
    ASSERT_NE(rise, nullptr);
    ASSERT_NE(rise->GetDrawBuffer(), nullptr);
    // juce::Image shares its pixels between copies, so a plain assignment might change along with
    // the draw buffer. createCopy() keeps the picture as it was before the reversal.
    const juce::Image normal = rise->GetDrawBuffer()->createCopy();
    const int w = normal.getWidth();
    ASSERT_EQ(w, 100);
    // The rising envelope: short at the left, tall at the right.
    EXPECT_LT(BlueHeight(normal, 5, 0, 80), BlueHeight(normal, w - 5, 0, 80));

    v.W().SetReverse(static_cast<unsigned>(rise->GetIndex()), true);
    v.W().SetReverse(99, true);  // ignored
    ASSERT_TRUE(rise->IsReversed());
    // Read straight after SetReverse() without pumping messages, so the mirrored picture has to be
    // ready when that call returns.
    juce::Image const& mirrored = *rise->GetDrawBuffer();
    int differences = 0;
    for (int y = 0; y < normal.getHeight(); ++y)
        for (int x = 0; x < w; ++x)
            differences += mirrored.getPixelAt(x, y) == normal.getPixelAt(w - 1 - x, y) ? 0 : 1;
    EXPECT_EQ(differences, 0);
    EXPECT_GT(BlueHeight(mirrored, 5, 0, 80), BlueHeight(mirrored, w - 5, 0, 80));

    // Another file on the same waveform: its own picture, none for a file of no length.
    rise->FileChanged(Audio("full.wav"));
    ASSERT_TRUE(v.Loaded());
    EXPECT_EQ(rise->mText, Audio("full.wav"));
    ASSERT_NE(rise->GetDrawBuffer(), nullptr);
    // full.wav is equally tall at both ends, unlike rise.wav, so equal heights show that the old
    // picture is gone.
    EXPECT_EQ(BlueHeight(*rise->GetDrawBuffer(), 5, 0, 80), BlueHeight(*rise->GetDrawBuffer(), w - 5, 0, 80));
    rise->FileChanged(Audio("empty.wav"));
    // The old picture is dropped within the call, with no waiting for a load.
    EXPECT_EQ(rise->GetDrawBuffer(), nullptr);
}

TEST(WaveformViewer, LoadingLeavesTheMessageThreadFree)
{
    TempDir dir;
    const fs::path path = dir.path() / "long.wav";
    // Two minutes of sound make the load last long enough for a posted message to run before it
    // ends.
    WriteLongWav(path, 120.);
    Viewer v;
    v.W().FileChanged(path.string());
    ASSERT_EQ(v.Waves().size(), 1u);
    Waveform& wave = *v.Waves()[0];
    EXPECT_NEAR(wave.GetLength(), 120., 1e-6);  // the length is there at once
    EXPECT_EQ(wave.getWidth(), 400);
    bool ran = false;
    // Starts as true so that the check below fails if the message is never run.
    bool loadedWhenRun = true;
    // The message is only queued here and runs once Loaded() starts to pump. It refers to locals
    // by reference, so it has to run before the test returns.
    juce::MessageManager::callAsync([&] {
        ran = true;
        loadedWhenRun = wave.IsFullyLoaded();
    });
    EXPECT_TRUE(v.Loaded());
    EXPECT_TRUE(ran);
    EXPECT_FALSE(loadedWhenRun);  // the posted message ran before the load ended
    ASSERT_NE(wave.GetDrawBuffer(), nullptr);
    // Column 390 of 400 stands for 390 / 400 x 120 = 117 seconds, so blue there means the file was
    // read nearly to its end.
    EXPECT_GT(BlueHeight(*wave.GetDrawBuffer(), 390, 0, 80), 20);  // the end of the file is drawn
}

TEST(WaveformViewer, ReadsWavAiffFlacAndOgg)
{
    TempDir dir;
    juce::AudioBuffer<float> second(1, 44100);
    for (int i = 0; i < 44100; ++i)
        second.setSample(0, i, 0.5f * static_cast<float>(std::sin(2. * juce::MathConstants<double>::pi * 220. * i / 44100.)));
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    juce::OggVorbisAudioFormat ogg;
    const std::pair<juce::AudioFormat*, const char*> formats[] = {
        {&wav, "a.wav"}, {&aiff, "b.aif"}, {&flac, "c.flac"}, {&ogg, "d.ogg"}};
    for (auto const& [format, name] : formats)
    {
        const juce::File file(juce::String((dir.path() / name).string()));
        auto stream = std::make_unique<juce::FileOutputStream>(file);
        ASSERT_TRUE(stream->openedOk());
        std::unique_ptr<juce::AudioFormatWriter> writer(
            format->createWriterFor(stream.get(), 44100., 1, 16, {}, 0));
        ASSERT_NE(writer, nullptr) << name;
        // As in WriteLongWav(), the writer now owns the stream. It is destroyed at the end of each
        // pass, which completes the file before the viewer opens it.
        stream.release();
        ASSERT_TRUE(writer->writeFromAudioSampleBuffer(second, 0, 44100)) << name;
    }
    Viewer v;
    v.W().FileChanged(dir.str());
    ASSERT_EQ(v.Waves().size(), 4u);
    EXPECT_TRUE(v.Loaded());
    for (auto const& w : v.Waves())
    {
        SCOPED_TRACE(NameOf(*w));
        // The tolerance of 0.02 seconds leaves room for a format whose reported length is not
        // exactly the 44100 samples written.
        EXPECT_NEAR(w->GetLength(), 1., 0.02);
        // Four files of about equal length share 400 pixels, so each gets about 100. Small
        // differences in length may shift that by a pixel or two.
        EXPECT_NEAR(w->getWidth(), 100, 2);
        ASSERT_NE(w->GetDrawBuffer(), nullptr);
        EXPECT_GT(BlueHeight(*w->GetDrawBuffer(), w->getWidth() / 2, 0, 80), 20);  // half level: about 40 rows
    }
}

TEST(WaveformViewer, UnreadableAudioIsLoggedAndTakesNoRoom)
{
    TempDir dir;
    // The file begins like a WAV but has no usable content. It is still listed, since a known
    // extension is enough to get a waveform.
    WriteFile(dir.path() / "broken.wav", "RIFF this is no wave data at all");
    fs::copy_file(Audio("steady.wav"), dir.path() / "steady.wav");
    Viewer v;
    v.W().FileChanged(dir.str());
    ASSERT_EQ(v.Waves().size(), 2u);
    // A file that cannot be read must end up as loaded as well, or anything waiting for the whole
    // list would wait in vain.
    EXPECT_TRUE(v.Loaded());
    ASSERT_NE(v.Find("broken.wav"), nullptr);
    EXPECT_EQ(v.Find("broken.wav")->GetLength(), 0.);
    EXPECT_EQ(v.Find("broken.wav")->getWidth(), 0);
    // The broken file adds 0 to the total duration, so the readable one gets the full width.
    EXPECT_EQ(v.Find("steady.wav")->getWidth(), 400);
    EXPECT_TRUE(v.log.Contains("Waveform: no samples could be read from " + (dir.path() / "broken.wav").string()))
        << v.log.Text();
}
