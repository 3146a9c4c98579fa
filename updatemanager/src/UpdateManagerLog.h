#pragma once
// Severity-and-channel loggers of the update application, one per area.
// Without a sink Boost.Log's default output writes every record to the console.

#include <boost/filesystem/path.hpp>
#include <boost/log/sources/global_logger_storage.hpp>
#include <boost/log/sources/record_ostream.hpp>
#include <boost/log/sources/severity_channel_logger.hpp>
#include <boost/log/trivial.hpp>

#include <string>

namespace UpdateManager
{
using ChannelLogger = boost::log::sources::severity_channel_logger_mt<boost::log::trivial::severity_level, std::string>;

extern const char* const kInternetChannelPrefix;     // "| internet | "
extern const char* const kResourcesChannelPrefix;    // "| resource | "
extern const char* const kLocalChannelPrefix;        // "| local    | "
extern const char* const kApplicationChannelPrefix;  // "| app      | "
extern const char* const kUserChannelPrefix;         // "| user     | "
extern const char* const kDownloadChannelPrefix;     // "| download | "
extern const char* const kInstallChannelPrefix;      // "| install  | "

BOOST_LOG_GLOBAL_LOGGER(internet, ChannelLogger)
BOOST_LOG_GLOBAL_LOGGER(resources, ChannelLogger)
BOOST_LOG_GLOBAL_LOGGER(local, ChannelLogger)
BOOST_LOG_GLOBAL_LOGGER(app, ChannelLogger)
BOOST_LOG_GLOBAL_LOGGER(user, ChannelLogger)
BOOST_LOG_GLOBAL_LOGGER(download, ChannelLogger)
BOOST_LOG_GLOBAL_LOGGER(install, ChannelLogger)

namespace Log
{
extern const char* const kFileFomatString;      // "updatemanager_%N.log"
extern const char* const kMessageFormatString;  // "[%TimeStamp%]: %Channel% <%Severity%> %Message%"
extern const unsigned kFileRotationSize;        // 2 MiB
extern const unsigned kFileMaxSize;             // 256 KiB

// "~/updatemanager/logs", the "~" replaced by $HOME when it is set.
boost::filesystem::path GetLogDir();

ChannelLogger CreateLoggerWithChannel(const char* channel);

// Sends info and above to rotating files in GetLogDir(); throws when the folder cannot be made.
void InitLog();
}  // namespace Log
}  // namespace UpdateManager

// Record on one of the channel loggers above: UPDATE_LOG(internet, info) << "text";
#define UPDATE_LOG(tag, level) BOOST_LOG_SEV(::UpdateManager::tag::get(), ::boost::log::trivial::level)
