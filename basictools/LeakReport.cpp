/*
 * Defines the one global report object, with both constructor arguments false.
 */
#include "LeakReport.h"

namespace Velmara::debug
{
WindowsLeakDumpAtKillSingleton gWindowsLeakDumpAtKillSingleton(false, false);
}
