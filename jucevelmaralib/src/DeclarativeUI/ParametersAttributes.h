#pragma once
// The parameter attributes of a layout element, resolved into parameter ids.

#include "SShared.h"
#include "XmlTools.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Velmara::JuceVelmaraLib
{
namespace DeclarativeUI
{
class IViewControlled;
}

inline constexpr char sTagAttribute_Param[] = "param";
inline constexpr char sTagAttribute_ParamInternal[] = "internal";
inline constexpr char sTagAttribute_ParamTooltip[] = "param-tooltip";
inline constexpr char sTagAttribute_MultiParam[] = "multi-param";
inline constexpr char sTagAttribute_MultiParamIdxMin[] = "param-idx-min";
inline constexpr char sTagAttribute_MultiParamIdxMax[] = "param-idx-max";
inline constexpr char sTagNode_MultipleParams[] = "multiple_params";
inline constexpr char sTagAttribute_MacroParamId[] = "macro-param-id";
inline constexpr char sTagAttribute_ParamTooltipName[] = "param-tooltip-name";

// Aliases of a "multi-param" element.
inline constexpr char M_PARAM_IDX[] = "PARAM_IDX";
inline constexpr char M_PARAM_MIN[] = "PARAM_MIN";
inline constexpr char M_PARAM_MAX[] = "PARAM_MAX";

inline constexpr uint32_t kParamIdUnset = 0xFFFFFFFF;

struct SParameterAttribute
{
    std::string mName;            // the last resolved parameter name
    uint32_t mId = kParamIdUnset;  // the element's parameter
    std::vector<uint32_t> mIds;   // the ids of a multi-parameter element, in order
    bool mInternal = false;
    bool mTooltip = true;
};

// The parameters named by `element`: its "multi-param" run or its "multiple_params" children
// (expanded as an array), then its own "param". Throws CException on a bad binding.
SParameterAttribute GetParameterAttribute(XmlNode const* element, std::string const& componentTitle,
                                          DeclarativeUI::SShared const& shared);

// One parameter attribute of `element` (null: an error), its name with the string constants of
// `shared` substituted and resolved through `shared`'s name-to-id function.
SParameterAttribute GetOneParameterAttribute(XmlNode const* element, std::string const& componentTitle,
                                             XmlAttribute const* attribute, DeclarativeUI::SShared const& shared);

// The macro and tooltip settings of a parameter widget's element onto its view: the macro
// parameter named by the element's own "macro-param-id" (its style's is not read), the tooltip
// name of the element or its style, and whether the parameter tooltip shows. Throws CException
// when the macro names no parameter.
void ApplyMacroAndTooltipAttributes(XmlNode const& element, std::string const& componentTitle,
                                    DeclarativeUI::SShared const& shared, bool tooltipEnabled,
                                    DeclarativeUI::IViewControlled& view);
}  // namespace Velmara::JuceVelmaraLib
