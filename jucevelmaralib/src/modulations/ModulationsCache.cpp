/*
 * Reads and writes a matrix of modulation slots stored as consecutive parameter ids, and switches
 * between several such matrices of the same shape. ModulationsCache turns a slot and offset into
 * an id, finds that id's controller and converts between list indices and normalized values;
 * controller changes come back through UpdateViewFromModel, which signals the slot whose source or
 * destination moved. MultiModulationsCache owns one cache per part and one ViewLinked per slot
 * parameter, joining the same parameter across the parts. Its onChangeNotified chooses which part
 * is active, and a part whose view is disabled sends no signals.
 */
#include "modulations/ModulationsCache.h"

#include "ArithmeticExpression.h"
#include "DeclarativeUI/IParameterController.h"
#include "DeclarativeUI/ParametersAttributes.h"
#include "DeclarativeUI/UIBuilder.h"
#include "DeclarativeUI/UIBuilderUtils.h"
#include "DeclarativeUI/ViewLinked.h"
#include "Exception.h"
#include "ExceptionGuard.h"
#include "Log.h"
#include "StringUtils.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace Velmara::JuceVelmaraLib
{
namespace
{
const char* const kGui = "gui";

// Lists the ids of the whole matrix, slot after slot, for the base class to bind. It runs inside
// the constructor's initializer list, so a bad shape throws before any member is set.
std::vector<unsigned> SlotIds(unsigned firstId, int nbSlots, int paramsPerSlot)
{
    if (nbSlots < 1 || paramsPerSlot < 1)
        THROW_CEXCEPTION("A modulation matrix needs at least one slot of parameters (nb-slots " +
                         std::to_string(nbSlots) + ")");
    // The arithmetic is 64-bit so that neither the product nor the sum below can wrap. The last id
    // has to stay below the largest 32-bit value: 16 slots of 3 from id 100 give 48 ids, 100 to
    // 147.
    const uint64_t count = static_cast<uint64_t>(nbSlots) * static_cast<uint64_t>(paramsPerSlot);
    if (static_cast<uint64_t>(firstId) + count - 1 >= std::numeric_limits<uint32_t>::max())
        THROW_CEXCEPTION("Modulation parameters from id " + std::to_string(firstId) + " pass the last id");
    std::vector<unsigned> ids;
    ids.reserve(static_cast<size_t>(count));
    for (uint64_t i = 0; i < count; ++i)
        ids.push_back(firstId + static_cast<unsigned>(i));
    return ids;
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// ModulationsCache

std::unique_ptr<ModulationsCache> ModulationsCache::Create(XmlNode const& element, std::string const& name,
                                                           DeclarativeUI::SShared const& shared)
{
    // The slot count is mandatory and goes through the alias substitution before it is parsed, so
    // an array instance can supply it.
    XmlAttribute const* slots = element.first_attribute(sTagAttribute_NbSlots);
    check_required_attribute(slots, __FILE__, __LINE__, sTagAttribute_NbSlots);
    // A part of an array names its own shape through the instance's aliases.
    auto text = [&shared](XmlAttribute const* attribute) {
        return ReplaceAll(DeclarativeUI::AttributeText(attribute), shared.mStringConstants);
    };
    const int nbSlots = ReadInt(text(slots).c_str());
    // A slot has three parameters, or four when the quantize attribute reads as true; this number
    // is the stride of all the id arithmetic.
    int paramsPerSlot = 3;
    if (XmlAttribute const* quantize = element.first_attribute(sTagAttribute_Quantize))
    {
        const std::string value = text(quantize);
        // ReadBool takes an attribute, not a string, so a temporary one carries the substituted
        // text under the original name. `value` is a named local because its buffer has to last
        // until ReadBool has run.
        XmlAttribute substituted;
        substituted.name(quantize->name(), quantize->name_size());
        substituted.value(value.c_str(), value.size());
        paramsPerSlot += ReadBool(&substituted, sTagNode) ? 1 : 0;
    }
    const SParameterAttribute binding = GetParameterAttribute(&element, name, shared);
    // Only the first id of the binding matters: a single id is taken as it is, a list gives its
    // front element, and the remaining ids are counted up from there.
    uint32_t first = binding.mId;
    if (first == kParamIdUnset && !binding.mIds.empty())
        first = binding.mIds.front();
    if (first == kParamIdUnset)
        GetOneParameterAttribute(&element, name, nullptr, shared);  // throws: no parameter named
    return std::make_unique<ModulationsCache>(shared.mGenerator, first, nbSlots, paramsPerSlot);
}

ModulationsCache::ModulationsCache(DeclarativeUI::IParameterControllerGenerator const* generator, unsigned firstId,
                                   int nbSlots, int paramsPerSlot)
    : IViewControlled(generator, SlotIds(firstId, nbSlots, paramsPerSlot), nullptr),
      mFirstId(firstId),
      mNbSlots(nbSlots),
      mParamsPerSlot(paramsPerSlot)
{
    RegisterSignal<void(int)>(sSignal_OneSourceChanged, DeclarativeUI::FunctionType::kInt, &mOneSourceChanged);
    RegisterSignal<void(int)>(sSignal_OneDestinationChanged, DeclarativeUI::FunctionType::kInt,
                              &mOneDestinationChanged);
}

// Slots lie one after another, so the id is first + slot * stride + offset: with first id 100 and
// 3 parameters per slot, slot 2 offset 1 is 107. Anything outside the matrix throws, and the
// accessors built on Controller inherit that check.
unsigned ModulationsCache::GetParamId(int slot, int offset) const
{
    if (slot < 0 || slot >= mNbSlots || offset < 0 || offset >= mParamsPerSlot)
        THROW_CEXCEPTION("Modulation slot " + std::to_string(slot) + " parameter " + std::to_string(offset) +
                         " outside the matrix of " + std::to_string(mNbSlots) + " slots");
    return mFirstId + static_cast<unsigned>(slot * mParamsPerSlot + offset);
}

// Looks the controller up on each call and throws when the id has none or a null one, so callers
// can use the reference without testing it.
IParameterController& ModulationsCache::Controller(int slot, int offset) const
{
    const unsigned id = GetParamId(slot, offset);
    auto found = mControllers.find(id);
    if (found == mControllers.end() || !found->second.mController)
        THROW_CEXCEPTION("Modulation parameter " + std::to_string(id) + " has no controller");
    return *found->second.mController;
}

// Maps the normalized value to an index by cutting 0..1 into as many equal bands as there are
// items. With 5 items, 0.5 gives 2.5 and so index 2, while 1.0 gives 5 and is held at 4. A
// parameter without discrete values reads as 0.
int ModulationsCache::ReadIndex(int slot, int offset) const
{
    IParameterController const& controller = Controller(slot, offset);
    const long long count = controller.GetNbDiscreteValue();
    if (count < 1)
        return 0;
    float value = controller.GetValue();
    // NaN has to go before the clamp, which would let it through to an integer conversion with no
    // defined result.
    if (std::isnan(value))
        value = 0.f;
    value = std::clamp(value, 0.f, 1.f);
    return static_cast<int>(std::min(static_cast<long long>(value * static_cast<float>(count)), count - 1));
}

// Spreads the indices evenly over 0..1 by dividing by the last index, which ReadIndex undoes: of 5
// items, index 2 is written as 0.5 and reads back as 2. An index outside the list is logged and
// clamped to the nearest end. With one item or none the value is 0 whatever the index.
void ModulationsCache::WriteIndex(int slot, int offset, int index)
{
    IParameterController& controller = Controller(slot, offset);
    const unsigned id = GetParamId(slot, offset);
    // The count is unsigned: its last index is computed signed.
    const long long last = static_cast<long long>(controller.GetNbDiscreteValue()) - 1;
    float value = last > 0 ? static_cast<float>(index) / static_cast<float>(last) : 0.f;
    if (value < 0.f || value > 1.f)
    {
        VLOG_ERROR(kGui, "Modulation slot ", slot, " index ", index, " outside the ", last + 1,
                   " items of parameter ", id);
        value = std::clamp(value, 0.f, 1.f);
    }
    // The change is wrapped in an edit gesture, and StopEditing has to follow StartEditing on both
    // paths; a throwing notification would otherwise leave the parameter in its editing state.
    controller.StartEditing();
    try
    {
        NotifyControllerThatOneParameterChange(id, value, true);
    }
    catch (...)
    {
        controller.StopEditing();
        throw;
    }
    controller.StopEditing();
}

// A slot counts as used as soon as its source or its destination is off zero, so index 0 of both
// lists stands for "nothing chosen". The slot's other parameters play no part: a slot with only
// those set is still free.
bool ModulationsCache::IsModulationActive(int slot) const
{
    return Controller(slot, kSource).GetValue() != 0.f || Controller(slot, kDestination).GetValue() != 0.f;
}

int ModulationsCache::GetModulationSrcIdx(int slot) const { return ReadIndex(slot, kSource); }

int ModulationsCache::GetModulationDestIdx(int slot) const { return ReadIndex(slot, kDestination); }

// Slot 0 answers for the whole matrix. The unsigned count is capped before the cast so that it
// cannot turn negative.
int ModulationsCache::GetNbDestination() const
{
    return static_cast<int>(std::min<unsigned>(Controller(0, kDestination).GetNbDiscreteValue(),
                                               static_cast<unsigned>(std::numeric_limits<int>::max())));
}

void ModulationsCache::SetModulationSrcValue(int slot, int index) { WriteIndex(slot, kSource, index); }

void ModulationsCache::SetModulationDestValue(int slot, int index) { WriteIndex(slot, kDestination, index); }

// Gives the lowest free slot, or -1 when all are used; AddSlot answers false to that -1, so the
// result can be passed straight on.
int ModulationsCache::GetFirstSlotAvailable() const
{
    for (int slot = 0; slot < mNbSlots; ++slot)
        if (!IsModulationActive(slot))
            return slot;
    return -1;
}

// Overwrites the slot's source and destination without asking whether it is in use, and leaves its
// other parameters as they are. A slot out of range is refused with false, not with the exception
// the setters would throw.
bool ModulationsCache::AddSlot(int slot, int sourceIndex, int destinationIndex)
{
    if (slot < 0 || slot >= mNbSlots)
        return false;
    SetModulationSrcValue(slot, sourceIndex);
    SetModulationDestValue(slot, destinationIndex);
    return true;
}

// Frees the slot by putting both indices back to 0, which is what IsModulationActive tests. The
// other parameters keep their values and are still there when the slot is used again.
bool ModulationsCache::RemoveSlot(int slot)
{
    if (slot < 0 || slot >= mNbSlots)
        return false;
    SetModulationSrcValue(slot, 0);
    SetModulationDestValue(slot, 0);
    return true;
}

void ModulationsCache::UpdateViewFromModel(unsigned id)
{
    // Ids below the first are turned away before the subtraction, which is unsigned and would wrap
    // to a huge offset.
    if (!mViewEnabled || id < mFirstId)
        return;
    const unsigned relative = id - mFirstId;
    const unsigned perSlot = static_cast<unsigned>(mParamsPerSlot);
    if (relative / perSlot >= static_cast<unsigned>(mNbSlots))
        return;
    // The reverse of GetParamId: with first id 100 and 3 per slot, id 107 is 7 further on, hence
    // slot 2, offset 1. Offsets other than source and destination raise no signal.
    const int slot = static_cast<int>(relative / perSlot);
    const unsigned offset = relative % perSlot;
    // Reached from a controller's notification: the listeners' failures stop here.
    RunLoggingExceptions(kGui, "ModulationsCache change signal", [&] {
        if (offset == kSource)
            mOneSourceChanged(slot);
        else if (offset == kDestination)
            mOneDestinationChanged(slot);
    });
}

// ---------------------------------------------------------------------------------------------
// MultiModulationsCache

std::unique_ptr<MultiModulationsCache> MultiModulationsCache::Create(XmlNode const& element, std::string const& name,
                                                                     IPresetManager& presetManager,
                                                                     DeclarativeUI::SShared const& shared)
{
    // With an array node, each of its instances yields one part; without one, the element itself
    // is the single part. Either way a missing modulations node throws.
    std::vector<std::unique_ptr<ModulationsCache>> parts;
    auto addPart = [&](XmlNode const& instance, DeclarativeUI::SShared const& context) {
        XmlNode const* modulations = instance.first_node(ModulationsCache::sTagNode);
        check_required_node(modulations, __FILE__, __LINE__, ModulationsCache::sTagNode);
        parts.push_back(ModulationsCache::Create(*modulations, "Modulations", context));
    };
    if (XmlNode const* array = element.first_node(DeclarativeUI::UIBuilder::sTagNode_Array))
    {
        for (auto const& instance : DeclarativeUI::ReplaceNodeGetListOfAliasMap(array, shared))
        {
            // Each instance gets its own copy of the shared context, so its aliases do not leak
            // into the next instance.
            DeclarativeUI::SShared context = shared;
            DeclarativeUI::UpdateAliasMap(instance.first, context.mStringConstants);
            addPart(*instance.second, context);
        }
    }
    else
        addPart(element, shared);
    return std::make_unique<MultiModulationsCache>(name, presetManager, shared.mGenerator, std::move(parts));
}

MultiModulationsCache::MultiModulationsCache(std::string const& name, IPresetManager& presetManager,
                                             DeclarativeUI::IParameterControllerGenerator const* generator,
                                             std::vector<std::unique_ptr<ModulationsCache>> parts)
    : mName(name), mPresetManager(presetManager)
{
    if (parts.empty() || !parts.front())
        THROW_CEXCEPTION("One ModulationCache is mandatory");
    // This reference stays valid after the parts are moved below, since moving a unique_ptr leaves
    // the object where it is.
    ModulationsCache const& first = *parts.front();
    if (first.GetParamsPerSlot() < 3)
        THROW_CEXCEPTION("Modulations parameters should be stored with src / dest / amount");
    for (auto const& part : parts)
    {
        if (!part || part->GetNbSlots() != first.GetNbSlots())
            THROW_CEXCEPTION("All ModulationCache should have the same size");
        // A link group holds one parameter per part: every part needs the same slot shape.
        if (part->GetParamsPerSlot() != first.GetParamsPerSlot())
            THROW_CEXCEPTION("All ModulationCache should have the same number of parameters per slot");
    }
    for (auto& part : parts)
    {
        // All parts start active with their views enabled; until onChangeNotified selects one,
        // GetCurrentModulationCache returns the first.
        part->SetViewEnabled(true);
        mParts.push_back(Part{true, std::move(part)});
    }
    mParamsPerSlot = first.GetParamsPerSlot();
    const int nbSlots = first.GetNbSlots();
    mLinks.reserve(static_cast<size_t>(nbSlots) * static_cast<size_t>(mParamsPerSlot));
    for (int slot = 0; slot < nbSlots; ++slot)
        for (int offset = 0; offset < mParamsPerSlot; ++offset)
        {
            // One group per slot and offset, holding that parameter's id from every part. For
            // parts starting at 100 and 200 with 3 per slot, slot 1 offset 2 groups 105 and 205
            // and lands at mLinks[5], the slot * stride + offset position that later lookups rely
            // on.
            std::vector<unsigned> ids;
            for (Part const& part : mParts)
                ids.push_back(part.mCache->GetParamId(slot, offset));
            mLinks.push_back(std::make_unique<ViewLinked>(
                mName + "_Slot" + std::to_string(slot) + "_Param" + std::to_string(offset), mPresetManager,
                generator, ids, ViewLinked::kNotified));
        }
}

MultiModulationsCache::~MultiModulationsCache()
{
    // The links go first, while the caches whose parameters they group still exist.
    mLinks.clear();
    mParts.clear();
}

std::vector<ModulationsCache*> MultiModulationsCache::GetModulationsCache() const
{
    std::vector<ModulationsCache*> caches;
    for (Part const& part : mParts)
        caches.push_back(part.mCache.get());
    return caches;
}

// The first active part in order, or null when all are switched off. The cache remains owned here.
ModulationsCache* MultiModulationsCache::GetCurrentModulationCache() const
{
    for (Part const& part : mParts)
        if (part.mActive)
            return part.mCache.get();
    return nullptr;
}

bool MultiModulationsCache::IsPartActive(int part) const
{
    return part >= 0 && part < GetNbParts() && mParts[static_cast<size_t>(part)].mActive;
}

// Returns a borrowed pointer, and null for a slot or offset outside the matrix where GetParamId
// would throw.
ViewLinked* MultiModulationsCache::GetLinkGroup(int slot, int offset) const
{
    if (mParts.empty() || slot < 0 || slot >= mParts.front().mCache->GetNbSlots() || offset < 0 ||
        offset >= mParamsPerSlot)
        return nullptr;
    return mLinks[static_cast<size_t>(slot * mParamsPerSlot + offset)].get();
}

void MultiModulationsCache::onChangeNotified(int part, int on)
{
    // A nonzero `on` first switches every part off, so at most the chosen one ends up active; zero
    // touches only the named part. This happens before the range check, so an unknown part with a
    // nonzero `on` leaves no part active.
    if (on != 0)
        for (Part& each : mParts)
        {
            each.mActive = false;
            each.mCache->SetViewEnabled(false);
        }
    if (part < 0 || part >= GetNbParts())
    {
        VLOG_WARNING(kGui, "MultiModulationsCache ", mName, " has no part ", part, " (", GetNbParts(), " parts)");
        return;
    }
    Part& chosen = mParts[static_cast<size_t>(part)];
    // Only a positive `on` activates the part; a negative one leaves it off along with the others.
    // The link groups below receive the number unchanged.
    chosen.mActive = on > 0;
    chosen.mCache->SetViewEnabled(on > 0);
    // A group keeps its members by id: the part's place there is that of its id.
    const int nbSlots = chosen.mCache->GetNbSlots();
    for (int slot = 0; slot < nbSlots; ++slot)
        for (int offset = 0; offset < mParamsPerSlot; ++offset)
        {
            ViewLinked& link = *mLinks[static_cast<size_t>(slot * mParamsPerSlot + offset)];
            const int index = link.GetParamIdxFromId(chosen.mCache->GetParamId(slot, offset));
            if (index >= 0)
                link.ChangeParameterNotifiedState(index, on);
        }
}
}  // namespace Velmara::JuceVelmaraLib
