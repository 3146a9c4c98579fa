/*
 * Checks that RunProcess hands over each argument unchanged, can send output to a file, and tells
 * a program that failed to start from one that ended with a status.
 */
#include "TestSupport.h"
#include "resources/ProcessRunner.h"

#include <gtest/gtest.h>

using UpdateManager::RunProcess;

TEST(ProcessRunnerTest, ArgumentsOutputAndStatus)
{
    tavrin::test::TempDir dir;
    const std::string out = (dir.path() / "out.txt").string();
    // The word after the script becomes $0, so "$@" holds the four after it; the empty last one
    // gives the final bare bar.
    const UpdateManager::ProcessResult result =
        RunProcess({"/bin/sh", "-c", "printf '%s|' \"$@\"; exit 3", "sh", "a b", "\"q\"", "$HOME", ""}, out);
    EXPECT_TRUE(result.started);
    EXPECT_EQ(result.status, 3);
    EXPECT_EQ(tavrin::test::ReadFile(out), "a b|\"q\"|$HOME||") << "each argument arrives whole, no shell";
}

TEST(ProcessRunnerTest, ProgramLookupAndFailures)
{
    EXPECT_EQ(RunProcess({"true"}).status, 0) << "a bare name is found through PATH";
    EXPECT_EQ(RunProcess({"false"}).status, 1);
    const UpdateManager::ProcessResult missing = RunProcess({"/nonexistent/tool", "x"});
    EXPECT_FALSE(missing.started);
    EXPECT_FALSE(missing.error.empty());
    EXPECT_FALSE(RunProcess({}).started);
    // Death by a signal is reported as 128 plus its number, here 143 for SIGTERM.
    EXPECT_EQ(RunProcess({"/bin/sh", "-c", "kill -TERM $$"}).status, 128 + 15);
}
