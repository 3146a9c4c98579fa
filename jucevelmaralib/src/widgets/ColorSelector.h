#pragma once
// The designer's colour picker: a window with a colour selector over a list of named colours.
// Backspace and space step through the list; every edit writes all entries to "color.txt" on
// the desktop and emits "ColorChanged". Message thread only.

#include "DeclarativeUI/Signals.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <string>
#include <utility>
#include <vector>

namespace Velmara::JuceVelmaraLib
{
namespace DeclarativeUI
{
class SmartComponent;
}

class ColorSelector : public juce::DocumentWindow, public DeclarativeUI::Signals, public juce::ChangeListener
{
public:
    using Entry = std::pair<juce::Colour, std::string>;

    static constexpr const char* sTagNode = "color_selector";
    static constexpr const char* sSignal_ColorChanged = "ColorChanged";
    static constexpr const char* sColorFileName = "color.txt";
    static constexpr const char* sWindowNamePrefix = "Color Selector : ";

    // With `linked`, "ColorChanged" reaches its slot "UpdateOnColorChanged" (CException when it
    // cannot be connected).
    explicit ColorSelector(DeclarativeUI::SmartComponent* linked);
    ~ColorSelector() override;

    // With a current entry: the window's name and the selector's colour follow it.
    void Update();
    // Writes every entry as "<name> : <AARRGGBB>\n" to the desktop's "color.txt", replacing it;
    // never through a link. False when nothing was written.
    bool SaveColorInFile();
    // "<desktop>/color.txt".
    static std::string ColorFilePath();

    // Backspace: the previous entry, space: the next, wrapping; then Update. Used always.
    bool keyStateChanged(bool isKeyDown) override;
    // Steps as keyStateChanged does for the keys held.
    void StepForKeys(bool backspaceDown, bool spaceDown);
    // Hides the window.
    void closeButtonPressed() override;
    // The current entry takes the selector's colour; the file is written and "ColorChanged" emitted.
    void changeListenerCallback(juce::ChangeBroadcaster* source) override;

    void SetEntries(std::vector<Entry> entries, int current);
    std::vector<Entry> const& GetEntries() const { return mEntries; }
    int GetCurrent() const { return mCurrent; }
    juce::ColourSelector& GetSelector() { return mSelector; }

private:
    juce::ColourSelector mSelector;
    std::vector<Entry> mEntries;
    int mCurrent = -1;
    boost::signals2::signal<void()> mColorChanged;
};
}  // namespace Velmara::JuceVelmaraLib
