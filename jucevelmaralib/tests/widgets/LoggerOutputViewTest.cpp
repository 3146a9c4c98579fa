// The log view from layout fragments: the tokeniser's colours (also when the editor resumes
// tokenising part-way down), records reaching the view as the logger's receiver in each
// thread's order, the lines kept, destruction while other threads log, and its picture.

#include "GuiTestSupport.h"
#include "WidgetHarness.h"
#include "widgets/LoggerOutputView.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace Velmara::JuceVelmaraLib;
using namespace Velmara::JuceVelmaraLib::DeclarativeUI;
using namespace tavrin::test;

namespace
{
using View = LoggerOutputView;

// The token type of each line of `text`, read in order by a fresh tokeniser.
std::vector<int> TypesInOrder(juce::String const& text)
{
    juce::CodeDocument document;
    document.replaceAllContent(text);
    View::CodeTok tok;
    juce::CodeDocument::Iterator source(document);
    std::vector<int> types;
    while (source.getPosition() < document.getNumCharacters())
        types.push_back(tok.readNextToken(source));
    return types;
}

// The categories these tests record; the view takes over from the capture as the receiver.
constexpr const char* kConf = "gui debug\ndescription debug\n";

// A layout with one log view "Log" of w x h.
struct LogLayout
{
    explicit LogLayout(int w = 600, int h = 220)
        : layout(std::make_unique<LayoutFragment>("<logger_output title='Log' x='0' y='0' w='" + std::to_string(w) +
                                                      "' h='" + std::to_string(h) + "'/>",
                                                  model, LayoutFragment::Options{w, h, "", false}))
    {
    }
    View& V() const { return layout->Get<View>("Log"); }
    // Every line of the document but the empty one after the last line break.
    std::vector<std::string> Lines() const
    {
        std::vector<std::string> lines;
        juce::CodeDocument& document = V().GetDocument();
        for (int i = 0; i < document.getNumLines(); ++i)
        {
            const juce::String line = document.getLine(i).trimCharactersAtEnd("\r\n");
            if (i + 1 < document.getNumLines() || line.isNotEmpty())
                lines.push_back(line.toStdString());
        }
        return lines;
    }
    // Waits until everything logged so far is in the document.
    void Settle() const
    {
        CLog::Flush();
        PumpMessages(10);
        V().DrainQueue();
    }

    // Settles and empties the document: only what is logged afterwards is in it.
    void Clear() const
    {
        Settle();
        V().GetDocument().replaceAllContent({});
    }

    FakeParameterModel model;
    std::unique_ptr<LayoutFragment> layout;
};
}  // namespace

TEST(LoggerOutputView, LevelWordsColourEachLine)
{
    struct Row
    {
        const char* what;
        juce::String text;
        std::vector<int> types;
    };
    const Row rows[] = {
        {"an info record holding error is red", "[LOG] 1 | gui | info   | disk error\n", {4}},
        {"information counts as info", "x | information only\n", {1}},
        {"the latest word in level order wins", "assert | debug | except\nnotice warning\n", {6, 3}},
        {"a line without a word inherits", "a | warning | w\n  second line\nthird\n", {3, 3, 3}},
        {"no word from the start is debug", "plain\nerror\nplain again\n", {0, 4, 4}},
        {"words match case-sensitively", "ERROR Info\n", {0}},
        {"CR LF ends a line once", "error\r\nplain\r\n", {4, 4}},
        {"no final line break", "notice", {2}},
    };
    for (Row const& row : rows)
        EXPECT_EQ(TypesInOrder(row.text), row.types) << row.what;

    View::CodeTok tok;
    const juce::CodeEditorComponent::ColourScheme scheme = tok.getDefaultColourScheme();
    const std::vector<std::pair<const char*, juce::Colour>> colours = {
        {"debug", juce::Colours::blue},     {"info", juce::Colours::black}, {"notice", juce::Colours::black},
        {"warning", juce::Colours::orange}, {"error", juce::Colours::red},  {"except", juce::Colours::purple},
        {"assert", juce::Colours::red}};
    ASSERT_EQ(scheme.types.size(), static_cast<int>(colours.size()));
    for (int i = 0; i < scheme.types.size(); ++i)
    {
        EXPECT_EQ(scheme.types[i].name, colours[static_cast<size_t>(i)].first);
        EXPECT_EQ(scheme.types[i].colour, colours[static_cast<size_t>(i)].second);
    }
}

TEST(LoggerOutputView, ResumingPartWayDownInheritsFromTheLinesAbove)
{
    // The editor restarts tokenising at lines it cached, after reading lines further down:
    // the carried level must be that of the lines above, not of the last line read.
    juce::CodeDocument document;
    document.replaceAllContent("a | info | x\n  more\nb | error | y\n  more\nc | warning | z\n");
    View::CodeTok tok;
    juce::CodeDocument::Iterator late(juce::CodeDocument::Position(document, 4, 0));
    EXPECT_EQ(tok.readNextToken(late), 3);
    juce::CodeDocument::Iterator early(juce::CodeDocument::Position(document, 1, 0));
    EXPECT_EQ(tok.readNextToken(early), 1);  // "  more" under the info record
    EXPECT_EQ(tok.readNextToken(early), 4);
    EXPECT_EQ(tok.readNextToken(early), 4);
    juce::CodeDocument::Iterator first(juce::CodeDocument::Position(document, 0, 0));
    EXPECT_EQ(tok.readNextToken(first), 1);
}

TEST(LoggerOutputView, ShowsTheLoggersRecordsInEachThreadsOrder)
{
    LogCapture log(kConf);
    LogLayout view;
    ASSERT_TRUE(view.layout->Built()) << view.layout->BuildError(log);
    constexpr int kThreads = 4;
    constexpr int kEach = 200;
    std::vector<std::thread> threads;
    view.Clear();
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < kEach; ++i)
            {
                VLOG_INFO("gui", "record t", t, " n", i);
                if (i % 50 == 49)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    for (auto& thread : threads)
        thread.join();
    VLOG_DEBUG("description", "not configured above debug: also shown");
    VLOG_DEBUG("parameters", "not configured: never shown");
    view.Settle();
    std::vector<int> next(kThreads, 0);
    int shown = 0;
    for (std::string const& line : view.Lines())
    {
        const auto at = line.find("record t");
        if (at == std::string::npos)
            continue;
        int t = -1, n = -1;
        ASSERT_EQ(std::sscanf(line.c_str() + at, "record t%d n%d", &t, &n), 2) << line;
        ASSERT_TRUE(t >= 0 && t < kThreads) << line;
        EXPECT_EQ(n, next[static_cast<size_t>(t)]) << line;
        next[static_cast<size_t>(t)] = n + 1;
        ++shown;
    }
    EXPECT_EQ(shown, kThreads * kEach);
    for (std::string const& line : view.Lines())
        EXPECT_EQ(line.find("never shown"), std::string::npos) << line;
    EXPECT_NE(view.Lines().back().find("| debug  | not configured above debug: also shown"), std::string::npos)
        << view.Lines().back();
    EXPECT_EQ(view.V().GetDroppedCount(), 0u);
}

TEST(LoggerOutputView, KeepsTheLastLines)
{
    struct Row
    {
        const char* what;
        int drainEvery;  // records between drains; 0: once at the end (the queue drops the oldest)
        std::size_t dropped;
    };
    const Row rows[] = {{"the document keeps the last 5000 lines", 100, 0},
                        {"a queue the message thread does not drain", 0, 1000}};
    for (Row const& row : rows)
    {
        SCOPED_TRACE(row.what);
        LogCapture log(kConf);
        LogLayout view;
        ASSERT_TRUE(view.layout->Built()) << view.layout->BuildError(log);
        View& v = view.V();
        // Only this test's lines: the logger's own records (the build's) stay out.
        CLog::Flush();
        CSingleton<CLog>::getInstance()->SetOutput(nullptr);
        v.DrainQueue();
        v.GetDocument().replaceAllContent({});
        for (int i = 0; i < 6000; ++i)
        {
            v.Print("line " + std::to_string(i) + "\n");
            if (row.drainEvery > 0 && i % row.drainEvery == row.drainEvery - 1)
                v.DrainQueue();
        }
        v.DrainQueue();
        const std::vector<std::string> lines = view.Lines();
        ASSERT_EQ(lines.size(), 5000u);
        EXPECT_EQ(lines.front(), "line 1000");
        EXPECT_EQ(lines.back(), "line 5999");
        EXPECT_EQ(v.GetDroppedCount(), row.dropped);
        // The caret followed the records: the newest line is on screen.
        EXPECT_GE(v.GetEditor().getFirstLineOnScreen() + v.GetEditor().getNumLinesOnScreen(), 5000);
    }
}

TEST(LoggerOutputView, ANulByteLosesNoLaterRecord)
{
    LogCapture log(kConf);
    LogLayout view;
    ASSERT_TRUE(view.layout->Built()) << view.layout->BuildError(log);
    CLog::Flush();
    CSingleton<CLog>::getInstance()->SetOutput(nullptr);
    view.Clear();
    view.V().Print(std::string("binary \0 data\n", 14));
    view.V().Print("next record\n");
    view.V().DrainQueue();
    EXPECT_EQ(view.Lines(), (std::vector<std::string>{"binary ? data", "next record"}));
}

TEST(LoggerOutputView, DestroyedWhileFourThreadsLog)
{
    std::atomic<bool> stop{false};
    std::atomic<long> logged{0};
    std::vector<std::thread> threads;
    LogCapture log(kConf);
    {
        LogLayout view;
        ASSERT_TRUE(view.layout->Built()) << view.layout->BuildError(log);
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&, t] {
                while (!stop.load())
                {
                    VLOG_INFO("gui", "busy t", t);
                    logged.fetch_add(1);
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                }
            });
        ASSERT_TRUE(PumpUntil([&] { return view.V().GetDocument().getNumLines() > 20; }, 5000));
        // The message thread destroys the view while records are being handed to it.
        const long before = logged.load();
        view.layout.reset();
        EXPECT_TRUE(PumpUntil([&] { return logged.load() > before + 100; }, 5000));
        PumpMessages(300);  // a posted drain of the destroyed view must not run
    }
    stop = true;
    for (auto& thread : threads)
        thread.join();
    CLog::Flush();  // the writer still delivers: nothing holds it
    LogText after;
    CSingleton<CLog>::getInstance()->SetOutput(&after);
    VLOG_ERROR("gui", "after the view");
    EXPECT_TRUE(after.Contains("after the view"));
    CSingleton<CLog>::getInstance()->SetOutput(nullptr);
}

TEST(LoggerOutputView, PictureOfColouredRecords)
{
    LogCapture log(kConf);
    LogLayout view(620, 160);
    ASSERT_TRUE(view.layout->Built()) << view.layout->BuildError(log);
    ScreenWindow window(view.layout->Root());
    view.Clear();
    VLOG_DEBUG("gui", "a debug record");
    VLOG_INFO("gui", "an info record");
    VLOG_WARNING("gui", "a warning record");
    VLOG_ERROR("gui", "an error record");
    VLOG_INFO("gui", "an info record about an error");
    view.Settle();
    // Other records of the window's own may come in between: find the lines by their text.
    auto lineOf = [&](std::string const& text) {
        const std::vector<std::string> lines = view.Lines();
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i].find(text) != std::string::npos)
                return static_cast<int>(i);
        return -1;
    };
    const int info = lineOf("| an info record");
    const int error = lineOf("an info record about an error");
    ASSERT_GE(info, 0);
    ASSERT_GE(error, 0);
    ASSERT_LT(error * view.V().GetEditor().getLineHeight(), 140);
    // Some red text on the info line about an error, none on the plain info line.
    auto reddish = [&](juce::Image const& shot, int line) {
        const int lineHeight = view.V().GetEditor().getLineHeight();
        int count = 0;
        for (int y = line * lineHeight; y < (line + 1) * lineHeight; ++y)
            for (int x = 0; x < 600; ++x)
            {
                const juce::Colour c = shot.getPixelAt(x, y);
                count += c.getRed() > 150 && c.getGreen() < 90 && c.getBlue() < 90;
            }
        return count;
    };
    juce::Image shot;
    EXPECT_TRUE(PumpUntil([&] { shot = window.Capture(); return reddish(shot, error) > 20; }, 3000));
    EXPECT_EQ(reddish(shot, info), 0);
    EXPECT_FALSE(window.Screenshot("logger_output").empty());
}
