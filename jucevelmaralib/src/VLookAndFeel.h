/*
 * Declares the application-wide look-and-feel: a LookAndFeel_V3 whose overrides JUCE calls when a
 * component using it has to be painted, measured or laid out. Settings come in through InitFromXML
 * and InitColours, while the drawing overrides are driven by JUCE. The float constants and the
 * toggle flag are the object's own state, and one instance is shared through CSingleton. Whatever
 * is not overridden here keeps the V3 behaviour.
 */
#pragma once
// The plug-in's JUCE look-and-feel, configured by the "lookandfeel" section of the layout file.

#include "Singleton.h"
#include "XmlTools.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <string>

namespace Velmara::JuceVelmaraLib
{
class VLookAndFeel : public juce::LookAndFeel_V3, public CSingleton<VLookAndFeel>
{
public:
    // Being string literals, these names have to be spelled the same wherever they are looked up;
    // the compiler does not notice a mismatch.
    static constexpr const char* sCombo_RoundedCorner = "combo-roundedcorner";
    static constexpr const char* sCombo_TwoTriangles = "combo-two-triangles";
    static constexpr const char* sCombo_Padding = "combo-txt-padding";
    static constexpr const char* sScrollBar_RoundedCorner = "scrollbar-roundedcorner";
    static constexpr const char* sTagNode_UserToggleButton = "user_togglebutton";
    static constexpr const char* sTagNode_Constants = "constants";

    // Also destroys the colour and font registries, which start again from defaults.
    ~VLookAndFeel() override;

    // Applies a "lookandfeel" element (null: nothing to apply) and re-reads the colours; true,
    // or throws CException at the first bad child (what earlier children set stays set).
    virtual bool InitFromXML(XmlNode const* node);

    // Sets the JUCE colour ids from fixed values and the colour registry.
    virtual void InitColours();

    // A const lookup cannot use the map's operator[], so asking for an unknown name never adds an
    // entry to the table.
    float GetConstant(std::string const& name) const;
    // True from construction on, so standard toggles are the default until the flag is changed.
    bool IsStandardToggleDrawing() const { return mStandardToggle; }

    juce::Font getAlertWindowFont() override;
    int getAlertWindowButtonHeight() override;
    int getAlertBoxWindowFlags() override;
    // The alert window has already laid out the text and reserved textArea; this override paints
    // into that space and does not choose it.
    void drawAlertBox(juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea,
                      juce::TextLayout&) override;
    void drawButtonBackground(juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                              bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawButtonText(juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                        bool shouldDrawButtonAsDown) override;
    void drawTickBox(juce::Graphics&, juce::Component&, float x, float y, float w, float h, bool ticked,
                     bool isEnabled, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawToggleButton(juce::Graphics&, juce::ToggleButton&, bool shouldDrawButtonAsHighlighted,
                          bool shouldDrawButtonAsDown) override;
    // Width and height are settled before this call by getTooltipBounds, which stays the inherited
    // one, so the text drawn here has to fit the size it computes.
    void drawTooltip(juce::Graphics&, const juce::String& text, int width, int height) override;
    void drawBubble(juce::Graphics&, juce::BubbleComponent&, const juce::Point<float>& tip,
                    const juce::Rectangle<float>& body) override;
    void drawCornerResizer(juce::Graphics&, int w, int h, bool isMouseOver, bool isMouseDragging) override;
    void drawResizableWindowBorder(juce::Graphics&, int w, int h, const juce::BorderSize<int>& border,
                                   juce::ResizableWindow&) override;
    // Besides JUCE, TempDialog::paint calls this with a null icon, so an implementation must not
    // dereference the icon unchecked. Drawing coordinates start at the title bar's own top left
    // corner.
    void drawDocumentWindowTitleBar(juce::DocumentWindow&, juce::Graphics&, int w, int h, int titleSpaceX,
                                    int titleSpaceW, const juce::Image* icon, bool drawTitleTextOnLeft) override;
    // The type is one of the DocumentWindow button flags, and the window that asked takes
    // ownership of the returned button.
    juce::Button* createDocumentWindowButton(int buttonType) override;
    int getDefaultMenuBarHeight() override;
    void drawMenuBarBackground(juce::Graphics&, int width, int height, bool isMouseOverBar,
                               juce::MenuBarComponent&) override;
    void drawPopupMenuBackground(juce::Graphics&, int width, int height) override;
    juce::Font getPopupMenuFont() override;
    void drawComboBox(juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                      int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont(juce::ComboBox&) override;
    // JUCE leaves the placing of the inner label to the look-and-feel, so the label's bounds have
    // to leave room for the arrow that drawComboBox paints.
    void positionComboBoxText(juce::ComboBox&, juce::Label&) override;
    void drawTextEditorOutline(juce::Graphics&, int width, int height, juce::TextEditor&) override;
    // Thumb start and size are pixels along the scrolling axis: y and height when vertical, x and
    // width when horizontal. A size of 0 means there is no thumb to show.
    void drawScrollbar(juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height,
                       bool isScrollbarVertical, int thumbStartPosition, int thumbSize, bool isMouseOver,
                       bool isMouseDown) override;
    // The direction is 0 for up, 1 for right, 2 for down and 3 for left.
    void drawScrollbarButton(juce::Graphics&, juce::ScrollBar&, int width, int height, int buttonDirection,
                             bool isScrollbarVertical, bool shouldDrawButtonAsHighlighted,
                             bool shouldDrawButtonAsDown) override;
    int getMinimumScrollbarThumbSize(juce::ScrollBar&) override;
    int getDefaultScrollbarWidth() override;
    int getScrollbarButtonSize(juce::ScrollBar&) override;
    void drawTreeviewPlusMinusBox(juce::Graphics&, const juce::Rectangle<float>& area,
                                  juce::Colour backgroundColour, bool isOpen, bool isMouseOver) override;
    // The three positions are pixel coordinates, not slider values; the minimum and maximum ones
    // matter for styles with two or three thumbs.
    void drawLinearSlider(juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                          float minSliderPos, float maxSliderPos, const juce::Slider::SliderStyle,
                          juce::Slider&) override;

protected:
    // The constructor is protected, so CSingleton needs this friendship to create the instance,
    // and ordinary client code cannot make a second one.
    friend class CSingleton<VLookAndFeel>;
    VLookAndFeel();

private:
    bool mStandardToggle = true;
    std::map<std::string, float> mConstants;
};
}  // namespace Velmara::JuceVelmaraLib
