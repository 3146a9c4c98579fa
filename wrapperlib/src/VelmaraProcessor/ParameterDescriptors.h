#pragma once
// Static descriptions of the plug-in's parameters and of its engine libraries, in two
// process-wide registries filled once from the content file and only read afterwards.

#include "MappingTools.h"
#include "Params/ParamValue.h"
#include "Singleton.h"
#include "VelmaraProcessor/IProcessor.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Velmara
{
namespace WrapperLib
{
// Flag bits of ParameterDescriptor::mFlags.
enum ParamFlags : uint32_t
{
    kSavedInState = 0x01,
    kSavedInPreset = 0x02,
    kSavedInPrefFile = 0x04,
    kTransmittedToProcessor = 0x08,
    kResetOnPresetLoad = 0x10,
    kSendAtEndOfPresetLoading = 0x20,
    kNotPresetModified = 0x40,
    kDefaultParamFlags = kSavedInState | kSavedInPreset | kTransmittedToProcessor
};

// Host flags (ParameterDescriptor::mVstFlags) the content file can choose.
constexpr int32_t kVstFlagsCanAutomate = 1;
constexpr int32_t kVstFlagsBypass = 0x10001;
constexpr int32_t kVstFlagsNotAutomatable = 0;
constexpr int32_t kVstFlagsMidiCCHelper = 16;

// Units of a parameter by name.
struct ParameterUnits
{
    enum UnitName : int32_t
    {
        kHz = 0,
        kPercent = 1,
        kMs = 2,
        kDb = 3,
        kSemitones = 4,
        kCents = 5,
        kOctaves = 6,
        kNoUnit = 7
    };
    // The unit of `name`; false for a name that is no unit.
    static bool Find(std::string const& name, UnitName& unit);
    static std::map<std::string, UnitName> const& Table();
};

// Names of the value kinds: "float" 1, "data" 0, anything else 2.
struct ParamType
{
    static Processor::ParamInfo::Type Find(std::string const& name);
};

class ParameterDescriptor
{
public:
    ParameterDescriptor();

    // "Name <name> , Bind {<processor id>, <engine name>: <engine index>}"
    std::string ToString() const;
    // The value a host parameter starts with, on the processor's side as on the controller's:
    // the default limited to 0..1, the range of a host value (0 for a default that is no float).
    float HostStartValue() const;

    bool mMidiAssignable;
    bool mDiscrete;
    std::vector<std::string> mItemTexts;
    std::vector<uint32_t> mDiscreteProcessorValues;
    ParamValue mDefaultValue;
    bool mResetable;
    float mResetValue;
    int32_t mVstFlags;
    std::string mName;
    ParameterUnits::UnitName mUnit;
    std::string mUnitText;
    MappingTools::Mapping mMapping;
    int32_t mSingleId;
    int32_t mVstUnitId;
    uint32_t mFlags;
    int32_t mProcessorId;
    std::string mProcessorParamName;
    uint32_t mProcessorParamIndex;
    bool mNoProcessorParam;
};

// The registry of parameter descriptors. Host ids run 0..N-1 for the content's host
// parameters, then N..N+2047 for the MIDI controller helpers; internal ids are
// 0x80000000 | index. The lists have fixed capacities and never move, so references
// from GetDescriptor stay valid for the life of the process; adding beyond a capacity
// throws CException (the content reading then fails).
class ParameterDescriptors : public CSingleton<ParameterDescriptors>
{
public:
    static constexpr uint32_t kMidiHelperChannels = 16;
    static constexpr uint32_t kMidiHelperControllers = 128;
    static constexpr uint32_t kMidiHelperCount = kMidiHelperChannels * kMidiHelperControllers;
    static constexpr uint32_t kVstParamCapacity = 52048; // the helpers included
    static constexpr uint32_t kInternalParamCapacity = 10000;
    static constexpr uint32_t kNoMidiHelper = ~0u;

    // The descriptor of a host or internal id; out of range: a record and the empty descriptor.
    ParameterDescriptor const& GetDescriptor(uint32_t id) const;

    // Appends a descriptor of the content file and maps its name; gives its id.
    uint32_t AddVstParamDescriptor(ParameterDescriptor const& descriptor);
    uint32_t AddVstParamDescriptor(ParameterDescriptor&& descriptor);
    uint32_t AddInternalParamDescriptor(ParameterDescriptor const& descriptor);
    uint32_t AddInternalParamDescriptor(ParameterDescriptor&& descriptor);
    // Moves a descriptor in (host or internal) unless its name already belongs to a host id
    // from `firstVstId` on or an internal index from `firstInternalIndex` on (those of one
    // reading); then the descriptor stays with the caller, nothing changes and the answer is
    // false. One look-up of the name map either way.
    bool AddParamDescriptorIfNew(bool host, ParameterDescriptor& descriptor, uint32_t firstVstId,
                                 uint32_t firstInternalIndex);
    // Starts fetching the name map's slot of a name that is about to be added or looked up.
    void PrefetchName(std::string_view name) const
    {
        __builtin_prefetch(&mNameSlots[std::hash<std::string_view>()(name) & (mNameSlots.size() - 1)]);
    }

    // Appends the 2048 MIDI controller helpers after the host parameters (once).
    void AddMidiControllerHelpers();

    // Maps a VST3 controller number to the parameter of that name, when there is one.
    void AddParamOnReservedList(std::string const& name, int32_t controller);

    // Binds a parameter to an engine parameter; records the reverse binding first.
    bool SetDescriptorPlugInsBinding(uint32_t paramId, uint32_t processorId, uint32_t engineIndex);

    // Look-ups.
    bool FindParamId(std::string const& name, uint32_t& id) const;
    bool FindEngineBinding(int32_t processorId, uint32_t engineIndex, uint32_t& paramId) const;
    // The helper of channel 1..16 and controller 0..127; kNoMidiHelper when there is none.
    uint32_t GetMidiHelperId(uint32_t channel, uint32_t controller) const;

    std::vector<ParameterDescriptor> const& VstParamDescriptors() const { return mVstParamDescriptors; }
    std::vector<ParameterDescriptor> const& InternalParamDescriptors() const { return mInternalParamDescriptors; }
    uint32_t VstParamCount() const { return static_cast<uint32_t>(mVstParamDescriptors.size()); }
    uint32_t InternalParamCount() const { return static_cast<uint32_t>(mInternalParamDescriptors.size()); }
    // Names mapped to ids.
    size_t NameCount() const { return mNameCount; }
    std::map<int32_t, uint32_t> const& ReservedMidiControllers() const { return mReservedMidiControllers; }
    std::map<std::pair<int32_t, uint32_t>, uint32_t> const& EngineBindings() const { return mEngineBindings; }
    uint32_t FirstMIDIHelper() const { return mFirstMIDIHelper; }
    ParameterDescriptor const& EmptyDescriptor() const { return mEmptyDescriptor; }

private:
    friend class CSingleton<ParameterDescriptors>;
    ParameterDescriptors();
    ParameterDescriptor* WritableDescriptor(uint32_t id);
    // Throws when the list has no room for one more.
    void CheckVstRoom(std::string const& name) const;
    void CheckInternalRoom(std::string const& name) const;
    // The name map: open addressing over the names' hashes, so that a look-up costs one slot
    // (and one name compare when two hashes agree); the names are those of the descriptors,
    // which never move. It has room for every descriptor the lists can hold.
    struct NameSlot
    {
        uint64_t mHash = 0;
        uint32_t mId = kNoName;
    };
    static constexpr uint32_t kNoName = ~0u;
    std::string const& NameOf(uint32_t id) const;
    // The slot of `name`: the one that maps it, or the free one where it would go.
    NameSlot& SlotOf(std::string_view name, uint64_t hash);
    NameSlot const& SlotOf(std::string_view name, uint64_t hash) const
    {
        return const_cast<ParameterDescriptors*>(this)->SlotOf(name, hash);
    }
    // Maps `name` (viewing a registered descriptor's name) to `id`.
    void MapName(std::string_view name, uint32_t id);
    template <class Descriptor>
    uint32_t AddVst(Descriptor&& descriptor);
    template <class Descriptor>
    uint32_t AddInternal(Descriptor&& descriptor);

    std::vector<ParameterDescriptor> mVstParamDescriptors;
    std::map<int32_t, uint32_t> mReservedMidiControllers;
    std::vector<ParameterDescriptor> mInternalParamDescriptors;
    ParameterDescriptor mEmptyDescriptor;
    uint32_t mFirstMIDIHelper = kNoMidiHelper;
    std::vector<NameSlot> mNameSlots;
    size_t mNameCount = 0;
    std::map<std::pair<int32_t, uint32_t>, uint32_t> mEngineBindings;
};

// The engine libraries named by the content file; a library's position is its processor id.
class ProcessorDescriptors : public CSingleton<ProcessorDescriptors>
{
public:
    struct ProcessorDescriptor
    {
        std::string mProcessorType;         // relative library path
        std::string mProcessorInstanceName; // the "instance" of the "processor" element
        int32_t mProcessorId = -1;
    };

    bool AddDescriptor(std::string const& libraryPath, std::string const& instanceName);
    ProcessorDescriptor const& GetDescriptor(int32_t id) const;
    ProcessorDescriptor const& GetDescriptor(std::string const& instanceName) const;
    size_t Size() const { return mDescriptors.size(); }
    std::string toString() const;

private:
    friend class CSingleton<ProcessorDescriptors>;
    ProcessorDescriptors() = default;

    std::vector<ProcessorDescriptor> mDescriptors;
    ProcessorDescriptor mEmptyDescriptor;
};
}  // namespace WrapperLib
}  // namespace Velmara
