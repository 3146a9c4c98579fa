#include "widgets/TabbedGroup.h"

#include "Exception.h"
#include "ExceptionGuard.h"
#include "Log.h"
#include "widgets/Button.h"

#include <algorithm>

namespace Velmara::JuceVelmaraLib::DeclarativeUI
{
namespace
{
const char* const kGui = "gui";
}

// --------------------------------------------------------------------------------------------
// TabbedGroup

TabbedGroup::TabbedGroup(std::string const& name, bool selectOnMouseEntry)
    : ISmartComponentListener(name), mSelectOnMouseEntry(selectOnMouseEntry)
{
    RegisterSignal<void(int)>(sSignal_SwitchVisible, FunctionType::kInt, &mSwitchVisible);
    RegisterSlot<void()>(sSlot_AllVisible, FunctionType::kVoid,
                         [this] { RunSlot("TabbedGroup slot AllVisible", [this] { SetAllVisible(); }); });
    RegisterSlot<void(int)>(sSlot_SetActive, FunctionType::kInt, [this](int index) {
        RunSlot("TabbedGroup slot SetActive", [this, index] { SetActive(index); });
    });
}

TabbedGroup::~TabbedGroup()
{
    for (SEntry const& entry : mEntries)
        if (entry.mButton != nullptr)
            entry.mButton->RemoveListener(this);
}

void TabbedGroup::RunSlot(char const* what, std::function<void()> const& work)
{
    RunLoggingExceptions(kGui, what, work);
}

void TabbedGroup::AddConnection(Button* button, SmartComponent* page, SmartComponent* offPage)
{
    const int index = int(mEntries.size());
    mEntries.push_back(SEntry{button, page});
    const std::string suffix = std::to_string(index);
    RegisterSlot<void()>(sSlot_HidePage + suffix, FunctionType::kVoid,
                         [this, index] { RunSlot("TabbedGroup slot HidePage", [this, index] { HidePage(index); }); });
    RegisterSlot<void()>(sSlot_SetActivePage + suffix, FunctionType::kVoid, [this, index] {
        RunSlot("TabbedGroup slot SetActivePage", [this, index] { SetActive(index); });
    });
    if (button != nullptr)
    {
        button->AddListener(this);
        button->SetToggleState(index == 0);
    }
    if (page != nullptr)
        page->OpenOrClose(index == 0 ? 1 : 0);
    if (mOffPage != nullptr)
        THROW_CEXCEPTION("Cannot add another connection when using a tabbed group controlled by one toggle for component " +
                         GetName());
    mOffPage = offPage;
}

void TabbedGroup::SetActive(int index)
{
    if (mEntries.size() == 1)
    {
        SetStatesForToggle(index > 0);
        return;
    }
    if (index < 0 || index >= int(mEntries.size()))
        THROW_CEXCEPTION("Idx " + std::to_string(index) + " not valid for tabbed button group " + GetName());
    for (size_t i = 0; i < mEntries.size(); ++i)
    {
        const bool selected = int(i) == index;
        if (mEntries[i].mButton != nullptr)
            mEntries[i].mButton->SetToggleState(selected);
        if (mEntries[i].mPage != nullptr)
            mEntries[i].mPage->OpenOrClose(selected ? 1 : 0);
        if (selected)
            mSwitchVisible(index);
    }
}

void TabbedGroup::SetStatesForToggle(bool on)
{
    if (mOffPage != nullptr)
        mOffPage->OpenOrClose(on ? 0 : 1);
    if (mEntries.empty())
        return;
    if (mEntries[0].mButton != nullptr)
        mEntries[0].mButton->SetToggleState(on);
    if (mEntries[0].mPage != nullptr)
        mEntries[0].mPage->OpenOrClose(on ? 1 : 0);
}

void TabbedGroup::Show(SmartComponent* page)
{
    if (mEntries.size() == 1)
    {
        SetStatesForToggle(page != mOffPage);
        return;
    }
    for (size_t i = 0; i < mEntries.size(); ++i)
        if (mEntries[i].mPage == page)
            TabbedGroup::SetActive(int(i));
}

void TabbedGroup::SetAllVisible()
{
    for (SEntry const& entry : mEntries)
    {
        if (entry.mButton != nullptr)
            entry.mButton->Open("");
        if (entry.mPage != nullptr)
            entry.mPage->Open("");
    }
}

void TabbedGroup::HidePage(int index)
{
    if (index < 0 || index >= int(mEntries.size()))
    {
        VLOG_ERROR(kGui, "Inavlid index for TabbedGroup::HidePage ", "\n[LOG] ## ", "inIdx", " = ", index, "\n[LOG] ## ",
                   "mName", " = ", GetName());
        return;
    }
    if (mEntries[size_t(index)].mButton != nullptr)
        mEntries[size_t(index)].mButton->Close("");
    if (mEntries[size_t(index)].mPage != nullptr)
        mEntries[size_t(index)].mPage->Close("");
}

void TabbedGroup::SelectFromGuiAction(SmartComponent* source)
{
    if (mEntries.size() == 1)
    {
        if (auto* button = dynamic_cast<Button*>(source))
            SetStatesForToggle(button->GetToggleState());
        return;
    }
    for (size_t i = 0; i < mEntries.size(); ++i)
        if (mEntries[i].mButton != nullptr && mEntries[i].mButton == source)
        {
            TabbedGroup::SetActive(int(i));
            return;
        }
}

void TabbedGroup::onSmartComponentClicked(SmartComponent* source, juce::MouseEvent const&)
{
    if (!mSelectOnMouseEntry)
        RunLoggingExceptions(kGui, "TabbedGroup click", [&] { SelectFromGuiAction(source); });
}

void TabbedGroup::onSmartComponentEntry(SmartComponent* source, juce::MouseEvent const&)
{
    if (mSelectOnMouseEntry)
        RunLoggingExceptions(kGui, "TabbedGroup mouse entry", [&] { SelectFromGuiAction(source); });
}

void TabbedGroup::onSmartComponentDeleted(SmartComponent* source)
{
    // The other buttons may outlive the group: stop listening to them first.
    for (SEntry const& entry : mEntries)
        if (entry.mButton != nullptr && entry.mButton != source)
            entry.mButton->RemoveListener(this);
    mOffPage = nullptr;
    mEntries.clear();
}

void TabbedGroup::CheckParameter() {}

// --------------------------------------------------------------------------------------------
// TabbedGroupControlled

TabbedGroupControlled::TabbedGroupControlled(std::string const& name, bool selectOnMouseEntry,
                                             IParameterControllerGenerator const* generator, unsigned parameterId)
    : TabbedGroup(name, selectOnMouseEntry), IViewControlled(generator, parameterId, nullptr)
{
    RegisterSlot<void(int)>(sSlot_ActivateParameter, FunctionType::kInt, [this](int index) {
        RunSlot("TabbedGroup slot ActivateParameter", [this, index] { ActivateParameter(index); });
    });
}

int TabbedGroupControlled::ParameterIndex() const
{
    IParameterController* controller = GetParameterController(0);
    const int count = int(controller->GetNbDiscreteValue());
    if (count < 1)
        return 0;
    const float value = std::clamp(controller->GetValue(), 0.f, 1.f);
    return std::min(int(value * float(count)), count - 1);
}

float TabbedGroupControlled::EntryValue(int index) const
{
    const int last = int(GetParameterController(0)->GetNbDiscreteValue()) - 1;
    return last > 0 ? float(index) / float(last) : 0.f;
}

void TabbedGroupControlled::SendEdit(float value)
{
    IParameterController* controller = GetParameterController(0);
    controller->StartEditing();
    NotifyController(value, true);
    controller->StopEditing();
}

void TabbedGroupControlled::UpdateViewFromModel(unsigned)
{
    RunLoggingExceptions(kGui, "TabbedGroup parameter change", [this] { TabbedGroup::SetActive(ParameterIndex()); });
}

void TabbedGroupControlled::SetActive(int) { UpdateViewFromModel(0); }

void TabbedGroupControlled::InitAfterAllGUILoaded() { mSwitchVisible(ParameterIndex()); }

void TabbedGroupControlled::ActivateParameter(int index)
{
    SendEdit(EntryValue(index));
    TabbedGroup::SetActive(index);
}

void TabbedGroupControlled::SelectFromGuiAction(SmartComponent* source)
{
    TabbedGroup::SelectFromGuiAction(source);
    if (mEntries.size() == 1)
    {
        if (mEntries[0].mButton != nullptr)
            SendEdit(mEntries[0].mButton->GetToggleState() ? 1.f : 0.f);
        return;
    }
    for (size_t i = 0; i < mEntries.size(); ++i)
        if (mEntries[i].mButton != nullptr && mEntries[i].mButton->GetToggleState())
            SendEdit(EntryValue(int(i)));
}

void TabbedGroupControlled::CheckParameter()
{
    const size_t items = GetParameterController(0)->GetTextArray().size();
    if (mEntries.size() == 1)
    {
        if (items != 2)
            THROW_CEXCEPTION("Parameter used for tabbed group with 2 elements should have 2 items instead of " +
                             std::to_string(items));
        return;
    }
    if (items != mEntries.size())
        THROW_CEXCEPTION("There is no as many parameter id as buttons in the radio button comp: " +
                         std::to_string(mEntries.size()) + " param: " + std::to_string(items));
}
}  // namespace Velmara::JuceVelmaraLib::DeclarativeUI
