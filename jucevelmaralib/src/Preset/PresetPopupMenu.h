#pragma once
// The bank, type and preset menus of the preset library, and the selection that previous and
// next walk. Never reads files or calls the preset manager: its owner hands it the preset ids
// and the current preset, shows a menu and acts on the result. Message thread only.

#include "PresetData.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <boost/bimap.hpp>
#include <boost/bimap/set_of.hpp>
#include <boost/bimap/unordered_set_of.hpp>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace Velmara::JuceVelmaraLib
{
// Key of one menu item. A factory and a user preset of one bank and name have keys of their
// own, so each section of the menu reaches its own copy.
struct SPresetIdInPopup
{
    std::string mBank;
    std::string mName;
    bool mAllBanks = false;
    bool mAllTypes = false;
    bool mIsFactory = false;
};

// By mAllBanks, mAllTypes (false first), mBank, mName (byte-wise), then the side.
bool operator<(const SPresetIdInPopup& a, const SPresetIdInPopup& b);
bool operator==(const SPresetIdInPopup& a, const SPresetIdInPopup& b);
std::size_t hash_value(const SPresetIdInPopup& key);

// Negative menu results: deletion requests.
enum PresetDeleteCode : int
{
    DeleteCurrentBank = -1,
    DeleteAllUserBanks = -2,
    DeleteTypeInCurrentBank = -3,
    DeleteTypeInAllUserBanks = -4,
    DeleteCurrentPreset = -5
};

class PresetPopupMenu
{
public:
    static const char* const kAllBanks;  // "ALL BANKS"
    static const char* const kAllTypes;  // "ALL TYPES"

    // Shows a built menu and gives the chosen item id, a negative code or 0 when dismissed.
    using Runner = std::function<int(juce::PopupMenu&)>;

    explicit PresetPopupMenu(bool enableDelete);
    virtual ~PresetPopupMenu() = default;

    void PresetManagerChanged(std::vector<PresetDataId> const& ids, PresetDataId const& current);
    // Resets the selection to the current preset and rebuilds the previous/next list.
    void PresetCurrentChanged(PresetDataId const& current);

    int ShowBank();
    int ShowType();
    int ShowPreset();

    // A position in mFilteredPresetIds; its end when the selection did not move (no wrap).
    std::vector<PresetDataId>::const_iterator GetNext();
    std::vector<PresetDataId>::const_iterator GetPrevious();
    std::vector<PresetDataId>::const_iterator End() const { return mFilteredPresetIds.cend(); }

    // The default runner shows the menu synchronously at the mouse.
    void SetRunner(Runner runner);

    void FillFilteredPresetList();
    void FillBankPresetIndexBimap();
    void CreateBankPopupMenu(juce::PopupMenu& menu);
    void CreateTypePopupMenu(bool const& factory, bool const& user, std::string const& bank, juce::PopupMenu& menu);
    void CreatePresetPopupMenu(bool const& factory, bool const& user, std::string const& bank,
                               std::string const& type, juce::PopupMenu& menu);
    int ShowPopupMenu(juce::PopupMenu& menu);
    std::pair<SPresetIdInPopup, bool> FromIndex(int id) const;
    // -1 and false when the key is absent.
    std::pair<int, bool> ToIndex(SPresetIdInPopup const& key) const;

    // Side, bank and type filters derived from the scope flags and the current preset.
    bool FilterFactory() const;
    bool FilterUser() const;
    std::string FilterBank() const;
    std::string FilterType() const;

    std::vector<PresetDataId> mPresetIds;
    PresetDataId mCurrentPreset;
    std::vector<PresetDataId> mFilteredPresetIds;
    std::string mSelectedBank;
    std::string mSelectedName;
    bool mSelectedIsFactory = false;
    bool mAllBanks = false;
    bool mAllTypes = false;
    const bool mEnableDelete;

    // Unique on both sides; keys hashed (a show fills four entries per library preset).
    using IndexBimap =
        boost::bimap<boost::bimaps::unordered_set_of<int>, boost::bimaps::unordered_set_of<SPresetIdInPopup>>;
    IndexBimap mBankPresetIndexBimap;

private:
    // Ids of `ids` that pass the filter, sorted by name.
    static std::vector<PresetDataId> SortedByName(std::vector<PresetDataId> ids);
    // The menu built over `list` (already the bank-filtered ids) for one type; empty type: all.
    void BuildPresetMenu(std::vector<PresetDataId> const& list, bool allBanks, bool allTypes, juce::PopupMenu& menu);
    void BuildTypeMenu(bool const& factory, bool const& user, std::string const& bank,
                       std::vector<PresetDataId> const& list, juce::PopupMenu& menu);
    std::vector<PresetDataId>::const_iterator FindSelection() const;
    void Select(PresetDataId const& id);

    Runner mRunner;
};
}  // namespace Velmara::JuceVelmaraLib
