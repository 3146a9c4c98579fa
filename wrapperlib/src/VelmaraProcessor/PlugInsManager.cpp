/*
 * Creates one handler per registry entry, looks for its engine library in a list of permitted
 * folders, then connects the parameter descriptors to the indices the engines report. Init has to
 * run first, since LoadPlugIns walks the handlers it made; resolving, opening, initialising and
 * binding then follow in that order. The descriptor registry is shared by the process, so the
 * binding pass runs under a mutex: the first instance to bind a processor id writes, later ones
 * compare. Binding also sends starting values to the engine, taken from the modifier when there is
 * one.
 */
#include "VelmaraProcessor/PlugInsManager.h"

#include "Log.h"
#include "PathUtils.h"
#include "Resources.h"
#include "Params/InternalParamIds.h"
#include "VelmaraProcessor/IParametersModifier.h"
#include "VelmaraProcessor/ParameterDescriptors.h"
#include "WrapperLog.h"

#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>
#include <system_error>

namespace Velmara
{
namespace WrapperLib
{
using Processor::ParameterPacket;

namespace
{
// The registry's engine bindings are written by the first instance of the process that
// binds a processor id; later instances only check them, so nothing rewrites the shared
// maps while another instance's threads read them.
std::mutex sBindingMutex;
// Ids whose binding pass has already run in this process; read and changed under sBindingMutex.
std::set<int> sBoundProcessors;

// Compares whole parts between slashes, so "a/../b" is caught while "a..b/c" passes.
bool HasParentStep(std::string const& relative)
{
    size_t start = 0;
    // The start may equal the size: for "a/" the second pass begins at 2, takes an empty part,
    // which substr allows, and stops.
    while (start <= relative.size())
    {
        size_t const end = relative.find('/', start);
        std::string const part = relative.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (part == "..")
            return true;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return false;
}
}  // namespace

PlugInsManager::PlugInsManager() = default;

void PlugInsManager::ForgetProcessBindings()
{
    // The lock keeps the clearing from falling in the middle of another instance's binding pass in
    // LoadPlugIns.
    std::lock_guard<std::mutex> lock(sBindingMutex);
    sBoundProcessors.clear();
}

PlugInsManager::~PlugInsManager()
{
    // Handlers in id order: each terminates its engine, deletes the factory, then the
    // processor, then closes the library.
    for (PlugInHandler*& handler : mFastHandlers)
        handler = nullptr;
    // The map owns the handlers, so the borrowed pointers are cleared before it destroys them.
    mPlugInHandlers.clear();
}

bool PlugInsManager::Init(IParametersModifier* modifier)
{
    mModifier = modifier;
    ProcessorDescriptors const& processors = *CSingleton<ProcessorDescriptors>::getInstance();
    for (size_t i = 0; i < processors.Size(); ++i)
    {
        ProcessorDescriptors::ProcessorDescriptor const& entry = processors.GetDescriptor(static_cast<int32_t>(i));
        // Ids must equal their position in the registry, starting at 0. A false return leaves the
        // handlers made so far in place.
        if (entry.mProcessorInstanceName.empty() || entry.mProcessorId != static_cast<int32_t>(i))
        {
            VLOG_ERROR("description", "one of the processor is bad");
            return false;
        }
        // Within one pass the ids are distinct by the check above, so a hit here means that Init
        // already ran on this object.
        if (mPlugInHandlers.count(entry.mProcessorId))
        {
            VLOG_ERROR("description", "twice the same ", entry.mProcessorId, " ", entry.mProcessorInstanceName, "\n",
                       processors.toString());
            return false;
        }
        auto handler = std::make_unique<PlugInHandler>(entry.mProcessorType);
        // The array borrows the pointers of ids 0 to 3; ids from 4 up are found through the map
        // alone.
        if (entry.mProcessorId < kMaxProcessors)
            mFastHandlers[entry.mProcessorId] = handler.get();
        mPlugInHandlers[entry.mProcessorId] = std::move(handler);
    }
    return true;
}

PlugInHandler* PlugInsManager::GetHandler(int processorId) const
{
    if (processorId >= 0 && processorId < kMaxProcessors)
        return mFastHandlers[processorId];
    auto const found = mPlugInHandlers.find(processorId);
    return found == mPlugInHandlers.end() ? nullptr : found->second.get();
}

void PlugInsManager::SetLibraryFolders(std::vector<std::string> const& folders)
{
    mLibraryFolders = folders;
    // A separate flag, so that even an empty list given by the caller is kept and not replaced by
    // the defaults in LoadPlugIns.
    mLibraryFoldersSet = true;
}

std::vector<std::string> PlugInsManager::DefaultLibraryFolders()
{
    std::string programData;
    std::string const module = GetDyLibFullPath();
    if (module.empty() || !GetLocation(Location::kProgramData, programData))
        return {};
    std::vector<std::string> const all = Resources::MakeFolderList(module, programData);
    // The highest index used below is 8, so a shorter list yields no folders instead of a read
    // past its end.
    if (all.size() < 9)
        return {};
    // The binary folder and its "resources", the bundle's Resources and its "resources", the
    // program-data product folder and its "resources"; never the folder that holds the
    // bundle nor the current directory.
    return {all[0], all[1], all[4], all[5], all[7], all[8]};
}

bool PlugInsManager::ResolveEngineLibrary(std::string const& relative, std::vector<std::string> const& folders,
                                          std::string& out)
{
    namespace fs = std::filesystem;
    if (relative.empty() || relative[0] == '/' || HasParentStep(relative))
    {
        VLOG_ERROR("description", "engine library path refused (absolute, empty or with ..): ", relative);
        return false;
    }
    for (std::string const& folder : folders)
    {
        // A relative folder would be resolved against the current directory, so it is skipped.
        if (folder.empty() || folder[0] != '/')
            continue;
        std::error_code error;
        // Canonical paths have their symbolic links resolved and must exist. The overloads with an
        // error code report a missing folder or file without throwing, and the search moves on to
        // the next folder.
        fs::path const root = fs::canonical(folder, error);
        if (error)
            continue;
        fs::path const candidate = fs::canonical(root / relative, error);
        if (error || !fs::is_regular_file(candidate, error))
            continue;
        std::string const rootText = root.string();
        std::string const candidateText = candidate.string();
        // The text check on ".." can't see links, so the resolved file is compared with its
        // resolved root. The closing slash matters: without it the root "/a/lib" would also accept
        // "/a/library/x". The root "/" already ends in one.
        std::string const prefix = rootText.back() == '/' ? rootText : rootText + "/";
        if (candidateText.compare(0, prefix.size(), prefix) != 0)
        {
            VLOG_ERROR("description", "engine library leaves its folder, refused: ", (root / relative).string());
            continue;
        }
        out = candidateText;
        return true;
    }
    return false;
}

bool PlugInsManager::LoadPlugIns()
{
    if (!mLibraryFoldersSet)
        mLibraryFolders = DefaultLibraryFolders();
    ParameterDescriptors const& descriptors = *CSingleton<ParameterDescriptors>::getInstance();
    bool ok = true;
    // A failing engine marks the result false but doesn't stop the loop, so the other engines are
    // still loaded.
    for (auto& entry : mPlugInHandlers)
    {
        int const id = entry.first;
        PlugInHandler& handler = *entry.second;
        std::string path;
        if (!ResolveEngineLibrary(handler.GetName(), mLibraryFolders, path))
        {
            VLOG_ERROR("internal", "could not find the engine ", handler.GetName());
            ok = false;
            continue;
        }
        if (!handler.OpenPlugIn(path))
            VLOG_ERROR("internal", "could not load the engine ", handler.GetName(), " ", path);
        if (!handler.Init(nullptr))
        {
            VLOG_ERROR("internal", "could not init the engine ", path);
            ok = false;
            continue;
        }
        std::lock_guard<std::mutex> lock(sBindingMutex);
        // Decided once per engine and held for its whole pass, under the lock, so two instances
        // can't both act as the first for an id.
        mWriteBindings = sBoundProcessors.count(id) == 0;
        bool bound = true;
        // The call stands before "&& bound" so that it isn't short-circuited: after one parameter
        // fails, the rest are still bound.
        for (uint32_t paramId = 0; paramId < descriptors.VstParamCount(); ++paramId)
            bound = InitBindingParamId(id, paramId) && bound;
        for (uint32_t index = 0; index < descriptors.InternalParamCount(); ++index)
            bound = InitBindingParamId(id, InternalParamIds::InternalId(index)) && bound;
        sBoundProcessors.insert(id);
        // Back to the member's initial value, so a direct call of InitBindingParamId writes
        // instead of comparing.
        mWriteBindings = true;
        ok = ok && bound;
    }
    return ok;
}

// Binds one parameter to its engine index and sends its starting value. Parameters of another
// processor, or without an engine counterpart, count as success, which lets LoadPlugIns offer
// every id to every engine.
bool PlugInsManager::InitBindingParamId(int processorId, unsigned paramId)
{
    ParameterDescriptors& descriptors = *CSingleton<ParameterDescriptors>::getInstance();
    ParameterDescriptor const& descriptor = descriptors.GetDescriptor(paramId);
    if (descriptor.mProcessorId != processorId || descriptor.mNoProcessorParam)
        return true;
    if (descriptor.mProcessorParamName.empty())
    {
        VLOG_ERROR("parameters", "the parameter ", descriptor.mName,
                   " did not provide processor_paramname informations and can't be connected");
        return true;
    }
    PlugInHandler* handler = GetHandler(processorId);
    unsigned index = 0;
    if (!handler || !handler->GetParameterInfo(descriptor.mProcessorParamName, index))
    {
        VLOG_ERROR("parameters", "param ", descriptor.mProcessorParamName, " not found in the engine ",
                   handler ? handler->GetName() : std::string());
        return false;
    }
    // This comes before the packet is made, because the packet carries the engine index held by
    // the descriptor. An instance that only checks must have found the same index as the one
    // stored.
    if (mWriteBindings)
    {
        if (!descriptors.SetDescriptorPlugInsBinding(paramId, static_cast<unsigned>(processorId), index))
        {
            VLOG_ERROR("internal", "could not set bindinginfo of the descriptor ");
            return false;
        }
    }
    else if (descriptor.mProcessorParamIndex != index)
    {
        VLOG_ERROR("internal", "could not set bindinginfo of the descriptor ", descriptor.mName,
                   ": the engine gives index ", index, " where the process bound ", descriptor.mProcessorParamIndex);
        return false;
    }
    // The binding is kept, but no starting value is sent.
    if (!descriptor.mDefaultValue.IsFloat())
    {
        VLOG_WARNING("parameters", "could not init engines value of this param because not float ", descriptor.mName,
                     " param id ", paramId);
        return true;
    }
    float value = descriptor.mDefaultValue.GetFloat();
    bool haveValue = true;
    if (mModifier)
    {
        // Internal parameters are stored as raw data, so at least four bytes are needed and they
        // are copied rather than read through a cast pointer. With less data nothing is sent, not
        // even the default, and the call returns false.
        if (InternalParamIds::IsInternalParam(paramId))
        {
            unsigned size = 0;
            void const* data = nullptr;
            mModifier->GetInternalParamDataAndSize(paramId, size, data);
            if (data && size >= sizeof(float))
                std::memcpy(&value, data, sizeof(float));
            else
                haveValue = false;
        }
        else
        {
            value = mModifier->GetVstParameterValue(paramId);
        }
    }
    ParameterPacket packet;
    if (!haveValue || !handler->CreateParameterPacket(descriptor, value, packet) ||
        !handler->SetParameter(packet.mIndex, packet.mValue))
    {
        VLOG_WARNING("parameters", "set parameter failed for param ", descriptor.mName, " param id ", paramId);
        return false;
    }
    return true;
}

bool PlugInsManager::SetUpProcessing(Processor::SetUp const& setup)
{
    if (mPlugInHandlers.empty())
    {
        VLOG_ERROR("init", "mPlugInHandlers empty");
        return false;
    }
    bool failed = false;
    for (auto& entry : mPlugInHandlers)
    {
        // After the first failure the remaining engines are not called, but each is logged. With
        // engines 0, 1 and 2 and a failure in 1, engine 0 is set up and errors are logged for 1
        // and 2.
        if (!failed && entry.second->SetUpProcessing(setup))
            continue;
        failed = true;
        VLOG_ERROR("init", "error when setting processor::setup on plug in handler ", entry.first);
    }
    return !failed;
}
}  // namespace WrapperLib
}  // namespace Velmara
