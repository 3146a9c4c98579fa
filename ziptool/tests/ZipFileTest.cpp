/*
 * Checks the ZIP writer and reader mostly in memory, on a small archive whose fixed layout lets a
 * test alter a field by its byte offset. Add fills a ZipFile, Write turns it into bytes, and Read
 * or ReadError parses those bytes back into an archive or an error text. The write tests pin down
 * layout and refusals. The read tests cover round trips, truncation and a table of corruptions,
 * each paired with the start of its error message. The last group runs the zip and unzip commands
 * on real files, so it needs both programs and a shell that understands the quoting used.
 */
#include "ZipFile.h"

#include "Exception.h"
#include "LogCapture.h"
#include "TestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>

using tavrin::test::ReadFile;
using tavrin::test::TempDir;
using tavrin::test::WriteFile;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace
{
// Collects the lines of category "common" while it lives.
class CommonLog : public tavrin::test::LogCapture
{
public:
    CommonLog() : LogCapture("common debug\n") {}
};

// Returns void because ASSERT_TRUE needs that. A refused entry ends only this helper: the failure
// is recorded, but the calling test goes on with the entry absent.
void Add(zip::ZipFile& zipFile, const std::string& name, const std::string& content)
{
    std::istringstream in(content);
    ASSERT_TRUE(zipFile.AddFile(name, in)) << name;
}

// Uses a fresh stream for each call, so two results can be compared byte for byte to show that an
// archive did not change.
std::string Write(const zip::ZipFile& zipFile)
{
    std::ostringstream out;
    out << zipFile;
    return out.str();
}

// With the ZipFile on the left and the stream on the right, operator<< reads. A CException passes
// through to the caller, and the partly used local ZipFile is lost with it, so a test of the state
// after a failure must call the operator itself.
zip::ZipFile Read(const std::string& bytes)
{
    std::istringstream in(bytes);
    zip::ZipFile zipFile;
    zipFile << in;
    return zipFile;
}

// What() of the CException that reading `bytes` throws; fails when none is thrown.
std::string ReadError(const std::string& bytes)
{
    try
    {
        Read(bytes);
    }
    catch (const CException& e)
    {
        return e.what();
    }
    // Reached only when Read returned normally. ADD_FAILURE does not stop the test, so a loop over
    // many inputs still tries the rest, and the empty result then goes to the caller's matcher.
    ADD_FAILURE() << "no CException";
    return {};
}

// Overwrites two bytes in little-endian order, without changing the length of the string. Both
// `at` and `at + 1` must lie inside `bytes`, as there is no bounds check.
void Put16(std::string& bytes, size_t at, uint16_t v)
{
    bytes[at] = static_cast<char>(v & 0xFF);
    bytes[at + 1] = static_cast<char>(v >> 8);
}

// Overwrites four bytes, lowest first: 0x12345678 is stored as 78 56 34 12. As in Put16, the
// caller must keep the whole field inside `bytes`.
void Put32(std::string& bytes, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

uint32_t Get32(const std::string& bytes, size_t at)
{
    uint32_t v = 0;
    // Goes from the highest byte down so that each shift makes room for the next one. The cast to
    // unsigned char matters where char is signed: a byte of 0xFF would otherwise widen to -1 and
    // set all the higher bits of the result.
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
    return v;
}

// a.bin (10 bytes) and b.bin (20 bytes): local headers at 0 and 45, central records at
// 100 and 151, end record at 202.
constexpr size_t kSecondLocal = 45;
// The first entry takes 30 + 5 + 10 = 45 bytes and the second 30 + 5 + 20 = 55, so the central
// records begin at 100.
constexpr size_t kFirstCentral = 100;
// A central record here takes 46 + 5 = 51 bytes, which gives 151 and then 202 for the end record.
// Changing a name or content length in TwoEntries shifts these offsets and the numbers in the
// tests that rely on them.
constexpr size_t kSecondCentral = 151;
constexpr size_t kEnd = 202;

std::string TwoEntries()
{
    zip::ZipFile zipFile;
    Add(zipFile, "a.bin", std::string("0123456789"));
    // The length 20 is passed because the content begins with a NUL, which would otherwise end the
    // string at once. The literal is split after \x09 because the letters A to F would be read as
    // more digits of that hex escape.
    Add(zipFile, "b.bin", std::string("\0\1\2\3\4\5\6\7\x08\x09" "ABCDEFGHIJ", 20));
    return Write(zipFile);
}

// Returns the raw status of std::system; the tests compare it only with 0, which stands for
// success.
int Shell(const std::string& command)
{
    return std::system(command.c_str());
}
}  // namespace

TEST(ZipCrc32, StandardCheckValue)
{
    // 0xCBF43926 is the widely published check value of this CRC-32 for the nine digits.
    EXPECT_EQ(zip::crc32(0, "123456789", 9), 0xCBF43926u);
    // A non-zero first argument with no data still gives 0, which shows that the argument does not
    // seed the result.
    EXPECT_EQ(zip::crc32(0x1234, "", 0), 0u);
}

TEST(ZipWrite, LayoutOfTwoEntries)
{
    const std::string bytes = TwoEntries();
    ASSERT_EQ(bytes.size(), 224u);
    EXPECT_EQ(Get32(bytes, 0), zip::kLocalHeaderSignature);
    EXPECT_EQ(Get32(bytes, kSecondLocal), zip::kLocalHeaderSignature);
    EXPECT_EQ(Get32(bytes, kFirstCentral), zip::kCentralHeaderSignature);
    EXPECT_EQ(Get32(bytes, kSecondCentral), zip::kCentralHeaderSignature);
    EXPECT_EQ(Get32(bytes, kSecondCentral + 42), kSecondLocal);
    EXPECT_EQ(Get32(bytes, kEnd), zip::kEndOfCentralDirSignature);
    // Two adjacent 16-bit counts are read as one 32-bit number, so 2 and 2 appear as 0x00020002.
    EXPECT_EQ(Get32(bytes, kEnd + 8), 0x00020002u);  // entries on this disk and in total
    // Two records of 46 + 5 bytes make 102; the end record itself is not counted.
    EXPECT_EQ(Get32(bytes, kEnd + 12), 102u);        // central directory size
    EXPECT_EQ(Get32(bytes, kEnd + 16), 100u);        // central directory offset
    EXPECT_EQ(bytes.substr(kSecondLocal + 30, 5), "b.bin");
}

TEST(ZipWrite, RecordOfAddedEntry)
{
    zip::ZipFile zipFile;
    Add(zipFile, "x", "hello");
    ASSERT_EQ(zipFile.GetDirectories().size(), 1u);
    const zip::ZipDirectory& record = zipFile.GetDirectories()[0];
    EXPECT_EQ(record.crc32, zip::crc32(0, "hello", 5));
    EXPECT_EQ(record.compressedSize, 5u);
    EXPECT_EQ(record.uncompressedSize, 5u);
    EXPECT_EQ(record.compressionMethod, 0);
    // A DOS date after 2020 and a valid month and day.
    EXPECT_GE(record.lastModDate >> 9, 40);
    // A DOS date holds the years since 1980 in its top seven bits, then four bits of month and
    // five of day. 2 March 2024 is (44 << 9) | (3 << 5) | 2, and a year field of 40 means 2020.
    EXPECT_GE((record.lastModDate >> 5) & 0xF, 1);
    EXPECT_LE((record.lastModDate >> 5) & 0xF, 12);
    EXPECT_GE(record.lastModDate & 0x1F, 1);
    // The hour is in the top five bits of the DOS time, which could hold up to 31.
    EXPECT_LT(record.lastModTime >> 11, 24);
}

TEST(ZipWrite, DuplicateNameIsRefusedAndChangesNothing)
{
    CommonLog log;
    zip::ZipFile zipFile;
    Add(zipFile, "a.bin", "first");
    const std::string before = Write(zipFile);
    std::istringstream again("second");
    EXPECT_FALSE(zipFile.AddFile("a.bin", again));
    EXPECT_THAT(log.Text(), HasSubstr("This file a.bin is already in the ZipFile"));
    EXPECT_EQ(*zipFile.GetContent("a.bin"), "first");
    EXPECT_EQ(zipFile.GetDirectories().size(), 1u);
    // Comparing the whole output also covers the sizes and offsets in the end record, which the
    // checks on content and record count would not notice.
    EXPECT_EQ(Write(zipFile), before);
}

TEST(ZipWrite, EntryThatDoesNotFitTheFormatIsRefused)
{
    zip::ZipFile zipFile;
    std::istringstream content("x");
    // The name length is a 16-bit field, so 65535 is the longest name that fits and 65536 is one
    // too many.
    EXPECT_FALSE(zipFile.AddFile(std::string(65536, 'n'), content));
    EXPECT_TRUE(zipFile.Empty());

    // The end record counts entries in 16 bits.
    for (int i = 0; i < 65535; ++i)
    {
        // Empty contents keep the archive small, so the entry count is the limit that is reached.
        // The names run from "0" to "65534", hence "one more" cannot be refused as a duplicate.
        std::istringstream empty;
        ASSERT_TRUE(zipFile.AddFile(std::to_string(i), empty));
    }
    std::istringstream one("1");
    EXPECT_FALSE(zipFile.AddFile("one more", one));
    EXPECT_EQ(Read(Write(zipFile)).GetDirectories().size(), 65535u);
}

TEST(ZipWrite, WritesFromTheStartOfTheStream)
{
    zip::ZipFile zipFile;
    Add(zipFile, "a", "abc");
    std::stringstream out;
    // The 200 filler bytes are more than the 103 bytes of this archive (34 for the entry, 47 for
    // its central record, 22 for the end record). Some filler therefore remains behind the end
    // record and serves as trailing data for the read below.
    out << std::string(200, '#');
    out << zipFile;
    const std::string bytes = out.str();
    EXPECT_EQ(bytes.substr(0, Write(zipFile).size()), Write(zipFile));
    EXPECT_EQ(*Read(bytes).GetContent("a"), "abc");  // what follows the end record is ignored
}

TEST(ZipRead, RoundTripKeepsNamesContentsAndRecords)
{
    zip::ZipFile original;
    Add(original, "presets/one.preset", std::string("\0\xff\x80" " binary", 10));
    Add(original, "empty", "");
    // A content of 70000 bytes is longer than 65535, so a size cut to 16 bits anywhere on the way
    // would show up here.
    Add(original, "z", std::string(70000, 'z'));
    const zip::ZipFile copy = Read(Write(original));
    EXPECT_EQ(copy.GetDatas(), original.GetDatas());
    ASSERT_EQ(copy.GetDirectories().size(), 3u);
    for (size_t i = 0; i < 3; ++i)
    {
        const zip::ZipDirectory& a = original.GetDirectories()[i];
        const zip::ZipDirectory& b = copy.GetDirectories()[i];
        EXPECT_EQ(b.fileName, a.fileName);
        EXPECT_EQ(b.crc32, a.crc32);
        EXPECT_EQ(b.lastModTime, a.lastModTime);
        EXPECT_EQ(b.lastModDate, a.lastModDate);
        EXPECT_EQ(b.localHeaderOffset, a.localHeaderOffset);
        EXPECT_EQ(b.compressedSize, a.compressedSize);
    }
}

TEST(ZipRead, InputWithoutLocalHeaderLeavesZipFileEmpty)
{
    // These inputs are too short for a signature or start with something else. They end in a
    // warning and an empty ZipFile, not in an exception.
    for (const std::string& input : {std::string(), std::string("PK"), std::string("not a zip at all")})
    {
        CommonLog log;
        const zip::ZipFile zipFile = Read(input);
        EXPECT_TRUE(zipFile.Empty());
        EXPECT_TRUE(zipFile.GetDatas().empty());
        EXPECT_THAT(log.Text(), HasSubstr("there is no data in this zip, or it is corrupted")) << input;
    }
}

TEST(ZipRead, EveryTruncationIsRefused)
{
    const std::string bytes = TwoEntries();
    // Starts at 4 because a shorter prefix does not hold a complete local signature and is treated
    // as input without data, which does not throw.
    for (size_t length = 4; length < bytes.size(); ++length)
        EXPECT_THAT(ReadError(bytes.substr(0, length)), StartsWith("incorrect file format, signature of ")) << length;
}

TEST(ZipRead, FailedReadLeavesZipFileUnchanged)
{
    std::string bytes = TwoEntries();
    bytes[kSecondLocal + 30 + 5] ^= 1;  // content of b.bin no longer matches its CRC
    std::istringstream in(bytes);
    zip::ZipFile zipFile;
    // By the time the bad content of b.bin is found, a.bin is valid and comes first in the
    // archive. The checks below show that it is not kept either.
    EXPECT_THROW(zipFile << in, CException);
    EXPECT_TRUE(zipFile.Empty());
    EXPECT_TRUE(zipFile.GetDatas().empty());
}

// One change to the archive of TwoEntries and the start of the error it must give.
struct Corruption
{
    // Also becomes the test's name once other characters are replaced by underscores, so it must
    // stay unique among the cases after that replacement.
    const char* what;
    // A plain function pointer, so the lambdas in the table cannot capture anything.
    void (*apply)(std::string& bytes);
    const char* error;
};

// GoogleTest finds this function by argument-dependent lookup, so it must stay in the namespace of
// Corruption. Without it a failing case would be shown as the raw bytes of the struct.
void PrintTo(const Corruption& corruption, std::ostream* out)
{
    *out << corruption.what;
}

class ZipReadCorruption : public ::testing::TestWithParam<Corruption>
{
};

// Each case starts from a newly built archive, so changes do not add up. Only the start of the
// message is compared, which leaves open the text after the expected prefix.
TEST_P(ZipReadCorruption, IsRefusedWithItsError)
{
    std::string bytes = TwoEntries();
    GetParam().apply(bytes);
    EXPECT_THAT(ReadError(bytes), StartsWith(GetParam().error));
}

// Whether one header or both are changed decides which check a case reaches. Method 8 in the
// central record alone fails the comparison with the local header; in both headers it passes that
// and is refused as unsupported. Flags are not among the compared fields, so the utf-8 case
// changes only the central record: 0x0808 is 2056, and without the accepted bit 3 it leaves 2048.
// A local header offset of 100 points at a central signature, yet the expected message reports 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, ZipReadCorruption,
    ::testing::Values(
        Corruption{"second local signature",
                   [](std::string& b) { Put32(b, kSecondLocal, 0x12345678); },
                   "incorrect file format, signature of end dir central in zip file is 305419896("},
        Corruption{"central signature",
                   [](std::string& b) { Put32(b, kSecondCentral, 0x02014B51); },
                   "incorrect file format, signature of end dir central in zip file is 33639249("},
        Corruption{"end signature", [](std::string& b) { Put32(b, kEnd, 0); },
                   "incorrect file format, signature of end dir central in zip file is 0("},
        Corruption{"disk number",
                   [](std::string& b) { Put16(b, kEnd + 4, 1); },
                   "We dont support more than one disk, this disk id is 1the central dir records start on disk 0("},
        Corruption{"central directory disk",
                   [](std::string& b) { Put16(b, kEnd + 6, 2); },
                   "We dont support more than one disk, this disk id is 0the central dir records start on disk 2("},
        Corruption{"entries on this disk",
                   [](std::string& b) { Put16(b, kEnd + 8, 1); },
                   "We dont support more than one disk, this disk id is ("},
        Corruption{"fewer entries than records",
                   [](std::string& b) { Put16(b, kEnd + 8, 1), Put16(b, kEnd + 10, 1); },
                   "incorrect file format, the end of central directory in zip file says 1 entries but the central "
                   "directory holds 2("},
        Corruption{"more entries than records",
                   [](std::string& b) { Put16(b, kEnd + 8, 0xFFFF), Put16(b, kEnd + 10, 0xFFFF); },
                   "incorrect file format, the end of central directory in zip file says 65535 entries"},
        Corruption{"local header offset past the entries",
                   [](std::string& b) { Put32(b, kSecondCentral + 42, kFirstCentral); },
                   "incorrect file format, signature of local header in zip file is 0("},
        Corruption{"local header offset past the end",
                   [](std::string& b) { Put32(b, kSecondCentral + 42, 0xFFFFFFF0); },
                   "incorrect file format, signature of local header in zip file is 0("},
        Corruption{"local header offset inside an entry",
                   [](std::string& b) { Put32(b, kSecondCentral + 42, 10); },
                   "incorrect file format, signature of local header in zip file is "},
        Corruption{"central name length past the end",
                   [](std::string& b) { Put16(b, kSecondCentral + 28, 0xFFFF); },
                   "incorrect file format, signature of end dir central in zip file is 33639248("},
        Corruption{"sizes past the end in both headers",
                   [](std::string& b) {
                       // Changes the compressed and uncompressed sizes of b.bin in both its local
                       // header and its central record, so the four values agree and the mismatch
                       // check cannot be what refuses them.
                       for (size_t at : {kSecondLocal + 18, kSecondLocal + 22, kSecondCentral + 20, kSecondCentral + 24})
                           Put32(b, at, 0xFFFFFF00);
                   },
                   "incorrect file format, signature of end dir central in zip file is 0("},
        Corruption{"central compressed size",
                   [](std::string& b) { Put32(b, kSecondCentral + 20, 21); }, "incorrect local header always 0[0]\n"},
        Corruption{"central crc",
                   [](std::string& b) { Put32(b, kFirstCentral + 16, 1); }, "incorrect local header always 0[0]\n"},
        Corruption{"central method",
                   [](std::string& b) { Put16(b, kFirstCentral + 10, 8); }, "incorrect local header always 0[0]\n"},
        Corruption{"central name",
                   [](std::string& b) { b[kSecondCentral + 46] = 'c'; }, "incorrect local header always 0[0]\n"},
        Corruption{"deflated in both headers",
                   [](std::string& b) { Put16(b, kFirstCentral + 10, 8), Put16(b, 8, 8); },
                   "incorrect file format, compression method of a.bin in zip file is 8, only stored entries are "
                   "supported("},
        Corruption{"encrypted",
                   [](std::string& b) { Put16(b, kFirstCentral + 8, 1), Put16(b, 6, 1); },
                   "incorrect file format, general purpose flags of a.bin in zip file are 1, unsupported bits 1("},
        Corruption{"utf-8 name flag",
                   [](std::string& b) { Put16(b, kSecondCentral + 8, 0x0808); },
                   "incorrect file format, general purpose flags of b.bin in zip file are 2056, unsupported bits "
                   "2048("},
        Corruption{"uncompressed size differs in both headers",
                   [](std::string& b) { Put32(b, kSecondLocal + 22, 19), Put32(b, kSecondCentral + 24, 19); },
                   "incorrect file format, stored entry b.bin in zip file has compressed size 20 and uncompressed size "
                   "19("},
        Corruption{"content",
                   [](std::string& b) { b[30 + 5 + 9] = 'x'; },
                   "incorrect file format, crc32 of a.bin in zip file is "},
        Corruption{"crc in both headers",
                   [](std::string& b) { Put32(b, 14, 7), Put32(b, kFirstCentral + 16, 7); },
                   "incorrect file format, crc32 of a.bin in zip file is "},
        Corruption{"duplicate name",
                   [](std::string& b) { b[kSecondLocal + 30] = 'a', b[kSecondCentral + 46] = 'a'; },
                   "incorrect file format, the file a.bin occurs twice in zip file("}),
    [](const ::testing::TestParamInfo<Corruption>& info) {
        std::string name;
        // GoogleTest accepts only letters, digits and underscores in a parameter name, so "utf-8
        // name flag" becomes utf_8_name_flag. The cast is needed because std::isalnum is undefined
        // for negative values other than EOF.
        for (const char* c = info.param.what; *c; ++c)
            name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return name;
    });

TEST(ZipRead, LocalHeaderMismatchMessageListsTheFiveFields)
{
    std::string bytes = TwoEntries();
    Put32(bytes, kSecondCentral + 20, 21);
    const std::string error = ReadError(bytes);
    const std::string crc = std::to_string(Get32(bytes, kSecondLocal + 14));
    // Each pair shows the local header's value first and the central record's in brackets, so the
    // changed size reads 20[21]. The run of 284 spaces is part of the message and must match
    // exactly.
    EXPECT_THAT(error, StartsWith("incorrect local header always 0[0]\n" + std::string(284, ' ') +
                                  "crc32, compressedsize, uncompressed, compressmethod, filename \n" + crc + "[" + crc +
                                  "]\n20[21]\n20[20]\n0[0]\nb.bin[b.bin]\n("));
}

TEST(ZipRead, DataDescriptorFlagIsAccepted)
{
    std::string bytes = TwoEntries();
    // Sets the flag in both headers but leaves the real sizes in place and adds no descriptor
    // after the content. The next local header still follows directly at 45.
    Put16(bytes, 6, 0x0008);
    Put16(bytes, kFirstCentral + 8, 0x0008);
    EXPECT_EQ(*Read(bytes).GetContent("a.bin"), "0123456789");
}

TEST(ZipRead, WrongCentralOffsetInEndRecordIsLoggedAndIgnored)
{
    CommonLog log;
    std::string bytes = TwoEntries();
    // The true offset is 100. Both entries are still read, so the reader relies on the position it
    // found while parsing and uses this field only for comparison.
    Put32(bytes, kEnd + 16, 7);
    EXPECT_EQ(Read(bytes).GetDirectories().size(), 2u);
    EXPECT_THAT(log.Text(), HasSubstr("the position of the central directory computed by parsing the file and the one "
                                      "using the end central dir are different"));
}

TEST(ZipRead, RecordAndLocalDataAlone)
{
    const std::string bytes = TwoEntries();
    std::istringstream in(bytes);
    in.seekg(kSecondCentral);
    zip::ZipDirectory record;
    record << in;
    EXPECT_EQ(record.fileName, "b.bin");
    EXPECT_EQ(record.localHeaderOffset, kSecondLocal);
    EXPECT_EQ(static_cast<size_t>(in.tellg()), kEnd);
    // The stream stands at the end record after the record was read, so this call has to move back
    // to the local header at 45 by means of the record's offset.
    EXPECT_EQ(zip::LoadLocalRecordData(record, in), std::string("\0\1\2\3\4\5\6\7\x08\x09" "ABCDEFGHIJ", 20));

    // Ends at byte 201, one short of the full record: the fixed part is complete, but the last
    // letter of the name is cut off.
    std::istringstream truncated(bytes.substr(0, kSecondCentral + 50));
    truncated.seekg(kSecondCentral);
    EXPECT_THROW(record << truncated, CException);
}

TEST(ZipInterop, UnzipTestsAndExtractsOurArchive)
{
    TempDir dir;
    zip::ZipFile zipFile;
    Add(zipFile, "bank/one.preset", "first preset");
    Add(zipFile, "two.preset", std::string("\0\1binary" "\xff", 9));
    WriteFile(dir.path() / "ours.zip", Write(zipFile));
    const std::string zipPath = (dir.path() / "ours.zip").string();
    ASSERT_EQ(Shell("unzip -tq '" + zipPath + "' >/dev/null"), 0);
    // Extracts into a separate directory so that the files read back below can only have come from
    // the archive.
    ASSERT_EQ(Shell("cd '" + dir.str() + "' && mkdir out && cd out && unzip -q ../ours.zip"), 0);
    EXPECT_EQ(ReadFile(dir.path() / "out/bank/one.preset"), "first preset");
    EXPECT_EQ(ReadFile(dir.path() / "out/two.preset"), std::string("\0\1binary" "\xff", 9));
}

TEST(ZipInterop, ReadsStoredArchiveOfZip)
{
    TempDir dir;
    WriteFile(dir.path() / "a.txt", "alpha\n");
    WriteFile(dir.path() / "sub/b.bin", std::string("\0\x01\x02 beta", 8));
    WriteFile(dir.path() / "empty", "");
    // The option -0 stores without compression, the only method the reader accepts, and -X leaves
    // out extra file attributes. The order of the arguments is the entry order expected below.
    ASSERT_EQ(Shell("cd '" + dir.str() + "' && zip -q -0 -X stored.zip a.txt sub/b.bin empty"), 0);
    const zip::ZipFile zipFile = Read(ReadFile(dir.path() / "stored.zip"));
    std::vector<std::string> names;
    for (const zip::ZipDirectory& record : zipFile.GetDirectories())
        names.push_back(record.fileName);
    EXPECT_THAT(names, ::testing::ElementsAre("a.txt", "sub/b.bin", "empty"));
    EXPECT_EQ(*zipFile.GetContent("a.txt"), "alpha\n");
    EXPECT_EQ(*zipFile.GetContent("sub/b.bin"), std::string("\0\x01\x02 beta", 8));
    EXPECT_EQ(*zipFile.GetContent("empty"), "");
}

TEST(ZipInterop, DeflatedArchiveOfZipIsRefused)
{
    TempDir dir;
    // A long run of one letter compresses well, so zip really deflates it; content that does not
    // shrink would be stored and then accepted by the reader.
    WriteFile(dir.path() / "a.txt", std::string(4096, 'a'));
    ASSERT_EQ(Shell("cd '" + dir.str() + "' && zip -q -9 -X deflated.zip a.txt"), 0);
    EXPECT_THAT(ReadError(ReadFile(dir.path() / "deflated.zip")),
                StartsWith("incorrect file format, compression method of a.txt in zip file is 8"));
}
