#pragma once
// The frequency of a periodic signal from its rising zero crossings (interpolated between
// samples), and the distance of two frequencies in cents.

#include <cmath>
#include <cstddef>

namespace tavrin::test
{
// Samples at samples[0], samples[stride], ... (count of them); 0 with fewer than two crossings.
inline double ZeroCrossingFrequency(const float* samples, size_t count, size_t stride, double sampleRate)
{
    double first = -1.0;
    double last = -1.0;
    size_t crossings = 0;
    for (size_t i = 1; i < count; ++i)
    {
        const double a = samples[(i - 1) * stride];
        const double b = samples[i * stride];
        if (a < 0.0 && b >= 0.0)
        {
            const double at = static_cast<double>(i - 1) + a / (a - b);
            if (first < 0.0)
                first = at;
            last = at;
            ++crossings;
        }
    }
    if (crossings < 2)
        return 0.0;
    return static_cast<double>(crossings - 1) * sampleRate / (last - first);
}

inline double Cents(double frequency, double reference)
{
    return 1200.0 * std::log2(frequency / reference);
}

inline double NoteFrequency(int note)
{
    return 440.0 * std::pow(2.0, (note - 69) / 12.0);
}
}  // namespace tavrin::test
