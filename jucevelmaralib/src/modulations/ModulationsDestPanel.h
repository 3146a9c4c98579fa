#pragma once
// "modulations-dest-panel": the sources acting on one destination of the current part's
// modulation matrix. The layout places fixed rows inside it (source chooser, amount, optional
// second amount and quantize button); showing a destination binds the rows, in turn, to the
// slots that target it and offers the first row without a slot for adding a source. The panel
// also tells the layout, per destination, whether any source acts on it. Message thread only.

#include "DeclarativeUI/SmartComponent.h"
#include "XmlTools.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <boost/signals2.hpp>

#include <memory>
#include <string>
#include <vector>

namespace Velmara::JuceVelmaraLib
{
class ModulationsCache;
class MultiModulationsCache;

namespace DeclarativeUI
{
class ButtonControlled;
class Combobox;
class ElementRegistry;
class Slider;
struct SShared;
}  // namespace DeclarativeUI

class ModulationsDestPanel : public DeclarativeUI::SmartComponent, public DeclarativeUI::ISmartComponentListener
{
public:
    static constexpr const char* sTagNode = "modulations-dest-panel";
    static constexpr const char* sTagAttribute_NbSrcMax = "nb-src-max";
    static constexpr const char* sSignal_IsModulationOnDestination = "IsModulationOnDestination_";
    static constexpr const char* sSlot_OneDestinationChanged = "OneDestinationChanged";
    static constexpr const char* sSlot_OneSourceChanged = "OneSourceChanged";
    static constexpr const char* sSlot_ReloadFromDestIdx = "ReloadFromDestIdx";
    static constexpr const char* sSlot_MIDILearn_ModeChange = "MIDILearn_ModeChange";
    static constexpr const char* sSlot_Parameter_NotifyIdx = "Parameter_NotifyIdx";

    // One row of controls.
    struct SSource
    {
        int mSlotIdx = -1;  // the slot shown, -1 for none
        juce::Component::SafePointer<DeclarativeUI::Combobox> mSrc;
        unsigned mSrcParamId = 0;  // the chooser's own parameter, as the layout bound it
        juce::Component::SafePointer<DeclarativeUI::Slider> mAmount;
        juce::Component::SafePointer<DeclarativeUI::Slider> mAmountBis;          // optional
        juce::Component::SafePointer<DeclarativeUI::ButtonControlled> mQuantize;  // optional
    };

    // Requires "nb-src-max" and the build context's multi cache; throws CException otherwise.
    static std::unique_ptr<ModulationsDestPanel> Create(XmlNode const& element, std::string const& title,
                                                        DeclarativeUI::SShared const& shared);

    // Connects every part cache's change signals to the panel and registers one destination
    // signal per destination of the current part. Throws CException without a multi cache.
    ModulationsDestPanel(std::string const& name, MultiModulationsCache* multiCache, int rowCount);
    ~ModulationsDestPanel() override;

    // Finds the rows' children by name below the panel; throws CException for a missing or
    // wrongly typed chooser or amount control.
    void UpdateAfterChildrenLoading() override;
    // Shows destination 1 and sends the destination signals.
    void InitAfterAllGUILoaded() override;

    // Binds the rows to the slots of the current part that target `destination` (-1: leaves
    // the rows) and offers the first row without a slot.
    void SetDestination(int destination);
    // Packs the rows' slots into the first rows and hides every row's controls.
    void RemoveHoleMoveToTheLeft();
    // Each slot no row shows yet goes into the first row without one.
    void AddModulationsSlotsIdx(std::vector<int> const& slots);
    // "IsModulationOnDestination_<d>" for every destination: 1 when a slot with a source
    // targets it, else 0.
    void SendModulationsSignals();
    // A click on the offered row's chooser reserves the first free slot for the current
    // destination before the chooser opens its menu.
    void onSmartComponentClicked(DeclarativeUI::SmartComponent* component, juce::MouseEvent const& event) override;
    // On: every row's controls shown, for MIDI learn; off: the current destination again.
    void MIDILearn_ModeChange(int on);

    std::vector<SSource> const& GetRows() const { return mRows; }
    int GetCurrentDestination() const { return mCurrentDestination; }
    int GetPendingSlot() const { return mPendingSlot; }
    int GetRowCount() const { return mRowCount; }

private:
    // Shows the row's controls bound to `slot` of `cache`.
    void ShowRowSlot(SSource& row, ModulationsCache& cache);
    void ShowRow(SSource& row, bool shown);
    // The slot's change signals: unless busy, the destination again and its signals.
    void OnMatrixChanged();

    MultiModulationsCache* mMultiCache;
    int mRowCount;
    std::vector<SSource> mRows;
    int mCurrentDestination = -1;
    int mPendingSlot = -1;
    bool mBusy = false;
    std::vector<std::unique_ptr<boost::signals2::signal<void(int)>>> mDestinationSignals;
};

// Enters "modulations-dest-panel" and the shared element "multimodulations" into the registry.
void RegisterModulationElements(DeclarativeUI::ElementRegistry& registry);
}  // namespace Velmara::JuceVelmaraLib
