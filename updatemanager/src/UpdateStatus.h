/*
 * Numbers the states an installer passes through and declares their text form.
 */
#pragma once
// One product's update state.

#include <string>

namespace UpdateManager
{
// UpdateManager compares these by name, as plain int values.
enum UpdateStatus : int
{
    kStatusUnknown = 0,
    kStatusUpToDate = 1,
    kStatusUpdateNeeded = 2,
    kStatusDownloadInProgress = 3,
    kStatusDownloadPaused = 4,
    kStatusDownloadFailed = 5,
    kStatusInstallerAvailable = 6,
    kStatusInstallerStart = 7,
    kStatusInstallInProgress = 8,
    kStatusInstallComplete = 9,
    kStatusOsNotSupported = 10,
    kStatusError = 11
};

std::string ToString(int status);
}  // namespace UpdateManager
