// Hands arbitrary bytes to the plug-in as the state a host restores from a saved project:
// the processor's setState, then the controller's setComponentState and setState, on one
// processor and one controller made once with the example content. A state that is
// refused changes nothing of the processor's state.
//
// With TAVRIN_FUZZ_STATE_SEEDS=<folder> set, the processor's and the controller's own
// states are written there first (the seed corpus comes from them).
#include "FuzzSupport.h"
#include "VST3/BaseController.h"
#include "VST3/BaseProcessor.h"

#include <public.sdk/source/common/memorystream.h>

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

using namespace Velmara::WrapperLib;
namespace fs = std::filesystem;

namespace
{
struct Plugin
{
    BaseProcessor* processor = nullptr;
    BaseController* controller = nullptr;
};

Plugin gPlugin;

template <class Part>
std::string StateOf(Part* part)
{
    auto stream = Steinberg::owned(new Steinberg::MemoryStream);
    if (part->getState(stream) != Steinberg::kResultOk)
        return std::string();
    return std::string(stream->getData(), static_cast<std::size_t>(stream->getSize()));
}

void WriteSeeds(const char* folder)
{
    fs::create_directories(folder);
    std::ofstream(fs::path(folder) / "processor-state", std::ios::binary) << StateOf(gPlugin.processor);
    std::ofstream(fs::path(folder) / "controller-state", std::ios::binary) << StateOf(gPlugin.controller);
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    tavrin::fuzz::QuietStdout();
    // The controller makes folders beside its resources: a private copy of the example.
    const fs::path root = fs::temp_directory_path() / ("tavrin-state-fuzz-" + std::to_string(getpid()));
    const fs::path resources = root / "Resources";
    fs::create_directories(resources);
    const fs::path example = TAVRIN_SOURCE_DIR "/examples/tavrin";
    for (const char* name : {"Tavrin.xml", "Tavrin_gui.xml", "plugin.prefmidi.xml", "FactoryPresets.xml"})
        fs::copy_file(example / name, resources / name, fs::copy_options::overwrite_existing);

    BaseProcessor::Files files;
    files.mParamXML = (resources / "Tavrin.xml").string();
    files.mGUIXML = (resources / "Tavrin_gui.xml").string();
    files.mEngineFolders = {(root / "no-engines").string()};
    gPlugin.processor = new BaseProcessor(files);
    gPlugin.processor->initialize(nullptr);  // no engine library here: the parameters are enough
    gPlugin.controller = new BaseController(files.mParamXML, files.mGUIXML);
    if (gPlugin.controller->initialize(nullptr) != Steinberg::kResultOk)
        std::abort();
    if (const char* seeds = std::getenv("TAVRIN_FUZZ_STATE_SEEDS"))
        WriteSeeds(seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The host's stream over the bytes, not owning them (streams are reference counted).
    auto stream = [&] {
        return Steinberg::owned(new Steinberg::MemoryStream(const_cast<uint8_t*>(data),
                                                            static_cast<Steinberg::TSize>(size)));
    };

    const std::string before = StateOf(gPlugin.processor);
    if (gPlugin.processor->setState(stream()) != Steinberg::kResultOk && StateOf(gPlugin.processor) != before)
        std::abort();
    gPlugin.controller->setComponentState(stream());
    gPlugin.controller->setState(stream());
    return 0;
}
