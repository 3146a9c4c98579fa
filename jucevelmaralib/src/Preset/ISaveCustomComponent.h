#pragma once
// A component that adds its own part to the preset bar's save dialog (the multi-part save
// panel). The bar sets mDialog just before SetupPreSave and calls PostSave just before the
// preset manager saves. Message thread only.

#include "DeclarativeUI/SmartComponent.h"
#include "Preset/PresetData.h"

#include <string>

namespace Velmara::JuceVelmaraLib
{
class OkCancelDialog;

class ISaveCustomComponent : public DeclarativeUI::SmartComponent
{
public:
    explicit ISaveCustomComponent(std::string const& name) : SmartComponent(name) {}

    // The save dialog being built with this component in it.
    virtual void SetupPreSave() = 0;
    // The preset about to be saved; may change it.
    virtual void PostSave(PresetData& data) = 0;

    OkCancelDialog* mDialog = nullptr;
};
}  // namespace Velmara::JuceVelmaraLib
