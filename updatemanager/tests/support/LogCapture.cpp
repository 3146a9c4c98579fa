/*
 * Registers its own sink with the process-wide Boost.Log core and keeps each formatted record as a
 * string. The sink is attached from construction to destruction; logging threads append lines
 * under the backend's mutex, and readers copy them out under the same one.
 */
#include "LogCapture.h"

#include <boost/log/core.hpp>
#include <boost/log/expressions.hpp>
#include <boost/log/sinks/basic_sink_backend.hpp>
#include <boost/log/sinks/sync_frontend.hpp>
#include <boost/log/trivial.hpp>
#include <boost/make_shared.hpp>

#include <mutex>

namespace tavrin::test
{
namespace
{
class Backend : public boost::log::sinks::basic_formatted_sink_backend<char, boost::log::sinks::synchronized_feeding>
{
public:
    void consume(const boost::log::record_view&, const std::string& line)
    {
        // The frontend already serializes consume calls, but Lines and Clear reach mLines without
        // passing through it, so this lock keeps them apart from a logging thread.
        std::lock_guard<std::mutex> lock(mMutex);
        mLines.push_back(line);
    }

    std::mutex mMutex;
    std::vector<std::string> mLines;
};
using Sink = boost::log::sinks::synchronous_sink<Backend>;
}  // namespace

class LogCapture::Impl
{
public:
    boost::shared_ptr<Backend> backend = boost::make_shared<Backend>();
    boost::shared_ptr<Sink> sink;
};

LogCapture::LogCapture() : mImpl(std::make_shared<Impl>())
{
    namespace expr = boost::log::expressions;
    mImpl->sink = boost::make_shared<Sink>(mImpl->backend);
    mImpl->sink->set_formatter(expr::stream << expr::attr<std::string>("Channel")
                                            << expr::attr<boost::log::trivial::severity_level>("Severity") << ": "
                                            << expr::smessage);
    // The formatter must be set before this, because records from other threads can arrive as soon
    // as the core knows the sink.
    boost::log::core::get()->add_sink(mImpl->sink);
}

LogCapture::~LogCapture()
{
    // The core shares ownership of the sink, so without this call it would go on collecting after
    // the capture is gone.
    boost::log::core::get()->remove_sink(mImpl->sink);
}

std::vector<std::string> LogCapture::Lines() const
{
    std::lock_guard<std::mutex> lock(mImpl->backend->mMutex);
    return mImpl->backend->mLines;
}

std::string LogCapture::Text() const
{
    std::string text;
    for (const auto& line : Lines())
        text += line + "\n";
    return text;
}

bool LogCapture::Contains(const std::string& text) const
{
    return Text().find(text) != std::string::npos;
}

void LogCapture::Clear()
{
    std::lock_guard<std::mutex> lock(mImpl->backend->mMutex);
    mImpl->backend->mLines.clear();
}
}  // namespace tavrin::test
