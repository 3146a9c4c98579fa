#pragma once
// A parsed XML text for tests: the text is wrapped in "rootnode" unless it already is one.

#include "Exception.h"
#include "XmlTools.h"

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace tavrin::test
{
class XmlSnippet
{
public:
    explicit XmlSnippet(const std::string& text)
    {
        const std::string whole = text.rfind("<rootnode", 0) == 0 ? text : "<rootnode>" + text + "</rootnode>";
        mBuffer.assign(whole.begin(), whole.end());
        mBuffer.push_back('\0');
        mRoot = Velmara::ParseXmlGetRootNode(mBuffer, mDocument);
        if (!mRoot)
            throw std::runtime_error("no rootnode in " + text);
    }
    XmlSnippet(const XmlSnippet&) = delete;
    XmlSnippet& operator=(const XmlSnippet&) = delete;

    Velmara::XmlNode* root() const { return mRoot; }
    // The first element below the root (the snippet's own element).
    Velmara::XmlNode* first() const { return mRoot->first_node(); }
    // The first element of that name anywhere below the root, depth first.
    Velmara::XmlNode* find(const std::string& name) const { return Find(mRoot, name); }

private:
    static Velmara::XmlNode* Find(Velmara::XmlNode* node, const std::string& name)
    {
        for (Velmara::XmlNode* child = node->first_node(); child; child = child->next_sibling())
        {
            if (child->type() != rapidxml::node_element)
                continue;
            if (name == child->name())
                return child;
            if (Velmara::XmlNode* found = Find(child, name))
                return found;
        }
        return nullptr;
    }

    std::vector<char> mBuffer;
    std::unique_ptr<Velmara::XmlDocument> mDocument;
    Velmara::XmlNode* mRoot = nullptr;
};

// The message of a CException without its "(file::Line n)" tail.
inline std::string MessageOf(const CException& e)
{
    const std::string what = e.what();
    const std::string::size_type tail = what.rfind('(');
    return tail == std::string::npos ? what : what.substr(0, tail);
}

// The message, without that tail, of the CException that `f` throws; "<no exception>" when
// it throws none.
inline std::string ThrownMessage(const std::function<void()>& f)
{
    try
    {
        f();
    }
    catch (const CException& e)
    {
        return MessageOf(e);
    }
    return "<no exception>";
}
}  // namespace tavrin::test
