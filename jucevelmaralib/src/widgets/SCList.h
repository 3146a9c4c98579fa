#pragma once
// The item list of the layout ("sclist"): a vertical list of item components with a current
// item picked by a click or by the arrow and page keys, announced by "SCList_LastActive"
// (list name, index); a click on an item's "<item>_Clean" child is announced by
// "SCList_CleanItem" (list name, index). Message thread only.

#include "DeclarativeUI/SmartComponent.h"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Velmara::JuceVelmaraLib::DeclarativeUI
{
class SCList : public SmartComponent, public ISmartComponentListener
{
public:
    struct SItem
    {
        bool mValid = false;
        SmartComponent* mComponent = nullptr;
        bool mOwned = false;  // added with Insert: deleted by the list
    };
    // Whether a key (a juce::KeyPress key code) is held down now.
    using KeyDownQuery = std::function<bool(int keyCode)>;

    static constexpr const char* sTagNode = "sclist";
    static constexpr const char* sTagAttribute_FitOnChildResize = "fit-on-child-resize";
    static constexpr const char* sSignal_LastActive = "SCList_LastActive";
    static constexpr const char* sSignal_CleanItem = "SCList_CleanItem";
    static constexpr const char* sItemInfix = "_Item_";
    static constexpr const char* sCleanSuffix = "_Clean";

    explicit SCList(std::string const& name);
    // Removes every item as DeleteAll does.
    ~SCList() override;

    // "fit-on-child-resize" from the element itself ("0" or "1"; CException otherwise).
    static std::unique_ptr<SCList> Create(XmlNode const& element, std::string const& name, SShared const& shared);

    // Collects the children "<name>_Item_1", "_2", ... up to the first one missing.
    void UpdateAfterChildrenLoading() override;
    // Appends an item that the list then owns, stacked under the last one at the list's width.
    void Insert(SmartComponent* item);
    // The flag and the visibility of every entry holding `item`.
    void SetValid(SmartComponent* item, bool valid);
    // Removes up to `count` entries from the back; with `resize` the list ends at the new last one.
    void DeleteBack(bool resize, size_t count);
    // Removes every entry; no resizing.
    void DeleteAll();
    // Restacks the items from position `first` into a gapless column.
    void ReorganizeToFit(int first);
    // The direct child "<item name>_Clean" of `item`, or null.
    static SmartComponent* GetClean(SmartComponent* item);

    bool keyStateChanged(bool isKeyDown) override;
    void childBoundsChanged(juce::Component* child) override;
    void onSmartComponentClicked(SmartComponent* source, juce::MouseEvent const& event) override;

    std::vector<SItem> const& GetItems() const { return mItems; }
    int GetActiveIndex() const { return mActiveIndex; }
    // Makes `index` (limited to 0 ... the item count) the current item; nothing is announced.
    void SetActiveIndex(int index) { mActiveIndex = std::max(0, std::min(index, int(mItems.size()))); }
    bool IsFitOnChildResize() const { return mFitOnChildResize; }
    void SetFitOnChildResize(bool on) { mFitOnChildResize = on; }

    // Replaces the held-key query (juce::KeyPress::isKeyCurrentlyDown when empty).
    static void SetKeyDownQuery(KeyDownQuery query);

private:
    bool IsKeyDown(int keyCode) const;
    void RemoveEntry(SItem& item);
    void Navigate();

    std::vector<SItem> mItems;
    int mActiveIndex = -1;
    bool mFitOnChildResize = false;
    bool mReorganizing = false;
    boost::signals2::signal<void(std::string const&, int)> mLastActive;
    boost::signals2::signal<void(std::string const&, int)> mCleanItem;
};
}  // namespace Velmara::JuceVelmaraLib::DeclarativeUI
