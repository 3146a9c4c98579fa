/*
 * Writes and reads presets, and the manager's whole state, as a text archive of tokens separated
 * by white space. TokenWriter and TokenReader mirror each other call for call, so a change to the
 * field order or to a Record call on one side must be made on the other too. The reader takes its
 * bytes from memory or from a stream buffer through a common source interface. Sizes found in the
 * text are checked against the bytes that can still follow before memory is reserved for them, and
 * malformed input ends in Fail.
 */
#include "PresetArchive.h"

#include "Exception.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>

namespace Velmara::JuceVelmaraLib
{
namespace
{
// Written as a string with its length in front, so an archive starts with "22
// serialization::archive" followed by the library version.
const char kSignature[] = "serialization::archive";

// Every record type writes its tracking flag and class version the first time it occurs.
enum RecordType : unsigned
{
    kRecordPreset,
    kRecordId,
    kRecordChildren,
    kRecordVstMap,
    kRecordVstEntry,
    kRecordInternalMap,
    kRecordInternalEntry,
    kRecordManager,
    kRecordState,
    kRecordStateVector,
};

// Builds the entire text in memory. Each number puts its separator in front of itself, which is
// why the first token has none.
class TokenWriter
{
public:
    void Header()
    {
        String(kSignature);
        Unsigned(kArchiveLibraryVersion);
    }

    // What has been seen is remembered per writer, so in a manager archive the second preset lacks
    // the pairs that the first one already wrote. The reader must call Record at the same points
    // or it will take a flag for a value.
    void Record(RecordType type)
    {
        if (mSeen & (1u << type))
            return;
        mSeen |= 1u << type;
        Unsigned(0);  // tracking flag
        Unsigned(0);  // class version
    }

    void Unsigned(uint64_t value)
    {
        Separate();
        // Enough for the longest 64-bit number, which takes 20 characters, sign included.
        char buffer[24];
        auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
        mText.append(buffer, result.ptr);
    }

    void Signed(int64_t value)
    {
        Separate();
        char buffer[24];
        auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
        mText.append(buffer, result.ptr);
    }

    void Bool(bool value) { Unsigned(value ? 1 : 0); }

    void Float(float value)
    {
        Separate();
        char buffer[48];
        // Nine significant digits bring any finite float back to exactly the same value; 0.1f
        // becomes 0.100000001. The conversion ignores the locale, so the decimal sign is always a
        // point.
        auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 9);
        mText.append(buffer, result.ptr);
    }

    // The length makes quoting needless: "a b" is written as 3, a space and the three raw bytes,
    // and white space inside the value does no harm. An empty string still gets its space, so two
    // spaces precede the next token.
    void String(std::string_view value)
    {
        Unsigned(value.size());
        mText.push_back(' ');
        mText.append(value.data(), value.size());
    }

    void Id(const PresetDataId& id)
    {
        String(id.mName);
        String(id.mBank);
        String(id.mType);
        Bool(id.mIsFactory);
    }

    void Preset(const PresetData& preset)
    {
        Record(kRecordPreset);
        Unsigned(preset.mExtra1);
        Unsigned(preset.mExtra2);
        Unsigned(preset.mExtra3);
        Signed(preset.mMode);
        Bool(preset.mExtraFlag);
        // Comes before the first id of the archive, so the ids of the children below need no
        // record of their own.
        Record(kRecordId);
        Id(preset.mId);

        Record(kRecordChildren);
        Unsigned(preset.mChildren.size());
        Unsigned(0);  // item version
        for (const auto& child : preset.mChildren)
            Id(child);

        Record(kRecordVstMap);
        Unsigned(preset.mVstValues.size());
        Unsigned(0);
        for (const auto& [key, value] : preset.mVstValues)
        {
            // Called inside the loop, so an empty map writes no entry record; the pair then
            // appears with the first entry of a later map.
            Record(kRecordVstEntry);
            String(key);
            Float(value);
        }

        Record(kRecordInternalMap);
        Unsigned(preset.mInternalValues.size());
        Unsigned(0);
        for (const auto& [key, value] : preset.mInternalValues)
        {
            Record(kRecordInternalEntry);
            String(key);
            String(value);
        }
    }

    void State(const PresetArchiveState& state)
    {
        Record(kRecordState);
        Preset(state.mData);
        Bool(state.mModified);
    }

    // Moves the text out, so the writer is finished after this call.
    std::string Finish()
    {
        mText.push_back('\n');
        return std::move(mText);
    }

private:
    void Separate()
    {
        if (!mText.empty())
            mText.push_back(' ');
    }

    std::string mText;
    unsigned mSeen = 0;
};

// Being noreturn, it lets functions such as TokenReader::Bool end in a call to it without
// returning a value.
[[noreturn]] void Fail(const std::string& message)
{
    THROW_CEXCEPTION("invalid preset archive: " + message);
}

bool IsSpace(int c)
{
    return c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// Input of the reader: a byte range read in place.
class MemorySource
{
public:
    // The range is not copied and must outlive the source.
    MemorySource(const char* data, std::size_t size) : mBegin(data), mNext(data), mEnd(data + size) {}

    // The cast keeps a byte 0xFF at 255, distinct from the -1 that marks the end.
    int Peek() const { return mNext < mEnd ? static_cast<unsigned char>(*mNext) : -1; }
    // Does not test for the end; the caller peeks first.
    void Skip() { ++mNext; }
    // Appends `size` bytes to `out`; false when fewer remain.
    bool Append(std::string& out, std::size_t size)
    {
        // Compares with the bytes left instead of advancing the pointer first, so a huge size
        // cannot overflow it.
        if (size > static_cast<std::size_t>(mEnd - mNext))
            return false;
        out.append(mNext, size);
        mNext += size;
        return true;
    }
    // The next run of bytes without white space, at most `max` long; empty at the end.
    std::string_view Token(char*, std::size_t max, bool& tooLong)
    {
        while (mNext < mEnd && IsSpace(*mNext))
            ++mNext;
        // The token is a view into the input itself, so the scratch buffer of the common interface
        // goes unused here.
        const char* begin = mNext;
        while (mNext < mEnd && !IsSpace(*mNext))
            ++mNext;
        tooLong = static_cast<std::size_t>(mNext - begin) > max;
        return std::string_view(begin, static_cast<std::size_t>(mNext - begin));
    }
    uint64_t Consumed() const { return static_cast<uint64_t>(mNext - mBegin); }
    // Counts from the start of the range, not from the current position, because the reader
    // subtracts Consumed from it.
    std::optional<uint64_t> Available() const { return static_cast<uint64_t>(mEnd - mBegin); }

private:
    const char* mBegin;
    const char* mNext;
    const char* mEnd;
};

// Input of the reader: a stream buffer from its current position.
class StreamSource
{
public:
    explicit StreamSource(std::streambuf& in) : mIn(in)
    {
        // Bytes left in the stream, when it can tell; bounds every size read from it.
        const auto here = in.pubseekoff(0, std::ios_base::cur, std::ios_base::in);
        // A stream that cannot seek leaves mAvailable empty, and then only kMaxArchiveBytes limits
        // the sizes.
        if (here != std::streampos(-1))
        {
            const auto end = in.pubseekoff(0, std::ios_base::end, std::ios_base::in);
            // The position has to be put back before reading starts; the size counts only when
            // that worked.
            if (end != std::streampos(-1) && in.pubseekpos(here, std::ios_base::in) == here && end >= here)
                mAvailable = static_cast<uint64_t>(end - here);
        }
    }

    int Peek() const { return mIn.sgetc(); }
    void Skip()
    {
        mIn.sbumpc();
        ++mConsumed;
    }
    // Appends `size` bytes to `out` in slices, so memory follows the bytes actually delivered.
    bool Append(std::string& out, std::size_t size)
    {
        while (size > 0)
        {
            const std::size_t old = out.size();
            // A string of 150000 bytes is read as 65536, 65536 and 18928 bytes, so a false length
            // costs at most one slice of memory beyond the data received.
            const std::size_t slice = std::min<std::size_t>(size, 1 << 16);
            out.resize(old + slice);
            const std::streamsize got = mIn.sgetn(&out[old], static_cast<std::streamsize>(slice));
            // A negative count is taken as 0, as the cast would otherwise turn it into a huge
            // number.
            mConsumed += static_cast<uint64_t>(std::max<std::streamsize>(got, 0));
            if (got != static_cast<std::streamsize>(slice))
                return false;
            size -= slice;
        }
        return true;
    }
    // The next run of bytes without white space, copied into `scratch` (at most `max` bytes).
    std::string_view Token(char* scratch, std::size_t max, bool& tooLong)
    {
        constexpr int eof = std::char_traits<char>::eof();
        int c = mIn.sgetc();
        while (c != eof && IsSpace(c))
        {
            mIn.sbumpc();
            ++mConsumed;
            c = mIn.sgetc();
        }
        std::size_t length = 0;
        tooLong = false;
        // The white space that ends a token is looked at but not consumed, because String has to
        // skip exactly one separator after its length.
        while (c != eof && !IsSpace(c))
        {
            // Tested before the store, so a token of exactly max bytes is accepted and one byte
            // more is refused without writing past the buffer.
            if (length == max)
            {
                tooLong = true;
                break;
            }
            scratch[length++] = static_cast<char>(c);
            mIn.sbumpc();
            ++mConsumed;
            c = mIn.sgetc();
        }
        return std::string_view(scratch, length);
    }
    uint64_t Consumed() const { return mConsumed; }
    std::optional<uint64_t> Available() const { return mAvailable; }

private:
    std::streambuf& mIn;
    std::optional<uint64_t> mAvailable;
    uint64_t mConsumed = 0;
};

// Turns tokens back into values. A token view may point into mToken, so it holds only until the
// next token is read.
template <class Source>
class TokenReader
{
public:
    explicit TokenReader(Source& in) : mIn(in), mAvailable(in.Available()) {}

    void Header()
    {
        if (String() != kSignature)
            Fail("wrong signature");
        // The limit is 32 bits, and older versions down to 0 are read with the same layout.
        const uint64_t version = Unsigned(std::numeric_limits<uint32_t>::max());
        if (version > kArchiveLibraryVersion)
            Fail("library version " + std::to_string(version) + " is not supported");
    }

    void Record(RecordType type)
    {
        if (mSeen & (1u << type))
            return;
        mSeen |= 1u << type;
        Bool();                                          // tracking flag
        Unsigned(std::numeric_limits<uint32_t>::max());  // class version: any is read the same way
    }

    // The entire token has to be a number: "12x" and "-1" are both refused. Callers pass the limit
    // of their target type, so their narrowing casts lose nothing.
    uint64_t Unsigned(uint64_t max)
    {
        const std::string_view token = Token();
        uint64_t value = 0;
        auto result = std::from_chars(token.data(), token.data() + token.size(), value);
        if (result.ec != std::errc() || result.ptr != token.data() + token.size() || value > max)
            Fail("bad number '" + std::string(token) + "'");
        return value;
    }

    int32_t Signed()
    {
        const std::string_view token = Token();
        // The 32-bit type makes from_chars report a number outside its range as an error.
        int32_t value = 0;
        auto result = std::from_chars(token.data(), token.data() + token.size(), value);
        if (result.ec != std::errc() || result.ptr != token.data() + token.size())
            Fail("bad number '" + std::string(token) + "'");
        return value;
    }

    bool Bool()
    {
        const std::string_view token = Token();
        if (token == "0")
            return false;
        if (token == "1")
            return true;
        Fail("bad bool '" + std::string(token) + "'");
    }

    float Float()
    {
        const std::string_view token = Token();
        float value = 0;
        auto result = std::from_chars(token.data(), token.data() + token.size(), value, std::chars_format::general);
        if (result.ec != std::errc() || result.ptr != token.data() + token.size())
            Fail("bad float '" + std::string(token) + "'");
        return value;
    }

    std::string String()
    {
        const uint64_t length = Unsigned(std::numeric_limits<uint64_t>::max());
        // Even an empty string needs a byte after its length, otherwise there is no separator to
        // skip.
        if (mIn.Peek() < 0)
            Fail("archive ends inside a string");
        mIn.Skip();  // the one separator after the length
        // Checked before Append, so a length such as 18446744073709551615 fails here and reserves
        // nothing.
        if (length > Budget())
            Fail("string of " + std::to_string(length) + " bytes exceeds the archive");
        std::string value;
        if (!mIn.Append(value, static_cast<std::size_t>(length)))
            Fail("archive ends inside a string");
        return value;
    }

    // A collection size, refused when its elements (at least `minBytes` each) cannot fit.
    uint64_t Count(uint64_t minBytes)
    {
        const uint64_t count = Unsigned(std::numeric_limits<uint64_t>::max());
        // Dividing the budget avoids the overflow that count * minBytes could cause. With 100
        // bytes left and 8 per element, 12 passes and 13 fails.
        if (count > Budget() / minBytes)
            Fail("count " + std::to_string(count) + " exceeds the archive");
        Unsigned(std::numeric_limits<uint32_t>::max());  // item version
        return count;
    }

    PresetDataId Id()
    {
        PresetDataId id;
        id.mName = String();
        id.mBank = String();
        id.mType = String();
        id.mIsFactory = Bool();
        return id;
    }

    // Fills the preset field by field, so an exception midway leaves it partly overwritten.
    void Preset(PresetData& preset)
    {
        Record(kRecordPreset);
        preset.mExtra1 = static_cast<uint8_t>(Unsigned(255));
        preset.mExtra2 = static_cast<uint8_t>(Unsigned(255));
        preset.mExtra3 = static_cast<uint8_t>(Unsigned(255));
        preset.mMode = static_cast<PresetData::Mode>(Signed());
        preset.mExtraFlag = Bool();
        Record(kRecordId);
        preset.mId = Id();

        Record(kRecordChildren);
        preset.mChildren.clear();
        // The shortest id takes 8 bytes: a separator, three times "0 " for empty strings, and the
        // flag. Count runs once, in the loop's initialiser.
        for (uint64_t i = 0, count = Count(8); i < count; ++i)
            preset.mChildren.push_back(Id());

        // Entries come in key order, so each goes at the end; a repeated key keeps its first value.
        Record(kRecordVstMap);
        preset.mVstValues.clear();
        // The shortest entry takes 4 bytes, a separator followed by "0 0": an empty key and a
        // one-digit value.
        for (uint64_t i = 0, count = Count(4); i < count; ++i)
        {
            Record(kRecordVstEntry);
            // Key and value are read in separate statements because the order in which function
            // arguments are evaluated is not fixed.
            std::string key = String();
            const float value = Float();
            preset.mVstValues.emplace_hint(preset.mVstValues.end(), std::move(key), value);
        }

        Record(kRecordInternalMap);
        preset.mInternalValues.clear();
        for (uint64_t i = 0, count = Count(4); i < count; ++i)
        {
            Record(kRecordInternalEntry);
            std::string key = String();
            std::string value = String();
            preset.mInternalValues.emplace_hint(preset.mInternalValues.end(), std::move(key), std::move(value));
        }
    }

    void State(PresetArchiveState& state)
    {
        Record(kRecordState);
        Preset(state.mData);
        state.mModified = Bool();
    }

private:
    // Gives the bytes that may still follow: the smaller of what the archive limit and the input
    // allow. Both differences stop at 0, as unsigned subtraction would wrap round to a huge
    // budget.
    uint64_t Budget() const
    {
        const uint64_t consumed = mIn.Consumed();
        uint64_t budget = kMaxArchiveBytes > consumed ? kMaxArchiveBytes - consumed : 0;
        if (mAvailable)
            budget = std::min(budget, *mAvailable > consumed ? *mAvailable - consumed : 0);
        return budget;
    }

    std::string_view Token()
    {
        bool tooLong = false;
        const std::string_view token = mIn.Token(mToken, sizeof mToken, tooLong);
        if (tooLong)
            Fail("token too long");
        // The sources skip white space first, so an empty token can only mean the end of the
        // input.
        if (token.empty())
            Fail("unexpected end of archive");
        // Budget guards strings and counts only; this check also stops a long run of short tokens
        // or white space.
        if (mIn.Consumed() > kMaxArchiveBytes)
            Fail("archive larger than the bound");
        return token;
    }

    Source& mIn;
    const std::optional<uint64_t> mAvailable;
    unsigned mSeen = 0;
    // Longer than any number the writer produces, the longest having 20 characters. StreamSource
    // copies its tokens into it.
    char mToken[64];
};

// Reading stops after the last field, so the closing newline and whatever follows it are not
// looked at.
template <class Source>
void ReadPreset(Source& source, PresetData& preset)
{
    TokenReader<Source> reader(source);
    reader.Header();
    reader.Preset(preset);
}
}  // namespace

bool operator==(const PresetArchiveState& a, const PresetArchiveState& b)
{
    return a.mModified == b.mModified && a.mData == b.mData;
}

std::string PresetArchiveText(const PresetData& preset)
{
    TokenWriter writer;
    writer.Header();
    writer.Preset(preset);
    return writer.Finish();
}

// Nothing is thrown here for a failed write unless the stream is set to do so; the caller finds it
// in the stream's state.
void WritePresetArchive(std::ostream& out, const PresetData& preset)
{
    const std::string text = PresetArchiveText(preset);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

void ReadPresetArchive(std::streambuf& in, PresetData& preset)
{
    StreamSource source(in);
    ReadPreset(source, preset);
}

void ReadPresetArchive(const char* data, std::size_t size, PresetData& preset)
{
    MemorySource source(data, size);
    ReadPreset(source, preset);
}

void WriteManagerArchive(std::ostream& out, const PresetArchiveState& current,
                         const std::vector<PresetArchiveState>& parts)
{
    // One writer serves the current state and all parts, so the record pairs are written once for
    // the whole archive.
    TokenWriter writer;
    writer.Header();
    writer.Record(kRecordManager);
    writer.State(current);
    writer.Record(kRecordStateVector);
    writer.Unsigned(parts.size());
    writer.Unsigned(0);
    for (const auto& part : parts)
        writer.State(part);
    const std::string text = writer.Finish();
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

void ReadManagerArchive(std::streambuf& in, PresetArchiveState& current, std::vector<PresetArchiveState>& parts)
{
    StreamSource source(in);
    // A single reader for the whole archive, as its memory of seen records must match the
    // writer's.
    TokenReader<StreamSource> reader(source);
    reader.Header();
    reader.Record(kRecordManager);
    reader.State(current);
    reader.Record(kRecordStateVector);
    // By now current has been replaced, so a failure among the parts leaves the new current state
    // with only the parts read so far.
    parts.clear();
    // A state takes well over 16 bytes even when its strings and maps are empty, so this minimum
    // refuses no valid archive.
    for (uint64_t i = 0, count = reader.Count(16); i < count; ++i)
    {
        PresetArchiveState state;
        reader.State(state);
        parts.push_back(std::move(state));
    }
}
}  // namespace Velmara::JuceVelmaraLib
