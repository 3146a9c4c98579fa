#pragma once
// The category logger of both programs.

#include "Singleton.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>

enum class ELogLevel : int
{
    kDebug = 0,
    kInfo = 1,
    kNotice = 2,
    kWarning = 3,
    kError = 4,
    kExcept = 5,
    kAssert = 6
};

extern const char* const DicoLog[7];

namespace Velmara
{
extern const char* const kDefault_Dir;  // "/Library/Velmara/"
}

class CLog : public CSingleton<CLog>
{
public:
    // Receiver of every recorded line; must accept calls from any thread.
    class Output
    {
    public:
        virtual void Print(std::string const& text) = 0;
    };

    ~CLog() override;

    // True when a record in this category and level would be kept.
    bool IsRecorded(const char* category, ELogLevel level) const;

    template <class... Args>
    void buildLog(const char* category, ELogLevel level, Args&&... args)
    {
        std::ostringstream stream;
        (stream << ... << std::forward<Args>(args));
        checkAndRecordLog(category, level, stream);
    }

    template <class... Details>
    void cond_assert(bool condition, const char* expression, unsigned line, const char* file,
                     const char* category, Details&&... details)
    {
        if (condition)
            return;
        buildLog(category, ELogLevel::kError, "assert fail  => ", expression, "\nat file : ", file, " +",
                 line, "\n", std::forward<Details>(details)...);
        StopWorkingThread();
        if (IsRecorded(category, ELogLevel::kAssert) && Threshold(category) <= ELogLevel::kExcept)
            throw std::logic_error(expression);
    }

    void checkAndRecordLog(const char* category, ELogLevel level, std::ostringstream& stream);
    std::string getLogMsg(const char* category, ELogLevel level, std::ostringstream& stream);
    void reloadConf(const std::string& path);
    void parseConfFile(const std::string& path);
    void StartWorkingThread();
    void StopWorkingThread();

    // Sets or clears the receiver; clearing waits for a call in progress.
    void SetOutput(Output* output);

private:
    friend class CSingleton<CLog>;
    CLog();
    ELogLevel Threshold(const char* category) const;

    mutable std::mutex mMutex;
    std::map<std::string, ELogLevel> mCategories;
    Output* mOutput = nullptr;
    int64_t mStartMicros = 0;
};

// Logging front: an unconfigured category costs one look-up and no formatting.
#define VLOG(category, level, ...)                                              \
    do                                                                          \
    {                                                                           \
        CLog* vlog_logger_ = CSingleton<CLog>::getInstance();                   \
        if (vlog_logger_->IsRecorded((category), (level)))                      \
            vlog_logger_->buildLog((category), (level), __VA_ARGS__);           \
    } while (0)

#define VLOG_DEBUG(category, ...) VLOG(category, ELogLevel::kDebug, __VA_ARGS__)
#define VLOG_INFO(category, ...) VLOG(category, ELogLevel::kInfo, __VA_ARGS__)
#define VLOG_NOTICE(category, ...) VLOG(category, ELogLevel::kNotice, __VA_ARGS__)
#define VLOG_WARNING(category, ...) VLOG(category, ELogLevel::kWarning, __VA_ARGS__)
#define VLOG_ERROR(category, ...) VLOG(category, ELogLevel::kError, __VA_ARGS__)

#define COND_ASSERT(condition, category, ...) \
    CSingleton<CLog>::getInstance()->cond_assert((condition), #condition, __LINE__, __FILE__, (category), ##__VA_ARGS__)
