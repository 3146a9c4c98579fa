/*
 * Keeps item components in a vertical column, tracks a current item and announces clicks and key
 * moves through two signals. Items come from the layout in UpdateAfterChildrenLoading or at run
 * time through Insert; mItems holds both, and its order gives the index the signals carry. The
 * list listens to its items, so RemoveEntry detaches it before an item goes. When an item changes
 * size the ones after it can be restacked, and mReorganizing keeps the list's own moves from
 * starting another pass.
 */
#include "widgets/SCList.h"

#include "Exception.h"
#include "ExceptionGuard.h"
#include "Log.h"

#include <algorithm>
#include <cmath>

namespace Velmara::JuceVelmaraLib::DeclarativeUI
{
namespace
{
const char* const kGui = "gui";

// One query is shared by all lists; as a function static it is constructed on first use.
SCList::KeyDownQuery& KeyQuery()
{
    static SCList::KeyDownQuery query;
    return query;
}
}  // namespace

SCList::SCList(std::string const& name) : SmartComponent(name), ISmartComponentListener(name + "_Listener")
{
    RegisterSignal<void(std::string const&, int)>(sSignal_LastActive, FunctionType::kStringInt, &mLastActive);
    RegisterSignal<void(std::string const&, int)>(sSignal_CleanItem, FunctionType::kStringInt, &mCleanItem);
    setWantsKeyboardFocus(true);
}

SCList::~SCList() { DeleteAll(); }

std::unique_ptr<SCList> SCList::Create(XmlNode const& element, std::string const& name, SShared const&)
{
    auto list = std::make_unique<SCList>(name);
    if (XmlAttribute const* fit = element.first_attribute(sTagAttribute_FitOnChildResize))
        list->mFitOnChildResize = ReadBool(fit, sTagNode);
    return list;
}

void SCList::UpdateAfterChildrenLoading()
{
    const std::string prefix = GetNameString() + sItemInfix;
    // Names count from 1 while positions count from 0, so the child ending in "_Item_3" has index
    // 2.
    for (int n = 1;; ++n)
    {
        SmartComponent* child = GetChild(prefix + std::to_string(n), false, 1);
        if (child == nullptr)
            break;
        // Layout children are not marked as owned, so RemoveEntry detaches them without deleting
        // them.
        mItems.push_back(SItem{false, child, false});
        child->AddListener(this);
        if (SmartComponent* clean = GetClean(child))
            clean->AddListener(this);
    }
}

SmartComponent* SCList::GetClean(SmartComponent* item)
{
    if (item == nullptr)
        return nullptr;
    return item->GetChild(item->GetNameString() + sCleanSuffix, false, 1);
}

void SCList::Insert(SmartComponent* item)
{
    if (item == nullptr)
    {
        VLOG_WARNING(kGui, "Attemp to insert a nullptr in SCList ", GetListenerName());
        return;
    }
    int top = 0;
    if (!mItems.empty() && mItems.back().mComponent != nullptr)
        top = mItems.back().mComponent->getBottom();
    // The bounds are set before the item becomes a child, so this does not trigger
    // childBoundsChanged on the list.
    item->setBounds(0, top, getWidth(), item->getHeight());
    // Adding it this way leaves the item's visibility as it is; SetValid is what shows or hides
    // it.
    addChildComponent(item);
    mItems.push_back(SItem{false, item, true});
    item->AddListener(this);
    // The list grows when needed but does not shrink here: at height 100 with the last item ending
    // at 80, a new item of height 30 makes it 110.
    if (getHeight() < item->getBottom())
        setSize(getWidth(), item->getBottom());
}

void SCList::SetValid(SmartComponent* item, bool valid)
{
    for (SItem& entry : mItems)
        if (entry.mComponent == item)
        {
            entry.mValid = valid;
            if (item != nullptr)
                item->setVisible(valid);
        }
}

// Detaches the item and deletes it if owned, but leaves the emptied entry in mItems for the caller
// to erase. The pointer is cleared first, so a callback during removal no longer finds the item in
// the list.
void SCList::RemoveEntry(SItem& entry)
{
    SmartComponent* item = entry.mComponent;
    entry.mComponent = nullptr;
    if (item == nullptr)
        return;
    item->RemoveListener(this);
    if (SmartComponent* clean = GetClean(item))
        clean->RemoveListener(this);
    removeChildComponent(item);
    if (entry.mOwned)
        delete item;
}

void SCList::DeleteBack(bool resize, size_t count)
{
    // A count larger than the list just empties it, and with `resize` the height then becomes 0.
    for (size_t i = 0; i < count && !mItems.empty(); ++i)
    {
        RemoveEntry(mItems.back());
        mItems.pop_back();
    }
    if (resize)
    {
        const int bottom = (mItems.empty() || mItems.back().mComponent == nullptr) ? 0 : mItems.back().mComponent->getBottom();
        setSize(getWidth(), bottom);
    }
}

void SCList::DeleteAll()
{
    for (SItem& entry : mItems)
        RemoveEntry(entry);
    mItems.clear();
}

// Starts at the bottom of the item before `first` and stacks from there. With heights 20, 50, 40
// and `first` = 1, the tops become 20 and 70 and the list ends at 110.
void SCList::ReorganizeToFit(int first)
{
    if (mReorganizing || first < 0)
        return;
    // Moving an item calls childBoundsChanged on this list, which returns while the flag is set.
    // Both exits below must clear it, or later child resizes would be ignored.
    mReorganizing = true;
    int y = 0;
    if (first > 0)
    {
        const size_t previous = size_t(first - 1);
        if (previous >= mItems.size() || mItems[previous].mComponent == nullptr)
        {
            VLOG_ERROR(kGui, "SCList: ReorganizeToFit called with invalid index ", first, " (size = ", mItems.size(), ")");
            mReorganizing = false;
            return;
        }
        y = mItems[previous].mComponent->getBottom();
    }
    for (size_t i = size_t(first); i < mItems.size(); ++i)
    {
        SmartComponent* item = mItems[i].mComponent;
        if (item == nullptr)
            continue;
        if (item->getY() != y)
            item->setTopLeftPosition(item->getX(), y);
        y += item->getHeight();
    }
    setSize(getWidth(), y);
    mReorganizing = false;
}

void SCList::childBoundsChanged(juce::Component* child)
{
    RunLoggingExceptions(kGui, "SCList childBoundsChanged", [&] {
        auto* smart = dynamic_cast<SmartComponent*>(child);
        if (smart == nullptr || !mFitOnChildResize || mReorganizing)
            return;
        for (size_t i = 0; i < mItems.size(); ++i)
            if (mItems[i].mComponent == smart)
            {
                ReorganizeToFit(int(i));
                return;
            }
    });
}

void SCList::onSmartComponentClicked(SmartComponent* source, juce::MouseEvent const&)
{
    RunLoggingExceptions(kGui, "SCList click", [&] {
        const std::string name = GetNameString();
        for (size_t i = 0; i < mItems.size(); ++i)
        {
            SmartComponent* item = mItems[i].mComponent;
            // The clean child is tested first, so a click on it does not also make its item
            // current.
            if (item != nullptr && source == GetClean(item))
                mCleanItem(name, int(i));
            else if (source == item)
            {
                // The signal goes out before mActiveIndex changes, so a listener has to use the
                // index it is given.
                mLastActive(name, int(i));
                mActiveIndex = int(i);
            }
        }
    });
}

void SCList::SetKeyDownQuery(KeyDownQuery query) { KeyQuery() = std::move(query); }

bool SCList::IsKeyDown(int keyCode) const
{
    if (KeyQuery())
        return KeyQuery()(keyCode);
    return juce::KeyPress::isKeyCurrentlyDown(keyCode);
}

// JUCE does not say which key changed, so Navigate asks for the state of the keys it knows.
bool SCList::keyStateChanged(bool)
{
    RunLoggingExceptions(kGui, "SCList keyStateChanged", [&] { Navigate(); });
    return true;
}

void SCList::Navigate()
{
    const int count = int(mItems.size());
    // A page is a tenth of the list, rounded up: 25 items give 3, and 4 items give 1.
    const int page = int(std::ceil(float(count) / 10.f));
    const std::string name = GetNameString();
    const int index = mActiveIndex;
    // The first held key in this order wins. Moves stop at the ends, and the signal is sent even
    // if the index stays the same. From the initial -1, either arrow leads to item 0 of a filled
    // list.
    if (IsKeyDown(juce::KeyPress::upKey))
    {
        VLOG_NOTICE(kGui, "Upkey pressed on SCList ", name, ", current idx = ", index);
        mActiveIndex = std::max(index - 1, 0);
    }
    else if (IsKeyDown(juce::KeyPress::downKey))
    {
        VLOG_NOTICE(kGui, "Downkey pressed on SCList ", name, ", current idx = ", index);
        mActiveIndex = std::min(index + 1, count - 1);
    }
    else if (IsKeyDown(juce::KeyPress::pageUpKey))
    {
        VLOG_NOTICE(kGui, "pageUpKey pressed on SCList ", name, ", current idx = ", index);
        mActiveIndex = std::max(index - page, 0);
    }
    else if (IsKeyDown(juce::KeyPress::pageDownKey))
    {
        VLOG_NOTICE(kGui, "pageDownKey pressed on SCList ", name, ", current idx = ", index);
        mActiveIndex = std::min(index + page, count - 1);
    }
    else
        return;
    mLastActive(name, mActiveIndex);
}
}  // namespace Velmara::JuceVelmaraLib::DeclarativeUI
