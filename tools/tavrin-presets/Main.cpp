// tavrin-presets: writes the factory presets described by an XML file into a preset folder:
//   tavrin-presets PRESETS.xml PRESET_ROOT
// Each "preset" element (attributes "bank", "name", "type") becomes the preset file
// PRESET_ROOT/Factory/<bank>/<name>, its "value" children ("name", "value") the host parameter
// values. Exit status 0 when every preset was written, 1 otherwise, 2 for a bad command line.

#include "Preset/PresetData.h"
#include "XmlTools.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

namespace
{
// Gives null when the attribute is absent, which callers must test. The text is not copied; the
// result is the attribute's own pointer.
const char* Attribute(const Velmara::XmlNode* node, const char* name)
{
    const Velmara::XmlAttribute* attribute = node->first_attribute(name);
    return attribute ? attribute->value() : nullptr;
}

// from_chars ignores the locale and must consume the whole text: "0.5" passes, while "0,5",
// "+0.5", "0.5 " and empty text fail.
bool ParseFloat(const char* text, float& value)
{
    const char* end = text + std::strlen(text);
    const auto result = std::from_chars(text, end, value);
    return result.ec == std::errc() && result.ptr == end;
}

// Presets are written one by one as they are read, so an error stops the run but leaves the
// earlier files in place. A root without presets counts as success with 0 written.
int Write(const std::string& source, const std::string& root)
{
    // Both are filled by the reader and stay alive for the whole loop, since the nodes and
    // attribute texts are used until the end.
    std::unique_ptr<Velmara::XmlDocument> document;
    std::vector<char> buffer;
    const Velmara::XmlNode* top = Velmara::ReadXmlGetRootNode(source, document, buffer);
    if (!top)
    {
        std::fprintf(stderr, "tavrin-presets: %s has no rootnode\n", source.c_str());
        return 1;
    }
    int written = 0;
    for (const Velmara::XmlNode* node = top->first_node("preset"); node; node = node->next_sibling("preset"))
    {
        const char* bank = Attribute(node, "bank");
        const char* name = Attribute(node, "name");
        const char* type = Attribute(node, "type");
        if (!bank || !name)
        {
            std::fprintf(stderr, "tavrin-presets: a preset needs a bank and a name\n");
            return 1;
        }
        Velmara::JuceVelmaraLib::PresetData preset;
        // Unlike bank and name, a missing type is no error.
        preset.mId = Velmara::JuceVelmaraLib::PresetDataId(name, bank, type ? type : "Unknown", true);
        for (const Velmara::XmlNode* value = node->first_node("value"); value; value = value->next_sibling("value"))
        {
            const char* parameter = Attribute(value, "name");
            const char* text = Attribute(value, "value");
            float number = 0;
            // A missing attribute, unparsable text or a number such as 1.5 rejects the preset
            // before its file is written.
            if (!parameter || !text || !ParseFloat(text, number) || number < 0 || number > 1)
            {
                std::fprintf(stderr, "tavrin-presets: bad value in preset %s/%s\n", bank, name);
                return 1;
            }
            // If a parameter name repeats, the later value replaces the earlier one.
            preset.mVstValues[parameter] = number;
        }
        if (!preset.SaveToFile(root))
        {
            std::fprintf(stderr, "tavrin-presets: cannot write %s\n", preset.FilePath(root).c_str());
            return 1;
        }
        ++written;
    }
    std::printf("tavrin-presets: %d presets written into %s\n", written, root.c_str());
    return 0;
}
}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "Usage: tavrin-presets PRESETS.xml PRESET_ROOT\n");
        return 2;
    }
    // Turns an exception from reading or saving into a message and status 1 instead of a
    // terminated process.
    try
    {
        return Write(argv[1], argv[2]);
    }
    catch (const std::exception& e)
    {
        std::fprintf(stderr, "tavrin-presets: %s\n", e.what());
        return 1;
    }
}
