/*
 * Checks the XML helpers built on rapidxml: reading a file to its rootnode element, the checks on
 * required nodes, versions and booleans, saving, and the limit on nesting depth. Reading fills a
 * document and a character buffer that the caller owns, and both must outlive the nodes. Writing
 * starts with OpenXmlGetRootNodeBeforeWrite, adds nodes and attributes, and ends with
 * SaveXmlInFileAndCloseAfterWrite, which replaces the target by a rename. The depth tests run the
 * same markup shallow and very deep, to show that the check and the parser agree on where tags
 * end.
 */
#include "Exception.h"
#include "TestSupport.h"
#include "XmlSnippet.h"
#include "XmlTools.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <sys/stat.h>

using namespace Velmara;
using tavrin::test::ReadFile;
using tavrin::test::TempDir;
using tavrin::test::ThrownMessage;
using tavrin::test::WriteFile;

namespace
{
// Every call of umask from this program lands here: it counts the call and answers the
// current mask without ever changing it (the tests run threads that create files).
std::atomic<int> gUmaskCalls{0};

// Reads the mask from the Linux process status, because the usual call can only report it by
// setting a new one. In a line such as "Umask:", a tab and "0022", the text after the
// six-character label is read as octal, with the tab skipped.
mode_t CurrentUmask()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("Umask:", 0) == 0)
            return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
    ADD_FAILURE() << "no Umask line in /proc/self/status";
    return 022;
}
}  // namespace

// C linkage and the exact signature let calls in this program resolve here instead of to the C
// library. The argument is dropped, so code that sets a mask and later puts the old one back
// changes nothing.
extern "C" mode_t umask(mode_t) noexcept
{
    ++gUmaskCalls;
    return CurrentUmask();
}

namespace
{
std::string Attr(const XmlNode* node, const char* name)
{
    const XmlAttribute* a = node->first_attribute(name);
    return a ? std::string(a->value()) : std::string("<none>");
}
}  // namespace

TEST(ReadXmlGetRootNode, KeepsLineBreaksBetweenAttributes)
{
    TempDir dir;
    const auto path = dir.path() / "a.xml";
    // The line breaks are the only space between the element name and its attributes. A reader
    // that joined lines without them would see an element called paramname.
    WriteFile(path, "<?xml version=\"1.0\"?>\r\n<rootnode version=\"1.0.0\">\n  <param\nname=\"a\"\r\nid=\"2\"/>\n</rootnode>\n");
    std::unique_ptr<XmlDocument> doc;
    // rapidxml parses in place and its nodes point into this buffer, so it must stay unchanged
    // while they are used.
    std::vector<char> buffer;
    XmlNode* root = ReadXmlGetRootNode(path.string(), doc, buffer);
    ASSERT_NE(root, nullptr);
    XmlNode* param = root->first_node("param");
    ASSERT_NE(param, nullptr);
    EXPECT_EQ(Attr(param, "name"), "a");
    EXPECT_EQ(Attr(param, "id"), "2");
}

TEST(ReadXmlGetRootNode, MissingFileWrongRootAndBadText)
{
    TempDir dir;
    std::unique_ptr<XmlDocument> doc;
    std::vector<char> buffer;
    EXPECT_EQ(ReadXmlGetRootNode((dir.path() / "none.xml").string(), doc, buffer), nullptr);

    WriteFile(dir.path() / "root.xml", "<root><rootnode/></root>");
    // Only the outermost element counts; a rootnode further inside is not looked for.
    EXPECT_EQ(ReadXmlGetRootNode((dir.path() / "root.xml").string(), doc, buffer), nullptr);

    WriteFile(dir.path() / "bad.xml", "<rootnode><a x=\"1\"></rootnode>");
    EXPECT_THROW(ReadXmlGetRootNode((dir.path() / "bad.xml").string(), doc, buffer), rapidxml::parse_error);

    WriteFile(dir.path() / "empty.xml", "");
    // An empty file is told apart from a missing one: it throws, where the missing file gives
    // null.
    EXPECT_THROW(ReadXmlGetRootNode((dir.path() / "empty.xml").string(), doc, buffer), std::out_of_range);
}

TEST(XmlChecks, RequiredNodeAndAttributeTexts)
{
    // Compared exactly: the node text ends in a space and the attribute text does not.
    EXPECT_EQ(ThrownMessage([] { check_required_node(nullptr, "f.cpp", 7, "items"); }),
              "Node (items) required not defined ");
    EXPECT_EQ(ThrownMessage([] { check_required_attribute(nullptr, "f.cpp", 7, "name"); }),
              "Attribute (name) required not defined");
    try
    {
        check_required_node(nullptr, "f.cpp", 7, "items");
    }
    catch (const CException& e)
    {
        // what() adds the file and line that were passed in, which the message checked above
        // leaves out.
        EXPECT_STREQ(e.what(), "Node (items) required not defined (f.cpp::Line 7)");
    }
    XmlDocument doc;
    XmlNode* node = CreateXmlNode(doc, "n", nullptr, "a", "1");
    EXPECT_NO_THROW(check_required_node(node, "f.cpp", 1, "n"));
    EXPECT_NO_THROW(check_required_attribute(node->first_attribute(), "f.cpp", 1, "a"));
}

TEST(ReadVersion, Table)
{
    struct Case
    {
        const char* value;  // null: no attribute
        int major, minor, patch;
        const char* error;  // CException text, "invalid" for std::invalid_argument
    };
    // Each part is converted on its own, so a leading blank, a sign or trailing letters pass: "
    // 10.-2.3x" gives 10, -2 and 3. A fourth part is ignored. An empty or non-numeric part ends in
    // std::invalid_argument, while a missing dot has its own message.
    const Case cases[] = {
        {"1.2.3", 1, 2, 3, nullptr},
        {"1.2.3.4", 1, 2, 3, nullptr},
        {" 10.-2.3x", 10, -2, 3, nullptr},
        {"1.2", 0, 0, 0, "Version without 2 . : 1.2"},
        {"12", 0, 0, 0, "Version without . : 12"},
        {nullptr, 0, 0, 0, "Attribute (version) required not defined"},
        {"a.2.3", 0, 0, 0, "invalid"},
        {"1..3", 0, 0, 0, "invalid"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.value ? c.value : "<none>");
        XmlDocument doc;
        XmlNode* node = c.value ? CreateXmlNode(doc, "rootnode", nullptr, "version", c.value)
                                : CreateXmlNode(doc, "rootnode", nullptr);
        int major = 0, minor = 0, patch = 0;
        if (!c.error)
        {
            EXPECT_TRUE(ReadVersion(node, major, minor, patch));
            EXPECT_EQ(major, c.major);
            EXPECT_EQ(minor, c.minor);
            EXPECT_EQ(patch, c.patch);
        }
        else if (std::string(c.error) == "invalid")
            EXPECT_THROW(ReadVersion(node, major, minor, patch), std::invalid_argument);
        else
            EXPECT_EQ(ThrownMessage([&] { ReadVersion(node, major, minor, patch); }), c.error);
    }
}

TEST(ReadBool, Table)
{
    XmlDocument doc;
    // Names and values alternate after the parent argument. The empty value is refused like "true"
    // is, not read as false.
    XmlNode* node = CreateXmlNode(doc, "button", nullptr, "t", "1", "f", "0", "w", "true", "e", "");
    EXPECT_TRUE(ReadBool(node->first_attribute("t"), "button"));
    EXPECT_FALSE(ReadBool(node->first_attribute("f"), "button"));
    EXPECT_EQ(ThrownMessage([&] { ReadBool(node->first_attribute("w"), "button"); }),
              "Invalid argument for attribute w in node button: required 0 or 1");
    EXPECT_EQ(ThrownMessage([&] { ReadBool(node->first_attribute("e"), "button"); }),
              "Invalid argument for attribute e in node button: required 0 or 1");
    // With no attribute there is no name to report, so the message gives only the node.
    EXPECT_EQ(ThrownMessage([&] { ReadBool(nullptr, "button"); }), "Attribute empty for node button");
}

TEST(XmlWrite, RoundTripWithDeclarationAndTemporaryTexts)
{
    TempDir dir;
    const std::string path = (dir.path() / "out.xml").string();
    auto doc = std::make_unique<XmlDocument>();
    XmlNode* root = OpenXmlGetRootNodeBeforeWrite(doc);
    ASSERT_NE(root, nullptr);
    {
        std::string name = "assign", key = "cc", value = "74";
        XmlNode* child = CreateXmlNode(*doc, name, root, key, value, std::string("quote"), std::string("a\"<&b"));
        CreateXmlAttribute(*doc, child, "channel", "3");
        // The strings are overwritten and then destroyed before the save, so the file comes out
        // right only if the document holds its own copies.
        name.assign(20, 'x'), key.assign(20, 'y'), value.assign(20, 'z');
    }
    ASSERT_TRUE(SaveXmlInFileAndCloseAfterWrite(path, doc));

    const std::string text = ReadFile(path);
    // Searching backwards from position 0 can match only at the start, which makes this a test of
    // how the file begins.
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?>", 0), 0u) << text;
    EXPECT_NE(text.find("\n\t<assign"), std::string::npos) << text;

    std::unique_ptr<XmlDocument> back;
    std::vector<char> buffer;
    XmlNode* readRoot = ReadXmlGetRootNode(path, back, buffer);
    ASSERT_NE(readRoot, nullptr);
    XmlNode* child = readRoot->first_node("assign");
    ASSERT_NE(child, nullptr);
    std::vector<std::pair<std::string, std::string>> attributes;
    for (XmlAttribute* a = child->first_attribute(); a; a = a->next_attribute())
        attributes.emplace_back(a->name(), a->value());
    // The order must match as well. The quote, "<" and "&" in the second value have to be escaped
    // on writing and decoded on reading.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"cc", "74"}, {"quote", "a\"<&b"}, {"channel", "3"}};
    EXPECT_EQ(attributes, expected);
}

// A save never touches the process umask, which other threads' new files depend on; the
// file still gets the permissions of any new file.
TEST(XmlWrite, SaveLeavesTheUmaskAlone)
{
    TempDir dir;
    const std::string path = (dir.path() / "mode.xml").string();
    auto doc = std::make_unique<XmlDocument>();
    OpenXmlGetRootNodeBeforeWrite(doc);
    // The counter is shared by the whole program, so only the difference across the save is
    // checked.
    const int before = gUmaskCalls;
    ASSERT_TRUE(SaveXmlInFileAndCloseAfterWrite(path, doc));
    EXPECT_EQ(gUmaskCalls - before, 0);
    struct stat info{};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // With a mask of 022 this is 0644. A temporary file made by mkstemp would have 0600 unless its
    // mode were changed before the rename.
    EXPECT_EQ(info.st_mode & 0777, 0666 & ~CurrentUmask());
}

TEST(XmlWrite, FailureKeepsTheOldFile)
{
    std::unique_ptr<XmlDocument> none;
    EXPECT_EQ(OpenXmlGetRootNodeBeforeWrite(none), nullptr);
    EXPECT_FALSE(SaveXmlInFileAndCloseAfterWrite("/tmp/never.xml", none));

    TempDir dir;
    const auto folder = dir.path() / "ro";
    const auto path = folder / "keep.xml";
    WriteFile(path, "<rootnode old=\"1\"/>");
    auto doc = std::make_unique<XmlDocument>();
    OpenXmlGetRootNodeBeforeWrite(doc);
    EXPECT_FALSE(SaveXmlInFileAndCloseAfterWrite((dir.path() / "missing" / "x.xml").string(), doc));

    // The superuser may write to a folder whatever its permission bits say, so this part would not
    // fail for root.
    if (geteuid() != 0)
    {
        // Only the folder is closed to writing, not the file in it. The save must fail here
        // because it needs to create and rename a file in that folder.
        chmod(folder.c_str(), 0555);
        EXPECT_FALSE(SaveXmlInFileAndCloseAfterWrite(path.string(), doc));
        // Write permission comes back before the later saves and the removal of the temporary
        // folder, which need it.
        chmod(folder.c_str(), 0755);
        EXPECT_EQ(ReadFile(path), "<rootnode old=\"1\"/>");
    }
    // The target is a folder: the rename fails and no temporary file stays behind.
    std::filesystem::create_directories(folder / "sub" / "x");
    EXPECT_FALSE(SaveXmlInFileAndCloseAfterWrite((folder / "sub").string(), doc));
    EXPECT_TRUE(std::filesystem::is_directory(folder / "sub" / "x"));
    // Removed so that the count at the end of the test sees only keep.xml and whatever a failed
    // save left behind.
    std::filesystem::remove_all(folder / "sub");

    // The same document has been through several failed saves, so a failure must leave it complete
    // and usable.
    ASSERT_TRUE(SaveXmlInFileAndCloseAfterWrite(path.string(), doc));
    EXPECT_NE(ReadFile(path).find("<rootnode/>"), std::string::npos);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1);
}

TEST(ReadXmlGetRootNode, DeepNestingIsAnErrorNotACrash)
{
    // The filler goes inside each level. The '>' in the attribute value would end the tag early
    // for a scan that ignores quotes.
    const auto nested = [](int levels, const std::string& filler) {
        std::string text = "<rootnode>";
        for (int i = 0; i < levels; ++i)
            text += "<a x='>'>" + filler;
        for (int i = 0; i < levels; ++i)
            text += "</a>";
        return text + "</rootnode>";
    };
    std::unique_ptr<XmlDocument> doc;
    std::vector<char> buffer;
    // Comments, CDATA and self-closing elements do not count as levels.
    const std::string text = nested(200, "<!-- <b> --><![CDATA[<c>]]><d/><?pi <e>?>");
    buffer.assign(text.begin(), text.end());
    // If even one piece of the filler counted as an open level, the 200 levels would become 400,
    // well past the 257 nested elements that are refused in a later test.
    EXPECT_NE(ParseXmlGetRootNode(buffer, doc), nullptr);

    // rapidxml parses nested elements by recursion, so text this deep has to be refused before it
    // uses up the stack.
    const std::string deep = nested(200000, "");
    buffer.assign(deep.begin(), deep.end());
    // The nodes of the first document pointed into text that has just been overwritten, so the
    // document is dropped.
    doc.reset();
    EXPECT_THROW(ParseXmlGetRootNode(buffer, doc), rapidxml::parse_error);
}

// Markup that the parser ends earlier (or later) than a loose reading would: none of it may
// hide the levels after it from the depth check.
TEST(ReadXmlGetRootNode, DeepNestingAfterOddMarkupIsAnError)
{
    // A scan that misjudges where one of these ends would take the following tags for part of it,
    // or lose count of the open levels, and let a deep document through.
    const struct
    {
        const char* markup;
        const char* closing;  // closes what `markup` leaves open
    } cases[] = {
        {"<![x>", ""},                       // not CDATA: ends at its first '>'
        {"<!x[>", ""},                       // a '[' outside DOCTYPE opens nothing
        {"<!-x[>", ""},                      // not a comment
        {"<!DOCTYPE d ]>", ""},              // a ']' before any '[' closes nothing
        {"<!DOCTYPE d [<!x>]>", ""},         // the internal subset ends at its ']'
        {"<!--><![CDATA[-->", ""},           // the comment ends at the "-->" after "<!--"
        {"<?><!--?>", ""},                   // the instruction ends at the "?>" after "<?"
        {"<b\"c>", "</b>"},                 // a quote can be part of an element name
        {"<b c='x\"'><!--'-->", "</b>"},    // the other quote inside a value
    };
    const auto document = [](const std::string& markup, int levels, const std::string& closing) {
        std::string text = "<rootnode>" + markup;
        for (int i = 0; i < levels; ++i)
            text += "<a>";
        for (int i = 0; i < levels; ++i)
            text += "</a>";
        return text + closing + "</rootnode>";
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.markup);
        std::unique_ptr<XmlDocument> doc;
        std::vector<char> buffer;
        // A shallow document reads as the parser reads it.
        const std::string shallow = document(c.markup, 10, c.closing);
        buffer.assign(shallow.begin(), shallow.end());
        XmlNode* root = ParseXmlGetRootNode(buffer, doc);
        ASSERT_NE(root, nullptr);
        // A row with closing text leaves an element open, so the chain of levels hangs below that
        // element instead of the root.
        XmlNode* const parent = *c.closing ? root->first_node() : root;
        ASSERT_NE(parent, nullptr);
        int levels = 0;
        // Follows the chain down one child at a time. Ten levels show that the parser really saw
        // the tags after the odd markup.
        for (XmlNode* a = parent->first_node("a"); a; a = a->first_node("a"))
            ++levels;
        EXPECT_EQ(levels, 10);

        const std::string deep = document(c.markup, 300000, c.closing);
        buffer.assign(deep.begin(), deep.end());
        doc.reset();
        // The same markup now stands before 300000 levels, which must be counted in full for the
        // error to come.
        EXPECT_THROW(ParseXmlGetRootNode(buffer, doc), rapidxml::parse_error);
    }
}

// The check refuses only what the parser refuses: well-formed oddities still read.
TEST(ReadXmlGetRootNode, DepthCheckAcceptsWhatTheParserAccepts)
{
    // Covers a byte order mark, brackets inside a quoted entity, blanks around '=', "/>" inside a
    // value, a blank in a closing tag, and an empty comment and CDATA section.
    const char* const texts[] = {
        "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<rootnode/>",
        "<!DOCTYPE rootnode [<!ENTITY x \"[y]\">]><rootnode a = 'v>' b=\"/>\"><c/>text &amp; more</rootnode>",
        "<rootnode><a\t/><b></b ><?pi?><!----><![CDATA[]]></rootnode>",
    };
    for (const char* text : texts)
    {
        SCOPED_TRACE(text);
        std::unique_ptr<XmlDocument> doc;
        std::vector<char> buffer(text, text + std::strlen(text));
        EXPECT_NE(ParseXmlGetRootNode(buffer, doc), nullptr);
    }
}

TEST(ReadXmlGetRootNode, DepthCheckFindsTheEndOfLongTagsOutsideTheirQuotedValues)
{
    // Tags longer than the scanner's 16-byte steps, with '>', '/' and the other quote inside
    // values placed across step boundaries; self-closing ones never count as levels.
    const std::string open = "<a first=\"0123456789abcdef/>'\" second='0123456789ab\"cdef>/' third=\"x\">";
    // Two of these follow every opening tag. If they counted as levels, the row with 250 would be
    // refused too.
    const std::string closed = "<b value=\"0123456789abcdefghij>\" other='/>0123456789abcdef'/>";
    struct Row
    {
        int levels;
        bool throws;
    };
    // The root adds one level, so 251 open elements are accepted and 258 are refused.
    for (const Row row : {Row{250, false}, Row{257, true}})
    {
        std::string text = "<rootnode>";
        for (int i = 0; i < row.levels; ++i)
            text += open + closed + closed;
        for (int i = 0; i < row.levels; ++i)
            text += "</a>";
        text += "</rootnode>";
        std::unique_ptr<XmlDocument> doc;
        std::vector<char> buffer(text.begin(), text.end());
        if (row.throws)
            EXPECT_THROW(ParseXmlGetRootNode(buffer, doc), rapidxml::parse_error) << row.levels;
        else
            EXPECT_NE(ParseXmlGetRootNode(buffer, doc), nullptr) << row.levels;
    }
}
