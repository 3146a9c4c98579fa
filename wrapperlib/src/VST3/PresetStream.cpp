#include "VST3/PresetStream.h"

#include "Exception.h"
#include "Log.h"
#include "Preset/PresetArchive.h"

#include <string>
#include <vector>

namespace Velmara
{
namespace WrapperLib
{
namespace
{
const char* const kCategory = "preset";
}  // namespace

Steinberg::IBStream& operator<<(Steinberg::IBStream& stream, JuceVelmaraLib::PresetData const& preset)
{
    const std::string archive = JuceVelmaraLib::PresetArchiveText(preset);
    Steinberg::int32 written = 0;
    const auto size = static_cast<Steinberg::int32>(archive.size());
    if (stream.write(const_cast<char*>(archive.data()), size, &written) != Steinberg::kResultOk || written < size)
        VLOG_ERROR(kCategory, "error while writing in IBstream");
    return stream;
}

JuceVelmaraLib::PresetData& operator<<(JuceVelmaraLib::PresetData& preset, Steinberg::IBStream const& constStream)
{
    // The stream interface has no const operations; reading moves its position only.
    auto& stream = const_cast<Steinberg::IBStream&>(constStream);
    Steinberg::int64 start = 0;
    Steinberg::int64 end = 0;
    if (stream.tell(&start) != Steinberg::kResultOk ||
        stream.seek(0, Steinberg::IBStream::kIBSeekEnd, &end) != Steinberg::kResultOk ||
        stream.seek(start, Steinberg::IBStream::kIBSeekSet, nullptr) != Steinberg::kResultOk || end < start)
        THROW_CEXCEPTION("the state stream can not tell its size");
    const Steinberg::int64 length = end - start;
    if (length > static_cast<Steinberg::int64>(JuceVelmaraLib::kMaxArchiveBytes))
        THROW_CEXCEPTION("the state stream holds " + std::to_string(length) + " bytes, more than a preset archive");
    std::vector<char> bytes(static_cast<std::size_t>(length), '\0');
    Steinberg::int32 read = 0;
    if (length > 0 &&
        (stream.read(bytes.data(), static_cast<Steinberg::int32>(length), &read) != Steinberg::kResultOk ||
         read < length))
        VLOG_ERROR(kCategory, "error while reading in IBstream");
    JuceVelmaraLib::PresetData parsed;
    JuceVelmaraLib::ReadPresetArchive(bytes.data(), bytes.size(), parsed);
    preset = std::move(parsed);
    return preset;
}
}  // namespace WrapperLib
}  // namespace Velmara
