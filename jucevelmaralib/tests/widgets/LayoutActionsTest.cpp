// Layout actions built by the real builder from layout fragments: connections that carry real
// clicks to slots of components and listeners, the "*" and "subname" fan-out, every refusal
// with its text, tab groups, linked views and animations over real widgets, and the
// listeners' end after the tree.

#include "DeclarativeUI/Animation.h"
#include "DeclarativeUI/ElementRegistry.h"
#include "DeclarativeUI/ViewLinked.h"
#include "Preset/IPresetManager.h"
#include "WidgetHarness.h"
#include "widgets/Button.h"
#include "widgets/ClickAndDragSelector.h"
#include "widgets/TabbedGroup.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace Velmara::JuceVelmaraLib;
using namespace Velmara::JuceVelmaraLib::DeclarativeUI;
using namespace tavrin::test;
using Velmara::XmlNode;

namespace
{
using Strings = std::vector<std::string>;

// Every position and size in the layouts below goes through this. The result has no space at
// either end, so callers add their own before further attributes.
std::string At(int x, int y, int w, int h)
{
    return "x='" + std::to_string(x) + "' y='" + std::to_string(y) + "' w='" + std::to_string(w) + "' h='" +
           std::to_string(h) + "'";
}

// The size is fixed at 24 by 24, which is why the tests click these buttons at (12, 12), their
// middle.
std::string ToggleButton(std::string const& title, int x, int y)
{
    return "<button title='" + title + "' " + At(x, y, 24, 24) + " img-path='" + fixture::kButtonPrefix + "'/>";
}

// Further attributes go in through the last argument, most often hide='1' for a component that a
// connection is expected to open.
std::string Box(std::string const& title, int x, int y, std::string const& extra = "")
{
    return "<smartcomponent title='" + title + "' " + At(x, y, 30, 30) + " " + extra + "/>";
}

std::string Actions(std::string const& actions) { return "<actions>" + actions + "</actions>"; }

// A component that counts the calls of its colour slot.
struct ColourProbe : SmartComponent
{
    using SmartComponent::SmartComponent;
    // The slot of the base component ends in this virtual method, so counting here shows how often
    // a connection reached the component without looking at any drawing.
    void UpdateOnColorChanged() override { ++calls; }
    int calls = 0;
};

// An action listener with the same slot.
struct ListenerProbe : ISmartComponentListener, Slots
{
    // A listener has no such slot of its own, so it registers one under the name the components
    // use; a connection finds its slot by that name. The void() signature has to match a signal
    // without arguments. The lambda holds this, so the object must stay where it was made.
    explicit ListenerProbe(std::string const& title) : ISmartComponentListener(title)
    {
        RegisterSlot<void()>(SmartComponent::sSlot_UpdateOnColorChanged, FunctionType::kVoid, [this] { ++calls; });
    }
    // Required by the listener interface but left empty, so that only calls arriving through the
    // slot are counted.
    void onSmartComponentClicked(SmartComponent*, juce::MouseEvent const&) override {}
    int calls = 0;
};

// The filled registry plus "colour_probe" (component) and "listener_probe" (action).
ElementRegistry const& ProbeRegistry()
{
    // Built once on first use and then shared by all rows. The normal elements are filled in
    // first, so real buttons, knobs and groups can stand beside the probes in one layout.
    static ElementRegistry const registry = [] {
        ElementRegistry filled;
        FillElementRegistry(filled);
        filled.AddComponent("colour_probe", [](XmlNode const&, std::string const& title, SShared const&,
                                               IPresetManager*, UIBuilder&) {
            // The explicit conversion gives the lambda the base pointer as its return type;
            // otherwise it would return a pointer to the probe type.
            return std::unique_ptr<SmartComponent>(std::make_unique<ColourProbe>(title));
        });
        filled.AddActionKind("listener_probe", [](XmlNode const&, std::string const& title, UIBuilder&) {
            return std::unique_ptr<ISmartComponentListener>(std::make_unique<ListenerProbe>(title));
        });
        return filled;
    }();
    return registry;
}

// Adds nothing to the interface. A view_linked element refuses to build without a preset manager,
// so the tests only need one to hand over.
struct Presets : IPresetManager
{
};

// Eight hex digits with alpha first, the form that both the bg-color attribute and
// Colour::fromString read. Index 2 and anything above it give the third colour.
std::string PageColour(int i) { return i == 0 ? "ffc03030" : i == 1 ? "ff30a030" : "ff3050c0"; }

// Tab buttons T0.. in a row, their pages P0.. below (each of its own colour).
std::string Tabs(int count)
{
    std::string layout;
    for (int i = 0; i < count; ++i)
    {
        // Buttons start at x 10, 50 and 90, while the pages all share one rectangle. A pixel of
        // the page area therefore tells which page is showing.
        layout += ToggleButton("T" + std::to_string(i), 10 + 40 * i, 5);
        layout += "<smartcomponent title='P" + std::to_string(i) + "' " + At(10, 40, 200, 60) + " bg-color='" +
                  PageColour(i) + "'/>";
    }
    return layout;
}

// Pairs button Ti with page Pi, so entry i of a group built from these matches the numbering in
// States.
std::string TabController(int i)
{
    return "<controller control='T" + std::to_string(i) + "' component='P" + std::to_string(i) + "'/>";
}

// "T0+ P0+" for a button on and a page open, "-" otherwise, entry by entry.
std::string States(LayoutFragment& layout, int count)
{
    // With two entries and the second one active the result is "T0- P0- T1+ P1+". Button and page
    // are read separately, so a page that opens without its button shows up as a difference.
    std::string text;
    for (int i = 0; i < count; ++i)
    {
        const std::string n = std::to_string(i);
        text += (i ? " T" : "T") + n + (layout.Get<Button>("T" + n).GetToggleState() ? "+" : "-");
        text += " P" + n + (layout.Get<SmartComponent>("P" + n).isVisible() ? "+" : "-");
    }
    return text;
}
}  // namespace

// --- connections ------------------------------------------------------------------------------

TEST(LayoutActions, ClicksTravelAlongConnections)
{
    FakeParameterModel model;
    LayoutFragment::Options options;
    // The root must be tall enough for the row of buttons and boxes at y 110 to 144, below the
    // pages, or the clicks would not reach them.
    options.width = 260;
    options.height = 160;
    // The first connection names all four of its texts through string constants.
    options.sections = "<constants><string name='ZSRC' value='Show'/><string name='ZSIG' value='ToggleStateChanged'/>"
                       "<string name='ZSLOT' value='OpenOrClose'/><string name='ZDEST' value='Panel'/></constants>" +
                       Actions("<connect title='direct' src='ZSRC' signal='ZSIG' slot='ZSLOT' dest='ZDEST'/>"
                               "<tabbed_group title='G'>" + TabController(0) + TabController(1) + "</tabbed_group>"
                               "<connect title='toGroup' src='Next' signal='ToggleStateChanged' slot='SetActive' "
                               "dest='G'/>"
                               "<connect title='fromGroup' src='G' signal='SwitchVisible' slot='OpenOrClose' "
                               "dest='Flag'/>");
    WidgetLog log;
    LayoutFragment layout(Tabs(2) + ToggleButton("Show", 10, 120) + ToggleButton("Next", 50, 120) +
                              Box("Panel", 120, 110, "hide='1' bg-color='ff808080'") +
                              Box("Flag", 200, 110, "hide='1' bg-color='ff404040'"),
                          model, options);
    // The log is created before the layout, so a failed build can print the messages that explain
    // it.
    ASSERT_TRUE(layout.Built()) << layout.BuildError(log);
    SmartComponent& panel = layout.Get<SmartComponent>("Panel");
    SmartComponent& flag = layout.Get<SmartComponent>("Flag");
    Button& show = layout.Get<Button>("Show");
    Button& next = layout.Get<Button>("Next");
    ASSERT_FALSE(panel.isVisible());
    EXPECT_EQ(layout.Builder().GetComponentListener("direct"), nullptr);  // kept under its title, empty

    ScreenWindow window(layout.Root());
    // Component to component: the toggle opens and closes the panel.
    window.Click(show, {12, 12});
    EXPECT_TRUE(panel.isVisible());
    window.Click(show, {12, 12});
    EXPECT_FALSE(panel.isVisible());

    // Component to listener, and on from the listener's own signal to a component: "Next" on
    // selects entry 1 of the group, whose "SwitchVisible" 1 opens the flag; off goes back.
    window.Click(next, {12, 12});
    // The toggle's new state, 1, is taken by SetActive as an entry index, and the index that the
    // group then sends is taken by OpenOrClose as open or closed. Two entries are enough for both
    // meanings to line up.
    EXPECT_EQ(States(layout, 2), "T0- P0- T1+ P1+");
    EXPECT_TRUE(flag.isVisible());
    window.Click(next, {12, 12});
    // Switching off sends 0 along the same path: entry 0 becomes active and the flag closes.
    EXPECT_EQ(States(layout, 2), "T0+ P0+ T1- P1-");
    EXPECT_FALSE(flag.isVisible());
}

// With subname 1, dest matches every title that contains it, here destA, destB and destL. Listener
// destGroup matches too but has no such slot, and is passed over. Without subname, or with 0, dest
// must be a full title.
TEST(LayoutActions, FanOutReachesEachMatchingComponentAndListenerOnce)
{
    struct Row
    {
        const char* dest;
        const char* subname;  // "" for none
        // Expected number of calls for each probe. An empty map marks the row whose build has to
        // fail.
        std::map<std::string, int> calls;
    };
    const Row rows[] = {
        {"*", "", {{"destA", 1}, {"destB", 1}, {"other", 1}, {"destL", 1}, {"otherL", 1}}},
        {"dest", "1", {{"destA", 1}, {"destB", 1}, {"other", 0}, {"destL", 1}, {"otherL", 0}}},
        {"dest", "0", {}},  // a single target that does not exist: see the refusals
        {"destB", "", {{"destA", 0}, {"destB", 1}, {"other", 0}, {"destL", 0}, {"otherL", 0}}},
        {"otherL", "", {{"destA", 0}, {"destB", 0}, {"other", 0}, {"destL", 0}, {"otherL", 1}}},
    };
    for (Row const& row : rows)
    {
        SCOPED_TRACE(std::string(row.dest) + " subname " + row.subname);
        FakeParameterModel model;
        LayoutFragment::Options options;
        // The probe elements exist only in this registry; with the standard one their tags would
        // be unknown.
        options.registry = &ProbeRegistry();
        // Real widgets and a listener without the slot ("destGroup") stand among the probes.
        options.sections =
            Actions("<listener_probe title='destL'/><listener_probe title='otherL'/>"
                    "<tabbed_group title='destGroup'><controller control='destButton'/></tabbed_group>"
                    "<connect title='c' src='Src' signal='MouseDownVoid' slot='UpdateOnColorChanged' dest='" +
                    std::string(row.dest) + "'" + (*row.subname ? std::string(" subname='") + row.subname + "'" : "") +
                    "/>");
        WidgetLog log;
        LayoutFragment layout(Box("Src", 0, 0) + "<colour_probe title='destA' " + At(40, 0, 20, 20) +
                                  "/><colour_probe title='destB' " + At(70, 0, 20, 20) + "/><colour_probe title='other' " +
                                  At(100, 0, 20, 20) + "/>" + ToggleButton("destButton", 130, 0) +
                                  "<knob title='destKnob' param='1' image-nb='8' " + At(160, 0, 30, 30) + "/>",
                              model, options);
        if (row.calls.empty())
        {
            EXPECT_FALSE(layout.Built());
            EXPECT_NE(layout.BuildError(log).find("Component dest (dest) not found on component or listener"),
                      std::string::npos);
            // A refused build has no connection to try out, so the row ends here.
            continue;
        }
        ASSERT_TRUE(layout.Built()) << layout.BuildError(log);
        ScreenWindow window(layout.Root());
        // One press emits the signal once, so a count of 2 would mean that a target had been
        // connected twice.
        window.Click(layout.Get<SmartComponent>("Src"), {10, 10});
        std::map<std::string, int> calls;
        // The probes that should stay at 0 are read as well, so a call that reaches the wrong
        // component fails the row.
        for (const char* title : {"destA", "destB", "other"})
            calls[title] = layout.Get<ColourProbe>(title).calls;
        for (const char* title : {"destL", "otherL"})
            calls[title] = dynamic_cast<ListenerProbe&>(*layout.Builder().GetComponentListener(title)).calls;
        EXPECT_EQ(calls, row.calls);
    }
}

// Every refusal of the actions: the build stops with the text.
TEST(LayoutActions, RefusedActionsFailTheBuildWithTheirText)
{
    struct Row
    {
        // Short label for the trace. Several rows differ by a single attribute, and the label says
        // which rule is being broken.
        const char* name;
        std::string actions;
        const char* error;
        // Set only where the number of entries has to match the number of parameter items: three
        // entries over the two items of "Tab" are refused in this mode.
        bool strict = false;
        // Switched off only for the linked view row, which must fail for want of a preset manager.
        bool presets = true;
    };
    const std::string group = "<tabbed_group title='G'>";
    // All rows share one layout with BtnA, BtnB, Page and Knob, so a refusal comes from the
    // actions alone. A "*" fails as soon as one component lacks the slot, here Knob. An empty
    // default element leaves the index at -1, which is refused, whereas a group with no default
    // element starts on its first entry.
    const Row rows[] = {
        {"* to a slot one component lacks",
         "<connect title='c' src='BtnA' signal='ToggleStateChanged' slot='ChangeToggleState' dest='*'/>",
         "Cannot connect signal ToggleStateChanged from component  (BtnA) to slot ChangeToggleState for component "
         "(Knob)"},
        {"signatures differ",
         "<connect title='c' src='BtnA' signal='MouseDown' slot='OpenOrClose' dest='Page'/>",
         "Cannot connect signal MouseDown from component  (BtnA) to slot OpenOrClose for component (Page)"},
        {"two connects of one title",
         "<connect title='c' src='BtnA' signal='MouseDownVoid' slot='OpenComponentVoid' dest='Page'/>"
         "<connect title='c' src='BtnB' signal='MouseDownVoid' slot='OpenComponentVoid' dest='Page'/>",
         "ComponentListener c already found."},
        {"an action titled like a component",
         "<connect title='Page' src='BtnA' signal='MouseDownVoid' slot='OpenComponentVoid' dest='BtnB'/>",
         "Name already used for component Page."},
        {"unknown src", "<connect title='c' src='Nope' signal='MouseDownVoid' slot='OpenComponentVoid' dest='Page'/>",
         "Connector src (Nope) not found on component or listener"},
        {"unknown dest", "<connect title='c' src='BtnA' signal='MouseDownVoid' slot='OpenComponentVoid' dest='Nope'/>",
         "Component dest (Nope) not found on component or listener"},
        {"no slot", "<connect title='c' src='BtnA' signal='MouseDownVoid' dest='Page'/>",
         "Attribute (slot) required not defined"},
        {"an action without title", "<connect src='BtnA' signal='MouseDownVoid' slot='OpenComponentVoid' dest='Page'/>",
         "Attribute (title) required not defined"},
        {"plain group controller without control", group + "<controller component='Page'/></tabbed_group>",
         "Attribute (control) required not defined"},
        {"a slider as control", group + "<controller control='Knob' component='Page'/></tabbed_group>",
         "Controller (Knob) on group G should be a toggle button"},
        {"a page that does not exist", group + "<controller control='BtnA' component='Ghost'/></tabbed_group>",
         "Widget (Ghost) not found on node G"},
        {"plain group of two without a default page",
         group + "<default/><controller control='BtnA'/><controller control='BtnB'/></tabbed_group>",
         "Idx -1 not valid for tabbed button group G"},
        {"a bound group of three entries over two items, strictly",
         group + "<default param='Tab'/><controller control='BtnA'/><controller control='BtnB'/>"
                 "<controller component='Page'/></tabbed_group>",
         "There is no as many parameter id as buttons in the radio button comp: 3 param: 2", true},
        {"animation on a missing component",
         "<animation title='Anim' component='Ghost' type='show' time-ms='60' nb-step='2'/>",
         "Widget (Ghost) not found on node Anim"},
        {"animation without component", "<animation title='Anim' type='show' time-ms='60' nb-step='2'/>",
         "Attribute (component) required not defined"},
        {"linked view without preset manager",
         "<view_linked title='L'><multiple_params param='Tab'/></view_linked>",
         "Element view_linked (title = L) needs a preset manager; none was given", false, false},
    };
    for (Row const& row : rows)
    {
        SCOPED_TRACE(row.name);
        FakeParameterModel model;
        // The parameter is found by the name "Tab" in both the knob and the actions, and its two
        // items are what the strict row counts against.
        model.Param(7).Discrete({"one", "two"}).name = "Tab";
        Presets presets;
        LayoutFragment::Options options;
        options.sections = Actions(row.actions);
        options.strictNames = row.strict;
        // Null stands for a plug-in that supplies no preset manager.
        options.presetManager = row.presets ? &presets : nullptr;
        WidgetLog log;
        LayoutFragment layout(ToggleButton("BtnA", 0, 0) + ToggleButton("BtnB", 30, 0) + Box("Page", 60, 0) +
                                  "<knob title='Knob' param='Tab' image-nb='8' " + At(100, 0, 30, 30) + "/>",
                              model, options);
        EXPECT_FALSE(layout.Built());
        // The whole error is printed on a mismatch, since the search alone would not show which
        // other refusal came first.
        EXPECT_NE(layout.BuildError(log).find(row.error), std::string::npos) << layout.BuildError(log);
    }
}

// An unknown element differs from a refused one: it does not stop the build. Later actions are
// still made and the widgets can be used, but the result is no longer a success.
TEST(LayoutActions, UnknownActionIsSkippedAndLowersTheResult)
{
    FakeParameterModel model;
    LayoutFragment::Options options;
    options.sections = Actions("<frobnicate title='f'/>"
                               "<connect title='c' src='A' signal='ToggleStateChanged' slot='OpenOrClose' dest='B'/>");
    WidgetLog log;
    LayoutFragment layout(ToggleButton("A", 0, 0) + Box("B", 40, 0, "hide='1'"), model, options);
    EXPECT_FALSE(layout.Built());
    EXPECT_TRUE(log.Contains("[XML] Actions - Node not existing frobnicate")) << log.Text();
    EXPECT_TRUE(log.Contains("[XML] Parse file OK.")) << log.Text();  // the build went on to its end
    // The action after it was made: the toggle opens B.
    layout.Get<Button>("A").SetToggleState(true);
    EXPECT_TRUE(layout.Get<SmartComponent>("B").isVisible());
    // Its title is taken all the same.
    EXPECT_EQ(layout.Builder().GetComponentListeners().count("f"), 1u);
}

// --- tab groups -------------------------------------------------------------------------------

TEST(LayoutActions, TabGroupBuiltFromTheLayoutSwitchesOnAClick)
{
    FakeParameterModel model;
    LayoutFragment::Options options;
    options.sections =
        Actions("<tabbed_group title='G'><default idx='0'/>" + TabController(0) + TabController(1) +
                TabController(2) + "</tabbed_group>");
    WidgetLog log;
    LayoutFragment layout(Tabs(3), model, options);
    ASSERT_TRUE(layout.Built()) << layout.BuildError(log);
    auto* group = dynamic_cast<TabbedGroup*>(layout.Builder().GetComponentListener("G"));
    ASSERT_NE(group, nullptr);
    // Without a param on its default element the group is a plain one, driven by its buttons and
    // not by a parameter.
    EXPECT_EQ(dynamic_cast<TabbedGroupControlled*>(group), nullptr);
    EXPECT_EQ(States(layout, 3), "T0+ P0+ T1- P1- T2- P2-");

    ScreenWindow window(layout.Root());
    // The middle of the page rectangle, which runs from (10, 40) to (210, 100), so the pixel is
    // well clear of the buttons above.
    const juce::Point<int> inPage(110, 70);
    // Taken before the click, because the pages share one place and the first colour is gone once
    // the second page opens.
    const juce::Image before = window.Capture();
    EXPECT_FALSE(window.Screenshot("layout-actions-tabs-before").empty());
    window.Click(layout.Get<Button>("T1"), {12, 12});
    EXPECT_EQ(States(layout, 3), "T0- P0- T1+ P1+ T2- P2-");
    const juce::Image after = window.Capture();
    EXPECT_FALSE(window.Screenshot("layout-actions-tabs-after").empty());
    EXPECT_EQ(before.getPixelAt(inPage.x, inPage.y).getARGB(), juce::Colour::fromString(PageColour(0)).getARGB());
    EXPECT_EQ(after.getPixelAt(inPage.x, inPage.y).getARGB(), juce::Colour::fromString(PageColour(1)).getARGB());
}

// The start page is given by component, by index, left out, or dictated by the parameter. In the
// array row IDX runs from 0 to 2 inside the one controller, so TIDX and PIDX become three pairs.
TEST(LayoutActions, TabGroupDefaultsControlsAndArrayInstances)
{
    struct Row
    {
        const char* name;
        std::string group;  // the children of "tabbed_group title='G'"
        // True when the default element names a parameter, which makes the group a
        // TabbedGroupControlled.
        bool bound;
        std::string states;
        bool strict = false;
    };
    const Row rows[] = {
        {"default page by component", "<default component='P2'/>" + TabController(0) + TabController(1) +
                                          TabController(2),
         false, "T0- P0- T1- P1- T2+ P2+"},
        {"default page by index", "<default idx='1'/>" + TabController(0) + TabController(1) + TabController(2),
         false, "T0- P0- T1+ P1+ T2- P2-"},
        {"no default: the first entry", TabController(0) + TabController(1) + TabController(2), false,
         "T0+ P0+ T1- P1- T2- P2-"},
        {"controllers from array instances", "<replace src='IDX' from='0' to='2'/><default idx='2'/>"
                                             "<controller control='TIDX' component='PIDX'/>",
         false, "T0- P0- T1- P1- T2+ P2+"},
        // A bound group shows the parameter's page (value 0.5 of three items: entry 1), whatever
        // its default says, and its controllers need no control; strictly its items must match.
        {"bound group without controls",
         "<default param='Tab' idx='0'/><controller component='P0'/><controller component='P1'/>"
         "<controller component='P2'/>",
         true, "T0- P0- T1- P1+ T2- P2-", true},
    };
    for (Row const& row : rows)
    {
        SCOPED_TRACE(row.name);
        FakeParameterModel model;
        // Three items put the values at 0, 0.5 and 1, so 0.5 is the second item, entry 1. The
        // plain groups in the other rows ignore this parameter.
        model.Param(7).Discrete({"one", "two", "three"}).name = "Tab";
        model.Param(7).value = 0.5f;
        LayoutFragment::Options options;
        options.strictNames = row.strict;
        // The constant has to be declared for the replace element to have a name to work on. Rows
        // without IDX in their text are not affected by it.
        options.sections = "<constants><string name='IDX' value='0'/></constants>" +
                           Actions("<tabbed_group title='G'>" + row.group + "</tabbed_group>");
        WidgetLog log;
        LayoutFragment layout(Tabs(3), model, options);
        ASSERT_TRUE(layout.Built()) << layout.BuildError(log);
        auto* group = dynamic_cast<TabbedGroup*>(layout.Builder().GetComponentListener("G"));
        ASSERT_NE(group, nullptr);
        EXPECT_EQ(group->GetEntries().size(), 3u);
        EXPECT_EQ(dynamic_cast<TabbedGroupControlled*>(group) != nullptr, row.bound);
        // In the bound row all buttons stay off, even for the open page, because its controllers
        // name no control for the group to set.
        EXPECT_EQ(States(layout, 3), row.states);
    }
}

// --- linked views and animations --------------------------------------------------------------

TEST(LayoutActions, LinkedViewKeepsTwoKnobsInStep)
{
    FakeParameterModel model;
    // Names matter here: knobs and linked view refer to the parameters as "Cut" and "Res" and not
    // by number.
    model.Param(1).name = "Cut";
    model.Param(1).value = 0.2f;
    model.Param(2).name = "Res";
    model.Param(2).value = 0.2f;
    Presets presets;
    LayoutFragment::Options options;
    options.presetManager = &presets;
    options.sections = Actions("<view_linked title='L'><multiple_params param='Cut'/><multiple_params param='Res'/>"
                               "</view_linked>");
    WidgetLog log;
    LayoutFragment layout("<knob title='K1' param='Cut' image-nb='8' " + At(0, 0, 40, 40) +
                              "/><knob title='K2' param='Res' image-nb='8' " + At(50, 0, 40, 40) + "/>",
                          model, options);
    ASSERT_TRUE(layout.Built()) << layout.BuildError(log);
    ASSERT_NE(dynamic_cast<ViewLinked*>(layout.Builder().GetComponentListener("L")), nullptr);
    // Building the layout may already have left entries in the list, and the checks below look at
    // its first and last one.
    model.ClearCalls();
    model.SetFromHost(1, 0.8f);
    // Only parameter 1 is changed by the host, so the new value of parameter 2 can come only from
    // the linked view.
    EXPECT_FLOAT_EQ(model.Param(2).value, 0.8f);
    // Stops the test on an empty list, since front and back are undefined on an empty vector.
    ASSERT_FALSE(model.Calls().empty());
    EXPECT_EQ(model.Calls().front(), "start 2");  // the follower moves as one edit
    EXPECT_EQ(model.Calls().back(), "stop 2");
}

TEST(LayoutActions, AnimationPlaysOnItsComponent)
{
    FakeParameterModel model;
    LayoutFragment::Options options;
    options.sections = Actions(std::string("<animation title='Anim' component='Target' type='show' time-ms='60' "
                                           "nb-step='6' img-path='") +
                               fixture::kFramePrefix + "'/>");
    WidgetLog log;
    LayoutFragment layout(Box("Target", 10, 10, "bg-color='ff404040'"), model, options);
    ASSERT_TRUE(layout.Built()) << layout.BuildError(log);
    auto* animation = dynamic_cast<Animation*>(layout.Builder().GetComponentListener("Anim"));
    ASSERT_NE(animation, nullptr);
    SmartComponent& target = layout.Get<SmartComponent>("Target");
    EXPECT_EQ(animation->GetTarget(), &target);
    // The frames are loaded from the image prefix during the build, so their number is known
    // before anything plays.
    EXPECT_EQ(animation->GetFrames().size(), static_cast<std::size_t>(fixture::kFrameCount));
    // The box starts out visible, and a show animation plays when its component opens. Closing it
    // first makes the Open a real change.
    target.Close("");
    target.Open("");
    // Opening starts the sequence at once at step 0. The later steps need the message loop, which
    // does not run between these two lines.
    EXPECT_EQ(animation->GetStep(), 0);
    // -1 means that no sequence is playing. The steps come from the message thread, so the test
    // has to pump messages while it waits.
    EXPECT_TRUE(PumpUntil([&] { return animation->GetStep() == -1; }));
    EXPECT_TRUE(target.isVisible());
}

// --- lifetime ---------------------------------------------------------------------------------

// The tree goes first, then the builder with its listeners: none of them touches a freed
// component (run under the address sanitizer) and every parameter controller they held goes.
TEST(LayoutActions, ListenersOutliveTheTreeSafely)
{
    FakeParameterModel model;
    model.Param(7).Discrete({"one", "two"}).name = "Tab";
    model.Param(8).name = "Cut";
    Presets presets;
    LayoutFragment::Options options;
    options.presetManager = &presets;
    // Brings together the listeners that hold on to components or parameters: a plain group, a
    // bound one, a linked view, an animation and two connections. Connection 'c' uses a partial
    // title, so it holds both P0 and P1.
    options.sections = Actions(
        "<tabbed_group title='G'>" + TabController(0) + TabController(1) + "</tabbed_group>"
        "<tabbed_group title='H'><default param='Tab'/><controller component='P0'/><controller component='P1'/>"
        "</tabbed_group>"
        "<view_linked title='L'><multiple_params param='Tab'/><multiple_params param='Cut'/></view_linked>"
        "<animation title='Anim' component='P1' type='hide' time-ms='200' nb-step='4' img-path='" +
        std::string(fixture::kFramePrefix) + "'/>"
        "<connect title='c' src='G' signal='SwitchVisible' slot='OpenOrClose' dest='P' subname='1'/>"
        "<connect title='d' src='T1' signal='ToggleStateChanged' slot='SetActive' dest='H'/>");
    WidgetLog log;
    // Held by pointer so that the test chooses the moment of destruction instead of leaving it to
    // the end of the scope.
    auto layout = std::make_unique<LayoutFragment>(Tabs(2), model, options);
    ASSERT_TRUE(layout->Built()) << layout->BuildError(log);
    // Without this check the zero at the end would prove nothing, as no controller might have
    // existed at all.
    EXPECT_GT(model.LiveControllers(), 0);
    auto window = std::make_unique<ScreenWindow>(layout->Root());
    // Sends one change through the groups and connections first, so they are destroyed after use
    // and not only after being built.
    window->Click(layout->Get<Button>("T1"), {12, 12});
    auto* animation = dynamic_cast<Animation*>(layout->Builder().GetComponentListener("Anim"));
    ASSERT_NE(animation, nullptr);
    layout->Get<SmartComponent>("P1").Close("");  // the hide sequence is running when the tree goes
    // The window shows the layout's root, so it has to go before the tree it displays.
    window.reset();
    layout.reset();
    // Gives messages and timer calls still queued at destruction a chance to run, so that one
    // reaching a freed object would show here.
    PumpMessages(50);
    EXPECT_EQ(model.LiveControllers(), 0);
}

// Two toggles connected to follow each other form a loop: a click sets both and the loop is
// cut where it comes round, with an error line, instead of recursing without end.
TEST(LayoutActions, TogglesConnectedBothWaysStopAtTheLoop)
{
    FakeParameterModel model;
    LayoutFragment::Options options;
    options.sections =
        Actions("<connect title='ab' src='A' signal='ToggleStateChanged' slot='ChangeToggleState' dest='B'/>"
                "<connect title='ba' src='B' signal='ToggleStateChanged' slot='ChangeToggleState' dest='A'/>");
    LogCapture log(WidgetLogConf() + "internal error\n");  // where the connector reports
    LayoutFragment layout(ToggleButton("A", 10, 10) + ToggleButton("B", 50, 10), model, options);
    ASSERT_TRUE(layout.Built()) << layout.BuildError(log);
    Button& a = layout.Get<Button>("A");
    Button& b = layout.Get<Button>("B");
    ScreenWindow window(layout.Root());
    // Both directions are tried: the first click turns the pair on, the second turns it off.
    for (bool on : {true, false})
    {
        // Only A is clicked. Its signal sets B, and B's signal comes back to the slot of A that is
        // part of the same chain, where it is cut. Both buttons must still end in the same state.
        window.Click(a, {12, 12});
        EXPECT_EQ(a.GetToggleState(), on);
        EXPECT_EQ(b.GetToggleState(), on);
    }
    // The equal states alone would not show that the return call was stopped, so the report itself
    // is looked for.
    EXPECT_TRUE(log.Contains("slot ChangeToggleState reached again while it runs")) << log.Text();
}

// The about panel opens from the layout: a connection from a component's press to the
// panel's "OpenComponentVoid".
TEST(LayoutActions, APressOpensTheAboutPanelThroughAConnection)
{
    FakeParameterModel model;
    LayoutFragment::Options options;
    options.width = 300;
    options.height = 160;
    // Both ends carry no argument, so the signatures match. The label needs no toggle state for
    // this, as the press itself is the signal.
    options.sections = Actions("<connect title='OpenAbout' src='About' signal='MouseDownVoid' "
                               "slot='OpenComponentVoid' dest='AboutPanel'/>");
    WidgetLog log;
    LayoutFragment layout("<label title='About' " + At(10, 126, 60, 24) +
                              " text='About' text-color='ffe0e0e0' bg-color='ff3a4350'/>"
                              "<aboutpanel title='AboutPanel' " + At(0, 0, 200, 60) +
                              " bg-color='ff262c34' border='1' border-color='ff4a5462' hide='1'>"
                              "<label title='AboutPanel_Version' " + At(10, 8, 180, 20) +
                              " text-color='ffe0e0e0'/><label title='AboutPanel_Build' " + At(10, 32, 180, 20) +
                              " text-color='ffe0e0e0'/></aboutpanel>",
                          model, options);
    ASSERT_TRUE(layout.Built()) << layout.BuildError(log);
    SmartComponent& panel = layout.Get<SmartComponent>("AboutPanel");
    ASSERT_FALSE(panel.isVisible());
    ScreenWindow window(layout.Root());
    // The label begins at y 126 and the panel ends at y 60, so the panel does not cover the point
    // whether it is open or closed.
    window.Click(layout.Get<SmartComponent>("About"), {20, 12});
    EXPECT_TRUE(panel.isVisible());
    EXPECT_FALSE(window.Screenshot("layout-actions-about-open").empty());
}

// An "array" of the actions section: one connection per instance, its title and texts taken
// from the instance's aliases.
TEST(LayoutActions, ArrayInstancesMakeOneConnectionEach)
{
    FakeParameterModel model;
    LayoutFragment::Options options;
    // The constant is the alias that the array replaces; for instance 1 the connection reads title
    // c1, source T1 and destination P1.
    options.sections = "<constants><string name='IDX' value='0'/></constants>" +
                       Actions("<array><replace src='IDX' from='0' to='2'/><actions>"
                               "<connect title='cIDX' src='TIDX' signal='ToggleStateChanged' slot='OpenOrClose' "
                               "dest='PIDX'/></actions></array>");
    WidgetLog log;
    LayoutFragment layout(Tabs(3), model, options);
    ASSERT_TRUE(layout.Built()) << layout.BuildError(log);
    // A title kept as the literal cIDX would either collide on the second instance or be missing
    // here.
    for (const char* title : {"c0", "c1", "c2"})
        EXPECT_EQ(layout.Builder().GetComponentListeners().count(title), 1u) << title;
    // The pages are visible after the build, so they are closed first. Otherwise opening P1 would
    // change nothing that States could show.
    for (int i = 0; i < 3; ++i)
        layout.Get<SmartComponent>("P" + std::to_string(i)).Close("");
    // Setting the state in code emits the signal as a click would. There is no group in this
    // layout, so the other buttons and pages stay as they are.
    layout.Get<Button>("T1").SetToggleState(true);
    EXPECT_EQ(States(layout, 3), "T0- P0- T1+ P1+ T2- P2-");
}

// The selector is one more action of the section: a sweep over its buttons sets them, and a
// connection from the last one carries the change on.
TEST(LayoutActions, SweepOfASelectorTravelsOnAlongAConnection)
{
    FakeParameterModel model;
    LayoutFragment::Options options;
    options.sections = Actions(
        "<click_and_drag_selector title='Sel' parent-name='Row'><children component='S0'/><children component='S1'/>"
        "<children component='S2'/></click_and_drag_selector>"
        "<connect title='lampOn' src='S2' signal='ToggleStateChanged' slot='OpenOrClose' dest='Lamp'/>");
    // The buttons are placed inside Row because the selector names that component as the parent
    // over which it follows the sweep.
    std::string row = "<smartcomponent title='Row' " + At(0, 0, 140, 40) + ">";
    // The buttons stand at x 8, 48 and 88 with gaps between them. They switch on the press and not
    // on the release, so S0 is already set when the drag begins.
    for (int k = 0; k < 3; ++k)
        row += "<button title='S" + std::to_string(k) + "' " + At(8 + 40 * k, 8, 24, 24) + " img-path='" +
               fixture::kButtonPrefix + "' istrigonmousedown='1'/>";
    row += "</smartcomponent>";
    WidgetLog log;
    LayoutFragment layout(row + Box("Lamp", 160, 8, "hide='1' bg-color='ffe0c040'"), model, options);
    ASSERT_TRUE(layout.Built()) << layout.BuildError(log);
    ASSERT_NE(dynamic_cast<ClickAndDragSelector*>(layout.Builder().GetComponentListener("Sel")), nullptr);
    ScreenWindow window(layout.Root());
    // One press, two moves and one release make a single drag. Each point is given in the
    // coordinates of the button it falls on, so every step lands in the middle of the next button.
    window.Press(layout.Get<Button>("S0"), {12, 12});
    window.Move(layout.Get<Button>("S1"), {12, 12});
    window.Move(layout.Get<Button>("S2"), {12, 12});
    window.Release(layout.Get<Button>("S2"), {12, 12});
    for (const char* title : {"S0", "S1", "S2"})
        EXPECT_TRUE(layout.Get<Button>(title).GetToggleState()) << title;
    // S2 was reached by the drag and not by a press of its own, so the open lamp shows that the
    // selector's change emits the same signal as a click.
    EXPECT_TRUE(layout.Get<SmartComponent>("Lamp").isVisible());
}
