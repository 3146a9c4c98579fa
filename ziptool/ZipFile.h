#pragma once
// A ZIP archive of stored (uncompressed) entries, held in memory: entry name to
// content, plus the directory records in archive order. One disk, no compression,
// no extra fields and no comments are written; all numbers are little-endian.
// Entry names are data: nothing here turns them into paths.

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <map>
#include <string>
#include <vector>

namespace zip
{
// The bytes of one entry.
using Bytes = std::string;

// One entry's central directory record.
struct ZipDirectory
{
    uint16_t versionMadeBy = 0;
    uint16_t versionNeeded = 0;
    uint16_t flags = 0;
    uint16_t compressionMethod = 0;
    uint16_t lastModTime = 0;
    uint16_t lastModDate = 0;
    uint32_t crc32 = 0;
    uint32_t compressedSize = 0;
    uint32_t uncompressedSize = 0;
    uint16_t diskNumberStart = 0;
    uint16_t internalAttributes = 0;
    uint32_t externalAttributes = 0;
    uint32_t localHeaderOffset = 0;
    std::string fileName;
    std::string extraField;
    std::string comment;
};

constexpr uint32_t kLocalHeaderSignature = 0x04034B50;
constexpr uint32_t kCentralHeaderSignature = 0x02014B50;
constexpr uint32_t kEndOfCentralDirSignature = 0x06054B50;
constexpr size_t kLocalHeaderSize = 30;
constexpr size_t kCentralHeaderSize = 46;
constexpr size_t kEndOfCentralDirSize = 22;
// General purpose flag bits accepted on reading: bit 3 (sizes also in a data descriptor).
constexpr uint16_t kAcceptedFlags = 0x0008;

class ZipFile
{
public:
    // Adds one entry whose content is the whole of `input` (which must be seekable).
    // False, with a warning in "common", when the name is already there, the input
    // cannot be read or the entry would not fit the format's 16- and 32-bit fields.
    bool AddFile(const std::string& name, std::istream& input);

    const std::vector<ZipDirectory>& GetDirectories() const { return mDirectories; }
    const std::map<std::string, Bytes>& GetDatas() const { return mDatas; }
    // The content of an entry, or null when there is none of that name.
    const Bytes* GetContent(const std::string& name) const;
    bool Empty() const { return mDirectories.empty(); }

private:
    friend std::ostream& operator<<(std::ostream& output, const ZipFile& zipFile);
    friend ZipFile& operator<<(ZipFile& zipFile, std::istream& input);

    std::map<std::string, Bytes> mDatas;
    std::vector<ZipDirectory> mDirectories;
    // Bytes of the local headers with contents, and of the central records, so far.
    uint64_t mEntriesSize = 0;
    uint64_t mCentralSize = 0;
};

// Writes the whole archive from the start of `output`; throws CException when a
// record has no content.
std::ostream& operator<<(std::ostream& output, const ZipFile& zipFile);

// Reads an archive from the start of `input` into an empty ZipFile. Input that does not
// start with a local header leaves it unchanged (with a warning); any inconsistency
// throws CException and leaves it unchanged.
ZipFile& operator<<(ZipFile& zipFile, std::istream& input);

// Writes one local file header with its name.
void WriteRecordLocalHeader(const ZipDirectory& record, std::ostream& output);

// Writes one central directory record.
std::ostream& operator<<(std::ostream& output, const ZipDirectory& record);

// Reads one central directory record at the current position of `input`; throws
// CException on a wrong signature or when the record runs past the end of the input.
ZipDirectory& operator<<(ZipDirectory& record, std::istream& input);

// Reads and checks the local header of `record` and returns the entry's content.
Bytes LoadLocalRecordData(const ZipDirectory& record, std::istream& input);

// The CRC-32 of ZIP; `initial` is not used.
uint32_t crc32(uint32_t initial, const void* data, size_t length);
}  // namespace zip
