/*
 * Lets one mouse drag operate several buttons and sliders in a row. A press on a member records
 * its state or position as the sweep value; each drag event then finds the component under the
 * pointer and either switches that button to match or presses that slider by hand; the release
 * ends the sweep. A sweep value below zero means no gesture is running, and mForwarding silences
 * the callbacks caused by the selector's own presses. At most one slider is held pressed for the
 * sweep at a time, and it is released before another takes its place.
 */
#include "widgets/ClickAndDragSelector.h"

#include "ArithmeticExpression.h"
#include "DeclarativeUI/ElementRegistry.h"
#include "DeclarativeUI/SShared.h"
#include "DeclarativeUI/UIBuilder.h"
#include "DeclarativeUI/UIBuilderUtils.h"
#include "Exception.h"
#include "ExceptionGuard.h"
#include "Log.h"
#include "widgets/Button.h"
#include "widgets/ButtonControlled.h"
#include "widgets/Slider.h"

#include <map>

namespace Velmara::JuceVelmaraLib::DeclarativeUI
{
namespace
{
constexpr char kGui[] = "gui";

// `event` as seen by `target` but with the coordinates it has: the target reads the positions
// unchanged.
juce::MouseEvent WithComponent(juce::MouseEvent const& event, juce::Component* target)
{
    return juce::MouseEvent(event.source, event.position, event.mods, event.pressure, event.orientation,
                            event.rotation, event.tiltX, event.tiltY, target, event.originalComponent,
                            event.eventTime, event.mouseDownPosition, event.mouseDownTime,
                            event.getNumberOfClicks(), event.mouseWasDraggedSinceMouseDown());
}
}  // namespace

ClickAndDragSelector::ClickAndDragSelector(std::string const& name, SmartComponent* parent)
    : ISmartComponentListener(name), mParent(parent)
{
}

// Passing nullptr spares no member, since AddChild refuses null, so every remaining subscription
// is removed.
ClickAndDragSelector::~ClickAndDragSelector() { ForgetMembers(nullptr); }

std::unique_ptr<ClickAndDragSelector> ClickAndDragSelector::Create(XmlNode const& element, std::string const& title,
                                                                   SShared const& shared)
{
    std::map<std::string, std::string> aliases = shared.mStringConstants;
    XmlAttribute const* parentName = element.first_attribute(sTagAttribute_ParentName);
    check_required_attribute(parentName, __FILE__, __LINE__, sTagAttribute_ParentName);
    const std::string name = ReplaceAll(AttributeText(parentName), aliases);
    // Without a root component the lookup counts as failed and ends in the same exception as an
    // unknown name.
    SmartComponent* parent = shared.mRootComponent ? shared.mRootComponent->GetChild(name, true) : nullptr;
    if (parent == nullptr)
        THROW_CEXCEPTION("Parentcomponent " + name + " not found for ClickAndDragSelector " + title);

    auto selector = std::make_unique<ClickAndDragSelector>(title, parent);
    for (AliasInstance const& instance : ReplaceNodeGetListOfAliasMap(&element, shared))
    {
        // The map is updated in place, not rebuilt for each instance, and child names are resolved
        // with its current content.
        UpdateAliasMap(instance.first, aliases);
        for (XmlNode const* child : ChildElements(instance.second, sTagNode_Children))
        {
            XmlAttribute const* component = child->first_attribute(sTagAttribute_Component);
            check_required_attribute(component, __FILE__, __LINE__, sTagAttribute_Component);
            const std::string childName = ReplaceAll(AttributeText(component), aliases);
            SmartComponent* member = parent->GetChild(childName, true);
            // A throw here destroys the half-built selector, whose destructor unsubscribes it from
            // the members added so far.
            if (member == nullptr)
                THROW_CEXCEPTION("Child component " + childName + " not found for ClickAndDragSelector " + title);
            selector->AddChild(member);
        }
    }
    return selector;
}

void ClickAndDragSelector::AddChild(SmartComponent* component)
{
    if (component == nullptr)
        THROW_CEXCEPTION("Null component given to ClickAndDragSelector " + mListenerName);
    // The sweep value is read in the press callback, so a component that waits for the release to
    // click is refused.
    if (!component->mClickOnMouseDown)
        THROW_CEXCEPTION("Button " + component->GetNameString() +
                         " should be trigonmousedown to be used on ClickAndDragSelector");
    mMembers.push_back(component);
    component->AddListener(this);
}

void ClickAndDragSelector::onSmartComponentClicked(SmartComponent* component, juce::MouseEvent const& event)
{
    // A press the selector sends to a swept slider is not the user's.
    if (mForwarding || mParent == nullptr || component == nullptr)
        return;
    RunLoggingExceptions(kGui, "ClickAndDragSelector press", [&] {
        // Clears whatever an earlier gesture left behind, in case its release never arrived,
        // before the new sweep value is taken.
        ReleaseSweptSlider(event);
        RestoreTooltip();
        mSweeping = false;
        if (auto* button = dynamic_cast<Button*>(component))
        {
            // The state read here is the one spread to other buttons: 1 switches them on, 0
            // switches them off.
            mSweepValue = button->GetToggleState() ? 1.f : 0.f;
            VLOG_ERROR(kGui, "Click on button ", component->GetNameString(), " on the ClickAndDragSelector : ",
                       mSweepValue);
        }
        else if (auto* slider = dynamic_cast<Slider*>(component))
        {
            slider->SetDragSuspended(false);
            slider->SetJumpOutsideCursorOnly(true);
            // For sliders the position is not copied to other sliders; it marks the gesture as
            // running and decides the state of buttons swept over, so 0.3 turns them on and 0
            // turns them off.
            mSweepValue = slider->GetPosition();
            VLOG_ERROR(kGui, "Click on slider ", component->GetNameString(), " on the ClickAndDragSelector : ",
                       mSweepValue);
        }
    });
}

void ClickAndDragSelector::onSmartComponentReleased(SmartComponent* component, juce::MouseEvent const& event)
{
    if (mForwarding || mParent == nullptr)
        return;
    RunLoggingExceptions(kGui, "ClickAndDragSelector release", [&] {
        // Ending the gesture first makes any drag callback raised by the calls below return at
        // once.
        mSweepValue = -1.f;
        mSweeping = false;
        ReleaseSweptSlider(event);
        if (auto* slider = dynamic_cast<Slider*>(component))
        {
            slider->SetDragSuspended(false);
            slider->SetJumpOutsideCursorOnly(true);
        }
        RestoreTooltip();
    });
}

void ClickAndDragSelector::onSmartComponentDrag(SmartComponent* source, juce::MouseEvent const& event)
{
    if (mForwarding || mParent == nullptr || source == nullptr || mSweepValue < 0.f)
        return;
    RunLoggingExceptions(kGui, "ClickAndDragSelector drag", [&] {
        const juce::MouseEvent local = event.getEventRelativeTo(source);
        // The pointer is measured in the source's coordinates, so it is converted to the parent's
        // before the search. The target is whatever smart component lies there, or null over a
        // gap.
        const juce::Point<int> at = mParent->getLocalPoint(source, local.getPosition());
        auto* target = dynamic_cast<SmartComponent*>(mParent->getComponentAt(at));
        auto* targetSlider = dynamic_cast<Slider*>(target);
        // This comes before the null test so that a slider is also released when the pointer moves
        // onto a button or into a gap.
        if (mSwept != nullptr && mSwept.getComponent() != targetSlider)
        {
            // The release runs slider code that may delete the target or retire this selector, so
            // both are checked again afterwards.
            juce::Component::SafePointer<SmartComponent> alive(target);
            ReleaseSweptSlider(local);
            if (mParent == nullptr || alive == nullptr)
                return;
        }
        if (target == nullptr)
            return;
        if (auto* button = dynamic_cast<Button*>(target))
        {
            const bool on = mSweepValue > 0.f;
            // Further drag events over a button already switched stop here, so it sends one edit
            // gesture and not one per mouse move.
            if (button->GetToggleState() == on)
                return;
            VLOG_INFO(kGui, "Drag on button ", source->GetNameString(), "->", target->GetNameString(),
                      " on the ClickAndDragSelector : ", mSweepValue);
            juce::Component::SafePointer<Button> alive(button);
            // The state must be set first: UpdateValueOnMousEvent takes no value and sends the
            // state the button then has.
            button->SetToggleState(on);
            if (alive != nullptr && mParent != nullptr)
                if (auto* controlled = dynamic_cast<ButtonControlled*>(button))
                    controlled->UpdateValueOnMousEvent();
            return;
        }
        // A sweep that began on a button leaves sliders alone.
        if (auto* sourceSlider = dynamic_cast<Slider*>(source))
            if (targetSlider != nullptr)
                SweepOverSlider(*sourceSlider, *targetSlider, local);
    });
}

// Moves the drag from the pressed slider to the one under the pointer. Until the pointer first
// reaches another slider nothing happens here and the source handles its own drag; after that the
// source is driven by forwarded presses too if the pointer returns to it.
void ClickAndDragSelector::SweepOverSlider(Slider& source, Slider& target, juce::MouseEvent const& event)
{
    juce::Component::SafePointer<Slider> aliveTarget(&target);
    if (&target != &source)
    {
        // Saved only on the first crossing; on a later one the tooltip is already disabled and the
        // saved setting would be lost.
        if (!mSweeping)
        {
            mTooltipOff = &source;
            mTooltipWasEnabled = source.IsTooltipEnabled();
        }
        mSweeping = true;
        source.SetDragSuspended(true);
        source.SetTooltipEnabled(false);
        juce::Component::SafePointer<Slider> aliveSource(&source);
        // JUCE sends no exit while the mouse button is held on a component, so the source is told
        // by hand that the pointer has left.
        source.mouseExit(event);
        if (mParent == nullptr || aliveSource == nullptr || aliveTarget == nullptr)
            return;
    }
    if (!mSweeping)
        return;
    // Both settings are undone at the end: in ReleaseSweptSlider for a swept slider, in
    // onSmartComponentReleased for the source.
    target.SetDragSuspended(true);
    target.SetJumpOutsideCursorOnly(false);
    // The source is not recorded, because it receives the real mouse release and must not get a
    // forwarded one as well.
    if (&target != &source)
        mSwept = &target;
    // The target reads the pointer as the source measures it.
    const juce::ScopedValueSetter<bool> forwarding(mForwarding, true);
    // Sent on every drag event, while mouseUp follows once: five moves over one slider give five
    // presses, then a single release on leaving it.
    target.mouseDown(WithComponent(event, &target));
}

void ClickAndDragSelector::ReleaseSweptSlider(juce::MouseEvent const& event)
{
    Slider* swept = mSwept.getComponent();
    // Cleared before mouseUp so that a nested call finds nothing to release and the slider gets
    // only one release.
    mSwept = nullptr;
    if (swept == nullptr)
        return;
    swept->SetDragSuspended(false);
    swept->SetJumpOutsideCursorOnly(true);
    const juce::ScopedValueSetter<bool> forwarding(mForwarding, true);
    swept->mouseUp(WithComponent(event, swept));
}

void ClickAndDragSelector::RestoreTooltip()
{
    // With nothing saved the cast yields null and the call does nothing, so it can be made at any
    // stage of a gesture.
    if (auto* view = dynamic_cast<IViewControlled*>(mTooltipOff.getComponent()))
        view->SetTooltipEnabled(mTooltipWasEnabled);
    mTooltipOff = nullptr;
}

// The loss of one member retires the whole selector: a null mParent makes the press, drag and
// release callbacks return at once, and the other members are unsubscribed.
void ClickAndDragSelector::onSmartComponentDeleted(SmartComponent* component)
{
    RunLoggingExceptions(kGui, "ClickAndDragSelector deletion", [&] {
        // The slider the sweep holds pressed is released unless it is the one going.
        if (mSwept != nullptr && mSwept.getComponent() != component && mParent != nullptr)
        {
            Slider* swept = mSwept.getComponent();
            // No mouse event is at hand during a deletion, so a plain release at the origin is
            // built, with one click and no drag.
            const juce::MouseEvent release(juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.f, 0.f, 0.f,
                                           0.f, 0.f, swept, swept, juce::Time::getCurrentTime(), {},
                                           juce::Time::getCurrentTime(), 1, false);
            ReleaseSweptSlider(release);
        }
        if (mTooltipOff.getComponent() != component)
            RestoreTooltip();
    });
    mSwept = nullptr;
    mTooltipOff = nullptr;
    mParent = nullptr;
    mSweepValue = -1.f;
    mSweeping = false;
    ForgetMembers(component);
}

void ClickAndDragSelector::ForgetMembers(SmartComponent const* except)
{
    std::vector<SmartComponent*> members;
    // The list is emptied before any member is called, so a nested call has nothing left to walk.
    // The excepted member is the one being deleted and is not touched.
    members.swap(mMembers);
    for (SmartComponent* member : members)
        if (member != except)
            member->RemoveListener(this);
}

void RegisterClickAndDragSelectorElements(ElementRegistry& registry)
{
    registry.AddActionKind(ClickAndDragSelector::sTagNode,
                           [](XmlNode const& element, std::string const& title,
                              UIBuilder& builder) -> std::unique_ptr<ISmartComponentListener> {
                               // Create looks up the parent and children immediately, so those
                               // components must already be in the tree when this action is built.
                               return ClickAndDragSelector::Create(element, title, builder.GetShared());
                           });
}
}  // namespace Velmara::JuceVelmaraLib::DeclarativeUI
