// Building generated layouts of 500 and 2,000 components (arrays, includes, styles, images,
// parameter-bound stand-ins): BuildUI's time and the peak of heap bytes it holds at once; and
// layouts of growing numbers of tab groups and connections.
#include "FakeParameterController.h"
#include "DeclarativeUI/SmartComponent.h"
#include "DeclarativeUI/UIBuilder.h"
#include "ArithmeticExpression.h"
#include "Log.h"
#include "Resources.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <new>
#include <sstream>
#include <unistd.h>

using namespace Velmara;
using namespace Velmara::JuceVelmaraLib;
using namespace Velmara::JuceVelmaraLib::DeclarativeUI;
namespace fs = std::filesystem;

// Heap bytes in use and their peak, counted by the global allocation functions.
namespace
{
// Both counters use malloc_usable_size, not the requested size, so an allocation and its later
// release move gLiveBytes by the same amount.
std::atomic<long long> gLiveBytes{0};
std::atomic<long long> gPeakBytes{0};

// Adds the block to gLiveBytes and raises gPeakBytes if the new total exceeds it. A failed
// allocation throws before either counter changes.
void* Counted(std::size_t size)
{
    // operator new must return a non-null pointer even for size 0, while malloc(0) may return
    // null, which would be taken below as out of memory.
    void* p = std::malloc(size ? size : 1);
    if (!p)
        throw std::bad_alloc();
    // fetch_add returns the total before the addition, so the block's size is added once more:
    // 1000 bytes live plus a usable 24 gives 1024.
    const long long live = gLiveBytes.fetch_add(static_cast<long long>(malloc_usable_size(p))) +
                           static_cast<long long>(malloc_usable_size(p));
    // A failed exchange reloads peak with the current value, so the loop ends either when this
    // total is stored or when another thread has stored one at least as high.
    long long peak = gPeakBytes.load();
    while (live > peak && !gPeakBytes.compare_exchange_weak(peak, live))
    {
    }
    return p;
}

// Counterpart of Counted; deleting null is legal and leaves the counter alone.
void Uncounted(void* p)
{
    if (!p)
        return;
    // The usable size can only be asked for while the block is still allocated, so this comes
    // before free.
    gLiveBytes.fetch_sub(static_cast<long long>(malloc_usable_size(p)));
    std::free(p);
}
}  // namespace

// These replacements must stay a matching set: a block counted by new but released by another
// delete would leave gLiveBytes too high. The over-aligned forms are not replaced and so are not
// counted.
void* operator new(std::size_t size) { return Counted(size); }
void* operator new[](std::size_t size) { return Counted(size); }
void operator delete(void* p) noexcept { Uncounted(p); }
void operator delete[](void* p) noexcept { Uncounted(p); }
void operator delete(void* p, std::size_t) noexcept { Uncounted(p); }
void operator delete[](void* p, std::size_t) noexcept { Uncounted(p); }

namespace
{
// Hands out fake controllers, so parameter-bound elements can be built without a real parameter
// model.
class BenchBuilder : public UIBuilder
{
public:
    using UIBuilder::UIBuilder;
    // Gives up ownership of the new controller; ParamStandIn keeps what it gets from its generator
    // in a unique_ptr.
    IParameterController* CreateParameterController(unsigned id, SmartComponent*, IViewControlled*) const override
    {
        return new tavrin::test::FakeParameterController(id);
    }
};

// A component holding one parameter controller, as a parameter widget does.
class ParamStandIn : public SmartComponent
{
public:
    // The controller is requested while this object is still being constructed, so the generator
    // may keep the pointer but can only rely on the SmartComponent base being complete.
    ParamStandIn(std::string const& title, IParameterControllerGenerator const& generator, unsigned id)
        : SmartComponent(title), mController(generator.CreateParameterController(id, this, nullptr))
    {
    }

private:
    std::unique_ptr<IParameterController> mController;
};

// The registry is filled once, on the first call, and the same constant object then serves every
// builder.
ElementRegistry const& BenchRegistry()
{
    static ElementRegistry const registry = [] {
        ElementRegistry filled;
        FillElementRegistry(filled);
        // Constants are replaced in the attribute before atoi reads it: text that has become "37"
        // gives id 37, whereas a bare "ROWI" would give 0.
        filled.AddComponent("paramstandin", [](XmlNode const& element, std::string const& title, SShared const& shared,
                                               IPresetManager*, UIBuilder&) {
            return std::unique_ptr<SmartComponent>(std::make_unique<ParamStandIn>(
                title, *shared.mGenerator,
                static_cast<unsigned>(
                    std::atoi(ReplaceAll(element.first_attribute("param")->value(), shared.mStringConstants).c_str()))));
        });
        return filled;
    }();
    return registry;
}

// Ten components per include file; each row of the main layout is one array instance of
// six components and one include (16 in all), under one panel per 50 rows.
constexpr int kPerRow = 16;

// Writes a generated layout, its include file and its image to a temporary folder and removes them
// when destroyed, so it must outlive every build that reads them.
class LayoutFolder
{
public:
    // The process id and the component count in the folder name keep parallel runs and different
    // sizes apart.
    explicit LayoutFolder(int components)
        : mRoot(fs::temp_directory_path() / ("tavrin-uibuilder-bench-" + std::to_string(getpid()) + "-" +
                                             std::to_string(components)))
    {
        // Creates the root folder as well, since missing parents are made on the way.
        fs::create_directories(mRoot / "img");
        juce::Image image(juce::Image::ARGB, 24, 24, true);
        image.clear(image.getBounds(), juce::Colours::steelblue);
        juce::FileOutputStream out(juce::File(mRoot.string() + "/img/box.png"));
        juce::PNGImageFormat().writeImageToStream(image, out);
        out.flush();

        // The stream is a temporary that closes at the end of the statement, so the file is
        // complete before a build reads it.
        std::ofstream(mRoot / "row.xml")
            << "<rootnode><components x=\"PXE\" y=\"PYB\" w=\"200\" h=\"24\">"
            << [] {
                   // Ten cells of width 20 at x = 0, 20 up to 180 exactly fill the include's width
                   // of 200.
                   std::ostringstream c;
                   for (int i = 0; i < 10; ++i)
                       c << "<smartcomponent title=\"cROWI_" << i << "\" x=\"" << i * 20
                         << "\" y=\"0\" predefined-style=\"cell\"/>";
                   return c.str();
               }()
            << "</components></rootnode>";

        // Whole rows only: 500 components give 31 rows and 2000 give 125.
        const int rows = components / kPerRow;
        std::ostringstream main;
        main << "<rootnode><constants><string name=\"ROWI\" value=\"0\"/><double name=\"CELL\" value=\"20\"/>"
                "</constants><sharedcomponents>"
                "<predefined-style title=\"cell\" w=\"CELL\" h=\"CELL\" bg-color=\"ff336699\"/>"
                "<predefined-style title=\"image\" bg-image=\"img/box.png\"/>"
                "</sharedcomponents><components x=\"0\" y=\"0\" w=\"2000\" h=\"100000\">";
        // The last panel may be partly filled: 125 rows make three panels, starting at rows 0, 50
        // and 100.
        for (int panel = 0; panel * 50 < rows; ++panel)
        {
            const int first = panel * 50;
            // The range in the replace element includes its end, hence the minus one: for 125 rows
            // the third panel runs from 100 to 124.
            const int last = std::min(rows, first + 50) - 1;
            // Subtracting first restarts y in each panel, so row 50 sits at 0 inside panel 1.
            // Fifty rows of 25 take 1250, which fits the panel height of 1300.
            main << "<smartcomponent title=\"panel" << panel << "\" x=\"0\" y=\"" << panel * 1300
                 << "\" w=\"1000\" h=\"1300\">"
                 << "<array><replace src=\"ROWI\" from=\"" << first << "\" to=\"" << last << "\"/><components>"
                 << "<label title=\"labelROWI\" x=\"0\" y=\"(ROWI-" << first << ")*25\" w=\"60\" h=\"24\" "
                    "text=\"Row ROWI\"/>"
                 << "<smartcomponent title=\"imgROWI\" x=\"PXE\" y=\"PYB\" predefined-style=\"image\"/>"
                 << "<paramstandin title=\"paramROWI\" param=\"ROWI\" x=\"PXE\" y=\"PYB\" predefined-style=\"cell\"/>"
                 << "<smartcomponent title=\"cellROWI\" x=\"PXE\" y=\"PYB\" predefined-style=\"cell\" border=\"1\"/>"
                 << "<smartcomponent title=\"boxROWI\" offset-x=\"4\"/>"
                 << "<xmlfile_component title=\"incROWI\" filename=\"row.xml\"/>"
                 << "</components></array></smartcomponent>";
        }
        main << "</components></rootnode>";
        std::ofstream(mRoot / "main_gui.xml") << main.str();
        // Adds one component per panel, rounding up: 31 rows give 31 * 16 + 1 = 497, and 125 rows
        // give 125 * 16 + 3 = 2003.
        mComponents = rows * kPerRow + (rows + 49) / 50;
    }
    ~LayoutFolder()
    {
        // The overload taking an error code does not throw on a file system error, which would be
        // fatal in a destructor.
        std::error_code error;
        fs::remove_all(mRoot, error);
    }
    std::string Root() const { return mRoot.string(); }
    int Components() const { return mComponents; }

private:
    fs::path mRoot;
    int mComponents = 0;
};

// Times the build together with the builder's own destruction, and keeps the highest heap growth
// seen in any iteration.
void BM_BuildUI(benchmark::State& state)
{
    LayoutFolder folder(static_cast<int>(state.range(0)));
    // The current folder belongs to the whole process, so it is saved here for the benchmarks that
    // run afterwards.
    const fs::path previous = fs::current_path();
    fs::current_path(folder.Root());  // images are found relative to the current folder
    Resources::getInstance()->SetResourcesFolder(folder.Root());
    long long peak = 0;
    std::size_t built = 0;
    for (auto _ : state)
    {
        auto root = std::make_unique<SmartComponent>("RootWindow");
        root->setBounds(0, 0, 2000, 100000);
        // Read after the root exists, so the root's own memory is left out of the measured growth.
        const long long before = gLiveBytes.load();
        // Resetting the peak to the live total makes the later difference belong to this build
        // alone, not to an earlier, larger one.
        gPeakBytes.store(before);
        {
            // The builder holds a raw pointer to the root, so this scope ends before root.reset().
            BenchBuilder builder(nullptr, root.get(), BenchRegistry());
            builder.SetWriteUiState(false);
            if (!builder.BuildUI(folder.Root() + "/main_gui.xml"))
                state.SkipWithError("build failed");
            built = builder.GetComponents().size();
            peak = std::max(peak, gPeakBytes.load() - before);
        }
        // Destroying the built tree is kept out of the measured time.
        state.PauseTiming();
        root.reset();
        state.ResumeTiming();
    }
    // Leaves the folder before LayoutFolder's destructor removes it.
    fs::current_path(previous);
    state.counters["components"] = static_cast<double>(built);
    state.counters["peak_bytes"] = static_cast<double>(peak);
    // Guards the division when nothing was built.
    state.counters["peak_bytes_per_component"] = built ? static_cast<double>(peak) / static_cast<double>(built) : 0;
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(built));
}
BENCHMARK(BM_BuildUI)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);

// Actions: per unit, 20 tab groups of three buttons and pages and 200 connections (toggle to
// component), plus one "*" connection reaching every component; units 1, 2 and 4 show how the
// build grows with them.
std::string ActionsLayout(int units)
{
    // One unit makes 20 * 3 * 2 + 200 * 2 = 520 components; both counts scale linearly, so four
    // units make 2080.
    const int groups = 20 * units;
    const int connects = 200 * units;
    // Components and actions go into different sections of the document but come from the same
    // loops, so each gets its own stream.
    std::ostringstream components;
    std::ostringstream actions;
    for (int g = 0; g < groups; ++g)
    {
        actions << "<tabbed_group title=\"g" << g << "\">";
        for (int i = 0; i < 3; ++i)
        {
            components << "<button title=\"t" << g << "_" << i << "\" x=\"" << i * 30 << "\" y=\"" << g * 30
                       << "\" w=\"24\" h=\"24\"/><smartcomponent title=\"p" << g << "_" << i
                       << "\" x=\"100\" y=\"" << g * 30 << "\" w=\"24\" h=\"24\"/>";
            // The names here must equal the titles just written for the button and the page, since
            // that is how an action refers to its components.
            actions << "<controller control=\"t" << g << "_" << i << "\" component=\"p" << g << "_" << i << "\"/>";
        }
        actions << "</tabbed_group>";
    }
    for (int c = 0; c < connects; ++c)
    {
        components << "<button title=\"s" << c << "\" x=\"200\" y=\"" << c * 30
                   << "\" w=\"24\" h=\"24\"/><smartcomponent title=\"d" << c << "\" x=\"230\" y=\"" << c * 30
                   << "\" w=\"24\" h=\"24\"/>";
        actions << "<connect title=\"c" << c << "\" src=\"s" << c
                << "\" signal=\"ToggleStateChanged\" slot=\"OpenOrClose\" dest=\"d" << c << "\"/>";
    }
    // Uses s0 as its source, which exists because at least one unit is always requested below.
    actions << "<connect title=\"all\" src=\"s0\" signal=\"MouseDownVoid\" slot=\"UpdateOnColorChanged\" "
               "dest=\"*\"/>";
    // The height of 30000 holds the tallest case: 800 connections at a spacing of 30 end at 23994.
    return "<rootnode><components x=\"0\" y=\"0\" w=\"400\" h=\"30000\">" + components.str() +
           "</components><actions>" + actions.str() + "</actions></rootnode>";
}

// Times BuildUI on the actions layout, with the teardown of builder and root left out.
void BM_BuildActions(benchmark::State& state)
{
    const int units = static_cast<int>(state.range(0));
    const fs::path folder = fs::temp_directory_path() / ("tavrin-uibuilder-actions-" + std::to_string(getpid()) +
                                                         "-" + std::to_string(units));
    fs::create_directories(folder);
    const std::string path = (folder / "actions_gui.xml").string();
    std::ofstream(path) << ActionsLayout(units);
    std::size_t listeners = 0;
    for (auto _ : state)
    {
        auto root = std::make_unique<SmartComponent>("RootWindow");
        root->setBounds(0, 0, 400, 30000);
        {
            BenchBuilder builder(nullptr, root.get(), BenchRegistry());
            builder.SetWriteUiState(false);
            if (!builder.BuildUI(path))
                state.SkipWithError("build failed");
            // Must be read while the builder is alive; it is the item count for the rate reported
            // below.
            listeners = builder.GetComponentListeners().size();
            // Pausing inside the scope also excludes the builder's destructor, which BM_BuildUI
            // does time.
            state.PauseTiming();
        }
        root.reset();
        state.ResumeTiming();
    }
    std::error_code error;
    fs::remove_all(folder, error);
    state.counters["actions"] = static_cast<double>(listeners);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(listeners));
}
BENCHMARK(BM_BuildActions)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);

// The same number of bare components made and recorded by hand: what the components cost
// without the builder, its documents and its maps.
void BM_BareComponents(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    long long peak = 0;
    for (auto _ : state)
    {
        auto root = std::make_unique<SmartComponent>("RootWindow");
        root->setBounds(0, 0, 2000, 100000);
        // Same accounting as in BM_BuildUI, so the two bytes-per-component figures can be
        // compared.
        const long long before = gLiveBytes.load();
        gPeakBytes.store(before);
        for (int i = 0; i < count; ++i)
        {
            auto child = std::make_unique<SmartComponent>("c" + std::to_string(i));
            child->setBounds(i % 50, i / 50, 20, 20);
            root->addAndMakeVisible(child.get());
            // On true the root is taken to own the child, so the unique_ptr lets go. On false the
            // child is deleted at the end of this turn, and its destructor takes it out of the
            // parent.
            if (root->AddChildInMap(child.get()))
                child.release();
        }
        // Taken before the root is released, although the peak itself would survive that.
        peak = std::max(peak, gPeakBytes.load() - before);
        state.PauseTiming();
        root.reset();
        state.ResumeTiming();
    }
    state.counters["peak_bytes_per_component"] = static_cast<double>(peak) / count;
}
BENCHMARK(BM_BareComponents)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);
}  // namespace
