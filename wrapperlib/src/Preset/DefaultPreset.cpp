/*
 * Turns the preset reference in a layout file into parameter values. The XML is read first, then
 * the bank and name become a path below the preset root, the file is parsed, and
 * LoadStateParametersFromPreset writes the values through the modifier. Problems with reading or
 * applying are logged and end in the empty identity, while a missing attribute or a multi-linked
 * preset throws to the caller. Nothing is written to the modifier until the preset has been parsed
 * and its mode checked.
 */
#include "Preset/DefaultPreset.h"

#include "Exception.h"
#include "Log.h"
#include "Preset/PresetArchive.h"
#include "Preset/PresetManager.h"
#include "VelmaraProcessor/ParameterDescriptors.h"
#include "XmlTools.h"

#include <fstream>
#include <memory>
#include <vector>

namespace Velmara
{
namespace WrapperLib
{
using JuceVelmaraLib::PresetData;
using JuceVelmaraLib::PresetDataId;

namespace
{
const char* const kCategory = "init";

PresetDataId EmptyIdentity()
{
    return PresetDataId("", "", "Unknown", false);
}
}  // namespace

PresetDataId InitFromPreset(IParametersModifier& modifier, std::string const& guiXmlPath,
                            std::string const& presetRoot)
{
    // Declared outside the try block so that the nodes and attributes reached through root stay
    // usable for the rest of the function.
    std::unique_ptr<XmlDocument> document;
    std::vector<char> buffer;
    XmlNode* root = nullptr;
    try
    {
        root = ReadXmlGetRootNode(guiXmlPath, document, buffer);
    }
    catch (const std::exception& e)
    {
        // Empty or malformed: no layout to take a default preset from, as for a missing file.
        VLOG_ERROR(kCategory, "GUI XML file not found for default preset initialization ", guiXmlPath);
        VLOG_INFO(kCategory, "the layout file could not be read: ", e.what());
        return EmptyIdentity();
    }
    if (root == nullptr)
    {
        VLOG_ERROR(kCategory, "GUI XML file not found for default preset initialization ", guiXmlPath);
        return EmptyIdentity();
    }
    const XmlNode* node = root->first_node("default_preset");
    if (node == nullptr)
    {
        VLOG_NOTICE(kCategory, "No default preset specified (Node default_preset, Attribute bank and preset)");
        return EmptyIdentity();
    }
    const XmlAttribute* bank = node->first_attribute("bank");
    // Must run before value() is called below, because first_attribute gives null for an absent
    // attribute.
    check_required_attribute(bank, __FILE__, __LINE__, "bank");
    const XmlAttribute* name = node->first_attribute("preset");
    check_required_attribute(name, __FILE__, __LINE__, "preset");

    PresetData probe;
    probe.mId = PresetDataId(name->value(), bank->value(), "", false);
    // The layout names one file of the factory folder; a name that is not a file name is refused.
    if (!JuceVelmaraLib::IsSafePresetPathPart(probe.mId.mBank) || !JuceVelmaraLib::IsSafePresetPathPart(probe.mId.mName))
    {
        VLOG_ERROR(kCategory, "Load preset failed [not a file name] ", probe.mId.ToString());
        return EmptyIdentity();
    }
    // No extension is added, so the preset attribute has to be the complete file name: root "/p",
    // bank "A" and preset "B.x" give "/p/A/B.x".
    const std::string path = presetRoot + "/" + probe.mId.mBank + "/" + probe.mId.mName;
    std::ifstream file(path, std::ios::binary);
    if (!file)
    {
        VLOG_ERROR(kCategory, "Load preset failed [File not found] ", path);
        return EmptyIdentity();
    }
    // Separate from probe, which serves only to build the path; the identity returned on success
    // is the one held here.
    PresetData preset;
    try
    {
        preset << file;
    }
    catch (const CException& e)
    {
        VLOG_ERROR(kCategory, "Load preset failed [Invalid file content] ", path, " : ", e.what());
        return EmptyIdentity();
    }
    // Checked outside the try block, so the exception reaches the caller, and before the first
    // parameter is written.
    if (preset.mMode == PresetData::kModeMultiLinked)
        throw CException("Cannot load a MULTI as default preset", "InitFromPreset", 0);

    if (!LoadStateParametersFromPreset(modifier, preset, kSavedInState))
    {
        VLOG_ERROR(kCategory, "Load preset failed [Invalid file content] ", preset.mId.ToString());
        return EmptyIdentity();
    }
    return preset.mId;
}
}  // namespace WrapperLib
}  // namespace Velmara
