#pragma once
// An animation of one target component: frame images drawn over the target and an optional
// alpha ramp, played when the target is shown or hidden ("show", "hide") or when a button
// target is switched on or off ("on", "off"). A hide is vetoed and done once the frames have
// played. Message thread only.

#include "DeclarativeUI/SShared.h"
#include "DeclarativeUI/Signals.h"
#include "DeclarativeUI/SmartComponent.h"
#include "XmlTools.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <string>
#include <vector>

namespace Velmara::JuceVelmaraLib::DeclarativeUI
{
class Animation : public ISmartComponentListener, public Slots, public juce::Timer
{
public:
    static constexpr const char* sTagNode = "animation";
    static constexpr const char* sTagAttribute_Component = "component";
    static constexpr const char* sTagAttribute_Type = "type";
    static constexpr const char* sTagAttribute_TimeMs = "time-ms";
    static constexpr const char* sTagAttribute_NbStep = "nb-step";
    static constexpr const char* sTagAttribute_ImgPath = "img-path";
    static constexpr const char* sTagAttribute_Reverse = "reverse";
    static constexpr const char* sTagAttribute_AlphaFading = "alpha-fading";
    static constexpr const char* sTagAttribute_AlphaBegin = "alpha-begin";
    static constexpr const char* sTagAttribute_AlphaEnd = "alpha-end";
    static constexpr const char* sTagValue_Type_Show = "show";
    static constexpr const char* sTagValue_Type_Hide = "hide";
    static constexpr const char* sTagValue_Type_On = "on";
    static constexpr const char* sTagValue_Type_Off = "off";

    // Reads the element (its own attributes only); throws CException for a missing required
    // attribute, an unknown type, or "on"/"off" on a target that is not a Button.
    static std::unique_ptr<Animation> Create(XmlNode const& element, std::string const& title, SmartComponent* target,
                                             SShared const& shared);

    // Idle; listens to `target` and loads the frames for `skin`. An alpha end below 0 means no ramp.
    Animation(std::string const& title, SmartComponent* target, int timeMs, int nbStep, std::string type,
              std::string imgPath, std::string const& skin, bool reverse, float alphaBegin, float alphaEnd);
    ~Animation() override;

    // Reloads the frames: "<img-path><k>.png", k = 1 .. nb-step (downwards with reverse).
    void ReloadSkin(std::string const& skin);

    void onSmartComponentClicked(SmartComponent*, juce::MouseEvent const&) override {}
    void onSmartComponentChanged(SmartComponent* component) override;
    bool onSmartComponentSetVisible(SmartComponent* component, bool visible) override;
    void onSmartComponentDeleted(SmartComponent* component) override;
    // One step: alpha, frame into the target's buffer, next tick after time-ms / nb-step; at
    // the end hides a target last asked to hide and releases the buffer.
    void timerCallback() override;

    SmartComponent* GetTarget() const { return mTarget; }
    int GetStep() const { return mStep; }
    std::vector<juce::Image> const& GetFrames() const { return mFrames; }
    float GetAlphaBegin() const { return mAlphaBegin; }
    float GetAlphaEnd() const { return mAlphaEnd; }
    // The alpha of step `step` (0-based) of the ramp; only meaningful with a ramp.
    float AlphaAt(int step) const;

private:
    void Start();
    void Step();
    void Finish();
    // Draws `frame` over the whole target into its draw buffer: the buffer in place, cleared,
    // while its size holds, else a new one.
    void DrawFrame(juce::Image const& frame);

    SmartComponent* mTarget;
    int mTimeMs;
    int mNbStep;
    bool mReverse;
    std::string mType;
    std::string mImgPath;
    std::vector<juce::Image> mFrames;
    float mAlphaBegin;
    float mAlphaEnd;
    bool mVisibilityKnown = false;
    int mStep = -1;
    bool mLastVisible;
};
}  // namespace Velmara::JuceVelmaraLib::DeclarativeUI
