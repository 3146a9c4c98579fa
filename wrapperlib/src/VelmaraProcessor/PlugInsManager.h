#pragma once
// The engines named by the content file: one handler per processor id, loaded and bound to
// the parameter descriptors.

#include "VelmaraProcessor/IProcessor.h"
#include "VelmaraProcessor/PlugInHandler.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Velmara
{
namespace WrapperLib
{
class IParametersModifier;

class PlugInsManager
{
public:
    static constexpr int kMaxProcessors = 4;

    PlugInsManager();
    ~PlugInsManager();
    PlugInsManager(PlugInsManager const&) = delete;
    PlugInsManager& operator=(PlugInsManager const&) = delete;

    // One handler per entry of the processor registry; `modifier` gives the values sent
    // to the engines when they are bound (absent: the descriptors' defaults).
    bool Init(IParametersModifier* modifier);
    // Resolves, opens, initialises and binds every engine; false when any failed.
    bool LoadPlugIns();
    bool InitBindingParamId(int processorId, unsigned paramId);
    bool SetUpProcessing(Processor::SetUp const& setup);

    // The handler of a processor id, or null; for ids below kMaxProcessors this takes no
    // lock and allocates nothing (audio thread).
    PlugInHandler* GetHandler(int processorId) const;

    // The folders engine libraries may come from (absolute); by default the plug-in's own
    // bundle and its program-data product folder.
    void SetLibraryFolders(std::vector<std::string> const& folders);
    static std::vector<std::string> DefaultLibraryFolders();

    // The absolute file of `relative` in the first folder that holds it as a regular file,
    // the result staying inside that folder; absolute names, empty names and ".." are refused.
    static bool ResolveEngineLibrary(std::string const& relative, std::vector<std::string> const& folders,
                                     std::string& out);

    // The shared bindings are written by the first binding of each processor id in the
    // process; this forgets those, for a descriptor registry made anew.
    static void ForgetProcessBindings();

private:
    std::map<int, std::unique_ptr<PlugInHandler>> mPlugInHandlers;
    IParametersModifier* mModifier = nullptr;
    PlugInHandler* mFastHandlers[kMaxProcessors] = {};
    std::vector<std::string> mLibraryFolders;
    bool mLibraryFoldersSet = false;
    // While binding: whether this instance writes the shared bindings (the first of the
    // process for that processor id) or only checks them.
    bool mWriteBindings = true;
};
}  // namespace WrapperLib
}  // namespace Velmara
