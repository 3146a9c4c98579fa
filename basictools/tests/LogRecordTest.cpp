/*
 * Checks the text of a single record: elapsed milliseconds, thread id, category, level and
 * message, separated by bars. The layout tests call getLogMsg, which hands the finished text
 * straight back. The later tests send arguments through buildLog and read the result from a
 * RecordSink, so they need a Flush before they look.
 */
#include "LoggerFixture.h"

#include <pthread.h>

#include <thread>

using namespace tavrin::test;

namespace
{
// Builds the expected id of the calling thread, so it has to run on the thread whose record is
// checked.
std::string ThreadText()
{
    char text[32];
    std::snprintf(text, sizeof text, "%p", reinterpret_cast<void*>(pthread_self()));
    return text;
}

std::string Message(const std::string& text)
{
    std::ostringstream s;
    s << text;
    return CSingleton<CLog>::getInstance()->getLogMsg("preset", ELogLevel::kInfo, s);
}
}  // namespace

class LogRecordTest : public LoggerTest
{
};

// Fields are padded to 6, 15 and 6 characters for time, category and level; longer values push the
// rest to the right. Microseconds are cut to milliseconds, not rounded: 1532999 gives 1532.
TEST_F(LogRecordTest, FieldsAreLeftJustifiedAndNeverCut)
{
    struct Case
    {
        int64_t elapsedMicros;
        const char* category;
        ELogLevel level;
        std::string expectedHead;
    };
    const Case cases[] = {
        {1532999, "preset", ELogLevel::kInfo, "[LOG] 1532   | "},
        {0, "gui", ELogLevel::kDebug, "[LOG] 0      | "},
        {123456789000, "gui", ELogLevel::kWarning, "[LOG] 123456789 | "},
    };
    // Set before the logger is fetched, because the elapsed time counts from the logger's start;
    // the rows add their microseconds to this value.
    FakeClock clock(1'000'000'000);
    CLog* log = Log();
    for (const Case& c : cases)
    {
        FakeClock::now = 1'000'000'000 + c.elapsedMicros;
        std::ostringstream s;
        s << "text";
        const std::string record = log->getLogMsg(c.category, c.level, s);
        EXPECT_EQ(record.substr(0, c.expectedHead.size()), c.expectedHead);
    }

    FakeClock::now = 1'000'000'000 + 7000;
    std::ostringstream s;
    s << "two\nlines";
    // A line break inside the message does not repeat the head, and one line end is added after
    // the text.
    EXPECT_EQ(log->getLogMsg("preset", ELogLevel::kWarning, s),
              "[LOG] 7      | " + ThreadText() + " | preset          | warning | two\nlines\n");
    std::ostringstream s2;
    s2 << "x";
    EXPECT_EQ(log->getLogMsg("a_category_longer_than_15", ELogLevel::kError, s2),
              "[LOG] 7      | " + ThreadText() + " | a_category_longer_than_15 | error  | x\n");
}

TEST_F(LogRecordTest, ThreadIdIsTheNativeHandleAsPointer)
{
    const std::string mine = Message("m");
    EXPECT_NE(mine.find(" | " + ThreadText() + " | "), std::string::npos) << mine;
    EXPECT_EQ(ThreadText().substr(0, 2), "0x");

    std::string other, otherId;
    std::thread t([&] {
        other = Message("o");
        otherId = ThreadText();
    });
    // After the join both strings can be read without a race. The main thread is still alive, so
    // the ended thread cannot have had the same id.
    t.join();
    EXPECT_NE(otherId, ThreadText());
    EXPECT_NE(other.find(" | " + otherId + " | "), std::string::npos) << other;
}

TEST_F(LogRecordTest, BuildLogStreamsEveryArgumentWithDefaultFormatting)
{
    Configure("preset debug\n");
    RecordSink sink;
    Log()->SetOutput(&sink);
    // std::hex is passed on like any other argument and acts on the 255 after it, giving ff.
    Log()->buildLog("preset", ELogLevel::kInfo, "a=", 1, " b=", 2.5, ' ', std::hex, 255);
    // The stream of the next record starts afresh: no hex left over.
    Log()->buildLog("preset", ELogLevel::kInfo, 255, " ", 1.0 / 3);
    CLog::Flush();
    const auto records = sink.Records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_NE(records[0].find("| info   | a=1 b=2.5 ff\n"), std::string::npos) << records[0];
    EXPECT_NE(records[1].find("| info   | 255 0.333333\n"), std::string::npos) << records[1];
}

TEST_F(LogRecordTest, NestedRecordWhileFormattingKeepsBothTexts)
{
    Configure("preset debug\n");
    RecordSink sink;
    Log()->SetOutput(&sink);
    // Streaming a pointer to Print calls it in the middle of the outer record, and it then logs a
    // record of its own. With one stream shared by both, the inner text would mix with "begin " or
    // erase it.
    struct Printer
    {
        static std::ostream& Print(std::ostream& out)
        {
            VLOG_INFO("preset", "inner");
            return out << "outer-part";
        }
    };
    Log()->buildLog("preset", ELogLevel::kInfo, "begin ", Printer::Print, " end");
    CLog::Flush();
    const std::string text = sink.Text();
    EXPECT_NE(text.find("| inner\n"), std::string::npos) << text;
    EXPECT_NE(text.find("| begin outer-part end\n"), std::string::npos) << text;
}
