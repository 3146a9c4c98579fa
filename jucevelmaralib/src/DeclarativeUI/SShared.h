#pragma once
// The build context that every component and widget factory reads its layout element against,
// and the source of the parameter controllers of parameter-bound views.

#include "XmlTools.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace Velmara::JuceVelmaraLib
{
class IParameterController;
class MultiModulationsCache;
class ParamTooltipManager;
}  // namespace Velmara::JuceVelmaraLib

namespace Velmara::JuceVelmaraLib::DeclarativeUI
{
class SmartComponent;
class IViewControlled;

// Geometry macros among the number constants: the parent's size, the previous sibling's edges,
// and the rest of the parent while "w" or "h" is read. -1 means unset.
inline constexpr char M_PW[] = "PW";
inline constexpr char M_PH[] = "PH";
inline constexpr char M_PXB[] = "PXB";
inline constexpr char M_PXE[] = "PXE";
inline constexpr char M_PYB[] = "PYB";
inline constexpr char M_PYE[] = "PYE";
inline constexpr char M_FILL[] = "FILL";

inline constexpr double kMacroUnset = -1.;

// The name-to-id function: (component title, parameter name, internal flag) -> parameter id,
// 0xFFFFFFFF for a name it does not know.
using ConvertParamStringToIdFunction = std::function<uint32_t(std::string const&, std::string const&, bool)>;

class IParameterControllerGenerator
{
public:
    // A new controller of parameter `id` bound to `component` and `view` (either may be null);
    // the caller owns it.
    virtual IParameterController* CreateParameterController(unsigned id, SmartComponent* component,
                                                            IViewControlled* view) const = 0;
    // A description of the parameters for the layout designer; nothing by default.
    virtual void LogParametersInfo(bool) {}

protected:
    // Not deleted through this interface: the generator (the layout builder) owns itself.
    ~IParameterControllerGenerator() = default;
};

// Plain record, copied by value where a factory needs private constants. It owns nothing it
// points to: a copy shares the root, the shared objects, the styles' elements and the generator.
struct SShared
{
    std::map<std::string, double> mDoubleConstants;       // number constants and geometry macros
    std::map<std::string, std::string> mStringConstants;  // aliases
    std::string mSkin;                                    // current skin, empty until set
    SmartComponent* mRootComponent = nullptr;
    MultiModulationsCache* mMultiModulationsCache = nullptr;
    ParamTooltipManager* mParamTooltipManager = nullptr;
    std::map<std::string, XmlNode const*> mPredefinedStyles;  // style title -> its element
    IParameterControllerGenerator* mGenerator = nullptr;
    ConvertParamStringToIdFunction mConvertParamStringToId;
    bool mStrictParamNames = false;  // a name that does not resolve is an error
};

// Sets the seven geometry macros to -1 (unset).
void ResetGeometryMacros(SShared& shared);
}  // namespace Velmara::JuceVelmaraLib::DeclarativeUI
