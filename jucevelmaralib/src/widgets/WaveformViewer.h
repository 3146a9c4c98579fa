#pragma once
// The waveform of an audio file, or of every audio file of a folder side by side, each as a
// Waveform child as wide as its share of the total duration. A double-click selects one.
// Files are summarised in the background by the thumbnail cache's thread: a waveform gets its
// width from the file's header at once and its picture as the summary comes in, so the
// message thread never waits for a file. Message thread only.

#include "DeclarativeUI/SmartComponent.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <memory>
#include <string>
#include <vector>

namespace Velmara::JuceVelmaraLib::DeclarativeUI
{
class ElementRegistry;
class WaveformViewer;

class Waveform : public SmartComponent, private juce::ChangeListener
{
public:
    static constexpr int kSourceSamplesPerThumbnailSample = 512;
    static constexpr juce::uint32 kColour = 0xff0078cd;  // red 0, green 120, blue 205

    // Starts reading the file at `path` in the background; a file that cannot be read has
    // length 0.
    Waveform(std::string const& path, juce::AudioThumbnailCache& cache, juce::AudioFormatManager& formats,
             WaveformViewer& viewer, int index);
    ~Waveform() override;

    // Shows another file (read in the background as well).
    void FileChanged(std::string const& path);
    // The picture of channel 0 at the component's size (mirrored when reversed); nothing for a
    // file of no length.
    void RedrawImage();
    void SetReverse(bool reverse);

    void resized() override;
    void mouseDoubleClick(juce::MouseEvent const& event) override;

    double GetLength() const { return mThumbnail.getTotalLength(); }
    bool IsFullyLoaded() const { return mThumbnail.isFullyLoaded(); }
    bool IsReversed() const { return mReverse; }
    int GetIndex() const { return mIndex; }

private:
    void changeListenerCallback(juce::ChangeBroadcaster* source) override;
    void SetSource(std::string const& path);

    juce::AudioThumbnail mThumbnail;
    WaveformViewer& mViewer;
    int mIndex;
    bool mReverse = false;
};

class WaveformViewer : public SmartComponent
{
public:
    static constexpr const char* sTagNode = "waveform_viewer";
    static constexpr const char* sSignal_SelectWaveform = "SelectWaveform";
    static constexpr const char* sSlot_FileChanged = "FileChanged";
    static constexpr int kThumbnailCacheSize = 128;

    explicit WaveformViewer(std::string const& name);
    ~WaveformViewer() override;

    static std::unique_ptr<WaveformViewer> Create(XmlNode const& element, std::string const& name);

    // A file, or the files of a folder (not its sub-folders); "" empties the view; the path
    // already shown changes nothing.
    void FileChanged(std::string const& path);
    // False (nothing added) when no known audio format claims the path's extension.
    bool AddWaveform(std::string const& path);
    void Select(int index, bool notify);
    void SetReverse(unsigned index, bool reverse);

    void resized() override;
    void cpaint(juce::Graphics& g) const override;

    std::string const& GetPath() const { return mPath; }
    int GetSelectedIndex() const { return mSelectedIndex; }
    std::vector<std::unique_ptr<Waveform>> const& GetWaveforms() const { return mWaveforms; }
    juce::AudioFormatManager& GetFormatManager() { return mFormatManager; }

private:
    // Widths by duration, left to right.
    void LayOut();

    std::string mPath;
    juce::AudioThumbnailCache mCache{kThumbnailCacheSize};
    juce::AudioFormatManager mFormatManager;
    std::vector<std::unique_ptr<Waveform>> mWaveforms;  // destroyed before the formats and the cache
    int mSelectedIndex = -1;
    boost::signals2::signal<void(int)> mSelectWaveform;
};

// "waveform_viewer" in the element registry.
void RegisterWaveformElements(ElementRegistry& registry);
}  // namespace Velmara::JuceVelmaraLib::DeclarativeUI
