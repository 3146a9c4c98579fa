#include "TestSupport.h"

#include <juce_events/juce_events.h>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    tavrin::test::InstallNonFatalXErrorHandler();
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
