/*
 * Sets up Boost.Log for the application: one logger per area, each with a fixed channel text, and
 * a file sink that receives their records. The loggers work without InitLog, but records reach the
 * log files only after it has run. It should run once, since each call adds another sink and would
 * write every record again.
 */
#include "UpdateManagerLog.h"

#include <boost/filesystem/operations.hpp>
#include <boost/log/attributes/current_process_id.hpp>
#include <boost/log/core.hpp>
#include <boost/log/expressions.hpp>
#include <boost/log/sinks/text_file_backend.hpp>
#include <boost/log/utility/setup/common_attributes.hpp>
#include <boost/log/utility/setup/file.hpp>
#include <boost/log/utility/setup/formatter_parser.hpp>

#include <cstdlib>

namespace UpdateManager
{
// The names are padded to equal width, so that the text after the channel lines up in the log.
const char* const kInternetChannelPrefix = "| internet | ";
const char* const kResourcesChannelPrefix = "| resource | ";
const char* const kLocalChannelPrefix = "| local    | ";
const char* const kApplicationChannelPrefix = "| app      | ";
const char* const kUserChannelPrefix = "| user     | ";
const char* const kDownloadChannelPrefix = "| download | ";
const char* const kInstallChannelPrefix = "| install  | ";

namespace keywords = boost::log::keywords;

// Each macro defines how its logger is built; the logger itself is created on its first use
// through get().
BOOST_LOG_GLOBAL_LOGGER_CTOR_ARGS(internet, ChannelLogger, (keywords::channel = kInternetChannelPrefix))
BOOST_LOG_GLOBAL_LOGGER_CTOR_ARGS(resources, ChannelLogger, (keywords::channel = kResourcesChannelPrefix))
BOOST_LOG_GLOBAL_LOGGER_CTOR_ARGS(local, ChannelLogger, (keywords::channel = kLocalChannelPrefix))
BOOST_LOG_GLOBAL_LOGGER_CTOR_ARGS(app, ChannelLogger, (keywords::channel = kApplicationChannelPrefix))
BOOST_LOG_GLOBAL_LOGGER_CTOR_ARGS(user, ChannelLogger, (keywords::channel = kUserChannelPrefix))
BOOST_LOG_GLOBAL_LOGGER_CTOR_ARGS(download, ChannelLogger, (keywords::channel = kDownloadChannelPrefix))
BOOST_LOG_GLOBAL_LOGGER_CTOR_ARGS(install, ChannelLogger, (keywords::channel = kInstallChannelPrefix))

namespace Log
{
// %N is replaced by the file counter.
const char* const kFileFomatString = "updatemanager_%N.log";
const char* const kMessageFormatString = "[%TimeStamp%]: %Channel% <%Severity%> %Message%";
const unsigned kFileRotationSize = 2097152;
const unsigned kFileMaxSize = 262144;

boost::filesystem::path GetLogDir()
{
    std::string home = "~/";
    if (const char* env = std::getenv("HOME"))
        home = env;
    return boost::filesystem::path(home) / "updatemanager" / "logs";
}

ChannelLogger CreateLoggerWithChannel(const char* channel)
{
    // The logger's channel type is std::string, so the C string is converted explicitly.
    return ChannelLogger(keywords::channel = std::string(channel));
}

void InitLog()
{
    namespace sinks = boost::log::sinks;
    const boost::filesystem::path dir = GetLogDir();
    // An existing folder is not an error; one that cannot be made throws before any sink is added.
    boost::filesystem::create_directories(dir);

    // add_file_log parses the format string at once, so the formatter for %Severity% must be
    // registered before it.
    boost::log::register_simple_formatter_factory<boost::log::trivial::severity_level, char>("Severity");
    // A new file begins at the size limit or at midnight, whichever comes first. Append mode keeps
    // what an existing file of the same name holds.
    boost::log::add_file_log(keywords::file_name = (dir / kFileFomatString).string(),
                             keywords::rotation_size = kFileRotationSize,
                             keywords::time_based_rotation = sinks::file::rotation_at_time_point(0, 0, 0),
                             keywords::target = dir.string(), keywords::max_size = kFileMaxSize,
                             keywords::open_mode = std::ios_base::out | std::ios_base::app,
                             keywords::format = kMessageFormatString,
                             keywords::filter = boost::log::trivial::severity >= boost::log::trivial::info);
    // Supplies the TimeStamp attribute that the message format prints.
    boost::log::add_common_attributes();

    UPDATE_LOG(app, info) << "======================================";
    UPDATE_LOG(app, info) << "=     UPDATE MANAGER LOG INIT        =";
    UPDATE_LOG(app, info) << "Current directory: " << boost::filesystem::current_path();
}
}  // namespace Log
}  // namespace UpdateManager
