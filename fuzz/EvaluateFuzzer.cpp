// Evaluates arbitrary text as a layout expression over the geometry macros. A refused
// text must end in a CException or, for a text that ends inside parentheses, in
// std::out_of_range; evaluation must be deterministic.
#include "ArithmeticExpression.h"
#include "Exception.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::map<std::string, double> values = {
        {"PW", 400.}, {"PH", 300.}, {"PXB", 10.}, {"PXE", 90.}, {"PYB", -1.}, {"PYE", 25.5},
        {"FILL", 120.}, {"W", 7.}, {"WIDTH", 1e300}, {"X_1", -0.125},
    };
    const std::string text(reinterpret_cast<const char*>(data), size);
    double first = 0.;
    try
    {
        first = Velmara::evaluate(text, values);
    }
    catch (const CException&)
    {
        return 0;
    }
    catch (const std::out_of_range&)
    {
        return 0;
    }
    const double second = Velmara::evaluate(text, values);
    if (std::memcmp(&first, &second, sizeof first) != 0 && !(std::isnan(first) && std::isnan(second)))
        std::abort();
    return 0;
}
