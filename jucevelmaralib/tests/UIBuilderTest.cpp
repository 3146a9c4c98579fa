// The layout builder over small layout files: sections, constants, shared elements, the
// element registry, includes, arrays, failures and what a failed build leaves behind.

#include "DeclarativeUI/SmartComponent.h"
#include "DeclarativeUI/UIBuilder.h"
#include "Exception.h"
#include "FakeParameterController.h"
#include "LogCapture.h"
#include "Resources.h"
#include "TestLocale.h"
#include "TestSupport.h"
#include "XmlSnippet.h"
#include "VLookAndFeel.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace Velmara;
using namespace Velmara::JuceVelmaraLib;
using namespace Velmara::JuceVelmaraLib::DeclarativeUI;
using tavrin::test::LogCapture;
using tavrin::test::TempDir;
using tavrin::test::WriteFile;

namespace
{
using Events = std::vector<std::string>;

// Its address goes to each fake controller; the tests expect 0 again once the components holding
// the controllers are gone.
int gLiveControllers = 0;

class TestBuilder : public UIBuilder
{
public:
    using UIBuilder::UIBuilder;

    // The caller gets ownership of the raw pointer; the stub factory below puts it straight into a
    // unique_ptr.
    IParameterController* CreateParameterController(unsigned id, SmartComponent*, IViewControlled*) const override
    {
        return new tavrin::test::FakeParameterController(id, &gLiveControllers);
    }
    SmartComponent* BuildSpecificComponent(void const* element, std::string const& title) override
    {
        // The element comes in as void const* and is cast back to XmlNode. Null means that the
        // name is unknown here too, after which the builder reports a node that does not exist.
        const std::string name = static_cast<XmlNode const*>(element)->name();
        return name == "specific" ? new SmartComponent(title) : nullptr;
    }
    uint32_t ConvertParamStringToId(std::string const& component, std::string const& parameter,
                                    bool internal) const override
    {
        // Skin maps to 7, which the skin row of the layout table reads back as t7. Other names go
        // to the base class, which takes the text as a number.
        return parameter == "Skin" ? 7u : UIBuilder::ConvertParamStringToId(component, parameter, internal);
    }
};

// A component that records the builder's calls; "throw"="1" makes it fail once its children
// exist, "param" gives it a parameter controller from the build's generator.
class StubComponent : public SmartComponent
{
public:
    StubComponent(std::string const& title, Events& events, bool fail) : SmartComponent(title), mEvents(events), mFail(fail) {}

    void UpdateAfterChildrenLoading() override
    {
        // Recorded before the throw, so a failing stub has left its "children" event too.
        mEvents.push_back("children " + getName().toStdString());
        if (mFail)
            THROW_CEXCEPTION("Stub " + getName().toStdString() + " failed after its children");
    }
    void InitAfterAllGUILoaded() override { mEvents.push_back("init " + getName().toStdString()); }
    void InitAsynchronouslyAtTheEnd() override { mEvents.push_back("end " + getName().toStdString()); }

    // Owned by the component: if the build fails and drops the component, the controller goes with
    // it.
    std::unique_ptr<IParameterController> mController;

private:
    Events& mEvents;
    bool mFail;
};

class StubListener : public ISmartComponentListener
{
public:
    StubListener(std::string const& title, Events& events) : ISmartComponentListener(title), mTitle(title), mEvents(events) {}
    void onSmartComponentClicked(SmartComponent*, juce::MouseEvent const&) override {}
    void InitAfterAllGUILoaded() override { mEvents.push_back("init listener " + mTitle); }
    void onSmartComponentDeleted(SmartComponent* component) override
    {
        // Would reveal a call to the listener when its component dies; the test on listener
        // detachment expects none.
        mEvents.push_back(mTitle + " told " + component->getName().toStdString() + " deleted");
    }

private:
    std::string mTitle;
    Events& mEvents;
};

// Records its making and its destruction.
struct Tracked
{
    // events is kept by reference and used again in the destructor, so it must outlive the object.
    // In the fixture it is declared before the builder, which owns such objects.
    Tracked(Events& events, std::string name) : mEvents(events), mName(std::move(name))
    {
        mEvents.push_back("make " + mName);
    }
    ~Tracked() { mEvents.push_back("delete " + mName); }
    Events& mEvents;
    std::string mName;
};

std::string Replace(std::string text, std::string const& from, std::string const& to)
{
    // The search goes on behind the inserted text, so a replacement containing from is not
    // replaced again. from must not be empty, since an empty text is found at every position and
    // the loop would not end.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

std::string Box(std::string const& title, std::string const& children = "", std::string const& extra = "")
{
    // extra lands inside the opening tag, as further attributes; children lands between the tags.
    return "<smartcomponent title=\"" + title + "\" x=\"0\" y=\"0\" w=\"20\" h=\"20\" " + extra + ">" + children +
           "</smartcomponent>";
}

std::string Components(std::string const& children) { return "<components x=\"0\" y=\"0\">" + children + "</components>"; }

std::string Layout(std::string const& body) { return "<rootnode>" + body + "</rootnode>"; }

struct Builder : ::testing::Test
{
    // Members are destroyed from the bottom up: builder, root and registry go before the events
    // and the folder they use.
    TempDir dir;
    std::string previousResources;
    std::filesystem::path previousFolder;
    Events events;
    int tooltips = 0;
    ElementRegistry registry;
    std::unique_ptr<SmartComponent> root = std::make_unique<SmartComponent>("RootWindow");
    std::unique_ptr<TestBuilder> builder;

    void SetUp() override
    {
        // Resources folder and current folder belong to the whole process, so both are noted here
        // and put back in TearDown.
        previousResources = Resources::getInstance()->GetResourcesFolder();
        Resources::getInstance()->SetResourcesFolder(dir.str());
        previousFolder = std::filesystem::current_path();
        // "log.conf" is found through the resource folders, here relative to the current folder.
        std::filesystem::current_path(dir.path());
        // An empty file is enough: the builds write uistate.xml only when log.conf is found, as
        // the test without it shows.
        WriteFile(dir.path() / "log.conf", "");
        FillStubRegistry();
        // No preset manager is given, which the needs_presets row relies on; the stubs are
        // registered before the builder gets the registry.
        builder = std::make_unique<TestBuilder>(nullptr, root.get(), registry);
    }
    void TearDown() override
    {
        // The builder refers to the root component, so it goes first.
        builder.reset();
        root.reset();
        // The process must not stay in the temporary folder once the fixture is gone.
        std::filesystem::current_path(previousFolder);
        Resources::getInstance()->SetResourcesFolder(previousResources);
        // Drops look settings made by a layout, so the next test starts from a new instance.
        CSingleton<VLookAndFeel>::destroyInstance();
    }

    void FillStubRegistry()
    {
        FillElementRegistry(registry);
        // One factory serves two elements. It captures this, so the registry and its copies must
        // not be used after the fixture.
        auto stub = [this](XmlNode const& element, std::string const& title, SShared const& shared,
                           IPresetManager*, UIBuilder&) {
            // Only throw="1" makes a stub fail; without the attribute the pointer is null and is
            // not read.
            XmlAttribute const* fail = element.first_attribute("throw");
            auto made = std::make_unique<StubComponent>(title, events, fail && std::string(fail->value()) == "1");
            // mGenerator is the builder itself, so the id given in param reaches TestBuilder's
            // fake. The component already sits in a unique_ptr, so an exception from stoul for a
            // bad number does not leak it.
            if (XmlAttribute const* param = element.first_attribute("param"))
                made->mController.reset(
                    shared.mGenerator->CreateParameterController(std::stoul(param->value()), made.get(), nullptr));
            return std::unique_ptr<SmartComponent>(std::move(made));
        };
        // The last argument says whether child elements are built: they are ignored for stub and
        // built for stubtree.
        registry.AddComponent("stub", stub, false);
        registry.AddComponent("stubtree", stub, true);
        registry.AddComponent("needs_presets", [](XmlNode const&, std::string const& title, SShared const&,
                                                  IPresetManager* presets, UIBuilder&) {
            // Throws when presets is null, so the return below is not reached in these tests.
            RequirePresetManager(presets, "needs_presets", title);
            return std::make_unique<SmartComponent>(title);
        });
        registry.AddComponent("needs_value", [](XmlNode const& element, std::string const& title, SShared const&,
                                                IPresetManager*, UIBuilder&) {
            // Ends the factory when value is absent; no component exists yet at that point.
            check_required_attribute(element.first_attribute("value"), __FILE__, __LINE__, "value");
            return std::make_unique<SmartComponent>(title);
        });
        registry.AddComponent("null_factory", [](XmlNode const&, std::string const&, SShared const&, IPresetManager*,
                                                 UIBuilder&) { return std::unique_ptr<SmartComponent>(); });
        registry.AddSharedElement("param_tooltip", [this](XmlNode const&, UIBuilder& b) {
            // The number tells the first pair from the second: bubble1, manager1, then bubble2,
            // manager2. LayoutTable sets the counter back for each row.
            const std::string n = std::to_string(++tooltips);
            SharedObjects objects;
            objects.Adopt(std::make_unique<Tracked>(events, "bubble" + n));
            objects.Adopt(std::make_unique<Tracked>(events, "manager" + n));
            // Hands the whole pair over at once; a pair already in that slot is destroyed by the
            // exchange.
            b.ReplaceSharedObjects(UIBuilder::SharedSlot::kParamTooltipManager, std::move(objects));
        });
        registry.AddSharedElement("text_tooltip", [this](XmlNode const&, UIBuilder& b) {
            SharedObjects objects;
            objects.Adopt(std::make_unique<Tracked>(events, "text manager"));
            b.ReplaceSharedObjects(UIBuilder::SharedSlot::kTextTooltipManager, std::move(objects));
            // Called by the builder for components that have a tooltip attribute, not for all.
            b.SetTooltipRecorder([this](SmartComponent& c) { events.push_back("tooltip " + c.getName().toStdString()); });
        });
        registry.AddActionKind("stub_action", [this](XmlNode const&, std::string const& title, UIBuilder&) {
            return std::unique_ptr<ISmartComponentListener>(std::make_unique<StubListener>(title, events));
        });
    }

    // Written with a plain slash so that it equals the "{dir}/main_gui.xml" expected in the log
    // texts.
    std::string MainPath() const { return dir.str() + "/main_gui.xml"; }
    bool UiStateWritten() const { return std::filesystem::exists(dir.path() / "uistate.xml"); }
    SmartComponent* Get(std::string const& title) const { return builder->GetComponent(title); }
};

struct Row
{
    const char* name;
    std::string layout;                         // the main file; "{dir}" is the resource folder
    std::map<std::string, std::string> files;  // further files of the resource folder
    // What BuildUI has to return. It is separate from uistate: an unknown constants element or an
    // unknown action gives false, yet the components are built and uistate.xml is written.
    bool result;
    const char* log;  // a part of the log ("" for none); "{dir}" as above
    bool uistate;
    // Runs while the builder and root of the row still exist, and may destroy the builder itself.
    // Rows without further checks leave it empty.
    std::function<void(Builder&)> check = {};
};
}  // namespace

TEST_F(Builder, LayoutTable)
{
    // The constant K = 5 is defined in the included file and gives ik its x. The x, y, w and h on
    // its components node are what make the include a component of its own.
    const std::string part = "<rootnode><constants><double name=\"K\" value=\"5\"/></constants>"
                             "<components x=\"1\" y=\"2\" w=\"50\" h=\"50\">"
                             "<smartcomponent title=\"ik\" x=\"K\" y=\"0\" w=\"5\" h=\"5\"/></components></rootnode>";
    // No attributes on components: here the children are put directly into the including parent.
    const std::string bare = "<rootnode><components><smartcomponent title=\"ik\" x=\"0\" y=\"0\" w=\"5\" h=\"5\"/>"
                             "</components></rootnode>";
    auto include = [](std::string const& file) {
        return "<xmlfile_component title=\"inc\" filename=\"" + file + "\"/>";
    };
    // Each row is built by a new builder on an unused root, so no row depends on one before it.
    const Row rows[] = {
        {"no components", Layout(""), {}, false, "Node (components) required not defined ", false},
        {"look-and-feel section", Layout("<lookandfeel><user_togglebutton/></lookandfeel>" + Components("")), {},
         true, "", true,
         [](Builder&) {
             // user_togglebutton turns the standard toggle drawing off in a look that all rows
             // share, so the instance is destroyed here.
             EXPECT_FALSE(VLookAndFeel::getInstance()->IsStandardToggleDrawing());
             CSingleton<VLookAndFeel>::destroyInstance();
         }},
        {"bad look-and-feel section", Layout("<lookandfeel><foo/></lookandfeel>" + Components("")), {}, false,
         "[XML] Invalid Node in LookAndFeel: foo", false},
        {"number X against the macros",
         Layout("<constants><double name=\"X\" value=\"3\"/></constants>" + Components("")), {}, false,
         "Constants already existing in map (substring or extrastring) : X", false},
        {"string X", Layout("<constants><string name=\"X\" value=\"a\"/></constants>" + Components(Box("bX"))), {},
         true, "[XML] Parse file OK. (1 Components)", true,
         [](Builder& t) {
             // A string X is accepted, unlike the number X of the row before, and is replaced
             // inside other texts: the title bX becomes ba.
             EXPECT_EQ(t.builder->GetShared().mStringConstants.at("X"), "a");
             EXPECT_NE(t.Get("ba"), nullptr);  // the alias reached the title
         }},
        {"skin then SKIN",
         Layout("<constants><string name=\"__SKIN__\" value=\"blue\"/><string name=\"SKIN\" value=\"s\"/>"
                "</constants>" + Components("")),
         {}, true, "[XML] Set Current skin to blue", true,
         [](Builder& t) {
             // __SKIN__ sets the skin and is not kept as a constant, while SKIN, though part of
             // that name, is stored like an ordinary string.
             auto const& shared = t.builder->GetShared();
             EXPECT_EQ(shared.mSkin, "blue");
             EXPECT_EQ(shared.mStringConstants.count("__SKIN__"), 0u);
             EXPECT_EQ(shared.mStringConstants.at("SKIN"), "s");
         }},
        {"skin from a parameter", Layout("<constants><string name=\"__SKIN__\" param=\"Skin\"/></constants>" + Components("")),
         {}, true, "[XML] Set Current skin to t7", true,
         [](Builder&) { EXPECT_EQ(gLiveControllers, 0); }},
        {"third constants child int",
         Layout("<constants><double name=\"A\" value=\"1.5\"/><string name=\"B\" value=\"b\"/><int name=\"C\"/>"
                "<double name=\"D\" value=\"4\"/></constants>" + Components(Box("kept"))),
         {}, false, "[XML] Constants Node not existing int title = C", true,
         [](Builder& t) {
             // The unknown int element ends the reading of the constants: A and B stand, D after
             // it is not read. Only the result suffers; the components are still built.
             auto const& shared = t.builder->GetShared();
             EXPECT_EQ(shared.mDoubleConstants.at("A"), 1.5);
             EXPECT_EQ(shared.mStringConstants.at("B"), "b");
             EXPECT_EQ(shared.mDoubleConstants.count("D"), 0u);
             EXPECT_NE(t.Get("kept"), nullptr);
         }},
        {"two param tooltips",
         Layout("<sharedcomponents><param_tooltip/><param_tooltip/></sharedcomponents>" + Components("")), {}, true,
         "", true,
         [](Builder& t) {
             // The second pair is made in full before the first is destroyed, manager before
             // bubble, because a set is released in reverse of its adoption.
             EXPECT_EQ(t.events, (Events{"make bubble1", "make manager1", "make bubble2", "make manager2",
                                         "delete manager1", "delete bubble1"}));
             t.events.clear();
             t.builder.reset();
             // The last set belongs to the builder and goes with it.
             EXPECT_EQ(t.events, (Events{"delete manager2", "delete bubble2"}));
         }},
        {"unknown shared element", Layout("<sharedcomponents><foo/></sharedcomponents>" + Components("")), {}, false,
         "sharedcomponent - Node not existing foo", false},
        {"unknown component element", Layout(Components(Box("outer", "<foo title=\"f\"/>"))), {}, false,
         "[XML]     (1) Node not existing foo title = f", false,
         [](Builder& t) {
             // An error in a child takes the parent down as well: outer had been started but is
             // not left in the root.
             EXPECT_EQ(t.Get("outer"), nullptr);
             EXPECT_EQ(t.root->getNumChildComponents(), 0);
         }},
        {"specific element", Layout(Components("<specific title=\"sp\" x=\"1\" y=\"1\" w=\"5\" h=\"5\"/>")), {}, true,
         "", true, [](Builder& t) { EXPECT_NE(t.Get("sp"), nullptr); }},
        {"a stub's children are not built",
         Layout(Components("<stub title=\"s\" x=\"0\" y=\"0\" w=\"9\" h=\"9\">" + Box("inner") + "</stub>")), {}, true,
         "", true,
         [](Builder& t) {
             // Children of an element registered without them are passed over, and the build still
             // succeeds.
             EXPECT_NE(t.Get("s"), nullptr);
             EXPECT_EQ(t.Get("inner"), nullptr);
         }},
        {"duplicate siblings",
         Layout(Components(Box("a") + Box("a", "<stubtree title=\"a_kid\" x=\"0\" y=\"0\" w=\"9\" h=\"9\"/>"))),
         {}, false, "Component a already found.", false,
         [](Builder& t) {
             EXPECT_TRUE(t.events.empty());  // refused before its children exist
             EXPECT_EQ(t.Get("a_kid"), nullptr);
             // The first a was finished before the clash and stays.
             EXPECT_EQ(t.root->getNumChildComponents(), 1);
         }},
        {"duplicate cousins", Layout(Components(Box("p1", Box("c")) + Box("p2", Box("c")))), {}, false,
         "Component c already found.", false,
         [](Builder& t) {
             // Titles are unique over the whole tree, not only among siblings. The first c stays
             // in p1; the second one fails and takes its parent p2 with it.
             EXPECT_NE(t.Get("c"), nullptr);
             EXPECT_EQ(t.Get("c")->getParentComponent(), t.Get("p1"));
             EXPECT_EQ(t.Get("p2"), nullptr);
             EXPECT_EQ(t.root->getNumChildComponents(), 1);
         }},
        {"a stub failing after making a parameter controller",
         Layout(Components(Box("before") + "<stubtree title=\"t\" param=\"3\" throw=\"1\" x=\"0\" y=\"0\" w=\"30\" h=\"30\">" +
                           Box("tkid") + "</stubtree>")),
         {}, false, "Stub t failed after its children", false,
         [](Builder& t) {
             // The stub throws after its child tkid was built and recorded, so the failure has to
             // undo the component, its controller and the records of both.
             EXPECT_EQ(gLiveControllers, 0);
             EXPECT_EQ(t.builder->GetComponents().count("t"), 0u);
             EXPECT_EQ(t.builder->GetComponents().count("tkid"), 0u);  // its recorded child went with it
             EXPECT_NE(t.Get("before"), nullptr);                      // built before the failure: stays
             EXPECT_EQ(t.root->getNumChildComponents(), 1);
         }},
        {"missing title", Layout(Components("<smartcomponent x=\"0\" y=\"0\" w=\"5\" h=\"5\"/>")), {}, false,
         "Attribute (title) required not defined", false},
        {"element without a preset manager", Layout(Components("<needs_presets title=\"np\"/>")), {}, false,
         "Element needs_presets (title = np) needs a preset manager; none was given", false},
        {"factory missing a required attribute", Layout(Components(Box("before") + "<needs_value title=\"nv\"/>")), {},
         false, "Attribute (value) required not defined", false,
         [](Builder& t) {
             // The one child left is the box called before, finished ahead of the failure.
             EXPECT_EQ(t.Get("nv"), nullptr);
             EXPECT_EQ(t.root->getNumChildComponents(), 1);
         }},
        {"factory making nothing", Layout(Components("<null_factory title=\"n\"/>")), {}, false,
         "[XML] Element null_factory made no component, title = n", false},
        {"style", Layout("<sharedcomponents><predefined-style title=\"s\" w=\"30\" h=\"12\"/></sharedcomponents>" +
                         Components("<smartcomponent title=\"styled\" x=\"0\" y=\"0\" predefined-style=\"s\"/>")),
         {}, true, "", true,
         [](Builder& t) { EXPECT_EQ(t.Get("styled")->getBounds(), juce::Rectangle<int>(0, 0, 30, 12)); }},
        {"duplicate style",
         Layout("<sharedcomponents><predefined-style title=\"s\"/><predefined-style title=\"s\"/></sharedcomponents>" +
                Components("")),
         {}, false, "Style s already found on sharedcomponents", false},
        {"text tooltips record components with a tooltip",
         Layout("<sharedcomponents><text_tooltip/></sharedcomponents>" +
                Components(Box("tip", "", "tooltip=\"hello\"") + Box("plain"))),
         {}, true, "", true,
         [](Builder& t) { EXPECT_EQ(t.events, (Events{"make text manager", "tooltip tip"})); }},
        {"include with attributes", Layout(Components(include("part.xml"))), {{"part.xml", part}}, true, "", true,
         [](Builder& t) {
             ASSERT_NE(t.Get("inc"), nullptr);
             // Position and size come from the components node of part.xml.
             EXPECT_EQ(t.Get("inc")->getBounds(), juce::Rectangle<int>(1, 2, 50, 50));
             EXPECT_EQ(t.Get("ik")->getParentComponent(), t.Get("inc"));
             EXPECT_EQ(t.Get("ik")->getX(), 5);  // the included file's constant
         }},
        {"include without attributes", Layout(Components(include("part.xml"))), {{"part.xml", bare}}, true, "", true,
         [](Builder& t) {
             EXPECT_EQ(t.Get("inc"), nullptr);
             EXPECT_EQ(t.Get("ik")->getParentComponent(), t.root.get());
         }},
        {"include without components", Layout(Components(include("part.xml"))),
         {{"part.xml", "<rootnode/>"}}, false, "Node (components in file {dir}/part.xml) required not defined", false},
        {"missing include", Layout(Components(include("missing.xml"))), {}, false,
         "File not found {dir}/missing.xml", false},
        {"self include", Layout(Components(include("main_gui.xml"))), {}, false,
         "Recursive include of {dir}/main_gui.xml", false},
        {"include cycle", Layout(Components(include("a.xml"))),
         {{"a.xml", Layout("<components>" + include("b.xml") + "</components>")},
          {"b.xml", Layout("<components>" + include("a.xml") + "</components>")}},
         false, "Recursive include of {dir}/a.xml", false},
        {"include leaving the folder", Layout(Components(include("../x.xml"))), {}, false,
         "Include file name not allowed: ../x.xml", false},
        {"absolute include", Layout(Components(include("{dir}/part.xml"))), {{"part.xml", part}}, false,
         "Include file name not allowed: {dir}/part.xml", false},
        {"array alias 12 is a number",
         Layout("<constants><string name=\"N\" value=\"0\"/></constants>" +
                Components("<array><replace src=\"N\" from=\"12\" to=\"12\"/><components>"
                           "<smartcomponent title=\"boxN\" x=\"0\" y=\"0\" w=\"N\" h=\"N\"/></components></array>")),
         {}, true, "", true,
         [](Builder& t) {
             // The alias works as text and as number at once: N in the title gives box12, and N in
             // w and h gives 12.
             ASSERT_NE(t.Get("box12"), nullptr);
             EXPECT_EQ(t.Get("box12")->getWidth(), 12);
         }},
        {"array alias 12px is not",
         Layout("<constants><string name=\"N\" value=\"0\"/></constants>" +
                Components("<array><replace from=\"1\" to=\"1\"><item src=\"N\" dest=\"12px\"/></replace>"
                           "<components>" + Box("boxN") + "</components></array>")),
         {}, true, "", true,
         [](Builder& t) {
             EXPECT_NE(t.Get("box12px"), nullptr);
             // "12px" is no number, so it is replaced in texts but must not appear among the
             // number constants.
             EXPECT_EQ(t.builder->GetShared().mDoubleConstants.count("N"), 0u);
         }},
        {"bad XML", "<rootnode><components></rootnode>", {}, false, "[XML] Error on parse file {dir}/main_gui.xml : ",
         false},
        {"init order",
         Layout(Components("<stubtree title=\"b\" x=\"0\" y=\"0\" w=\"9\" h=\"9\">"
                           "<stubtree title=\"a\" x=\"0\" y=\"0\" w=\"9\" h=\"9\"/></stubtree>"
                           "<stubtree title=\"c\" x=\"0\" y=\"0\" w=\"9\" h=\"9\"/>") +
                "<actions><stub_action title=\"z\"/><stub_action title=\"y\"/></actions>"),
         {}, true, "", true,
         [](Builder& t) {
             // Children report before their parent, so a inside b comes first. The init calls
             // follow once the tree is built: components, then listeners in name order although z
             // was declared before y, then the end calls.
             EXPECT_EQ(t.events, (Events{"children a", "children b", "children c", "init a", "init b", "init c",
                                         "init listener y", "init listener z", "end a", "end b", "end c"}));
             EXPECT_NE(t.builder->GetComponentListener("y"), nullptr);
         }},
        {"unknown action only lowers the result", Layout(Components(Box("a")) + "<actions><foo title=\"f\"/></actions>"),
         {}, false, "[XML] Actions - Node not existing foo", true,
         [](Builder& t) {
             // The title f stays recorded with a null listener, which is why a second action
             // titled f is refused in the last row.
             EXPECT_EQ(t.builder->GetComponentListeners().count("f"), 1u);
             EXPECT_EQ(t.builder->GetComponentListener("f"), nullptr);
         }},
        {"action titled like a component",
         Layout(Components(Box("a")) + "<actions><stub_action title=\"a\"/></actions>"), {}, false,
         "Name already used for component a.", false},
        {"two actions of one title",
         Layout(Components("") + "<actions><foo title=\"f\"/><stub_action title=\"f\"/></actions>"), {}, false,
         "ComponentListener f already found.", false},
    };
    // Hosts may run under a locale whose decimal separator is a comma: numbers read the same.
    tavrin::test::ScopedCommaLocale comma;
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Events and the tooltip count go back to the start, since rows compare the full event
        // list and the numbered names.
        events.clear();
        tooltips = 0;
        // A file left by the row before would count as written by this one.
        std::filesystem::remove(dir.path() / "uistate.xml");
        // A builder builds one layout only, so each row needs its own.
        builder = std::make_unique<TestBuilder>(nullptr, root.get(), registry);
        for (auto const& file : row.files)
            WriteFile(dir.path() / file.first, Replace(file.second, "{dir}", dir.str()));
        WriteFile(MainPath(), Replace(row.layout, "{dir}", dir.str()));
        bool result = false;
        {
            // The capture ends with this block, before the row's check runs.
            LogCapture log("gui notice\ndescription error\ninit error\n");
            result = builder->BuildUI(MainPath());
            if (*row.log)
            {
                EXPECT_TRUE(log.Contains(Replace(row.log, "{dir}", dir.str()))) << log.Text();
            }
        }
        EXPECT_EQ(result, row.result);
        EXPECT_EQ(UiStateWritten(), row.uistate);
        if (row.check)
            row.check(*this);
        for (auto const& file : row.files)
            std::filesystem::remove(dir.path() / file.first);
        // The builder goes before the root it points to. After the old root is replaced, no
        // component is left to hold a controller, hence the count of 0.
        builder.reset();
        root = std::make_unique<SmartComponent>("RootWindow");
        EXPECT_EQ(gLiveControllers, 0);
    }
}

TEST_F(Builder, ConstructionSizesAnEmptyRoot)
{
    struct Case
    {
        int w, h;
        juce::Rectangle<int> after;
    };
    const Case cases[] = {{0, 0, {0, 0, 400, 200}}, {10, 0, {0, 0, 400, 200}}, {0, 10, {0, 0, 400, 200}},
                          {300, 100, {5, 5, 300, 100}}};
    for (const Case& c : cases)
    {
        SmartComponent top("top");
        top.setBounds(5, 5, c.w, c.h);
        TestBuilder sized(nullptr, &top, registry);
        // One zero side is enough to set the root to 400 x 200 at the origin, as with 10 x 0; 300
        // x 100 keeps its size and its position (5, 5).
        EXPECT_EQ(top.getBounds(), c.after) << c.w << "x" << c.h;
        EXPECT_EQ(sized.GetShared().mRootComponent, &top);
        // The builder is its own generator, which is how factories reach the overrides of a
        // derived builder.
        EXPECT_EQ(sized.GetShared().mGenerator, &sized);
        EXPECT_EQ(sized.GetShared().mDoubleConstants.at("PXE"), -1.);
    }
}

TEST_F(Builder, NameConversionReachesTheOverride)
{
    // The function held in the shared data calls the virtual method, so the derived builder
    // answers first.
    auto const& convert = builder->GetShared().mConvertParamStringToId;
    EXPECT_EQ(convert("c", "Skin", false), 7u);  // the derived builder's answer
    EXPECT_EQ(convert("c", "42", false), 42u);   // the base's: the text as a number
    try
    {
        convert("c", "Cutoff", false);
        // Reached only when no exception came, which would mean that a name was accepted as a
        // number.
        ADD_FAILURE() << "a name that is no number was converted";
    }
    catch (CException const& error)
    {
        EXPECT_EQ(tavrin::test::MessageOf(error), "Parameter Cutoff of component c is not a parameter number");
    }
}

TEST_F(Builder, SecondBuildIsRefusedAndTouchesNothing)
{
    WriteFile(MainPath(), Layout("<sharedcomponents><param_tooltip/></sharedcomponents>" + Components(Box("a"))));
    ASSERT_TRUE(builder->BuildUI(MainPath()));
    SmartComponent* a = Get("a");
    events.clear();
    // Starts after the first build, so only the second one's lines are captured.
    LogCapture log("gui notice\n");
    EXPECT_FALSE(builder->BuildUI(MainPath()));
    EXPECT_TRUE(log.Contains("[XML] Layout already built by this builder, second build of " + MainPath() + " refused"));
    EXPECT_TRUE(events.empty());  // the shared objects in use were not replaced
    EXPECT_EQ(Get("a"), a);
    EXPECT_EQ(root->getNumChildComponents(), 1);
}

TEST_F(Builder, MissingFileTouchesNothingAndMayBeRetried)
{
    LogCapture log("gui notice\n");
    EXPECT_FALSE(builder->BuildUI(dir.str() + "/absent.xml"));
    EXPECT_TRUE(log.Contains("[XML] File not existing " + dir.str() + "/absent.xml"));
    EXPECT_FALSE(UiStateWritten());
    EXPECT_EQ(root->getNumChildComponents(), 0);
    WriteFile(MainPath(), Layout(Components(Box("a"))));
    // The failed call did not use up the builder's one build, so the same builder succeeds once
    // the file exists.
    EXPECT_TRUE(builder->BuildUI(MainPath()));
}

TEST_F(Builder, WithoutLogConfNoUiStateIsWritten)
{
    // Takes away the file that SetUp wrote. The build itself still succeeds; only the state file
    // is left out.
    std::filesystem::remove(dir.path() / "log.conf");
    WriteFile(MainPath(), Layout(Components(Box("a"))));
    LogCapture log("gui notice\ninit error\n");
    EXPECT_TRUE(builder->BuildUI(MainPath()));
    EXPECT_TRUE(log.Contains("assert fail  => isOK"));
    EXPECT_TRUE(log.Contains("log.conf not found "));
    EXPECT_FALSE(UiStateWritten());
    EXPECT_FALSE(std::filesystem::exists("/uistate.xml") && log.Contains("/uistate.xml"));
}

TEST_F(Builder, UiStateHoldsTheTree)
{
    WriteFile(MainPath(), Layout(Components(Box("b", Box("b1")) + Box("a"))));
    ASSERT_TRUE(builder->BuildUI(MainPath()));
    const std::string state = tavrin::test::ReadFile(dir.path() / "uistate.xml");
    // The closing quote is part of the search, so b does not match b1.
    const auto at = [&](const char* name) { return state.find(std::string("name=\"") + name + "\""); };
    ASSERT_NE(at("RootWindow"), std::string::npos) << state;
    ASSERT_NE(at("b1"), std::string::npos) << state;
    EXPECT_LT(at("a"), at("b"));  // children in name order
    EXPECT_LT(at("b"), at("b1"));
}

TEST_F(Builder, IncludeWithoutResourcesFolderFails)
{
    // The main file is given with its full path and is still found; only the include needs the
    // folder. TearDown restores the setting.
    Resources::getInstance()->SetResourcesFolder("");
    WriteFile(dir.path() / "part.xml", Layout(Components(Box("ik"))));
    WriteFile(MainPath(), Layout(Components("<xmlfile_component title=\"inc\" filename=\"part.xml\"/>")));
    LogCapture log("gui notice\ndescription error\n");
    EXPECT_FALSE(builder->BuildUI(MainPath()));
    EXPECT_TRUE(log.Contains("Resources Folder not yet defined"));
    EXPECT_TRUE(log.Contains("Resources folder not defined, cannot include part.xml"));
    EXPECT_EQ(Get("ik"), nullptr);
}

TEST_F(Builder, ListenersOnComponentsAreDetachedWhenTheBuilderGoesFirst)
{
    // Actions are handled after the components, so a can be looked up here. The returned listener
    // belongs to the builder.
    registry.AddActionKind("watch", [this](XmlNode const&, std::string const& title, UIBuilder& b) {
        auto listener = std::make_unique<StubListener>(title, events);
        b.GetComponent("a")->AddListener(listener.get());
        return std::unique_ptr<ISmartComponentListener>(std::move(listener));
    });
    WriteFile(MainPath(), Layout(Components(Box("a")) + "<actions><watch title=\"w\"/></actions>"));
    // Made anew after the watch kind was added to the registry.
    builder = std::make_unique<TestBuilder>(nullptr, root.get(), registry);
    ASSERT_TRUE(builder->BuildUI(MainPath()));
    builder.reset();  // the listener goes, the component stays
    events.clear();
    root.reset();  // no call reaches the destroyed listener (address sanitizer)
    EXPECT_TRUE(events.empty());
}

TEST_F(Builder, OpenAboutBoxOpensOnlyAnAboutPanel)
{
    struct Case
    {
        const char* title;  // of the one component built
        bool opens;         // what the registry's opener answers for it
        bool logged;
    };
    const Case cases[] = {{"AboutPanel", true, false}, {"AboutPanel", false, true}, {"Other", true, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.title) + (c.opens ? " opens" : " does not open"));
        std::vector<SmartComponent*> asked;
        // A copy, so that the opener and its references to locals stay out of the fixture's
        // registry.
        ElementRegistry withPanel = registry;
        withPanel.SetAboutPanelOpener([&](SmartComponent& panel) {
            asked.push_back(&panel);
            return c.opens;
        });
        auto top = std::make_unique<SmartComponent>("RootWindow");
        {
            // The inner block destroys the builder before the root component top.
            TestBuilder panels(nullptr, top.get(), withPanel);
            WriteFile(MainPath(), Layout(Components(Box(c.title))));
            ASSERT_TRUE(panels.BuildUI(MainPath()));
            LogCapture log("gui notice\n");
            panels.OpenAboutBox();
            // The same line is logged when the panel is absent and when the opener answers false.
            EXPECT_EQ(log.Contains("No component called AboutPanel"), c.logged);
            // For the title Other the opener is not asked at all, although it would answer true.
            EXPECT_EQ(asked.size(), std::string(c.title) == "AboutPanel" ? 1u : 0u);
        }
    }
}
