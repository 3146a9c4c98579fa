/*
 * Keeps a list of named MIDI configurations and the name of the current one, and stores both in an
 * XML file. Lookups go through a linear search by name, and the current configuration is held as a
 * name and resolved on each request, so it may name nothing. Saving writes the current name and
 * the assignments in use; loading builds each configuration completely, puts it into the list and
 * sets the current name last. Both file operations run inside GuardedCall, so an exception becomes
 * a log entry and the answer false.
 */
#include "IMidiAssignmentManager.h"

#include "Exception.h"
#include "Log.h"
#include "GuardedCall.h"
#include "WrapperLog.h"
#include "XmlTools.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>

namespace Velmara
{
namespace WrapperLib
{
namespace
{
// Shared by saving and loading: changing one of these makes files written earlier unreadable.
char const* const kNodeDefault = "defaultmidiconfig";
char const* const kNodeConfig = "midiconfig";
char const* const kNodeAssignment = "assignment";

// Attribute texts are read without the process locale, past leading blanks and a '+'; false
// when the attribute is missing or its text is no number (`value` then stays as it was).
template <typename Number>
bool ParseNumberAttribute(XmlNode const* node, char const* name, Number& value)
{
    XmlAttribute const* attribute = node->first_attribute(name);
    if (!attribute)
        return false;
    char const* text = attribute->value();
    char const* end = text + attribute->value_size();
    while (text < end && *text == ' ')
        ++text;
    if (text < end && *text == '+')
        ++text;
    // from_chars accepts neither blanks nor '+' at the start, hence the skipping above. Text after
    // the number is ignored, so "64abc" reads as 64.
    return std::from_chars(text, end, value).ec == std::errc();
}

// `missing` is answered for an unreadable text as well as for an absent attribute.
int ReadIntAttribute(XmlNode const* node, char const* name, int missing)
{
    int value = 0;
    return ParseNumberAttribute(node, name, value) ? value : missing;
}

// from_chars also accepts "inf" and "nan". These answer false here but have already overwritten
// `value`, so a caller must set its default again after false.
bool ReadDoubleAttribute(XmlNode const* node, char const* name, double& value)
{
    return ParseNumberAttribute(node, name, value) && std::isfinite(value);
}

// to_chars writes a decimal point whatever the locale, matching what from_chars reads back. The 64
// characters suit the small ratios passed here, not the largest doubles.
std::string FixedSix(double value)
{
    char text[64];
    auto const result = std::to_chars(text, text + sizeof(text), value, std::chars_format::fixed, 6);
    return std::string(text, result.ptr);
}
}  // namespace

// Answers the first match, or -1, which the callers test before they index the list.
int IMidiAssignmentManager::GetMidiConfigIndexWithName(std::string const& name) const
{
    for (size_t i = 0; i < mConfigs.size(); ++i)
        if (mConfigs[i].NameIs(name))
            return static_cast<int>(i);
    return -1;
}

bool IMidiAssignmentManager::IsMidiConfigExistWithName(std::string const& name) const
{
    return GetMidiConfigIndexWithName(name) != -1;
}

// An unknown name gives the shared empty configuration instead of an error. The reference may
// point into the list, so it should not be kept across a call that adds or deletes configurations.
MidiAssignmentConfig const& IMidiAssignmentManager::GetMidiConfigWithName(std::string const& name) const
{
    int const index = GetMidiConfigIndexWithName(name);
    return index < 0 ? mEmptyConfig : mConfigs[index];
}

std::vector<std::string> IMidiAssignmentManager::GetMidiConfigNameList() const
{
    std::vector<std::string> names;
    names.reserve(mConfigs.size());
    for (MidiAssignmentConfig const& config : mConfigs)
        names.push_back(config.GetName());
    return names;
}

size_t IMidiAssignmentManager::GetMidiConfigNb() const
{
    return mConfigs.size();
}

MidiAssignmentConfig const& IMidiAssignmentManager::GetCurrentMidiConfig() const
{
    return GetMidiConfigWithName(mCurrentConfigName);
}

std::string IMidiAssignmentManager::GetCurrentMidiConfigName() const
{
    return mCurrentConfigName;
}

// A name that is not held clears the current name, so configurations must be in the list before
// one of them is made current.
void IMidiAssignmentManager::SetCurrentMidiConfigName(std::string const& name)
{
    mCurrentConfigName = IsMidiConfigExistWithName(name) ? name : std::string();
}

// `name` just selects the slot; the stored entry is found later by the name inside `config`, so
// the two must agree.
void IMidiAssignmentManager::UpdateOrCreateMidiConfigWithName(std::string const& name,
                                                              MidiAssignmentConfig const& config)
{
    int const index = GetMidiConfigIndexWithName(name);
    if (index < 0)
        mConfigs.push_back(config);
    else
        mConfigs[index] = config;
}

void IMidiAssignmentManager::DeleteMidiConfigWithName(std::string const& name)
{
    int const index = GetMidiConfigIndexWithName(name);
    if (index < 0)
        return;
    // Read before the erase, after which the index denotes the following entry. With A, B, C and B
    // current, deleting B leaves C at index 1, and C becomes current.
    bool const wasCurrent = mConfigs[index].NameIs(mCurrentConfigName);
    mConfigs.erase(mConfigs.begin() + index);
    // The last one deleted while current: the name stays and names no configuration.
    if (wasCurrent && static_cast<size_t>(index) < mConfigs.size())
        mCurrentConfigName = mConfigs[index].GetName();
}

bool IMidiAssignmentManager::SaveMIDIConfigs(std::string const& path, std::string const& filter)
{
    auto const body = [&]() -> bool {
        std::unique_ptr<XmlDocument> document(new XmlDocument);
        XmlNode* root = OpenXmlGetRootNodeBeforeWrite(document);
        if (!root)
        {
            VLOG_ERROR("midi", WRAPPER_LOCATION("SaveMIDIConfigs"), " Error on opening XML document.");
            return false;
        }
        // Written even when `filter` leaves that configuration out of the file; loading such a
        // file clears the current name if the configuration is not held.
        CreateXmlNode(*document, kNodeDefault, root, "name", mCurrentConfigName);
        for (MidiAssignmentConfig const& config : mConfigs)
        {
            if (!filter.empty() && !config.NameIs(filter))
                continue;
            XmlNode* configNode = CreateXmlNode(*document, kNodeConfig, root, "name", config.GetName());
            for (int channel = 0; channel < MidiAssignmentConfig::kNbChannels; ++channel)
                for (int cc = 0; cc < MidiAssignmentConfig::kNbControllersPerChannel; ++cc)
                {
                    // Entries lie channel by channel in one flat sequence, so the index is the
                    // channel times the controllers per channel, plus the controller.
                    MidiAssignment const& entry =
                        config.EntryAt(channel * MidiAssignmentConfig::kNbControllersPerChannel + cc);
                    if (!entry.mInUse || entry.mParamId == -1)
                        continue;
                    // The limits are held as 0 to 127 and written as 0 to 1: 64 becomes 0.503937,
                    // and loading gives 63.999999, rounded back to 64.
                    CreateXmlNode(*document, kNodeAssignment, configNode, "controller", std::to_string(cc),
                                  "channel", std::to_string(channel), "paramid", std::to_string(entry.mParamId),
                                  "min", FixedSix(entry.mMin / 127.0), "max", FixedSix(entry.mMax / 127.0),
                                  "isrelative", entry.mRelative == 1 ? "1" : "0");
                }
        }
        if (!SaveXmlInFileAndCloseAfterWrite(path, document))
        {
            VLOG_ERROR("midi", WRAPPER_LOCATION("SaveMIDIConfigs"), " Failed to save midi config pref on file ",
                       path);
            return false;
        }
        return true;
    };
    return GuardedCall(false, body, [&path](char const* what) {
        if (what)
            VLOG_ERROR("description", "[XML] Error on write midi config file ", path, " : ", what);
        else
            VLOG_ERROR("description", "[XML] Error on write midi config file ", path);
    });
}

bool IMidiAssignmentManager::LoadMIDIConfigs(std::string const& path)
{
    auto const body = [&]() -> bool {
        // The nodes reached from `root` belong to `document` and their texts may lie in `buffer`,
        // so both stay alive for the whole of the body.
        std::unique_ptr<XmlDocument> document;
        std::vector<char> buffer;
        XmlNode* root = nullptr;
        // Caught here so that an unreadable file gets the same log entry and answer as one without
        // a root node.
        try
        {
            root = ReadXmlGetRootNode(path, document, buffer);
        }
        catch (std::exception const&)
        {
            root = nullptr;
        }
        if (!root)
        {
            VLOG_ERROR("midi", WRAPPER_LOCATION("LoadMIDIConfigs"),
                       " Error on opening XML file : filename_plug_prefmidi = ", path);
            return false;
        }

        for (XmlNode const* configNode = root->first_node(kNodeConfig); configNode;
             configNode = configNode->next_sibling(kNodeConfig))
        {
            XmlAttribute const* nameAttribute = configNode->first_attribute("name");
            // The next line dereferences the attribute, so this check must not return when it is
            // missing. Configurations merged in earlier rounds stay in the list if the load ends
            // here.
            check_required_attribute(nameAttribute, __FILE__, __LINE__, "name");
            std::string const name(nameAttribute->value(), nameAttribute->value_size());
            // Starts empty, so a configuration in the file replaces a held one of the same name as
            // a whole; their assignments are not mixed.
            MidiAssignmentConfig config;
            config.SetName(name);
            for (XmlNode const* node = configNode->first_node(kNodeAssignment); node;
                 node = node->next_sibling(kNodeAssignment))
            {
                int const cc = ReadIntAttribute(node, "controller", -1);
                int const channel = ReadIntAttribute(node, "channel", -1);
                int const paramId = ReadIntAttribute(node, "paramid", -1);
                int const relative = ReadIntAttribute(node, "isrelative", 0);
                double min = 0.0;
                // Sets 0 again after a failed read and for negative numbers; `max` is likewise
                // held to at most 1, so "1.5" becomes 1.
                if (!ReadDoubleAttribute(node, "min", min) || !(min > 0.0))
                    min = 0.0;
                double max = 1.0;
                if (!ReadDoubleAttribute(node, "max", max) || !(max < 1.0))
                    max = 1.0;

                MidiAssignment* entry = config.GetEntry(cc, channel);
                if (!entry)
                    continue;
                // Without a check installed, parameter ids are accepted as they come. A rejected
                // one drops this assignment and the rest of the configuration is still loaded.
                if (mAssignableCheck && !mAssignableCheck(paramId))
                {
                    VLOG_ERROR("midi", WRAPPER_LOCATION("LoadMIDIConfigs"), " Skipped assignment of cc ", cc,
                               " chan ", channel, " in midi config ", name, ": param id ", paramId,
                               " is not a MIDI assignable parameter (file ", path, ")");
                    continue;
                }
                entry->mInUse = 1;
                entry->mParamId = paramId;
                entry->mRelative = 0;
                entry->mMin = static_cast<int32_t>(std::lround(min * 127.0));
                entry->mMax = static_cast<int32_t>(std::lround(max * 127.0));
                if (relative == 1)
                    entry->mRelative = 1;
            }
            UpdateOrCreateMidiConfigWithName(name, config);
        }

        // Handled after the loop because SetCurrentMidiConfigName accepts just the names already
        // held, although saving writes this node first.
        XmlNode const* defaultNode = root->first_node(kNodeDefault);
        check_required_node(defaultNode, __FILE__, __LINE__, kNodeDefault);
        XmlAttribute const* defaultName = defaultNode->first_attribute("name");
        check_required_attribute(defaultName, __FILE__, __LINE__, "name");
        SetCurrentMidiConfigName(std::string(defaultName->value(), defaultName->value_size()));
        return true;
    };
    return GuardedCall(false, body, [&path](char const* what) {
        if (what)
            VLOG_ERROR("description", "[XML] Error on parse midi config file ", path, " : ", what);
        else
            VLOG_ERROR("description", "[XML] Error on parse midi config file ", path);
    });
}
}  // namespace WrapperLib
}  // namespace Velmara
