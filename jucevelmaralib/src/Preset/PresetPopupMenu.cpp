/*
 * Builds the nested bank, type and preset menus and turns the user's choice back into a preset. A
 * two-way map gives menu ids to keys made of the preset and the scope it was picked in, so it has
 * to be filled before a menu is built; the Show methods do this. A choice updates the selection
 * and the two "all" flags. These flags, with the current preset, define the filtered list that
 * GetNext and GetPrevious walk, and that list is rebuilt when PresetCurrentChanged is called.
 */
#include "PresetPopupMenu.h"

#include "Log.h"
#include "PresetFolder.h"
#include "PresetList.h"
#include "Timing.h"

#include <algorithm>
#include <map>
#include <boost/container_hash/hash.hpp>

#include <functional>

namespace Velmara::JuceVelmaraLib
{
const char* const PresetPopupMenu::kAllBanks = "ALL BANKS";
const char* const PresetPopupMenu::kAllTypes = "ALL TYPES";

// Orders by scope first, then bank, name and side. Where a flag differs, the key without it comes
// first, which is why b's flag can be returned directly.
bool operator<(const SPresetIdInPopup& a, const SPresetIdInPopup& b)
{
    if (a.mAllBanks != b.mAllBanks)
        return b.mAllBanks;
    if (a.mAllTypes != b.mAllTypes)
        return b.mAllTypes;
    if (const int bank = a.mBank.compare(b.mBank); bank != 0)
        return bank < 0;
    if (const int name = a.mName.compare(b.mName); name != 0)
        return name < 0;
    return a.mIsFactory < b.mIsFactory;
}

bool operator==(const SPresetIdInPopup& a, const SPresetIdInPopup& b)
{
    return a.mAllBanks == b.mAllBanks && a.mAllTypes == b.mAllTypes && a.mIsFactory == b.mIsFactory &&
           a.mBank == b.mBank && a.mName == b.mName;
}

// Uses the same five fields as operator==, as a hashed map requires: equal keys must give equal
// hashes. The flags are packed into one number, so all banks plus factory gives 1 + 4 = 5. A field
// added to the comparison but not here would just cause more collisions; the reverse would break
// lookups.
std::size_t hash_value(const SPresetIdInPopup& key)
{
    std::size_t seed = std::hash<std::string>()(key.mBank);
    boost::hash_combine(seed, std::hash<std::string>()(key.mName));
    boost::hash_combine(seed, (key.mAllBanks ? 1u : 0u) | (key.mAllTypes ? 2u : 0u) | (key.mIsFactory ? 4u : 0u));
    return seed;
}

namespace
{
// The type is not compared; bank, name and side identify a preset.
bool IsTicked(const PresetDataId& p, const PresetDataId& current)
{
    return p.mName == current.mName && p.mBank == current.mBank && p.mIsFactory == current.mIsFactory;
}
}  // namespace

PresetPopupMenu::PresetPopupMenu(bool enableDelete)
    : mEnableDelete(enableDelete), mRunner([](juce::PopupMenu& menu) { return menu.show(); })
{
}

// An empty runner is accepted: ShowPopupMenu then acts as if the menu had been dismissed.
void PresetPopupMenu::SetRunner(Runner runner)
{
    mRunner = std::move(runner);
}

// The ids are stored first, because the call that follows filters them.
void PresetPopupMenu::PresetManagerChanged(std::vector<PresetDataId> const& ids, PresetDataId const& current)
{
    mPresetIds = ids;
    PresetCurrentChanged(current);
}

// The current preset has to be set before the list is filled, since the filters read its bank,
// type and side. The selection is put back on it too, so stepping starts from there.
void PresetPopupMenu::PresetCurrentChanged(PresetDataId const& current)
{
    mCurrentPreset = current;
    Select(current);
    FillFilteredPresetList();
}

void PresetPopupMenu::Select(PresetDataId const& id)
{
    mSelectedBank = id.mBank;
    mSelectedName = id.mName;
    mSelectedIsFactory = id.mIsFactory;
}

// With all banks on, both this and FilterUser are true; otherwise exactly one of them is,
// following the side of the current preset.
bool PresetPopupMenu::FilterFactory() const
{
    return mAllBanks || mCurrentPreset.mIsFactory;
}

bool PresetPopupMenu::FilterUser() const
{
    return mAllBanks || !mCurrentPreset.mIsFactory;
}

// An empty string means no restriction, here and in FilterType. A current preset whose own bank is
// empty therefore has the same effect as choosing all banks.
std::string PresetPopupMenu::FilterBank() const
{
    return mAllBanks ? std::string() : mCurrentPreset.mBank;
}

std::string PresetPopupMenu::FilterType() const
{
    return mAllTypes ? std::string() : mCurrentPreset.mType;
}

// Takes the list by value, so the caller's order is untouched. The comparison is byte-wise, which
// puts "Zed" before "alpha", and the stable sort keeps library order among equal names.
std::vector<PresetDataId> PresetPopupMenu::SortedByName(std::vector<PresetDataId> ids)
{
    std::stable_sort(ids.begin(), ids.end(),
                     [](const PresetDataId& a, const PresetDataId& b) { return a.mName < b.mName; });
    return ids;
}

void PresetPopupMenu::FillFilteredPresetList()
{
    mFilteredPresetIds =
        SortedByName(PresetList::FilterId(FilterFactory(), FilterUser(), FilterBank(), FilterType(), mPresetIds));
}

// Each preset takes four consecutive ids, one per combination of the two scope flags: the first
// preset has 1 to 4, the second 5 to 8. Its third id stands for one bank with all types, so the
// third preset has 11 there. Counting starts at 1 because a menu returns 0 when dismissed.
void PresetPopupMenu::FillBankPresetIndexBimap()
{
    mBankPresetIndexBimap.clear();
    mBankPresetIndexBimap.left.rehash(4 * mPresetIds.size());
    mBankPresetIndexBimap.right.rehash(4 * mPresetIds.size());
    int id = 1;
    for (const auto& p : mPresetIds)
    {
        // Pairs whose id or key is already present are refused by the map.
        mBankPresetIndexBimap.insert({id++, {p.mBank, p.mName, true, true, p.mIsFactory}});
        mBankPresetIndexBimap.insert({id++, {p.mBank, p.mName, true, false, p.mIsFactory}});
        mBankPresetIndexBimap.insert({id++, {p.mBank, p.mName, false, true, p.mIsFactory}});
        mBankPresetIndexBimap.insert({id++, {p.mBank, p.mName, false, false, p.mIsFactory}});
    }
}

std::pair<SPresetIdInPopup, bool> PresetPopupMenu::FromIndex(int id) const
{
    const auto found = mBankPresetIndexBimap.left.find(id);
    if (found == mBankPresetIndexBimap.left.end())
    {
        VLOG_ERROR("gui", "could not retrieve preset and bank names from index in map");
        return {SPresetIdInPopup(), false};
    }
    return {found->second, true};
}

std::pair<int, bool> PresetPopupMenu::ToIndex(SPresetIdInPopup const& key) const
{
    const auto found = mBankPresetIndexBimap.right.find(key);
    if (found == mBankPresetIndexBimap.right.end())
    {
        VLOG_ERROR("gui", "could not retrieve index from preset and bank names in map");
        return {-1, false};
    }
    return {found->second, true};
}

// The scope flags become part of each item's key, so the same preset has a different id under "ALL
// BANKS" than under its own bank, and the choice tells which path the user took. Presets that are
// not in the index map are left out.
void PresetPopupMenu::BuildPresetMenu(std::vector<PresetDataId> const& list, bool allBanks, bool allTypes,
                                      juce::PopupMenu& menu)
{
    menu.clear();
    for (const auto& p : list)
    {
        const auto index = ToIndex({p.mBank, p.mName, allBanks, allTypes, p.mIsFactory});
        if (!index.second)
            continue;
        menu.addItem(index.first, juce::String(juce::CharPointer_UTF8(p.mName.c_str())), true,
                     IsTicked(p, mCurrentPreset));
    }
    // Tested before the delete item is added: an empty list must stay without active items,
    // because the callers drop such submenus.
    if (mEnableDelete && menu.containsAnyActiveItems() && !mCurrentPreset.mName.empty() && !mCurrentPreset.mIsFactory)
    {
        menu.addSeparator();
        menu.addItem(DeleteCurrentPreset,
                     "Delete Preset " + juce::String(juce::CharPointer_UTF8(mCurrentPreset.mName.c_str())));
    }
}

// The scope flags follow from the filters: an empty bank or type means the menu spans all of them.
void PresetPopupMenu::CreatePresetPopupMenu(bool const& factory, bool const& user, std::string const& bank,
                                            std::string const& type, juce::PopupMenu& menu)
{
    BuildPresetMenu(SortedByName(PresetList::FilterId(factory, user, bank, type, mPresetIds)), bank.empty(),
                    type.empty(), menu);
}

void PresetPopupMenu::BuildTypeMenu(bool const& factory, bool const& user, std::string const& bank,
                                    std::vector<PresetDataId> const& list, juce::PopupMenu& menu)
{
    // `list` is already filtered by side and bank; each type's menu filters it further.
    juce::PopupMenu built;
    // Says which set of ids the items use, and has to agree with the filter that produced the
    // list.
    const bool allBanks = bank.empty();
    {
        juce::PopupMenu all;
        BuildPresetMenu(SortedByName(list), allBanks, true, all);
        if (all.containsAnyActiveItems())
            built.addSubMenu(kAllTypes, std::move(all), true, nullptr, mAllTypes);
    }
    built.addSeparator();
    for (const auto& type : GetTypesFromList(list, false))
    {
        juce::PopupMenu sub;
        BuildPresetMenu(SortedByName(PresetList::FilterId(factory, user, bank, type, list)), allBanks, false, sub);
        if (!sub.containsAnyActiveItems())
            continue;
        built.addSubMenu(juce::String(juce::CharPointer_UTF8(type.c_str())), std::move(sub), true, nullptr,
                         !mAllTypes && type == mCurrentPreset.mType);
    }
    // The delete items are added last and only to a menu that already has content, so a bank
    // without presets still counts as empty for CreateBankPopupMenu. Deleting in the current bank
    // is offered just for a user preset.
    if (mEnableDelete && built.containsAnyActiveItems() && !mCurrentPreset.mType.empty())
    {
        const juce::String type(juce::CharPointer_UTF8(mCurrentPreset.mType.c_str()));
        built.addSeparator();
        built.addItem(DeleteTypeInAllUserBanks, "Delete in all users banks : Type " + type);
        if (!mCurrentPreset.mIsFactory)
            built.addItem(DeleteTypeInCurrentBank, "Delete in current bank : Type " + type);
    }
    menu = std::move(built);
}

void PresetPopupMenu::CreateTypePopupMenu(bool const& factory, bool const& user, std::string const& bank,
                                          juce::PopupMenu& menu)
{
    BuildTypeMenu(factory, user, bank, PresetList::FilterId(factory, user, bank, "", mPresetIds), menu);
}

// Puts an "ALL BANKS" entry first, then the factory banks and the user banks under their own
// headers. Banks whose menu has no active item are skipped.
void PresetPopupMenu::CreateBankPopupMenu(juce::PopupMenu& menu)
{
    CTiming timing("Popup Menu : Bank", true);
    // One pass splits the library by side and bank (library order kept), the same lists that
    // filtering the whole library per side and bank gives.
    std::map<std::string, std::vector<PresetDataId>> bySide[2];
    for (const auto& p : mPresetIds)
        bySide[p.mIsFactory ? 0 : 1][p.mBank].push_back(p);
    juce::PopupMenu built;
    {
        juce::PopupMenu all;
        CreateTypePopupMenu(true, true, "", all);
        if (all.containsAnyActiveItems())
            built.addSubMenu(kAllBanks, std::move(all), true, nullptr, mAllBanks);
    }
    for (const bool factorySide : {true, false})
    {
        built.addSeparator();
        built.addSectionHeader(factorySide ? kPresetFactoryFolder : kPresetUserFolder);
        // Bank names in byte-wise order; an empty bank matches every bank in a filter, so its
        // presets are the side's whole list.
        for (const auto& [bank, list] : bySide[factorySide ? 0 : 1])
        {
            juce::PopupMenu sub;
            // The split list holds just the presets whose bank is empty, so this case filters the
            // library again to get the whole side.
            if (bank.empty())
                CreateTypePopupMenu(factorySide, !factorySide, bank, sub);
            else
                BuildTypeMenu(factorySide, !factorySide, bank, list, sub);
            if (!sub.containsAnyActiveItems())
                continue;
            built.addSubMenu(juce::String(juce::CharPointer_UTF8(bank.c_str())), std::move(sub), true, nullptr,
                             !mAllBanks && bank == mCurrentPreset.mBank);
        }
    }
    if (mEnableDelete)
    {
        built.addSeparator();
        built.addItem(DeleteAllUserBanks, "Delete All Users Banks");
        if (!mCurrentPreset.mBank.empty() && !mCurrentPreset.mIsFactory)
            built.addItem(DeleteCurrentBank,
                          "Delete Bank " + juce::String(juce::CharPointer_UTF8(mCurrentPreset.mBank.c_str())));
    }
    menu = std::move(built);
}

int PresetPopupMenu::ShowBank()
{
    // Refilled on each showing, as in ShowType and ShowPreset, so the ids match the present
    // library. Without it, ToIndex would miss new presets and their items would be absent.
    FillBankPresetIndexBimap();
    juce::PopupMenu menu;
    CreateBankPopupMenu(menu);
    return ShowPopupMenu(menu);
}

int PresetPopupMenu::ShowType()
{
    FillBankPresetIndexBimap();
    juce::PopupMenu menu;
    // Only the type is left open here; bank and side stay as the last choice and the current
    // preset set them.
    CreateTypePopupMenu(FilterFactory(), FilterUser(), FilterBank(), menu);
    return ShowPopupMenu(menu);
}

int PresetPopupMenu::ShowPreset()
{
    FillBankPresetIndexBimap();
    juce::PopupMenu menu;
    CreatePresetPopupMenu(FilterFactory(), FilterUser(), FilterBank(), FilterType(), menu);
    return ShowPopupMenu(menu);
}

// Shows the menu and stores a preset choice as selection and scope. Results of 0 or less go
// straight back to the caller with nothing changed, and an id missing from the map is reported as
// 0. The current preset and the filtered list stay as they are until PresetCurrentChanged is
// called, so stepping follows the new scope only after that.
int PresetPopupMenu::ShowPopupMenu(juce::PopupMenu& menu)
{
    const int result = mRunner ? mRunner(menu) : 0;
    if (result <= 0)
        return result;
    const auto key = FromIndex(result);
    if (!key.second)
    {
        VLOG_ERROR("gui", "could not find the preset from index ", result);
        return 0;
    }
    const SPresetIdInPopup& k = key.first;
    VLOG_NOTICE("gui", "presetselected on popupmenu : Name [ ", k.mName, " ] - Bank [ ", k.mBank, " ] - All Banks [ ",
                k.mAllBanks, " ] - All Types [", k.mAllTypes, "] res =", result);
    mSelectedBank = k.mBank;
    mSelectedName = k.mName;
    mSelectedIsFactory = k.mIsFactory;
    mAllBanks = k.mAllBanks;
    mAllTypes = k.mAllTypes;
    return result;
}

// Gives the end of the list when the selection is filtered out, for example when its type differs
// from the one being filtered.
std::vector<PresetDataId>::const_iterator PresetPopupMenu::FindSelection() const
{
    return std::find_if(mFilteredPresetIds.cbegin(), mFilteredPresetIds.cend(), [this](const PresetDataId& p) {
        return p.mBank == mSelectedBank && p.mName == mSelectedName && p.mIsFactory == mSelectedIsFactory;
    });
}

// Steps without wrapping: on the last entry, or with no match, it returns the end and leaves the
// selection alone. Otherwise the selection moves but mCurrentPreset does not, so repeated calls
// walk on through the same list. The iterator is valid until the list is refilled.
std::vector<PresetDataId>::const_iterator PresetPopupMenu::GetNext()
{
    const auto found = FindSelection();
    if (found == mFilteredPresetIds.cend() || std::next(found) == mFilteredPresetIds.cend())
        return mFilteredPresetIds.cend();
    const auto next = std::next(found);
    Select(*next);
    return next;
}

std::vector<PresetDataId>::const_iterator PresetPopupMenu::GetPrevious()
{
    const auto found = FindSelection();
    // The first entry is tested as well, because stepping back from the beginning of a vector is
    // undefined. An empty list is caught by the first test.
    if (found == mFilteredPresetIds.cend() || found == mFilteredPresetIds.cbegin())
        return mFilteredPresetIds.cend();
    const auto previous = std::prev(found);
    Select(*previous);
    return previous;
}
}  // namespace Velmara::JuceVelmaraLib
