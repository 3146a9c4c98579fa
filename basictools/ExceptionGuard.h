#pragma once
// Work that runs inside JUCE's or the host's callbacks: no exception may leave it.

#include "Log.h"

#include <exception>

// Runs `function`. An exception it throws is recorded at "error" in `category` as `what`
// + " failed: " + its text, and goes no further. False when one was thrown.
template <class Function>
bool RunLoggingExceptions(char const* category, char const* what, Function&& function)
{
    try
    {
        function();
        return true;
    }
    catch (std::exception const& e)
    {
        VLOG_ERROR(category, what, " failed: ", e.what());
    }
    catch (...)
    {
        VLOG_ERROR(category, what, " failed: unknown exception");
    }
    return false;
}
