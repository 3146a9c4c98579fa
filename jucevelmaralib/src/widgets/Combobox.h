#pragma once
// The discrete chooser of the layout ("combobox"): shows the text of its discrete parameter's
// current item and, on a click, opens a menu of all the items with the current one ticked;
// the item chosen is sent as one edit gesture. "TextChanged" carries the item's whole text and
// "SwitchIdx" its index. In MIDI-learn mode a click selects the parameter and the overlay is
// painted. Message thread only.

#include "DeclarativeUI/IViewControlled.h"
#include "DeclarativeUI/SmartComponent.h"
#include "XmlTools.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <boost/signals2.hpp>

#include <memory>
#include <string>

namespace Velmara::JuceVelmaraLib::DeclarativeUI
{
class ElementRegistry;

// The menu of a discrete parameter's items: item i has id i + 1 (0 is a dismissed menu),
// the current one ticked, after an optional section header.
class ControllerPopupMenu : public juce::PopupMenu
{
public:
    class EntryEnableDecider
    {
    public:
        virtual ~EntryEnableDecider() = default;
        virtual bool ShouldEntryBeEnabled(int index) const = 0;
    };

    // Every entry enabled. The header shows `headerName`, or the parameter's name when empty.
    ControllerPopupMenu(IParameterController& controller, unsigned current, bool header,
                        std::string const& headerName);
    ControllerPopupMenu() = default;
    virtual ~ControllerPopupMenu() = default;

    void Init(IParameterController& controller, unsigned current, EntryEnableDecider const& decider, bool header,
              std::string const& headerName);
};

class EverythingEnabled : public ControllerPopupMenu::EntryEnableDecider
{
public:
    bool ShouldEntryBeEnabled(int) const override { return true; }
};

class Combobox : public SmartComponent, public IViewControlled
{
public:
    static constexpr const char* sTagNode = "combobox";
    static constexpr const char* sTagAttribute_NbCharMax = "nb-char-max";
    static constexpr const char* sTagAttribute_HeaderDisplayed = "header";
    static constexpr const char* sTagAttribute_HeaderName = "header-name";
    static constexpr const char* sTagAttribute_ParamTooltipName = "param-tooltip-name";
    static constexpr const char* sTagAttribute_MacroParamId = "macro-param-id";
    static constexpr const char* sSignal_TextChanged = "TextChanged";
    static constexpr const char* sSignal_SwitchIdx = "SwitchIdx";

    Combobox(std::string const& name, IParameterControllerGenerator const* generator, int parameterId);

    // The layout factory; throws CException for a bad element or binding.
    static std::unique_ptr<Combobox> Create(XmlNode const& element, std::string const& title, SShared const& shared);

    void mouseDown(juce::MouseEvent const& event) override;
    void cpaint(juce::Graphics& g) const override;
    // Re-reads the parameter (the id is not used): the index of its clamped value.
    void UpdateViewFromModel(unsigned id) override;

    // Shows item mIntValue (cut to the character limit) and emits both signals.
    void UpdateTextValue();
    // Sends item mIntValue to the parameter as one edit.
    void SetParamValue();

    int GetIntValue() const { return mIntValue; }
    int GetNbCharMax() const { return mNbCharMax; }
    bool IsHeaderDisplayed() const { return mHeader; }
    std::string const& GetHeaderName() const { return mHeaderName; }

protected:
    // Selects the parameter for MIDI learn; true when the press may open the chooser (enabled,
    // not learning, a valid parameter with items), else logs why. False also when the selection
    // destroyed this chooser: touch nothing then.
    bool MayOpenOnPress(juce::MouseEvent const& event);
    // Start, the item's value i / (n - 1) (0 for a single item) to the notified parameters,
    // stop; the gesture is closed also when the edit throws.
    void SendCurrentItem();
    // The character limit applied to the text shown, without signals.
    void CutShownText();

    int mIntValue = 0;
    int mNbCharMax = -1;
    bool mHeader = true;
    std::string mHeaderName;
    boost::signals2::signal<void(std::string const&)> mTextChanged;
    boost::signals2::signal<void(int)> mSwitchIdx;
};

// Enters "combobox" into the layout builder's element registry.
void RegisterChooserElements(ElementRegistry& registry);
}  // namespace Velmara::JuceVelmaraLib::DeclarativeUI
