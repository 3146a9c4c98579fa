/*
 * Checks that nested entries share one initialisation and that a failed one can be tried again,
 * with counting InitModule and DeinitModule functions defined here for the entry code to call.
 */
#include "vst3/ModuleEntry.h"

#include <gtest/gtest.h>

namespace
{
int gInits = 0;
int gDeinits = 0;
bool gInitResult = true;
}  // namespace

bool InitModule()
{
    ++gInits;
    return gInitResult;
}

bool DeinitModule()
{
    ++gDeinits;
    return true;
}

TEST(ModuleEntry, EntriesNestAndTheLastExitDeinitialises)
{
    gInits = gDeinits = 0;
    int handle = 0;
    EXPECT_FALSE(ModuleExit()) << "exit without entry";
    ASSERT_TRUE(ModuleEntry(&handle));
    // This entry only raises the count from 1 to 2, so its null handle does not replace the first
    // one.
    ASSERT_TRUE(bundleEntry(nullptr));
    EXPECT_EQ(gInits, 1);
    EXPECT_EQ(Velmara::Vst3::GetModuleHandle(), &handle) << "the first entry's handle stays";
    EXPECT_TRUE(bundleExit());
    EXPECT_EQ(gDeinits, 0);
    EXPECT_TRUE(ModuleExit());
    EXPECT_EQ(gDeinits, 1);
    EXPECT_EQ(Velmara::Vst3::GetModuleHandle(), nullptr);
    EXPECT_FALSE(ModuleExit());
    EXPECT_EQ(gDeinits, 1);
}

TEST(ModuleEntry, AFailedInitialisationLeavesTheModuleClosed)
{
    gInits = gDeinits = 0;
    gInitResult = false;
    int handle = 0;
    EXPECT_FALSE(ModuleEntry(&handle));
    EXPECT_EQ(Velmara::Vst3::GetModuleHandle(), nullptr);
    EXPECT_FALSE(ModuleExit());
    gInitResult = true;
    EXPECT_TRUE(ModuleEntry(&handle));
    // One call failed and one succeeded; the failure left the entry count at zero.
    EXPECT_EQ(gInits, 2);
    EXPECT_TRUE(ModuleExit());
    EXPECT_EQ(gDeinits, 1);
}
