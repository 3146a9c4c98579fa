// Feeds arbitrary bytes to the layout builder as a layout file: every section, the plain
// component elements, includes (of the file itself), arrays, styles and constants. The build
// answers false for what it cannot use; nothing may crash, leak or escape.
#include "DeclarativeUI/SmartComponent.h"
#include "DeclarativeUI/UIBuilder.h"
#include "Resources.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <unistd.h>

using namespace Velmara;
using namespace Velmara::JuceVelmaraLib;
using namespace Velmara::JuceVelmaraLib::DeclarativeUI;

namespace
{
class FuzzBuilder : public UIBuilder
{
public:
    using UIBuilder::UIBuilder;
    IParameterController* CreateParameterController(unsigned, SmartComponent*, IViewControlled*) const override
    {
        return nullptr;
    }
};

// The folder of the layout file, which is also the resource folder that includes name.
const std::string& Folder()
{
    static const std::string folder = [] {
        // Never shut down: JUCE's own statics made later would be gone before a static
        // initialiser's shutdown at exit.
        juce::initialiseJuce_GUI();
        auto path = std::filesystem::temp_directory_path() / ("tavrin-layout-fuzz-" + std::to_string(getpid()));
        std::filesystem::create_directories(path);
        Resources::getInstance()->SetResourcesFolder(path.string());
        return path.string();
    }();
    return folder;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = Folder() + "/main_gui.xml";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    auto root = std::make_unique<SmartComponent>("RootWindow");
    {
        FuzzBuilder builder(nullptr, root.get());
        builder.SetWriteUiState(false);
        builder.BuildUI(path);
    }
    root.reset();
    return 0;
}
