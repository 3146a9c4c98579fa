/*
 * Moves preset archives between PresetData and VST3 streams. Writing builds the archive text and
 * passes it to WriteArchive; reading measures the rest of the stream, loads it into memory and
 * parses it. Write errors are logged, while a stream that cannot be measured or is too large
 * throws.
 */
#include "VST3/PresetStream.h"

#include "Exception.h"
#include "Log.h"
#include "Preset/PresetArchive.h"
#include "Resources.h"

#include <fstream>
#include <string>
#include <vector>

namespace Velmara
{
namespace WrapperLib
{
namespace
{
const char* const kCategory = "preset";

bool WriteArchive(Steinberg::IBStream& stream, const std::string& archive)
{
    Steinberg::int32 written = 0;
    const auto size = static_cast<Steinberg::int32>(archive.size());
    // The byte count is checked too, because a stream may report success after taking only part of
    // the data.
    if (stream.write(const_cast<char*>(archive.data()), size, &written) == Steinberg::kResultOk && written == size)
        return true;
    VLOG_ERROR(kCategory, "error while writing in IBstream");
    return false;
}
}  // namespace

Steinberg::IBStream& operator<<(Steinberg::IBStream& stream, JuceVelmaraLib::PresetData const& preset)
{
    // The result is dropped because the operator must return the stream; WriteHostState is the
    // variant that reports failure.
    WriteArchive(stream, JuceVelmaraLib::PresetArchiveText(preset));
    return stream;
}

JuceVelmaraLib::PresetData& operator<<(JuceVelmaraLib::PresetData& preset, Steinberg::IBStream const& constStream)
{
    // The stream interface has no const operations; reading moves its position only.
    auto& stream = const_cast<Steinberg::IBStream&>(constStream);
    // The size is the distance from the current position to the end, so a state that starts at 100
    // in a stream of 350 bytes has 250. The position is put back before reading.
    Steinberg::int64 start = 0;
    Steinberg::int64 end = 0;
    if (stream.tell(&start) != Steinberg::kResultOk ||
        stream.seek(0, Steinberg::IBStream::kIBSeekEnd, &end) != Steinberg::kResultOk ||
        stream.seek(start, Steinberg::IBStream::kIBSeekSet, nullptr) != Steinberg::kResultOk || end < start)
        THROW_CEXCEPTION("the state stream can not tell its size");
    const Steinberg::int64 length = end - start;
    // Checked before the buffer is allocated, so an oversized stream costs no memory.
    if (length > static_cast<Steinberg::int64>(JuceVelmaraLib::kMaxArchiveBytes))
        THROW_CEXCEPTION("the state stream holds " + std::to_string(length) + " bytes, more than a preset archive");
    std::vector<char> bytes(static_cast<std::size_t>(length), '\0');
    Steinberg::int32 read = 0;
    // A failed or short read is only logged; the parser still gets the full length, with zeros
    // where nothing was read.
    if (length > 0 &&
        (stream.read(bytes.data(), static_cast<Steinberg::int32>(length), &read) != Steinberg::kResultOk ||
         read < length))
        VLOG_ERROR(kCategory, "error while reading in IBstream");
    // Parsed into a local first, so an exception from the parser leaves the caller's preset
    // unchanged.
    JuceVelmaraLib::PresetData parsed;
    JuceVelmaraLib::ReadPresetArchive(bytes.data(), bytes.size(), parsed);
    preset = std::move(parsed);
    return preset;
}

bool HasStateBytes(Steinberg::IBStream& stream)
{
    Steinberg::int64 position = 0;
    if (stream.tell(&position) != Steinberg::kResultOk)
        return false;
    char byte = 0;
    Steinberg::int32 read = 0;
    // Tries to read one byte instead of asking for a size, then seeks back so that the state can
    // still be read from its start.
    const bool has = stream.read(&byte, 1, &read) == Steinberg::kResultOk && read == 1;
    stream.seek(position, Steinberg::IBStream::kIBSeekSet, nullptr);
    return has;
}

bool WriteHostState(Steinberg::IBStream& stream, JuceVelmaraLib::PresetData const& preset, char const* debugFile)
{
    // The archive is built once for the stream and the debug copy.
    const std::string archive = JuceVelmaraLib::PresetArchiveText(preset);
    if (!WriteArchive(stream, archive))
        return false;
    // From here on the result stays true: the host already has its state, and trouble with the
    // debug copy must not turn that into a failure.
    if (!CSingleton<CLog>::getInstance()->IsRecorded("state", ELogLevel::kDebug))
        return true;
    const std::string folder = Resources::getInstance()->GetResourcesFolder();
    if (folder.empty())
    {
        VLOG_ERROR("description", "Resources Folder not yet defined");
        return true;
    }
    std::ofstream file(folder + "/" + debugFile, std::ios::binary | std::ios::trunc);
    if (file)
        file.write(archive.data(), static_cast<std::streamsize>(archive.size()));
    return true;
}
}  // namespace WrapperLib
}  // namespace Velmara
