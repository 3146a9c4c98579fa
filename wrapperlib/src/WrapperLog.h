#pragma once
// Record helpers of the plug-in core, on top of the logger's front macros.

#include "Log.h"

#include <cstring>

namespace Velmara
{
namespace WrapperLib
{
// The file name part of a source path.
constexpr char const* SourceFileName(char const* path)
{
    char const* name = path;
    for (char const* p = path; *p; ++p)
        if (*p == '/' || *p == '\\')
            name = p + 1;
    return name;
}
}  // namespace WrapperLib
}  // namespace Velmara

// Stream arguments that open a located record: "<file>:<line> [ <operation> ] ".
#define WRAPPER_LOCATION(operation) \
    ::Velmara::WrapperLib::SourceFileName(__FILE__), ":", __LINE__, " [ ", (operation), " ] "

// Records the failed-check text of the logger's assertion at level error, without
// draining or throwing, when `condition` is false.
#define WRAPPER_FAILED_CHECK(condition, category, ...) \
    WRAPPER_FAILED_CHECK_TEXT((condition), #condition, category, ##__VA_ARGS__)

// The same with the check's text given apart from the condition.
#define WRAPPER_FAILED_CHECK_TEXT(condition, text, category, ...)                                            \
    do                                                                                                        \
    {                                                                                                         \
        if (!(condition))                                                                                     \
            VLOG_ERROR((category), "assert fail  => ", (text), "\nat file : ", __FILE__, " +", __LINE__, "\n", \
                       ##__VA_ARGS__);                                                                        \
    } while (0)

// One line of a variable dump: "\n[LOG] ## <expression> = <value>".
#define WRAPPER_VAR(name, value) "\n[LOG] ## ", (name), " = ", (value)
