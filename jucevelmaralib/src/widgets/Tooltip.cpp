#include "widgets/Tooltip.h"

#include "DeclarativeUI/ElementRegistry.h"
#include "DeclarativeUI/UIBuilder.h"
#include "ExceptionGuard.h"
#include "Log.h"
#include "XmlTools.h"
#include "widgets/Combobox.h"

#include <memory>

namespace Velmara::JuceVelmaraLib
{
using DeclarativeUI::IViewControlled;
using DeclarativeUI::SmartComponent;

namespace
{
constexpr char kGui[] = "gui";
}

// ---------------------------------------------------------------------------------------------
// Tooltip

Tooltip::Tooltip()
{
    setAlwaysOnTop(true);
    setComponentEffect(nullptr);
    // The bubble's base ignores the mouse; a click on it has to reach mouseDown.
    setInterceptsMouseClicks(true, false);
}

Tooltip::~Tooltip()
{
    stopTimer();
    setLookAndFeel(nullptr);
    if (isOnDesktop())
        removeFromDesktop();
}

void Tooltip::Show(juce::Component* target, juce::String const& text)
{
    // On the desktop the bubble has no parent: it takes the look of the widget it points at.
    if (target != nullptr)
        setLookAndFeel(&target->getLookAndFeel());
    mText = text;
    juce::AttributedString attributed;
    attributed.setJustification(juce::Justification::centred);
    // The layout draws in its runs' colour.
    attributed.append(text, juce::Font(static_cast<float>(kFontHeight), juce::Font::plain),
                      findColour(juce::TooltipWindow::textColourId));
    mTextLayout.createLayout(attributed, static_cast<float>(kMaxLineWidth));

    if (target != nullptr)
        setPosition(target);
    if (!isOnDesktop())
        addToDesktop(kDesktopFlags);
    toFront(false);
    setVisible(true);
    setAlpha(1.0f);
    repaint();
}

void Tooltip::Hide(int delayMs)
{
    if (delayMs > 0)
    {
        const uint32_t deadline = juce::Time::getMillisecondCounter() + static_cast<uint32_t>(delayMs);
        mHideDeadline = deadline == 0 ? 1 : deadline;  // 0 stands for "no hide"
    }
    else
        mHideDeadline = 0;
    if (!isTimerRunning())
        startTimer(kCheckPeriodMs);
}

bool Tooltip::DeadlinePassed(uint32_t now, uint32_t deadline)
{
    const uint32_t since = now - deadline;
    return since != 0 && since < 0x80000000u;
}

void Tooltip::mouseDown(juce::MouseEvent const&)
{
    mHideDeadline = 0;
    if (!isTimerRunning())
        startTimer(kCheckPeriodMs);
}

void Tooltip::getContentSize(int& w, int& h)
{
    w = static_cast<int>(mTextLayout.getWidth()) + kContentMargin;
    h = static_cast<int>(mTextLayout.getHeight()) + kContentMargin;
}

void Tooltip::paintContent(juce::Graphics& g, int w, int h)
{
    RunLoggingExceptions(kGui, "Tooltip paint", [&] {
        mTextLayout.draw(g, juce::Rectangle<float>(0.f, 0.f, static_cast<float>(w), static_cast<float>(h)));
    });
}

void Tooltip::timerCallback()
{
    RunLoggingExceptions(kGui, "Tooltip timer", [&] {
        if (mHideDeadline == 0 ||
            !DeadlinePassed(juce::Time::getMillisecondCounter(), static_cast<uint32_t>(mHideDeadline)))
            return;
        stopTimer();
        mHideDeadline = 0;
        juce::Desktop::getInstance().getAnimator().fadeOut(this, kFadeMs);
    });
}

// ---------------------------------------------------------------------------------------------
// TooltipManager

template <class T>
TooltipManager<T>::TooltipManager(Tooltip* bubble) : ISmartComponentListener("Tooltip_Listener"), mBubble(bubble)
{
}

template <class T>
TooltipManager<T>::~TooltipManager()
{
    stopTimer();
    if (mBubble != nullptr)
        mBubble->Hide(kExitHideMs);
    mPending = nullptr;
    for (auto& recorded : mRecorded)
        recorded.first->RemoveListener(this);
    mRecorded.clear();
}

template <class T>
void TooltipManager<T>::RecordComponent(SmartComponent* component, T* object)
{
    if (component == nullptr)
        return;
    if (mRecorded.count(component))
    {
        VLOG_ERROR(kGui, "Component already recorded in tooltip manager", component->GetNameString());
        return;
    }
    component->AddListener(this);
    mRecorded.emplace(component, object);
}

template <class T>
void TooltipManager<T>::Clean(int delayMs)
{
    stopTimer();
    if (mBubble != nullptr)
        mBubble->Hide(delayMs);
    mPending = nullptr;
}

template <class T>
void TooltipManager<T>::timerCallback()
{
    RunLoggingExceptions(kGui, "Tooltip manager timer", [&] {
        if (mPending != nullptr)
        {
            auto found = mRecorded.find(mPending);
            if (found != mRecorded.end())
                ShowTooltip(found->second);
            else
                VLOG_ERROR(kGui, "Component ", mPending->GetNameString(), " not found in map, should never happened");
        }
    });
    startTimer(kRefreshMs);
}

template <class T>
void TooltipManager<T>::onSmartComponentClicked(SmartComponent* component, juce::MouseEvent const&)
{
    if (dynamic_cast<DeclarativeUI::Combobox*>(component) == nullptr)
        return;
    Clean(kExitHideMs);
    if (mBubble != nullptr)
    {
        mBubble->setVisible(false);
        mBubble->repaint();
    }
}

template <class T>
void TooltipManager<T>::onSmartComponentDrag(SmartComponent* component, juce::MouseEvent const&)
{
    if (isTimerRunning())
        return;
    mPending = component;
    startTimer(kRefreshMs);
}

template <class T>
void TooltipManager<T>::onSmartComponentReleased(SmartComponent*, juce::MouseEvent const&)
{
    Clean(kReleaseHideMs);
}

template <class T>
void TooltipManager<T>::onSmartComponentEntry(SmartComponent* component, juce::MouseEvent const&)
{
    mPending = component;
    startTimer(kArmMs);
}

template <class T>
void TooltipManager<T>::onSmartComponentExit(SmartComponent*, juce::MouseEvent const&)
{
    Clean(kExitHideMs);
}

template <class T>
void TooltipManager<T>::onSmartComponentDeleted(SmartComponent* component)
{
    Clean(kExitHideMs);
    mRecorded.erase(component);
}

template class TooltipManager<SmartComponent>;
template class TooltipManager<IViewControlled>;

// ---------------------------------------------------------------------------------------------
// The two managers

void TextTooltipManager::ShowTooltip(SmartComponent* component)
{
    if (component == nullptr || mBubble == nullptr)
        return;
    mBubble->Show(mPending, juce::String::fromUTF8(component->mTooltipText.c_str()));
}

std::string ParamTooltipManager::TooltipText(IViewControlled const& view, ParamTooltip const& bubble)
{
    std::string text;
    if (bubble.mDisplayAllNotified && view.GetParamCount() != 1)
    {
        const std::vector<std::string> names = view.GetNotifiedParamName();
        const std::vector<std::string> values = view.GetNotifiedParamText();
        for (size_t i = 0; i < names.size() && i < values.size(); ++i)
            text += names[i] + ": " + values[i] + "\n";
        return text;
    }
    return view.GetTooltipName(0) + ": " + view.GetParamText(0);
}

void ParamTooltipManager::ShowTooltip(IViewControlled* view)
{
    auto* bubble = dynamic_cast<ParamTooltip*>(mBubble);
    if (bubble == nullptr || view == nullptr || !view->IsTooltipEnabled())
        return;
    bubble->Show(mPending, juce::String::fromUTF8(TooltipText(*view, *bubble).c_str()));
}

void RecordParamTooltip(DeclarativeUI::SShared const& shared, SmartComponent& component, IViewControlled& view)
{
    if (shared.mParamTooltipManager != nullptr && view.IsTooltipEnabled())
        shared.mParamTooltipManager->RecordComponent(&component, &view);
}

// ---------------------------------------------------------------------------------------------
// Shared elements

namespace
{
using DeclarativeUI::SharedObjects;
using DeclarativeUI::UIBuilder;

void MakeTextTooltip(XmlNode const&, UIBuilder& builder)
{
    SharedObjects objects;
    Tooltip* bubble = objects.Adopt(std::make_unique<Tooltip>());
    TextTooltipManager* manager = objects.Adopt(std::make_unique<TextTooltipManager>(bubble));
    builder.ReplaceSharedObjects(UIBuilder::SharedSlot::kTextTooltipManager, std::move(objects));
    builder.SetTooltipRecorder([manager](SmartComponent& component) { manager->RecordComponent(&component, &component); });
}

void MakeParamTooltip(XmlNode const& element, UIBuilder& builder)
{
    auto made = std::make_unique<ParamTooltip>();
    if (XmlAttribute const* all = element.first_attribute(ParamTooltip::sTagAttribute_DisplayAllNotified))
        made->mDisplayAllNotified = ReadBool(all, "ParamTooltip");
    SharedObjects objects;
    ParamTooltip* bubble = objects.Adopt(std::move(made));
    ParamTooltipManager* manager = objects.Adopt(std::make_unique<ParamTooltipManager>(bubble));
    builder.ReplaceSharedObjects(UIBuilder::SharedSlot::kParamTooltipManager, std::move(objects));
    builder.GetShared().mParamTooltipManager = manager;
}
}  // namespace

void RegisterTooltipElements(DeclarativeUI::ElementRegistry& registry)
{
    registry.AddSharedElement("text_tooltip", MakeTextTooltip);
    registry.AddSharedElement(ParamTooltip::sTagNode, MakeParamTooltip);
}
}  // namespace Velmara::JuceVelmaraLib
