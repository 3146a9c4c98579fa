#pragma once
// Fixtures shared by the preset tests.

#include "Log.h"
#include "Preset/PresetData.h"
#include "TestSupport.h"

#include <cstddef>
#include <mutex>
#include <string>

namespace tavrin::test
{
// Records everything logged in category "preset" (and "gui") while alive, or in the
// categories of the given log configuration.
class PresetLogCapture : public CLog::Output
{
public:
    explicit PresetLogCapture(const std::string& conf = "preset debug\ngui debug\n")
    {
        WriteFile(mDir.path() / "log.conf", conf);
        CSingleton<CLog>::getInstance()->reloadConf((mDir.path() / "log.conf").string());
        CSingleton<CLog>::getInstance()->SetOutput(this);
    }
    ~PresetLogCapture()
    {
        CSingleton<CLog>::getInstance()->SetOutput(nullptr);
        WriteFile(mDir.path() / "log.conf", "");
        CSingleton<CLog>::getInstance()->reloadConf((mDir.path() / "log.conf").string());
    }
    void Print(std::string const& text) override
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mText += text;
        mText += '\n';
    }
    // Waits until `needle` was logged.
    bool Saw(const std::string& needle)
    {
        return WaitFor([&] {
            std::lock_guard<std::mutex> lock(mMutex);
            return mText.find(needle) != std::string::npos;
        });
    }

    // True when `needle` was logged so far (the records written are drained first, no waiting).
    bool Has(const std::string& needle)
    {
        CLog::Flush();
        std::lock_guard<std::mutex> lock(mMutex);
        return mText.find(needle) != std::string::npos;
    }

private:
    TempDir mDir;
    std::mutex mMutex;
    std::string mText;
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
}  // namespace tavrin::test
