/*
 * Turns an XML description of processors and parameters into entries of the process-wide
 * descriptor registries. ReadContent reads the processors and shared item lists first, then the
 * host and the internal section; each section is counted, read into pairs of id and descriptor,
 * arranged by id in mWorkingMap and registered in id order. Repeated blocks multiply their params
 * by prefixing names and shifting ids, and large ones are spread over a thread pool whose log
 * records and failures are replayed in document order. Errors travel as exceptions to ReadContent,
 * which logs them and returns kReadFailed.
 */
#include "VelmaraProcessor/ContentLoader.h"

#include "Exception.h"
#include "MappingTools.h"
#include "Params/InternalParamIds.h"
#include "StringUtils.h"
#include "Timing.h"
#include "VelmaraProcessor/EngineLibrary.h"


#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <functional>
#include <iterator>
#include <limits>
#include <mutex>
#include <sstream>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>

namespace Velmara
{
namespace WrapperLib
{
const char* const kXmlNodeProcessor = "processor";
const char* const kXmlNodeItemList = "item_list";
const char* const kXmlNodeVst = "vst";
const char* const kXmlNodeInternal = "internal";
const char* const kXmlNodeParam = "param";
const char* const kXmlNodeBlock = "block";
const char* const kXmlNodeItem = "item";

const char* const Attribute_kName = "name";
const char* const Attribute_kProcessorInstance = "processor_instance";
const char* const Attribute_kProcessorParamName = "processor_paramname";
const char* const Attribute_kDataSize = "datasize";
const char* const Attribute_kDataType = "datatype";
const char* const Attribute_kSingleId = "singleid";
const char* const Attribute_kMidiAssignable = "midiassignable";
const char* const Attribute_kDefaultValueNormalized = "defaultvalnorm";
const char* const Attribute_kResetable = "resetable";
const char* const Attribute_kResetValueNormalized = "resetvalnorm";
const char* const Attribute_kVstUnitId = "vstunitid";
const char* const Attribute_kMapping = "mapping";
const char* const Attribute_kMappingMin = "mapping-min";
const char* const Attribute_kMappingMax = "mapping-max";
const char* const Attribute_kVstIsByPass = "bypass";
const char* const Attribute_kVstCanAutomate = "automatable";
const char* const Attribute_kVstIsMidiCCHelper = "midicc";
const char* const Attribute_kUnit = "unit";
const char* const Attribute_kShouldNotSetPresetModified = "notsetmodified";
const char* const Attribute_kFlagSavedInState = "savedinstate";
const char* const Attribute_kFlagSavedInPreset = "savedinpreset";
const char* const Attribute_kFlagSavedInPrefFile = "savedinpreffile";
const char* const Attribute_kFlagTransmittedToProcessor = "transmittedtoprocessor";
const char* const Attribute_kResetOnPresetLoad = "resetonload";
const char* const Attribute_kSendAtEndOfPresetLoading = "sendatendloading";
const char* const Attribute_kId = "paramid";
const char* const Attribute_kDefaultItem = "default_item";
const char* const Attribute_kIgnoreOnPresetLoad = "ignoreonload";
const char* const Attribute_kDataDefault = "datadefault";

// Pairs of parameter name and controller number, used by FillReservedVst. Numbers up to 127 are
// MIDI controllers; 128 and 129 are the ones VST3 adds for aftertouch and pitch bend.
const ReservedMidiName kReservedMidiNames[7] = {
    {"VST3_PitchBend", 129},        {"VST3_AfterTouch", 128},     {"VST3_CtrlSustainOnOff", 64},
    {"VST3_CtrlExpression", 11},    {"VST3_CtrlModWheel", 1},     {"VST3_CtrlAllNotesOff", 123},
    {"VST3_CtrlAllSoundsOff", 120}};

namespace
{
const char* const kCategory = "description";
// Longest text, in bytes, of an item that brings its own text; a longer one ends the reading.
constexpr size_t kMaxItemTextLength = 256;

// Where the records of the current thread go: null for the logger itself.
thread_local ContentLoader::Records* tRecords = nullptr;
// True while the thread runs a block task.
thread_local bool tInTask = false;

// Hands kept records on: to the enclosing task's records, or to the logger.
void Forward(ContentLoader::Records& records)
{
    if (tRecords)
    {
        for (ContentLoader::Record& record : records)
            tRecords->push_back(std::move(record));
        return;
    }
    CLog* logger = CSingleton<CLog>::getInstance();
    // The level was already tested in Log when the record was made, so it is not tested again.
    for (ContentLoader::Record const& record : records)
        logger->buildLog(record.mCategory, record.mLevel, record.mText);
}

std::string Text(const XmlAttribute* attribute)
{
    return std::string(attribute->value(), attribute->value_size());
}

// The view points into the parsed document and must not outlive it; Text makes a copy for whatever
// is kept longer.
std::string_view View(const XmlAttribute* attribute)
{
    return std::string_view(attribute->value(), attribute->value_size());
}

std::string NodeName(const XmlNode* node)
{
    return std::string(node->name(), node->name_size());
}

std::string_view NameView(const XmlNode* node)
{
    return std::string_view(node->name(), node->name_size());
}

const XmlAttribute* Find(const XmlNode* node, const char* name)
{
    return node->first_attribute(name);
}

// Callers dereference the result without a test, so this relies on check_required_attribute not
// returning for a null attribute.
const XmlAttribute* Required(const XmlNode* node, const char* name)
{
    const XmlAttribute* attribute = node->first_attribute(name);
    check_required_attribute(attribute, __FILE__, __LINE__, name);
    return attribute;
}

// The attributes of "param" that are read, in the order they are evaluated.
enum ParamAttribute
{
    // The enumerators double as indices into Names::mText and mFound, so a new one needs its name
    // at the same position in mText.
    kAttrName,
    kAttrProcessorInstance,
    kAttrProcessorParamName,
    kAttrDataSize,
    kAttrDataType,
    kAttrSingleId,
    kAttrMidiAssignable,
    kAttrDefaultValueNormalized,
    kAttrResetable,
    kAttrResetValueNormalized,
    kAttrVstUnitId,
    kAttrMapping,
    kAttrMappingMin,
    kAttrMappingMax,
    kAttrVstIsByPass,
    kAttrVstCanAutomate,
    kAttrVstIsMidiCCHelper,
    kAttrUnit,
    kAttrShouldNotSetPresetModified,
    kAttrFlagSavedInState,
    kAttrFlagSavedInPreset,
    kAttrFlagSavedInPrefFile,
    kAttrFlagTransmittedToProcessor,
    kAttrResetOnPresetLoad,
    kAttrSendAtEndOfPresetLoading,
    kAttrId,
    // Has to stay last: it gives the size of both arrays.
    kAttrCount
};

// The attributes of one "param", found in one pass over the element (the first of a name counts).
class ParamAttributes
{
public:
    explicit ParamAttributes(const XmlNode* element)
    {
        // Built by the first param that is read. The language makes this initialisation
        // thread-safe, and afterwards the pool's threads just read the table.
        static const Names names;
        mNames = &names;
        for (const XmlAttribute* attribute = element->first_attribute(); attribute;
             attribute = attribute->next_attribute())
        {
            std::string_view const name(attribute->name(), attribute->name_size());
            // The length is used as a row index below, so a longer name is passed over first; no
            // known name has 32 characters or more.
            if (name.size() >= Names::kLengths)
                continue;
            for (int8_t const i : names.mByLength[name.size()])
            {
                // Rows are filled from the front, so the first -1 ends the candidates.
                if (i < 0)
                    break;
                if (names.mText[i] == name)
                {
                    if (!mFound[i])
                        mFound[i] = attribute;
                    break;
                }
            }
        }
    }

    // Gives null when the element lacks the attribute.
    const XmlAttribute* Get(ParamAttribute which) const { return mFound[which]; }

    const XmlAttribute* Required(ParamAttribute which) const
    {
        const XmlAttribute* attribute = mFound[which];
        // Tested here first, so the string for the error text is built for a missing attribute
        // alone.
        if (!attribute)
            check_required_attribute(attribute, __FILE__, __LINE__, std::string(mNames->mText[which]));
        return attribute;
    }

private:
    // The names, and for each length the indices of the names of that length (a few at most),
    // so that an attribute is compared with those alone.
    struct Names
    {
        // The longest name, "transmittedtoprocessor", has 22 characters, and the fullest row holds
        // four names of 11, such as "mapping-min" and "automatable". A new name has to keep within
        // both bounds, since the constructor indexes with them directly.
        static constexpr size_t kLengths = 32;
        static constexpr size_t kPerLength = 6;
        std::array<std::string_view, kAttrCount> mText = {
            Attribute_kName, Attribute_kProcessorInstance, Attribute_kProcessorParamName, Attribute_kDataSize,
            Attribute_kDataType, Attribute_kSingleId, Attribute_kMidiAssignable, Attribute_kDefaultValueNormalized,
            Attribute_kResetable, Attribute_kResetValueNormalized, Attribute_kVstUnitId, Attribute_kMapping,
            Attribute_kMappingMin, Attribute_kMappingMax, Attribute_kVstIsByPass, Attribute_kVstCanAutomate,
            Attribute_kVstIsMidiCCHelper, Attribute_kUnit, Attribute_kShouldNotSetPresetModified,
            Attribute_kFlagSavedInState, Attribute_kFlagSavedInPreset, Attribute_kFlagSavedInPrefFile,
            Attribute_kFlagTransmittedToProcessor, Attribute_kResetOnPresetLoad, Attribute_kSendAtEndOfPresetLoading,
            Attribute_kId};
        std::array<std::array<int8_t, kPerLength>, kLengths> mByLength;

        Names()
        {
            // -1 marks a free place, which the search below takes from the front of the row.
            for (auto& sameLength : mByLength)
                sameLength.fill(-1);
            for (int i = 0; i < kAttrCount; ++i)
            {
                auto& sameLength = mByLength[mText[i].size()];
                *std::find(sameLength.begin(), sameLength.end(), -1) = static_cast<int8_t>(i);
            }
        }
    };

    const Names* mNames = nullptr;
    // One place per ParamAttribute, null until the attribute is met.
    const XmlAttribute* mFound[kAttrCount] = {};
};

// The leading decimal number of a text; 0 when it does not start with one. Attribute values
// end with a NUL in the parsed document, so they are read in place.
long long LenientInteger(const char* text)
{
    // strtoll sets errno on a range error but does not reset it on success, so an older ERANGE
    // would turn a good number into 0. "12abc" gives 12; a number too large for long long gives 0
    // and not the largest value.
    errno = 0;
    long long const value = std::strtoll(text, nullptr, 10);
    return errno == ERANGE ? 0 : value;
}

long long LenientInteger(const XmlAttribute* attribute)
{
    return LenientInteger(attribute->value());
}

// strtod's value of the text in the "C" locale. A plain decimal ("-12.5") is converted by
// std::from_chars, which rounds the same way at a fraction of the cost.
double LenientDouble(const XmlAttribute* attribute)
{
    const char* const text = attribute->value();
    const char* const end = text + std::strlen(text);
    // The optional minus, the digits, one point and more digits are stepped over. If that reaches
    // the end of the text, as with "-12.5", the number is plain; "1e3" or "+2" stops earlier and
    // goes to ReadDouble.
    const char* p = text + (*text == '-');
    const char* const digits = p;
    while (p < end && *p >= '0' && *p <= '9')
        ++p;
    bool const integral = p > digits;
    if (p < end && *p == '.')
        ++p;
    const char* const fraction = p;
    while (p < end && *p >= '0' && *p <= '9')
        ++p;
    // At least one digit is needed on either side of the point, so "." and "-" are not plain.
    bool const plain = p == end && (integral || p > fraction);
    double value = 0.0;
    // A value outside double's range makes from_chars fail, and ReadDouble then decides as well.
    if (plain && std::from_chars(text, end, value).ec == std::errc())
        return value;
    return ReadDouble(text);
}

float LenientFloat(const XmlAttribute* attribute)
{
    return static_cast<float>(LenientDouble(attribute));
}

int32_t LenientInt32(const char* text)
{
    long long const value = LenientInteger(text);
    // Outside 32 bits the result is 0, as LenientInteger does for its own range: "3000000000"
    // gives 0.
    if (value > std::numeric_limits<int32_t>::max() || value < std::numeric_limits<int32_t>::min())
        return 0;
    return static_cast<int32_t>(value);
}

// An explicit id, or kNextId for "next".
uint32_t ReadId(const XmlAttribute* attribute)
{
    if (View(attribute) == "next")
        return ContentLoader::kNextId;
    return static_cast<uint32_t>(LenientInteger(attribute));
}

std::string Prefixed(const std::string& prefix, std::string_view name)
{
    // An empty part adds no underscore: "Osc1" and "Gain" give "Osc1_Gain", while an empty prefix
    // leaves "Gain". ReadOneParamTag searches for this underscore when it derives a single id.
    if (prefix.empty())
        return std::string(name);
    if (name.empty())
        return prefix;
    std::string text;
    text.reserve(prefix.size() + 1 + name.size());
    text.append(prefix);
    text.push_back('_');
    text.append(name);
    return text;
}

uint64_t SaturatedAdd(uint64_t a, uint64_t b, uint64_t limit)
{
    // A sum above the limit becomes limit + 1, which stands for "too many". The test avoids
    // computing a sum that could wrap: with limit 100, a = 90 and b = 20, 20 > 10 gives 101. The
    // limit itself must be below the largest uint64_t.
    return (a > limit || b > limit - std::min(a, limit)) ? limit + 1 : a + b;
}

uint64_t SaturatedMul(uint64_t a, uint64_t b, uint64_t limit)
{
    // Also guards the division by b below.
    if (a == 0 || b == 0)
        return 0;
    // Dividing first keeps a * b from wrapping. With limit 100, 30 times 4 gives 101 because 30 >
    // 101 / 4 = 25, while 25 times 4 passes and gives 100.
    return a > (limit + 1) / b ? limit + 1 : std::min(a * b, limit + 1);
}

void SetFlag(ParameterDescriptor& descriptor, uint32_t bit, bool on)
{
    // An explicit "off" clears the bit, so an attribute can also take away a flag the descriptor
    // starts with.
    if (on)
        descriptor.mFlags |= bit;
    else
        descriptor.mFlags &= ~bit;
}
}  // namespace

// Writes to the logger directly, or, inside a block task, to the records of the current run. The
// level is tested first, so a level that is not recorded costs no formatting.
template <class... Args>
void ContentLoader::Log(const char* category, ELogLevel level, Args&&... args)
{
    (void)category;  // always kCategory
    if (!mRecordsDescription[static_cast<int>(level)])
        return;
    if (!tRecords)
    {
        CSingleton<CLog>::getInstance()->buildLog(category, level, std::forward<Args>(args)...);
        return;
    }
    // The text is formed at once, because the arguments may be views or temporaries that are gone
    // when the record is forwarded.
    std::ostringstream text;
    (text << ... << std::forward<Args>(args));
    tRecords->push_back(Record{category, level, text.str()});
}

// ---- the reader ----

ContentLoader::ContentLoader(unsigned maxThreads, uint64_t minPairsPerThread)
    : mMinPairsPerThread(std::max<uint64_t>(1, minPairsPerThread)),
      mMaxThreads(maxThreads ? maxThreads : std::max(1u, std::thread::hardware_concurrency()))
{
}

ContentLoader::~ContentLoader() = default;

// Returns 0 after a complete reading and kReadFailed otherwise. Descriptors registered before a
// failure are not taken back here.
int ContentLoader::ReadContent()
{
    // The configuration is read once: the block threads then take no logger lock.
    CLog* logger = CSingleton<CLog>::getInstance();
    for (int level = 0; level < 7; ++level)
    {
        mRecordsDescription[level] = logger->IsRecorded(kCategory, static_cast<ELogLevel>(level));
    }
    // Without a path the method ends before the registries are touched and before the checks at
    // the end.
    if (mPath.empty())
    {
        Log(kCategory, ELogLevel::kNotice, "[XML] File not initialized, unlock and exit.");
        return kReadFailed;
    }

    ParameterDescriptors* parameters = CSingleton<ParameterDescriptors>::getInstance();
    // Both totals run over the whole file, shared by its item lists and both sections, so they
    // restart with each reading.
    mDataBytes = 0;
    mItems = 0;
    int result = kReadFailed;
    try
    {
        Log(kCategory, ELogLevel::kNotice, "Parsing processor contents file ", mPath);
        // The nodes and views used below refer to this document, so it is declared where it
        // outlives both sections and the pool.
        std::unique_ptr<XmlDocument> document;
        std::vector<char> buffer;
        XmlNode* root = ReadXmlGetRootNode(mPath, document, buffer);
        check_required_node(root, __FILE__, __LINE__, kXmlRootNodeName);
        int major = 0, minor = 0, patch = 0;
        ReadVersion(root, major, minor, patch);

        for (XmlNode* node = root->first_node(kXmlNodeProcessor); node; node = node->next_sibling(kXmlNodeProcessor))
            ReadOneProcessorTag(node);
        ProcessorDescriptors* processors = CSingleton<ProcessorDescriptors>::getInstance();
        mProcessorIds.clear();
        // Walked from the last index to the first, so that for a repeated name the assignment with
        // the lowest index comes last and stays. Testing i before the decrement also ends the loop
        // at once for an empty registry.
        for (size_t i = processors->Size(); i-- > 0;)
        {
            auto const& descriptor = processors->GetDescriptor(static_cast<int32_t>(i));
            mProcessorIds[descriptor.mProcessorInstanceName] = descriptor.mProcessorId;  // the first one wins
        }

        mPredefined.mLists.clear();
        for (XmlNode* node = root->first_node(kXmlNodeItemList); node; node = node->next_sibling(kXmlNodeItemList))
        {
            std::string const name = Text(Required(node, Attribute_kName));
            if (mPredefined.mLists.count(name))
                THROW_CEXCEPTION("Duplicated Item List name " + name);
            // A scratch descriptor, of which just the texts and values are kept; a default_item on
            // the list has no effect on the params that use it. Its empty name makes error texts
            // use the node's name.
            ParameterDescriptor descriptor;
            ReadDiscreteParamsAttributes(node, mPredefined, descriptor);
            // The entry is made after the list was read, so a list can refer to one above it in
            // the file but not to itself or to a later one.
            SPredefinedInfo::ItemList& list = mPredefined.mLists[name];
            list.mNode = node;
            list.mItemTexts = std::move(descriptor.mItemTexts);
            list.mDiscreteProcessorValues = std::move(descriptor.mDiscreteProcessorValues);
        }

        // The pool lives for the two sections; the normal path and both handlers release it.
        mPool = std::make_unique<BlockPool>(mMaxThreads);
        // A name may be used once over both sections; the registry's name map tells.
        mFirstVstId = parameters->VstParamCount();
        // Both counts are taken before anything is inserted and go to AddParamDescriptorIfNew as
        // the starting points of this reading.
        mFirstInternalIndex = parameters->InternalParamCount();
        ReadSection(root, kXmlNodeVst, "Params Vst : Read", true);
        ReadSection(root, kXmlNodeInternal, "Params Internal : Read", false);
        ReleasePool();

        Log(kCategory, ELogLevel::kNotice, "[XML] Parse file OK");
        Log(kCategory, ELogLevel::kNotice, "[XML] Nb Vst      Params = ", parameters->VstParamCount());
        Log(kCategory, ELogLevel::kNotice, "[XML] Nb Internal Params = ", parameters->InternalParamCount());
        result = 0;
    }
    catch (const std::exception& e)
    {
        ReleasePool();
        // An exception without a text gets a message without the trailing separator.
        if (e.what() && *e.what())
            Log(kCategory, ELogLevel::kError, "[XML] Error on parse file ", mPath, " : ", e.what());
        else
            Log(kCategory, ELogLevel::kError, "[XML] Error on parse file ", mPath);
        result = kReadFailed;
    }
    catch (...)
    {
        ReleasePool();
        Log(kCategory, ELogLevel::kError, "[XML] Error on parse file ", mPath);
        result = kReadFailed;
    }
    // Frees what a failed section may have left here; after a success the descriptors have already
    // gone to the registry.
    mWorkingMap.clear();

    // From here on the steps also run after a failed parse, with whatever was registered by then.
    FillReservedVst();
    Log(kCategory, ELogLevel::kInfo, "[XML] Check Internal Params Mandatory.");
    // A failed check returns before the helper parameters are added.
    if (!CheckInternalVelmaraMandatoryParameterDescriptors())
    {
        Log(kCategory, ELogLevel::kNotice, "[XML] CheckInternalVelmaraMandatoryParameterDescriptors failed, exit.",
            mPath);
        return kReadFailed;
    }
    Log(kCategory, ELogLevel::kInfo, "[XML] Init Vst Reserved parameters.");
    // The first try block has ended, so an exception from this step needs its own handler to
    // become a return code.
    try
    {
        InitVSTVelmaraReservedParameterDescriptors();
    }
    catch (const std::exception& e)
    {
        Log(kCategory, ELogLevel::kError, "[XML] Error on parse file ", mPath, " : ", e.what());
        return kReadFailed;
    }
    Log(kCategory, ELogLevel::kInfo, "[XML] Init Vst Reserved parameters done.");
    // Still the outcome of the parse: the later steps cannot turn kReadFailed into success.
    return result;
}

// Keeps the thread count readable after the pool is gone. A call without a pool leaves the last
// count as it is.
void ContentLoader::ReleasePool()
{
    if (mPool)
        mPoolThreads = mPool->ThreadCount();
    mPool.reset();
}

// Reads one section and registers it. Nothing is inserted until the whole section has been read,
// so an error inside it leaves the registry without any of its params.
void ContentLoader::ReadSection(const XmlNode* root, const char* nodeName, const char* timingName, bool isHostSection)
{
    XmlNode* section = root->first_node(nodeName);
    check_required_node(section, __FILE__, __LINE__, nodeName);
    // The section must occur exactly once; its absence is left to check_required_node above.
    if (section->next_sibling(nodeName))
        THROW_CEXCEPTION(std::string("Only one ") + nodeName + " node is allowed");

    // Every param gives one pair, so the structure tells how many a section gives; a section
    // beyond the registry's room is refused before anything of it is read.
    mSectionLimit = isHostSection ? ParameterDescriptors::kVstParamCapacity - ParameterDescriptors::kMidiHelperCount
                                  : ParameterDescriptors::kInternalParamCapacity;
    // For the host section the limit leaves kMidiHelperCount places free for the parameters
    // AddMidiControllerHelpers adds later. CountPairs stops counting past the limit, so the
    // message can say "more than" but not how many.
    uint64_t const pairs = CountPairs(section, mSectionLimit);
    if (pairs > mSectionLimit)
    {
        std::ostringstream text;
        text << "Too many params in " << nodeName << " node: more than " << mSectionLimit;
        THROW_CEXCEPTION(text.str());
    }

    mWorkingMap.clear();
    ParamPairs read;
    {
        CTiming timing(timingName, true);
        // ReadParamsTags with the count already known.
        read.reserve(static_cast<size_t>(pairs));
        AppendParamsTags(section, mPredefined, nodeName, "", read);
    }
    // Done after the reading, because a param marked "next" takes its id from the pairs that
    // precede it in the whole section.
    mWorkingMap.Assign(std::move(read));
    InsertParams(isHostSection);
}

// Arranges the pairs as a map keyed by id would, without building one. A slot holds the index of
// the pair with that id. Four pairs with the ids 0, next, 5, next get 0, 1, 5 and 3: "next" takes
// the number of distinct ids so far. The 5 lies beyond the four slots and is just counted, so
// InsertParams later finds the gap at 2.
void ContentLoader::WorkingMap::Assign(ParamPairs pairs)
{
    clear();
    mPairs = std::move(pairs);
    mSlots.assign(mPairs.size(), kNextId);
    for (size_t k = 0; k < mPairs.size(); ++k)
    {
        // mSize counts distinct ids, so a repeated id does not advance the next free number.
        uint32_t const id = mPairs[k].first == kNextId ? static_cast<uint32_t>(mSize) : mPairs[k].first;
        bool added = false;
        if (id < mSlots.size())
        {
            // kNextId doubles as the mark of an empty slot. If the id is taken, the later pair
            // replaces the earlier one and the size stays the same.
            added = mSlots[id] == kNextId;
            mSlots[id] = static_cast<uint32_t>(k);
        }
        else
        {
            // Ids that start at zero without gaps are smaller than the number of pairs. A larger
            // one proves a gap, so remembering the id is enough.
            added = mBeyond.insert(id).second;
        }
        mSize += added ? 1 : 0;
    }
}

void ContentLoader::WorkingMap::clear()
{
    mPairs.clear();
    mSlots.clear();
    mBeyond.clear();
    mSize = 0;
}

// The pointer leads into mPairs and holds until the next Assign or clear. An id kept in mBeyond is
// reported as absent.
ParameterDescriptor* ContentLoader::WorkingMap::find(uint32_t id)
{
    if (id >= mSlots.size() || mSlots[id] == kNextId)
        return nullptr;
    return &mPairs[mSlots[id]].second;
}

// Number of params the element yields once its blocks are repeated: exact up to the limit, limit +
// 1 beyond it. A block with nbblock 4 that holds 3 params and an inner block of 2 times 5 gives 4
// * (3 + 10) = 52. Elements of other names are passed over, as AppendParamsTags refuses them
// later.
uint64_t ContentLoader::CountPairs(const XmlNode* element, uint64_t limit) const
{
    uint64_t count = 0;
    for (const XmlNode* child = element->first_node(); child && count <= limit; child = child->next_sibling())
    {
        if (child->type() != rapidxml::node_element)
            continue;
        if (std::strcmp(child->name(), kXmlNodeParam) == 0)
            count = SaturatedAdd(count, 1, limit);
        else if (std::strcmp(child->name(), kXmlNodeBlock) == 0)
        {
            // A missing nbblock counts as 0 here; the error is raised when the block is read.
            const XmlAttribute* nb = Find(child, "nbblock");
            long long const n = nb ? LenientInteger(nb) : 0;
            // Zero and negative repeats give nothing, just as in AppendParamsTags, so that count
            // and reading agree.
            if (n > 0)
                count = SaturatedAdd(count, SaturatedMul(static_cast<uint64_t>(n), CountPairs(child, limit), limit),
                                     limit);
        }
    }
    return count;
}

void ContentLoader::ReadOneProcessorTag(const XmlNode* element)
{
    std::string const instance = Text(Required(element, "instance"));
    std::string const libName = Text(Required(element, "libname"));
    std::string const libPath = Text(Required(element, "libpath"));
    std::string const path = Processor::EngineLibraryRelativePath(libPath, libName);
    // A refused descriptor is logged and the reading goes on. A param that names an instance not
    // in the registry fails later, in ReadOneParamTag.
    if (!CSingleton<ProcessorDescriptors>::getInstance()->AddDescriptor(path, instance))
        Log(kCategory, ELogLevel::kError, "procssor descriptor could not be added");
    Log(kCategory, ELogLevel::kInfo, "Processor : id=", instance, ", name=", path);
}

// The form used by pool tasks: each call fills a vector of its own, so threads do not share one.
// The ids are still relative to the element.
ContentLoader::ParamPairs ContentLoader::ReadParamsTags(const XmlNode* element, const SPredefinedInfo& lists,
                                                        const std::string& sectionName, const std::string& prefix)
{
    ParamPairs pairs;
    pairs.reserve(static_cast<size_t>(CountPairs(element, mSectionLimit)));
    AppendParamsTags(element, lists, sectionName, prefix, pairs);
    return pairs;
}

// Appends the element's params to pairs in document order and recurses through ReadBlockInstances
// for blocks. Explicit ids are left relative to the element; the caller shifts them if the element
// is a block.
void ContentLoader::AppendParamsTags(const XmlNode* element, const SPredefinedInfo& lists,
                                     const std::string& sectionName, const std::string& prefix, ParamPairs& pairs)
{
    Log(kCategory, ELogLevel::kInfo, "ReadParamsTags ", NameView(element), ", inBlockNodeName:", prefix);
    // pairs may already hold params of outer elements, so positions within this element are
    // measured from here.
    size_t const start = pairs.size();
    for (const XmlNode* child = element->first_node(); child; child = child->next_sibling())
    {
        if (child->type() == rapidxml::node_element && std::strcmp(child->name(), kXmlNodeParam) == 0)
        {
            // Read in place: a descriptor is moved once, into the registry.
            ParamPair& pair = pairs.emplace_back();
            // The reference stays valid because reading one param adds nothing to pairs.
            pair.first = ReadOneParamTag(child, lists, sectionName, prefix, pair.second);
        }
        else if (child->type() == rapidxml::node_element && std::strcmp(child->name(), kXmlNodeBlock) == 0)
        {
            // All three attributes are demanded before the count is looked at, so even a block
            // repeated zero times must be complete.
            std::string const name = Text(Required(child, "name"));
            const XmlAttribute* paramId = Required(child, "paramid");
            long long const n = LenientInteger(Required(child, "nbblock"));
            // "next" places the block behind what this element has given so far: after two params
            // it starts at 2. If the element is itself a block instance, its own shift is added
            // later.
            uint32_t const first = View(paramId) == "next" ? static_cast<uint32_t>(pairs.size() - start)
                                                           : static_cast<uint32_t>(LenientInteger(paramId));
            if (n <= 0)
                continue;
            ReadBlockInstances(child, first, n, lists, sectionName, prefix, name, pairs);
        }
        else
        {
            // Nodes that are not elements end up here too, if the parser keeps them.
            THROW_CEXCEPTION("Node not enabled " + NodeName(child));
        }
    }
}

namespace
{
// Thrown in a task that the failure of another one made pointless.
struct Skipped
{
};
}  // namespace

namespace
{
// Explicit ids of one block instance, pairs[begin...]: shifted by the block's first id and
// by `instance` times the instance's size.
void ShiftInstanceIds(ContentLoader::ParamPairs& pairs, size_t begin, uint32_t firstId, uint32_t instance)
{
    // With a first id of 10 and 3 pairs per instance, instance 2 is shifted by 10 + 2 * 3 = 16, so
    // 0, 1, 2 become 16, 17, 18. The size is taken from the end of pairs, so this must run before
    // anything else is appended. Pairs marked kNextId stay so until WorkingMap::Assign numbers
    // them.
    uint32_t const shift = firstId + instance * static_cast<uint32_t>(pairs.size() - begin);
    for (size_t k = begin; k < pairs.size(); ++k)
        if (pairs[k].first != ContentLoader::kNextId)
            pairs[k].first += shift;
}
}  // namespace

// Reads the block once per instance, serially or in the pool, and appends the results in instance
// order with ids shifted to the enclosing element. Both ways give the same pairs.
void ContentLoader::ReadBlockInstances(const XmlNode* block, uint32_t firstId, long long count,
                                       const SPredefinedInfo& lists, const std::string& sectionName,
                                       const std::string& prefix, const std::string& name, ParamPairs& pairs)
{
    std::string const base = prefix.empty() ? name : prefix + "_" + name;
    // Instances are numbered from 1, and just when there are several: "Osc" repeated three times
    // gives Osc1, Osc2 and Osc3, but repeated once stays "Osc".
    auto const instancePrefix = [&](long long i) { return count == 1 ? base : base + std::to_string(i + 1); };

    // A block without any param gives nothing however often it repeats; one instance is
    // still read for its structural errors.
    uint64_t const perInstance = CountPairs(block, mSectionLimit);
    long long const toRead = perInstance > 0 ? count : 1;

    // The pool takes one level of blocks: the outermost that is large enough, unless it has
    // instances for fewer than half the threads it gets (one per mMinPairsPerThread pairs, up to
    // the bound) and nested blocks that can spread instead
    // (few large tasks cost far fewer wake-ups than many rounds of small ones). Inside a pool
    // task everything is read serially, so no task waits for others.
    bool hasNestedBlock = false;
    // A limit of 0 makes CountPairs stop at the first param, which is enough to know that the
    // nested block is not empty.
    for (const XmlNode* child = block->first_node(kXmlNodeBlock); child && !hasNestedBlock;
         child = child->next_sibling(kXmlNodeBlock))
        hasNestedBlock = CountPairs(child, 0) > 0;
    // Threads wanted besides the calling one. 64 instances of 10 pairs with 100 pairs per thread
    // give 640 / 100 = 6. The bound cannot wrap, since the constructor keeps mMaxThreads at 1 or
    // more.
    uint64_t const helpers =
        std::min<uint64_t>(static_cast<uint64_t>(toRead) * perInstance / mMinPairsPerThread, mMaxThreads - 1);
    // Two instances with 7 helpers and a nested block are read serially here, as 2 * 2 < 8, and
    // the nested block then gets its own chance at the pool. Without a nested block the two
    // instances would be spread.
    bool const parallel = !tInTask && mPool && mPool->MaxThreads() > 1 && toRead > 1 && helpers > 0 &&
                          (2 * static_cast<uint64_t>(toRead) >= helpers + 1 || !hasNestedBlock);
    if (!parallel)
    {
        for (long long i = 0; i < toRead; ++i)
        {
            // Marks where this instance starts, so that the shift leaves earlier instances alone.
            size_t const begin = pairs.size();
            AppendParamsTags(block, lists, sectionName, instancePrefix(i), pairs);
            ShiftInstanceIds(pairs, begin, firstId, static_cast<uint32_t>(i));
        }
        return;
    }

    // One place per instance, sized in advance: tasks write to different elements and need no
    // lock.
    std::vector<ParamPairs> results(static_cast<size_t>(toRead));
    // Contiguous runs of instances, a few per thread, each with its records kept back.
    struct Run
    {
        long long mBegin = 0;
        long long mEnd = 0;
        Records mRecords;
        std::exception_ptr mFailure;
        bool mSkipped = false;
    };
    // Up to four runs per thread even out tasks that take unequal time. 100 instances on 4 threads
    // give 16 runs, while 10 instances give 10.
    long long const runCount = std::min<long long>(toRead, 4LL * static_cast<long long>(helpers + 1));
    // Sized once and not grown afterwards, because the tasks hold pointers to its elements.
    std::vector<Run> runs(static_cast<size_t>(runCount));
    std::vector<std::shared_ptr<BlockPool::Task>> tasks;
    tasks.reserve(runs.size());
    for (long long r = 0; r < runCount; ++r)
    {
        Run& run = runs[static_cast<size_t>(r)];
        // The end of one run is computed as the start of the next, so nothing is left out or read
        // twice. 100 instances in 16 runs give the bounds 0, 6, 12, 18, 25 and so on.
        run.mBegin = toRead * r / runCount;
        run.mEnd = toRead * (r + 1) / runCount;
        auto task = std::make_shared<BlockPool::Task>();
        // The lambda refers to locals of this call, with runPtr captured by value because run
        // changes with each turn of the loop.
        task->mRun = [&, runPtr = &run] {
            // The thread goes on to other work after the task, so its former target is put back at
            // the end.
            Records* const outer = tRecords;
            tRecords = &runPtr->mRecords;
            // Makes nested blocks inside this task take the serial path.
            tInTask = true;
            try
            {
                for (long long i = runPtr->mBegin; i < runPtr->mEnd; ++i)
                {
                    // Asked before each instance, so a run stops soon after another one has
                    // failed.
                    if (mPool->Cancelled())
                        throw Skipped();
                    // The ids stay unshifted here; that is done when the results are merged.
                    results[static_cast<size_t>(i)] = ReadParamsTags(block, lists, sectionName, instancePrefix(i));
                }
            }
            catch (const Skipped&)
            {
                runPtr->mSkipped = true;
            }
            catch (...)
            {
                // Kept for the calling thread, which rethrows it. Cancelling makes the other runs
                // give up.
                runPtr->mFailure = std::current_exception();
                mPool->Cancel();
            }
            tRecords = outer;
            tInTask = false;
        };
        tasks.push_back(std::move(task));
    }
    mPool->Submit(tasks, static_cast<size_t>(helpers));
    // Every task is waited for, also after a failure: they refer to this frame.
    for (size_t r = 0; r < runs.size(); ++r)
        mPool->Wait(*tasks[r]);
    // The records of the runs read whole come in order; a run cancelled by the failure of a
    // later one stops them, and the first real failure (in instance order) is the one reported.
    bool forwarding = true;
    // If run 0 finishes, run 1 is skipped and run 2 fails, the records of run 0 are forwarded,
    // those of 1 and 2 are dropped, and the failure of run 2 is thrown. Records a failing run made
    // before its error are forwarded when no earlier run was skipped.
    bool skipped = false;
    for (Run& run : runs)
    {
        if (forwarding && !run.mSkipped)
            Forward(run.mRecords);
        if (run.mFailure)
            std::rethrow_exception(run.mFailure);
        forwarding = forwarding && !run.mSkipped;
        skipped = skipped || run.mSkipped;
    }
    // A skipped run leaves empty places in results, so they must not be merged even if no run here
    // has a failure of its own.
    if (skipped)
        throw Skipped();

    for (size_t i = 0; i < results.size(); ++i)
    {
        size_t const begin = pairs.size();
        // The descriptors are moved, not copied; results is not used after this loop.
        std::move(results[i].begin(), results[i].end(), std::back_inserter(pairs));
        ShiftInstanceIds(pairs, begin, firstId, static_cast<uint32_t>(i));
    }
}

// Fills d in place and returns the param's id relative to its element, or kNextId. It may run on
// several threads at once: each has its own d, the lookup tables are just read, and the shared
// totals are changed through fetch_add. The order of the steps matters, because later attributes
// override values set by earlier ones.
uint32_t ContentLoader::ReadOneParamTag(const XmlNode* element, const SPredefinedInfo& lists,
                                        const std::string& sectionName, const std::string& prefix,
                                        ParameterDescriptor& d)
{
    bool const internalSection = sectionName == kXmlNodeInternal;
    ParamAttributes const attributes(element);
    std::string_view const name = View(attributes.Required(kAttrName));
    d.mName = Prefixed(prefix, name);

    std::string_view const instance = View(attributes.Required(kAttrProcessorInstance));
    // The ids were collected in ReadContent before any section is read.
    auto const processor = mProcessorIds.find(instance);
    if (processor == mProcessorIds.end())
        THROW_CEXCEPTION("Processor name not defined " + std::string(instance));
    d.mProcessorId = processor->second;

    // The engine's name gets the same prefix, so each block instance addresses its own engine
    // parameter. This is settled before the items are read, as ReadDiscreteParamsAttributes asks
    // mNoProcessorParam whether processor values are mandatory.
    if (const XmlAttribute* engineName = attributes.Get(kAttrProcessorParamName))
    {
        d.mProcessorParamName = Prefixed(prefix, View(engineName));
        d.mNoProcessorParam = false;
    }
    else
    {
        d.mProcessorParamName.clear();
        d.mNoProcessorParam = true;
    }

    const XmlAttribute* dataSize = attributes.Get(kAttrDataSize);
    const XmlAttribute* dataType = attributes.Get(kAttrDataType);
    // Raw data is confined to the internal section and needs both attributes. A param that has
    // them is not read as discrete, even with items inside.
    if (dataSize || dataType)
    {
        if (!internalSection)
            THROW_CEXCEPTION("Param Data not allowed in vst params " + d.mName);
        if (!dataSize || !dataType)
            THROW_CEXCEPTION("when using param data specify the size and type " + d.mName);
        long long const bytes = LenientInteger(dataSize);
        // The single size is tested first, so an absurd number is not added to the total.
        // fetch_add returns the total before the addition, so bytes is added once more for the
        // comparison.
        if (bytes < 0 || bytes > kMaxDataSize || mDataBytes.fetch_add(static_cast<long>(bytes)) + bytes > kMaxTotalDataSize)
            THROW_CEXCEPTION("Param Data size " + Text(dataSize) + " out of range for param " + d.mName);
        d.mDefaultValue = ParamValue::ZeroedData(static_cast<unsigned long>(bytes));
    }
    else if (element->first_node(kXmlNodeItem) || element->first_node(kXmlNodeItemList))
    {
        ReadDiscreteParamsAttributes(element, lists, d);
    }

    if (const XmlAttribute* single = attributes.Get(kAttrSingleId))
    {
        // A value with "IDX_" takes the number from the param's own name. For "IDX_Osc" and the
        // name "Osc3_Gain" the key "Osc" is found at 0 and the next underscore at 4; the "3"
        // between them, less one, gives the single id 2.
        std::string_view const value = View(single);
        std::string_view::size_type const marker = value.find("IDX_");
        if (marker == std::string_view::npos)
        {
            d.mSingleId = LenientInt32(single->value());
        }
        else
        {
            std::string_view const key = value.substr(marker + 4);
            std::string::size_type const p = d.mName.find(key);
            std::string::size_type const q = p == std::string::npos ? p : d.mName.find('_', p);
            // The last test refuses a key that contains an underscore itself, where the text
            // between would have a negative length.
            if (p == std::string::npos || q == std::string::npos || q < p + key.size())
                THROW_CEXCEPTION("Error when computing SingleId for parameter " + d.mName);
            // stoi throws when no digit follows the key, as in "Osc_Gain"; that ends the reading
            // like the other errors.
            d.mSingleId = std::stoi(d.mName.substr(p + key.size(), q - p - key.size())) - 1;
        }
    }

    // In the internal section the mere presence of the attribute is an error, even when it says
    // no.
    if (const XmlAttribute* assignable = attributes.Get(kAttrMidiAssignable))
    {
        if (internalSection)
            THROW_CEXCEPTION("An internal parameter cannot be midiassignable : " + d.mName);
        d.mMidiAssignable = ReadBool(assignable, d.mName);
    }
    if (internalSection)
        d.mMidiAssignable = false;

    // Read after the items, so it replaces a default taken from default_item. It sets the reset
    // value as well, which resetvalnorm can still change below.
    if (const XmlAttribute* value = attributes.Get(kAttrDefaultValueNormalized))
    {
        float const v = LenientFloat(value);
        d.mDefaultValue = ParamValue(v);
        d.mResetValue = v;
    }
    if (const XmlAttribute* value = attributes.Get(kAttrResetable))
        d.mResetable = ReadBool(value, d.mName);
    if (const XmlAttribute* value = attributes.Get(kAttrResetValueNormalized))
        d.mResetValue = LenientFloat(value);
    if (const XmlAttribute* value = attributes.Get(kAttrVstUnitId))
        d.mVstUnitId = LenientInt32(value->value());

    const XmlAttribute* mapping = attributes.Get(kAttrMapping);
    // Any one of the three attributes makes both limits mandatory; without a mapping name the
    // mapping is linear.
    if (mapping || attributes.Get(kAttrMappingMin) || attributes.Get(kAttrMappingMax))
    {
        float const minimum = LenientFloat(attributes.Required(kAttrMappingMin));
        float const maximum = LenientFloat(attributes.Required(kAttrMappingMax));
        d.mMapping = MappingTools::Mapping(minimum, maximum, mapping ? Text(mapping) : MappingTools::MappingType::sLinear, -1);
    }

    // This and the next two attributes are accepted just with a value that has an effect: "1" for
    // bypass, "0" for automatable, anything but "0" for midicc. Each assigns mVstFlags instead of
    // adding to it, so with several present the last in this order stands.
    if (const XmlAttribute* value = attributes.Get(kAttrVstIsByPass))
    {
        if (View(value) != "1")
            THROW_CEXCEPTION("Useless parameters bypass");
        d.mVstFlags = kVstFlagsBypass;
    }
    if (const XmlAttribute* value = attributes.Get(kAttrVstCanAutomate))
    {
        if (View(value) != "0")
            THROW_CEXCEPTION("Useless parameters CanAutomate");
        d.mVstFlags = kVstFlagsNotAutomatable;
    }
    if (const XmlAttribute* value = attributes.Get(kAttrVstIsMidiCCHelper))
    {
        if (View(value) == "0")
            THROW_CEXCEPTION("Useless parameters IsMidiCCHelper");
        d.mVstFlags = kVstFlagsMidiCCHelper;
    }

    if (const XmlAttribute* value = attributes.Get(kAttrUnit))
    {
        std::string unit = Text(value);
        // Find also fills d.mUnit; a unit it does not know ends the reading.
        if (!ParameterUnits::Find(unit, d.mUnit))
            THROW_CEXCEPTION("Unit not defined " + unit + " for param " + d.mName);
        d.mUnitText = std::move(unit);
    }

    // Handled before the flag table, so that savedinstate="1" or savedinpreset="1" on the same
    // param can put back a flag removed here.
    if (const XmlAttribute* value = attributes.Get(kAttrShouldNotSetPresetModified))
    {
        if (ReadBool(value, d.mName))
        {
            d.mFlags &= ~static_cast<uint32_t>(kSavedInState | kSavedInPreset);
            d.mFlags |= kNotPresetModified;
        }
        else
        {
            d.mFlags &= ~static_cast<uint32_t>(kNotPresetModified);
        }
    }
    static const std::pair<ParamAttribute, uint32_t> kFlagAttributes[] = {
        {kAttrFlagSavedInState, kSavedInState},
        {kAttrFlagSavedInPreset, kSavedInPreset},
        {kAttrFlagSavedInPrefFile, kSavedInPrefFile},
        {kAttrFlagTransmittedToProcessor, kTransmittedToProcessor},
        {kAttrResetOnPresetLoad, kResetOnPresetLoad},
        {kAttrSendAtEndOfPresetLoading, kSendAtEndOfPresetLoading}};
    // An absent attribute leaves its flag as it was.
    for (auto const& flag : kFlagAttributes)
        if (const XmlAttribute* value = attributes.Get(flag.first))
            SetFlag(d, flag.second, ReadBool(value, d.mName));

    const XmlAttribute* id = attributes.Get(kAttrId);
    // The message gives the name without prefix, as it is written in the file.
    if (!id)
        THROW_CEXCEPTION("Error in param ids for node " + std::string(name));
    uint32_t const paramId = ReadId(id);

    // Tested here as well as in Log, because the arguments are evaluated before the call and
    // ToString would run for each param in vain.
    if (mRecordsDescription[static_cast<int>(ELogLevel::kInfo)])
        Log(kCategory, ELogLevel::kInfo, NodeName(element), ": ", d.ToString());
    return paramId;
}

// Fills two parallel vectors, the text and the processor value of each item, and sets the
// normalised default. It serves params as well as the named item lists.
void ContentLoader::ReadDiscreteParamsAttributes(const XmlNode* element, const SPredefinedInfo& lists,
                                                 ParameterDescriptor& descriptor)
{
    descriptor.mDiscrete = true;
    descriptor.mItemTexts.clear();
    descriptor.mDiscreteProcessorValues.clear();
    std::string const owner = descriptor.mName.empty() ? NodeName(element) : descriptor.mName;
    // Claims places before the items are made. The first limit holds for one request, the second
    // for the total over the file, which the pool's threads share.
    auto const reserveItems = [&](long long items) {
        if (items > kMaxItems || mItems.fetch_add(static_cast<long>(items)) + items > kMaxTotalItems)
            THROW_CEXCEPTION("Too many items for " + owner);
    };

    // A reference to a list takes precedence: other children of the element are then not looked
    // at.
    if (const XmlNode* reference = element->first_node(kXmlNodeItemList))
    {
        std::string const name = Text(Required(reference, Attribute_kName));
        auto const found = lists.mLists.find(name);
        if (found == lists.mLists.end())
            THROW_CEXCEPTION("Item List " + name + " not existing");
        // The texts are copied for each param that uses the list, so each use counts towards the
        // total.
        reserveItems(static_cast<long long>(found->second.mItemTexts.size()));
        descriptor.mItemTexts = found->second.mItemTexts;
        descriptor.mDiscreteProcessorValues = found->second.mDiscreteProcessorValues;
    }
    else
    {
        // k is the item's position and serves as its processor value while none is given.
        uint32_t k = 0;
        bool automaticValues = true;
        for (const XmlNode* item = element->first_node(); item; item = item->next_sibling())
        {
            if (item->type() != rapidxml::node_element || std::strcmp(item->name(), kXmlNodeItem) != 0)
                THROW_CEXCEPTION("Node not enabled " + NodeName(item));
            // A range, both ends included: from 1 to 4 with the text "Ch " gives "Ch 1" to "Ch 4".
            // The processor values go on from k and not from the numbers in the text.
            if (const XmlAttribute* from = Find(item, "from"))
            {
                long long const first = LenientInteger(from);
                long long const last = LenientInteger(Required(item, "to"));
                const XmlAttribute* text = Find(item, "text");
                std::string const itemPrefix = text ? Text(text) : std::string();
                // A range that runs backwards gives no items and no error.
                if (first > last)
                    continue;
                // Subtracted as unsigned numbers, since the signed difference of extreme bounds
                // could overflow. From -2 to 3 gives 5, which is one less than the number of
                // items.
                uint64_t const span = static_cast<uint64_t>(last) - static_cast<uint64_t>(first);
                if (span >= static_cast<uint64_t>(kMaxItems))
                    THROW_CEXCEPTION("Too many items for " + owner);
                reserveItems(static_cast<long long>(span) + 1);
                for (long long v = first; v <= last; ++v)
                {
                    descriptor.mItemTexts.push_back(itemPrefix + std::to_string(v));
                    descriptor.mDiscreteProcessorValues.push_back(k++);
                }
                continue;
            }
            std::string const text = Text(Required(item, "text"));
            if (text.size() > kMaxItemTextLength)
                THROW_CEXCEPTION("Item too long " + text);
            reserveItems(1);
            descriptor.mItemTexts.push_back(text);
            uint32_t engineValue = k;
            if (const XmlAttribute* processorValue = Find(item, "processorvalue"))
            {
                double const value = LenientDouble(processorValue);
                float const single = static_cast<float>(value);
                // A negative, fractional or infinite value is reported below but does not end the
                // reading.
                bool const whole = std::isfinite(single) && single == std::trunc(single) && single >= 0.0f &&
                                   single <= 4294967295.0f;
                // "2.7" becomes 2. The way through int64_t keeps a negative number defined, as a
                // direct conversion from double to unsigned would not be; what is not finite or
                // does not fit gives 0.
                double const truncated = std::trunc(value);
                engineValue = (std::isfinite(truncated) && std::fabs(truncated) < 9.0e18)
                                  ? static_cast<uint32_t>(static_cast<int64_t>(truncated))
                                  : 0;
                if (!whole)
                    Log(kCategory, ELogLevel::kError, NodeName(item),
                        " uses a non int discrete value, the items should be mapped to int values for the processor");
                // Stays false for the rest of the element. Items read before this one keep their
                // positions as values.
                automaticValues = false;
            }
            else if (!automaticValues)
            {
                Log(kCategory, ELogLevel::kError, NodeName(item),
                    " uses item without specifying the value for the processor", "\n", std::string(110, ' '),
                    "If you prefer to have automatic values use just never set the processor value for any of the "
                    "items and values will be starting at zero like an enumeration ");
            }
            descriptor.mDiscreteProcessorValues.push_back(engineValue);
            // Once one item has given a value, a later one without it ends the reading if the
            // param has a processor parameter. If it has none, the error logged above is all, and
            // the position is used.
            if (!automaticValues && !descriptor.mNoProcessorParam)
                Required(item, "processorvalue");
            ++k;
        }
    }

    // default_item is a position counted from zero and is scaled to 0..1: item 2 of 5 gives 2 / 4
    // = 0.5. With a single item the divisor would be zero, so the default is 0.
    if (const XmlAttribute* defaultItem = Find(element, Attribute_kDefaultItem))
    {
        long long const n = static_cast<long long>(descriptor.mItemTexts.size()) - 1;
        float const value =
            n == 0 ? 0.0f : static_cast<float>(LenientInteger(defaultItem)) / static_cast<float>(n);
        descriptor.mDefaultValue = ParamValue(value);
        descriptor.mResetValue = value;
    }
    else
    {
        descriptor.mDefaultValue = ParamValue(0.0f);
    }
}

// Registers the descriptors by ascending id. The size counts distinct ids, large ones included, so
// any gap leaves an id below the size without a descriptor: 0, 1, 3 fails at 2.
void ContentLoader::InsertParams(bool isHostSection)
{
    ParameterDescriptors* parameters = CSingleton<ParameterDescriptors>::getInstance();
    uint32_t const size = static_cast<uint32_t>(mWorkingMap.size());
    // The name map's slots are scattered: they are fetched this many names ahead.
    constexpr uint32_t kAhead = 16;
    for (uint32_t i = 0; i < size; ++i)
    {
        // Near the end there is nothing left to fetch. A gap met here is passed over and reported
        // when the loop reaches it.
        if (const ParameterDescriptor* ahead = i + kAhead < size ? mWorkingMap.find(i + kAhead) : nullptr)
            parameters->PrefetchName(ahead->mName);
        ParameterDescriptor* descriptor = mWorkingMap.find(i);
        if (!descriptor)
            THROW_CEXCEPTION("internal ids are not starting at zero or contiguous");
        // A name may be used once over both sections of this reading; the working map is done
        // with the descriptor once it is registered.
        if (!parameters->AddParamDescriptorIfNew(isHostSection, *descriptor, mFirstVstId, mFirstInternalIndex))
            THROW_CEXCEPTION("Parameter " + descriptor->mName + " already existing.");
        if (isHostSection)
        {
            // Read back from the registry, because the descriptor in the working map has been
            // given away by now.
            ParameterDescriptor const& added = parameters->VstParamDescriptors().back();
            float const start = added.HostStartValue();
            if (added.mDefaultValue.IsFloat() && added.mDefaultValue.GetFloat() != start)
                Log(kCategory, ELogLevel::kWarning, "default value of host param ", added.mName, " is ",
                    added.mDefaultValue.GetFloat(), ", outside 0..1: the parameter starts at ", start);
        }
    }
}

void ContentLoader::FillReservedVst()
{
    ParameterDescriptors* parameters = CSingleton<ParameterDescriptors>::getInstance();
    for (ReservedMidiName const& reserved : kReservedMidiNames)
    {
        uint32_t id = 0;
        // The reserved names are optional; content that lacks one gets no mapping for that
        // controller.
        if (!parameters->FindParamId(reserved.mName, id))
            continue;
        // The host maps its controllers only to host parameters.
        if (InternalParamIds::IsInternalParam(id))
        {
            Log(kCategory, ELogLevel::kError, "[XML] Reserved MIDI controller name ", reserved.mName,
                " is an internal parameter, not mapped to controller ", reserved.mController);
            continue;
        }
        parameters->AddParamOnReservedList(reserved.mName, reserved.mController);
    }
}

// The id must exist in the registry; the caller makes sure of that by checking the count of
// internal parameters first.
bool ContentLoader::CheckInternalVelmaraMandatoryParameterDescriptor(const std::string& name, uint32_t id)
{
    ParameterDescriptor const& descriptor = CSingleton<ParameterDescriptors>::getInstance()->GetDescriptor(id);
    if (descriptor.mName == name)
        return true;
    Log(kCategory, ELogLevel::kError, "[XML] Internal Params Mandatory (", id, ") shoud be ", name, " but is ",
        descriptor.mName);
    return false;
}

bool ContentLoader::CheckInternalVelmaraMandatoryParameterDescriptors()
{
    ParameterDescriptors* parameters = CSingleton<ParameterDescriptors>::getInstance();
    // Comes first, because the look-ups below need these entries to exist.
    if (parameters->InternalParamCount() < InternalParamIds::kMandatoryCount)
    {
        Log(kCategory, ELogLevel::kError, "[XML] Missing Internal Params mandatory");
        return false;
    }
    bool namesMatch = true;
    // Ends at the first wrong name, so one mismatch is logged and not all that follow from a
    // shifted list.
    for (uint32_t i = 0; i < InternalParamIds::kMandatoryCount && namesMatch; ++i)
        namesMatch = CheckInternalVelmaraMandatoryParameterDescriptor(InternalParamIds::kMandatoryNames[i],
                                                                      InternalParamIds::InternalId(i));
    // The flags are checked even after a wrong name, so both kinds of error can appear in one log.
    ParameterDescriptor const& changed = parameters->GetDescriptor(InternalParamIds::kParamIdMidiAssignmentChanged);
    // In the file this flag comes from notsetmodified="1".
    if (!(changed.mFlags & kNotPresetModified))
    {
        Log(kCategory, ELogLevel::kError,
            "[XML] Internal Params Mandatory kParamIdMidiAssignmentChanged shoud have the flag notPresetModified = 1");
        return false;
    }
    if (changed.mFlags & kTransmittedToProcessor)
    {
        Log(kCategory, ELogLevel::kError,
            "[XML] Internal Params Mandatory kParamIdMidiAssignmentChanged shoud have the flag "
            "kTransmittedToProcessor = 0");
        return false;
    }
    return namesMatch;
}

// Runs after the content has been inserted and the mandatory check has passed, and uses the host
// places ReadSection kept free.
void ContentLoader::InitVSTVelmaraReservedParameterDescriptors()
{
    CSingleton<ParameterDescriptors>::getInstance()->AddMidiControllerHelpers();
}
}  // namespace WrapperLib
}  // namespace Velmara
