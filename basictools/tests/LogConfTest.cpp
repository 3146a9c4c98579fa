/*
 * Checks how configuration text becomes the logger's table of categories and levels, what is
 * printed while it is read, and where the output then goes. A test typically loads a text with
 * Configure, then asks IsRecorded, reads the captured standard output or compares a file on disk.
 * The logger is one shared instance, so a test that needs a new start time or a newly opened file
 * destroys it first. Records reach the output through a writer thread, hence the Flush or the
 * destruction ahead of checks on their text.
 */
#include "LoggerFixture.h"

#include <cstdlib>
#include <ctime>
#include <filesystem>

using namespace tavrin::test;
namespace fs = std::filesystem;

class LogConfTest : public LoggerTest
{
};

// Each row loads its text afresh and asks about one category at one level. A category records its
// own level and the more severe ones: with "preset info", kInfo is kept and kDebug is not. A
// category without an entry refuses even kAssert, so a false at kAssert means that the line made
// no entry.
TEST_F(LogConfTest, CategoryTableFollowsTheConfiguration)
{
    struct Case
    {
        const char* conf;
        const char* category;
        ELogLevel level;
        bool recorded;
    };
    // 4 + 300 characters ahead of the line end, over the limit of 255.
    const std::string longLine = "gui " + std::string(300, 'x') + "\n";
    // DebugAllFlag acts on the category lines after it, and only with a positive number: 1 ahead
    // of "gui error" lets kDebug through, 1 behind it not even kWarning; 2x still counts as
    // positive. An unknown level such as verbose leaves the category at error, and level names are
    // case-sensitive. A line starting with // is a comment, but an indented one is split into
    // words, so "  // word" makes a category named "//". One word or three words make no entry.
    const Case cases[] = {
        {"preset info\n", "preset", ELogLevel::kDebug, false},
        {"preset info\n", "preset", ELogLevel::kInfo, true},
        {"preset info\n", "other", ELogLevel::kAssert, false},
        {"DebugAllFlag 1\ngui error\n", "gui", ELogLevel::kDebug, true},
        {"gui error\nDebugAllFlag 1\n", "gui", ELogLevel::kWarning, false},
        {"gui error\nDebugAllFlag 1\n", "gui", ELogLevel::kError, true},
        {"DebugAllFlag 0\ngui info\n", "gui", ELogLevel::kDebug, false},
        {"DebugAllFlag -3\ngui info\n", "gui", ELogLevel::kDebug, false},
        {"DebugAllFlag 2x\ngui info\n", "gui", ELogLevel::kDebug, true},
        {"preset info\npreset error\n", "preset", ELogLevel::kInfo, true},
        {"preset verbose\n", "preset", ELogLevel::kWarning, false},
        {"preset verbose\n", "preset", ELogLevel::kError, true},
        {"preset Info\n", "preset", ELogLevel::kInfo, false},
        {"  // word\n", "//", ELogLevel::kError, true},
        {"// preset debug\n", "preset", ELogLevel::kAssert, false},
        {"//preset debug\n", "//preset", ELogLevel::kAssert, false},
        {"preset\tinfo\r\n", "preset", ELogLevel::kInfo, true},
        {" \t preset \t\t info  \n", "preset", ELogLevel::kInfo, true},
        {"preset info extra\n", "preset", ELogLevel::kAssert, false},
        {"preset\n", "preset", ELogLevel::kAssert, false},
        {"preset info", "preset", ELogLevel::kInfo, true},  // no final newline
    };
    for (const Case& c : cases)
    {
        Configure(c.conf);
        EXPECT_EQ(Log()->IsRecorded(c.category, c.level), c.recorded) << c.conf << " / " << c.category;
    }
    // A line longer than 255 characters is skipped; the lines after it are read.
    Configure(longLine + "timing notice\n");
    // Had the long line been cut instead of skipped, its unknown level would have left gui at
    // error, and kAssert would be recorded.
    EXPECT_FALSE(Log()->IsRecorded("gui", ELogLevel::kAssert));
    EXPECT_TRUE(Log()->IsRecorded("timing", ELogLevel::kNotice));
}

TEST_F(LogConfTest, ConsoleLinesOfAReload)
{
    // Starts the logger before the capture, so that its initialization line stays out of the exact
    // comparison below.
    Log();
    StdoutCapture out;
    const std::string path = Configure("// comment\n\n \t\npreset info\ngui verbose\nDebugAllFlag 1\nbad line here\n"
                                       "timing warning\n");
    // The comment, the empty line and the blank line leave no trace here. The unknown level is
    // reported after its category line, and the malformed line is quoted in full.
    const std::string expected = "## Config File : " + path +
                                 "\n"
                                 "###################### \n"
                                 "## Log Conf parsing ## \n"
                                 "###################### \n"
                                 "## Category : preset       level : info\n"
                                 "## Category : gui          level : verbose\n"
                                 "Log level verbose not existing.\n"
                                 "## DebugAllFlag : 1\n"
                                 "## WARNING : this line is ignored as not well-formed bad line here\n"
                                 "## Category : timing       level : warning\n"
                                 "###################### \n"
                                 "#### Output file not open ()\n";
    EXPECT_EQ(out.Text(), expected);
    // The console shows the level as written, warning, while the table holds debug because
    // DebugAllFlag 1 stood ahead of the line.
    EXPECT_TRUE(Log()->IsRecorded("timing", ELogLevel::kDebug));
}

// Both an empty path and the path of a file that does not exist leave the table empty: the old
// entries go before the new file is read, whether or not there is one.
TEST_F(LogConfTest, ReloadEmptiesTheTable)
{
    Configure("preset info\n");
    StdoutCapture out;
    Log()->reloadConf("");
    EXPECT_FALSE(Log()->IsRecorded("preset", ELogLevel::kAssert));
    // Fills the table again; otherwise the check for the missing file would pass on what the empty
    // path had already cleared.
    Configure("preset info\n");
    const std::string missing = (mDir.path() / "missing.conf").string();
    Log()->reloadConf(missing);
    EXPECT_FALSE(Log()->IsRecorded("preset", ELogLevel::kAssert));
    const std::string text = out.Text();
    EXPECT_NE(text.find("#### Log conf file empty.\n"), std::string::npos) << text;
    EXPECT_NE(text.find("## Config File : " + missing + "\nConf file " + missing + " not found.\n"), std::string::npos)
        << text;
}

// Unlike reloadConf, parseConfFile keeps the entries it finds: gui is added, and the second preset
// line cannot lower the level from info to error.
TEST_F(LogConfTest, ParseConfFileAddsToTheTable)
{
    Configure("preset info\n");
    const std::string more = (mDir.path() / "more.conf").string();
    WriteFile(more, "gui debug\npreset error\n");
    Log()->parseConfFile(more);
    EXPECT_TRUE(Log()->IsRecorded("gui", ELogLevel::kDebug));
    EXPECT_TRUE(Log()->IsRecorded("preset", ELogLevel::kInfo));  // the first line stays in force
}

// buildLog itself applies the table, without the help of a macro: of the three records, only the
// one at a configured level reaches the console and the receiver.
TEST_F(LogConfTest, UnconfiguredCategoryReachesNeitherOutputNorReceiver)
{
    Configure("preset info\n");
    RecordSink sink;
    Log()->SetOutput(&sink);
    StdoutCapture out;
    Log()->buildLog("gui", ELogLevel::kAssert, "gui text");
    Log()->buildLog("preset", ELogLevel::kDebug, "too low");
    Log()->buildLog("preset", ELogLevel::kInfo, "kept");
    CLog::Flush();
    const std::string text = out.Text();
    EXPECT_EQ(text.find("gui text"), std::string::npos);
    EXPECT_EQ(text.find("too low"), std::string::npos);
    EXPECT_NE(text.find("| preset          | info   | kept\n"), std::string::npos) << text;
    ASSERT_EQ(sink.Records().size(), 1u);
    EXPECT_NE(sink.Records()[0].find("kept"), std::string::npos);
}

namespace
{
// Local time, as the logger's time stamp reads it.
int64_t LocalMicros(int year, int month, int day, int hour, int minute, int second)
{
    std::tm t{};
    // std::tm counts years from 1900 and months from 0, so March 2015 is stored as 115 and 2.
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    // A negative value lets mktime find out whether daylight saving time applies on that day; a
    // fixed 0 or 1 could shift the result by an hour.
    t.tm_isdst = -1;
    return static_cast<int64_t>(std::mktime(&t)) * 1000000;
}

// Points HOME to another directory for the life of the object and puts the saved text back at its
// end, also when an assertion leaves the test early.
struct ScopedHome
{
    explicit ScopedHome(const std::string& home)
    {
        // getenv returns null for an unset variable, which must not be assigned to a string. The
        // text is copied because setenv may invalidate the pointer.
        if (const char* old = std::getenv("HOME"))
            mOld = old;
        setenv("HOME", home.c_str(), 1);
    }
    ~ScopedHome() { setenv("HOME", mOld.c_str(), 1); }
    std::string mOld;
};
}  // namespace

// A plain file name is placed in the Desktop directory under HOME and extended by the logger's
// start time. Once the file is open, records go there and no longer to the console.
TEST_F(LogConfTest, OutputFileOnTheDesktopIsNamedAfterTheStartTime)
{
    struct Case
    {
        int day;
        const char* name;
    };
    // The day takes two places, with an underscore for a missing first digit: day 3 gives Mar__3,
    // day 23 gives Mar_23.
    const Case cases[] = {{3, "mylog_2015_Mar__3_09-05-07"}, {23, "mylog_2015_Mar_23_09-05-07"}};
    ScopedHome home(mDir.str());
    fs::create_directories(mDir.path() / "Desktop");
    for (const Case& c : cases)
    {
        // A living logger would keep its start time and its open file, so each row needs a new
        // one, created after the fake clock is set.
        CSingleton<CLog>::destroyInstance();
        FakeClock clock(LocalMicros(2015, 3, c.day, 9, 5, 7));
        StdoutCapture out;
        Configure("OutputFile mylog\npreset info\n");
        const std::string expected = (mDir.path() / "Desktop" / c.name).string();
        EXPECT_EQ(Log()->OutputFilePath(), expected);
        Log()->buildLog("preset", ELogLevel::kInfo, "into the file");
        CLog::Flush();
        // Ending the logger writes its destruction line, which the last check looks for in the
        // file.
        CSingleton<CLog>::destroyInstance();
        const std::string console = out.Text();
        EXPECT_NE(console.find("## OutputFile : mylog\n"), std::string::npos) << console;
        EXPECT_NE(console.find("## Final Output File : " + expected + "\n"), std::string::npos) << console;
        EXPECT_EQ(console.find("into the file"), std::string::npos) << console;

        const std::string file = ReadFile(expected);
        // Position 0: the redirection notice is the first text in the file, ahead of any record.
        EXPECT_EQ(file.find("#### Stdout redirected to file " + expected + "\n"), 0u) << file;
        EXPECT_NE(file.find("| preset          | info   | into the file\n"), std::string::npos) << file;
        EXPECT_NE(file.find("#### Log engine destruction.\n"), std::string::npos) << file;
    }
}

// A name with a slash gets neither the Desktop directory nor a time stamp. The tilde is not
// expanded either, so the path means a directory literally named "~", and the open fails.
TEST_F(LogConfTest, NameWithSeparatorIsUsedUnchanged)
{
    StdoutCapture out;
    Configure("OutputFile ~/mylog.txt\n");
    EXPECT_EQ(Log()->OutputFilePath(), "");
    EXPECT_NE(out.Text().find("#### Output file not open (~/mylog.txt)\n"), std::string::npos) << out.Text();
}

// A zero byte in the name would open the file named by the text before it.
TEST_F(LogConfTest, LineWithAZeroByteIsIgnored)
{
    StdoutCapture out;
    const std::string cut = (mDir.path() / "cut").string();
    // The zero byte is joined in as a std::string, since a plain C string would end there and the
    // rest of the line would never reach the file.
    Configure("OutputFile " + cut + std::string(1, '\0') + "/rest\npreset info\n");
    EXPECT_EQ(Log()->OutputFilePath(), "");
    EXPECT_FALSE(fs::exists(cut));
    EXPECT_TRUE(Log()->IsRecorded("preset", ELogLevel::kInfo)) << "the next line still counts";
    EXPECT_NE(out.Text().find("## WARNING : this line is ignored as not well-formed OutputFile " + cut),
              std::string::npos)
        << out.Text();
}

// Following the link would put log text into the target. The open is refused instead, the target
// keeps its content, and the records stay on standard output.
TEST_F(LogConfTest, OutputFileIsNotOpenedThroughASymbolicLink)
{
    const fs::path target = mDir.path() / "target.txt";
    const fs::path link = mDir.path() / "link.log";
    WriteFile(target, "keep me");
    fs::create_symlink(target, link);
    StdoutCapture out;
    Configure("OutputFile " + link.string() + "\npreset info\n");
    Log()->buildLog("preset", ELogLevel::kInfo, "not into the target");
    CLog::Flush();
    EXPECT_EQ(Log()->OutputFilePath(), "");
    EXPECT_EQ(ReadFile(target), "keep me");
    const std::string text = out.Text();
    EXPECT_NE(text.find("#### Output file not open (" + link.string() + ")\n"), std::string::npos) << text;
    EXPECT_NE(text.find("not into the target"), std::string::npos) << text;
}

// The first logger drops what an earlier run left in the file. A logger created again in the same
// process must append, or the records of the first would be lost.
TEST_F(LogConfTest, FirstLoggerTruncatesALoggerCreatedAgainAppends)
{
    const fs::path file = mDir.path() / "run.log";
    WriteFile(file, "from an earlier run\n");
    const std::string conf = "OutputFile " + file.string() + "\npreset info\n";
    {
        StdoutCapture out;
        Configure(conf);
        Log()->buildLog("preset", ELogLevel::kInfo, "first logger");
        // A later reload keeps the open file and redirects again.
        Configure("OutputFile " + (mDir.path() / "other.log").string() + "\npreset info\n");
        Log()->buildLog("preset", ELogLevel::kInfo, "after reload");
        CSingleton<CLog>::destroyInstance();
        Configure(conf);
        Log()->buildLog("preset", ELogLevel::kInfo, "second logger");
        // Ending the logger writes out what is pending, so the file is complete before it is read
        // below.
        CSingleton<CLog>::destroyInstance();
        EXPECT_EQ(out.Text().find("logger\n"), std::string::npos);
    }
    EXPECT_FALSE(fs::exists(mDir.path() / "other.log"));
    const std::string text = ReadFile(file);
    EXPECT_EQ(text.find("from an earlier run"), std::string::npos) << text;
    const auto first = text.find("| first logger\n");
    const auto reload = text.find("| after reload\n");
    const auto second = text.find("| second logger\n");
    // npos is the largest value of its type, so without these checks a missing record could still
    // satisfy the order comparisons.
    ASSERT_NE(first, std::string::npos) << text;
    ASSERT_NE(reload, std::string::npos) << text;
    ASSERT_NE(second, std::string::npos) << text;
    EXPECT_LT(first, reload);
    EXPECT_LT(reload, second);
    // One notice for each of the three Configure calls. The second asked for other.log, yet its
    // notice names run.log, which stayed open.
    EXPECT_EQ(Count(text, "#### Stdout redirected to file " + file.string() + "\n"), 3) << text;
}

namespace
{
// Repeated calls pass through one and the same VLOG_INFO, so whatever the macro keeps for a site
// would carry over from one configuration to the next.
void LiteralSite(const char* text)
{
    VLOG_INFO("preset", text);
}

// Here the category changes between calls at one site, so an answer found for gui must not be
// reused for preset.
void VariableSite(const char* category, const char* text)
{
    VLOG_INFO(category, text);
}
}  // namespace

// The numbered texts must arrive and the dropped ones must not. After "preset error", LiteralSite
// fails on its level and VariableSite on gui, which is no longer in the table.
TEST_F(LogConfTest, CallSitesFollowEveryReloadAndANewLogger)
{
    RecordSink sink;
    Configure("preset info\ngui info\n");
    Log()->SetOutput(&sink);
    LiteralSite("one");
    VariableSite("gui", "two");
    VariableSite("preset", "three");
    Configure("preset error\n");
    LiteralSite("dropped");
    VariableSite("gui", "dropped");
    Configure("preset debug\n");
    LiteralSite("four");
    CLog::Flush();
    // Takes the receiver off only after the flush, so that the first four texts have been
    // delivered. The new logger below has to be given it again.
    Log()->SetOutput(nullptr);
    CSingleton<CLog>::destroyInstance();
    // The logger that held the configuration is gone, so the site must not act on its earlier
    // answer for preset.
    LiteralSite("no table yet");
    Configure("preset info\n");
    Log()->SetOutput(&sink);
    LiteralSite("five");
    // Configurations read before, by this logger or the ended one: the sites follow too.
    Configure("preset error\n");
    LiteralSite("dropped");
    Configure("preset info\ngui info\n");
    LiteralSite("six");
    CLog::Flush();
    std::string texts;
    // Keeps what follows the last separator, line end included: a record ending in "| info   |
    // one\n" adds "one\n".
    for (const std::string& r : sink.Records())
        texts += r.substr(r.rfind("| ") + 2);
    EXPECT_EQ(texts, "one\ntwo\nthree\nfour\nfive\nsix\n");
}
