#pragma once
// The log view: the category logger's records live in a read-only code editor, one line per
// record line, coloured by level. It is the logger's receiver (CLog::Output) while it exists.
//
// The logger hands records over on its writer thread while holding its receiver lock, the
// lock that clearing the receiver takes. So Print never waits for the GUI: it appends the
// record to a bounded queue (the oldest dropped) and asks the message thread to drain it;
// the message thread inserts the queued records in one batch and keeps the last kMaxLines
// lines. The destructor clears the logger's receiver first, so no Print reaches a view
// being destroyed.

#include "DeclarativeUI/SmartComponent.h"
#include "Log.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

namespace Velmara::JuceVelmaraLib::DeclarativeUI
{
class ElementRegistry;

class LoggerOutputView : public SmartComponent, public CLog::Output, private juce::AsyncUpdater
{
public:
    static constexpr const char* sTagNode = "logger_output";
    static constexpr int kMaxLines = 5000;              // lines the document keeps
    static constexpr std::size_t kMaxQueued = 5000;     // records waiting for the message thread

    // One token per line, typed by the last of the level words ("debug" .. "assert", in
    // ELogLevel order) found in it, else by the level of the line before.
    class CodeTok : public juce::CodeTokeniser
    {
    public:
        int readNextToken(juce::CodeDocument::Iterator& source) override;
        juce::CodeEditorComponent::ColourScheme getDefaultColourScheme() override;

        // The level a line's text names, or -1 when it names none.
        static int LevelOfLine(std::string const& line);
        // Forgets where the last read stopped (the document changed).
        void Restart() { mNextLine = -1; }
        int GetCurrentLevel() const { return mLevel; }

    private:
        // Reads the rest of the line at `source` into mLine and skips its line break.
        void ReadLine(juce::CodeDocument::Iterator& source);
        // The level inherited by the line starting at `source`, from the lines before it.
        int LevelBefore(juce::CodeDocument::Iterator const& source);

        int mLevel = 0;
        int mNextLine = -1;  // the line that follows the last one read
        std::string mLine;
    };

    explicit LoggerOutputView(std::string const& name);
    ~LoggerOutputView() override;

    void resized() override;
    // Any thread: queues the record for the message thread; never waits for it.
    virtual void Print(std::string const& record) override;

    // Message thread: inserts the queued records now (otherwise done asynchronously).
    void DrainQueue();

    juce::CodeDocument& GetDocument() { return mDocument; }
    juce::CodeEditorComponent& GetEditor() { return *mEditor; }
    CodeTok& GetTokeniser() { return mTokeniser; }
    // Records dropped from a full queue since construction.
    std::size_t GetDroppedCount() const;

private:
    void handleAsyncUpdate() override;

    juce::CodeDocument mDocument;
    CodeTok mTokeniser;
    std::unique_ptr<juce::CodeEditorComponent> mEditor;

    mutable std::mutex mQueueMutex;
    std::deque<std::string> mQueue;
    std::deque<std::string> mDraining;  // message thread only; swapped with mQueue
    std::size_t mDropped = 0;
    std::string mBatch;  // message thread only
};
}  // namespace Velmara::JuceVelmaraLib::DeclarativeUI
