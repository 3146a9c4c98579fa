/*
 * Counts live instances under a mutex, prints each change to stdout, and destroys the logger when
 * the count falls below one. FirstCtor() and LastDtor() must be called in pairs, or the logger
 * ends too early or stays.
 */
#include "FirstCtorLastDtor.h"
#include "Log.h"

#include <cstdio>
#include <string>

namespace Velmara
{
int mIsLastDestructor = 0;
std::mutex mMutex;
}  // namespace Velmara

namespace
{
void Print(const std::string& text)
{
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}
}  // namespace

void FirstCtorLastDtor::FirstCtor()
{
    std::lock_guard<std::mutex> lock(Velmara::mMutex);
    ++Velmara::mIsLastDestructor;
    Print("FirstCtor " + std::to_string(Velmara::mIsLastDestructor) + "\n");
}

void FirstCtorLastDtor::LastDtor(const char* name)
{
    std::lock_guard<std::mutex> lock(Velmara::mMutex);
    --Velmara::mIsLastDestructor;
    Print(std::string(name ? name : "") + " " + std::to_string(Velmara::mIsLastDestructor));
    if (Velmara::mIsLastDestructor < 1)
    {
        Print(" KILL\n");
        // Taken while the count's mutex is held; code needing both must lock in this order.
        std::lock_guard<std::mutex> logLock(CSingleton<CLog>::mMutex);
        CSingleton<CLog>::destroyInstanceLocked();
    }
    Print("\n");
}

int FirstCtorLastDtor::Count()
{
    std::lock_guard<std::mutex> lock(Velmara::mMutex);
    return Velmara::mIsLastDestructor;
}
