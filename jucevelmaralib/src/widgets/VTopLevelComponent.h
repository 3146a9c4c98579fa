#pragma once
// Overlays of the layout: "toplevel" (VTopLevelComponent), a component that while open floats
// above its parent's other children over an invisible panel that catches every click outside
// it, and "window" (VWindow), an overlay drawn as a small window with a title bar and a close
// button. Message thread only.

#include "DeclarativeUI/SmartComponent.h"

#include <memory>
#include <string>

namespace Velmara::JuceVelmaraLib::DeclarativeUI
{
class Button;
class ElementRegistry;

class VTopLevelComponent : public SmartComponent, public ISmartComponentListener
{
public:
    static constexpr const char* sTagNode = "toplevel";
    static constexpr const char* sTagNode_AboutPanel = "aboutpanel";
    static constexpr const char* sTagAttribute_CloseOnClick = "close-on-click";
    static constexpr const char* sTransparentPanelSuffix = "_TransparentPanel";

    VTopLevelComponent(std::string const& name, bool closeOnClick);
    ~VTopLevelComponent() override;

    // "close-on-click" from the element itself ("0" or "1"; CException otherwise).
    static std::unique_ptr<VTopLevelComponent> Create(XmlNode const& element, std::string const& name);

    // Puts the panel hidden into the parent at the parent's size and centres the overlay;
    // CException when the parent is not a SmartComponent.
    void UpdateAfterChildrenLoading() override;
    // Panel, then overlay visible; both always on top, the overlay above the panel.
    void Open(std::string const& text) override;
    // Panel, then overlay hidden.
    void Close(std::string const& text) override;
    void onSmartComponentClicked(SmartComponent* source, juce::MouseEvent const& event) override;

    SmartComponent& GetTransparentPanel() { return mTransparentPanel; }
    SmartComponent* GetParentSmartComponent() const { return mParent; }
    bool IsCloseOnClick() const { return mCloseOnClick; }

protected:
    SmartComponent mTransparentPanel;
    SmartComponent* mParent = nullptr;
    bool mCloseOnClick;
};

class VWindow : public VTopLevelComponent
{
public:
    static constexpr const char* sTagNode = "window";
    static constexpr const char* sTagAttribute_WindowTitle = "window-title";
    static constexpr const char* sCloseSuffix = "_Close";
    static constexpr int sTitleBarHeight = 26;

    VWindow(std::string const& name, std::string const& title);
    ~VWindow() override;

    // "window-title" is required (from the element itself).
    static std::unique_ptr<VWindow> Create(XmlNode const& element, std::string const& name);

    // The overlay's placement, then the close button at the title bar's right end.
    void UpdateAfterChildrenLoading() override;
    // The default painting, then the title bar: fill, black line at its bottom, centred title.
    void cpaint(juce::Graphics& g) const override;
    void onSmartComponentClicked(SmartComponent* source, juce::MouseEvent const& event) override;

    std::string const& GetTitle() const { return mTitle; }
    Button& GetCloseButton() { return *mCloseButton; }

private:
    std::string mTitle;
    std::unique_ptr<Button> mCloseButton;
};

// Enters "toplevel", "window", "sclist" and "combobox-custom" into the element registry.
void RegisterOverlayElements(ElementRegistry& registry);
}  // namespace Velmara::JuceVelmaraLib::DeclarativeUI
