#pragma once
// The editor's own tooltips: a speech bubble shown beside the hovered widget, and the managers
// that decide when it shows and with which text (a component's fixed "tooltip" text, or the
// parameter behind a parameter widget). Message thread only.

#include "DeclarativeUI/IViewControlled.h"
#include "DeclarativeUI/SmartComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <map>
#include <string>

namespace Velmara::JuceVelmaraLib
{
namespace DeclarativeUI
{
class ElementRegistry;
}

class Tooltip : public juce::BubbleComponent, public juce::Timer
{
public:
    static constexpr int kFontHeight = 14;
    static constexpr int kMaxLineWidth = 256;
    static constexpr int kContentMargin = 16;
    static constexpr int kCheckPeriodMs = 77;
    static constexpr int kFadeMs = 150;
    static constexpr int kDesktopFlags = 0x402;  // temporary window, ignores key presses

    Tooltip();
    ~Tooltip() override;

    void Show(juce::Component* target, juce::String const& text);
    // Hides `delayMs` from now (<= 0: cancels a pending hide).
    void Hide(int delayMs);
    uint64_t GetHideDeadline() const { return mHideDeadline; }
    juce::String const& GetText() const { return mText; }
    // Whether the counter value `now` is strictly past the deadline, across the 32-bit wrap.
    static bool DeadlinePassed(uint32_t now, uint32_t deadline);

    void mouseDown(juce::MouseEvent const&) override;
    void getContentSize(int& w, int& h) override;
    void paintContent(juce::Graphics& g, int w, int h) override;
    void timerCallback() override;

private:
    juce::TextLayout mTextLayout;
    juce::String mText;
    uint64_t mHideDeadline = 0;
};

class ParamTooltip : public Tooltip
{
public:
    static constexpr const char* sTagNode = "param_tooltip";
    static constexpr const char* sTagAttribute_DisplayAllNotified = "display-all-notified";

    bool mDisplayAllNotified = false;
};

template <class T>
class TooltipManager : public juce::Timer, public DeclarativeUI::ISmartComponentListener
{
public:
    static constexpr int kArmMs = 500;
    static constexpr int kRefreshMs = 50;
    static constexpr int kReleaseHideMs = 500;
    static constexpr int kExitHideMs = 50;

    explicit TooltipManager(Tooltip* bubble);
    ~TooltipManager() override;

    void timerCallback() override;
    void onSmartComponentClicked(DeclarativeUI::SmartComponent* component, juce::MouseEvent const&) override;
    void onSmartComponentDrag(DeclarativeUI::SmartComponent* component, juce::MouseEvent const&) override;
    void onSmartComponentReleased(DeclarativeUI::SmartComponent* component, juce::MouseEvent const&) override;
    void onSmartComponentEntry(DeclarativeUI::SmartComponent* component, juce::MouseEvent const&) override;
    void onSmartComponentExit(DeclarativeUI::SmartComponent* component, juce::MouseEvent const&) override;
    void onSmartComponentDeleted(DeclarativeUI::SmartComponent* component) override;
    virtual void ShowTooltip(T* object) = 0;

    void RecordComponent(DeclarativeUI::SmartComponent* component, T* object);
    void Clean(int delayMs);
    bool IsRecorded(DeclarativeUI::SmartComponent* component) const { return mRecorded.count(component) != 0; }
    size_t RecordedCount() const { return mRecorded.size(); }
    DeclarativeUI::SmartComponent* GetPending() const { return mPending; }
    Tooltip* GetBubble() const { return mBubble; }

protected:
    Tooltip* mBubble;
    std::map<DeclarativeUI::SmartComponent*, T*> mRecorded;
    DeclarativeUI::SmartComponent* mPending = nullptr;
};

class TextTooltipManager : public TooltipManager<DeclarativeUI::SmartComponent>
{
public:
    using TooltipManager::TooltipManager;
    void ShowTooltip(DeclarativeUI::SmartComponent* component) override;
};

class ParamTooltipManager : public TooltipManager<DeclarativeUI::IViewControlled>
{
public:
    using TooltipManager::TooltipManager;
    void ShowTooltip(DeclarativeUI::IViewControlled* view) override;
    // The text shown for `view` on `bubble`.
    static std::string TooltipText(DeclarativeUI::IViewControlled const& view, ParamTooltip const& bubble);
};

extern template class TooltipManager<DeclarativeUI::SmartComponent>;
extern template class TooltipManager<DeclarativeUI::IViewControlled>;

// Records `component` (a parameter widget whose tooltip flag is on) with the build
// context's parameter tooltip manager, when there is one.
void RecordParamTooltip(DeclarativeUI::SShared const& shared, DeclarativeUI::SmartComponent& component,
                        DeclarativeUI::IViewControlled& view);

// "text_tooltip" and "param_tooltip" in the shared-element table.
void RegisterTooltipElements(DeclarativeUI::ElementRegistry& registry);
}  // namespace Velmara::JuceVelmaraLib
