/*
 * Runs and paints an image button whose four images, on, off and a hover version of each, come
 * from layout attributes. GetToggleAttribute reads element and style, Create builds the button
 * from the result, and UpdateAfterChildrenLoading fills in missing images and text colours once
 * the children are loaded. Slots and mouse handlers change the state through SetToggleState, which
 * emits the signal and then tells the listeners; either may delete the button, so code that goes
 * on after such a call checks a SafePointer first. Painting picks its image by state and pointer
 * position.
 */
#include "widgets/Button.h"

#include "ArithmeticExpression.h"
#include "DeclarativeUI/ElementRegistry.h"
#include "DeclarativeUI/UIBuilderUtils.h"
#include "DeclarativeUI/VelmaraImageManager.h"
#include "Exception.h"
#include "ExceptionGuard.h"
#include "Log.h"
#include "VColour.h"
#include "widgets/ButtonControlled.h"

namespace Velmara::JuceVelmaraLib::DeclarativeUI
{
namespace
{
const char* const kGui = "gui";
const char* const kDescription = "description";

// An image of w x h cleared with the colour of `attribute`; w and h come from the element
// (then its style), required, evaluated with the layout's number constants.
juce::Image ColourImage(XmlAttribute const* attribute, XmlNode const* element, XmlNode const* style,
                        SShared const& shared)
{
    auto size = [&](const char* name) {
        XmlAttribute const* found = GetFirstAttribute(name, element, style);
        check_required_attribute(found, __FILE__, __LINE__, name);
        const int64_t value =
            TruncatedBound(evaluate(AttributeText(found), shared.mDoubleConstants), std::string(name) + " of a button");
        if (value <= 0)
            THROW_CEXCEPTION("Attribute (" + std::string(name) + ") of a colour button must be above 0, not " +
                             AttributeText(found));
        return static_cast<int>(value);
    };
    const int w = size(SmartComponent::sTagAttribute_width);
    const int h = size(SmartComponent::sTagAttribute_height);
    juce::Image image(juce::Image::ARGB, w, h, true);
    image.clear(image.getBounds(), VColour::GetColorFromAttribute(attribute));
    return image;
}

// The name is kept beside the image because ReloadSkin needs it to find the same file in another
// skin.
Button::ImagePair LoadPair(std::string const& name, SShared const& shared)
{
    return {name, VelmaraImageManager::getInstance()->GetImage(name, shared.mSkin)};
}

std::string ImageLines(std::string const& name, std::string const& onName)
{
    return "\n[LOG] ## getName().toStdString() = " + name + "\n[LOG] ## mOn.first = " + onName;
}
}  // namespace

// --------------------------------------------------------------------------------------------
// Construction

Button::Button(std::string const& name, ImagePair on, ImagePair hoverOn, ImagePair off, ImagePair hoverOff,
               bool toggle)
    : SmartComponent(name),
      mToggle(toggle),
      mOn(std::move(on)),
      mHoverOn(std::move(hoverOn)),
      mOff(std::move(off)),
      mHoverOff(std::move(hoverOff))
{
    // JUCE then repaints when the pointer enters or leaves, which is what brings the hover images
    // up. The start size is that of the On image, 0 x 0 without one.
    setRepaintsOnMouseActivity(true);
    setSize(mOn.second.isValid() ? mOn.second.getWidth() : 0, mOn.second.isValid() ? mOn.second.getHeight() : 0);
    RegisterSignalsAndSlots();
}

Button::Button(std::string const& name, juce::Image const& on, juce::Image const& hoverOn, juce::Image const& off,
               juce::Image const& hoverOff, bool toggle)
    : Button(name, {std::string(), on}, {std::string(), hoverOn}, {std::string(), off}, {std::string(), hoverOff},
             toggle)
{
}

Button::~Button() = default;

void Button::RegisterSignalsAndSlots()
{
    RegisterSignal<void(int)>(sSignal_ToggleStateChanged, FunctionType::kInt, &mToggleStateChanged);
    // Slots run inside whatever callback emitted the connected signal: nothing escapes them.
    RegisterSlot<void()>(sSlot_SwitchOn, FunctionType::kVoid,
                         [this] { RunLoggingExceptions(kGui, "Button slot SwitchOn", [&] { SetToggleState(true); }); });
    RegisterSlot<void()>(sSlot_SwitchOff, FunctionType::kVoid, [this] {
        RunLoggingExceptions(kGui, "Button slot SwitchOff", [&] { SetToggleState(false); });
    });
    // Any value other than 0 switches on, so 2 and -1 act like 1.
    RegisterSlot<void(int)>(sSlot_ChangeToggleState, FunctionType::kInt, [this](int on) {
        RunLoggingExceptions(kGui, "Button slot ChangeToggleState", [&] { SetToggleState(on != 0); });
    });
}

Button::SToggleAttribute Button::GetToggleAttribute(XmlNode const* element, SShared const& shared)
{
    if (element == nullptr)
        THROW_CEXCEPTION("Node null when reading the attributes of a button");
    XmlNode const* style = GetStyleNode(element->first_attribute(sTagAttribute_PredefinedStyle), shared.mPredefinedStyles);
    auto find = [&](const char* name) { return GetFirstAttribute(name, element, style); };
    auto withAliases = [&](XmlAttribute const* attribute) {
        return ReplaceAll(AttributeText(attribute), shared.mStringConstants);
    };
    const std::string tag(element->name(), element->name_size());

    SToggleAttribute result;
    // Later attributes overwrite earlier ones: colours first, then the common path, then the
    // single On and Off images, then the single hover images.
    if (XmlAttribute const* colour = find(sTagAttribute_BgColor))
    {
        result.mOff = {AttributeText(colour), ColourImage(colour, element, style, shared)};
        result.mOffFromColour = true;
    }
    if (XmlAttribute const* colour = find(sTagAttribute_image_color_active))
    {
        result.mOn = {AttributeText(colour), ColourImage(colour, element, style, shared)};
        result.mOnFromColour = true;
    }
    // A path of "knob" loads knobOn.png, knobOff.png, knobHoverOn.png and knobHoverOff.png. The
    // colour marks are cleared because the images now come from files and must follow the skin.
    if (XmlAttribute const* path = find(sTagAttribute_ImgPath))
    {
        const std::string prefix = withAliases(path);
        result.mOn = LoadPair(prefix + "On.png", shared);
        result.mOff = LoadPair(prefix + "Off.png", shared);
        result.mHoverOn = LoadPair(prefix + "HoverOn.png", shared);
        result.mHoverOff = LoadPair(prefix + "HoverOff.png", shared);
        result.mOnFromColour = result.mOffFromColour = false;
    }
    // The On image also becomes its hover image, replacing one from the common path; a separate
    // hover attribute further down can still change it.
    if (XmlAttribute const* on = find(sTagAttribute_ImgOn))
    {
        result.mOn = LoadPair(withAliases(on), shared);
        result.mHoverOn = result.mOn;
        result.mOnFromColour = false;
    }
    if (XmlAttribute const* off = find(sTagAttribute_ImgOff))
    {
        result.mOff = LoadPair(withAliases(off), shared);
        result.mHoverOff = result.mOff;
        result.mOffFromColour = false;
    }
    if (XmlAttribute const* hoverOff = find(sTagAttribute_ImgHoverOff))
        result.mHoverOff = LoadPair(withAliases(hoverOff), shared);
    if (XmlAttribute const* hoverOn = find(sTagAttribute_ImgHoverOn))
        result.mHoverOn = LoadPair(withAliases(hoverOn), shared);
    // A monostable button is on while pressed, which needs the trigger on mouse down. The explicit
    // trigger attribute is read afterwards and so has the last word.
    if (XmlAttribute const* monostable = find(sTagAttribute_Monostable))
    {
        result.mToggle = !ReadBool(monostable, tag);
        if (!result.mToggle)
            result.mTrigOnMouseDown = true;
    }
    if (XmlAttribute const* trigger = find(sTagAttribute_IsTrigOnMouseDown))
        result.mTrigOnMouseDown = ReadBool(trigger, tag);
    if (XmlAttribute const* active = find(sTagAttribute_text_color_active))
    {
        // The colour registry reads no "transparentwhite"; the name is refused as its colour is.
        const bool named = juce::String(AttributeText(active)).equalsIgnoreCase("transparentwhite");
        if (!named)
            result.mTextColourActive = VColour::GetColorFromAttribute(active);
        // transparentWhite marks an active colour that was not given, and
        // UpdateAfterChildrenLoading replaces it with the normal text colour. A layout that asked
        // for it would be ignored silently, so it is refused, by name or by value.
        if (named || result.mTextColourActive == juce::Colours::transparentWhite)
            THROW_CEXCEPTION(std::string("Cannot use transparentwhite colour for attribute ") +
                             sTagAttribute_text_color_active + " on component " + tag + "as it is the default value");
    }
    return result;
}

std::unique_ptr<Button> Button::Create(XmlNode const& element, std::string const& title, SShared const& shared)
{
    const SToggleAttribute attributes = GetToggleAttribute(&element, shared);
    auto button = std::make_unique<Button>(title, attributes.mOn, attributes.mHoverOn, attributes.mOff,
                                           attributes.mHoverOff, attributes.mToggle);
    button->ApplyToggleAttribute(attributes);
    return button;
}

// Colour switching is turned on even without an active colour in the layout; both states then end
// up with the same text colour.
void Button::ApplyToggleAttribute(SToggleAttribute const& attributes)
{
    mClickOnMouseDown = attributes.mTrigOnMouseDown;
    mOnFromColour = attributes.mOnFromColour;
    mOffFromColour = attributes.mOffFromColour;
    SetTextColourSwitching(true, attributes.mTextColourActive);
}

void Button::SetTextColourSwitching(bool on, juce::Colour active)
{
    mTextColourSwitching = on;
    mActiveTextColour = active;
}

void Button::UpdateAfterChildrenLoading()
{
    const std::string name = GetNameString();
    if (mOn.second.isNull() && mOff.second.isNull() && mHoverOn.second.isNull() && mHoverOff.second.isNull())
        VLOG_ERROR(kDescription, "ALL the 4 images are null!!!!!!!!!", ImageLines(name, mOn.first));
    if (mOn.second.isNull() || mOff.second.isNull())
    {
        VLOG_WARNING(kDescription, "One of the images On or Off are null, set a red button", ImageLines(name, mOn.first));
        // Painted in place of a missing On or Off image while the pointer is elsewhere. A button
        // without an On image may still be 0 x 0 here, hence the minimum of 1 x 1.
        mFallback = juce::Image(juce::Image::RGB, std::max(1, getWidth()), std::max(1, getHeight()), false);
        mFallback.clear(mFallback.getBounds(), mBgColour);
    }
    // Only the image is copied, not the name, so ReloadSkin still looks for the hover file under
    // its own name.
    if (mHoverOn.second.isNull())
    {
        VLOG_INFO(kDescription, "Hover On image is null, set it to On Image for component ", name);
        mHoverOn.second = mOn.second;
    }
    if (mHoverOff.second.isNull())
    {
        VLOG_INFO(kDescription, "Hover Off image is null, set it to Off Image for component ", name);
        mHoverOff.second = mOff.second;
    }
    // SetToggleState overwrites mTextColour, so the layout's colour has to be saved before the
    // first state change.
    mNormalTextColour = mTextColour;
    if (mActiveTextColour == juce::Colours::transparentWhite)
        mActiveTextColour = mTextColour;
}

// --------------------------------------------------------------------------------------------
// State

void Button::SetToggleState(bool on)
{
    if (mTextColourSwitching)
        mTextColour = on ? mActiveTextColour : mNormalTextColour;
    // There is no test for an unchanged state: switching on a button that is already on emits 1
    // and tells the listeners again. State and text colour are set first, so those called see the
    // new values.
    mState = on;
    juce::Component::SafePointer<Button> self(this);
    mToggleStateChanged(on ? 1 : 0);
    if (!self)
        return;
    // Listeners may add or remove listeners while they are called, so the loop walks a copy. Each
    // one is looked up again before its call, as one removed in the meantime may already be
    // deleted.
    const std::set<ISmartComponentListener*> listeners = GetListeners();
    for (ISmartComponentListener* listener : listeners)
    {
        if (!self)
            return;
        if (GetListeners().count(listener))
            listener->onSmartComponentChanged(this);
    }
    if (self)
        repaint();
}

// The argument leaves out children: with the pointer over a child component the button counts as
// not hovered, and a release there does not toggle it.
bool Button::IsMouseOver() const
{
    return isMouseOver(false);
}

// While hovered, a missing hover image falls back to the plain image of the same state.
juce::Image const& Button::GetImageToPaint() const
{
    if (IsMouseOver())
    {
        if (mState)
            return mHoverOn.second.isValid() ? mHoverOn.second : mOn.second;
        return mHoverOff.second.isValid() ? mHoverOff.second : mOff.second;
    }
    if (mState)
        return mOn.second.isValid() ? mOn.second : mFallback;
    return mOff.second.isValid() ? mOff.second : mFallback;
}

// --------------------------------------------------------------------------------------------
// Mouse

void Button::mouseDown(juce::MouseEvent const& event)
{
    // JUCE hands mouse events to disabled components too.
    if (!isEnabled())
        return;
    RunLoggingExceptions(kGui, "Button mouseDown", [&] {
        juce::Component::SafePointer<Button> self(this);
        // Flips on press: a monostable button goes from off to on, while a toggle button keeps the
        // new state after release. The base class is called last, and only if no handler deleted
        // the button.
        if (mClickOnMouseDown)
            SetToggleState(!mState);
        if (self)
            SmartComponent::mouseDown(event);
    });
}

void Button::mouseUp(juce::MouseEvent const& event)
{
    if (!isEnabled())
        return;
    RunLoggingExceptions(kGui, "Button mouseUp", [&] {
        juce::Component::SafePointer<Button> self(this);
        // Stands before the test for the pointer, so a monostable button goes off even when
        // released outside it.
        if (!mToggle)
            SetToggleState(false);
        if (!self || !IsMouseOver())
            return;
        // A toggle button without the mouse-down trigger flips here, so pressing and then dragging
        // off before the release leaves it unchanged. With the trigger it has already flipped on
        // press.
        if (mToggle && !mClickOnMouseDown)
            SetToggleState(!mState);
        if (self)
            SmartComponent::mouseUp(event);
    });
}

bool Button::hitTest(int x, int y)
{
    if (!mAlphaHitTest)
        return true;
    // The Off image decides in both states, so the clickable shape does not change when the button
    // is switched.
    juce::Image const& image = mOff.second.isValid() ? mOff.second : mFallback;
    if (image.isNull() || getWidth() <= 0 || getHeight() <= 0)
        return true;  // nothing to test against: the bounds
    // The point is scaled from button to image size: x = 30 in a button 60 wide with an image 120
    // wide tests column 60. Pixels with an alpha of 64 or more out of 255 count as hit.
    const int px = static_cast<int>(static_cast<double>(x) * image.getWidth() / getWidth());
    const int py = static_cast<int>(static_cast<double>(y) * image.getHeight() / getHeight());
    return image.getPixelAt(px, py).getAlpha() >= 64;
}

// --------------------------------------------------------------------------------------------
// Painting and skins

void Button::DrawStretched(juce::Graphics& g, juce::Image const& image, bool silhouette) const
{
    // With silhouette set, JUCE fills the image's opaque shape with the current colour instead of
    // drawing its pixels.
    if (image.isValid())
        g.drawImage(image, 0, 0, getWidth(), getHeight(), 0, 0, image.getWidth(), image.getHeight(), silhouette);
}

void Button::cpaint(juce::Graphics& g) const
{
    if (GetDrawBuffer() && GetDrawBuffer()->isValid())
    {
        SmartComponent::cpaint(g);  // an animation's frame
        return;
    }
    // The background colour lies under the images: the smart component's look, drawn after
    // them, leaves it out, or an opaque "bg-color" would hide every state.
    {
        juce::Graphics::ScopedSaveState state(g);
        g.setColour(mBgColour);
        // A border shrinks the rounded area by half a pixel per side: a button 100 wide is filled
        // from 0.5 over a width of 99.
        const float b = mBorder ? 1.f : 0.f;
        if (mRoundedCorners)
            g.fillRoundedRectangle(b / 2.f, b / 2.f, getWidth() - b, getHeight() - b, mRoundedCornersSize);
        else
            g.fillAll();
    }
    juce::Image const& image = GetImageToPaint();
    g.setOpacity(1.f);
    DrawStretched(g, image, false);
    // The hover colour is used only in the off state, and an alpha of 0 means none. An image
    // reported as transparent has no shape to tint, so the whole area is filled.
    if (!mState && IsMouseOver() && mHoverColour.getAlpha() > 0)
    {
        g.setColour(mHoverColour);
        if (VelmaraImageManager::IsImageTransparent(image))
            g.fillAll();
        else
            DrawStretched(g, image, true);
    }
    if (!isEnabled())
    {
        g.setColour(mDisableColour);
        DrawStretched(g, image, true);
    }
    auto& self = const_cast<Button&>(*this);  // never a const object: made by the builder or code
    // Swapped out for the base class's drawing and put back on both ways out; otherwise an
    // exception would leave later paints without the background colour.
    const juce::Colour background = self.mBgColour;
    self.mBgColour = juce::Colours::transparentWhite;
    try
    {
        SmartComponent::cpaint(g);
    }
    catch (...)
    {
        self.mBgColour = background;
        throw;
    }
    self.mBgColour = background;
}

void Button::ReloadSkin(std::string const& skin)
{
    // Images made from a colour keep their colour: there is no file of that name to reload.
    const std::pair<ImagePair*, bool> pairs[] = {
        {&mOn, mOnFromColour}, {&mOff, mOffFromColour}, {&mHoverOn, false}, {&mHoverOff, false}};
    // No colour attribute fills the hover pairs, so they are reloaded in every case. The size is
    // not set anew here; images of another size are stretched when painted.
    for (auto const& [pair, fromColour] : pairs)
        if (!fromColour)
            pair->second = VelmaraImageManager::ReloadImageFromSkin(*pair, skin);
    SmartComponent::ReloadSkin(skin);
}

// --------------------------------------------------------------------------------------------
// Registration

void RegisterButtonElements(ElementRegistry& registry)
{
    registry.AddComponent(Button::sTagNode, [](XmlNode const& element, std::string const& title,
                                               SShared const& shared, IPresetManager*, UIBuilder&) {
        return std::unique_ptr<SmartComponent>(Button::Create(element, title, shared));
    });
    registry.AddComponent(ButtonControlled::sTagNode, [](XmlNode const& element, std::string const& title,
                                                         SShared const& shared, IPresetManager*, UIBuilder&) {
        return std::unique_ptr<SmartComponent>(ButtonControlled::Create(element, title, shared));
    });
}
}  // namespace Velmara::JuceVelmaraLib::DeclarativeUI
