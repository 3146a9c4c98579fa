#pragma once
// The plug-in's layout builder: ties the layout to the edit controller. It gives widgets their
// parameter controllers, turns parameter names into ids, makes the elements that need the
// plug-in core ("toolbar_midiconfig") and writes the designer's parameter list.

#include "DeclarativeUI/UIBuilder.h"

#include <cstdint>
#include <string>

namespace Velmara
{
namespace WrapperLib
{
class IMidiAssignmentManager;
class IParamManager;
}  // namespace WrapperLib

namespace JucedWrapperLib
{
class JucedUIBuilder : public JuceVelmaraLib::DeclarativeUI::UIBuilder
{
public:
    static constexpr const char* sTagNode_ToolbarMidiConfig = "toolbar_midiconfig";
    static constexpr const char* sTagAttribute_Extension = "extension";
    static constexpr const char* sParamListFile = "param.txt";
    static constexpr uint32_t kUnknownParameter = 0xFFFFFFFFu;

    using UIBuilder::UIBuilder;

    // Both set by the owner before the build; the managers must outlive the builder.
    void SetParamManager(WrapperLib::IParamManager* manager) { mParamManager = manager; }
    void SetMidiAssignmentManager(WrapperLib::IMidiAssignmentManager* manager) { mMidiAssignmentManager = manager; }
    WrapperLib::IParamManager* GetParamManager() const { return mParamManager; }
    WrapperLib::IMidiAssignmentManager* GetMidiAssignmentManager() const { return mMidiAssignmentManager; }

    // A new controller of the parameter manager (the caller owns it); throws without a manager.
    JuceVelmaraLib::IParameterController* CreateParameterController(
        unsigned parameterId, JuceVelmaraLib::DeclarativeUI::SmartComponent* owner,
        JuceVelmaraLib::DeclarativeUI::IViewControlled* view) const override;
    // Every host parameter (the MIDI controller helpers only when `withMidiHelpers`), then every
    // internal one, written to "param.txt" in the desktop folder.
    void LogParametersInfo(bool withMidiHelpers) override;
    JuceVelmaraLib::DeclarativeUI::SmartComponent* BuildSpecificComponent(void const* element,
                                                                         std::string const& title) override;
    // The id of a declared parameter name; an unknown one throws with strict names (option
    // bit 1), else gives kUnknownParameter. `internal` only changes the message.
    uint32_t ConvertParamStringToId(std::string const& componentName, std::string const& parameterName,
                                    bool internal) const override;

    // The text of the parameter list (what LogParametersInfo writes).
    std::string ParametersInfoText(bool withMidiHelpers) const;

private:
    WrapperLib::IParamManager* mParamManager = nullptr;
    WrapperLib::IMidiAssignmentManager* mMidiAssignmentManager = nullptr;
};
}  // namespace JucedWrapperLib
}  // namespace Velmara
