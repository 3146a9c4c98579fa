/*
 * Shows one audio file, or the audio files directly inside a folder, as waveforms side by side,
 * each as wide as its share of the total length. The viewer's FileChanged drops the old waveforms,
 * adds one for each file with a known extension and lays them out; a resized waveform draws its
 * picture into a buffer. Thumbnail updates redraw that picture as more levels arrive. A double
 * click goes from the waveform to the viewer's Select, which highlights the slot and emits the
 * index.
 */
#include "widgets/WaveformViewer.h"

#include "DeclarativeUI/ElementRegistry.h"
#include "ExceptionGuard.h"
#include "Log.h"

#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace Velmara::JuceVelmaraLib::DeclarativeUI
{
namespace
{
constexpr char kGui[] = "gui";

juce::File ToFile(std::string const& path)
{
    return juce::File(juce::String::fromUTF8(path.data(), static_cast<int>(path.size())));
}
// A pixel at x moves to width - 1 - x; the bytes are copied as they are.
void MirrorLeftRight(juce::Image& image)
{
    juce::Image::BitmapData data(image, juce::Image::BitmapData::readWrite);
    const int stride = data.pixelStride;
    // Sized by the pixel stride, so the swap does not depend on the image's pixel format.
    std::vector<juce::uint8> pixel(static_cast<size_t>(stride));
    // Half the width is enough: with 5 columns, 0 swaps with 4 and 1 with 3, and column 2 stays.
    for (int y = 0; y < data.height; ++y)
        for (int x = 0; x < data.width / 2; ++x)
        {
            juce::uint8* a = data.getPixelPointer(x, y);
            juce::uint8* b = data.getPixelPointer(data.width - 1 - x, y);
            std::memcpy(pixel.data(), a, pixel.size());
            std::memcpy(a, b, pixel.size());
            std::memcpy(b, pixel.data(), pixel.size());
        }
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// Waveform

Waveform::Waveform(std::string const& path, juce::AudioThumbnailCache& cache, juce::AudioFormatManager& formats,
                   WaveformViewer& viewer, int index)
    : SmartComponent(path), mThumbnail(kSourceSamplesPerThumbnailSample, formats, cache), mViewer(viewer), mIndex(index)
{
    // Added before the source is set, so that no change announced during loading is missed.
    mThumbnail.addChangeListener(this);
    SetSource(path);
}

Waveform::~Waveform() { mThumbnail.removeChangeListener(this); }

void Waveform::SetSource(std::string const& path)
{
    // Reads the header now (the length); the levels come from the cache's thread.
    const juce::File file = ToFile(path);
    // setSource takes ownership of the new FileInputSource, which is not created at all when the
    // path is no existing file.
    const bool read = file.existsAsFile() && mThumbnail.setSource(new juce::FileInputSource(file));
    if (!read)
    {
        // Clearing brings the length to 0, which makes the next RedrawImage drop the previous
        // picture.
        mThumbnail.clear();
        VLOG_WARNING(kGui, "Waveform: no samples could be read from ", path, "; nothing is drawn");
    }
}

void Waveform::FileChanged(std::string const& path)
{
    SetSource(path);
    RedrawImage();
    mText = path;
    repaint();
}

void Waveform::RedrawImage()
{
    if (mThumbnail.getTotalLength() <= 0.)
    {
        // A file of no length shows no picture, not the one of the file before it.
        if (GetDrawBuffer() != nullptr)
        {
            ResetDrawBuffers();
            repaint();
        }
        return;
    }
    juce::Graphics* g = GetGraphicsForPaint();
    const juce::Rectangle<int> bounds = mDrawBuffer->getBounds();
    g->setColour(juce::Colour(kColour));
    // Draws channel 0 alone, from the start to the end of the file across the whole buffer, at
    // unit zoom.
    mThumbnail.drawChannel(*g, bounds, 0., mThumbnail.getTotalLength(), 0, 1.f);
    // The thumbnail draws forwards on each redraw, so the mirroring is repeated here; it affects
    // the picture and not the audio.
    if (mReverse)
        MirrorLeftRight(*mDrawBuffer);
    repaint();
}

void Waveform::SetReverse(bool reverse)
{
    mReverse = reverse;
    RedrawImage();
}

void Waveform::resized()
{
    RunLoggingExceptions(kGui, "Waveform resized", [&] { RedrawImage(); });
}

void Waveform::mouseDoubleClick(juce::MouseEvent const&)
{
    RunLoggingExceptions(kGui, "Waveform double click", [&] { mViewer.Select(mIndex, true); });
}

// JUCE delivers this on the message thread while the levels are computed on the cache's thread, so
// the picture fills in step by step.
void Waveform::changeListenerCallback(juce::ChangeBroadcaster*)
{
    // More of the file was summarised.
    RunLoggingExceptions(kGui, "Waveform update", [&] { RedrawImage(); });
}

// ---------------------------------------------------------------------------------------------
// WaveformViewer

WaveformViewer::WaveformViewer(std::string const& name) : SmartComponent(name)
{
    // AddWaveform looks extensions up among these formats and would refuse each file without them.
    mFormatManager.registerBasicFormats();
    RegisterSignal<void(int)>(sSignal_SelectWaveform, FunctionType::kInt, &mSelectWaveform);
    RegisterSlot<void(std::string const&)>(sSlot_FileChanged, FunctionType::kString, [this](std::string const& path) {
        RunLoggingExceptions(kGui, "WaveformViewer FileChanged", [&] { FileChanged(path); });
    });
}

WaveformViewer::~WaveformViewer()
{
    // Waveforms are detached before they are deleted, and deleted while the cache and format
    // manager they use still exist.
    removeAllChildren();
    mWaveforms.clear();
}

std::unique_ptr<WaveformViewer> WaveformViewer::Create(XmlNode const&, std::string const& name)
{
    return std::make_unique<WaveformViewer>(name);
}

void WaveformViewer::FileChanged(std::string const& path)
{
    // The same path is not reloaded, even if the file's contents have changed.
    if (path == mPath)
        return;
    mPath = path;
    removeAllChildren();
    mWaveforms.clear();
    repaint();
    if (mPath.empty())
        return;

    const fs::path target(mPath);
    std::error_code ec;
    // A path that cannot be examined yields false here and is tried as a single file.
    if (fs::is_directory(target, ec))
    {
        // The error_code forms report failure without throwing. An error ends the loop and is
        // logged, and waveforms added so far stay. The order is whatever the file system yields.
        fs::directory_iterator it(target, ec);
        const fs::directory_iterator end;
        while (!ec && it != end)
        {
            // Kept apart from ec, so that one entry whose kind cannot be read does not end the
            // walk.
            std::error_code kindError;
            if (!it->is_directory(kindError))
                AddWaveform(it->path().string());
            it.increment(ec);
        }
        if (ec)
            VLOG_ERROR(kGui, __FILE__, ":", __LINE__, " [ ", "FileChanged", " ] ",
                       "an error occured while trying to iter through the path: ", mPath);
    }
    else
    {
        AddWaveform(mPath);
    }
    if (!mWaveforms.empty())
        LayOut();
}

bool WaveformViewer::AddWaveform(std::string const& path)
{
    const std::string extension = fs::path(path).extension().string();
    // Files are chosen by extension alone. One that then proves unreadable is still added, with
    // length 0 and so no width in LayOut.
    if (extension.empty() ||
        mFormatManager.findFormatForFileExtension(juce::String::fromUTF8(extension.data(),
                                                                         static_cast<int>(extension.size()))) == nullptr)
        return false;
    // The size before the push is the new waveform's position; refused files take no index, so
    // indices and positions agree.
    auto waveform = std::make_unique<Waveform>(path, mCache, mFormatManager, *this, static_cast<int>(mWaveforms.size()));
    addAndMakeVisible(*waveform);
    mWaveforms.push_back(std::move(waveform));
    return true;
}

void WaveformViewer::resized()
{
    RunLoggingExceptions(kGui, "WaveformViewer resized", [&] { LayOut(); });
}

void WaveformViewer::LayOut()
{
    if (mWaveforms.empty())
        return;
    double total = 0.;
    for (auto const& waveform : mWaveforms)
        total += waveform->GetLength();
    // Catches a total of zero, or NaN, before it becomes the divisor below.
    if (!(total > 0.))
        return;
    int x = 0;
    for (auto const& waveform : mWaveforms)
    {
        // A viewer 600 wide with files of 1 s and 3 s gives them 150 and 450. Truncation can leave
        // pixels free at the right: three equal files in a width of 100 get 33 each.
        const int width = static_cast<int>(static_cast<double>(getWidth()) * (waveform->GetLength() / total));
        if (width > 0)
            waveform->setBounds(x, 0, width, getHeight());
        x += width;
    }
}

void WaveformViewer::cpaint(juce::Graphics& g) const
{
    int x = 0;
    for (size_t i = 0; i < mWaveforms.size(); ++i)
    {
        const int w = mWaveforms[i]->getWidth();
        // Compared as int, so a negative selection matches no waveform.
        if (static_cast<int>(i) == mSelectedIndex)
        {
            g.setColour(juce::Colours::grey.withAlpha(0.3f));
            g.fillRect(x, 0, w, getHeight());
        }
        x += w;
        g.setColour(juce::Colours::grey);
        g.drawVerticalLine(x, 0.f, static_cast<float>(getHeight()));
    }
}

void WaveformViewer::Select(int index, bool notify)
{
    // The index is not checked; one outside the list highlights nothing. It is stored before the
    // signal goes out, and notify false changes the highlight silently.
    mSelectedIndex = index;
    repaint();
    if (notify)
        mSelectWaveform(index);
}

void WaveformViewer::SetReverse(unsigned index, bool reverse)
{
    // An index past the end is ignored.
    if (index < mWaveforms.size())
        mWaveforms[index]->SetReverse(reverse);
}

void RegisterWaveformElements(ElementRegistry& registry)
{
    registry.AddComponent(WaveformViewer::sTagNode, [](XmlNode const& element, std::string const& title,
                                                       SShared const&, IPresetManager*, UIBuilder&) {
        return std::unique_ptr<SmartComponent>(WaveformViewer::Create(element, title));
    });
}
}  // namespace Velmara::JuceVelmaraLib::DeclarativeUI
