#pragma once
// Fixtures shared by the preset tests.

#include "LogCapture.h"
#include "Preset/PresetData.h"
#include "TestSupport.h"
#include "ZipFile.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace tavrin::test
{
// Records everything logged in category "preset" (and "gui") while alive, or in the
// categories of the given log configuration.
class PresetLogCapture : public LogCapture
{
public:
    explicit PresetLogCapture(const std::string& conf = "preset debug\ngui debug\n") : LogCapture(conf) {}
    // Waits until `needle` was logged.
    bool Saw(const std::string& needle)
    {
        return WaitFor([&] { return Contains(needle); });
    }
    // True when `needle` was logged so far (the records written are drained first, no waiting).
    bool Has(const std::string& needle) { return Contains(needle); }
};

// Records the largest single operator new request between the two calls (not in sanitizer
// builds, which keep their own allocator).
bool AllocationTrackingAvailable();
void StartAllocationTracking();
std::size_t StopAllocationTracking();

inline Velmara::JuceVelmaraLib::PresetData MakePreset(const std::string& name, const std::string& bank,
                                                      const std::string& type = "Unknown", bool factory = false)
{
    Velmara::JuceVelmaraLib::PresetData preset;
    preset.mId = {name, bank, type, factory};
    return preset;
}

// The bytes of a zip of the named entries, in order: a preset bundle as a file holds it.
inline std::string BundleBytes(const std::vector<std::pair<std::string, std::string>>& entries)
{
    zip::ZipFile bundle;
    for (const auto& [name, content] : entries)
    {
        std::stringstream in(content);
        EXPECT_TRUE(bundle.AddFile(name, in)) << name;
    }
    std::ostringstream out;
    out << bundle;
    return out.str();
}
}  // namespace tavrin::test
