/*
 * Keeps a list of named colours and one colour selector in step, in both directions. Stepping with
 * the keys moves mCurrent, and Update copies that entry into the selector silently, so browsing
 * neither writes the file nor emits the signal. An edit in the selector comes back through
 * changeListenerCallback, which stores the colour in the current entry, then saves, then emits.
 * Both directions share mCurrent, which is -1 for no current entry or an index into mEntries.
 */
#include "widgets/ColorSelector.h"

#include "DeclarativeUI/SmartComponent.h"
#include "Exception.h"
#include "ExceptionGuard.h"
#include "Log.h"
#include "PathUtils.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Velmara::JuceVelmaraLib
{
namespace
{
constexpr int kSelectorFlags =
    juce::ColourSelector::showAlphaChannel | juce::ColourSelector::showColourAtTop | juce::ColourSelector::showSliders;

bool WriteAll(int fd, std::string const& text)
{
    // write may take fewer bytes than asked for, so the loop goes on from `done`: with 60 of 100
    // bytes written, the next call starts at byte 60 and asks for 40. An empty text makes no call
    // and succeeds.
    std::size_t done = 0;
    while (done < text.size())
    {
        const ssize_t written = ::write(fd, text.data() + done, text.size() - done);
        // A signal that interrupts the call before anything is written is no failure; the same
        // bytes are tried again.
        if (written < 0 && errno == EINTR)
            continue;
        // Zero counts as a failure too, since going on without progress could loop for ever.
        if (written <= 0)
            return false;
        done += static_cast<std::size_t>(written);
    }
    return true;
}
}  // namespace

ColorSelector::ColorSelector(DeclarativeUI::SmartComponent* linked)
    : juce::DocumentWindow("Color Selector", juce::Colours::lightgrey, juce::DocumentWindow::allButtons),
      mSelector(kSelectorFlags, 4, 7)
{
    RegisterSignal<void()>(sSignal_ColorChanged, DeclarativeUI::FunctionType::kVoid, &mColorChanged);
    mSelector.addChangeListener(this);
    if (linked != nullptr)
    {
        DeclarativeUI::SignalConnector connector(this, linked);
        if (!connector.Connect(sSignal_ColorChanged, DeclarativeUI::SmartComponent::sSlot_UpdateOnColorChanged))
            THROW_CEXCEPTION(std::string("Cannot connect signal ColorChanged from ColorSelector to slot ") +
                             DeclarativeUI::SmartComponent::sSlot_UpdateOnColorChanged + " from SmartComponent");
    }
}

ColorSelector::~ColorSelector() { mSelector.removeChangeListener(this); }

void ColorSelector::SetEntries(std::vector<Entry> entries, int current)
{
    mEntries = std::move(entries);
    // An index outside the list becomes -1. The window and the selector show the new entry only
    // after Update.
    mCurrent = current >= 0 && current < static_cast<int>(mEntries.size()) ? current : -1;
}

void ColorSelector::Update()
{
    if (mCurrent < 0 || mCurrent >= static_cast<int>(mEntries.size()))
        return;
    Entry const& entry = mEntries[static_cast<std::size_t>(mCurrent)];
    setName(juce::String(sWindowNamePrefix) + juce::String::fromUTF8(entry.second.c_str()));
    // With a notification this would come back to changeListenerCallback as an edit, and each step
    // would rewrite the file.
    mSelector.setCurrentColour(entry.first, juce::dontSendNotification);
}

bool ColorSelector::keyStateChanged(bool)
{
    RunLoggingExceptions("gui", "ColorSelector keys", [this] {
        StepForKeys(juce::KeyPress::isKeyCurrentlyDown(juce::KeyPress::backspaceKey),
                    juce::KeyPress::isKeyCurrentlyDown(juce::KeyPress::spaceKey));
    });
    return true;
}

void ColorSelector::StepForKeys(bool backspaceDown, bool spaceDown)
{
    const int count = static_cast<int>(mEntries.size());
    if (count == 0 || (!backspaceDown && !spaceDown))
        return;
    // No current entry counts as entry 0. Adding count keeps the left side of % from going
    // negative: with 3 entries, backspace at 0 gives (0 - 1 + 3) % 3 = 2, and space at 2 gives 0.
    // With both keys held, backspace wins.
    const int current = mCurrent < 0 ? 0 : mCurrent;
    if (backspaceDown)
        mCurrent = (current - 1 + count) % count;
    else
        mCurrent = (current + 1) % count;
    Update();
}

void ColorSelector::closeButtonPressed() { setVisible(false); }

void ColorSelector::changeListenerCallback(juce::ChangeBroadcaster* source)
{
    RunLoggingExceptions("gui", "ColorSelector change", [&] {
        // The entry is updated first, so that the file and the connected slots see the new colour.
        // A failed save does not hold back the signal.
        if (source == &mSelector && mCurrent >= 0 && mCurrent < static_cast<int>(mEntries.size()))
            mEntries[static_cast<std::size_t>(mCurrent)].first = mSelector.getCurrentColour();
        SaveColorInFile();
        mColorChanged();
    });
}

std::string ColorSelector::ColorFilePath()
{
    std::string desktop;
    GetLocation(Location::kDesktop, desktop);
    while (desktop.size() > 1 && desktop.back() == '/')
        desktop.pop_back();
    return desktop + "/" + sColorFileName;
}

bool ColorSelector::SaveColorInFile()
{
    const std::string path = ColorFilePath();
    // A link at the fixed path is not followed, and nothing but a plain file is written.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0)
    {
        VLOG_WARNING("gui", "Cannot open ", path, " for writing: ", std::strerror(errno));
        return false;
    }
    // The type is checked on the open descriptor, not on the path, so the file checked is the file
    // written.
    struct stat info = {};
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    if (!ok)
        VLOG_WARNING("gui", "Not a plain file, left as it is: ", path);
    std::string text;
    for (Entry const& entry : mEntries)
        text += entry.second + " : " + entry.first.toString().toStdString() + "\n";
    // The old content is cut only after the type check has passed, which is why open has no
    // O_TRUNC.
    ok = ok && ::ftruncate(fd, 0) == 0 && WriteAll(fd, text);
    ::close(fd);
    return ok;
}
}  // namespace Velmara::JuceVelmaraLib
