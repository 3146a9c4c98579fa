/*
 * Loads an engine library, creates its processor through the library's factory and passes calls on
 * to it. OpenPlugIn comes first, then Init, which caches the engine's parameter infos and sets
 * mInitialized; processing, state and parameter value calls are refused until then. On the way to
 * the engine, a normalised host value is scaled with the parameter's descriptor and the cached
 * info, then put in a packet. The handler gives itself to the engine, whose messages and data
 * dumps come back through Log128 and Dump. Release takes everything down in the reverse direction,
 * unloading the library last.
 */
#include "VelmaraProcessor/PlugInHandler.h"

#include "Log.h"
#include "PathUtils.h"
#include "Resources.h"
#include "VelmaraProcessor/ParameterDescriptors.h"
#include "WrapperLog.h"

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Velmara
{
namespace WrapperLib
{
using Processor::IProcessor;
using Processor::IProcessorFactory;
using Processor::IProcessorHandler;
using Processor::ParameterPacket;
using Processor::ParamInfo;
using Processor::ProcessData;
using Processor::ProcessorInfo;

namespace
{
char const* const kNotInitialized = "ERROR : Handler is not initialized, always call initialize first";

// The local time as ctime gives it, without spaces and line breaks.
std::string DumpTimeText()
{
    std::time_t const now = std::time(nullptr);
    char buffer[64] = {0};
    std::tm local;
    // The _r variants write to the local buffers given here, so dumps from several threads do not
    // share a static one. The result becomes part of a file name.
    if (!localtime_r(&now, &local) || !asctime_r(&local, buffer))
        return "unknowntime";
    std::string text;
    for (char const* c = buffer; *c; ++c)
        if (*c != ' ' && *c != '\n')
            text += *c;
    return text;
}

// A write may take fewer bytes than asked, so the loop advances by what was accepted, and it
// repeats a call interrupted by a signal. Size 0 succeeds without touching data, which may then be
// null.
bool WriteAll(int fd, unsigned char const* data, unsigned long size)
{
    while (size > 0)
    {
        ssize_t const written = ::write(fd, data, size);
        if (written < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= static_cast<unsigned long>(written);
    }
    return true;
}

// Shared by all handlers of the process; the atomic increment gives two simultaneous dumps
// different numbers.
std::atomic<unsigned> sDumpSequence{0};
}  // namespace

PlugInHandler::PlugInHandler(std::string const& name) : mName(name) {}

PlugInHandler::~PlugInHandler()
{
    // An exception that left the destructor would end the process, so whatever Release throws is
    // swallowed.
    try
    {
        Release(true);
    }
    catch (...)
    {
    }
}

// Can be called in any state and repeatedly: the pointers are nulled after use, and deleting null
// does nothing. Terminate goes to the engine only while mInitialized is set, so an engine already
// ended by PlugInHandler::Terminate is not ended twice.
void PlugInHandler::Release(bool log)
{
    if (mInitialized && mProcessor)
    {
        if (mProcessor->Terminate())
        {
            mParamInfos.clear();
            mInitialized = false;
        }
        if (log)
            VLOG_NOTICE("process", "Dtor (call terminate) for plugins ", mPath, "...");
    }
    // Cleared even when the engine refused to terminate, because the processor is deleted just
    // below and no call may reach it afterwards.
    mInitialized = false;
    // The factory goes first, then the processor, and only then their code.
    delete mFactory;
    mFactory = nullptr;
    delete mProcessor;
    mProcessor = nullptr;
    if (mLibraryHandle)
        ::dlclose(mLibraryHandle);
    mLibraryHandle = nullptr;
    mLibrary = SharedObject();
}

// Success means that a processor exists, not that it is ready: Init must follow. A failed return
// leaves what was already loaded in the members, where the next OpenPlugIn or the destructor
// releases it.
bool PlugInHandler::OpenPlugIn(std::string const& path)
{
    try
    {
        mPath = path;
        VLOG_NOTICE("process", "Loading PlugIn ", path, "...");
        // Whatever an earlier open made is released before its library is closed.
        Release(false);
        // Release keeps the infos when the engine was not initialised or refused to terminate, so
        // leftovers of the previous engine are dropped here.
        mParamInfos.clear();
        if (!mLibrary.LoadLibrary(path, false))
        {
            VLOG_NOTICE("process", "Library not found - Path = ", path);
            return false;
        }
        mLibraryHandle = mLibrary.GetHandle();
        VLOG_NOTICE("process", "Loaded.");
        auto entry = mLibrary.GetFunction<IProcessorFactory*()>(Processor::kProcessorFactoryEntry, true);
        if (!entry)
        {
            VLOG_ERROR("process", "ERROR : ", mLibrary.GetLastError());
            return false;
        }
        VLOG_NOTICE("process", "Factory Create Ptr found.");
        mFactory = entry();
        if (!mFactory)
        {
            VLOG_ERROR("process", "ERROR : Factory could not be created");
            return false;
        }
        VLOG_NOTICE("process", "Factory loaded");
        // These texts come from the loaded library, so each is read up to its terminator or 256
        // bytes, whichever comes first.
        VLOG_NOTICE("process", " -- Version : ", std::string(mFactory->mVersion, strnlen(mFactory->mVersion, 256)));
        VLOG_NOTICE("process", " -- Vendor  : ", std::string(mFactory->mVendor, strnlen(mFactory->mVendor, 256)));
        VLOG_NOTICE("process", " -- Name    : ", std::string(mFactory->mName, strnlen(mFactory->mName, 256)));
        mProcessor = mFactory->CreateProcessor();
        if (!mProcessor)
        {
            VLOG_ERROR("process", "ERROR : Processor could not be created");
            return false;
        }
        VLOG_NOTICE("process", "Processor Created");
        return true;
    }
    catch (...)
    {
        // Exceptions from the library's entry or factory end here, so callers need to test just
        // the result.
        VLOG_ERROR("process", "ERROR : exception catched");
        return false;
    }
}

// The engine receives this object as its handler, not the argument. The name map and infos are
// rebuilt from nothing, with position in mParamInfos equal to the engine's parameter index.
bool PlugInHandler::Init(IProcessorHandler*)
{
    if (!mProcessor || !mProcessor->Init(this))
        return false;
    mParamIndexByName.clear();
    mParamInfos.clear();
    ProcessorInfo const* info = mProcessor->GetInfo();
    if (!info)
    {
        VLOG_ERROR("process", "ERROR : Processor info can not be accessed");
        return false;
    }
    for (unsigned index = 0; index < info->mParameterNumber; ++index)
    {
        ParamInfo param;
        // Fields that the engine leaves alone in GetParameterInfo keep what Prefill put there.
        param.Prefill();
        if (!mProcessor->GetParameterInfo(index, param))
        {
            VLOG_ERROR("process", "ERROR : Processor Parameters info can not be accessed");
            mParamInfos.clear();
            mParamIndexByName.clear();
            return false;
        }
        // The length is bounded by the field's size in case the engine fills it without a
        // terminator. When two parameters share a name, the later index wins.
        mParamIndexByName[std::string(param.mName, strnlen(param.mName, sizeof(param.mName)))] = index;
        mParamInfos.push_back(param);
        // Asked again after each parameter, so the loop bound and the copy below work with the
        // engine's latest answer instead of an older pointer.
        info = mProcessor->GetInfo();
        if (!info)
        {
            VLOG_ERROR("process", "ERROR : Processor info can not be accessed");
            return false;
        }
    }
    if (info->mParameterNumber == 0)
        WRAPPER_FAILED_CHECK_TEXT(false, "mProcessor->GetInfo().mParameterNumber!=0", "process",
                                  "ERROR : mProcessor->GetInfo().mParameterNumber empty !");
    // The handler keeps its own copy, so GetInfo can answer without asking the engine.
    std::memcpy(&mInfo, info, sizeof(ProcessorInfo));
    // Set last, so that on a first Init the other methods keep refusing until the infos and mInfo
    // are complete.
    mInitialized = true;
    return true;
}

// When the engine refuses, the handler stays initialised and usable. After success the processor
// and library remain loaded; they go with Release.
bool PlugInHandler::Terminate()
{
    if (!mInitialized)
    {
        VLOG_ERROR("process", kNotInitialized);
        return false;
    }
    if (!mProcessor->Terminate())
        return false;
    mParamInfos.clear();
    mInitialized = false;
    return true;
}

// The result is not null even before Init; then just the log entry tells that the contents do not
// come from an engine.
ProcessorInfo const* PlugInHandler::GetInfo() const
{
    if (!mInitialized)
        VLOG_ERROR("process", kNotInitialized);
    return &mInfo;
}

bool PlugInHandler::Process(ProcessData const& data)
{
    // Refuses without a log entry, so repeated processing calls before Init do not fill the log. A
    // set mInitialized also guarantees that mProcessor is not null, which the forwarding methods
    // rely on.
    if (!mInitialized)
        return false;
    return mProcessor->Process(data);
}

bool PlugInHandler::SetUpProcessing(Processor::SetUp const& setup)
{
    if (!mInitialized)
    {
        VLOG_ERROR("init", "PlugInHandler : audio engine not yet initialized");
        return false;
    }
    VLOG_NOTICE("init", "SetUpProcessing to audio engine, samplerate=", setup.mSampleRate);
    return mProcessor->SetUpProcessing(setup);
}

bool PlugInHandler::SetState(void const* data, unsigned long size)
{
    if (!mInitialized)
    {
        VLOG_ERROR("state", "call SetState before plug engine initialization");
        return false;
    }
    return mProcessor->SetState(data, size);
}

bool PlugInHandler::GetState(void*& data, unsigned long& size) const
{
    if (!mInitialized)
    {
        VLOG_ERROR("state", "call GetState before plug engine initialization");
        return false;
    }
    return mProcessor->GetState(data, size);
}

// Index and value are the engine's own and are passed on unscaled; host values go through the
// packet methods first.
bool PlugInHandler::SetParameter(unsigned index, float value)
{
    return mInitialized && mProcessor->SetParameter(index, value);
}

bool PlugInHandler::GetParameter(unsigned index, float& value) const
{
    return mInitialized && mProcessor->GetParameter(index, value);
}

bool PlugInHandler::GetParameterInfo(unsigned index, ParamInfo& info) const
{
    if (!mInitialized)
    {
        VLOG_ERROR("internal", " The Pluginhandler is not initialized ");
        return false;
    }
    if (index >= mParamInfos.size())
    {
        VLOG_ERROR("internal", "out of range processor param id ", index, " nb of available parameters in engine is ",
                   mParamInfos.size());
        return false;
    }
    info = mParamInfos[index];
    return true;
}

// Answers from the map that Init filled, without testing mInitialized. On false, index is left
// unchanged.
bool PlugInHandler::GetParameterInfo(std::string const& name, unsigned& index) const
{
    auto const found = mParamIndexByName.find(name);
    if (found == mParamIndexByName.end())
        return false;
    index = found->second;
    return true;
}

// Inlined in its callers, among them the audio thread's EngineValue.
inline bool PlugInHandler::Scale(ParameterDescriptor const& descriptor, float normalised, ParamInfo const& info,
                                 float& out, ScaleError& error, uint32_t& index, uint32_t& engineValue) noexcept
{
    error = ScaleError::kNone;
    // A continuous value passes unchanged, without being limited to 0..1.
    if (!descriptor.mDiscrete)
    {
        out = normalised;
        return true;
    }
    // An item count fits 32 bits (and converts to float faster than a size_t).
    uint32_t const items = static_cast<uint32_t>(descriptor.mItemTexts.size());
    index = 0;
    if (items >= 1)
    {
        // Splits 0..1 into equal bands, one per item: with 4 items, 0.6 gives 2.4 and selects
        // index 2.
        float const scaled = static_cast<float>(items) * normalised;
        // NaN and negative values select the first item.
        if (scaled > 0.0f)
        {
            float const last = static_cast<float>(items - 1);
            // The top is caught before the cast: 1.0 with 4 items gives 4.0, which becomes index
            // 3. Infinity and huge values take the same branch, as converting them to an integer
            // would be undefined.
            index = scaled >= last ? items - 1 : static_cast<uint32_t>(scaled);
        }
    }
    // Item texts and engine values are separate lists that may differ in length, so the index is
    // checked again. With no items at all, index 0 is still tried.
    if (index >= descriptor.mDiscreteProcessorValues.size())
    {
        error = ScaleError::kIndexBeyondValues;
        return false;
    }
    engineValue = descriptor.mDiscreteProcessorValues[index];
    uint32_t count = info.mValuesNb;
    // Two items are treated as a switch when the engine states no count. With another number of
    // items the count stays 0, and the test below rejects each value, which also keeps count - 1
    // from wrapping.
    if (count == 0 && items == 2)
        count = 2;
    if (engineValue >= count)
    {
        error = ScaleError::kValueBeyondCount;
        return false;
    }
    // Engine value 2 out of 5 becomes 2 / 4 = 0.5, and the highest, 4, becomes 1. A single
    // possible value gives 0 instead of dividing by zero.
    out = count - 1 == 0 ? 0.0f : static_cast<float>(engineValue) / static_cast<float>(count - 1);
    return true;
}

// Adds logging to Scale, which reports failures just through its error code. The index and engine
// value it hands back serve the log text here.
bool PlugInHandler::ScaleParamValueToIProcessor(ParameterDescriptor const& descriptor, float normalised,
                                                ParamInfo const& info, float& out) const
{
    ScaleError error;
    uint32_t index = 0;
    uint32_t engineValue = 0;
    if (Scale(descriptor, normalised, info, out, error, index, engineValue))
        return true;
    if (error == ScaleError::kIndexBeyondValues)
        VLOG_ERROR("parameters", "wrong value to map", WRAPPER_VAR("index", index),
                   WRAPPER_VAR("mDiscreteProcessorValues.size()", descriptor.mDiscreteProcessorValues.size()));
    else
        VLOG_ERROR("parameters", "wrong value to map", WRAPPER_VAR("name", descriptor.mName),
                   WRAPPER_VAR("value", engineValue), WRAPPER_VAR("mValuesNb", info.mValuesNb));
    return false;
}

// Points into mParamInfos, so the result holds until the next Init, Terminate or OpenPlugIn
// changes that list. An entry with an empty name counts as unknown.
ParamInfo const* PlugInHandler::FindParamInfo(ParameterDescriptor const& descriptor, PacketError& error) const noexcept
{
    error = PacketError::kNone;
    uint32_t const index = descriptor.mProcessorParamIndex;
    if (!mInitialized || index >= mParamInfos.size())
    {
        error = PacketError::kNoParamInfo;
        return nullptr;
    }
    ParamInfo const& info = mParamInfos[index];
    if (info.mName[0] == 0)
    {
        error = PacketError::kParamUnknown;
        return nullptr;
    }
    return &info;
}

float PlugInHandler::EngineValue(ParameterDescriptor const& descriptor, ParamInfo const& info, float normalised,
                                 PacketError& error) noexcept
{
    error = PacketError::kNone;
    float value = normalised;
    ScaleError scaleError;
    uint32_t index = 0;
    uint32_t engineValue = 0;
    if (!Scale(descriptor, normalised, info, value, scaleError, index, engineValue))
    {
        error = PacketError::kNotMapped;
        // Replaces the normalised value, so a failed mapping cannot pass for a valid engine value,
        // all of which lie in 0..1 for discrete parameters.
        value = -1.0f;
    }
    return value;
}

// Does the work of CreateParameterPacket without logging or copying the info. True means that a
// packet was made, not that the value was mapped: error can still be kNotMapped, with -1 in the
// packet. On false, mValue is not written.
bool PlugInHandler::MakeParameterPacket(ParameterDescriptor const& descriptor, float normalised,
                                        ParameterPacket& packet, PacketError& error) const noexcept
{
    packet.mIndex = descriptor.mProcessorParamIndex;
    packet.mSampleOffset = 0;
    ParamInfo const* info = FindParamInfo(descriptor, error);
    if (!info)
        return false;
    packet.mValue = EngineValue(descriptor, *info, normalised, error);
    return true;
}

bool PlugInHandler::CreateParameterPacket(ParameterDescriptor const& descriptor, float normalised,
                                          ParameterPacket& packet) const
{
    packet.mIndex = descriptor.mProcessorParamIndex;
    packet.mSampleOffset = 0;
    ParamInfo info;
    if (!GetParameterInfo(packet.mIndex, info))
    {
        VLOG_ERROR("process", "could not find the right paraminfo");
        return false;
    }
    if (info.mName[0] == 0)
    {
        VLOG_ERROR("process", "error paramid unknown");
        return false;
    }
    if (!ScaleParamValueToIProcessor(descriptor, normalised, info, packet.mValue))
    {
        VLOG_ERROR("parameters", "couldnot map");
        // A failed mapping still yields a packet and true; the caller can recognise it by the
        // value -1.
        packet.mValue = -1.0f;
    }
    return true;
}

void PlugInHandler::Log128(char const* text, int level)
{
    // Constructing a std::string from a null pointer is undefined, so null becomes an empty
    // message.
    std::string const message = text ? std::string(text) : std::string();
    if (level == 2)
        VLOG_ERROR("external", message);
    else if (level == 1)
        VLOG_WARNING("external", message);
    else
        VLOG_NOTICE("external", message);
}

// The first source that has an answer wins: the folder set on this handler, then the resources
// folder, then an entry of the list built from the program data location. An empty result means
// that there is nowhere to dump.
std::string PlugInHandler::GetDumpFolder() const
{
    if (!mDumpFolder.empty())
        return mDumpFolder;
    std::string folder = CSingleton<Resources>::getInstance()->GetResourcesFolder();
    if (!folder.empty())
        return folder;
    std::string programData;
    if (GetLocation(Location::kProgramData, programData))
    {
        std::vector<std::string> const folders = Resources::MakeFolderList(GetDyLibFullPath(), programData);
        // The list's length is tested because the eighth entry is used.
        if (folders.size() > 7)
            return folders[7];
    }
    return std::string();
}

void PlugInHandler::Dump(unsigned char const* data, unsigned long size)
{
    std::string folder = GetDumpFolder();
    if (folder.empty())
    {
        VLOG_ERROR("external", "File failed to open", " (no dump folder)");
        return;
    }
    if (folder.back() != '/')
        folder += '/';
    ::mkdir(folder.c_str(), 0700);
    std::string const base = folder + DumpTimeText() + "_" + std::to_string(::getpid()) + "_";
    // A new file every time: never an existing one, never through a link.
    int fd = -1;
    std::string name;
    for (int attempt = 0; attempt < 1000 && fd < 0; ++attempt)
    {
        // Each attempt takes a fresh number, so a name that exists is followed by a different one.
        // Any error other than EEXIST would recur with the next name and ends the loop.
        name = base + std::to_string(sDumpSequence.fetch_add(1)) + ".dumplog";
        // O_EXCL makes the creation fail if the name exists, O_CLOEXEC keeps the descriptor out of
        // programs started meanwhile, and 0600 limits the file to its owner.
        fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    VLOG_NOTICE("external", "Dump data in file ", name);
    if (fd < 0)
    {
        VLOG_ERROR("external", "File failed to open", name);
        return;
    }
    // Null data with a size above 0 counts as a failure and leaves an empty file; size 0 is a
    // valid empty dump.
    bool const ok = (size == 0 || data) && WriteAll(fd, data, data ? size : 0);
    // close stands first in the condition so that it runs even after a failed write, and its own
    // result can reveal a late write error.
    if (::close(fd) != 0 || !ok)
        VLOG_ERROR("external", "File failed to write", name);
}
}  // namespace WrapperLib
}  // namespace Velmara
