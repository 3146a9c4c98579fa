#pragma once
// A process locale whose decimal separator is a comma, as hosts may set with
// setlocale(LC_ALL, ""). Restores the previous locale when destroyed.

#include <string>

namespace tavrin::test
{
class ScopedCommaLocale
{
public:
    ScopedCommaLocale();
    ~ScopedCommaLocale();
    ScopedCommaLocale(const ScopedCommaLocale&) = delete;
    ScopedCommaLocale& operator=(const ScopedCommaLocale&) = delete;

    // False when no such locale could be installed or built; the locale is then unchanged.
    bool active() const { return mActive; }

private:
    std::string mPrevious;
    bool mActive = false;
};
}  // namespace tavrin::test
