/*
 * Holds presets in one vector, mPresets, and answers lookups, filters and edits by scanning it
 * from the front. What counts as a match differs: bank and name for fetching and replacing, the
 * full id for Find by id, and the whole contents for deleting and for stepping to a neighbour.
 * Nothing here keeps entries unique, so a caller that needs a new name asks GetNewPresetName
 * before inserting, as DuplicatePreset does. Stepping follows the vector's current order, which
 * Sort changes.
 */
#include "PresetList.h"

#include "Log.h"
#include "Timing.h"

#include <boost/filesystem.hpp>

#include <algorithm>
#include <cctype>
#include <cstdint>

namespace fs = boost::filesystem;

namespace Velmara::JuceVelmaraLib
{
namespace
{
const char* const kCategory = "preset";

// An empty bank or type means no restriction. The two flags restrict only when exactly one is set;
// both false lets through the same presets as both true.
bool PassesFilter(bool factory, bool user, const std::string& bank, const std::string& type, const PresetDataId& id)
{
    if (!bank.empty() && bank != id.mBank)
        return false;
    if (!type.empty() && type != id.mType)
        return false;
    if (factory && !user)
        return id.mIsFactory;
    if (user && !factory)
        return !id.mIsFactory;
    return true;
}

// True when `text` starts as a decimal integer parse of a signed 32-bit number reads it:
// optional white space and sign, then at least one digit, the digits fitting the range.
bool StartsWithInt32(const std::string& text)
{
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    const std::size_t first = i;
    int64_t value = 0;
    // The negative range reaches one further: "-2147483648" is accepted and "2147483648" is not.
    const int64_t limit = negative ? int64_t(INT32_MAX) + 1 : INT32_MAX;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
    {
        // The limit is tested after each digit, so value never exceeds ten times the limit plus 9
        // and cannot overflow 64 bits.
        value = value * 10 + (text[i] - '0');
        if (value > limit)
            return false;
    }
    // At least one digit is needed; a lone sign or blank text fails. Text after the digits is
    // ignored, so "3x" passes.
    return i > first;
}

// The base of the name when it is free and can be a file name, else the first free of
// name_1, name_2, ... A name that no suffix can make a file name (a separator in it, a
// leading '.') gets its numbered form all the same, which the savers then refuse.
template <class Exists>
std::string FreeName(const std::string& name, Exists exists)
{
    // Tells whether numbering can produce a usable file name at all. Without this test a name such
    // as "a/b" would have every candidate refused and the loop below would never end.
    const bool suffixCanHelp = IsSafePresetPathPart(name + "_1");
    const auto refused = [&](const std::string& candidate) {
        return exists(candidate) || (suffixCanHelp && !IsSafePresetPathPart(candidate));
    };
    // The suffix is added to the full name, not to the base: "Pad_3" becomes "Pad" if that is
    // free, otherwise "Pad_3_1", then "Pad_3_2".
    std::string candidate = GetNameBase(name);
    // An empty candidate is never returned: "_5" has an empty base and becomes "_5_1".
    for (unsigned n = 1; candidate.empty() || refused(candidate); ++n)
        candidate = name + "_" + std::to_string(n);
    return candidate;
}
}  // namespace

// Cuts the last "_" and what follows when a number starts there: "Pad_12" gives "Pad" and
// "Pad_1_2" gives "Pad_1". "Pad_x" stays whole, and so does "12", which has no underscore.
std::string GetNameBase(std::string name)
{
    const auto underscore = name.rfind('_');
    const std::string tail = underscore == std::string::npos ? name : name.substr(underscore + 1);
    if (!StartsWithInt32(tail))
        return name;
    if (underscore == std::string::npos)
        return name;
    name.resize(underscore);
    return name;
}

// Type and factory flag are ignored, so the first preset in list order wins if a user and a
// factory preset share bank and name. On a miss, out keeps its old contents.
bool PresetList::FindPresetInBank(const std::string& bank, const std::string& name, PresetData& out) const
{
    for (const auto& preset : mPresets)
        if (preset.mId.mBank == bank && preset.mId.mName == name)
        {
            out = preset;
            return true;
        }
    return false;
}

// Unlike FindPresetInBank, a miss resets out to a default id, so no earlier value survives.
bool PresetList::FindPresetIdInBank(const std::string& bank, const std::string& name, PresetDataId& out) const
{
    for (const auto& preset : mPresets)
        if (preset.mId.mBank == bank && preset.mId.mName == name)
        {
            out = preset.mId;
            return true;
        }
    out = PresetDataId();
    return false;
}

// Looks across all banks, which makes the names from GetNewPresetName unique in the whole list and
// not just in one bank.
bool PresetList::Find(const std::string& name) const
{
    return std::any_of(mPresets.begin(), mPresets.end(), [&](const PresetData& p) { return p.mId.mName == name; });
}

bool PresetList::Find(const PresetData& preset) const
{
    return Find(preset.mId);
}

bool PresetList::Find(const PresetDataId& id) const
{
    return std::any_of(mPresets.begin(), mPresets.end(), [&](const PresetData& p) { return p.mId == id; });
}

bool PresetList::FindBank(const std::string& bank) const
{
    return std::any_of(mPresets.begin(), mPresets.end(), [&](const PresetData& p) { return p.mId.mBank == bank; });
}

// The factory flag and type of the given id are not consulted, so a factory id can be used to ask
// whether a user preset has the same bank and name.
bool PresetList::FindInUser(const PresetDataId& id) const
{
    return std::any_of(mPresets.begin(), mPresets.end(), [&](const PresetData& p) {
        return !p.mId.mIsFactory && p.mId.mBank == id.mBank && p.mId.mName == id.mName;
    });
}

bool PresetList::FindInFactory(const PresetDataId& id) const
{
    return std::any_of(mPresets.begin(), mPresets.end(), [&](const PresetData& p) {
        return p.mId.mIsFactory && p.mId.mBank == id.mBank && p.mId.mName == id.mName;
    });
}

std::vector<PresetDataId> PresetList::GetListIds() const
{
    std::vector<PresetDataId> ids;
    ids.reserve(mPresets.size());
    for (const auto& preset : mPresets)
        ids.push_back(preset.mId);
    return ids;
}

// Matches children by name only, whatever their bank. A preset that holds the single twice is
// listed once, because the line is added only when the set insertion succeeds. Lines are appended
// to text, so earlier contents remain.
std::set<PresetDataId> PresetList::GetMultiContainingASingle(const std::string& name, std::string& text) const
{
    std::set<PresetDataId> result;
    for (const auto& preset : mPresets)
        for (const auto& child : preset.mChildren)
            if (child.mName == name && result.insert(preset.mId).second)
                text += preset.mId.mName + " on bank " + preset.mId.mBank + "\n";
    return result;
}

// Finds the position by whole contents, so an edited preset that no longer equals its stored copy
// has no neighbour. There is no wrap-around: the last preset gives nullopt.
std::optional<PresetData> PresetList::GetNext(const PresetData& preset) const
{
    auto it = std::find(mPresets.begin(), mPresets.end(), preset);
    if (it == mPresets.end() || std::next(it) == mPresets.end())
        return std::nullopt;
    return *std::next(it);
}

std::optional<PresetData> PresetList::GetPrevious(const PresetData& preset) const
{
    auto it = std::find(mPresets.begin(), mPresets.end(), preset);
    if (it == mPresets.end() || it == mPresets.begin())
        return std::nullopt;
    return *std::prev(it);
}

std::vector<PresetData> PresetList::Filter(bool factory, bool user, const std::string& bank, const std::string& type,
                                           const std::vector<PresetData>& presets)
{
    CTiming timing("Filtering presets...", true);
    std::vector<PresetData> result;
    for (const auto& preset : presets)
        if (PassesFilter(factory, user, bank, type, preset.mId))
            result.push_back(preset);
    return result;
}

std::vector<PresetDataId> PresetList::FilterId(bool factory, bool user, const std::string& bank,
                                               const std::string& type, const std::vector<PresetDataId>& ids)
{
    std::vector<PresetDataId> result;
    for (const auto& id : ids)
        if (PassesFilter(factory, user, bank, type, id))
            result.push_back(id);
    return result;
}

// kModeAll is no stored mode but switches the comparison off, so every id is returned.
std::vector<PresetDataId> PresetList::FilterMode(PresetData::Mode mode) const
{
    std::vector<PresetDataId> result;
    for (const auto& preset : mPresets)
        if (mode == PresetData::kModeAll || preset.mMode == mode)
            result.push_back(preset.mId);
    return result;
}

void PresetList::Insert(const PresetData& preset)
{
    mPresets.push_back(preset);
}

// Overwrites the first preset with the same bank and name, including its type and factory flag. If
// there is none, the list is unchanged and the caller has to insert.
bool PresetList::Replace(const PresetData& preset)
{
    for (auto& stored : mPresets)
        if (stored.mId.mBank == preset.mId.mBank && stored.mId.mName == preset.mId.mName)
        {
            stored = preset;
            return true;
        }
    return false;
}

void PresetList::Delete(const PresetData& preset)
{
    // The argument may be an element of the list itself.
    const PresetData target = preset;
    // Removes every preset equal in all fields, not just the first. One whose stored values differ
    // from the argument stays, even with the same id.
    mPresets.erase(std::remove(mPresets.begin(), mPresets.end(), target), mPresets.end());
}

void PresetList::Clear()
{
    mPresets.clear();
}

// The copy keeps bank, type and factory flag and differs only in name. A default id is returned
// when the source is not found.
PresetDataId PresetList::DuplicatePreset(const PresetDataId& id)
{
    const std::string newName = GetNewPresetName(id.mName);
    PresetData copy;
    if (!FindPresetInBank(id.mBank, id.mName, copy))
        return PresetDataId();
    copy.mId.mName = newName;
    mPresets.push_back(copy);
    return copy.mId;
}

void PresetList::Sort(bool byName)
{
    // Sorts positions, then moves each preset once: the values never move during the sort.
    std::vector<uint32_t> order(mPresets.size());
    // Each index enters once, so each preset is later moved exactly once.
    for (uint32_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // std::sort does not keep the order of equal elements, so presets sharing a name in different
    // banks may come out either way round. Sorting by id separates them.
    if (byName)
        std::sort(order.begin(), order.end(),
                  [this](uint32_t a, uint32_t b) { return mPresets[a].mId.mName < mPresets[b].mId.mName; });
    else
        std::sort(order.begin(), order.end(), [this](uint32_t a, uint32_t b) { return mPresets[a].mId < mPresets[b].mId; });
    std::vector<PresetData> sorted;
    sorted.reserve(mPresets.size());
    // With ids C, A, B the order becomes 1, 2, 0, and the presets are taken from those places. The
    // emptied elements stay in mPresets until the assignment below replaces them.
    for (uint32_t i : order)
        sorted.push_back(std::move(mPresets[i]));
    mPresets = std::move(sorted);
    Print();
}

std::string PresetList::GetNewPresetName(std::string name) const
{
    return FreeName(name, [this](const std::string& candidate) { return Find(candidate); });
}

// Names in reserved count as taken although no preset has them yet, so several names can be chosen
// before anything is inserted. With "Pad" reserved, "Pad" becomes "Pad_1".
std::string PresetList::GetNewPresetName(std::string name, const std::set<std::string>& reserved) const
{
    return FreeName(name, [&](const std::string& candidate) { return reserved.count(candidate) != 0 || Find(candidate); });
}

// Checked against bank names only; a preset with the same name does not matter.
std::string PresetList::GetNewBankName(std::string bank) const
{
    return FreeName(bank, [this](const std::string& candidate) { return FindBank(candidate); });
}

void PresetList::Print() const
{
    CLog* log = CSingleton<CLog>::getInstance();
    // Tested first so that no id text is built for a long list when the level is not recorded.
    if (!log->IsRecorded(kCategory, ELogLevel::kInfo))
        return;
    for (const auto& preset : mPresets)
        log->buildLog(kCategory, ELogLevel::kInfo, preset.mId.ToString());
}

// The extension is compared with its dot, as in ".txt", and with exact case; an empty one accepts
// all regular files. If iterating throws, the files found so far are still returned.
std::vector<fs::path> PresetList::ListFiles(const std::string& folder, const std::string& extension)
{
    std::vector<fs::path> files;
    boost::system::error_code ec;
    if (!fs::is_directory(folder, ec))
        return files;
    try
    {
        for (fs::directory_iterator it(folder), end; it != end; ++it)
        {
            if (!fs::is_regular_file(it->status()))
                continue;
            if (extension.empty() || it->path().extension().string() == extension)
                files.push_back(it->path());
        }
    }
    catch (const std::exception&)
    {
        VLOG_ERROR("gui", "an error occured while trying to iter through the path: ", folder);
    }
    return files;
}

// Order counts: the same presets in another order compare unequal.
bool operator==(const PresetList& a, const PresetList& b)
{
    return a.mPresets == b.mPresets;
}
}  // namespace Velmara::JuceVelmaraLib
