#pragma once
// Shared pieces of the VST3 end-to-end tests: the fixture bundle and a loaded module of it.

#include "DirectHost.h"
#include "PluginModule.h"
#include "TestPluginIds.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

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
}  // namespace tavrin::test
