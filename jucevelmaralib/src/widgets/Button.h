#pragma once
// The image button of the layout ("button"): a smart component drawn from up to four images
// (on, hover-on, off, hover-off), a two-state toggle or a momentary button, telling its state
// through "ToggleStateChanged" and switched from elsewhere through "SwitchOn", "SwitchOff" and
// "ChangeToggleState". Message thread only.

#include "DeclarativeUI/SmartComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <string>
#include <utility>

namespace Velmara::JuceVelmaraLib::DeclarativeUI
{
class ElementRegistry;

class Button : public SmartComponent
{
public:
    // The file name (or colour text) an image was made from, and the image (may be null).
    using ImagePair = std::pair<std::string, juce::Image>;

    // A button element's own attributes.
    struct SToggleAttribute
    {
        ImagePair mOn, mHoverOn, mOff, mHoverOff;
        bool mToggle = true;
        bool mTrigOnMouseDown = false;
        juce::Colour mTextColourActive = juce::Colours::transparentWhite;
        bool mOnFromColour = false;   // On made from "bg-active-color"
        bool mOffFromColour = false;  // Off made from "bg-color"
    };

    static constexpr const char* sTagNode = "button";
    static constexpr const char* sTagAttribute_ImgPath = "img-path";
    static constexpr const char* sTagAttribute_ImgOn = "img-on";
    static constexpr const char* sTagAttribute_ImgOff = "img-off";
    static constexpr const char* sTagAttribute_ImgHoverOn = "img-hover-on";
    static constexpr const char* sTagAttribute_ImgHoverOff = "img-hover-off";
    static constexpr const char* sTagAttribute_Monostable = "monostable";
    static constexpr const char* sTagAttribute_IsTrigOnMouseDown = "istrigonmousedown";
    static constexpr const char* sTagAttribute_text_color_active = "text-color-active";
    static constexpr const char* sTagAttribute_image_color_active = "bg-active-color";
    static constexpr const char* sSignal_ToggleStateChanged = "ToggleStateChanged";
    static constexpr const char* sSlot_SwitchOn = "SwitchOn";
    static constexpr const char* sSlot_SwitchOff = "SwitchOff";
    static constexpr const char* sSlot_ChangeToggleState = "ChangeToggleState";

    // Off at construction, sized to the On image; `toggle` false makes a momentary button.
    Button(std::string const& name, ImagePair on, ImagePair hoverOn, ImagePair off, ImagePair hoverOff, bool toggle);
    Button(std::string const& name, juce::Image const& on, juce::Image const& hoverOn, juce::Image const& off,
           juce::Image const& hoverOff, bool toggle);
    ~Button() override;

    // The layout factory; throws CException for a bad element.
    static std::unique_ptr<Button> Create(XmlNode const& element, std::string const& title, SShared const& shared);
    // The button attributes of `element` (then its predefined style).
    static SToggleAttribute GetToggleAttribute(XmlNode const* element, SShared const& shared);

    // The image painting would draw now.
    juce::Image const& GetImageToPaint() const;
    // The mouse is over the button itself (children not counted).
    virtual bool IsMouseOver() const;

    // The state sequence: text colour, state, "ToggleStateChanged", listeners' change, repaint;
    // also when the state does not change.
    void SetToggleState(bool on);
    bool GetToggleState() const { return mState; }
    bool IsToggle() const { return mToggle; }
    // The text colour follows the state (buttons made from the layout), `active` while on.
    void SetTextColourSwitching(bool on, juce::Colour active);

    ImagePair const& GetOn() const { return mOn; }
    ImagePair const& GetHoverOn() const { return mHoverOn; }
    ImagePair const& GetOff() const { return mOff; }
    ImagePair const& GetHoverOff() const { return mHoverOff; }
    juce::Image const& GetFallback() const { return mFallback; }

    void mouseDown(juce::MouseEvent const& event) override;
    void mouseUp(juce::MouseEvent const& event) override;
    bool hitTest(int x, int y) override;
    void UpdateAfterChildrenLoading() override;
    void cpaint(juce::Graphics& g) const override;
    void ReloadSkin(std::string const& skin) override;

protected:
    // Applies what Create reads after construction (click on press, text colour switching).
    void ApplyToggleAttribute(SToggleAttribute const& attributes);

    bool mToggle;
    bool mState = false;
    bool mTextColourSwitching = false;
    juce::Colour mNormalTextColour = juce::Colours::transparentWhite;
    juce::Colour mActiveTextColour = juce::Colours::transparentWhite;
    ImagePair mOn;
    ImagePair mHoverOn;
    ImagePair mOff;
    ImagePair mHoverOff;
    juce::Image mFallback;
    bool mOnFromColour = false;  // kept through skin changes
    bool mOffFromColour = false;
    boost::signals2::signal<void(int)> mToggleStateChanged;

private:
    void RegisterSignalsAndSlots();
    // `image` stretched over the bounds; as a silhouette in the current colour with `silhouette`.
    void DrawStretched(juce::Graphics& g, juce::Image const& image, bool silhouette) const;
};

// Enters "button" and "buttoncontrolled" into the layout's element registry.
void RegisterButtonElements(ElementRegistry& registry);
}  // namespace Velmara::JuceVelmaraLib::DeclarativeUI
