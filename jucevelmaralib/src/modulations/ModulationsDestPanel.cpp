/*
 * Keeps a fixed set of control rows in step with the matrix slots that target one destination.
 * Slot changes, a reload request and the end of MIDI learn lead to SetDestination, which collects
 * the matching slots, frees stale rows, packs the rest, gives rows to new slots and rebinds the
 * controls. While it runs, mBusy stops change signals from starting another reload; mPendingSlot
 * carries a reservation from a click into the reload that the click causes.
 * UpdateAfterChildrenLoading must have found the rows before InitAfterAllGUILoaded shows the first
 * destination.
 */
#include "modulations/ModulationsDestPanel.h"

#include "DeclarativeUI/ElementRegistry.h"
#include "DeclarativeUI/SShared.h"
#include "DeclarativeUI/Signals.h"
#include "DeclarativeUI/UIBuilder.h"
#include "DeclarativeUI/UIBuilderUtils.h"
#include "Exception.h"
#include "ExceptionGuard.h"
#include "Log.h"
#include "Preset/IPresetManager.h"
#include "StringUtils.h"
#include "modulations/ModulationsCache.h"
#include "widgets/ButtonControlled.h"
#include "widgets/Combobox.h"
#include "widgets/Slider.h"

#include <algorithm>

namespace Velmara::JuceVelmaraLib
{
using DeclarativeUI::ButtonControlled;
using DeclarativeUI::Combobox;
using DeclarativeUI::FunctionType;
using DeclarativeUI::SignalConnector;
using DeclarativeUI::Slider;
using DeclarativeUI::SmartComponent;

namespace
{
const char* const kGui = "gui";

template <class Widget>
Widget* FindRowChild(SmartComponent const& panel, std::string const& childName)
{
    return dynamic_cast<Widget*>(panel.GetChild(childName, true));
}

bool Contains(std::vector<int> const& slots, int slot)
{
    return std::find(slots.begin(), slots.end(), slot) != slots.end();
}
}  // namespace

std::unique_ptr<ModulationsDestPanel> ModulationsDestPanel::Create(XmlNode const& element, std::string const& title,
                                                                   DeclarativeUI::SShared const& shared)
{
    XmlAttribute const* rows = element.first_attribute(sTagAttribute_NbSrcMax);
    check_required_attribute(rows, __FILE__, __LINE__, sTagAttribute_NbSrcMax);
    return std::make_unique<ModulationsDestPanel>(title, shared.mMultiModulationsCache,
                                                  ReadInt(DeclarativeUI::AttributeText(rows).c_str()));
}

ModulationsDestPanel::ModulationsDestPanel(std::string const& name, MultiModulationsCache* multiCache, int rowCount)
    : SmartComponent(name),
      ISmartComponentListener(name + "_Listener"),
      mMultiCache(multiCache),
      mRowCount(std::max(rowCount, 0))
{
    if (mMultiCache == nullptr)
        THROW_CEXCEPTION("Cannot use a ModulationsDestPanel widget " + name +
                         " without defining a modulations on sharedcomponent");
    // Slots run inside the emitter's signal call, so each body is wrapped to log an exception
    // instead of throwing it through the emitter. The text is kept as a bare pointer and must live
    // as long as the slot, as a string literal does.
    auto guarded = [](char const* what, auto body) {
        return [what, body](auto... arguments) { RunLoggingExceptions(kGui, what, [&] { body(arguments...); }); };
    };
    RegisterSlot<void(int)>(sSlot_OneDestinationChanged, FunctionType::kInt,
                            guarded("ModulationsDestPanel OneDestinationChanged", [this](int) { OnMatrixChanged(); }));
    RegisterSlot<void(int)>(sSlot_OneSourceChanged, FunctionType::kInt,
                            guarded("ModulationsDestPanel OneSourceChanged", [this](int) { OnMatrixChanged(); }));
    RegisterSlot<void(int)>(sSlot_ReloadFromDestIdx, FunctionType::kInt,
                            guarded("ModulationsDestPanel ReloadFromDestIdx", [this](int destination) {
                                SetDestination(destination);
                                SendModulationsSignals();
                            }));
    RegisterSlot<void(int)>(sSlot_MIDILearn_ModeChange, FunctionType::kInt,
                            guarded("ModulationsDestPanel MIDILearn_ModeChange",
                                    [this](int on) { MIDILearn_ModeChange(on); }));
    RegisterSlot<void(int, int)>(sSlot_Parameter_NotifyIdx, FunctionType::kIntInt,
                                 guarded("ModulationsDestPanel Parameter_NotifyIdx", [this](int part, int on) {
                                     // The part switch comes first because SendModulationsSignals
                                     // reads the matrix of whichever part is current afterwards.
                                     mMultiCache->onChangeNotified(part, on);
                                     SendModulationsSignals();
                                 }));

    // All parts are connected once, so a later change of the current part needs no reconnecting;
    // each cache's view switch decides whether it signals. Signal and slot share one name, hence
    // the same string twice.
    for (ModulationsCache* cache : mMultiCache->GetModulationsCache())
    {
        SignalConnector connector(cache, this);
        for (char const* signal :
             {ModulationsCache::sSignal_OneDestinationChanged, ModulationsCache::sSignal_OneSourceChanged})
            if (!connector.Connect(signal, signal))
                THROW_CEXCEPTION(std::string("Cannot connect signal ") + signal + " from ModulationsCache to slot " +
                                 signal + " from ModulationsDestPanel");
    }
    const ModulationsCache* current = mMultiCache->GetCurrentModulationCache();
    const int destinations = current ? current->GetNbDestination() : 0;
    for (int destination = 0; destination < destinations; ++destination)
    {
        // The registration takes the signal's address, so each signal lives on the heap, where
        // growth of the vector does not move it.
        mDestinationSignals.push_back(std::make_unique<boost::signals2::signal<void(int)>>());
        RegisterSignal<void(int)>(sSignal_IsModulationOnDestination + std::to_string(destination), FunctionType::kInt,
                                  mDestinationSignals.back().get());
    }
}

// Choosers deleted earlier read as null through their SafePointer; those still alive must drop the
// panel, or they would call a listener that is gone.
ModulationsDestPanel::~ModulationsDestPanel()
{
    for (SSource& row : mRows)
        if (row.mSrc != nullptr)
            row.mSrc->RemoveListener(this);
}

// Rows are numbered from 1: a panel named "Dest" requires "Dest_Src1" and "Dest_Amount1", while
// "Dest_Amount1_Bis" and "Dest_Quantize1" may be absent. The new rows are gathered in a local
// list, so a missing child throws while mRows and its listeners are still as they were.
void ModulationsDestPanel::UpdateAfterChildrenLoading()
{
    const std::string name = GetNameString();
    auto missing = [&name](std::string const& child) {
        THROW_CEXCEPTION("The widget " + name + " should have a child called " + child);
    };
    std::vector<SSource> rows;
    for (int i = 1; i <= mRowCount; ++i)
    {
        const std::string number = std::to_string(i);
        SSource row;
        const std::string source = name + "_Src" + number;
        row.mSrc = FindRowChild<Combobox>(*this, source);
        if (row.mSrc == nullptr)
            missing(source);
        const std::string amount = name + "_Amount" + number;
        row.mAmount = FindRowChild<Slider>(*this, amount);
        if (row.mAmount == nullptr)
            missing(amount);
        row.mAmountBis = FindRowChild<Slider>(*this, amount + "_Bis");
        row.mQuantize = FindRowChild<ButtonControlled>(*this, name + "_Quantize" + number);
        row.mSrcParamId = row.mSrc->GetParamIdFromIdx(0);
        rows.push_back(row);
    }
    for (SSource& row : mRows)
        if (row.mSrc != nullptr)
            row.mSrc->RemoveListener(this);
    mRows = std::move(rows);
    for (SSource& row : mRows)
        row.mSrc->AddListener(this);
}

void ModulationsDestPanel::InitAfterAllGUILoaded()
{
    SetDestination(1);
    SendModulationsSignals();
}

void ModulationsDestPanel::OnMatrixChanged()
{
    if (mBusy)
        return;
    SetDestination(mCurrentDestination);
    SendModulationsSignals();
}

// Optional controls and controls deleted meanwhile are null and are passed over. The second amount
// is handled apart: it is enabled or disabled, not opened or closed.
void ModulationsDestPanel::ShowRow(SSource& row, bool shown)
{
    for (SmartComponent* control : {static_cast<SmartComponent*>(row.mSrc.getComponent()),
                                    static_cast<SmartComponent*>(row.mAmount.getComponent()),
                                    static_cast<SmartComponent*>(row.mQuantize.getComponent())})
        if (control != nullptr)
        {
            if (shown)
                control->Open(std::string());
            else
                control->Close(std::string());
        }
    if (row.mAmountBis != nullptr)
        row.mAmountBis->setEnabled(shown);
}

// The row must have a slot of this matrix, or GetParamId throws. Parameters are consecutive: with
// first id 100 and 4 per slot, slot 2 has its source at 108, its amount at 110 and its quantize
// switch at 111.
void ModulationsDestPanel::ShowRowSlot(SSource& row, ModulationsCache& cache)
{
    const int slot = row.mSlotIdx;
    const unsigned source = cache.GetParamId(slot, ModulationsCache::kSource);
    if (row.mSrc != nullptr && row.mSrc->GetParamIdFromIdx(0) != source)
    {
        row.mSrc->AttachExclusiveMultipleParamId({source});
        const unsigned amount = cache.GetParamId(slot, ModulationsCache::kAmount);
        if (row.mAmount != nullptr)
            row.mAmount->AttachExclusiveMultipleParamId({amount});
        if (row.mAmountBis != nullptr)
            row.mAmountBis->AttachExclusiveMultipleParamId({amount});
        // Without a quantize parameter the id past the amount is the next slot's source.
        if (row.mQuantize != nullptr && cache.HasQuantize())
            row.mQuantize->AttachExclusiveMultipleParamId({cache.GetParamId(slot, ModulationsCache::kQuantize)});
    }
    ShowRow(row, true);
    // ShowRow has just opened the quantize button with the other controls, so it is closed again
    // when the matrix has no parameter for it.
    if (row.mQuantize != nullptr && !cache.HasQuantize())
        row.mQuantize->Close(std::string());
}

void ModulationsDestPanel::SetDestination(int destination)
{
    VLOG_INFO(kGui, "ModulationsDestPanel - set destination idx = ", destination);
    mCurrentDestination = destination;
    ModulationsCache* cache = mMultiCache->GetCurrentModulationCache();
    if (cache == nullptr)
        return;
    // The former value is put back on both ways out, so a reload nested in another one does not
    // lift the outer guard.
    const bool wasBusy = mBusy;
    mBusy = true;  // binding the rows must not reload them again
    try
    {
        if (destination != -1)
        {
            // A slot with source 0 and destination 0 counts as inactive, so one just reserved for
            // destination 0 would be missed without the test for mPendingSlot. For other
            // destinations the written destination already makes it active.
            std::vector<int> collected;
            for (int slot = 0; slot < cache->GetNbSlots(); ++slot)
                if ((slot == mPendingSlot || cache->IsModulationActive(slot)) &&
                    cache->GetModulationDestIdx(slot) == destination)
                    collected.push_back(slot);
            if (collected.size() > mRows.size())
            {
                // The slots past the rows stay in the matrix: a view never deletes modulations.
                VLOG_WARNING(kGui, "Cannot add another modulations sources on the panel which has reach is maximum "
                                   "of available slot");
                // Slots were collected in rising order, so the highest ones lose their row: with 4
                // rows and slots 0, 2, 3, 7 and 9, slot 9 is not shown.
                collected.resize(mRows.size());
            }
            // Freeing, packing and adding depend on this order. Rows showing 4, 7, 9 with 4, 9, 11
            // collected lose 7, are packed to 4, 9, none, and then take 11 in the third row.
            for (SSource& row : mRows)
                if (row.mSlotIdx != -1 && !Contains(collected, row.mSlotIdx))
                {
                    VLOG_WARNING(kGui, "Slot idx ", row.mSlotIdx,
                                 " is no more affected to the current destination - clean it");
                    row.mSlotIdx = -1;
                }
            RemoveHoleMoveToTheLeft();
            AddModulationsSlotsIdx(collected);
            // The packing step has hidden every row, so those with a slot are opened again here.
            // The others get their chooser back on the parameter from the layout.
            for (SSource& row : mRows)
            {
                if (row.mSlotIdx == -1)
                {
                    if (row.mSrc != nullptr && row.mSrc->GetParamIdFromIdx(0) != row.mSrcParamId)
                        row.mSrc->AttachExclusiveMultipleParamId({row.mSrcParamId});
                }
                else
                    ShowRowSlot(row, *cache);
            }
        }
        // Only the chooser of the first free row is opened, as the place to add a source. With
        // every row in use nothing is offered.
        for (SSource& row : mRows)
            if (row.mSlotIdx == -1)
            {
                if (row.mSrc != nullptr)
                    row.mSrc->Open(std::string());
                break;
            }
        mPendingSlot = -1;
    }
    catch (...)
    {
        mBusy = wasBusy;
        throw;
    }
    mBusy = wasBusy;
}

// The slots keep their relative order: rows with none, 5, none, 8 become 5, 8, none, none. Even a
// row whose slot did not move is hidden, so the caller has to show the used rows again.
void ModulationsDestPanel::RemoveHoleMoveToTheLeft()
{
    std::vector<int> slots;
    for (SSource const& row : mRows)
        if (row.mSlotIdx != -1)
            slots.push_back(row.mSlotIdx);
    for (size_t i = 0; i < mRows.size(); ++i)
    {
        mRows[i].mSlotIdx = i < slots.size() ? slots[i] : -1;
        ShowRow(mRows[i], false);
    }
}

// New slots go behind the packed ones, so rows follow the order of arrival and not the slot
// number: rows showing 4 and 9 with slot 2 added become 4, 9, 2.
void ModulationsDestPanel::AddModulationsSlotsIdx(std::vector<int> const& slots)
{
    for (int slot : slots)
    {
        if (std::any_of(mRows.begin(), mRows.end(), [slot](SSource const& row) { return row.mSlotIdx == slot; }))
            continue;
        auto free = std::find_if(mRows.begin(), mRows.end(), [](SSource const& row) { return row.mSlotIdx == -1; });
        if (free == mRows.end())
            return;
        free->mSlotIdx = slot;
    }
}

void ModulationsDestPanel::SendModulationsSignals()
{
    ModulationsCache const* cache = mMultiCache->GetCurrentModulationCache();
    if (cache == nullptr)
        return;
    // The counts are complete before the first signal goes out, so a listener that alters the
    // matrix does not change this round's values. With (source, destination) pairs (3, 5), (0, 5)
    // and (2, 7), destinations 5 and 7 get 1 and the others 0.
    std::vector<int> counts(mDestinationSignals.size(), 0);
    for (int slot = 0; slot < cache->GetNbSlots(); ++slot)
    {
        const int destination = cache->GetModulationDestIdx(slot);
        if (destination >= 0 && static_cast<size_t>(destination) < counts.size() &&
            cache->GetModulationSrcIdx(slot) != 0)
            ++counts[static_cast<size_t>(destination)];
    }
    juce::Component::SafePointer<ModulationsDestPanel> self(this);
    for (size_t destination = 0; destination < mDestinationSignals.size() && self; ++destination)
        (*mDestinationSignals[destination])(counts[destination] > 0 ? 1 : 0);
}

void ModulationsDestPanel::onSmartComponentClicked(SmartComponent* component, juce::MouseEvent const&)
{
    // Reached from the chooser's mouse-down: nothing may escape into JUCE.
    RunLoggingExceptions(kGui, "ModulationsDestPanel click", [&] {
        ModulationsCache* cache = mMultiCache->GetCurrentModulationCache();
        if (cache == nullptr)
            return;
        for (SSource& row : mRows)
        {
            // Rows with a slot in use are passed over, so a click on their chooser reserves
            // nothing. A row whose slot is inactive counts as free.
            if (row.mSlotIdx != -1 && cache->IsModulationActive(row.mSlotIdx))
                continue;
            if (row.mSrc.getComponent() == component)
            {
                // Set before AddSlot, whose writes can come back through OnMatrixChanged into
                // SetDestination while it is still running; that reload looks for mPendingSlot. In
                // a full matrix the index is -1, AddSlot refuses it and nothing is written.
                mPendingSlot = cache->GetFirstSlotAvailable();
                if (!cache->AddSlot(mPendingSlot, 0, mCurrentDestination))
                    mPendingSlot = -1;
                return;
            }
            VLOG_WARNING(kGui, "You should not be able to click on a slot which is not the first empty on "
                               "modulations dest panel");
        }
    });
}

void ModulationsDestPanel::MIDILearn_ModeChange(int on)
{
    if (on > 0)
    {
        // The rows' slot numbers stay untouched here, so switching off can rebuild the view from
        // them through SetDestination.
        for (SSource& row : mRows)
            ShowRow(row, true);
        return;
    }
    SetDestination(mCurrentDestination);
}

// ---------------------------------------------------------------------------------------------
// Layout elements

namespace
{
using DeclarativeUI::SharedObjects;
using DeclarativeUI::UIBuilder;

void MakeMultiModulations(XmlNode const& element, UIBuilder& builder)
{
    IPresetManager& presets =
        DeclarativeUI::RequirePresetManager(builder.GetPresetManager(), MultiModulationsCache::sTagNode,
                                            MultiModulationsCache::sDefaultName);
    // The new cache is built before the old one is replaced, so an exception from Create leaves
    // the former objects and the pointer in place. The builder takes ownership; SShared only gets
    // the plain pointer.
    SharedObjects objects;
    MultiModulationsCache* cache = objects.Adopt(MultiModulationsCache::Create(
        element, MultiModulationsCache::sDefaultName, presets, builder.GetShared()));
    builder.ReplaceSharedObjects(UIBuilder::SharedSlot::kMultiModulationsCache, std::move(objects));
    builder.GetShared().mMultiModulationsCache = cache;
}
}  // namespace

// A panel takes the cache pointer when it is created and throws without one, so a layout has to
// build its "multimodulations" element before a "modulations-dest-panel".
void RegisterModulationElements(DeclarativeUI::ElementRegistry& registry)
{
    registry.AddComponent(ModulationsDestPanel::sTagNode,
                          [](XmlNode const& element, std::string const& title, DeclarativeUI::SShared const& shared,
                             IPresetManager*, UIBuilder&) -> std::unique_ptr<SmartComponent> {
                              return ModulationsDestPanel::Create(element, title, shared);
                          });
    registry.AddSharedElement(MultiModulationsCache::sTagNode, MakeMultiModulations);
}
}  // namespace Velmara::JuceVelmaraLib
