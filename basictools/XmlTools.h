#pragma once
// The one layer through which XML files are read and written (rapidxml).

#include <rapidxml/rapidxml.hpp>

#include <memory>
#include <string>
#include <vector>

namespace Velmara
{
using XmlDocument = rapidxml::xml_document<>;
using XmlNode = rapidxml::xml_node<>;
using XmlAttribute = rapidxml::xml_attribute<>;

// Name of the top element of every XML file of the system.
extern const char* const kXmlRootNodeName;  // "rootnode"

// Reads the whole file into `buffer`, parses it in place into `document` (created when empty)
// and returns its top element "rootnode"; null when the file cannot be opened or has no such
// element. Throws rapidxml::parse_error on malformed text and std::out_of_range on an empty file.
// `buffer` must outlive `document`.
XmlNode* ReadXmlGetRootNode(const std::string& path, std::unique_ptr<XmlDocument>& document,
                            std::vector<char>& buffer);

// Parses `buffer` (NUL-terminated, modified in place) into `document` (created when empty) and
// returns its top element "rootnode" or null; throws rapidxml::parse_error on malformed text.
XmlNode* ParseXmlGetRootNode(std::vector<char>& buffer, std::unique_ptr<XmlDocument>& document);

// Throw CException (located at file:line) when the node or attribute is null.
void check_required_node(const XmlNode* node, const char* file, int line, const std::string& name);
void check_required_attribute(const XmlAttribute* attribute, const char* file, int line, const std::string& name);

// Reads the attribute "version" ("major.minor.patch[...]"); true or throws.
bool ReadVersion(const XmlNode* node, int& major, int& minor, int& patch);

// "1" gives true, "0" false; anything else (or no attribute) throws CException.
bool ReadBool(const XmlAttribute* attribute, const std::string& nodeName);

// Adds the declaration (version 1.0, utf-8) and the element "rootnode" to an empty document
// and returns that element; null when `document` is empty.
XmlNode* OpenXmlGetRootNodeBeforeWrite(const std::unique_ptr<XmlDocument>& document);

// Prints the document into `path`, replacing the file atomically (temporary file in the same
// folder, then rename); false (and the old file untouched) when anything fails.
bool SaveXmlInFileAndCloseAfterWrite(const std::string& path, const std::unique_ptr<XmlDocument>& document);

// Adds one attribute per (name, value) pair, in order; texts are copied into the document.
void CreateXmlAttribute(XmlDocument& document, XmlNode* node, const std::string& name, const std::string& value);

template <class... Rest>
void CreateXmlAttribute(XmlDocument& document, XmlNode* node, const std::string& name, const std::string& value,
                        const std::string& nextName, const std::string& nextValue, const Rest&... rest)
{
    CreateXmlAttribute(document, node, name, value);
    CreateXmlAttribute(document, node, nextName, nextValue, rest...);
}

// Creates an element, appends it to `parent` when not null, adds the (name, value) pairs.
XmlNode* CreateXmlNode(XmlDocument& document, const std::string& name, XmlNode* parent);

template <class... Pairs>
XmlNode* CreateXmlNode(XmlDocument& document, const std::string& name, XmlNode* parent,
                       const std::string& attributeName, const std::string& attributeValue, const Pairs&... pairs)
{
    XmlNode* node = CreateXmlNode(document, name, parent);
    CreateXmlAttribute(document, node, attributeName, attributeValue, pairs...);
    return node;
}
}  // namespace Velmara
