#pragma once
// Records the log lines of some categories, at every level, for one test.

#include "../../tests/support/LogCapture.h"

#include <chrono>
#include <string>
#include <vector>

class LogCapture : public tavrin::test::LogCapture
{
public:
    explicit LogCapture(std::vector<std::string> const& categories) : tavrin::test::LogCapture(Conf(categories)) {}

    // Waits (bounded) until the text holds `part`.
    bool Contains(std::string const& part)
    {
        return tavrin::test::WaitFor([&] { return Text().find(part) != std::string::npos; },
                                     std::chrono::seconds(5));
    }

private:
    static std::string Conf(std::vector<std::string> const& categories)
    {
        std::string conf;
        for (std::string const& category : categories)
            conf += category + " debug\n";
        return conf;
    }
};
