// Feeds arbitrary bytes to the XML reading helpers: parse, then read every attribute as a
// version and as a boolean. Only the helpers' own exceptions may come out.
#include "Exception.h"
#include "XmlTools.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>

using namespace Velmara;

namespace
{
// Only children of the node passed in are read, never that node itself, so the starting node
// decides whether the root element is covered.
void Visit(const XmlNode* node, int depth)
{
    // Bounds the recursion, since deeply nested input could otherwise exhaust the stack.
    if (depth > 64)
        return;
    for (const XmlNode* child = node->first_node(); child; child = child->next_sibling())
    {
        if (child->type() != rapidxml::node_element)
            continue;
        // Built from pointer and length because rapidxml names need not end in a null character.
        const std::string name(child->name(), child->name_size());
        // Caught per element, so one unreadable version does not end the walk over its attributes,
        // children and siblings.
        try
        {
            int major = 0, minor = 0, patch = 0;
            ReadVersion(child, major, minor, patch);
        }
        catch (const CException&)
        {
        }
        catch (const std::invalid_argument&)
        {
        }
        catch (const std::out_of_range&)
        {
        }
        for (const XmlAttribute* a = child->first_attribute(); a; a = a->next_attribute())
        {
            try
            {
                ReadBool(a, name);
                check_required_attribute(a, __FILE__, __LINE__, name);
            }
            catch (const CException&)
            {
            }
        }
        Visit(child, depth + 1);
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Declared before the document because rapidxml nodes point into the text they were parsed
    // from, which must outlive them.
    std::vector<char> buffer(reinterpret_cast<const char*>(data), reinterpret_cast<const char*>(data) + size);
    std::unique_ptr<XmlDocument> document;
    try
    {
        XmlNode* root = ParseXmlGetRootNode(buffer, document);
        if (root)
            Visit(root, 0);
        // Starting at the document makes the root a child, so its own attributes are read too.
        Visit(document.get(), 0);
    }
    catch (const rapidxml::parse_error&)
    {
    }
    return 0;
}
