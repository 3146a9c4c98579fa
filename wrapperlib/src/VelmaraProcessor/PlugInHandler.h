#pragma once
// One loaded sound engine: its library, factory and processor, the cached descriptions of
// its parameters, and the handler through which it logs and dumps data.

#include "SharedObject.h"
#include "VelmaraProcessor/IProcessor.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Velmara
{
namespace WrapperLib
{
class ParameterDescriptor;

// Why a parameter packet could not be made or scaled (no record is written for these; the
// callers on the audio thread count them instead).
enum class PacketError : uint8_t
{
    kNone = 0,
    kNoParamInfo,   // no description for the engine index
    kParamUnknown,  // the description has an empty name
    kNotMapped      // the value has no engine value (the packet then carries -1.0)
};

class PlugInHandler : public Processor::IProcessorHandler, public Processor::IProcessor
{
public:
    explicit PlugInHandler(std::string const& name);
    ~PlugInHandler() override;
    PlugInHandler(PlugInHandler const&) = delete;
    PlugInHandler& operator=(PlugInHandler const&) = delete;

    // IProcessorHandler, called by the engine on any thread.
    void Log128(char const* text, int level) override;
    void Dump(unsigned char const* data, unsigned long size) override;

    // IProcessor, passed to the engine once initialised.
    bool Process(Processor::ProcessData const& data) override;
    bool SetUpProcessing(Processor::SetUp const& setup) override;
    // Initialises the engine with this handler (the argument is ignored).
    bool Init(Processor::IProcessorHandler* handler) override;
    bool Terminate() override;
    bool SetState(void const* data, unsigned long size) override;
    bool GetState(void*& data, unsigned long& size) const override;
    bool SetParameter(unsigned index, float value) override;
    bool GetParameter(unsigned index, float& value) const override;
    bool GetParameterInfo(unsigned index, Processor::ParamInfo& info) const override;
    Processor::ProcessorInfo const* GetInfo() const override;

    // Loads the library at `path` and creates its factory and processor.
    bool OpenPlugIn(std::string const& path);

    bool GetParameterInfo(std::string const& name, unsigned& index) const;

    // The engine value of a normalised wrapper value (records failures).
    bool ScaleParamValueToIProcessor(ParameterDescriptor const& descriptor, float normalised,
                                     Processor::ParamInfo const& info, float& out) const;
    // A packet {engine index, 0, engine value} (records failures).
    bool CreateParameterPacket(ParameterDescriptor const& descriptor, float normalised,
                               Processor::ParameterPacket& packet) const;
    // The same without any record, for the audio thread: allocates nothing, takes no lock.
    bool MakeParameterPacket(ParameterDescriptor const& descriptor, float normalised,
                             Processor::ParameterPacket& packet, PacketError& error) const noexcept;
    // MakeParameterPacket in two steps, for the audio thread to look the description up once
    // for all the points of a parameter: the description of the descriptor's engine index
    // (null, with the error, when there is none), then the engine value of each point (-1.0
    // with kNotMapped when the value has none).
    Processor::ParamInfo const* FindParamInfo(ParameterDescriptor const& descriptor, PacketError& error) const noexcept;
    static float EngineValue(ParameterDescriptor const& descriptor, Processor::ParamInfo const& info, float normalised,
                             PacketError& error) noexcept;

    bool IsInitialized() const { return mInitialized; }
    std::string const& GetName() const { return mName; }
    std::string const& GetPath() const { return mPath; }
    size_t GetParameterCount() const { return mParamInfos.size(); }

    // Folder that receives the engine's dump files (created when missing); by default the
    // resources folder, else the program-data product folder.
    void SetDumpFolder(std::string const& folder) { mDumpFolder = folder; }
    std::string GetDumpFolder() const;

private:
    enum class ScaleError : uint8_t
    {
        kNone,
        kIndexBeyondValues,
        kValueBeyondCount
    };
    static bool Scale(ParameterDescriptor const& descriptor, float normalised, Processor::ParamInfo const& info,
                      float& out, ScaleError& error, uint32_t& index, uint32_t& engineValue) noexcept;
    // Terminates (when initialised), deletes the factory, then the processor, then closes
    // the library.
    void Release(bool log);

    SharedObject mLibrary;
    void* mLibraryHandle = nullptr;
    Processor::IProcessor* mProcessor = nullptr;
    Processor::IProcessorFactory* mFactory = nullptr;
    std::string mPath;
    std::string mName;
    std::vector<Processor::ParamInfo> mParamInfos;
    std::map<std::string, unsigned> mParamIndexByName;
    bool mInitialized = false;
    Processor::ProcessorInfo mInfo{};
    std::string mDumpFolder;
};
}  // namespace WrapperLib
}  // namespace Velmara
