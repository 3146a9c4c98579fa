/*
 * Replaces the base class's popup menu with a window of buttons that the layout defines and this
 * code finds by name. The chooser owns none of them: it keeps plain pointers, listens to the
 * window, its close button and its items, and onSmartComponentDeleted clears a pointer when its
 * component goes. mouseDown marks the current item and opens the window; a click on an item
 * arrives in onSmartComponentClicked, which sends the value and leaves the closing to a timer.
 * UpdateAfterChildrenLoading has to run before the first press, as it computes the position used
 * for opening.
 */
#include "widgets/ComboboxCustom.h"

#include "ArithmeticExpression.h"
#include "DeclarativeUI/ParametersAttributes.h"
#include "DeclarativeUI/UIBuilderUtils.h"
#include "Exception.h"
#include "ExceptionGuard.h"
#include "Log.h"
#include "LogDetail.h"
#include "widgets/Button.h"

#include <cstdlib>

namespace Velmara::JuceVelmaraLib::DeclarativeUI
{
namespace
{
const char* const kGui = "gui";
const char* const kParameters = "parameters";
}  // namespace

ComboboxCustom::ComboboxCustom(std::string const& name, IParameterControllerGenerator const* generator,
                               int parameterId, SmartComponent* window, int x, int y, bool relative)
    : Combobox(name, generator, parameterId),
      ISmartComponentListener(name + "_Listener"),
      mWindow(window),
      mX(x),
      mY(y),
      mRelative(relative)
{
    if (mWindow == nullptr)
        THROW_CEXCEPTION("The window associated to ComboboxCustom " + name + " has not been found.");
    mWindow->AddListener(this);
    // The window's name gives the button's: window "W" has "W_Close". A window without one is
    // accepted, unlike a missing item, which LoadItems rejects.
    mCloseButton = dynamic_cast<Button*>(mWindow->GetChild(mWindow->GetNameString() + "_Close", true, 1));
    if (mCloseButton == nullptr)
    {
        // A window's own close button is a member, not a recorded child.
        for (auto* child : mWindow->getChildren())
            if (auto* button = dynamic_cast<Button*>(child);
                button != nullptr && button->GetNameString() == mWindow->GetNameString() + "_Close")
                mCloseButton = button;
    }
    if (mCloseButton != nullptr)
        mCloseButton->AddListener(this);
    // The destructor does not run for an object whose constructor throws. The listeners added so
    // far are therefore removed here, or the window would keep a pointer to a dead chooser.
    try
    {
        LoadItems();
    }
    catch (...)
    {
        ForgetItems();
        if (mCloseButton != nullptr)
            mCloseButton->RemoveListener(this);
        mWindow->RemoveListener(this);
        throw;
    }
}

ComboboxCustom::~ComboboxCustom()
{
    // The window and its buttons can outlive the chooser, so it leaves their listeners. A pointer
    // that is not null still has a live component behind it, because onSmartComponentDeleted
    // clears the others.
    stopTimer();
    ForgetItems();
    if (mCloseButton != nullptr)
        mCloseButton->RemoveListener(this);
    if (mWindow != nullptr)
        mWindow->RemoveListener(this);
}

void ComboboxCustom::ForgetItems()
{
    for (Button* item : mItems)
        if (item != nullptr)
            item->RemoveListener(this);
    mItems.clear();
}

void ComboboxCustom::LoadItems()
{
    // Clearing first allows repeated calls without listening twice to the same button.
    ForgetItems();
    if (mWindow == nullptr)
        return;
    const int count = int(GetParameterController(0)->GetNbDiscreteValue());
    const std::string prefix = mWindow->GetNameString() + "_Item";
    // Names count from 1 and positions from 0: with 3 items, "W_Item1" to "W_Item3" go to
    // positions 0 to 2. The position is the item's index in the parameter, so this order must be
    // kept.
    for (int i = 1; i <= count; ++i)
    {
        const std::string name = prefix + std::to_string(i);
        auto* item = dynamic_cast<Button*>(mWindow->GetChild(name, true, 1));
        // A throw leaves the items found so far in mItems with their listeners; the next
        // ForgetItems releases them.
        if (item == nullptr)
            THROW_CEXCEPTION("The item has not been defined " + name + " for component " + GetNameString());
        item->AddListener(this);
        mItems.push_back(item);
    }
}

std::unique_ptr<ComboboxCustom> ComboboxCustom::Create(XmlNode const& element, std::string const& title,
                                                       SShared const& shared)
{
    XmlNode const* style = GetStyleNode(element.first_attribute(sTagAttribute_PredefinedStyle), shared.mPredefinedStyles);
    const SParameterAttribute binding = GetParameterAttribute(&element, title, shared);
    if (binding.mIds.empty() && binding.mId == kParamIdUnset)
        GetOneParameterAttribute(&element, title, nullptr, shared);  // throws: no parameter named

    XmlAttribute const* custom = GetFirstAttribute(sTagAttribute_CustomComponent, &element, style);
    check_required_attribute(custom, __FILE__, __LINE__, sTagAttribute_CustomComponent);
    const std::string windowName = ReplaceAll(AttributeText(custom), shared.mStringConstants);
    // The window is looked up while the layout is still being built, so the layout has to define
    // it before this chooser.
    SmartComponent* root = shared.mRootComponent;
    if (root == nullptr || root->GetChildren().empty())
        THROW_CEXCEPTION("The RootComponent has not yet loaded its children so the custom component " + windowName +
                         " cannot be found. \nPlease move the custom component definition outside of this component");
    SmartComponent* window = root->GetChild(windowName, true, 1);
    if (window == nullptr)
        THROW_CEXCEPTION("The custom component " + windowName + " has not been found.");

    // -1 in both means that no position was given; UpdateAfterChildrenLoading then places the
    // window directly above the chooser.
    int x = -1;
    int y = -1;
    bool relative = false;
    auto read = [&](const char* name, int& target, bool marksRelative) {
        if (XmlAttribute const* attribute = GetFirstAttribute(name, &element, style))
        {
            target = std::atoi(AttributeText(attribute).c_str());
            relative = relative || marksRelative;
        }
    };
    read(sTagAttribute_CustomComponentXRel, x, true);
    read(sTagAttribute_CustomComponentX, x, false);
    read(sTagAttribute_CustomComponentYRel, y, true);
    read(sTagAttribute_CustomComponentY, y, false);

    auto chooser = std::make_unique<ComboboxCustom>(title, shared.mGenerator, static_cast<int>(binding.mId), window, x,
                                                    y, relative);
    if (!binding.mIds.empty())
    {
        chooser->AttachExclusiveMultipleParamId(std::vector<unsigned>(binding.mIds.begin(), binding.mIds.end()));
        // The constructor looked the items up before the list of ids was attached, so they are
        // counted and found again for the binding now in force.
        chooser->LoadItems();
    }
    if (XmlAttribute const* macro = element.first_attribute(sTagAttribute_MacroParamId))
    {
        const std::string name = ReplaceAll(AttributeText(macro), shared.mStringConstants);
        const uint32_t id =
            shared.mConvertParamStringToId ? shared.mConvertParamStringToId(title, name, false) : kParamIdUnset;
        if (id == kParamIdUnset)
            THROW_CEXCEPTION("Param id not found " + name);
        chooser->SetMacroParamId(id);
    }
    if (XmlAttribute const* tooltipName = GetFirstAttribute(sTagAttribute_ParamTooltipName, &element, style))
        chooser->mTooltipName = AttributeText(tooltipName);
    chooser->mTooltipEnabled = binding.mTooltip;
    return chooser;
}

void ComboboxCustom::UpdateAfterChildrenLoading()
{
    juce::Component* parent = getParentComponent();
    juce::Component* windowParent = mWindow != nullptr ? mWindow->getParentComponent() : nullptr;
    if (parent == nullptr || windowParent == nullptr)
        THROW_CEXCEPTION("Shoud never happened, a component has always a parent");
    // The chooser and the window may have different parents. This is the chooser's top left corner
    // in the coordinates of the window's parent, where the window is placed.
    const juce::Point<int> p = windowParent->getLocalPoint(parent, getPosition());
    int x = mX;
    int y = mY;
    // The window's lower edge then meets the chooser's upper edge: a chooser at (40, 200) and a
    // window 120 high give (40, 80).
    if (x == -1 && y == -1)
    {
        x = p.x;
        y = p.y - mWindow->getHeight();
    }
    else if (mRelative)
    {
        x += p.x;
        y += p.y;
    }
    const int w = mWindow->getWidth();
    const int h = mWindow->getHeight();
    const std::string name = GetNameString();
    // The window must lie entirely inside its parent, and touching the edge is allowed: in a
    // parent 400 wide, a window 100 wide fits at x 300 but throws at 301.
    if (x < 0)
        THROW_CEXCEPTION("Custom Component not well positionned - x:" + std::to_string(x));
    if (x + w > windowParent->getWidth())
        THROW_CEXCEPTION("Custom Component too large - x:" + std::to_string(x) + " w:" + std::to_string(w) +
                         " pw:" + std::to_string(windowParent->getWidth()) + " for component " + name);
    if (y < 0)
        THROW_CEXCEPTION("Custom Component not well positionned - y:" + std::to_string(y));
    if (y + h > windowParent->getHeight())
        THROW_CEXCEPTION("Custom Component too high - y:" + std::to_string(y) + " h:" + std::to_string(h) +
                         " ph:" + std::to_string(windowParent->getHeight()) + " for component " + name);
    // From here on the members hold the final position rather than the layout's values, and
    // mouseDown uses them unchanged.
    mX = x;
    mY = y;
}

void ComboboxCustom::mouseDown(juce::MouseEvent const& event)
{
    RunLoggingExceptions(kGui, "ComboboxCustom mouseDown", [&] {
        juce::Component::SafePointer<ComboboxCustom> self(this);
        if (!MayOpenOnPress(event))
            return;
        if (mWindow == nullptr)
        {
            VLOG_ERROR(kGui, "ComboboxCustom ", GetNameString(), " has no window any more");
            return;
        }
        // Clicks are acted on only while this is set, so a chooser that listens to the same window
        // but did not open it ignores them.
        mOpen = true;
        SmartComponent::mouseDown(event);
        // The base handler may have led to the deletion of the chooser or of the window, so both
        // are tested before going on.
        if (!self || mWindow == nullptr)
            return;
        // The parameter's number of items can differ from the one at the last load, and each item
        // needs its button.
        if (int(GetParameterController(0)->GetNbDiscreteValue()) != int(mItems.size()))
            LoadItems();
        // The other buttons are switched off first and the current one is set last. Buttons
        // deleted meanwhile are skipped.
        for (size_t i = 0; i < mItems.size(); ++i)
            if (mItems[i] != nullptr && int(i) != mIntValue)
                mItems[i]->SetToggleState(false);
        if (mIntValue >= 0 && size_t(mIntValue) < mItems.size() && mItems[size_t(mIntValue)] != nullptr)
            mItems[size_t(mIntValue)]->SetToggleState(true);
        mWindow->Open("");
        // Applied at each opening, so the window returns to this place even if it was moved in
        // between.
        mWindow->setTopLeftPosition(mX, mY);
    });
}

void ComboboxCustom::onSmartComponentClicked(SmartComponent* source, juce::MouseEvent const&)
{
    RunLoggingExceptions(kGui, "ComboboxCustom click", [&] {
        if (!mOpen)
            return;
        // Cleared before the source is examined: one opening takes one click, and a second one
        // during the closing delay is ignored.
        mOpen = false;
        if (source == mWindow || (source != nullptr && source == mCloseButton))
        {
            mWindow->Close("");
            return;
        }
        // The position of the clicked button is the item's index: the third button gives 2.
        // Deleted buttons are null and cannot match, since the source is tested for null.
        for (size_t i = 0; i < mItems.size(); ++i)
            if (source != nullptr && mItems[i] == source)
            {
                mIntValue = int(i);
                SetParamValue();
                startTimer(sCloseDelayMs);
                return;
            }
    });
}

void ComboboxCustom::timerCallback()
{
    RunLoggingExceptions(kGui, "ComboboxCustom timer", [&] {
        // A JUCE timer repeats until it is stopped, and the window is to be closed once.
        stopTimer();
        if (mWindow != nullptr)
            mWindow->Close("");
    });
}

void ComboboxCustom::onSmartComponentDeleted(SmartComponent* source)
{
    if (source == mWindow)
    {
        // Its children still exist and go next: stop listening to them now.
        mWindow = nullptr;
        ForgetItems();
        if (mCloseButton != nullptr)
            mCloseButton->RemoveListener(this);
        mCloseButton = nullptr;
        // A close still pending has no window left to act on.
        stopTimer();
        return;
    }
    // The component is already being deleted, so its pointer is only cleared and its listener list
    // is left alone.
    if (source == mCloseButton)
        mCloseButton = nullptr;
    // The entry is set to null, not erased, because positions are item indices: erasing position 0
    // of 3 would make a click on the second button send index 0.
    for (Button*& item : mItems)
        if (item == source)
            item = nullptr;
}
}  // namespace Velmara::JuceVelmaraLib::DeclarativeUI
