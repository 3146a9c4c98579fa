#pragma once
// A zoom view: one of its layout children (the attached component) shown in a scrolling
// viewport and zoomed by the user. The optional buttons "h_zoom_in" and "h_zoom_out" step the
// width by 10 percent; command-drag stretches the width, command-shift-drag the height
// (centred); a command-double-click fits the component back to the view. The attached
// component stays between the view's size and 16 times it.
//
// On Linux the command key is Ctrl: a command-drag on an attached knob or fader zooms and
// fine-tunes it at once.

#include "DeclarativeUI/SmartComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <string>

namespace Velmara::JuceVelmaraLib::DeclarativeUI
{
class Button;

class ZoomableComponent : public SmartComponent, public ISmartComponentListener
{
public:
    static constexpr const char* sTagNode = "zoomablecomponent";
    static constexpr const char* sTagAttribute_AttachedComp = "attached_comp";
    static constexpr const char* sTagChild_ZoomIn = "h_zoom_in";
    static constexpr const char* sTagChild_ZoomOut = "h_zoom_out";
    static constexpr const char* sViewportName = "Viewport";
    static constexpr int kMaxZoom = 16;  // times the view's size
    // Axes of Zoom and Scroll.
    static constexpr int kVertical = 0;
    static constexpr int kHorizontal = 1;

    ZoomableComponent(std::string const& name, std::string const& attachedName);
    ~ZoomableComponent() override;

    static std::unique_ptr<ZoomableComponent> Create(XmlNode const& element, std::string const& name);

    void mouseDown(juce::MouseEvent const& event) override;
    void mouseDrag(juce::MouseEvent const& event) override;
    void mouseDoubleClick(juce::MouseEvent const& event) override;
    void resized() override;
    void UpdateAfterChildrenLoading() override;
    void onSmartComponentClicked(SmartComponent* source, juce::MouseEvent const& event) override;
    void onSmartComponentDeleted(SmartComponent* source) override;

    // Fits the attached component to the view.
    void Reset();
    // Scales the width (kHorizontal) or the height (kVertical, centred) by `factor`.
    void Zoom(int axis, float factor);
    // Moves the attached component by `delta`, keeping the view inside it.
    void Scroll(int axis, int delta);

    SmartComponent* GetAttached() const { return mAttached.getComponent(); }
    juce::Viewport* GetViewport() const { return mViewport.get(); }
    std::string const& GetAttachedName() const { return mAttachedName; }

private:
    // `size` kept between the view's `extent` and kMaxZoom times it (kept as it is while the
    // view has no extent).
    static int Bounded(int size, int extent);
    void SetAttachedWidth(int width);
    void Unbind();

    std::unique_ptr<juce::Viewport> mViewport;
    std::string mAttachedName;
    juce::Component::SafePointer<SmartComponent> mAttached;
    Button* mZoomIn = nullptr;
    Button* mZoomOut = nullptr;
    int mLastX = -1;
    int mLastY = -1;
};
}  // namespace Velmara::JuceVelmaraLib::DeclarativeUI
