#pragma once
// Tab groups of the layout's actions ("tabbed_group"): a row of toggle buttons tied to pages,
// exactly one button on and its page open. A group of one button is a toggle between its page
// and an optional off page. TabbedGroupControlled binds the selected page to a discrete
// parameter. Neither is a component: they listen to their buttons and own named signals and
// slots. Message thread only.

#include "DeclarativeUI/IViewControlled.h"
#include "DeclarativeUI/SmartComponent.h"

#include <string>
#include <vector>

namespace Velmara::JuceVelmaraLib::DeclarativeUI
{
class Button;

class TabbedGroup : public ISmartComponentListener, public Signals, public Slots
{
public:
    struct SEntry
    {
        Button* mButton = nullptr;
        SmartComponent* mPage = nullptr;
    };

    static constexpr const char* sTagNode = "tabbed_group";
    static constexpr const char* sTagAttribute_SelectOnMouseEntry = "select-on-mouse-entry";
    static constexpr const char* sTagNode_Controller = "controller";
    static constexpr const char* sTagAttribute_Control = "control";
    static constexpr const char* sTagAttribute_Component = "component";
    static constexpr const char* sTagAttribute_ComponentOff = "component_off";
    static constexpr const char* sTagNode_Default = "default";
    static constexpr const char* sTagAttribute_Idx = "idx";
    static constexpr const char* sSignal_SwitchVisible = "SwitchVisible";
    static constexpr const char* sSlot_AllVisible = "AllVisible";
    static constexpr const char* sSlot_SetActive = "SetActive";
    static constexpr const char* sSlot_HidePage = "HidePage_";
    static constexpr const char* sSlot_SetActivePage = "SetActivePage_";

    TabbedGroup(std::string const& name, bool selectOnMouseEntry);
    ~TabbedGroup() override;

    // Appends {button, page} as the next entry; the first one is selected. CException when an
    // earlier entry set an off page (a toggle group takes one entry).
    void AddConnection(Button* button, SmartComponent* page, SmartComponent* offPage);

    void onSmartComponentClicked(SmartComponent* source, juce::MouseEvent const& event) override;
    void onSmartComponentEntry(SmartComponent* source, juce::MouseEvent const& event) override;
    void onSmartComponentDeleted(SmartComponent* source) override;

    // Nothing here; the parameter-bound group checks its parameter's items.
    virtual void CheckParameter();
    // Selects entry `index` (a toggle group: on for index > 0). CException for a bad index.
    virtual void SetActive(int index);
    // The selection a click or hover on `source` makes.
    virtual void SelectFromGuiAction(SmartComponent* source);

    // Toggle group: the off page closed and the page open when on, the reverse when off.
    void SetStatesForToggle(bool on);
    // Selects the entry (entries) of `page`; for a toggle group, on unless it is the off page.
    void Show(SmartComponent* page);
    // Opens every button and page.
    void SetAllVisible();
    // Closes the button and the page of entry `index`; a bad index is logged.
    void HidePage(int index);

    std::string const& GetName() const { return mListenerName; }
    std::vector<SEntry> const& GetEntries() const { return mEntries; }
    SmartComponent* GetOffPage() const { return mOffPage; }
    bool IsSelectOnMouseEntry() const { return mSelectOnMouseEntry; }

protected:
    // Runs a slot's work; an exception is logged at "error" and goes no further.
    void RunSlot(char const* what, std::function<void()> const& work);

    std::vector<SEntry> mEntries;
    SmartComponent* mOffPage = nullptr;
    bool mSelectOnMouseEntry;
    boost::signals2::signal<void(int)> mSwitchVisible;
};

class TabbedGroupControlled : public TabbedGroup, public IViewControlled
{
public:
    static constexpr const char* sSlot_ActivateParameter = "ActivateParameter";

    TabbedGroupControlled(std::string const& name, bool selectOnMouseEntry, IParameterControllerGenerator const* generator,
                          unsigned parameterId);

    // Tells the parameter's page through "SwitchVisible"; pages and buttons untouched.
    void InitAfterAllGUILoaded() override;
    // The parameter's items number 2 for a toggle group, else the entries; CException otherwise.
    void CheckParameter() override;
    // Shows the parameter's page whatever the index.
    void SetActive(int index) override;
    // The plain selection, then one edit of the parameter.
    void SelectFromGuiAction(SmartComponent* source) override;
    // Selects the page of the parameter's current value.
    void UpdateViewFromModel(unsigned id) override;

    // One edit to entry `index`'s value, then that entry selected.
    void ActivateParameter(int index);
    // min(int(value x count), count - 1), 0 when the parameter has no items.
    int ParameterIndex() const;

private:
    // The value of entry `index`: index / (count - 1), 0 when count - 1 is 0 or less.
    float EntryValue(int index) const;
    void SendEdit(float value);
};
}  // namespace Velmara::JuceVelmaraLib::DeclarativeUI
