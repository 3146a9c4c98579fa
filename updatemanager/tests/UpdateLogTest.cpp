/*
 * Checks where the log folder lies and how records are labelled. GetLogDir follows the HOME of the
 * moment it is called, and each UPDATE_LOG area puts its own fixed-width prefix before the
 * severity and the text. HomeGuard changes the environment of the whole process, so it must not
 * overlap with threads that read it.
 */
#include "LogCapture.h"
#include "UpdateManagerLog.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

namespace
{
// Sets or clears HOME for one scope.
class HomeGuard
{
public:
    explicit HomeGuard(const char* value)
    {
        if (const char* old = std::getenv("HOME"))
            mOld = old;
        if (value)
            setenv("HOME", value, 1);
        else
            unsetenv("HOME");
    }
    ~HomeGuard()
    {
        if (mOld)
            setenv("HOME", mOld->c_str(), 1);
        else
            unsetenv("HOME");
    }

private:
    // Empty when HOME was not set at all, which differs from set to an empty text; the destructor
    // needs this to restore either state.
    std::optional<std::string> mOld;
};
}  // namespace

TEST(UpdateLogTest, LogDirFollowsHome)
{
    {
        HomeGuard home("/Users/a");
        EXPECT_EQ(UpdateManager::Log::GetLogDir().string(), "/Users/a/updatemanager/logs");
    }
    {
        HomeGuard home(nullptr);
        // Without HOME the tilde stays in the path as plain text.
        EXPECT_EQ(UpdateManager::Log::GetLogDir().string(), "~/updatemanager/logs");
    }
}

TEST(UpdateLogTest, EachAreaRecordsOnItsChannel)
{
    const char* const channels[] = {UpdateManager::kInternetChannelPrefix, UpdateManager::kResourcesChannelPrefix,
                                    UpdateManager::kLocalChannelPrefix,    UpdateManager::kApplicationChannelPrefix,
                                    UpdateManager::kUserChannelPrefix,     UpdateManager::kDownloadChannelPrefix,
                                    UpdateManager::kInstallChannelPrefix};
    // Two characters before the name, the name padded to eight and three after it make 13, which
    // keeps the columns aligned; "resource" is shortened to fit.
    for (const char* channel : channels)
        EXPECT_EQ(std::strlen(channel), 13u) << channel;

    tavrin::test::LogCapture log;
    UPDATE_LOG(internet, debug) << "a";
    UPDATE_LOG(resources, info) << "b";
    UPDATE_LOG(local, warning) << "c";
    UPDATE_LOG(app, error) << "d";
    UPDATE_LOG(user, fatal) << "e";
    UPDATE_LOG(download, trace) << "f";
    UPDATE_LOG(install, info) << "g";
    // A logger with a prefix of its own gets the same layout as the fixed areas.
    auto other = UpdateManager::Log::CreateLoggerWithChannel("| other    | ");
    BOOST_LOG_SEV(other, boost::log::trivial::info) << "h";
    const std::vector<std::string> expected = {
        "| internet | debug: a", "| resource | info: b", "| local    | warning: c", "| app      | error: d",
        "| user     | fatal: e", "| download | trace: f", "| install  | info: g",  "| other    | info: h"};
    // Comparing the whole list also proves the order and that debug and trace records are not
    // filtered out.
    EXPECT_EQ(log.Lines(), expected);
}
