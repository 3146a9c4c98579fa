#pragma once
// The layout action "click_and_drag_selector": press one member of a group of buttons or
// sliders and sweep the pointer over the others. Every button passed over takes the state the
// pressed button got; every slider passed over (in a sweep that began on a slider) is pressed
// where the pointer is, so one stroke draws a curve across a row of faders. Each swept slider's
// edit ends when the sweep leaves it and at the release. Message thread only.

#include "DeclarativeUI/SmartComponent.h"
#include "XmlTools.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <string>
#include <vector>

namespace Velmara::JuceVelmaraLib::DeclarativeUI
{
class ElementRegistry;
class Slider;
struct SShared;

class ClickAndDragSelector : public ISmartComponentListener
{
public:
    static constexpr const char* sTagNode = "click_and_drag_selector";
    static constexpr const char* sTagAttribute_ParentName = "parent-name";
    static constexpr const char* sTagNode_Children = "children";
    static constexpr const char* sTagAttribute_Component = "component";

    // No members, idle.
    ClickAndDragSelector(std::string const& name, SmartComponent* parent);
    // Leaves the listeners of every member still listed.
    ~ClickAndDragSelector() override;
    ClickAndDragSelector(ClickAndDragSelector const&) = delete;
    ClickAndDragSelector& operator=(ClickAndDragSelector const&) = delete;

    // The action factory: the parent searched from the root, the members under the parent
    // ("children" of every array instance). Throws CException for a missing attribute, an
    // unknown component or a member without click on press.
    static std::unique_ptr<ClickAndDragSelector> Create(XmlNode const& element, std::string const& title,
                                                        SShared const& shared);

    // Throws CException when `component` does not click on press (buttons need
    // "istrigonmousedown" or "monostable"; sliders always do).
    void AddChild(SmartComponent* component);

    void onSmartComponentClicked(SmartComponent* component, juce::MouseEvent const& event) override;
    void onSmartComponentReleased(SmartComponent* component, juce::MouseEvent const& event) override;
    void onSmartComponentDrag(SmartComponent* component, juce::MouseEvent const& event) override;
    // Any member deleted: the parent and every member are forgotten; later events are ignored.
    void onSmartComponentDeleted(SmartComponent* component) override;

    SmartComponent* GetParent() const { return mParent; }
    std::vector<SmartComponent*> const& GetMembers() const { return mMembers; }
    // -1 when idle; at a press 1 or 0 (button) or the slider's position.
    float GetSweepValue() const { return mSweepValue; }
    // The pointer has left the slider the press began on.
    bool IsSweeping() const { return mSweeping; }

private:
    void SweepOverSlider(Slider& source, Slider& target, juce::MouseEvent const& event);
    // Releases the slider the sweep pressed last (not the source), which ends its edit, and
    // gives it back its own press behaviour.
    void ReleaseSweptSlider(juce::MouseEvent const& event);
    // The source's parameter tooltip, turned off while it sweeps, as it was before.
    void RestoreTooltip();
    // Stops listening to every member but `except` and forgets them.
    void ForgetMembers(SmartComponent const* except);

    SmartComponent* mParent;
    std::vector<SmartComponent*> mMembers;
    float mSweepValue = -1.f;
    bool mSweeping = false;

    juce::Component::SafePointer<Slider> mSwept;  // the slider pressed by the sweep, if any
    juce::Component::SafePointer<SmartComponent> mTooltipOff;  // the source whose tooltip the sweep turned off
    bool mTooltipWasEnabled = true;
    bool mForwarding = false;  // a press or release sent by the selector itself is under way
};

// "click_and_drag_selector" among the layout's action kinds.
void RegisterClickAndDragSelectorElements(ElementRegistry& registry);
}  // namespace Velmara::JuceVelmaraLib::DeclarativeUI
