/*
 * Puts the seven geometry macros back to -1 among the number constants, leaving others alone.
 */
#include "SShared.h"

namespace Velmara::JuceVelmaraLib::DeclarativeUI
{
void ResetGeometryMacros(SShared& shared)
{
    for (const char* name : {M_PW, M_PH, M_PXB, M_PXE, M_PYB, M_PYE, M_FILL})
        shared.mDoubleConstants[name] = kMacroUnset;
}
}  // namespace Velmara::JuceVelmaraLib::DeclarativeUI
