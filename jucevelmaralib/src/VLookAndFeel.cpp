/*
 * Draws the editor's widgets on top of JUCE's V3 look. Besides fixed literals, its settings come
 * from JUCE colour ids, the named colours of VColour and the float table mConstants. The
 * constructor sets the defaults; InitFromXML then overrides named colours and constants from the
 * layout and copies the colours into the ids again. The drawing methods look these settings up at
 * paint time, so later paints pick up a change. Cases the custom style does not cover are passed
 * on to LookAndFeel_V3.
 */
#include "VLookAndFeel.h"
#include "DeclarativeUI/VelmaraImageManager.h"
#include "Exception.h"
#include "Log.h"
#include "VColour.h"
#include "VFont.h"
#include "StringUtils.h"

#include <algorithm>
#include <cstdlib>

namespace Velmara::JuceVelmaraLib
{
using DeclarativeUI::PredefinedImgId;
using DeclarativeUI::VelmaraImageManager;

VLookAndFeel::VLookAndFeel()
{
    setUsingNativeAlertWindows(true);
    InitColours();
    // These entries are also the full list of constants that InitFromXML accepts, so a new
    // constant needs a default here first.
    mConstants = {
        {sCombo_RoundedCorner, 5.0f},
        {sCombo_TwoTriangles, 0.0f},
        {sCombo_Padding, 2.0f},
        {sScrollBar_RoundedCorner, 0.0f},
    };
}

// The colour and font registries are process-wide, yet their instances end with this object, so
// pointers to them must not be kept beyond it.
VLookAndFeel::~VLookAndFeel()
{
    CSingleton<VColour>::destroyInstance();
    CSingleton<VFont>::destroyInstance();
}

// An unknown name gives 0, which the drawing code takes as square corners, no padding or a single
// arrow.
float VLookAndFeel::GetConstant(std::string const& name) const
{
    auto it = mConstants.find(name);
    return it == mConstants.end() ? 0.0f : it->second;
}

// A null node changes no setting and still succeeds; bad content is reported by exception, not by
// the result. Elements apply in document order, so those before a throwing one stay applied, while
// the JUCE colour ids are not refreshed.
bool VLookAndFeel::InitFromXML(XmlNode const* node)
{
    for (XmlNode const* child = node ? node->first_node() : nullptr; child; child = child->next_sibling())
    {
        // Comments and text between elements are skipped here; otherwise they would end in the
        // invalid node exception below.
        if (child->type() != rapidxml::node_element)
            continue;
        const std::string name(child->name(), child->name_size());
        if (name == sTagNode_UserToggleButton)
        {
            // The mere presence of the element selects the custom toggle drawing, and nothing here
            // switches it back.
            mStandardToggle = false;
        }
        else if (name == VColour::sTagNode_Colour)
        {
            XmlAttribute const* colourName = child->first_attribute("name");
            XmlAttribute const* value = child->first_attribute("value");
            check_required_attribute(colourName, __FILE__, __LINE__, "name");
            check_required_attribute(value, __FILE__, __LINE__, "value");
            CSingleton<VColour>::getInstance()->SetColour(colourName->value(), VColour::GetColorFromAttribute(value));
        }
        else if (name == sTagNode_Constants)
        {
            XmlAttribute const* constant = child->first_attribute("name");
            XmlAttribute const* value = child->first_attribute("value");
            check_required_attribute(constant, __FILE__, __LINE__, "name");
            check_required_attribute(value, __FILE__, __LINE__, "value");
            // Uses find, not operator[], so a misspelt constant throws instead of adding an entry
            // that no drawing method reads.
            auto it = mConstants.find(constant->value());
            if (it == mConstants.end())
                THROW_CEXCEPTION("Attribute " + std::string(constant->value()) + " not initialized on lookandfeel CTOR");
            it->second = static_cast<float>(Velmara::ReadDouble(value->value()));
        }
        else
        {
            THROW_CEXCEPTION("[XML] Invalid Node in LookAndFeel: " + name);
        }
    }
    // The JUCE ids hold copies of the registry colours, so they have to be filled again after the
    // elements have changed the registry.
    InitColours();
    return true;
}

// Can be run repeatedly, since each call overwrites the same ids. Only the popup background and
// the combo box colours other than the outline come from the registry; the rest are literals that
// the layout cannot change through "colour" elements.
void VLookAndFeel::InitColours()
{
    VColour* colours = CSingleton<VColour>::getInstance();
    setColour(juce::PopupMenu::backgroundColourId, colours->GetColour(VColour::sPopupMenuBg));
    setColour(juce::PopupMenu::headerTextColourId, juce::Colours::lightgrey);
    setColour(juce::PopupMenu::textColourId, juce::Colours::lightgrey);
    setColour(juce::PopupMenu::highlightedBackgroundColourId, juce::Colour(0xFFEEEEEE));
    setColour(juce::PopupMenu::highlightedTextColourId, juce::Colour(0xFF99B9E7));
    setColour(juce::TextButton::buttonColourId, juce::Colour(0xFF111111));
    setColour(juce::TextButton::textColourOffId, juce::Colours::white);
    setColour(juce::TextButton::textColourOnId, juce::Colour(0xFF99B9E7));
    setColour(juce::ComboBox::outlineColourId, juce::Colours::transparentBlack);
    setColour(juce::ComboBox::backgroundColourId, colours->GetColour(VColour::sComboBoxBg));
    // Text, button and arrow share one registry entry, so a single "colour" element recolours all
    // three.
    setColour(juce::ComboBox::textColourId, colours->GetColour(VColour::sComboBoxText));
    setColour(juce::ComboBox::buttonColourId, colours->GetColour(VColour::sComboBoxText));
    setColour(juce::ComboBox::arrowColourId, colours->GetColour(VColour::sComboBoxText));
    setColour(juce::Label::textColourId, juce::Colours::lightgrey);
    setColour(juce::TextEditor::backgroundColourId, juce::Colours::black);
    setColour(juce::TextEditor::outlineColourId, juce::Colours::grey);
    setColour(juce::TextEditor::focusedOutlineColourId, juce::Colours::lightgrey);
    setColour(juce::TextEditor::shadowColourId, juce::Colours::darkgrey);
    setColour(juce::TextEditor::highlightColourId, juce::Colours::white);
    setColour(juce::TextEditor::highlightedTextColourId, juce::Colours::black);
    setColour(juce::TextEditor::textColourId, juce::Colours::white);
    setColour(juce::CaretComponent::caretColourId, juce::Colours::white);
    setColour(juce::TooltipWindow::backgroundColourId, juce::Colour(16, 61, 106));
    setColour(juce::TooltipWindow::textColourId, juce::Colours::lightgrey);
    setColour(juce::TooltipWindow::outlineColourId, juce::Colour(154, 230, 255));
    setColour(juce::ScrollBar::backgroundColourId, juce::Colour(0xFF0A0A0A));
    setColour(juce::ScrollBar::thumbColourId, juce::Colour(0xFF5A5A5A));
    setColour(juce::ScrollBar::trackColourId, juce::Colours::black);
    setColour(juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
}

// Also the base for the alert title and the window title bar, which take it at height 15.
juce::Font VLookAndFeel::getAlertWindowFont()
{
    return juce::Font(12.0f);
}

int VLookAndFeel::getAlertWindowButtonHeight()
{
    return 20;
}

// The semi-transparent flag goes with setOpaque(false) in drawAlertBox: the areas outside its
// curved outline have to show what lies behind the window.
int VLookAndFeel::getAlertBoxWindowFlags()
{
    return juce::ComponentPeer::windowIsSemiTransparent | juce::ComponentPeer::windowHasDropShadow;
}

void VLookAndFeel::drawAlertBox(juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>& textArea,
                                juce::TextLayout& layout)
{
    alert.setOpaque(false);
    const float W = static_cast<float>(alert.getWidth());
    const float H = static_cast<float>(alert.getHeight());
    const int titleWidth = getAlertWindowFont().withHeight(15.0f).getStringWidth(alert.getName());
    // Multiplies before dividing because this is integer arithmetic, where 4 / 3 alone would be 1.
    // A title 90 wide gives t = 120, so the raised tab runs flat to x = 130 and has dropped to the
    // body's top edge at x = 150.
    const float t = static_cast<float>(4 * titleWidth / 3);

    // The outline runs clockwise from the top left: along the title tab at y = 0, down an S-curve
    // to y = 18, then round the body with curved corners of 10 pixels.
    juce::Path p;
    p.startNewSubPath(10, 0);
    p.lineTo(t + 10, 0);
    p.cubicTo(t + 20, 0, t + 20, 18, t + 30, 18);
    p.lineTo(W - 10, 18);
    p.cubicTo(W - 5, 18, W, 23, W, 28);
    p.lineTo(W, H - 10);
    p.cubicTo(W, H - 5, W, H, W - 10, H);
    p.lineTo(10, H);
    p.cubicTo(5, H, 0, H - 5, 0, H - 10);
    p.lineTo(0, 10);
    p.cubicTo(0, 5, 5, 0, 10, 0);
    p.closeSubPath();

    juce::Graphics::ScopedSaveState state(g);
    g.setGradientFill(juce::ColourGradient(juce::Colour(29, 54, 75), 0, 0, juce::Colour(24, 38, 51), 0, H, false));
    g.fillPath(p);
    g.setColour(juce::Colours::white);
    g.strokePath(p, juce::PathStrokeType(1.0f, juce::PathStrokeType::curved));
    layout.draw(g, textArea.toFloat());
}

// Hovering swaps the gradient. The colour passed in and the pressed state play no part; pressing
// shows only in the text colour chosen by drawButtonText.
void VLookAndFeel::drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour&, bool over, bool)
{
    const float W = static_cast<float>(button.getWidth());
    const float H = static_cast<float>(button.getHeight());
    const juce::Colour top = over ? juce::Colour(0xFF252525) : juce::Colour(0xFF323232);
    const juce::Colour bottom = over ? juce::Colour(0xFF373F46) : juce::Colour(0xFF252525);
    g.setGradientFill(juce::ColourGradient(top, 0, 1, bottom, 0, H - 2, false));
    g.fillRoundedRectangle(1, 1, W - 2, H - 2, 2);
    g.setColour(juce::Colours::black);
    g.drawRoundedRectangle(0, 0, W, H, 1, 1);
}

// The disabled state wins over the pressed one. The text keeps 4 pixels clear on each side and may
// be squeezed to 70 percent of its width before it is shortened.
void VLookAndFeel::drawButtonText(juce::Graphics& g, juce::TextButton& button, bool, bool down)
{
    if (!button.isEnabled())
        g.setColour(juce::Colours::grey);
    else
        g.setColour(button.findColour(down ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId));
    g.setFont(getTextButtonFont(button, button.getHeight()));
    g.drawFittedText(button.getButtonText(), 4, 4, button.getWidth() - 8, button.getHeight() - 8,
                     juce::Justification::centred, 1, 0.7f);
}

void VLookAndFeel::drawTickBox(juce::Graphics& g, juce::Component& c, float x, float y, float w, float h,
                               bool ticked, bool enabled, bool over, bool down)
{
    // The flag is tested here as well as in drawToggleButton because JUCE can ask for a tick box
    // on its own.
    if (mStandardToggle)
    {
        LookAndFeel_V3::drawTickBox(g, c, x, y, w, h, ticked, enabled, over, down);
        return;
    }
    g.setColour(juce::Colour(0xFF2A2A2A));
    g.fillRoundedRectangle(x, y, w, h, 5);
    if (ticked)
    {
        juce::Path tick = getTickShape(1.0f);
        // The tick gets a 13 by 11 area around the middle: in a 20 by 20 box at the origin it
        // spans x 3 to 16 and y 5 to 16. Its proportions are preserved inside that area.
        const juce::Rectangle<float> area(x + w / 2 - 7, y + h / 2 - 5, 13, 11);
        // Read from the registry at paint time, so this colour needs no JUCE id and no InitColours
        // call.
        g.setColour(CSingleton<VColour>::getInstance()->GetColour(VColour::sRavolt2Blue));
        g.fillPath(tick, tick.getTransformToScaleToFit(area, true));
    }
}

void VLookAndFeel::drawToggleButton(juce::Graphics& g, juce::ToggleButton& button, bool over, bool down)
{
    if (mStandardToggle)
    {
        LookAndFeel_V3::drawToggleButton(g, button, over, down);
        return;
    }
    // The box is square, as high as the button but at most 20. With a height of 30 it measures 20,
    // the text starts at x = 28 and its width is the button's less 30, which leaves 2 pixels free
    // on the right.
    const float s = std::min(static_cast<float>(button.getHeight()), 20.0f);
    drawTickBox(g, button, 0, 0, s, s, button.getToggleState(), button.isEnabled(), over, down);
    g.setColour(juce::Colours::white.withMultipliedAlpha(button.isEnabled() ? 1.0f : 0.5f));
    g.drawFittedText(button.getButtonText(), static_cast<int>(s) + 8, 0,
                     button.getWidth() - static_cast<int>(s) - 10, button.getHeight(),
                     juce::Justification::centredLeft, 1, 0.7f);
}

void VLookAndFeel::drawTooltip(juce::Graphics&, const juce::String&, int, int)
{
    VLOG_ERROR("gui", "A reactiver si c'est necessaire");
}

void VLookAndFeel::drawBubble(juce::Graphics& g, juce::BubbleComponent&, const juce::Point<float>& tip,
                              const juce::Rectangle<float>& body)
{
    juce::Path p;
    // The arrow's base is 30 percent of the shorter side, capped at 15: a body of 100 by 30 gives
    // 9.
    const float arrowBase = std::min({0.3f * body.getWidth(), 0.3f * body.getHeight(), 15.0f});
    p.addBubble(body.reduced(2.0f), body, tip, 5.0f, arrowBase);
    // The tooltip colours, so that the bubble's text colour stands out against its body.
    g.setColour(findColour(juce::TooltipWindow::backgroundColourId));
    g.fillPath(p);
    g.setColour(findColour(juce::TooltipWindow::outlineColourId));
    g.strokePath(p, juce::PathStrokeType(1.33f));
}

void VLookAndFeel::drawCornerResizer(juce::Graphics& g, int w, int h, bool, bool)
{
    const float W = static_cast<float>(w);
    const float H = static_cast<float>(h);
    // Offsets from the bottom right corner, taken in pairs: each dark diagonal has a light one a
    // pixel further out, which looks like an engraved groove. The first line runs from (W - 4, H -
    // 2) to (W - 2, H - 4).
    const float steps[] = {4, 5, 8, 9, 12, 13};
    for (int i = 0; i < 6; ++i)
    {
        g.setColour(i % 2 == 0 ? juce::Colours::darkgrey : juce::Colours::lightgrey);
        g.drawLine(W - steps[i], H - 2, W - 2, H - steps[i]);
    }
}

// The empty body suppresses the border that the JUCE base class would draw.
void VLookAndFeel::drawResizableWindowBorder(juce::Graphics&, int, int, const juce::BorderSize<int>&,
                                             juce::ResizableWindow&)
{
}

void VLookAndFeel::drawDocumentWindowTitleBar(juce::DocumentWindow& window, juce::Graphics& g, int w, int h,
                                              int titleSpaceX, int titleSpaceW, const juce::Image* icon, bool)
{
    VColour* colours = CSingleton<VColour>::getInstance();
    const bool active = window.isActiveWindow();
    g.setColour(colours->GetColour(VColour::sWindowTitleBg));
    g.fillRect(0, 0, w, h);
    const juce::Font font = getAlertWindowFont().withHeight(15.0f);
    g.setFont(font);
    g.setColour(juce::Colours::black);
    g.drawHorizontalLine(h - 1, 0.0f, static_cast<float>(w));

    // The text area shrinks from the left while its right edge stays put. From x = 10 and width
    // 200, a close button 20 wide gives 30 and 180; a square icon then takes 19 + 10 + 4 more,
    // leaving 63 and 147.
    int textX = titleSpaceX;
    int textW = titleSpaceW;
    if (juce::Button* close = window.getCloseButton())
    {
        textX += close->getWidth();
        textW -= close->getWidth();
    }
    if (icon != nullptr && icon->isValid())
    {
        const int iconH = 15;
        // Scales the width to a height of 15 and adds 4 pixels of room; the lower bound of 1 keeps
        // the division defined.
        const int iconW = icon->getWidth() * iconH / std::max(1, icon->getHeight()) + 4;
        g.setOpacity(active ? 1.0f : 0.6f);
        g.drawImageWithin(*icon, titleSpaceX, (h - iconH) / 2, iconW, iconH, juce::RectanglePlacement::centred,
                          false);
        textX += iconW + titleSpaceX + 4;
        textW -= iconW + titleSpaceX + 4;
    }
    // Setting the colour also replaces the opacity chosen for the icon, so the title of an
    // inactive window is not dimmed by it.
    g.setColour(colours->GetColour(active ? VColour::sWindowTitleText : VColour::sWindowTitleTextInactive));
    g.drawText(window.getName(), textX, (h - 15) / 2, textW, 15, juce::Justification::centred, true);
}

// Only the close button is custom. The button is returned as a raw pointer, and the JUCE document
// window that asked for it takes ownership.
juce::Button* VLookAndFeel::createDocumentWindowButton(int buttonType)
{
    if (buttonType != juce::DocumentWindow::closeButton)
        return LookAndFeel_V3::createDocumentWindowButton(buttonType);
    VelmaraImageManager* images = CSingleton<VelmaraImageManager>::getInstance();
    auto* button = new juce::ImageButton("Close");
    // The images stand for the normal, hover and pressed states; the transparent overlay colours
    // leave them untinted.
    button->setImages(true, true, true, images->GetImage(PredefinedImgId::kCrossBtnInactive), 1.0f,
                      juce::Colours::transparentBlack, images->GetImage(PredefinedImgId::kCrossBtnHover), 1.0f,
                      juce::Colours::transparentBlack, images->GetImage(PredefinedImgId::kCrossBtnPressed), 1.0f,
                      juce::Colours::transparentBlack);
    return button;
}

int VLookAndFeel::getDefaultMenuBarHeight()
{
    return 24;
}

void VLookAndFeel::drawMenuBarBackground(juce::Graphics& g, int, int, bool, juce::MenuBarComponent&)
{
    g.fillAll(juce::Colour(0xFF1C1C1C));
}

void VLookAndFeel::drawPopupMenuBackground(juce::Graphics& g, int, int)
{
    g.fillAll(findColour(juce::PopupMenu::backgroundColourId));
}

juce::Font VLookAndFeel::getPopupMenuFont()
{
    return juce::Font(14.0f);
}

// A disabled box gets its background but no arrow. Arrow positions depend on the button's height
// and y alone, not its x, so the arrow sits at the left edge: with buttonY 0 and buttonH 20, the
// lower triangle has its base at y = 11 from x = 6 to 14 and its tip at (10, 15).
void VLookAndFeel::drawComboBox(juce::Graphics& g, int width, int height, bool, int, int buttonY, int, int buttonH,
                                juce::ComboBox& box)
{
    const float p = GetConstant(sCombo_Padding);
    g.setColour(box.findColour(juce::ComboBox::backgroundColourId));
    g.fillRoundedRectangle(p, p, width - 2 * p, height - 2 * p, GetConstant(sCombo_RoundedCorner));
    if (!box.isEnabled())
        return;
    const float bh = static_cast<float>(buttonH);
    const float by = static_cast<float>(buttonY);
    g.setColour(box.findColour(juce::ComboBox::arrowColourId));
    // A constant used as a switch: any value other than 0 adds the upward triangle.
    if (GetConstant(sCombo_TwoTriangles) != 0.0f)
    {
        juce::Path up;
        up.addTriangle(0.5f * bh, by + 0.24999999f * bh, 0.7f * bh, by + 0.45f * bh, 0.3f * bh, by + 0.45f * bh);
        g.fillPath(up);
    }
    juce::Path down;
    down.addTriangle(0.5f * bh, by + 0.75f * bh, 0.7f * bh, by + 0.55f * bh, 0.3f * bh, by + 0.55f * bh);
    g.fillPath(down);
}

// The font takes 85 percent of the box height, so the cap of 17 is reached at a height of 20.
juce::Font VLookAndFeel::getComboBoxFont(juce::ComboBox& box)
{
    return juce::Font(std::min(0.85f * box.getHeight(), 17.0f));
}

// The text starts at x = 15 to clear the arrow at the left, which ends at x = 14 for a button
// height of 20.
void VLookAndFeel::positionComboBoxText(juce::ComboBox& box, juce::Label& label)
{
    label.setBounds(15, 1, box.getWidth() - 15, box.getHeight() - 2);
    label.setFont(getComboBoxFont(box));
}

void VLookAndFeel::drawTextEditorOutline(juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    if (!editor.isEnabled())
        return;
    // Passing true counts focus held by a child component as well. A read-only editor keeps the
    // unfocused look even when it has the focus.
    if (editor.hasKeyboardFocus(true) && !editor.isReadOnly())
    {
        g.setColour(editor.findColour(juce::TextEditor::focusedOutlineColourId));
        g.drawRect(0, 0, width, height, 1);
        g.setOpacity(1.0f);
        const juce::Colour shadow = editor.findColour(juce::TextEditor::shadowColourId).withMultipliedAlpha(0.75f);
        // The extra 2 pixels of height push most of the bevel's lower edge out of the editor, so
        // the shadow shows mainly at the top and sides.
        drawBevel(g, 0, 0, width, height + 2, 3, shadow, shadow);
    }
    else
    {
        g.setColour(editor.findColour(juce::TextEditor::outlineColourId));
        g.drawRect(0, 0, width, height, 1);
        g.setOpacity(1.0f);
        const juce::Colour shadow = editor.findColour(juce::TextEditor::shadowColourId);
        drawBevel(g, 0, 0, width, height + 2, 3, shadow, shadow);
    }
}

void VLookAndFeel::drawScrollbar(juce::Graphics& g, juce::ScrollBar& bar, int x, int y, int width, int height,
                                 bool vertical, int start, int size, bool, bool)
{
    const float corner = GetConstant(sScrollBar_RoundedCorner);
    {
        juce::Graphics::ScopedSaveState state(g);
        g.setColour(bar.findColour(juce::ScrollBar::backgroundColourId));
        g.fillRoundedRectangle(0, 0, static_cast<float>(width), static_cast<float>(height), corner);
    }
    // A size of zero means there is nothing to scroll, so only the background is drawn.
    if (size <= 0)
        return;
    // start and size run along the scrolling axis, and the thumb is inset by 2 pixels on each
    // side. A vertical bar at x = 0, 12 wide, with start 30 and size 40 gets a thumb at (2, 32)
    // measuring 8 by 36.
    const juce::Rectangle<float> thumb =
        vertical ? juce::Rectangle<float>(x + 2.0f, start + 2.0f, width - 4.0f, size - 4.0f)
                 : juce::Rectangle<float>(start + 2.0f, y + 2.0f, size - 4.0f, height - 4.0f);
    g.setColour(bar.findColour(juce::ScrollBar::thumbColourId));
    g.fillRoundedRectangle(thumb, corner);
}

void VLookAndFeel::drawScrollbarButton(juce::Graphics& g, juce::ScrollBar& bar, int width, int height,
                                       int direction, bool, bool, bool down)
{
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    juce::Path p;
    // Directions follow JUCE: 0 up, 1 right, 2 down, otherwise left. The corners are fractions of
    // the button's size, so the arrow scales with it.
    switch (direction)
    {
        case 0:
            p.addTriangle(0.5f * w, 0.2f * h, 0.1f * w, 0.7f * h, 0.9f * w, 0.7f * h);
            break;
        case 1:
            p.addTriangle(0.8f * w, 0.5f * h, 0.3f * w, 0.1f * h, 0.3f * w, 0.9f * h);
            break;
        case 2:
            p.addTriangle(0.5f * w, 0.8f * h, 0.1f * w, 0.3f * h, 0.9f * w, 0.3f * h);
            break;
        default:
            p.addTriangle(0.2f * w, 0.5f * h, 0.7f * w, 0.1f * h, 0.7f * w, 0.9f * h);
            break;
    }
    juce::Colour colour = bar.findColour(juce::ScrollBar::thumbColourId);
    if (down)
        colour = colour.contrasting(0.2f);
    g.setColour(colour);
    g.fillPath(p);
    g.setColour(juce::Colour(0x80000000));
    g.strokePath(p, juce::PathStrokeType(0.5f));
}

// A vertical bar of 12 by 200 gives 24, a horizontal one of 200 by 12 gives 12; the bar's height
// is the upper limit in both cases.
int VLookAndFeel::getMinimumScrollbarThumbSize(juce::ScrollBar& bar)
{
    return std::min(2 * bar.getWidth(), bar.getHeight());
}

int VLookAndFeel::getDefaultScrollbarWidth()
{
    return 12;
}

// The bar's thickness plus 2, so a bar of the default 12 gets buttons 14 long.
int VLookAndFeel::getScrollbarButtonSize(juce::ScrollBar& bar)
{
    return (bar.isVertical() ? bar.getWidth() : bar.getHeight()) + 2;
}

void VLookAndFeel::drawTreeviewPlusMinusBox(juce::Graphics& g, const juce::Rectangle<float>& area,
                                            juce::Colour colour, bool isOpen, bool)
{
    const int x = static_cast<int>(area.getX());
    const int y = static_cast<int>(area.getY());
    const int w = static_cast<int>(area.getWidth());
    const int h = static_cast<int>(area.getHeight());
    g.setColour(colour);
    g.drawRoundedRectangle(static_cast<float>(x), static_cast<float>(y + (h - w) / 2), static_cast<float>(w),
                           static_cast<float>(h), 5.0f, 1.0f);
    // The horizontal stroke is drawn in both states; a closed node adds the upright one, which
    // turns the minus into a plus. Both are centred on the same point.
    g.fillRect(x + w / 2 - 4, y + h / 2 - 1, 8, 2);
    if (!isOpen)
        g.fillRect(x + w / 2 - 1, y + h / 2 - 4, 2, 8);
}

void VLookAndFeel::drawLinearSlider(juce::Graphics& g, int x, int y, int width, int height, float pos,
                                    float minPos, float maxPos, const juce::Slider::SliderStyle style,
                                    juce::Slider& slider)
{
    // pos is a pixel coordinate, not the slider's value, so the bar is filled from x up to it: x =
    // 10 and pos = 60 fill 50 pixels. The vertical bar style goes to the base class with the
    // others.
    if (style == juce::Slider::LinearBar)
    {
        g.setColour(slider.findColour(juce::Slider::thumbColourId));
        g.fillRect(x, y, static_cast<int>(pos - x), height);
        return;
    }
    LookAndFeel_V3::drawLinearSlider(g, x, y, width, height, pos, minPos, maxPos, style, slider);
}
}  // namespace Velmara::JuceVelmaraLib
