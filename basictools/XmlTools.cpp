#include "XmlTools.h"
#include "Exception.h"

#include <rapidxml/rapidxml_print.hpp>

#include <emmintrin.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace Velmara
{
const char* const kXmlRootNodeName = "rootnode";

namespace
{
// The parser recurses once per element level; deeper documents would overflow the stack.
constexpr int kMaxElementDepth = 256;

// The first byte from p on (before end) that is a, b or c; end when there is none. Sixteen
// bytes at a time, never reading at or past end.
char* FindAnyOf(char* p, char* end, char a, char b, char c)
{
    __m128i const spreadA = _mm_set1_epi8(a);
    __m128i const spreadB = _mm_set1_epi8(b);
    __m128i const spreadC = _mm_set1_epi8(c);
    for (; end - p >= 16; p += 16)
    {
        __m128i const v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        __m128i const hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, spreadA), _mm_cmpeq_epi8(v, spreadB)),
                                          _mm_cmpeq_epi8(v, spreadC));
        if (int const mask = _mm_movemask_epi8(hits))
            return p + __builtin_ctz(static_cast<unsigned>(mask));
    }
    while (p < end && *p != a && *p != b && *p != c)
        ++p;
    return p;
}

// Throws when the elements of `text` nest deeper than kMaxElementDepth (markup that is not an
// element - comments, CDATA, declarations, processing instructions - is skipped).
void CheckElementDepth(char* text)
{
    char* const end = text + std::strlen(text);
    int depth = 0;
    for (char* p = std::strchr(text, '<'); p; p = *p ? std::strchr(p, '<') : nullptr)
    {
        const auto skipPast = [&p, end](const char* marker) {
            char* found = std::strstr(p, marker);
            p = found ? found + std::strlen(marker) : end;
        };
        if (std::strncmp(p, "<!--", 4) == 0)
            skipPast("-->");
        else if (std::strncmp(p, "<![CDATA[", 9) == 0)
            skipPast("]]>");
        else if (p[1] == '?')
            skipPast("?>");
        else if (p[1] == '!')
        {
            // Declaration such as DOCTYPE, possibly with an internal subset in brackets.
            int brackets = 0;
            for (++p; *p && !(*p == '>' && brackets == 0); ++p)
                brackets += (*p == '[') - (*p == ']');
            if (*p)
                ++p;
        }
        else if (p[1] == '/')
        {
            --depth;
            skipPast(">");
        }
        else
        {
            // Start tag: find its end outside quoted attribute values.
            for (++p; *(p = FindAnyOf(p, end, '>', '"', '\'')) && *p != '>';)
            {
                char* const close = static_cast<char*>(std::memchr(p + 1, *p, static_cast<std::size_t>(end - p - 1)));
                p = close ? close + 1 : end;
            }
            const bool selfClosing = *p == '>' && p[-1] == '/';
            if (*p)
                ++p;
            if (!selfClosing && ++depth > kMaxElementDepth)
                throw rapidxml::parse_error("elements nested too deeply", p);
        }
    }
}
}  // namespace

XmlNode* ReadXmlGetRootNode(const std::string& path, std::unique_ptr<XmlDocument>& document,
                            std::vector<char>& buffer)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return nullptr;
    // Read at the file's size in one piece, then on in blocks while more comes (a file that
    // grows, or one whose size is not known).
    buffer.clear();
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (!error && size > 0 && size < (std::uintmax_t(1) << 31))
    {
        buffer.reserve(static_cast<std::size_t>(size) + 1);  // with the closing NUL
        buffer.resize(static_cast<std::size_t>(size));
        buffer.resize(static_cast<std::size_t>(in.rdbuf()->sgetn(buffer.data(), static_cast<std::streamsize>(size))));
    }
    char block[1 << 16];
    for (std::streamsize n; (n = in.rdbuf()->sgetn(block, sizeof block)) > 0;)
        buffer.insert(buffer.end(), block, block + n);
    if (buffer.empty())
        throw std::out_of_range("empty XML file " + path);
    buffer.push_back('\0');
    return ParseXmlGetRootNode(buffer, document);
}

XmlNode* ParseXmlGetRootNode(std::vector<char>& buffer, std::unique_ptr<XmlDocument>& document)
{
    if (buffer.empty() || buffer.back() != '\0')
        buffer.push_back('\0');
    if (!document)
        document = std::make_unique<XmlDocument>();
    CheckElementDepth(buffer.data());
    document->parse<0>(buffer.data());
    for (XmlNode* node = document->first_node(kXmlRootNodeName); node; node = node->next_sibling(kXmlRootNodeName))
        if (node->type() == rapidxml::node_element)
            return node;
    return nullptr;
}

void check_required_node(const XmlNode* node, const char* file, int line, const std::string& name)
{
    if (!node)
        throw CException("Node (" + name + ") required not defined ", file, line);
}

void check_required_attribute(const XmlAttribute* attribute, const char* file, int line, const std::string& name)
{
    if (!attribute)
        throw CException("Attribute (" + name + ") required not defined", file, line);
}

bool ReadVersion(const XmlNode* node, int& major, int& minor, int& patch)
{
    const XmlAttribute* attribute = node ? node->first_attribute("version") : nullptr;
    check_required_attribute(attribute, __FILE__, __LINE__, "version");
    const std::string value(attribute->value(), attribute->value_size());
    const std::string::size_type first = value.find('.');
    if (first == std::string::npos)
        THROW_CEXCEPTION("Version without . : " + value);
    const std::string::size_type second = value.find('.', first + 1);
    if (second == std::string::npos)
        THROW_CEXCEPTION("Version without 2 . : " + value);
    major = std::stoi(value.substr(0, first));
    minor = std::stoi(value.substr(first + 1, second - first - 1));
    patch = std::stoi(value.substr(second + 1));
    return true;
}

bool ReadBool(const XmlAttribute* attribute, const std::string& nodeName)
{
    if (!attribute)
        THROW_CEXCEPTION("Attribute empty for node " + nodeName);
    const std::string value(attribute->value(), attribute->value_size());
    if (value == "1")
        return true;
    if (value == "0")
        return false;
    THROW_CEXCEPTION("Invalid argument for attribute " + std::string(attribute->name(), attribute->name_size()) +
                     " in node " + nodeName + ": required 0 or 1");
}

XmlNode* OpenXmlGetRootNodeBeforeWrite(const std::unique_ptr<XmlDocument>& document)
{
    if (!document)
        return nullptr;
    XmlNode* declaration = document->allocate_node(rapidxml::node_declaration);
    document->append_node(declaration);
    CreateXmlAttribute(*document, declaration, "version", "1.0", "encoding", "utf-8");
    return CreateXmlNode(*document, kXmlRootNodeName, document.get());
}

bool SaveXmlInFileAndCloseAfterWrite(const std::string& path, const std::unique_ptr<XmlDocument>& document)
{
    if (!document || path.empty())
        return false;
    std::string text;
    rapidxml::print(std::back_inserter(text), *document);

    std::string pattern = path + ".tmp-XXXXXX";
    const int fd = mkstemp(pattern.data());
    if (fd < 0)
        return false;
    bool ok = true;
    const char* data = text.data();
    std::size_t left = text.size();
    while (ok && left > 0)
    {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0)
            ok = false;
        else
            data += written, left -= static_cast<std::size_t>(written);
    }
    // mkstemp creates the file 0600; give it the usual permissions of a new file.
    const mode_t mask = umask(0);
    umask(mask);
    ok = ok && fchmod(fd, 0666 & ~mask) == 0;
    ok = ok && fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    ok = ok && std::rename(pattern.c_str(), path.c_str()) == 0;
    if (!ok)
        std::remove(pattern.c_str());
    return ok;
}

void CreateXmlAttribute(XmlDocument& document, XmlNode* node, const std::string& name, const std::string& value)
{
    char* n = document.allocate_string(name.c_str(), name.size() + 1);
    char* v = document.allocate_string(value.c_str(), value.size() + 1);
    node->append_attribute(document.allocate_attribute(n, v, name.size(), value.size()));
}

XmlNode* CreateXmlNode(XmlDocument& document, const std::string& name, XmlNode* parent)
{
    char* n = document.allocate_string(name.c_str(), name.size() + 1);
    XmlNode* node = document.allocate_node(rapidxml::node_element, n, nullptr, name.size(), 0);
    if (parent)
        parent->append_node(node);
    return node;
}
}  // namespace Velmara
