/*
 * Reads and writes zip archives whose entries are stored uncompressed, holding each entry's
 * content in a map by name and its directory record in a vector that keeps the archive order.
 * Adding a file checks all limits first, then updates the map, the vector and two running sizes
 * together; every record must have content under its name. Writing puts out the local headers with
 * their contents, then the central directory, then the end record, with offsets computed afresh.
 * Reading walks the local headers to find the central directory and walks that to the end record.
 * It then parses the records, checks every entry against its local header and checksum, and fills
 * the ZipFile last, so a throw leaves it unchanged.
 */
#include "ZipFile.h"

#include "Exception.h"
#include "Log.h"

#include <boost/crc.hpp>

#include <algorithm>
#include <ctime>
#include <istream>
#include <limits>
#include <ostream>
#include <set>
#include <sstream>

namespace zip
{
namespace
{
const char* const kCategory = "common";

const char* const kBadLocalSignature = "incorrect file format, signature of local header in zip file is ";
const char* const kBadCentralSignature = "incorrect file format, signature of dir central in zip file is ";
const char* const kBadEndSignature = "incorrect file format, signature of end dir central in zip file is ";
const char* const kMultiDisk = "We dont support more than one disk, this disk id is ";

// Logs at error in "common" and throws the same text, located here.
#define ZIP_FAIL(text)                           \
    do                                           \
    {                                            \
        const std::string zipFailText_ = (text); \
        VLOG_ERROR(kCategory, zipFailText_);     \
        THROW_CEXCEPTION(zipFailText_);          \
    } while (0)

// Zip numbers are little-endian: the bytes 0x34 0x12 give 0x1234. The pointer is to unsigned char
// so that bytes from 0x80 up are not sign-extended.
uint16_t Get16(const unsigned char* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t Get32(const unsigned char* p)
{
    // Each byte is widened before its shift; as a plain int, a top byte of 0x80 or more shifted by
    // 24 would not fit.
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

// The pointer is taken by reference and moves past the bytes written, so a run of Put calls lays
// out a header in call order. Bytes are emitted low first whatever the machine's own order.
void Put16(char*& p, uint16_t v)
{
    *p++ = static_cast<char>(v & 0xFF);
    *p++ = static_cast<char>(v >> 8);
}

void Put32(char*& p, uint32_t v)
{
    // For example, 0x01020304 is stored as 04 03 02 01.
    for (int i = 0; i < 4; ++i)
        *p++ = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Reads of an input stream whose length is known first: every read is checked against
// that length before anything is read, sought or allocated.
class Reader
{
public:
    // Finds the length by seeking to the end, then puts the stream back where it was. Error flags
    // are cleared first because tellg fails on a stream already in a failed state.
    explicit Reader(std::istream& input) : mInput(input)
    {
        mInput.clear();
        const std::streampos here = mInput.tellg();
        mInput.seekg(0, std::ios::end);
        const std::streampos end = mInput.tellg();
        // An input that cannot be measured counts as empty, so any read of one byte or more is
        // refused.
        mLength = end < 0 ? 0 : static_cast<uint64_t>(end);
        mInput.clear();
        mInput.seekg(here < 0 ? std::streampos(0) : here);
        mPosition = here < 0 ? 0 : static_cast<uint64_t>(here);
    }

    uint64_t Length() const { return mLength; }
    uint64_t Position() const { return mPosition; }

    // True when `size` bytes at `position` lie within the first `limit` bytes of the input.
    bool Fits(uint64_t position, uint64_t size, uint64_t limit) const
    {
        limit = std::min(limit, mLength);
        // The size is compared with what remains, because position + size could wrap around. With
        // a limit of 100 and position 90, 10 bytes fit and 11 do not.
        return position <= limit && size <= limit - position;
    }

    // Reads `size` bytes at `position`; false when they do not lie within `limit` (nothing
    // is read then) or the stream gives fewer.
    bool ReadAt(uint64_t position, void* out, size_t size, uint64_t limit)
    {
        if (!Fits(position, size, limit))
            return false;
        // Seeking a file stream drops its buffer: only seek when not already there.
        if (position != mPosition || !mInput.good())
        {
            // After an earlier failed read the fail flag would make seekg do nothing, so the flags
            // go first.
            mInput.clear();
            mInput.seekg(static_cast<std::streamoff>(position));
        }
        mInput.read(static_cast<char*>(out), static_cast<std::streamsize>(size));
        if (static_cast<size_t>(mInput.gcount()) != size)
        {
            // After a short read the stream's place is not relied on; this value makes the next
            // read seek.
            mPosition = kUnknown;
            return false;
        }
        mPosition = position + size;
        return true;
    }

    // The range is checked before the string is resized, so a length field in a damaged archive
    // cannot cause an allocation larger than the input itself.
    bool ReadAt(uint64_t position, std::string& out, size_t size, uint64_t limit)
    {
        if (!Fits(position, size, limit))
            return false;
        out.resize(size);
        if (size == 0)
            return true;
        return ReadAt(position, &out[0], size, limit);
    }

    // The 4 bytes at `position` as a number, the missing ones (past `limit`) as zeros.
    uint32_t SignatureAt(uint64_t position, uint64_t limit)
    {
        unsigned char bytes[4] = {0, 0, 0, 0};
        limit = std::min(limit, mLength);
        // With a limit of 10 and position 8, two bytes are read and the upper two stay zero. At or
        // past the limit nothing is read and the result is 0.
        const uint64_t available = position < limit ? std::min<uint64_t>(4, limit - position) : 0;
        if (available > 0 && !ReadAt(position, bytes, static_cast<size_t>(available), limit))
            std::fill(bytes, bytes + 4, 0);
        return Get32(bytes);
    }

private:
    static constexpr uint64_t kUnknown = std::numeric_limits<uint64_t>::max();
    std::istream& mInput;
    uint64_t mLength = 0;
    uint64_t mPosition = 0;
};

// This only logs. Whether the damage is fatal is up to the caller: the record readers throw right
// after it, while the local header walk just stops.
void LogTruncated(uint64_t length, uint64_t position, const std::string& what)
{
    VLOG_ERROR(kCategory, "the zip data of ", length, " bytes ends inside the ", what, " at offset ", position);
}

// One central directory record at `position`, which must lie wholly within `limit`.
ZipDirectory ReadCentralRecord(Reader& reader, uint64_t position, uint64_t limit)
{
    unsigned char h[kCentralHeaderSize];
    if (!reader.ReadAt(position, h, sizeof h, limit))
    {
        LogTruncated(reader.Length(), position, "central directory");
        ZIP_FAIL(kBadCentralSignature + std::to_string(reader.SignatureAt(position, limit)));
    }
    const uint32_t signature = Get32(h);
    if (signature != kCentralHeaderSignature)
        ZIP_FAIL(kBadCentralSignature + std::to_string(signature));

    ZipDirectory record;
    record.versionMadeBy = Get16(h + 4);
    record.versionNeeded = Get16(h + 6);
    record.flags = Get16(h + 8);
    record.compressionMethod = Get16(h + 10);
    record.lastModTime = Get16(h + 12);
    record.lastModDate = Get16(h + 14);
    record.crc32 = Get32(h + 16);
    record.compressedSize = Get32(h + 20);
    record.uncompressedSize = Get32(h + 24);
    // The three lengths are not kept in the record: the strings read below carry them as their
    // sizes, and the writer takes them from there.
    const uint16_t nameLength = Get16(h + 28);
    const uint16_t extraLength = Get16(h + 30);
    const uint16_t commentLength = Get16(h + 32);
    record.diskNumberStart = Get16(h + 34);
    record.internalAttributes = Get16(h + 36);
    record.externalAttributes = Get32(h + 38);
    record.localHeaderOffset = Get32(h + 42);

    // Name, extra field and comment follow the fixed part without gaps, in that order. Each may be
    // empty, and together with the fixed part they make up CentralRecordSize, by which callers
    // step to the next record.
    uint64_t at = position + kCentralHeaderSize;
    if (!reader.ReadAt(at, record.fileName, nameLength, limit) ||
        !reader.ReadAt(at + nameLength, record.extraField, extraLength, limit) ||
        !reader.ReadAt(at + nameLength + extraLength, record.comment, commentLength, limit))
    {
        LogTruncated(reader.Length(), position, "central directory record");
        ZIP_FAIL(kBadCentralSignature + std::to_string(signature));
    }
    return record;
}

// Reads and checks one entry's local header and content; everything must lie within `limit`.
Bytes LoadLocalData(const ZipDirectory& record, Reader& reader, uint64_t limit)
{
    // The offset comes from the archive and may point anywhere, so it is used only through the
    // reader's range checks.
    const uint64_t offset = record.localHeaderOffset;
    unsigned char h[kLocalHeaderSize];
    if (!reader.ReadAt(offset, h, sizeof h, limit))
    {
        LogTruncated(reader.Length(), offset, "local header");
        ZIP_FAIL(kBadLocalSignature + std::to_string(reader.SignatureAt(offset, limit)));
    }
    const uint32_t signature = Get32(h);
    if (signature != kLocalHeaderSignature)
        ZIP_FAIL(kBadLocalSignature + std::to_string(signature));

    const uint16_t versionNeeded = Get16(h + 4);
    const uint16_t flags = Get16(h + 6);
    const uint16_t method = Get16(h + 8);
    const uint32_t crc = Get32(h + 14);
    const uint32_t compressedSize = Get32(h + 18);
    const uint32_t uncompressedSize = Get32(h + 22);
    const uint16_t nameLength = Get16(h + 26);
    const uint16_t extraLength = Get16(h + 28);

    std::string name;
    // The extra field is not read, only checked to lie within the limit, since its length decides
    // where the content starts.
    if (!reader.ReadAt(offset + kLocalHeaderSize, name, nameLength, limit) ||
        !reader.Fits(offset + kLocalHeaderSize + nameLength, extraLength, limit))
    {
        LogTruncated(reader.Length(), offset, "local header");
        ZIP_FAIL(kBadLocalSignature + std::to_string(signature));
    }

    // The local header repeats these values and must agree with the central record. An archive
    // that leaves the checksum and sizes zero in the local header and gives them only in the
    // central directory is refused here. The version, flags, time and date may differ.
    if (crc != record.crc32 || compressedSize != record.compressedSize ||
        uncompressedSize != record.uncompressedSize || method != record.compressionMethod || name != record.fileName)
    {
        std::ostringstream text;
        text << "incorrect local header always " << versionNeeded << "[" << record.versionNeeded << "]\n"
             << std::string(284, ' ') << "crc32, compressedsize, uncompressed, compressmethod, filename \n"
             << crc << "[" << record.crc32 << "]\n"
             << compressedSize << "[" << record.compressedSize << "]\n"
             << uncompressedSize << "[" << record.uncompressedSize << "]\n"
             << static_cast<int16_t>(method) << "[" << static_cast<int16_t>(record.compressionMethod) << "]\n"
             << name << "[" << record.fileName << "]\n";
        ZIP_FAIL(text.str());
    }

    // Only stored, unencrypted entries are content as they stand.
    if (method != 0)
        ZIP_FAIL("incorrect file format, compression method of " + record.fileName + " in zip file is " +
                 std::to_string(method) + ", only stored entries are supported");
    // An unsupported bit in either header is enough to refuse the entry, as the two sets of flags
    // are merged and not compared.
    const uint16_t refusedFlags = static_cast<uint16_t>((flags | record.flags) & ~kAcceptedFlags);
    if (refusedFlags != 0)
        ZIP_FAIL("incorrect file format, general purpose flags of " + record.fileName + " in zip file are " +
                 std::to_string(flags | record.flags) + ", unsupported bits " + std::to_string(refusedFlags));
    // Stored content is its own compressed form, so both sizes must be the same; after this either
    // one gives the number of bytes to read.
    if (compressedSize != uncompressedSize)
        ZIP_FAIL("incorrect file format, stored entry " + record.fileName + " in zip file has compressed size " +
                 std::to_string(compressedSize) + " and uncompressed size " + std::to_string(uncompressedSize));

    // The sum is made in 64 bits, so an offset near the 32-bit maximum does not wrap to a small
    // one.
    const uint64_t dataOffset = offset + kLocalHeaderSize + nameLength + extraLength;
    Bytes content;
    if (!reader.ReadAt(dataOffset, content, compressedSize, limit))
    {
        LogTruncated(reader.Length(), offset, "data of " + record.fileName);
        ZIP_FAIL(kBadLocalSignature + std::to_string(signature));
    }

    // The local header's checksum was already found equal to the record's, so one comparison
    // covers both.
    const uint32_t actual = crc32(0, content.data(), content.size());
    if (actual != record.crc32)
        ZIP_FAIL("incorrect file format, crc32 of " + record.fileName + " in zip file is " + std::to_string(actual) +
                 " but its record says " + std::to_string(record.crc32));
    return content;
}

// Packs the current local time into the two 16-bit DOS fields. Seconds are halved to fit five
// bits, so odd seconds are lost: 13:45:30 gives 13 * 2048 + 45 * 32 + 15 = 28079.
void DosTimeAndDate(uint16_t& time, uint16_t& date)
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // DOS dates count years from 1980, so an earlier clock is raised to that year to keep the
    // field from going negative. 5 March 2024 gives 44 * 512 + 3 * 32 + 5 = 22629.
    const int year = std::max(local.tm_year + 1900, 1980);
    time = static_cast<uint16_t>(local.tm_hour * 2048 + local.tm_min * 32 + local.tm_sec / 2);
    date = static_cast<uint16_t>((year - 1980) * 512 + (local.tm_mon + 1) * 32 + local.tm_mday);
}

// The bytes a record takes in an archive. Reading steps by it and writing adds it up, so it must
// match what the record's output operator writes.
uint64_t CentralRecordSize(const ZipDirectory& record)
{
    return kCentralHeaderSize + record.fileName.size() + record.extraField.size() + record.comment.size();
}
}  // namespace

// Checksums one whole buffer per call with the usual zip CRC-32: the text "123456789" gives
// 0xCBF43926, and an empty buffer gives 0.
uint32_t crc32(uint32_t /*initial*/, const void* data, size_t length)
{
    boost::crc_32_type crc;
    crc.process_bytes(data, length);
    return crc.checksum();
}

// The pointer refers to the content held in the map, so it must not be used after that entry or
// the ZipFile is gone. Null means an unknown name; an empty file gives a pointer to empty content.
const Bytes* ZipFile::GetContent(const std::string& name) const
{
    auto it = mDatas.find(name);
    return it == mDatas.end() ? nullptr : &it->second;
}

// Adds the whole input as a stored entry, whatever its current read position. Each refusal logs a
// warning and returns false before any member changes, so the archive stays usable.
bool ZipFile::AddFile(const std::string& name, std::istream& input)
{
    if (mDatas.count(name))
    {
        VLOG_WARNING(kCategory, "This file ", name, " is already in the ZipFile");
        return false;
    }

    // The new local header goes after every entry already added.
    const uint64_t offset = mEntriesSize;
    const uint64_t centralSize = mCentralSize;

    input.clear();
    input.seekg(0, std::ios::end);
    const std::streampos end = input.tellg();
    input.seekg(0, std::ios::beg);
    // The stream state is tested as well, because the seek back to the start can fail even when
    // the end was found.
    if (end < 0 || !input)
    {
        VLOG_WARNING(kCategory, "This file ", name, " cannot be read: its input is not seekable");
        return false;
    }
    const uint64_t size = static_cast<uint64_t>(end);
    // This is the full size of the archive once written. With headers of 30, 46 and 22 bytes, a
    // first file with a one-byte name and 10 bytes of content gives 30 + 1 + 10 + 0 + 46 + 1 + 22
    // = 110.
    const uint64_t archiveSize = offset + kLocalHeaderSize + name.size() + size + centralSize + kCentralHeaderSize +
                                 name.size() + kEndOfCentralDirSize;
    // Name length and entry count are 16-bit fields in the format, sizes and offsets 32-bit ones.
    // Bounding the whole archive bounds every size and offset in it, so the casts to uint32_t
    // further down lose nothing.
    if (name.size() > std::numeric_limits<uint16_t>::max() || mDirectories.size() >= std::numeric_limits<uint16_t>::max() ||
        archiveSize > std::numeric_limits<uint32_t>::max())
    {
        VLOG_WARNING(kCategory, "This file ", name, " does not fit in the ZipFile (", mDirectories.size(),
                     " entries, name of ", name.size(), " bytes, archive of ", archiveSize, " bytes)");
        return false;
    }

    Bytes content(static_cast<size_t>(size), '\0');
    if (size > 0)
        input.read(&content[0], static_cast<std::streamsize>(size));
    // For an empty input no read took place, so gcount says nothing about it and is disregarded.
    if (static_cast<uint64_t>(input.gcount()) != size && size > 0)
    {
        VLOG_WARNING(kCategory, "This file ", name, " cannot be read: its input ended early");
        return false;
    }

    ZipDirectory record;
    DosTimeAndDate(record.lastModTime, record.lastModDate);
    // The checksum has to be taken before the content is moved into the map.
    record.crc32 = crc32(0, content.data(), content.size());
    record.compressedSize = static_cast<uint32_t>(size);
    record.uncompressedSize = static_cast<uint32_t>(size);
    record.localHeaderOffset = static_cast<uint32_t>(offset);
    record.fileName = name;
    // The sum becomes the offset of the next entry: in the example above, 30 + 1 + 10 = 41.
    mEntriesSize += kLocalHeaderSize + name.size() + size;
    mCentralSize += CentralRecordSize(record);
    mDatas.emplace(name, std::move(content));
    // The vector keeps the order of adding, which is also the order of writing; the map is used
    // only for lookup by name.
    mDirectories.push_back(std::move(record));
    return true;
}

namespace
{
// The run of fields a local header and a central record share, from the version needed
// to the name length.
void PutSharedHeaderFields(char*& p, const ZipDirectory& record)
{
    // The order of these calls is the file layout for both kinds of header, so changing it would
    // break both. They fill 24 bytes.
    Put16(p, record.versionNeeded);
    Put16(p, record.flags);
    Put16(p, record.compressionMethod);
    Put16(p, record.lastModTime);
    Put16(p, record.lastModDate);
    Put32(p, record.crc32);
    Put32(p, record.compressedSize);
    Put32(p, record.uncompressedSize);
    Put16(p, static_cast<uint16_t>(record.fileName.size()));
}
}  // namespace

void WriteRecordLocalHeader(const ZipDirectory& record, std::ostream& output)
{
    char h[kLocalHeaderSize];
    char* p = h;
    Put32(p, kLocalHeaderSignature);
    PutSharedHeaderFields(p, record);
    // The extra field length is always written as zero, even when the record holds an extra field;
    // that one goes only into the central directory. The offset sums rely on this by counting just
    // header, name and content.
    Put16(p, 0);
    output.write(h, sizeof h);
    output.write(record.fileName.data(), static_cast<std::streamsize>(record.fileName.size()));
}

std::ostream& operator<<(std::ostream& output, const ZipDirectory& record)
{
    char h[kCentralHeaderSize];
    char* p = h;
    Put32(p, kCentralHeaderSignature);
    Put16(p, record.versionMadeBy);
    PutSharedHeaderFields(p, record);
    // The shared run ends with the name length, so the other two lengths must follow at once, and
    // the three strings come after the fixed part in the same order.
    Put16(p, static_cast<uint16_t>(record.extraField.size()));
    Put16(p, static_cast<uint16_t>(record.comment.size()));
    Put16(p, record.diskNumberStart);
    Put16(p, record.internalAttributes);
    Put32(p, record.externalAttributes);
    Put32(p, record.localHeaderOffset);
    output.write(h, sizeof h);
    output.write(record.fileName.data(), static_cast<std::streamsize>(record.fileName.size()));
    output.write(record.extraField.data(), static_cast<std::streamsize>(record.extraField.size()));
    output.write(record.comment.data(), static_cast<std::streamsize>(record.comment.size()));
    return output;
}

std::ostream& operator<<(std::ostream& output, const ZipFile& zipFile)
{
    // Offsets in the archive count from zero, so it has to begin at the start of the stream.
    if (output.good())
        output.seekp(0);

    // Offsets are those of this layout, whatever the records say (a record read from
    // another archive may carry the offset of a header with extra fields).
    std::vector<ZipDirectory> records = zipFile.mDirectories;
    uint64_t offset = 0;
    for (ZipDirectory& record : records)
    {
        // A record without content cannot be written and throws; entries before it have already
        // gone to the output by then.
        auto it = zipFile.mDatas.find(record.fileName);
        if (it == zipFile.mDatas.end())
            ZIP_FAIL("ZipFile is corrupted, a directory entry does not exist in datas");
        record.localHeaderOffset = static_cast<uint32_t>(offset);
        WriteRecordLocalHeader(record, output);
        output.write(it->second.data(), static_cast<std::streamsize>(it->second.size()));
        // This must add exactly the bytes just written, since it gives the next entry's offset
        // and, after the last one, the start of the central directory.
        offset += kLocalHeaderSize + record.fileName.size() + it->second.size();
    }

    uint64_t centralSize = 0;
    for (const ZipDirectory& record : records)
    {
        output << record;
        centralSize += CentralRecordSize(record);
    }

    char e[kEndOfCentralDirSize];
    char* p = e;
    // The count is written twice, as entries on this disk and in total, which are the same for an
    // archive on a single disk. Both disk numbers are zero.
    const uint16_t count = static_cast<uint16_t>(records.size());
    Put32(p, kEndOfCentralDirSignature);
    Put16(p, 0);
    Put16(p, 0);
    Put16(p, count);
    Put16(p, count);
    Put32(p, static_cast<uint32_t>(centralSize));
    Put32(p, static_cast<uint32_t>(offset));
    // No archive comment follows.
    Put16(p, 0);
    output.write(e, sizeof e);
    return output;
}

// Reads one central directory record from the stream's current position. If the data is bad this
// throws before the assignment, so the record keeps its old value.
ZipDirectory& operator<<(ZipDirectory& record, std::istream& input)
{
    Reader reader(input);
    const uint64_t start = reader.Position();
    record = ReadCentralRecord(reader, start, reader.Length());
    input.clear();
    // The stream is left just behind the record, so that consecutive records can be read by
    // repeated calls.
    input.seekg(static_cast<std::streamoff>(start + CentralRecordSize(record)));
    return record;
}

// Loads a single entry with the same checks as a full read, but bounded by the end of the input,
// as the start of the central directory is not known here.
Bytes LoadLocalRecordData(const ZipDirectory& record, std::istream& input)
{
    Reader reader(input);
    return LoadLocalData(record, reader, reader.Length());
}

ZipFile& operator<<(ZipFile& zipFile, std::istream& input)
{
    if (!zipFile.Empty())
    {
        VLOG_WARNING(kCategory, "the ZipFile already holds entries, no zip data is read into it");
        return zipFile;
    }
    input.clear();
    input.seekg(0);
    Reader reader(input);
    const uint64_t length = reader.Length();

    // An archive without entries begins directly with its end record, so it also ends here, with a
    // warning and the ZipFile still empty.
    if (reader.SignatureAt(0, length) != kLocalHeaderSignature)
    {
        VLOG_WARNING(kCategory, "there is no data in this zip, or it is corrupted");
        return zipFile;
    }

    // Walk the local headers; what follows the last one is the central directory.
    // A header or content that runs past the end stops the walk like a wrong signature.
    uint64_t position = 0;
    while (reader.SignatureAt(position, length) == kLocalHeaderSignature)
    {
        unsigned char h[kLocalHeaderSize];
        if (!reader.ReadAt(position, h, sizeof h, length))
            break;
        // The next header follows the name, the extra field and the content. A one-byte name, no
        // extra field and 10 bytes of content lead from 0 to 41.
        const uint64_t next =
            position + kLocalHeaderSize + Get16(h + 26) + Get16(h + 28) + static_cast<uint64_t>(Get32(h + 18));
        if (next > length)
        {
            LogTruncated(length, position, "local header walk");
            // At the end of the input the signature reads as 0, so the central directory walk
            // below throws instead of parsing from the middle of an entry.
            position = length;
            break;
        }
        position = next;
    }
    const uint64_t centralStart = position;

    // Walk the central directory up to the end record.
    size_t centralCount = 0;
    uint32_t signature = reader.SignatureAt(position, length);
    // Only the end signature leaves this loop normally. Running off the end yields a signature of
    // 0 and throws, and each pass moves forward by at least a whole header, so the walk cannot
    // hang.
    while (signature != kEndOfCentralDirSignature)
    {
        if (signature != kCentralHeaderSignature)
            ZIP_FAIL(kBadEndSignature + std::to_string(signature));
        unsigned char h[kCentralHeaderSize];
        if (!reader.ReadAt(position, h, sizeof h, length))
        {
            LogTruncated(length, position, "central directory");
            ZIP_FAIL(kBadEndSignature + std::to_string(signature));
        }
        const uint64_t next = position + kCentralHeaderSize + Get16(h + 28) + Get16(h + 30) + Get16(h + 32);
        if (next > length)
        {
            LogTruncated(length, position, "central directory");
            ZIP_FAIL(kBadEndSignature + std::to_string(signature));
        }
        position = next;
        ++centralCount;
        signature = reader.SignatureAt(position, length);
    }
    // The second pass reads its records against this bound, so none can reach into the end record.
    const uint64_t centralEnd = position;

    // Only the fixed part is read; an archive comment or other bytes behind it are ignored.
    unsigned char e[kEndOfCentralDirSize];
    if (!reader.ReadAt(position, e, sizeof e, length))
    {
        LogTruncated(length, position, "end of central directory");
        ZIP_FAIL(kBadEndSignature + std::to_string(signature));
    }
    const uint16_t disk = Get16(e + 4);
    const uint16_t centralDisk = Get16(e + 6);
    const uint16_t diskEntries = Get16(e + 8);
    const uint16_t totalEntries = Get16(e + 10);
    const uint32_t centralSize = Get32(e + 12);
    const uint32_t centralOffset = Get32(e + 16);
    if (disk != 0 || centralDisk != 0)
        ZIP_FAIL(kMultiDisk + std::to_string(disk) + "the central dir records start on disk " +
                 std::to_string(centralDisk));
    if (diskEntries != totalEntries)
        ZIP_FAIL(kMultiDisk);
    // The entry count is capped by the records the central directory really holds.
    if (totalEntries != centralCount)
        ZIP_FAIL("incorrect file format, the end of central directory in zip file says " +
                 std::to_string(totalEntries) + " entries but the central directory holds " +
                 std::to_string(centralCount));
    // A mismatch here or in the size below is logged and not fatal, because the positions found by
    // walking are used from here on and not the stated ones.
    if (centralOffset != centralStart)
        VLOG_ERROR(kCategory, "the position of the central directory computed by parsing the file and the one using "
                              "the end central dir are different");
    if (centralSize != centralEnd - centralStart)
        VLOG_ERROR(kCategory, "the size of the central directory computed by parsing the file and the one using "
                              "the end central dir are different");

    std::vector<ZipDirectory> records;
    // The count comes from records actually walked, so the reservation is bounded by the size of
    // the input.
    records.reserve(centralCount);
    std::set<std::string> names;
    position = centralStart;
    for (size_t i = 0; i < centralCount; ++i)
    {
        ZipDirectory record = ReadCentralRecord(reader, position, centralEnd);
        position += CentralRecordSize(record);
        // Contents are keyed by name, so a second entry of the same name would be silently dropped
        // by the map and leave two records sharing one content.
        if (!names.insert(record.fileName).second)
            ZIP_FAIL("incorrect file format, the file " + record.fileName + " occurs twice in zip file");
        records.push_back(std::move(record));
    }

    // Entries lie before the central directory.
    std::map<std::string, Bytes> datas;
    for (const ZipDirectory& record : records)
        datas.emplace(record.fileName, LoadLocalData(record, reader, centralStart));

    uint64_t entriesSize = 0;
    uint64_t centralRecordsSize = 0;
    for (const ZipDirectory& record : records)
    {
        // The sizes are those the archive will have when written again, not those it had: a
        // 20-byte extra field in a local header is left out. AddFile's size limit depends on these
        // sums.
        entriesSize += kLocalHeaderSize + record.fileName.size() + record.compressedSize;
        centralRecordsSize += CentralRecordSize(record);
    }
    // Every check that can throw lies above, so the members are replaced together or not at all.
    zipFile.mDatas = std::move(datas);
    zipFile.mDirectories = std::move(records);
    zipFile.mEntriesSize = entriesSize;
    zipFile.mCentralSize = centralRecordsSize;
    return zipFile;
}
}  // namespace zip
