#include "widgets/LoggerOutputView.h"

#include "ExceptionGuard.h"

#include <algorithm>
#include <string_view>
#include <utility>

namespace Velmara::JuceVelmaraLib::DeclarativeUI
{
namespace
{
constexpr char kGui[] = "gui";

// The level words in ELogLevel order and their colours.
struct LevelLook
{
    const char* word;
    juce::Colour colour;
};

LevelLook const* Looks()
{
    static const LevelLook looks[7] = {
        {"debug", juce::Colours::blue},     {"info", juce::Colours::black},  {"notice", juce::Colours::black},
        {"warning", juce::Colours::orange}, {"error", juce::Colours::red},   {"except", juce::Colours::purple},
        {"assert", juce::Colours::red},
    };
    return looks;
}
}  // namespace

// --- tokeniser -------------------------------------------------------------------------------

int LoggerOutputView::CodeTok::LevelOfLine(std::string const& line)
{
    // The word latest in level order wins.
    for (int level = 6; level >= 0; --level)
        if (line.find(Looks()[level].word) != std::string::npos)
            return level;
    return -1;
}

void LoggerOutputView::CodeTok::ReadLine(juce::CodeDocument::Iterator& source)
{
    mLine.clear();
    for (;;)
    {
        const juce::juce_wchar c = source.peekNextChar();
        if (c == 0 || c == '\n' || c == '\r')
            break;
        // The level words are ASCII; anything else only has to stay no part of one.
        mLine.push_back(c < 128 ? static_cast<char>(c) : '?');
        source.skip();
    }
    if (source.nextChar() == '\r' && source.peekNextChar() == '\n')
        source.skip();
}

int LoggerOutputView::CodeTok::LevelBefore(juce::CodeDocument::Iterator const& source)
{
    juce::CodeDocument::Iterator at(source);
    for (int lines = 0; lines < kMaxLines && !at.isSOF(); ++lines)
    {
        // Back over the previous line's break, then to that line's start.
        if (at.previousChar() == '\n' && at.peekPreviousChar() == '\r')
            at.previousChar();
        while (!at.isSOF() && at.peekPreviousChar() != '\n' && at.peekPreviousChar() != '\r')
            at.previousChar();
        juce::CodeDocument::Iterator line(at);
        ReadLine(line);
        const int level = LevelOfLine(mLine);
        if (level >= 0)
            return level;
    }
    return 0;
}

int LoggerOutputView::CodeTok::readNextToken(juce::CodeDocument::Iterator& source)
{
    // The editor resumes tokenising from positions it cached earlier, so the level carried
    // over from the last line read belongs to the line before only when reading in order.
    const int line = source.getLine();
    if (line != mNextLine)
        mLevel = LevelBefore(source);
    ReadLine(source);
    const int level = LevelOfLine(mLine);
    if (level >= 0)
        mLevel = level;
    mNextLine = line + 1;
    return mLevel;
}

juce::CodeEditorComponent::ColourScheme LoggerOutputView::CodeTok::getDefaultColourScheme()
{
    juce::CodeEditorComponent::ColourScheme scheme;
    for (int level = 0; level < 7; ++level)
        scheme.set(Looks()[level].word, Looks()[level].colour);
    return scheme;
}

// --- view ------------------------------------------------------------------------------------

LoggerOutputView::LoggerOutputView(std::string const& name) : SmartComponent(name)
{
    mEditor = std::make_unique<juce::CodeEditorComponent>(mDocument, &mTokeniser);
    // The scheme's colours are meant for a light page.
    mEditor->setColour(juce::CodeEditorComponent::backgroundColourId, juce::Colours::white);
    mEditor->setColour(juce::CodeEditorComponent::defaultTextColourId, juce::Colours::black);
    mEditor->setColour(juce::CodeEditorComponent::highlightColourId, juce::Colours::lightblue);
    mEditor->setReadOnly(true);
    mEditor->setLineNumbersShown(false);
    addAndMakeVisible(*mEditor);
}

LoggerOutputView::~LoggerOutputView()
{
    // Waits for a Print in progress; none starts afterwards.
    if (CLog* log = CSingleton<CLog>::peekInstance())
        log->SetOutput(nullptr);
    cancelPendingUpdate();
    mEditor.reset();
}

void LoggerOutputView::resized()
{
    if (mEditor != nullptr)
        mEditor->setBounds(0, 0, getWidth(), getHeight());
}

void LoggerOutputView::Print(std::string const& record)
{
    {
        std::lock_guard<std::mutex> lock(mQueueMutex);
        if (mQueue.size() >= kMaxQueued)
        {
            mQueue.pop_front();
            ++mDropped;
        }
        mQueue.push_back(record);
    }
    triggerAsyncUpdate();
}

std::size_t LoggerOutputView::GetDroppedCount() const
{
    std::lock_guard<std::mutex> lock(mQueueMutex);
    return mDropped;
}

void LoggerOutputView::handleAsyncUpdate()
{
    RunLoggingExceptions(kGui, "LoggerOutputView drain", [this] { DrainQueue(); });
}

void LoggerOutputView::DrainQueue()
{
    {
        std::lock_guard<std::mutex> lock(mQueueMutex);
        std::swap(mQueue, mDraining);
    }
    if (mDraining.empty())
        return;
    mBatch.clear();
    for (std::string const& record : mDraining)
        mBatch += record;
    mDraining.clear();
    // The batch becomes one JUCE string, which would end at a NUL byte inside a record.
    std::replace(mBatch.begin(), mBatch.end(), '\0', '?');

    const bool following = mEditor->getCaretPos().getPosition() >= mDocument.getNumCharacters();
    mDocument.insertText(mDocument.getNumCharacters(), juce::String::fromUTF8(mBatch.data(),
                                                                               static_cast<int>(mBatch.size())));
    // The document ends with an empty line after the last line break.
    const int lines = mDocument.getNumLines() - (mDocument.getLine(mDocument.getNumLines() - 1).isEmpty() ? 1 : 0);
    if (lines > kMaxLines)
        mDocument.deleteSection(juce::CodeDocument::Position(mDocument, 0, 0),
                                juce::CodeDocument::Position(mDocument, lines - kMaxLines, 0));
    mDocument.clearUndoHistory();
    mTokeniser.Restart();
    if (following)
        mEditor->moveCaretToEnd(false);
}
}  // namespace Velmara::JuceVelmaraLib::DeclarativeUI
