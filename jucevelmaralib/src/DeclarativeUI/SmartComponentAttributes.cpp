// The common layout attributes of every component: placement, then look and behaviour.
#include "SmartComponent.h"

#include "ArithmeticExpression.h"
#include "Exception.h"
#include "StringUtils.h"
#include "UIBuilderUtils.h"
#include "VColour.h"
#include "VFont.h"

namespace Velmara::JuceVelmaraLib::DeclarativeUI
{
namespace
{
// One element and its style, read against a private copy of the build context.
class AttributeReader
{
public:
    // Copies the build context, so the macros that Place() writes stay in this reader and the
    // caller's `shared` is left as it was.
    AttributeReader(XmlNode const* element, SmartComponent& component, SShared const& shared)
        : mElement(element), mComponent(component), mName(component.GetNameString()), mShared(shared)
    {
        // Must come before the style lookup, which dereferences the element.
        if (!mElement)
            THROW_CEXCEPTION("Node null when reading the attributes of component " + mName);
        mStyle = GetStyleNode(mElement->first_attribute(SmartComponent::sTagAttribute_PredefinedStyle),
                              mShared.mPredefinedStyles);
    }

    XmlAttribute const* Find(const char* name) const { return GetFirstAttribute(name, mElement, mStyle); }

    // Uses at() because a const lookup must not insert: a macro that is absent throws instead of
    // reading as 0.
    double Macro(const char* name) const { return mShared.mDoubleConstants.at(name); }
    void SetMacro(const char* name, double value) { mShared.mDoubleConstants[name] = value; }

    // The result depends on when this is called: an expression sees the macros as they stand at
    // that moment, so Place() sets each one before evaluating the attributes that may use it.
    double Evaluate(XmlAttribute const* attribute) const
    {
        return evaluate(AttributeText(attribute), mShared.mDoubleConstants);
    }
    std::string WithAliases(XmlAttribute const* attribute) const
    {
        return ReplaceAll(AttributeText(attribute), mShared.mStringConstants);
    }
    bool Bool(XmlAttribute const* attribute) const { return ReadBool(attribute, mName); }
    // Reads a plain integer; macros and expressions are not available here, unlike in Evaluate().
    int Int(XmlAttribute const* attribute) const { return ReadInt(AttributeText(attribute).c_str()); }

    // Calls `apply` with the attribute when the element or its style has it.
    template <class Apply>
    void With(const char* name, Apply&& apply)
    {
        if (XmlAttribute const* attribute = Find(name))
            apply(attribute);
    }

    void Place();
    void ApplyTheRest();

private:
    double Required(const char* name, double current);

    XmlNode const* mElement;
    XmlNode const* mStyle = nullptr;
    SmartComponent& mComponent;
    const std::string mName;
    SShared mShared;
};

// `current` is the fallback for an absent attribute, and kMacroUnset marks that there is none,
// which makes the attribute mandatory. Without offsets, for example, x arrives as kMacroUnset and
// must be given, while w arrives as the default width and may be left out.
double AttributeReader::Required(const char* name, double current)
{
    XmlAttribute const* attribute = Find(name);
    if (current == kMacroUnset)
        check_required_attribute(attribute, __FILE__, __LINE__, name);
    return attribute ? Evaluate(attribute) : current;
}

// Works in a fixed order: parent and sibling macros, background image, fallback values, then x, y,
// w and h, each able to build on the earlier ones. The bounds are set only after every check has
// passed, so a throw leaves the old bounds in place, though the background image may already have
// changed.
void AttributeReader::Place()
{
    // The macros describe this component's parent and previous sibling only.
    ResetGeometryMacros(mShared);

    juce::Component* parent = mComponent.getParentComponent();
    if (parent)
    {
        SetMacro(M_PW, parent->getWidth());
        SetMacro(M_PH, parent->getHeight());
    }
    auto* smartParent = dynamic_cast<SmartComponent*>(parent);
    // The previous sibling is the child recorded last in the parent. This component must therefore
    // not be recorded there yet, or it would be measured against itself.
    if (smartParent && !smartParent->GetChildren().empty())
    {
        SmartComponent* previous = smartParent->GetLastChild();
        if (!previous)
            THROW_CEXCEPTION("Error when getting previous component of component " + mName);
        // A sibling at x 10 with width 50 gives M_PXB 10 and M_PXE 60; the vertical pair works the
        // same way.
        SetMacro(M_PXB, previous->getX());
        SetMacro(M_PXE, previous->getRight());
        SetMacro(M_PYB, previous->getY());
        SetMacro(M_PYE, previous->getBottom());
    }

    // The image has to be loaded before the default size is taken from it below. The same path
    // also serves as the hover image until bg-image-hover replaces it in ApplyTheRest().
    With(SmartComponent::sTagAttribute_BgImage, [&](XmlAttribute const* attribute) {
        const std::string path = WithAliases(attribute);
        mComponent.mBgImagePath = path;
        mComponent.ReloadSkin(mShared.mSkin);
        mComponent.mHoverImagePath = path;
        mComponent.ReloadSkin(mShared.mSkin);
    });
    const bool hasImage = Find(SmartComponent::sTagAttribute_BgImage) != nullptr;
    // With a background image its own size is the default, otherwise the component's current size.
    // A null juce::Image measures 0, so w and h must then come from elsewhere or the checks below
    // throw.
    const double defaultWidth = hasImage ? mComponent.mBgImage.getWidth() : mComponent.getWidth();
    const double defaultHeight = hasImage ? mComponent.mBgImage.getHeight() : mComponent.getHeight();

    double x, y, w, h;
    XmlAttribute const* offsetX = Find(SmartComponent::sTagAttribute_offset_x);
    XmlAttribute const* offsetY = Find(SmartComponent::sTagAttribute_offset_y);
    // One offset is enough to place both axes relative to the sibling and to take over its size.
    // With a sibling spanning x 10 to 60 and y 20 to 40, offset-x 5 alone gives x 65, y 20, w 50
    // and h 20: to its right, with the tops aligned.
    if (offsetX || offsetY)
    {
        // Without a previous sibling the offsets count from the parent's origin. The inherited
        // width and height then become 0, so w and h must be given explicitly.
        if (Macro(M_PXB) == kMacroUnset)
            for (const char* macro : {M_PXB, M_PYB, M_PXE, M_PYE})
                SetMacro(macro, 0.);
        x = offsetX ? Evaluate(offsetX) + Macro(M_PXE) : Macro(M_PXB);
        y = offsetY ? Evaluate(offsetY) + Macro(M_PYE) : Macro(M_PYB);
        w = Macro(M_PXE) - Macro(M_PXB);
        h = Macro(M_PYE) - Macro(M_PYB);
    }
    else
    {
        x = kMacroUnset;
        y = kMacroUnset;
        w = defaultWidth;
        h = defaultHeight;
    }

    // An explicit x replaces the position derived from the offsets; y, w and h follow the same
    // rule.
    x = Required(SmartComponent::sTagAttribute_x, x);
    if (x < 0)
        THROW_CEXCEPTION("Position X is negative for component " + mName);
    y = Required(SmartComponent::sTagAttribute_y, y);
    if (y < 0)
        THROW_CEXCEPTION("Position Y is negative for component " + mName);
    // M_FILL is the space left to the right of x, which is why x is settled before w. In a parent
    // 300 wide, x 65 gives 235.
    SetMacro(M_FILL, Macro(M_PW) - x);
    w = Required(SmartComponent::sTagAttribute_width, w);
    if (w <= 0)
        THROW_CEXCEPTION("Width is negative or null for component " + mName);
    // M_FILL now changes meaning to the space left below y. This must stay after w has been
    // evaluated and before h is.
    SetMacro(M_FILL, Macro(M_PH) - y);
    h = Required(SmartComponent::sTagAttribute_height, h);
    if (h <= 0)
        THROW_CEXCEPTION("Height is negative or null for component " + mName);

    // Checking is on unless the attribute turns it off; a component without a parent has nothing
    // to be checked against.
    XmlAttribute const* checkBounds = Find(SmartComponent::sTagAttribute_checkbounds);
    mComponent.mCheckBounds = checkBounds ? Bool(checkBounds) : true;
    if (mComponent.mCheckBounds && parent)
    {
        const std::string parentName = parent->getName().toStdString();
        // Touching the edge is allowed: 65 + 235 fits a width of 300. The comparison uses the
        // untruncated values, so 65.5 + 235 is refused although the truncated bounds would fit.
        if (x + w > parent->getWidth())
            THROW_CEXCEPTION("Horizontal Bounds Failure: " + mName + " (x:" + ToFixed6(x) + ",w:" + ToFixed6(w) + ")" +
                             " Parent : " + parentName + " (w:" + std::to_string(parent->getWidth()) + ")" + "\n");
        if (y + h > parent->getHeight())
            THROW_CEXCEPTION("Vertical Bounds Failure: " + mName + " (y:" + ToFixed6(y) + ",h:" + ToFixed6(h) + ")" +
                             " Parent : " + parentName + " (h:" + std::to_string(parent->getHeight()) + ")" + "\n");
    }
    // NaN passes the sign checks above; it and values beyond int are refused here.
    mComponent.setBounds(static_cast<int>(TruncatedBound(x, "x of component " + mName)),
                         static_cast<int>(TruncatedBound(y, "y of component " + mName)),
                         static_cast<int>(TruncatedBound(w, "w of component " + mName)),
                         static_cast<int>(TruncatedBound(h, "h of component " + mName)));
}

// An absent attribute leaves its field untouched. The order matters where several attributes write
// the same field, since the later one wins.
void AttributeReader::ApplyTheRest()
{
    SmartComponent& c = mComponent;
    using S = SmartComponent;
    With(S::sTagAttribute_AlphaHitTest, [&](XmlAttribute const* a) { c.mAlphaHitTest = Bool(a); });
    // Only a false value acts: the component stops taking clicks, and so do its children unless
    // allow-click-on-children is true. That second attribute has no effect on its own.
    With(S::sTagAttribute_InterceptMouseClick, [&](XmlAttribute const* a) {
        if (Bool(a))
            return;
        XmlAttribute const* children = Find(S::sTagAttribute_AllowClickOnChildren);
        c.setInterceptsMouseClicks(false, children ? Bool(children) : false);
    });
    With(S::sTagAttribute_BgImageHover, [&](XmlAttribute const* a) {
        c.mHoverImagePath = WithAliases(a);
        c.ReloadSkin(mShared.mSkin);
    });
    With(S::sTagAttribute_BgColor, [&](XmlAttribute const* a) { c.mBgColour = VColour::GetColorFromAttribute(a); });
    With(S::sTagAttribute_FgColor, [&](XmlAttribute const* a) { c.mFgColour = VColour::GetColorFromAttribute(a); });
    With(S::sTagAttribute_HoverColor,
         [&](XmlAttribute const* a) { c.mHoverColour = VColour::GetColorFromAttribute(a); });
    With(S::sTagAttribute_Disable, [&](XmlAttribute const* a) { c.setEnabled(!Bool(a)); });
    With(S::sTagAttribute_DisableColor,
         [&](XmlAttribute const* a) { c.mDisableColour = VColour::GetColorFromAttribute(a); });
    With(S::sTagAttribute_url, [&](XmlAttribute const* a) { c.mUrl = AttributeText(a); });
    // Setting a text also resets the justification to centred, so text-justify has to be applied
    // after it.
    With(S::sTagAttribute_text, [&](XmlAttribute const* a) {
        c.mText = WithAliases(a);
        c.repaint();
        c.mTextJustification = juce::Justification::centred;
    });
    // Presence alone turns this on; the attribute's value is not read.
    With(S::sTagAttribute_uppercase, [&](XmlAttribute const*) { c.mUppercase = 1; });
    // Expects the juce::Justification flags as a number, such as 36 for centred, not a word.
    With(S::sTagAttribute_text_justify, [&](XmlAttribute const* a) { c.mTextJustification = Int(a); });
    With(S::sTagAttribute_text_x, [&](XmlAttribute const* a) { c.mTextX = Int(a); });
    With(S::sTagAttribute_text_y, [&](XmlAttribute const* a) { c.mTextY = Int(a); });
    With(S::sTagAttribute_text_w, [&](XmlAttribute const* a) { c.mTextW = Int(a); });
    With(S::sTagAttribute_text_h, [&](XmlAttribute const* a) { c.mTextH = Int(a); });
    // Replaces the whole font, so size, bold, italic and underline must follow it or they would be
    // lost. Without this attribute they modify the font the component already has.
    With(S::sTagAttribute_font, [&](XmlAttribute const* a) { c.mFont = VFont::getInstance()->GetFont(AttributeText(a)); });
    With(S::sTagAttribute_fontsize, [&](XmlAttribute const* a) {
        c.mFont.setHeight(static_cast<float>(ReadDouble(AttributeText(a).c_str())));
    });
    With(S::sTagAttribute_font_bold, [&](XmlAttribute const* a) { c.mFont.setBold(Bool(a)); });
    With(S::sTagAttribute_font_italic, [&](XmlAttribute const* a) { c.mFont.setItalic(Bool(a)); });
    With(S::sTagAttribute_font_underline, [&](XmlAttribute const* a) { c.mFont.setUnderline(Bool(a)); });
    With(S::sTagAttribute_text_color, [&](XmlAttribute const* a) { c.mTextColour = VColour::GetColorFromAttribute(a); });
    With(S::sTagAttribute_text_display, [&](XmlAttribute const* a) { c.mTextDisplay = Bool(a); });
    With(S::sTagAttribute_tooltip, [&](XmlAttribute const* a) { c.mTooltipText = AttributeText(a); });
    With(S::sTagAttribute_border, [&](XmlAttribute const* a) { c.mBorder = Bool(a); });
    // Giving a colour implies a border, even when border itself is false, because this runs later.
    With(S::sTagAttribute_border_color, [&](XmlAttribute const* a) {
        c.mBorderColour = VColour::GetColorFromAttribute(a);
        c.mBorder = true;
    });
    // JUCE keeps only a pointer to the effect, so it has to be a member of the component and not a
    // local object. A false value does not remove an effect set earlier.
    With(S::sTagAttribute_DropShadow, [&](XmlAttribute const* a) {
        if (Bool(a))
            c.setComponentEffect(&c.mDropShadow);
    });
    With(S::sTagAttribute_rounded_corners, [&](XmlAttribute const* a) { c.mRoundedCorners = Bool(a); });
    // A size implies rounded corners. Its expression can use the macros left by Place(), where
    // M_FILL is then the remaining height.
    With(S::sTagAttribute_rounded_corners_size, [&](XmlAttribute const* a) {
        c.mRoundedCornersSize = static_cast<float>(Evaluate(a));
        c.mRoundedCorners = true;
    });
    // Last of all: the component starts hidden only once everything else was accepted.
    With(S::sTagAttribute_Hide, [&](XmlAttribute const* a) {
        // Close() is virtual, so a widget's own version runs here, on a component already placed
        // and styled.
        if (Bool(a))
            c.Close(std::string());
    });
}
}  // namespace

void SmartComponent::GetSmartComponentAttribute(XmlNode const* element, SmartComponent& component,
                                                SShared const& shared)
{
    AttributeReader reader(element, component, shared);
    // Placement comes first: a component that fails it keeps its colours, text and visibility, and
    // the later attributes can rely on the finished macros.
    reader.Place();
    reader.ApplyTheRest();
}
}  // namespace Velmara::JuceVelmaraLib::DeclarativeUI
