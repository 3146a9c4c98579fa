#pragma once
// Shared pieces of the VST3 end-to-end tests: the fixture bundle and a loaded module of it.

#include "DirectHost.h"
#include "PluginModule.h"
#include "TestPluginIds.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <memory>
#include <string>

namespace tavrin::test
{
inline const std::string kFixtureBundle = TAVRIN_TEST_PLUGIN_BUNDLE;

inline std::unique_ptr<host::PluginModule> LoadFixture()
{
    std::string error;
    auto module = host::PluginModule::Load(kFixtureBundle, error);
    EXPECT_TRUE(module) << error;
    return module;
}

inline std::unique_ptr<host::PluginInstance> CreateFixtureInstance(host::PluginModule& module,
                                                                   host::Connection connection = host::Connection::kDirect)
{
    std::string error;
    auto instance = host::PluginInstance::Create(module.factory(), fixture::kProcessorUID, connection, error);
    EXPECT_TRUE(instance) << error;
    return instance;
}

// Output (stdout and stderr) and exit status of one run of the console host.
struct RunResult
{
    int status = -1;
    std::string output;
};

inline RunResult RunHost(const std::string& arguments)
{
    RunResult result;
    const std::string command = std::string("'") + TAVRIN_HOST_PROGRAM + "' " + arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return result;
    char buffer[4096];
    size_t count = 0;
    while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        result.output.append(buffer, count);
    const int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}
}  // namespace tavrin::test
