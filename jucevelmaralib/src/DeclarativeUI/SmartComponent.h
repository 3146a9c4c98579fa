#pragma once
// The component every layout element and widget is made of: a JUCE component with named
// signals and slots, a default look driven by layout attributes, listeners, named children
// that it owns, an offscreen draw buffer and a small state record.

#include "SShared.h"
#include "Signals.h"
#include "UIBuilderUtils.h"
#include "XmlTools.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace Velmara::JuceVelmaraLib::DeclarativeUI
{
// Option bits of the layout builder and of every component.
inline constexpr uint64_t kOptionShowLayoutInfo = 0x1;    // layout designer: outlines, names, bounds
inline constexpr uint64_t kOptionStrictParameters = 0x2;  // no effect on a component

class SmartComponent;

class ISmartComponentListener
{
public:
    explicit ISmartComponentListener(std::string name) : mListenerName(std::move(name)) {}
    virtual ~ISmartComponentListener() = default;

    virtual void onSmartComponentClicked(SmartComponent* component, juce::MouseEvent const& event) = 0;
    virtual void onSmartComponentEntry(SmartComponent*, juce::MouseEvent const&) {}
    virtual void onSmartComponentExit(SmartComponent*, juce::MouseEvent const&) {}
    virtual void onSmartComponentReleased(SmartComponent*, juce::MouseEvent const&) {}
    virtual void onSmartComponentDrag(SmartComponent*, juce::MouseEvent const&) {}
    // Widgets call it on their listeners when their state changes.
    virtual void onSmartComponentChanged(SmartComponent*) {}
    // A veto on a visibility change: false keeps the component as it is (the listener takes
    // the change over).
    virtual bool onSmartComponentSetVisible(SmartComponent*, bool /*visible*/) { return true; }
    // The component is being destroyed; it must not be used after this call.
    virtual void onSmartComponentDeleted(SmartComponent*) {}
    // Called by the layout builder on its action listeners once the whole tree exists.
    virtual void InitAfterAllGUILoaded() {}

    std::string const& GetListenerName() const { return mListenerName; }

protected:
    std::string mListenerName;
};

class SmartComponent : public juce::Component, public Slots, public Signals
{
public:
    // Opens a URL in the default browser; answers whether a program was started.
    using UrlLauncher = std::function<bool(std::string const& url)>;
    using StateProperties = std::map<std::string, std::string>;
    using Children = std::map<std::string, std::unique_ptr<SmartComponent>>;

    // Elements.
    static constexpr const char* sTagNode = "smartcomponent";
    static constexpr const char* sTagNode_Label = "label";
    // Common layout attributes.
    static constexpr const char* sTagAttribute_title = "title";
    static constexpr const char* sTagAttribute_PredefinedStyle = DeclarativeUI::sTagAttribute_PredefinedStyle;
    static constexpr const char* sTagAttribute_BgImage = "bg-image";
    static constexpr const char* sTagAttribute_offset_x = "offset-x";
    static constexpr const char* sTagAttribute_offset_y = "offset-y";
    static constexpr const char* sTagAttribute_x = "x";
    static constexpr const char* sTagAttribute_y = "y";
    static constexpr const char* sTagAttribute_width = "w";
    static constexpr const char* sTagAttribute_height = "h";
    static constexpr const char* sTagAttribute_checkbounds = "check-bounds";
    static constexpr const char* sTagAttribute_AlphaHitTest = "alpha-hit-test";
    static constexpr const char* sTagAttribute_InterceptMouseClick = "intercept-mouse";
    static constexpr const char* sTagAttribute_AllowClickOnChildren = "allow-click-on-children";
    static constexpr const char* sTagAttribute_BgImageHover = "bg-image-hover";
    static constexpr const char* sTagAttribute_BgColor = "bg-color";
    static constexpr const char* sTagAttribute_FgColor = "fg-color";
    static constexpr const char* sTagAttribute_HoverColor = "hover-color";
    static constexpr const char* sTagAttribute_Disable = "disable";
    static constexpr const char* sTagAttribute_DisableColor = "disable-color";
    static constexpr const char* sTagAttribute_url = "url";
    static constexpr const char* sTagAttribute_text = "text";
    static constexpr const char* sTagAttribute_uppercase = "uppercase";
    static constexpr const char* sTagAttribute_text_justify = "text-justify";
    static constexpr const char* sTagAttribute_text_x = "text-x";
    static constexpr const char* sTagAttribute_text_y = "text-y";
    static constexpr const char* sTagAttribute_text_w = "text-w";
    static constexpr const char* sTagAttribute_text_h = "text-h";
    static constexpr const char* sTagAttribute_font = "font";
    static constexpr const char* sTagAttribute_fontsize = "fontsize";
    static constexpr const char* sTagAttribute_font_bold = "bold";
    static constexpr const char* sTagAttribute_font_italic = "italic";
    static constexpr const char* sTagAttribute_font_underline = "underline";
    static constexpr const char* sTagAttribute_text_color = "text-color";
    static constexpr const char* sTagAttribute_text_display = "text-display";
    static constexpr const char* sTagAttribute_tooltip = "tooltip";
    static constexpr const char* sTagAttribute_border = "border";
    static constexpr const char* sTagAttribute_border_color = "border-color";
    static constexpr const char* sTagAttribute_Hide = "hide";
    static constexpr const char* sTagAttribute_DropShadow = "dropshadow";
    static constexpr const char* sTagAttribute_rounded_corners = "rounded-corners";
    static constexpr const char* sTagAttribute_rounded_corners_size = "rounded-corners-size";
    // Signals.
    static constexpr const char* sSignal_ComponentChanged = "ComponentChanged";
    static constexpr const char* sSignal_MouseDown = "MouseDown";
    static constexpr const char* sSignal_MouseDownVoid = "MouseDownVoid";
    static constexpr const char* sSignal_ParameterValueChanged = "ParameterValueChanged";
    // Slots.
    static constexpr const char* sSlot_ReloadSkin = "ReloadSkin";
    static constexpr const char* sSlot_UpdateOnColorChanged = "UpdateOnColorChanged";
    static constexpr const char* sSlot_SetText = "SetText";
    static constexpr const char* sSlot_OpenComponent = "OpenComponent";
    static constexpr const char* sSlot_CloseComponent = "CloseComponent";
    static constexpr const char* sSlot_OpenComponentVoid = "OpenComponentVoid";
    static constexpr const char* sSlot_CloseComponentVoid = "CloseComponentVoid";
    static constexpr const char* sSlot_OpenOrCloseComponent = "OpenOrClose";
    static constexpr const char* sSlot_CloseOrOpenComponent = "CloseOrOpen";
    static constexpr const char* sSlot_Parameter_Switch = "SwitchParam";
    static constexpr const char* sSlot_Parameter_NotifyAll = "Parameter_NotifyAll";
    static constexpr const char* sSlot_Parameter_NotifyFirst = "Parameter_NotifyFirst";
    static constexpr const char* sSlot_Parameter_NotifyIdx = "Parameter_NotifyIdx";
    static constexpr const char* sSlot_Parameter_Reset = "ResetParam";
    // Name of the editor's root, which the layout designer's outline leaves out.
    static constexpr const char* sRootWindowName = "RootWindow";

    explicit SmartComponent(std::string const& name);
    // Tells every listener, then destroys the recorded children, then the JUCE component.
    ~SmartComponent() override;

    // Called by the layout builder once the component's own children are built.
    virtual void UpdateAfterChildrenLoading() {}
    // Called once the whole tree and the actions exist.
    virtual void InitAfterAllGUILoaded() {}
    // Called after InitAfterAllGUILoaded, synchronously.
    virtual void InitAsynchronouslyAtTheEnd() {}
    // The component's painting (the draw buffer while one exists).
    virtual void cpaint(juce::Graphics& g) const;
    // Painting above the children.
    virtual void cpaintOverChildren(juce::Graphics&) const {}
    // Reloads the background and hover images for `skin`.
    virtual void ReloadSkin(std::string const& skin);
    // Widgets re-read registry colours.
    virtual void UpdateOnColorChanged() {}
    // Shows the component (through setVisible, so listeners may veto).
    virtual void Open(std::string const& text);
    // Hides it.
    virtual void Close(std::string const& text);
    // value <= 0 closes, otherwise opens.
    virtual void OpenOrClose(int value);
    // value <= 0 opens, otherwise closes.
    virtual void CloseOrOpen(int value);
    // "name" and what widgets add.
    virtual StateProperties GetStateProperties() const;
    // Renames the component to the entry "name"; false without one.
    virtual bool SetStateProperties(StateProperties const& properties);

    void mouseMove(juce::MouseEvent const& event) override;
    void mouseEnter(juce::MouseEvent const& event) override;
    void mouseExit(juce::MouseEvent const& event) override;
    void mouseDown(juce::MouseEvent const& event) override;
    void mouseDrag(juce::MouseEvent const& event) override;
    void mouseUp(juce::MouseEvent const& event) override;
    // Asks every listener; changes the visibility only when none vetoes.
    void setVisible(bool visible) override;
    void paint(juce::Graphics& g) override;
    void paintOverChildren(juce::Graphics& g) override;
    void resized() override {}

    // Listeners are held once and not owned.
    void AddListener(ISmartComponentListener* listener);
    void RemoveListener(ISmartComponentListener* listener);
    std::set<ISmartComponentListener*> const& GetListeners() const { return mListeners; }

    // Takes ownership of `child` under its component name and makes it the last child. A null
    // child or a taken name is refused: false, nothing destroyed, the caller keeps `child`.
    bool AddChildInMap(SmartComponent* child);
    // The recorded child `name`; with `recursive`, else the first match below the children in
    // name order. Null (with an info line when `counter` is 0) when there is none.
    SmartComponent* GetChild(std::string const& name, bool recursive = false, int counter = 0) const;
    // The child recorded last; null (with the same info line) when there is none.
    SmartComponent* GetLastChild() const;
    Children const& GetChildren() const { return mChildren; }

    // Whether (x, y) in the parent's coordinates lies inside the bounds, edges included.
    bool IsThisChildClicked(int x, int y) const;
    // "Component <name> (x:..,y:..)(w:..,h:..)" and, with a parent, " Parent <name> (w:..,h:..)".
    std::string GetInfoBounds(int x, int y) const;

    // A new cleared buffer of the current size that painting shows instead of the normal look.
    void InitDrawBuffers();
    // InitDrawBuffers and its graphics context (valid until the next call or ResetDrawBuffers).
    juce::Graphics* GetGraphicsForPaint();
    // Frees the buffer; painting returns to normal.
    void ResetDrawBuffers();
    juce::Image const* GetDrawBuffer() const { return mDrawBuffer.get(); }

    // Reads the common layout attributes of `element` into `component`: placement against the
    // parent and the previous sibling, then look and behaviour. Throws CException (or the
    // colour reader's std::invalid_argument); what was applied before stays applied.
    static void GetSmartComponentAttribute(XmlNode const* element, SmartComponent& component,
                                           SShared const& shared);

    // "uistate.xml": one "smartcomponent" element per component, children nested in name order.
    bool WriteStateToNode(XmlNode& parent) const;
    bool WriteStateToFile(std::string const& path) const;
    bool ReadStateFromNode(XmlNode& element);
    bool ReadStateFromFile(std::string const& path);

    // Opens `url` through the launcher when it is an http or https address without blanks or
    // control characters; anything else is logged and ignored. Answers whether it was opened.
    static bool OpenUrl(std::string const& url);
    // Replaces the launcher (tests); an empty one restores xdg-open.
    static void SetUrlLauncher(UrlLauncher launcher);
    static bool IsOpenableUrl(std::string const& url);

    std::string GetNameString() const { return getName().toStdString(); }

    juce::Colour mDisableColour;
    juce::Colour mBgColour;
    juce::Colour mFgColour;
    juce::Colour mHoverColour;
    juce::Colour mBorderColour;
    std::string mUrl;
    bool mBorder = false;
    bool mCheckBounds = true;
    bool mAlphaHitTest = true;
    juce::DropShadowEffect mDropShadow;
    std::string mBgImagePath;
    juce::Image mBgImage;
    std::string mHoverImagePath;
    juce::Image mHoverImage;

protected:
    std::unique_ptr<juce::Image> mDrawBuffer;
    std::unique_ptr<juce::Graphics> mDrawBufferGraphics;  // draws into mDrawBuffer; destroyed first

public:
    bool mRoundedCorners = false;
    float mRoundedCornersSize = 0.f;
    std::string mTooltipText;
    juce::Font mFont;
    int mTextJustification = juce::Justification::centred;
    std::string mText;
    int mTextX = 0;
    int mTextY = 0;
    int mTextW = 0;
    int mTextH = 0;
    juce::Colour mTextColour;
    bool mTextDisplay = true;
    int mUppercase = 0;  // 1: the text is drawn in upper case
    bool mClickOnMouseDown = false;

protected:
    std::set<ISmartComponentListener*> mListeners;
    Children mChildren;
    std::string mLastChildName;
    boost::signals2::signal<void(std::string const&)> mComponentChanged;
    boost::signals2::signal<void(std::string const&)> mMouseDown;
    boost::signals2::signal<void()> mMouseDownVoid;

public:
    uint64_t mOptions = 0;

private:
    // Calls `call` on every listener still registered when its turn comes; stops when the
    // component was destroyed by one of them. False in that case.
    bool NotifyListeners(const std::function<void(ISmartComponentListener*)>& call);
    void LogChildNotFound(std::string const& name, bool recursive) const;
};
}  // namespace Velmara::JuceVelmaraLib::DeclarativeUI
