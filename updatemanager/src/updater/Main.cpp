/*
 * Hands control to RunUpdater and supplies the factory through which JUCE makes the application
 * object.
 */
#include "updater/JUCEUpdaterApplication.h"

juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new Updater::JUCEUpdaterApplication();
}

int main(int argc, char** argv)
{
    return Updater::RunUpdater(argc, argv);
}
