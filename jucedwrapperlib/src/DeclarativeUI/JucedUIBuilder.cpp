/*
 * Turns layout elements and parameter names into live objects, and lists the declared parameters
 * as text. The owner sets the two managers first, because parameter controllers and the MIDI bar
 * hold references to them and throw when one is absent. Names are resolved through the shared
 * ParameterDescriptors instance. The listing walks the same descriptors and asks the parameter
 * manager, if there is one, for current values.
 */
#include "DeclarativeUI/JucedUIBuilder.h"

#include "DeclarativeUI/UIBuilderUtils.h"
#include "Exception.h"
#include "IParamManager.h"
#include "JucedGuiParamController.h"
#include "Log.h"
#include "Params/ParamInterface.h"
#include "PathUtils.h"
#include "VelmaraProcessor/ParameterDescriptors.h"
#include "XmlTools.h"
#include "IMidiAssignmentManager.h"
#include "widgets/VelmaraToolbarMidiConfig.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <iomanip>
#include <sstream>

namespace Velmara
{
namespace JucedWrapperLib
{
using JuceVelmaraLib::DeclarativeUI::SmartComponent;
using WrapperLib::ParameterDescriptor;
using WrapperLib::ParameterDescriptors;

JuceVelmaraLib::IParameterController* JucedUIBuilder::CreateParameterController(
    unsigned parameterId, SmartComponent* owner, JuceVelmaraLib::DeclarativeUI::IViewControlled* view) const
{
    if (!mParamManager)
        THROW_CEXCEPTION("No parameter manager for the controller of parameter " + std::to_string(parameterId));
    return new JucedGuiParamController(*mParamManager, parameterId, owner, view);
}

uint32_t JucedUIBuilder::ConvertParamStringToId(std::string const& componentName, std::string const& parameterName,
                                                bool internal) const
{
    // The options are looked at only after the search has failed, so strictness never affects a
    // declared name. For an unknown internal name "foo" the message starts "Internal Parameter
    // (id:foo,idx:-1)".
    uint32_t id = kUnknownParameter;
    if (ParameterDescriptors::getInstance()->FindParamId(parameterName, id))
        return id;
    if (GetOptions() & JuceVelmaraLib::DeclarativeUI::kOptionStrictParameters)
        THROW_CEXCEPTION(std::string(internal ? "Internal" : "Vst") + " Parameter (id:" + parameterName +
                         ",idx:-1) not defined for component " + componentName);
    return kUnknownParameter;
}

SmartComponent* JucedUIBuilder::BuildSpecificComponent(void const* element, std::string const& title)
{
    // The caller must pass an XmlNode pointer, since the cast cannot check it. A null one gives an
    // empty name, which ends in the error below and a null result.
    auto const* node = static_cast<XmlNode const*>(element);
    std::string const name = node ? std::string(node->name(), node->name_size()) : std::string();
    if (name == sTagNode_ToolbarMidiConfig)
    {
        // Tested before the dereferences below, as the bar takes both managers by reference.
        if (!mParamManager || !mMidiAssignmentManager)
            THROW_CEXCEPTION("The MIDI configuration bar " + title + " needs the MIDI assignment manager");
        std::string const extension =
            JuceVelmaraLib::DeclarativeUI::AttributeText(node->first_attribute(sTagAttribute_Extension));
        return new VelmaraToolbarMidiConfig(title, *mParamManager, *mMidiAssignmentManager, extension);
    }
    VLOG_ERROR("description", "[XML] Node not existing ", name, " title = ", title);
    return nullptr;
}

std::string JucedUIBuilder::ParametersInfoText(bool withMidiHelpers) const
{
    std::ostringstream out;
    out << std::left;
    // The value stays 0 when there is no manager, no interface for the id or no float value, so a
    // listed 0 may mean any of these. setw only pads: a name longer than 20 characters is printed
    // whole and shifts its row.
    auto const record = [&](ParameterDescriptor const& descriptor, uint32_t id) {
        float value = 0.0f;
        if (mParamManager)
            if (WrapperLib::ParamInterface* param = mParamManager->GetParamInterface(id))
            {
                WrapperLib::ParamValue const& current = param->GetParamValue();
                if (current.IsFloat())
                    value = current.GetFloat();
            }
        out << "Param: " << std::setw(20) << descriptor.mName << " - Id:" << std::setw(6) << id
            << " - Val: " << std::setw(6) << value << "\n";
        for (std::string const& item : descriptor.mItemTexts)
            out << " ---- " << item << "\n";
    };
    ParameterDescriptors const& descriptors = *ParameterDescriptors::getInstance();
    auto const& host = descriptors.VstParamDescriptors();
    // A host parameter's id is its index in the list, so a skipped helper leaves a gap in the ids
    // and does not renumber the rest.
    for (uint32_t i = 0; i < host.size(); ++i)
        if (withMidiHelpers || host[i].mName.find("MIDI CC helper ") == std::string::npos)
            record(host[i], i);
    auto const& internal = descriptors.InternalParamDescriptors();
    // Internal ids carry the top bit to keep them apart from host ids: index 2 becomes 0x80000002,
    // printed in decimal as 2147483650.
    for (uint32_t i = 0; i < internal.size(); ++i)
        record(internal[i], i | 0x80000000u);
    return out.str();
}

void JucedUIBuilder::LogParametersInfo(bool withMidiHelpers)
{
    VLOG_NOTICE("gui", "Parameters Infos");
    std::string desktop;
    if (GetLocation(Location::kDesktop, desktop))
    {
        // Trailing slashes go before the file name is joined on; the size test keeps a lone "/"
        // from becoming empty.
        while (desktop.size() > 1 && desktop.back() == '/')
            desktop.pop_back();
        // A fixed, well-known path: never written through a symbolic link planted there.
        std::string const path = desktop + "/" + sParamListFile;
        // An existing list is emptied by the open. When the open fails, nothing is written and the
        // closing notice is still logged.
        int const fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd >= 0)
        {
            std::string const text = ParametersInfoText(withMidiHelpers);
            size_t written = 0;
            // One write may take only part of the text: if 4096 of 5000 bytes go out, the next
            // call starts at 4096 with 904 left.
            while (written < text.size())
            {
                ssize_t const n = ::write(fd, text.data() + written, text.size() - written);
                if (n <= 0)
                    break;
                written += static_cast<size_t>(n);
            }
            ::close(fd);
        }
    }
    VLOG_NOTICE("gui", "Parameters Infos Done");
}
}  // namespace JucedWrapperLib
}  // namespace Velmara
