/*
 * Reads XML files into rapidxml documents, converts attribute values, and builds and saves new
 * documents. Reading goes from the file into a NUL-terminated buffer, through a depth check that
 * leaves the text unchanged, and then into the parser, whose nodes point into that buffer. Writing
 * starts with the declaration and root element, adds nodes whose strings are copied into the
 * document's own memory, and ends by printing to a temporary file that is renamed over the target.
 */
#include "XmlTools.h"
#include "Exception.h"

#include <rapidxml/rapidxml_print.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>

namespace Velmara
{
const char* const kXmlRootNodeName = "rootnode";

namespace
{
// The parser recurses once per element level; deeper documents would overflow the stack.
constexpr int kMaxElementDepth = 256;

// Reads `text` the way the parser does with its default flags (parse<0>), node by node and
// with the parser's own character classes, but keeps only the element depth: every construct
// ends exactly where the parser ends it, so no markup can hide a level from this count. Throws
// rapidxml::parse_error where the parser would, with its message, and when elements nest
// deeper than kMaxElementDepth.
class ElementDepthCheck
{
public:
    explicit ElementDepthCheck(char* text) : mP(text) {}

    void Run()
    {
        // Skips a UTF-8 byte order mark. The && chain stops at the closing NUL, so a one-byte text
        // is not read past its end.
        if (Byte(mP[0]) == 0xEF && Byte(mP[1]) == 0xBB && Byte(mP[2]) == 0xBF)
            mP += 3;
        int depth = 0;
        for (;;)
        {
            // Outside the elements only whitespace may come before '<' and the text may end;
            // inside one, the same end is an error.
            if (depth == 0)
            {
                SkipWhitespace();
                if (!*mP)
                    return;
                if (*mP != '<')
                    Fail("expected <");
            }
            else
            {
                // Character data runs to the next '<' (references never swallow one).
                while (*mP && *mP != '<')
                    ++mP;
                if (!*mP)
                    Fail("unexpected end of data");
                if (mP[1] == '/')
                {
                    // The closing name is skipped without comparing it to the opening one, since
                    // only the level matters here.
                    mP += 2;
                    Skip(Tables::lookup_node_name);
                    SkipWhitespace();
                    Expect('>', "expected >");
                    --depth;
                    continue;
                }
            }
            ++mP;
            // Comments, declarations and "<a/>" return false and leave the depth alone. The 256th
            // open level is accepted, the 257th throws.
            if (SkipNode() && ++depth > kMaxElementDepth)
                throw rapidxml::parse_error("elements nested too deeply", mP);
        }
    }

private:
    using Tables = rapidxml::internal::lookup_tables<0>;

    // Plain char may be signed, so a byte above 0x7F would otherwise be a negative table index.
    static unsigned char Byte(char c) { return static_cast<unsigned char>(c); }
    static bool In(const unsigned char* table, char c) { return table[Byte(c)] != 0; }

    [[noreturn]] void Fail(const char* what) const { throw rapidxml::parse_error(what, mP); }
    void Skip(const unsigned char* table)
    {
        // NUL belongs to none of the tables used here, so the loop stops at the end of the text.
        while (In(table, *mP))
            ++mP;
    }
    void SkipWhitespace() { Skip(Tables::lookup_whitespace); }
    void Expect(char c, const char* what)
    {
        if (*mP != c)
            Fail(what);
        ++mP;
    }
    // strncmp stops at the first difference, so a word longer than the remaining text does not
    // read past the NUL.
    bool At(const char* word) const { return std::strncmp(mP, word, std::strlen(word)) == 0; }
    // Skips past the first `end`.
    void SkipPast(const char* end)
    {
        char* found = std::strstr(mP, end);
        if (!found)
        {
            // Moves to the closing NUL first, so that the error reports the end of the text as its
            // position.
            mP += std::strlen(mP);
            Fail("unexpected end of data");
        }
        mP = found + std::strlen(end);
    }

    // One node after its '<'; true for an element left open (its contents follow).
    bool SkipNode()
    {
        if (*mP == '?')
        {
            // Declaration or processing instruction: both run to the first "?>" after "<?".
            ++mP;
            SkipPast("?>");
            return false;
        }
        if (*mP == '!')
        {
            if (At("!--"))
            {
                // The search starts after the opening dashes, so "<!-->" is not closed by its own.
                mP += 3;
                SkipPast("-->");
            }
            else if (At("![CDATA["))
            {
                // A '<' inside the section is plain text and must not be counted as a tag.
                mP += 8;
                SkipPast("]]>");
            }
            else if (At("!DOCTYPE") && In(Tables::lookup_whitespace, mP[8]))
            {
                // Steps over the word and the whitespace after it. "<!DOCTYPEx" has no such
                // whitespace and takes the general branch below.
                mP += 9;
                SkipDoctype();
            }
            else
            {
                // Any other "<!" runs to its first '>'.
                ++mP;
                while (*mP != '>')
                {
                    if (!*mP)
                        Fail("unexpected end of data");
                    ++mP;
                }
                ++mP;
            }
            return false;
        }
        return SkipStartTag();
    }

    void SkipDoctype()
    {
        // A '>' inside square brackets does not end the declaration: "<!DOCTYPE r [<!ELEMENT r
        // ANY>]>" ends at its second '>'.
        while (*mP != '>')
        {
            if (*mP == '[')
            {
                ++mP;
                // Counts nested brackets and leaves mP just behind the matching ']'. The end of
                // the text fails before mP can move past it.
                for (int brackets = 1; brackets > 0; ++mP)
                {
                    if (*mP == '[')
                        ++brackets;
                    else if (*mP == ']')
                        --brackets;
                    else if (!*mP)
                        Fail("unexpected end of data");
                }
            }
            else if (!*mP)
                Fail("unexpected end of data");
            else
                ++mP;
        }
        ++mP;
    }

    bool SkipStartTag()
    {
        // An unmoved mP means an empty name, as in "< a>", which is refused.
        const char* const name = mP;
        Skip(Tables::lookup_node_name);
        if (mP == name)
            Fail("expected element name");
        SkipWhitespace();
        while (In(Tables::lookup_attribute_name, *mP))
        {
            Skip(Tables::lookup_attribute_name);
            SkipWhitespace();
            Expect('=', "expected =");
            SkipWhitespace();
            // The value ends only at the kind of quote that opened it, so '>' or "/>" within a
            // value does not close the tag.
            const char quote = *mP;
            if (quote != '\'' && quote != '"')
                Fail("expected ' or \"");
            ++mP;
            while (*mP && *mP != quote)
                ++mP;
            Expect(quote, "expected ' or \"");
            SkipWhitespace();
        }
        if (*mP == '>')
        {
            ++mP;
            return true;
        }
        // Only "/>" can still follow; such an element has no contents, so no level is opened.
        Expect('/', "expected >");
        Expect('>', "expected >");
        return false;
    }

    char* mP;
};

void CheckElementDepth(char* text)
{
    ElementDepthCheck(text).Run();
}

// Creates a new file named `path` plus a random suffix, with the permissions of any new file
// (0666 less the process umask, which the kernel applies); its descriptor, or -1.
int CreateFileBeside(const std::string& path, std::string& temp)
{
    // Shared by all threads, so that simultaneous calls in one process mix different numbers into
    // their suffixes.
    static std::atomic<unsigned> sequence{0};
    std::random_device entropy;
    for (int attempt = 0; attempt < 64; ++attempt)
    {
        char suffix[40];
        std::snprintf(suffix, sizeof suffix, ".tmp-%08x%08x", static_cast<unsigned>(entropy()),
                      sequence.fetch_add(1) ^ static_cast<unsigned>(::getpid()));
        temp = path + suffix;
        // O_EXCL makes the call fail on an existing name rather than open that file. Only this
        // failure is retried with a new suffix; any other ends the search with -1.
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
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
    // The size is only a hint: an error, zero, or 2 GiB and more leaves all the reading to the
    // block loop. The error_code overload reports failure without throwing.
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (!error && size > 0 && size < (std::uintmax_t(1) << 31))
    {
        buffer.reserve(static_cast<std::size_t>(size) + 1);  // with the closing NUL
        buffer.resize(static_cast<std::size_t>(size));
        // The second resize drops the tail when fewer bytes arrived than the size promised.
        buffer.resize(static_cast<std::size_t>(in.rdbuf()->sgetn(buffer.data(), static_cast<std::streamsize>(size))));
    }
    char block[1 << 16];
    for (std::streamsize n; (n = in.rdbuf()->sgetn(block, sizeof block)) > 0;)
        buffer.insert(buffer.end(), block, block + n);
    // Must be tested before the NUL is added, since the buffer is never empty afterwards.
    if (buffer.empty())
        throw std::out_of_range("empty XML file " + path);
    buffer.push_back('\0');
    return ParseXmlGetRootNode(buffer, document);
}

XmlNode* ParseXmlGetRootNode(std::vector<char>& buffer, std::unique_ptr<XmlDocument>& document)
{
    // Both the depth check and the parser run until a NUL. Adding it may move the buffer, so this
    // comes before data() is taken.
    if (buffer.empty() || buffer.back() != '\0')
        buffer.push_back('\0');
    if (!document)
        document = std::make_unique<XmlDocument>();
    // Has to run before parse, which recurses per level and overwrites parts of the text as it
    // goes.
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
    // A null node gives a null attribute, so it is reported as a missing "version" too.
    const XmlAttribute* attribute = node ? node->first_attribute("version") : nullptr;
    check_required_attribute(attribute, __FILE__, __LINE__, "version");
    const std::string value(attribute->value(), attribute->value_size());
    const std::string::size_type first = value.find('.');
    if (first == std::string::npos)
        THROW_CEXCEPTION("Version without . : " + value);
    const std::string::size_type second = value.find('.', first + 1);
    if (second == std::string::npos)
        THROW_CEXCEPTION("Version without 2 . : " + value);
    // For "2.10.3-beta" the dots are at 1 and 4, giving 2, 10 and 3, as stoi stops at the '-'. A
    // part without a leading number throws std::invalid_argument, and the parts already stored
    // stay changed.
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
    // The comparison is exact, so "true", "01" or " 1" is refused.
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
    // Appended before the root element because nodes are printed in the order they were added.
    XmlNode* declaration = document->allocate_node(rapidxml::node_declaration);
    document->append_node(declaration);
    CreateXmlAttribute(*document, declaration, "version", "1.0", "encoding", "utf-8");
    return CreateXmlNode(*document, kXmlRootNodeName, document.get());
}

bool SaveXmlInFileAndCloseAfterWrite(const std::string& path, const std::unique_ptr<XmlDocument>& document)
{
    if (!document || path.empty())
        return false;
    // The text is completed in memory before any file is created.
    std::string text;
    rapidxml::print(std::back_inserter(text), *document);

    std::string temp;
    const int fd = CreateFileBeside(path, temp);
    if (fd < 0)
        return false;
    bool ok = true;
    const char* data = text.data();
    std::size_t left = text.size();
    while (ok && left > 0)
    {
        const ssize_t written = ::write(fd, data, left);
        // An interrupted call keeps ok true and repeats with the same bytes. A partial write moves
        // data on by what was accepted, and the loop sends the rest.
        if (written < 0)
            ok = errno == EINTR;
        else
            data += written, left -= static_cast<std::size_t>(written);
    }
    // The contents are flushed before the rename, so the target name is not switched to data still
    // waiting to be written.
    ok = ok && fsync(fd) == 0;
    // close stands first in the condition so that the descriptor is released even after an earlier
    // failure.
    ok = (::close(fd) == 0) && ok;
    ok = ok && std::rename(temp.c_str(), path.c_str()) == 0;
    // The rename is the last step, so on failure only the temporary file needs removing.
    if (!ok)
        std::remove(temp.c_str());
    return ok;
}

void CreateXmlAttribute(XmlDocument& document, XmlNode* node, const std::string& name, const std::string& value)
{
    // The extra byte copies the NUL too, so the stored text also works as a C string once the
    // caller's string is gone.
    char* n = document.allocate_string(name.c_str(), name.size() + 1);
    char* v = document.allocate_string(value.c_str(), value.size() + 1);
    node->append_attribute(document.allocate_attribute(n, v, name.size(), value.size()));
}

XmlNode* CreateXmlNode(XmlDocument& document, const std::string& name, XmlNode* parent)
{
    char* n = document.allocate_string(name.c_str(), name.size() + 1);
    XmlNode* node = document.allocate_node(rapidxml::node_element, n, nullptr, name.size(), 0);
    // Without a parent the node still belongs to the document's memory, but is not printed until
    // it is attached.
    if (parent)
        parent->append_node(node);
    return node;
}
}  // namespace Velmara
