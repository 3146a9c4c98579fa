#pragma once
// Reader of the content file "<module name>.xml": the engine libraries and every parameter,
// registered into ProcessorDescriptors and ParameterDescriptors. Repeated blocks are read
// on a bounded pool of threads whose log records are handed back to the reading thread.

#include "BlockPool.h"
#include "Log.h"
#include "MultiThreadLoader.h"
#include "VelmaraProcessor/ParameterDescriptors.h"
#include "XmlTools.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <unordered_set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Velmara
{
namespace WrapperLib
{
// Elements of the content file.
extern const char* const kXmlNodeProcessor;  // "processor"
extern const char* const kXmlNodeItemList;   // "item_list"
extern const char* const kXmlNodeVst;        // "vst"
extern const char* const kXmlNodeInternal;   // "internal"
extern const char* const kXmlNodeParam;      // "param"
extern const char* const kXmlNodeBlock;      // "block"
extern const char* const kXmlNodeItem;       // "item"

// Attributes of "param", in the order they are evaluated.
extern const char* const Attribute_kName;
extern const char* const Attribute_kProcessorInstance;
extern const char* const Attribute_kProcessorParamName;
extern const char* const Attribute_kDataSize;
extern const char* const Attribute_kDataType;
extern const char* const Attribute_kSingleId;
extern const char* const Attribute_kMidiAssignable;
extern const char* const Attribute_kDefaultValueNormalized;
extern const char* const Attribute_kResetable;
extern const char* const Attribute_kResetValueNormalized;
extern const char* const Attribute_kVstUnitId;
extern const char* const Attribute_kMapping;
extern const char* const Attribute_kMappingMin;
extern const char* const Attribute_kMappingMax;
extern const char* const Attribute_kVstIsByPass;
extern const char* const Attribute_kVstCanAutomate;
extern const char* const Attribute_kVstIsMidiCCHelper;
extern const char* const Attribute_kUnit;
extern const char* const Attribute_kShouldNotSetPresetModified;
extern const char* const Attribute_kFlagSavedInState;
extern const char* const Attribute_kFlagSavedInPreset;
extern const char* const Attribute_kFlagSavedInPrefFile;
extern const char* const Attribute_kFlagTransmittedToProcessor;
extern const char* const Attribute_kResetOnPresetLoad;
extern const char* const Attribute_kSendAtEndOfPresetLoading;
extern const char* const Attribute_kId;
extern const char* const Attribute_kDefaultItem;
extern const char* const Attribute_kIgnoreOnPresetLoad;
extern const char* const Attribute_kDataDefault;

// Names that map a VST3 controller number to the host parameter of that name.
struct ReservedMidiName
{
    const char* mName;
    int32_t mController;
};
extern const ReservedMidiName kReservedMidiNames[7];

class ContentLoader : public MultiThreadLoader
{
public:
    // Largest byte count of one data parameter, and of all of them together.
    static constexpr long kMaxDataSize = 1L << 20;
    static constexpr long kMaxTotalDataSize = 64L << 20;
    // Largest item count of one parameter, and of all of them together.
    static constexpr long kMaxItems = 1L << 16;
    static constexpr long kMaxTotalItems = 4L << 20;

    // The root item lists by name.
    struct SPredefinedInfo
    {
        struct ItemList
        {
            const XmlNode* mNode = nullptr;
            std::vector<std::string> mItemTexts;
            std::vector<uint32_t> mDiscreteProcessorValues;
        };
        std::map<std::string, ItemList> mLists;
    };

    // (id, descriptor); id kNextId stands for "next".
    using ParamPair = std::pair<uint32_t, ParameterDescriptor>;
    using ParamPairs = std::vector<ParamPair>;
    static constexpr uint32_t kNextId = 0xFFFFFFFFu;

    // A block thread is started for this many pairs of work or more. Measured with
    // bench_content_loader on the 15-core build machine, the pool was slower than the serial
    // reading at every size (1,000 to 50,000 host parameters in blocks, 2 to 15 threads: the
    // threads' allocations and page faults cost more than the reading they share), so the
    // default lies above the largest section (50,000 host or 10,000 internal parameters).
    static constexpr uint64_t kMinPairsPerThread = 1u << 16;

    // `maxThreads` bounds the threads that read blocks, the reading thread included;
    // 0 takes the core count, 1 reads serially.
    explicit ContentLoader(unsigned maxThreads = 0, uint64_t minPairsPerThread = kMinPairsPerThread);
    ~ContentLoader();
    ContentLoader(const ContentLoader&) = delete;
    ContentLoader& operator=(const ContentLoader&) = delete;

    // One log record kept back for the reading thread.
    struct Record
    {
        const char* mCategory;
        ELogLevel mLevel;
        std::string mText;
    };
    using Records = std::vector<Record>;

    // Threads the last reading started for its blocks (the reading thread not counted).
    size_t PoolThreads() const { return mPoolThreads; }

protected:
    int ReadContent() override;

    void ReadOneProcessorTag(const XmlNode* element);
    ParamPairs ReadParamsTags(const XmlNode* element, const SPredefinedInfo& lists, const std::string& sectionName,
                              const std::string& prefix);
    // Fills `descriptor` (a default one) from a "param" element; gives its id.
    uint32_t ReadOneParamTag(const XmlNode* element, const SPredefinedInfo& lists, const std::string& sectionName,
                             const std::string& prefix, ParameterDescriptor& descriptor);
    void ReadDiscreteParamsAttributes(const XmlNode* element, const SPredefinedInfo& lists,
                                      ParameterDescriptor& descriptor);
    void InsertParams(bool isHostSection);
    void FillReservedVst();
    bool CheckInternalVelmaraMandatoryParameterDescriptors();
    bool CheckInternalVelmaraMandatoryParameterDescriptor(const std::string& name, uint32_t id);
    void InitVSTVelmaraReservedParameterDescriptors();

private:
    // Records through the logger, or keeps the record for the reading thread on a block thread.
    template <class... Args>
    void Log(const char* category, ELogLevel level, Args&&... args);

    // Joins the pool's threads.
    void ReleasePool();

    // Reads one section ("vst" or "internal") into the working map.
    void ReadSection(const XmlNode* root, const char* nodeName, const char* timingName, bool isHostSection);
    // Pairs the children of `element` give, counted from the structure alone (saturated at `limit`).
    uint64_t CountPairs(const XmlNode* element, uint64_t limit) const;
    // ReadParamsTags appending to `pairs`.
    void AppendParamsTags(const XmlNode* element, const SPredefinedInfo& lists, const std::string& sectionName,
                          const std::string& prefix, ParamPairs& pairs);
    // Appends the pairs of `count` instances of a block, ids shifted.
    void ReadBlockInstances(const XmlNode* block, uint32_t firstId, long long count, const SPredefinedInfo& lists,
                            const std::string& sectionName, const std::string& prefix, const std::string& name,
                            ParamPairs& pairs);

    // The descriptors of one section by id; a later pair replaces an earlier one of its id.
    // Ids below the pair count have a slot; an id beyond leaves a gap in 0..size-1, so it
    // is only counted.
    class WorkingMap
    {
    public:
        // Enters the pairs in order, a "next" id being the map's size at that point.
        void Assign(ParamPairs pairs);
        void clear();
        size_t size() const { return mSize; }
        // Null when the map holds no descriptor of `id`.
        ParameterDescriptor* find(uint32_t id);

    private:
        ParamPairs mPairs;
        std::vector<uint32_t> mSlots;  // id -> index into mPairs; kNextId when empty
        std::unordered_set<uint32_t> mBeyond;
        size_t mSize = 0;
    };

    WorkingMap mWorkingMap;
    SPredefinedInfo mPredefined;
    // Instance name -> processor id, taken before any parameter is read.
    std::map<std::string, int32_t, std::less<>> mProcessorIds;
    uint64_t mSectionLimit = 0;
    // The registry's counts when this reading began: ids from there on are its own.
    uint32_t mFirstVstId = 0;
    uint32_t mFirstInternalIndex = 0;
    std::atomic<long> mDataBytes{0};
    std::atomic<long> mItems{0};
    std::unique_ptr<BlockPool> mPool;
    size_t mPoolThreads = 0;
    uint64_t mMinPairsPerThread;
    unsigned mMaxThreads;
    bool mRecordsDescription[7] = {};
};
}  // namespace WrapperLib
}  // namespace Velmara
