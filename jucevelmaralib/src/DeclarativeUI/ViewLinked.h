#pragma once
// "view_linked": keeps several parameters in step. In mode "notified" a change of one notified
// member is copied to every other notified member; in mode "increasing" the values are kept
// non-decreasing along the list. Nothing moves while a preset loads.

#include "DeclarativeUI/IViewControlled.h"
#include "DeclarativeUI/SShared.h"
#include "DeclarativeUI/Signals.h"
#include "DeclarativeUI/SmartComponent.h"
#include "XmlTools.h"

#include <memory>
#include <string>
#include <vector>

namespace Velmara::JuceVelmaraLib
{
class IPresetManager;

class ViewLinked : public DeclarativeUI::ISmartComponentListener,
                   public DeclarativeUI::IViewControlled,
                   public DeclarativeUI::Slots
{
public:
    enum SynchronousMode : int
    {
        kNotified = 0,
        kIncreasing = 1
    };

    static constexpr const char* sTagNode = "view_linked";
    static constexpr const char* sTagAttribute_Mode = "mode";
    static constexpr const char* sTagValue_Mode_Notified = "notified";
    static constexpr const char* sTagValue_Mode_Increasing = "increasing";

    // The element's parameter attributes give the linked ids; "mode" is "notified" (default)
    // or "increasing"; CException otherwise.
    static std::unique_ptr<ViewLinked> Create(XmlNode const& element, std::string const& title,
                                              IPresetManager& presetManager, DeclarativeUI::SShared const& shared);

    // Every parameter starts notified. Throws CException without a generator or ids.
    ViewLinked(std::string const& name, IPresetManager& presetManager,
               DeclarativeUI::IParameterControllerGenerator const* generator, std::vector<unsigned> const& ids,
               SynchronousMode mode);

    void onSmartComponentClicked(DeclarativeUI::SmartComponent*, juce::MouseEvent const&) override {}
    // A linked parameter changed: the others follow, each as one edit (start, value, stop).
    void UpdateViewFromModel(unsigned id) override;

    SynchronousMode GetMode() const { return mMode; }

private:
    // Sets parameter `id` to `value` as a widget edit would.
    void Propagate(unsigned id, float value);

    IPresetManager& mPresetManager;
    bool mBusy = false;
    SynchronousMode mMode;
};
}  // namespace Velmara::JuceVelmaraLib
