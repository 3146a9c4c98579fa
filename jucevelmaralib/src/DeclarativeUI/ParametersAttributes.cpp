/*
 * Resolves the parameter attributes of a layout element into ids and passes macro and tooltip
 * settings to a view. GetParameterAttribute works on a private copy of the build context, expands
 * either a numbered run or a list of children, then lets the element's own parameter override the
 * result. Names are resolved in GetOneParameterAttribute, which substitutes the string constants,
 * asks the context's name-to-id function and, unless names are strict, tries the name as a number.
 */
#include "ParametersAttributes.h"

#include "ArithmeticExpression.h"
#include "IViewControlled.h"
#include "Exception.h"
#include "StringUtils.h"
#include "UIBuilderUtils.h"

#include <cerrno>

namespace Velmara::JuceVelmaraLib
{
using DeclarativeUI::AttributeText;
using DeclarativeUI::SShared;

namespace
{
// Name, id and flags of one resolved attribute; the id list stays.
void TakeOne(SParameterAttribute& result, SParameterAttribute const& one)
{
    result.mName = one.mName;
    result.mId = one.mId;
    result.mInternal = one.mInternal;
    result.mTooltip = one.mTooltip;
}

// A parameter name that the context does not know, read as a number: its leading decimal
// digits when they give a 32-bit id, else unset.
uint32_t IdFromDigits(std::string const& name)
{
    const char* const text = name.c_str();
    char* end = nullptr;
    // The check below reads errno, so a stale ERANGE from an earlier call has to be cleared first.
    errno = 0;
    const long long value = ReadInteger(text, &end);
    // "42" gives 42, while "-1" and "4294967296" give unset. 4294967295 passes the test but is
    // itself the unset value.
    if (end == text || errno == ERANGE || value < 0 || value > static_cast<long long>(kParamIdUnset))
        return kParamIdUnset;
    return static_cast<uint32_t>(value);
}

bool IntegerAboveZero(XmlAttribute const* attribute)
{
    return attribute && ReadInt(AttributeText(attribute).c_str()) > 0;
}

void ExpandMultiParam(XmlNode const* element, std::string const& componentTitle, XmlAttribute const* multiParam,
                      SShared& local, SParameterAttribute& result)
{
    // Bounds on the element override inherited constants of the same names, in the local copy
    // only.
    if (XmlAttribute const* minimum = element->first_attribute(sTagAttribute_MultiParamIdxMin))
        local.mDoubleConstants[M_PARAM_MIN] = ReadInt(AttributeText(minimum).c_str());
    if (XmlAttribute const* maximum = element->first_attribute(sTagAttribute_MultiParamIdxMax))
        local.mDoubleConstants[M_PARAM_MAX] = ReadInt(AttributeText(maximum).c_str());

    const auto minimum = local.mDoubleConstants.find(M_PARAM_MIN);
    if (minimum == local.mDoubleConstants.end())
        THROW_CEXCEPTION(std::string(M_PARAM_MIN) + " need to be defined as double when using multi-param");
    const auto maximum = local.mDoubleConstants.find(M_PARAM_MAX);
    if (maximum == local.mDoubleConstants.end())
        THROW_CEXCEPTION(std::string(M_PARAM_MAX) + " need to be defined when using multi-param");
    if (!local.mStringConstants.count(M_PARAM_IDX))
        THROW_CEXCEPTION(std::string(M_PARAM_IDX) + " need to be defined as string when using multi-param");

    // Both ends count: bounds 1 and 3 resolve the indices 1, 2 and 3, while 3 and 1 resolve none
    // and leave the id list empty.
    const int64_t first = DeclarativeUI::TruncatedBound(minimum->second, M_PARAM_MIN);
    const int64_t last = DeclarativeUI::TruncatedBound(maximum->second, M_PARAM_MAX);
    for (int64_t index = first; index <= last; ++index)
    {
        // Must come before the resolving call, which substitutes the string constants into the
        // name: at index 2 a name ending in PARAM_IDX ends in 2.
        DeclarativeUI::UpdateAliasMap({{M_PARAM_IDX, std::to_string(index)}}, local.mStringConstants);
        const SParameterAttribute one = GetOneParameterAttribute(element, componentTitle, multiParam, local);
        TakeOne(result, one);
        // Unset ids are recorded too, so the list keeps one entry per index.
        result.mIds.push_back(one.mId);
    }
}

void ExpandMultipleParams(XmlNode const* element, std::string const& componentTitle, SShared& local,
                          SParameterAttribute& result)
{
    for (const DeclarativeUI::AliasInstance& instance : DeclarativeUI::ReplaceNodeGetListOfAliasMap(element, local))
    {
        DeclarativeUI::UpdateAliasMap(instance.first, local.mStringConstants);
        for (XmlNode const* child : DeclarativeUI::ChildElements(instance.second, sTagNode_MultipleParams))
        {
            // Style, internal flag and tooltip are read from the child, not from the enclosing
            // element. A child without "param" throws.
            const SParameterAttribute one =
                GetOneParameterAttribute(child, componentTitle, child->first_attribute(sTagAttribute_Param), local);
            TakeOne(result, one);
            result.mIds.push_back(one.mId);
        }
    }
}
}  // namespace

SParameterAttribute GetParameterAttribute(XmlNode const* element, std::string const& componentTitle,
                                          SShared const& shared)
{
    if (!element)
        THROW_CEXCEPTION("No parameter attribute for node " + componentTitle);
    // The expansions write aliases and bounds; the copy keeps them out of the caller's context.
    // The own "param" below is resolved against the untouched original.
    SShared local = shared;
    SParameterAttribute result;
    XmlAttribute const* multiParam = element->first_attribute(sTagAttribute_MultiParam);
    if (multiParam)
        ExpandMultiParam(element, componentTitle, multiParam, local, result);
    else
        ExpandMultipleParams(element, componentTitle, local, result);

    // The own "param" wins. Without it a run keeps its last name and id, while
    // "multiple_params" children make the first of their ids the element's.
    if (XmlAttribute const* param = element->first_attribute(sTagAttribute_Param))
        TakeOne(result, GetOneParameterAttribute(element, componentTitle, param, shared));
    else if (!multiParam && !result.mIds.empty())
        result.mId = result.mIds.front();
    // With children resolving to 5, 6 and 7 and no own "param", the id is 5 but the name and flags
    // are those of 7. An own "param" replaces name, id and flags and leaves the list.
    return result;
}

SParameterAttribute GetOneParameterAttribute(XmlNode const* element, std::string const& componentTitle,
                                             XmlAttribute const* attribute, SShared const& shared)
{
    if (!element)
        THROW_CEXCEPTION("No parameter attribute for node " + componentTitle);
    XmlNode const* style = DeclarativeUI::GetStyleNode(
        element->first_attribute(DeclarativeUI::sTagAttribute_PredefinedStyle), shared.mPredefinedStyles);
    if (!attribute)
        THROW_CEXCEPTION("No parameter attribute for node " + componentTitle);

    SParameterAttribute result;
    result.mName = ReplaceAll(AttributeText(attribute), shared.mStringConstants);
    // Read before the lookup, because the name-to-id function takes the flag.
    result.mInternal = IntegerAboveZero(element->first_attribute(sTagAttribute_ParamInternal));
    // An empty function knows no name.
    result.mId = shared.mConvertParamStringToId
                     ? shared.mConvertParamStringToId(componentTitle, result.mName, result.mInternal)
                     : kParamIdUnset;
    if (result.mId == kParamIdUnset)
    {
        // Strict mode throws before the number fallback, so even a numeric name must be known to
        // the function.
        if (shared.mStrictParamNames)
            THROW_CEXCEPTION("Param id not found " + result.mName);
        result.mId = IdFromDigits(result.mName);
    }
    // Without the attribute on element or style the default of true stays; a value of 0 turns it
    // off.
    if (XmlAttribute const* tooltip = DeclarativeUI::GetFirstAttribute(sTagAttribute_ParamTooltip, element, style))
        result.mTooltip = IntegerAboveZero(tooltip);
    return result;
}
void ApplyMacroAndTooltipAttributes(XmlNode const& element, std::string const& componentTitle,
                                    SShared const& shared, bool tooltipEnabled, DeclarativeUI::IViewControlled& view)
{
    if (XmlAttribute const* macro = element.first_attribute(sTagAttribute_MacroParamId))
    {
        // Unlike a "param" name, this one gets no alias substitution and no number fallback, and
        // an unknown name throws whether or not names are strict.
        const std::string name = AttributeText(macro);
        const uint32_t id = shared.mConvertParamStringToId ? shared.mConvertParamStringToId(componentTitle, name, false)
                                                           : kParamIdUnset;
        if (id == kParamIdUnset)
            THROW_CEXCEPTION("Param id not found " + name);
        view.SetMacroParamId(id);
    }
    XmlNode const* style =
        DeclarativeUI::GetStyleNode(element.first_attribute(DeclarativeUI::sTagAttribute_PredefinedStyle),
                                    shared.mPredefinedStyles);
    if (XmlAttribute const* tooltipName = DeclarativeUI::GetFirstAttribute(sTagAttribute_ParamTooltipName, &element, style))
        view.SetTooltipName(AttributeText(tooltipName));
    view.SetTooltipEnabled(tooltipEnabled);
}
}  // namespace Velmara::JuceVelmaraLib
