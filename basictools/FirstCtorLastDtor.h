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
    // The number of live processors and controllers.
    static int Count();
};

// Counts its owner as a live processor or controller while it exists. Declared as the
// owner's first member it is released last, after everything else the owner releases
// has recorded, so the logger it may end is not made again by those records; and it is
// released as well when the owner's constructor throws.
class CountedInstance
{
public:
    explicit CountedInstance(const char* lastDtorName) : mName(lastDtorName) { FirstCtorLastDtor::FirstCtor(); }
    ~CountedInstance() { FirstCtorLastDtor::LastDtor(mName); }
    CountedInstance(const CountedInstance&) = delete;
    CountedInstance& operator=(const CountedInstance&) = delete;

private:
    const char* mName;
};
