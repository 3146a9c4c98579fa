#pragma once
// The count of live audio processors and edit controllers; the last one ends the logger.

#include <mutex>

namespace Velmara
{
extern int mIsLastDestructor;  // live processors plus controllers
extern std::mutex mMutex;      // guards mIsLastDestructor and the ending of the logger
}  // namespace Velmara

class FirstCtorLastDtor
{
public:
    static void FirstCtor();
    // `name` names the caller, e.g. "Last Destructor BaseController".
    static void LastDtor(const char* name);
};
