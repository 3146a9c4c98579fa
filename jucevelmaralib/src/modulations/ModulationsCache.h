#pragma once
// The modulation matrix as the editor sees it: slots of consecutive parameters (source,
// destination, amount and, with "quantize", a quantize switch) read and written through
// parameter controllers. ModulationsCache is one part's matrix; MultiModulationsCache holds one
// per part, keeps the same slot parameter of the linked parts equal and knows the current part.
// Message thread only.

#include "DeclarativeUI/IViewControlled.h"
#include "DeclarativeUI/SShared.h"
#include "DeclarativeUI/Signals.h"
#include "XmlTools.h"

#include <boost/signals2.hpp>

#include <memory>
#include <string>
#include <vector>

namespace Velmara::JuceVelmaraLib
{
class IPresetManager;
class ViewLinked;

class ModulationsCache : public DeclarativeUI::IViewControlled, public DeclarativeUI::Signals
{
public:
    static constexpr const char* sTagNode = "modulations";
    static constexpr const char* sTagAttribute_NbSlots = "nb-slots";
    static constexpr const char* sTagAttribute_Quantize = "quantize";
    static constexpr const char* sSignal_OneSourceChanged = "OneSourceChanged";
    static constexpr const char* sSignal_OneDestinationChanged = "OneDestinationChanged";

    // Offsets of a slot's parameters.
    enum Offset : int
    {
        kSource = 0,
        kDestination = 1,
        kAmount = 2,
        kQuantize = 3
    };

    // A "modulations" element: "nb-slots" (required, above 0), "quantize" ("0"/"1") and the
    // parameter attributes naming the first id. Throws CException on a bad element.
    static std::unique_ptr<ModulationsCache> Create(XmlNode const& element, std::string const& name,
                                                    DeclarativeUI::SShared const& shared);

    // The matrix over firstId .. firstId + nbSlots * paramsPerSlot - 1; the view switch on.
    // Throws CException for a shape that has no parameter or passes the last id.
    ModulationsCache(DeclarativeUI::IParameterControllerGenerator const* generator, unsigned firstId, int nbSlots,
                     int paramsPerSlot);

    // Source or destination not exactly 0.
    bool IsModulationActive(int slot) const;
    int GetModulationSrcIdx(int slot) const;
    int GetModulationDestIdx(int slot) const;
    // The item count of slot 0's destination parameter.
    int GetNbDestination() const;
    // Each one edit gesture: start, index / (count - 1), stop.
    void SetModulationSrcValue(int slot, int index);
    void SetModulationDestValue(int slot, int index);
    // The lowest slot with source and destination at 0, -1 when none.
    int GetFirstSlotAvailable() const;
    // Source then destination; false (nothing written) for a slot outside 0 .. S - 1.
    bool AddSlot(int slot, int sourceIndex, int destinationIndex);
    bool RemoveSlot(int slot);
    // A matrix parameter changed: "OneSourceChanged" / "OneDestinationChanged" with its slot
    // while the view switch is on; amount and quantize changes say nothing.
    void UpdateViewFromModel(unsigned id) override;

    // The id of a slot's parameter; throws CException for a slot or offset outside the matrix.
    unsigned GetParamId(int slot, int offset) const;
    unsigned GetFirstParamId() const { return mFirstId; }
    int GetNbSlots() const { return mNbSlots; }
    int GetParamsPerSlot() const { return mParamsPerSlot; }
    bool HasQuantize() const { return mParamsPerSlot > kQuantize; }
    void SetViewEnabled(bool enabled) { mViewEnabled = enabled; }
    bool IsViewEnabled() const { return mViewEnabled; }

private:
    IParameterController& Controller(int slot, int offset) const;
    int ReadIndex(int slot, int offset) const;
    void WriteIndex(int slot, int offset, int index);

    unsigned mFirstId;
    int mNbSlots;
    int mParamsPerSlot;
    bool mViewEnabled = true;
    boost::signals2::signal<void(int)> mOneSourceChanged;
    boost::signals2::signal<void(int)> mOneDestinationChanged;
};

class MultiModulationsCache
{
public:
    static constexpr const char* sTagNode = "multimodulations";
    static constexpr const char* sDefaultName = "MultiModulations";

    // A "multimodulations" element: one part per instance of its "array" child, else one part
    // from its own "modulations" child. Throws CException on a bad element or shape.
    static std::unique_ptr<MultiModulationsCache> Create(XmlNode const& element, std::string const& name,
                                                         IPresetManager& presetManager,
                                                         DeclarativeUI::SShared const& shared);

    // Takes the part caches over (every part active and linked) and builds one link group per
    // slot parameter. Throws CException without a part or for parts of different shapes.
    MultiModulationsCache(std::string const& name, IPresetManager& presetManager,
                          DeclarativeUI::IParameterControllerGenerator const* generator,
                          std::vector<std::unique_ptr<ModulationsCache>> parts);
    virtual ~MultiModulationsCache();
    MultiModulationsCache(MultiModulationsCache const&) = delete;
    MultiModulationsCache& operator=(MultiModulationsCache const&) = delete;

    std::vector<ModulationsCache*> GetModulationsCache() const;
    // The first active part's cache; null when none is active.
    ModulationsCache* GetCurrentModulationCache() const;
    // on > 0: `part` becomes the only active (signalling) part and joins the links; on <= 0:
    // it goes inactive and leaves them. A part outside the list only clears the others (on).
    void onChangeNotified(int part, int on);

    int GetNbParts() const { return static_cast<int>(mParts.size()); }
    bool IsPartActive(int part) const;
    // The link group of one slot parameter; null outside the matrix.
    ViewLinked* GetLinkGroup(int slot, int offset) const;

private:
    struct Part
    {
        bool mActive = true;
        std::unique_ptr<ModulationsCache> mCache;
    };

    std::string mName;
    IPresetManager& mPresetManager;
    std::vector<Part> mParts;
    int mParamsPerSlot = 0;
    // Declared after the parts: the links go first.
    std::vector<std::unique_ptr<ViewLinked>> mLinks;  // slot-major, mParamsPerSlot per slot
};

}  // namespace Velmara::JuceVelmaraLib
