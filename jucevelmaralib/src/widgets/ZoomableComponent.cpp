/*
 * Takes one named child out of this component, shows it inside a juce::Viewport and resizes or
 * moves it there on mouse events, button clicks and direct calls. UpdateAfterChildrenLoading has
 * to run first: until it finds the child there is no viewport, and no zoom or scroll has an
 * effect. Width changes go through SetAttachedWidth and vertical ones through Zoom, both limited
 * by Bounded. The child is held by a SafePointer and the buttons by raw pointers that
 * onSmartComponentDeleted clears, so Unbind touches only what still exists.
 */
#include "widgets/ZoomableComponent.h"

#include "DeclarativeUI/UIBuilderUtils.h"
#include "ExceptionGuard.h"
#include "Log.h"
#include "widgets/Button.h"

#include <algorithm>

namespace Velmara::JuceVelmaraLib::DeclarativeUI
{
namespace
{
constexpr char kGui[] = "gui";

// Truncates towards zero: 105 times 1.1 is 115.5 and gives 115.
int Scaled(int size, float factor) { return static_cast<int>(static_cast<float>(size) * factor); }
}  // namespace

ZoomableComponent::ZoomableComponent(std::string const& name, std::string const& attachedName)
    : SmartComponent(name), ISmartComponentListener(name + "_Listener"), mAttachedName(attachedName)
{
}

ZoomableComponent::~ZoomableComponent() { Unbind(); }

void ZoomableComponent::Unbind()
{
    for (Button** button : {&mZoomIn, &mZoomOut})
    {
        if (*button != nullptr)
            (*button)->RemoveListener(this);
        *button = nullptr;
    }
    if (SmartComponent* attached = mAttached.getComponent())
    {
        attached->removeMouseListener(this);
        if (mViewport != nullptr)
            mViewport->setViewedComponent(nullptr, false);
    }
    mAttached = nullptr;
}

std::unique_ptr<ZoomableComponent> ZoomableComponent::Create(XmlNode const& element, std::string const& name)
{
    // From the element only, never from a style.
    XmlAttribute const* attached = element.first_attribute(sTagAttribute_AttachedComp);
    return std::make_unique<ZoomableComponent>(name, attached ? AttributeText(attached) : std::string());
}

void ZoomableComponent::UpdateAfterChildrenLoading()
{
    SmartComponent* attached = mAttachedName.empty() ? nullptr : GetChild(mAttachedName, false);
    if (attached == nullptr)
        return;
    removeChildComponent(attached);
    // True also reports events from nested children, so a drag that begins on a control inside the
    // attached component still zooms.
    attached->addMouseListener(this, true);
    mViewport = std::make_unique<juce::Viewport>(sViewportName);
    mViewport->setViewedComponent(attached, false);
    // An earlier resized() found no viewport, so its bounds are set here.
    mViewport->setBounds(getLocalBounds());
    addAndMakeVisible(*mViewport);
    mAttached = attached;
    for (auto [name, slot] : {std::pair{sTagChild_ZoomIn, &mZoomIn}, std::pair{sTagChild_ZoomOut, &mZoomOut}})
    {
        if (auto* button = dynamic_cast<Button*>(GetChild(name, false)))
        {
            *slot = button;
            // The viewport was added after the buttons and would cover them.
            button->toFront(false);
            button->AddListener(this);
        }
    }
}

void ZoomableComponent::resized()
{
    if (mViewport != nullptr)
        mViewport->setBounds(0, 0, getWidth(), getHeight());
}

int ZoomableComponent::Bounded(int size, int extent)
{
    // A view not laid out yet gives no bounds: the size stays.
    if (extent <= 0)
        return size;
    // With an extent of 400 the range is 400 to 6400: 300 becomes 400 and 7000 becomes 6400.
    return std::clamp(size, extent, std::max(extent, kMaxZoom * extent));
}

void ZoomableComponent::SetAttachedWidth(int width)
{
    // Callers check first that the component exists.
    SmartComponent* attached = mAttached.getComponent();
    attached->setSize(Bounded(width, getWidth()), attached->getHeight());
}

void ZoomableComponent::mouseDown(juce::MouseEvent const& event)
{
    // Screen coordinates stay comparable whichever nested component reports the event, and while
    // the attached one changes size.
    const juce::Point<int> at = event.getScreenPosition();
    mLastX = at.x;
    mLastY = at.y;
}

void ZoomableComponent::mouseDrag(juce::MouseEvent const& event)
{
    RunLoggingExceptions(kGui, "ZoomableComponent mouseDrag", [&] {
        const juce::Point<int> at = event.getScreenPosition();
        SmartComponent* attached = mAttached.getComponent();
        if (attached != nullptr && event.mods.isCommandDown())
        {
            // Movement since the last event: 50 pixels down in a view 200 high gives a factor of
            // 1.25, so a width of 400 becomes 500.
            const float dy = static_cast<float>(at.y - mLastY);
            if (event.mods.isShiftDown())
            {
                if (attached->getHeight() > 0)
                    Zoom(kVertical, dy / static_cast<float>(attached->getHeight()) + 1.f);
            }
            else if (getHeight() > 0)
                SetAttachedWidth(Scaled(attached->getWidth(), dy / static_cast<float>(getHeight()) + 1.f));
        }
        // Kept up to date without the command key too, so pressing it in mid-drag does not count
        // the earlier movement.
        mLastX = at.x;
        mLastY = at.y;
    });
}

void ZoomableComponent::mouseDoubleClick(juce::MouseEvent const& event)
{
    if (event.mods.isCommandDown())
        Reset();
}

void ZoomableComponent::Reset()
{
    if (SmartComponent* attached = mAttached.getComponent())
        attached->setBounds(0, 0, getWidth(), getHeight());
}

void ZoomableComponent::Zoom(int axis, float factor)
{
    SmartComponent* attached = mAttached.getComponent();
    if (attached == nullptr)
        return;
    if (axis == kHorizontal)
        SetAttachedWidth(Scaled(attached->getWidth(), factor));
    else if (axis == kVertical)
    {
        // A view 200 high and a new height of 300 give y = -50, half of the excess on each side.
        const int height = Bounded(Scaled(attached->getHeight(), factor), getHeight());
        attached->setBounds(attached->getX(), (getHeight() - height) / 2, attached->getWidth(), height);
    }
}

void ZoomableComponent::Scroll(int axis, int delta)
{
    SmartComponent* attached = mAttached.getComponent();
    if (attached == nullptr)
        return;
    if (axis == kHorizontal)
    {
        // A view 400 wide and a component 1000 wide allow x from -600 to 0: -550 moved by -100
        // stops at -600.
        const int x = std::max(std::min(attached->getX() + delta, 0), getWidth() - attached->getWidth());
        attached->setTopLeftPosition(x, attached->getY());
    }
    else if (axis == kVertical)
    {
        const int y = std::max(std::min(attached->getY() + delta, 0), getHeight() - attached->getHeight());
        attached->setTopLeftPosition(attached->getX(), y);
    }
}

void ZoomableComponent::onSmartComponentClicked(SmartComponent* source, juce::MouseEvent const&)
{
    RunLoggingExceptions(kGui, "ZoomableComponent button", [&] {
        SmartComponent* attached = mAttached.getComponent();
        // A null source would otherwise match the null pointer of a button that was not found.
        if (attached == nullptr || source == nullptr)
            return;
        // The two steps are not inverse: 1000 goes to 1100 and back to about 990.
        if (source == mZoomIn)
            SetAttachedWidth(Scaled(attached->getWidth(), 1.1f));
        else if (source == mZoomOut)
            SetAttachedWidth(Scaled(attached->getWidth(), 0.9f));
    });
}

void ZoomableComponent::onSmartComponentDeleted(SmartComponent* source)
{
    // Without this, Unbind would call RemoveListener on a deleted button.
    if (source == mZoomIn)
        mZoomIn = nullptr;
    if (source == mZoomOut)
        mZoomOut = nullptr;
}
}  // namespace Velmara::JuceVelmaraLib::DeclarativeUI
