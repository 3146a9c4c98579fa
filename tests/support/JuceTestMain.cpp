#include "TestSupport.h"

#include <juce_events/juce_events.h>
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    // Without a display of its own, JUCE would try ":0", which may be another test's Xvfb
    // that goes away mid-run. Point it at a display that never exists instead.
    if (std::getenv("DISPLAY") == nullptr)
        setenv("DISPLAY", ":65531", 0);
    tavrin::test::InstallNonFatalXErrorHandler();
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
