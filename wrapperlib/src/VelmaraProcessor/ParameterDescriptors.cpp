/*
 * Keeps the plug-in's parameters in two append-only lists, host and internal, where a parameter's
 * id is derived from its position. A hash table of slots turns names into ids, holding ids and
 * hashes but no names, so each look-up compares against the name in the listed descriptor. Host
 * parameters must all be added before the MIDI helpers, which close the host list as one
 * contiguous block. Engine bindings and reserved controllers refer to parameters by id, so they
 * come after the parameters they name. A separate list numbers the engine libraries by position in
 * the same way.
 */
#include "VelmaraProcessor/ParameterDescriptors.h"

#include <algorithm>
#include <cmath>

#include "Exception.h"
#include "Params/InternalParamIds.h"
#include "WrapperLog.h"

#include <sstream>

namespace Velmara
{
namespace WrapperLib
{
using Processor::ParamInfo;

// ---- units and kinds ----

std::map<std::string, ParameterUnits::UnitName> const& ParameterUnits::Table()
{
    static std::map<std::string, UnitName> const table = {
        {"Hz", kHz},           {"%", kPercent}, {"ms", kMs},           {"dB", kDb},
        {"semitones", kSemitones}, {"cents", kCents}, {"octaves", kOctaves}, {"noUnit", kNoUnit}};
    return table;
}

// The match is exact, including case, so "hz" is not found. On false, unit keeps the value the
// caller gave it.
bool ParameterUnits::Find(std::string const& name, UnitName& unit)
{
    auto const found = Table().find(name);
    if (found == Table().end())
        return false;
    unit = found->second;
    return true;
}

ParamInfo::Type ParamType::Find(std::string const& name)
{
    if (name == "float")
        return ParamInfo::kFloat;
    if (name == "data")
        return ParamInfo::kData;
    return ParamInfo::kUnknownType;
}

// ---- one descriptor ----

namespace
{
// The curve cache is looked up once for the default of every descriptor.
MappingTools::Mapping const& DefaultMapping()
{
    // A function-local static is built on first use, even with several threads, and later
    // descriptors copy it instead of building their own mapping.
    static MappingTools::Mapping const mapping(0.0f, 1.0f, "linear", -1);
    return mapping;
}
}  // namespace

// A new descriptor is unbound: processor id -1 and engine index 0xFFFFFFFF, an index that the
// bounds test in PlugInHandler::FindParamInfo turns away. Code that fills a descriptor therefore
// has to set both before it can reach an engine parameter.
ParameterDescriptor::ParameterDescriptor()
    : mMidiAssignable(true),
      mDiscrete(false),
      mDefaultValue(0.5f),
      mResetable(false),
      mResetValue(0.5f),
      mVstFlags(kVstFlagsCanAutomate),
      mUnit(ParameterUnits::kNoUnit),
      mMapping(DefaultMapping()),
      mSingleId(-1),
      mVstUnitId(0),
      mFlags(kDefaultParamFlags),
      mProcessorId(-1),
      mProcessorParamIndex(0xFFFFFFFFu),
      mNoProcessorParam(false)
{
}

float ParameterDescriptor::HostStartValue() const
{
    float const value = mDefaultValue.IsFloat() ? mDefaultValue.GetFloat() : 0.0f;
    // NaN gives 0, and other values are clamped: 1.7 becomes 1, and the helpers' -1 becomes 0.
    return std::isnan(value) ? 0.0f : std::min(1.0f, std::max(0.0f, value));
}

// An unbound descriptor shows here as processor id -1 and index 4294967295.
std::string ParameterDescriptor::ToString() const
{
    std::ostringstream text;
    text << "Name " << mName << " , Bind {" << mProcessorId << ", " << mProcessorParamName << ": "
         << mProcessorParamIndex << "}";
    return text.str();
}

// ---- the parameter registry ----

ParameterDescriptors::ParameterDescriptors()
{
    // Reserving the full capacity up front is what keeps descriptors in place. The room checks
    // stop each list at this size, so push_back does not reallocate and references handed out
    // earlier stay valid.
    mVstParamDescriptors.reserve(kVstParamCapacity);
    mInternalParamDescriptors.reserve(kInternalParamCapacity);
    // The slot count is a power of two so that SlotOf can wrap with a mask, and at least twice the
    // capacities so that probing meets a free slot. Here 2 * (52048 + 10000) = 124096 rounds up to
    // 131072. Raising a capacity keeps both properties, as the size is computed from it.
    size_t slots = 1;
    while (slots < 2 * (kVstParamCapacity + kInternalParamCapacity))
        slots *= 2;
    mNameSlots.resize(slots);
}

// There is no range check: the id must come from an occupied slot, whose descriptor is already in
// its list.
std::string const& ParameterDescriptors::NameOf(uint32_t id) const
{
    return InternalParamIds::IsInternalParam(id) ? mInternalParamDescriptors[InternalParamIds::InternalIndex(id)].mName
                                                 : mVstParamDescriptors[id].mName;
}

ParameterDescriptors::NameSlot& ParameterDescriptors::SlotOf(std::string_view name, uint64_t hash)
{
    size_t const mask = mNameSlots.size() - 1;
    // Linear probing from the hash's home slot. The loop has no end condition of its own and
    // relies on the table being at most about half full. Names are not removed, so a free slot
    // proves that the name is absent. The hash is compared first, which avoids reading the
    // descriptor for most collisions.
    for (size_t i = hash & mask;; i = (i + 1) & mask)
    {
        NameSlot& slot = mNameSlots[i];
        if (slot.mId == kNoName || (slot.mHash == hash && NameOf(slot.mId) == name))
            return slot;
    }
}

// A name that is already mapped is redirected to the new id, so the latest descriptor wins and the
// count stays the same. The earlier descriptor remains reachable by its id.
void ParameterDescriptors::MapName(std::string_view name, uint32_t id)
{
    uint64_t const hash = std::hash<std::string_view>()(name);
    NameSlot& slot = SlotOf(name, hash);
    mNameCount += slot.mId == kNoName ? 1 : 0;
    slot.mHash = hash;
    slot.mId = id;
}

// An unknown id still yields a usable reference, so a caller that must tell the difference can
// compare its address with that of EmptyDescriptor().
ParameterDescriptor const& ParameterDescriptors::GetDescriptor(uint32_t id) const
{
    if (InternalParamIds::IsInternalParam(id))
    {
        uint32_t const index = InternalParamIds::InternalIndex(id);
        if (index < mInternalParamDescriptors.size())
            return mInternalParamDescriptors[index];
        VLOG_ERROR("internal", WRAPPER_LOCATION("GetDescriptor"), "out of range internal param id ",
                   WRAPPER_VAR("inId", id), WRAPPER_VAR("id", index),
                   WRAPPER_VAR("mInternalParamDescriptors.size()", mInternalParamDescriptors.size()));
        return mEmptyDescriptor;
    }
    if (id < mVstParamDescriptors.size())
        return mVstParamDescriptors[id];
    VLOG_ERROR("internal", WRAPPER_LOCATION("GetDescriptor"), "out of range vst param id ", WRAPPER_VAR("inId", id),
               WRAPPER_VAR("mVstParamDescriptors.size()", mVstParamDescriptors.size()));
    return mEmptyDescriptor;
}

// Out of range gives null instead of the shared empty descriptor, because a write to that one
// would show up in each later failed look-up.
ParameterDescriptor* ParameterDescriptors::WritableDescriptor(uint32_t id)
{
    if (InternalParamIds::IsInternalParam(id))
    {
        uint32_t const index = InternalParamIds::InternalIndex(id);
        return index < mInternalParamDescriptors.size() ? &mInternalParamDescriptors[index] : nullptr;
    }
    return id < mVstParamDescriptors.size() ? &mVstParamDescriptors[id] : nullptr;
}

void ParameterDescriptors::CheckVstRoom(std::string const& name) const
{
    // The helpers have to stay the last block of the host list, so nothing may follow them.
    if (mFirstMIDIHelper != kNoMidiHelper)
        THROW_CEXCEPTION("vst param " + name + " added after the MIDI CC helpers");
    // Room for the helpers is held back from the content's parameters: 52048 - 2048 leaves 50000,
    // and the next one is refused.
    if (mVstParamDescriptors.size() >= kVstParamCapacity - kMidiHelperCount)
    {
        std::ostringstream text;
        text << "too many vst params: at most " << (kVstParamCapacity - kMidiHelperCount) << " allowed, " << name
             << " refused";
        THROW_CEXCEPTION(text.str());
    }
}

void ParameterDescriptors::CheckInternalRoom(std::string const& name) const
{
    if (mInternalParamDescriptors.size() >= kInternalParamCapacity)
    {
        std::ostringstream text;
        text << "too many internal params: at most " << kInternalParamCapacity << " allowed, " << name << " refused";
        THROW_CEXCEPTION(text.str());
    }
}

// The room check precedes any change, so a refused descriptor leaves list and name table as they
// were. The name is mapped from the stored copy, since the argument may have been moved from by
// then.
template <class Descriptor>
uint32_t ParameterDescriptors::AddVst(Descriptor&& descriptor)
{
    CheckVstRoom(descriptor.mName);
    uint32_t const id = static_cast<uint32_t>(mVstParamDescriptors.size());
    mVstParamDescriptors.push_back(std::forward<Descriptor>(descriptor));
    MapName(mVstParamDescriptors.back().mName, id);
    return id;
}

// Works like AddVst, but the id carries the internal marker: the descriptor at index 5 gets
// 0x80000005.
template <class Descriptor>
uint32_t ParameterDescriptors::AddInternal(Descriptor&& descriptor)
{
    CheckInternalRoom(descriptor.mName);
    uint32_t const id = InternalParamIds::InternalId(static_cast<uint32_t>(mInternalParamDescriptors.size()));
    mInternalParamDescriptors.push_back(std::forward<Descriptor>(descriptor));
    MapName(mInternalParamDescriptors.back().mName, id);
    return id;
}

bool ParameterDescriptors::AddParamDescriptorIfNew(bool host, ParameterDescriptor& descriptor, uint32_t firstVstId,
                                                   uint32_t firstInternalIndex)
{
    // Tells whether a mapped id belongs to the current reading. With firstVstId 100, a name at
    // host id 120 counts as taken, while one at id 40 is from before and may be mapped again. Both
    // kinds are tested, so a host name also clashes with an internal one of the same reading.
    auto const taken = [&](uint32_t previous) {
        return InternalParamIds::IsInternalParam(previous)
                   ? InternalParamIds::InternalIndex(previous) >= firstInternalIndex
                   : previous >= firstVstId;
    };
    uint64_t const hash = std::hash<std::string_view>()(descriptor.mName);
    // The reference stays valid across the push_back below, because the slot table keeps its size
    // after construction.
    NameSlot& slot = SlotOf(descriptor.mName, hash);
    if (slot.mId != kNoName && taken(slot.mId))
        return false;  // also before a full list
    if (host)
        CheckVstRoom(descriptor.mName);
    else
        CheckInternalRoom(descriptor.mName);
    std::vector<ParameterDescriptor>& list = host ? mVstParamDescriptors : mInternalParamDescriptors;
    uint32_t const index = static_cast<uint32_t>(list.size());
    // The caller's descriptor is given up here. A throw from the room checks above comes earlier
    // and leaves it intact.
    list.push_back(std::move(descriptor));
    // A name an earlier reading mapped now gives this descriptor's id.
    mNameCount += slot.mId == kNoName ? 1 : 0;
    slot.mHash = hash;
    slot.mId = host ? index : InternalParamIds::InternalId(index);
    return true;
}

uint32_t ParameterDescriptors::AddVstParamDescriptor(ParameterDescriptor const& descriptor)
{
    return AddVst(descriptor);
}

uint32_t ParameterDescriptors::AddVstParamDescriptor(ParameterDescriptor&& descriptor)
{
    return AddVst(std::move(descriptor));
}

uint32_t ParameterDescriptors::AddInternalParamDescriptor(ParameterDescriptor const& descriptor)
{
    return AddInternal(descriptor);
}

uint32_t ParameterDescriptors::AddInternalParamDescriptor(ParameterDescriptor&& descriptor)
{
    return AddInternal(std::move(descriptor));
}

// Appends directly instead of through AddVst, whose check holds back exactly this room and would
// refuse the first helper after 50000 host parameters.
void ParameterDescriptors::AddMidiControllerHelpers()
{
    if (mFirstMIDIHelper != kNoMidiHelper)
        THROW_CEXCEPTION("MIDI CC helpers already created");
    if (mVstParamDescriptors.size() + kMidiHelperCount > kVstParamCapacity)
        THROW_CEXCEPTION("no room left for the MIDI CC helpers");

    ParameterDescriptor helper;
    helper.mNoProcessorParam = true;
    helper.mDefaultValue = ParamValue(-1.0f);
    helper.mResetValue = -1.0f;
    helper.mVstFlags = kVstFlagsMidiCCHelper;
    // The default flags consist of just these three bits, so the helpers end up with no flags:
    // they are neither saved nor sent to the processor.
    helper.mFlags = kDefaultParamFlags & ~(kSavedInState | kSavedInPreset | kTransmittedToProcessor);

    uint32_t const first = static_cast<uint32_t>(mVstParamDescriptors.size());
    // Channel outside and controller inside is the order GetMidiHelperId computes with, so the two
    // must change together.
    for (uint32_t channel = 1; channel <= kMidiHelperChannels; ++channel)
    {
        for (uint32_t controller = 0; controller < kMidiHelperControllers; ++controller)
        {
            helper.mName = "MIDI CC helper " + std::to_string(controller) + " [" + std::to_string(channel) + "]";
            uint32_t const id = static_cast<uint32_t>(mVstParamDescriptors.size());
            mVstParamDescriptors.push_back(helper);
            MapName(mVstParamDescriptors.back().mName, id);
        }
    }
    // Set after the whole block exists, which also closes the host list to AddVst and
    // AddParamDescriptorIfNew.
    mFirstMIDIHelper = first;
}

// The parameter must already be registered, as an unknown name is skipped without a record. A
// second call for the same controller replaces the first.
void ParameterDescriptors::AddParamOnReservedList(std::string const& name, int32_t controller)
{
    uint32_t id = 0;
    if (FindParamId(name, id))
        mReservedMidiControllers[controller] = id;
}

// The descriptor's mProcessorId has to be set beforehand and match, since this method fills in
// just the engine index. The reverse entry is written before the checks, so it remains after a
// false result, and a later call for the same pair replaces it.
bool ParameterDescriptors::SetDescriptorPlugInsBinding(uint32_t paramId, uint32_t processorId, uint32_t engineIndex)
{
    mEngineBindings[std::make_pair(static_cast<int32_t>(processorId), engineIndex)] = paramId;
    ParameterDescriptor* descriptor = WritableDescriptor(paramId);
    if (!descriptor)
    {
        if (InternalParamIds::IsInternalParam(paramId))
            VLOG_ERROR("internal", "out of range internal param id ", paramId);
        else
            VLOG_ERROR("internal", "out of range vst param id ", paramId);
        return false;
    }
    if (descriptor->mProcessorId != static_cast<int32_t>(processorId))
    {
        VLOG_ERROR("internal", "bad processor id for this paramid");
        return false;
    }
    descriptor->mProcessorParamIndex = engineIndex;
    return true;
}

bool ParameterDescriptors::FindParamId(std::string const& name, uint32_t& id) const
{
    NameSlot const& slot = SlotOf(name, std::hash<std::string_view>()(name));
    if (slot.mId == kNoName)
        return false;
    id = slot.mId;
    return true;
}

bool ParameterDescriptors::FindEngineBinding(int32_t processorId, uint32_t engineIndex, uint32_t& paramId) const
{
    auto const found = mEngineBindings.find(std::make_pair(processorId, engineIndex));
    if (found == mEngineBindings.end())
        return false;
    paramId = found->second;
    return true;
}

uint32_t ParameterDescriptors::GetMidiHelperId(uint32_t channel, uint32_t controller) const
{
    WRAPPER_FAILED_CHECK_TEXT(mFirstMIDIHelper != kNoMidiHelper, "mFirstMIDIHelper != (~0)", "internal");
    // Without the kNoMidiHelper test the sum below would wrap: ~0 plus controller 5 on channel 1
    // gives 4, an ordinary host id.
    if (mFirstMIDIHelper == kNoMidiHelper || channel < 1 || channel > kMidiHelperChannels ||
        controller >= kMidiHelperControllers)
        return kNoMidiHelper;
    // With the first helper at 300, channel 2 and controller 7 give 300 + 128 + 7 = 435.
    return mFirstMIDIHelper + (channel - 1) * kMidiHelperControllers + controller;
}

// ---- the engine library registry ----

bool ProcessorDescriptors::AddDescriptor(std::string const& libraryPath, std::string const& instanceName)
{
    if (libraryPath.empty() || instanceName.empty())
    {
        VLOG_ERROR("description", "empty id or type of descriptor");
        return false;
    }
    ProcessorDescriptor descriptor;
    descriptor.mProcessorType = libraryPath;
    descriptor.mProcessorInstanceName = instanceName;
    // Taken before the push_back, so the id equals the position the descriptor is about to get,
    // which GetDescriptor(id) depends on.
    descriptor.mProcessorId = static_cast<int32_t>(mDescriptors.size());
    mDescriptors.push_back(descriptor);
    return true;
}

// This list reserves no room, so a returned reference holds only until the next AddDescriptor,
// which may move the elements.
ProcessorDescriptors::ProcessorDescriptor const& ProcessorDescriptors::GetDescriptor(int32_t id) const
{
    if (id < 0 || static_cast<size_t>(id) >= mDescriptors.size())
    {
        VLOG_ERROR("description", "parameter not found");
        return mEmptyDescriptor;
    }
    return mDescriptors[static_cast<size_t>(id)];
}

// Searches in order of adding. Instance names are not checked for duplicates, so the first of two
// equal ones is found.
ProcessorDescriptors::ProcessorDescriptor const& ProcessorDescriptors::GetDescriptor(
    std::string const& instanceName) const
{
    for (ProcessorDescriptor const& descriptor : mDescriptors)
        if (descriptor.mProcessorInstanceName == instanceName)
            return descriptor;
    VLOG_ERROR("description", "processor descriptor not found ", instanceName);
    return mEmptyDescriptor;
}

std::string ProcessorDescriptors::toString() const
{
    std::ostringstream text;
    for (size_t i = 0; i < mDescriptors.size(); ++i)
        text << "ProcessorDescriptor idx" << i << " Type:" << mDescriptors[i].mProcessorType
             << " Name:" << mDescriptors[i].mProcessorInstanceName << " Id:" << mDescriptors[i].mProcessorId << "\n";
    return text.str();
}
}  // namespace WrapperLib
}  // namespace Velmara
