#pragma once
// "Catch, log, answer a result" at the entries that hosts and files call: no exception leaves
// them.

#include <exception>
#include <type_traits>

namespace Velmara
{
namespace WrapperLib
{
// Answers body(). When it throws, onError is called with the exception's text (null for an
// exception that is not a std::exception) and `failed` is answered; an exception thrown by
// onError itself (a logger configured to throw) is swallowed.
template <typename Body, typename OnError>
std::invoke_result_t<Body&> GuardedCall(std::invoke_result_t<Body&> failed, Body&& body, OnError&& onError) noexcept
{
    try
    {
        return body();
    }
    catch (std::exception const& e)
    {
        try
        {
            onError(e.what());
        }
        catch (...)
        {
        }
    }
    catch (...)
    {
        try
        {
            onError(static_cast<char const*>(nullptr));
        }
        catch (...)
        {
        }
    }
    return failed;
}
}  // namespace WrapperLib
}  // namespace Velmara
