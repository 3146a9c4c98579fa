#pragma once
// Collects the update log's channel records while it lives ("<channel><severity>: <message>").
// Adding a sink replaces Boost.Log's default console output for that time.

#include <memory>
#include <string>
#include <vector>

namespace tavrin::test
{
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> Lines() const;
    std::string Text() const;
    bool Contains(const std::string& text) const;
    void Clear();

    class Impl;

private:
    std::shared_ptr<Impl> mImpl;
};
}  // namespace tavrin::test
