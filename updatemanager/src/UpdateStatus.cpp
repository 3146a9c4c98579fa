/*
 * Turns a status number into the text used in log messages.
 */
#include "UpdateStatus.h"

namespace UpdateManager
{
std::string ToString(int status)
{
    switch (status)
    {
        case kStatusUnknown: return "unknown";
        case kStatusUpToDate: return "up-to-date";
        case kStatusUpdateNeeded: return "update needed";
        case kStatusDownloadInProgress: return "download in progress";
        case kStatusDownloadPaused: return "download paused";
        case kStatusInstallerAvailable: return "installer available";
        case kStatusInstallerStart: return "installer start";
        case kStatusInstallInProgress: return "install in progress";
        case kStatusInstallComplete: return "install complete";
        case kStatusError: return "error";
        // Catches any number without a case above; the brackets tell it from the real
        // kStatusError, which gives "error".
        default: return "<error>";
    }
}
}  // namespace UpdateManager
