// The on-screen keyboard from layout fragments over the generated key folders: the keys a
// folder gives, every build failure, velocities of real presses, slides between keys, keys
// that follow their parameter, fitting, and its picture with keys down.

#include "GuiTestSupport.h"
#include "WidgetHarness.h"
#include "widgets/Keyboard.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using namespace Velmara::JuceVelmaraLib;
using namespace Velmara::JuceVelmaraLib::DeclarativeUI;
using namespace tavrin::test;

namespace
{
using Strings = std::vector<std::string>;
// The other keys count up from here by their distance from the lowest note, so the twelve keys of
// the piano folder take parameters 100 to 111.
constexpr unsigned kFirstId = 100;  // parameter of the lowest key

// A keyboard "K" at (10, 20) of a 300 x 140 root.
std::string Element(std::string const& attributes, int w = 280, int h = 100)
{
    // The position is fixed and only the size varies. The default height equals that of the piano
    // images, so an unfitted key fills the keyboard from top to bottom and a y inside a key reads
    // as a percentage of its height.
    return "<keyboard title='K' x='10' y='20' w='" + std::to_string(w) + "' h='" + std::to_string(h) + "' " +
           attributes + "/>";
}

// The range asked for has to agree with the images in the folder: 12 notes from 48 means 48 to 59.
// Another first note or count makes the build fail, which the failure rows use on purpose.
std::string Piano(std::string const& folder = "piano", int first = 48, int count = 12)
{
    // The path carries no trailing slash here, unlike the one given to a Keyboard made directly in
    // code.
    return "param='" + std::to_string(kFirstId) + "' img-path='" + fixture::kKeyboardFolder + folder +
           "' midi-first='" + std::to_string(first) + "' nb-keys='" + std::to_string(count) + "'";
}

// A keyboard built through the real builder, with its log.
struct Board
{
    // The root is larger than the default keyboard, which leaves room above it for a drag that
    // goes off the keys.
    explicit Board(std::string const& element, int width = 300, int height = 140)
    {
        // This has to come before the layout is built: keys take their first state from their
        // parameter, and the fake model's 0.5 would start them pressed. Sixteen ids are more than
        // the twelve that the largest of these keyboards uses.
        for (unsigned id = kFirstId; id < kFirstId + 16; ++id)
            model.Param(id).value = 0.f;  // every key released
        layout = std::make_unique<LayoutFragment>(element, model, LayoutFragment::Options{width, height, ""});
    }
    Keyboard& K() const { return layout->Get<Keyboard>("K"); }
    // A missing note throws instead of returning null, so a test fails with the note's number in
    // the message rather than crashing on a null key.
    KeyboardKey& Key(unsigned note) const
    {
        KeyboardKey* key = K().GetKey(note);
        if (key == nullptr)
            throw std::runtime_error("no key " + std::to_string(note));
        return *key;
    }

    // Members are destroyed in reverse order, so the layout goes first, while the model its keys
    // are bound to and the log still exist. The log comes first so that it also captures what the
    // build reports.
    WidgetLog log;
    FakeParameterModel model;
    std::unique_ptr<LayoutFragment> layout;
};

// A velocity travels as a fraction of 127 in the text form of the model's call list, with six
// decimals: 63 becomes "0.496063" and 0 becomes "0.000000".
std::string Value(int velocity)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", static_cast<double>(static_cast<float>(velocity) / 127.f));
    return text;
}

// The gesture SetClicked sends to parameter `id`.
Strings Gesture(unsigned id, int velocity)
{
    // For parameter 107 and velocity 63 the three entries are "start 107", "notify 107 0.496063
    // respond" and "stop 107". Comparing whole lists also catches a missing stop or an extra
    // notify.
    const std::string n = std::to_string(id);
    return {"start " + n, "notify " + n + " " + Value(velocity) + " respond", "stop " + n};
}

// Flattens several gestures into one list in the order given, so a test can check the order
// between keys as well as the content of each gesture.
Strings Join(std::vector<Strings> const& parts)
{
    Strings all;
    for (Strings const& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Holds only for keyboards whose lowest note is 48, where note 55 gives 107. Tests on folders that
// start at 60 work out their ids themselves.
unsigned Id(unsigned note) { return kFirstId + note - 48; }

// A point of the released key `note` of the piano folder that no key in front covers (a key's
// lower neighbour lies over its left 10 pixels).
juce::Point<int> Visible(int y) { return {17, y}; }
}  // namespace

TEST(Keyboard, BuildsTheKeysOfItsRangeFromTheFolder)
{
    // notes 48..60 in the folder (60 out of range), an info_old.png and a subfolder beside them.
    Board board(Element(Piano("stray")));
    ASSERT_TRUE(board.layout->Built()) << board.layout->BuildError(board.log);
    Keyboard& k = board.K();
    // Note 60 lies one past the range 48 to 59, so its image is left out of the map and no child
    // is made for it.
    ASSERT_EQ(k.GetKeyMap().size(), 12u);
    EXPECT_EQ(k.GetKey(60), nullptr);
    EXPECT_EQ(k.GetChild("K_60"), nullptr);
    EXPECT_EQ(k.GetXOffset(), 18);  // the lowest key: released at 20, pressed at 18
    for (unsigned note = 48; note <= 59; ++note)
    {
        SCOPED_TRACE(note);
        KeyboardKey& key = board.Key(note);
        EXPECT_EQ(key.GetNameString(), "K_" + std::to_string(note));
        EXPECT_EQ(k.GetChild("K_" + std::to_string(note)), &key);
        EXPECT_EQ(key.GetParamIdFromIdx(0), Id(note));
        EXPECT_TRUE(key.isVisible());
        const int i = static_cast<int>(note) - 48;
        // Released images start at 20 + 14 * i, and the offset of 18 is taken off, which leaves 2
        // + 14 * i. Note 50 therefore stands at x 30. The 2 is the room the pressed image of the
        // lowest key needs on its left.
        EXPECT_EQ(key.getBounds(), juce::Rectangle<int>(2 + 14 * i, 0, 24, 100));
        // Where keys overlap the lower note lies in front.
        if (note > 48)
        {
            // A higher child index is nearer the front in JUCE, so each key must have a smaller
            // index than the note below it.
            EXPECT_LT(k.getIndexOfChildComponent(&key), k.getIndexOfChildComponent(&board.Key(note - 1)));
        }
    }
    EXPECT_EQ(k.GetListenerName(), "K_Listener");
    // The keyboard has to be registered on its keys, since it is the one that keeps the current
    // note and handles slides from key to key.
    EXPECT_TRUE(board.Key(48).GetListeners().count(&k));
}

// The keyboard takes one starting id whichever way the element names its parameters, and counts
// the keys up from it. A list of ids 30 to 32 gives the lowest key 30.
TEST(Keyboard, LowestParameterAndEmptyKeyboard)
{
    struct Row
    {
        std::string element;
        std::string sections;
        size_t keys;
        unsigned firstId;
    };
    const std::string folder = std::string(" img-path='") + fixture::kKeyboardFolder + "piano'";
    const Row rows[] = {
        {"param='7'" + folder + " midi-first='48' nb-keys='12'", "", 12, 7},
        // The first id of the list, not the last.
        {"multi-param='PARAM_IDX' param-idx-min='30' param-idx-max='32'" + folder + " midi-first='48' nb-keys='12'",
         "<constants><string name='PARAM_IDX' value='0'/></constants>", 12, 30},
        // No note in range and no key asked for: a keyboard without keys.
        {"param='7'" + folder + " midi-first='100' nb-keys='0'", "", 0, 0},
    };
    for (Row const& row : rows)
    {
        SCOPED_TRACE(row.element);
        WidgetLog log;
        FakeParameterModel model;
        LayoutFragment layout(Element(row.element), model, LayoutFragment::Options{300, 140, row.sections});
        ASSERT_TRUE(layout.Built()) << layout.BuildError(log);
        Keyboard& k = layout.Get<Keyboard>("K");
        EXPECT_EQ(k.GetKeyMap().size(), row.keys);
        EXPECT_EQ(k.getNumChildComponents(), static_cast<int>(row.keys));
        // The keyboard without keys has no note 48 to look up, so its row checks only that the map
        // and the child list are empty.
        if (row.keys > 0)
        {
            EXPECT_EQ(k.GetKey(48)->GetParamIdFromIdx(0), row.firstId);
            // The parameters hold 0.5: the keys start pressed, at their pressed place.
            EXPECT_TRUE(k.GetKey(48)->GetToggleState());
            EXPECT_EQ(k.GetKey(48)->getBounds(), juce::Rectangle<int>(0, 0, 26, 100));
        }
    }
}

// Each row breaks one thing and looks for the message that names it. Starting at 47 with 13 keys
// also disagrees with the twelve images, yet the message expected is the one about the first note.
// With ids from 4294967290, twelve keys would need 4294967301, beyond the largest 32-bit value
// 4294967295.
TEST(Keyboard, EveryBrokenElementOrFolderFailsTheBuildWithItsText)
{
    struct Row
    {
        std::string attributes;
        std::string text;  // in the build error
        // Zero in either of these fields means that no parameter is altered for the row.
        unsigned invalidId = 0;   // a parameter the plug-in does not define
        unsigned discreteId = 0;  // a discrete parameter
    };
    const std::string kbd = fixture::kKeyboardFolder;
    // This message ends with the full path of the offending file, so the expected text is put
    // together from the fixture root at run time.
    const std::string badname = (WidgetFixtureRoot() / "bitmap/keyboard/badname/notes.txt").string();
    const Row rows[] = {
        {Piano("piano", 48, 13), "Nb keys in xml (13) is different of nb resources files (12)"},
        {Piano("piano", 47, 13), "Midi Note found in xml (47) is not in the file (48)"},
        {Piano("badname", 48, 1),
         "Keyboard bitmap name not well formed : key_up_MIDI_bounds_POSXSTART_POSXEND " + badname},
        {Piano("badnote", 48, 1), "Keyboard bitmap name has no MIDI note number : "},
        {Piano("badx", 60, 1), "Keyboard bitmap name has no x position number : "},
        {Piano("none", 48, 12), "Keyboard image folder not found : no " + kbd + "none/info.txt"},
        {"param='1' img-path='../resources/" + kbd + "piano' midi-first='48' nb-keys='12'",
         "Keyboard image folder refused (absolute or with ..) : ../resources/"},
        {"param='1' midi-first='48' nb-keys='12'", "Attribute (img-path) required not defined"},
        {"param='1' img-path='" + kbd + "piano' nb-keys='12'", "Attribute (midi-first) required not defined"},
        {"param='1' img-path='" + kbd + "piano' midi-first='48'", "Attribute (nb-keys) required not defined"},
        {"img-path='" + kbd + "piano' midi-first='48' nb-keys='12'", "No parameter attribute for node K"},
        {Piano("nowidth", 60, 2) + " fit='1'", "Keyboard K : the key images span no width (-76, -76)"},
        {"param='4294967290' img-path='" + kbd + "piano' midi-first='48' nb-keys='12'",
         "Keyboard K : parameter ids from 4294967290 for 12 keys pass the last parameter id"},
        {Piano(), "Keyboard key K_59 : parameter id 111 is not defined", Id(59)},
        {Piano(), "Do not use a discrete parameter for Keyboard keys - it makes the top part of the keys inactive "
                  "due to a velocity < 0.5",
         0, Id(50)},
    };
    for (Row const& row : rows)
    {
        SCOPED_TRACE(row.attributes);
        WidgetLog log;
        FakeParameterModel model;
        // Both changes must be in the model before the layout exists, because the keys check their
        // parameters while they are being built.
        if (row.invalidId != 0)
            model.Param(row.invalidId).valid = false;
        if (row.discreteId != 0)
            model.Param(row.discreteId).Discrete({"off", "on"});
        LayoutFragment layout(Element(row.attributes), model, LayoutFragment::Options{300, 140, ""});
        EXPECT_FALSE(layout.Built());
        // The text is searched for rather than compared whole, so whatever else the build error
        // holds does not matter to the row.
        EXPECT_NE(layout.BuildError(log).find(row.text), std::string::npos) << layout.BuildError(log);
    }
}

// The expected velocities agree with 127 * y / 100 with the fraction dropped: y 50 gives 63.5, so
// 63, and y 99 gives 125.73, so 125. The top edge gives 1 and not 0, because 0 is what a release
// sends.
TEST(Keyboard, PressSendsTheVelocityOfItsHeightAndReleaseZero)
{
    struct Row
    {
        int y;
        int velocity;
    };
    const Row rows[] = {{0, 1}, {50, 63}, {99, 125}};
    Board board(Element(Piano()));
    ASSERT_TRUE(board.layout->Built()) << board.layout->BuildError(board.log);
    ScreenWindow window(board.layout->Root());
    KeyboardKey& key = board.Key(55);
    for (Row const& row : rows)
    {
        SCOPED_TRACE(row.y);
        // Pressed and released at one point of the keyboard (the key moves under it).
        const juce::Point<int> point = key.getPosition() + Visible(row.y);
        // Cleared before the press and again before the release, so each comparison sees one
        // gesture. Press and release are two complete gestures, each with its own start and stop.
        board.model.ClearCalls();
        window.Press(board.K(), point);
        EXPECT_EQ(board.model.Calls(), Gesture(Id(55), row.velocity));
        EXPECT_EQ(board.K().GetCurrentKey(), 55);
        // Pressed: at its pressed position and size.
        EXPECT_EQ(key.getBounds(), juce::Rectangle<int>(2 + 14 * 7 - 2, 0, 26, 100));
        board.model.ClearCalls();
        window.Release(board.K(), point);
        EXPECT_EQ(board.model.Calls(), Gesture(Id(55), 0));
        EXPECT_EQ(board.K().GetCurrentKey(), -1);
        EXPECT_EQ(key.getBounds(), juce::Rectangle<int>(2 + 14 * 7, 0, 24, 100));
    }
    // Only the text up to "velocity:" is looked for, so the number that follows it is not checked
    // here.
    EXPECT_TRUE(board.log.Contains("Keyboard key clicked, param:p" + std::to_string(Id(55)) + " velocity:"));
}

// Both target points are worked out while the keys are released, since a pressed key shifts left
// by 2. Key 53 stands at x 72, so its point is x 89, beyond the right edge 82 of the pressed 52
// and in front of 54.
TEST(Keyboard, SlidingMovesTheNoteAndKeepsItOffTheKeys)
{
    Board board(Element(Piano()));
    ASSERT_TRUE(board.layout->Built()) << board.layout->BuildError(board.log);
    ScreenWindow window(board.layout->Root());
    Keyboard& k = board.K();
    KeyboardKey& from = board.Key(52);
    KeyboardKey& to = board.Key(53);

    // 52 pressed, slide onto 53 lower down, release: four gestures.
    const juce::Point<int> onTo = to.getPosition() + Visible(99);
    board.model.ClearCalls();
    window.Press(k, from.getPosition() + Visible(50));
    window.Move(k, onTo);
    EXPECT_EQ(k.GetCurrentKey(), 53);
    EXPECT_TRUE(to.GetToggleState());
    EXPECT_FALSE(from.GetToggleState());
    window.Release(k, onTo);
    // The old key gets its 0 before the new key gets its velocity, so at no moment are both notes
    // held by the mouse.
    EXPECT_EQ(board.model.Calls(),
              Join({Gesture(Id(52), 63), Gesture(Id(52), 0), Gesture(Id(53), 125), Gesture(Id(53), 0)}));
    EXPECT_TRUE(board.log.Contains("Drag kbd - release note 52"));
    EXPECT_TRUE(board.log.Contains("Drag event from 52 to 53(velo:125)"));

    // Moving within the held key resends it with the velocity of the new height.
    const juce::Point<int> on52 = from.getPosition() + Visible(50);
    board.model.ClearCalls();
    window.Press(k, on52);
    window.Move(k, on52 + juce::Point<int>(1, 49));
    window.Release(k, on52 + juce::Point<int>(1, 49));
    // The second velocity follows the first without a 0 between them, so the note is not released
    // and struck again. One pixel sideways stays on the same key, and 49 down takes y from 50 to
    // 99.
    EXPECT_EQ(board.model.Calls(), Join({Gesture(Id(52), 63), Gesture(Id(52), 125), Gesture(Id(52), 0)}));

    // Onto the keyboard's background (right of the keys) and off the keyboard (above it): the
    // held key stays; the release sends it 0.
    for (juce::Point<int> away : {juce::Point<int>(260, 50), juce::Point<int>(100, -10)})
    {
        SCOPED_TRACE(away.toString());
        board.model.ClearCalls();
        window.Press(k, from.getPosition() + Visible(0));
        window.Move(k, away);
        // The last key ends at x 180 and the keyboard is 280 wide, so x 260 is still on the
        // keyboard but on no key. In both cases the current note must survive the move, or the
        // release would not know which key to send 0 to.
        EXPECT_EQ(k.GetCurrentKey(), 52);
        window.Release(k, away);
        EXPECT_EQ(board.model.Calls(), Join({Gesture(Id(52), 1), Gesture(Id(52), 0)}));
    }
}

// Host values outside 0 to 1 are included: 3 counts as down and -1 as up, just as 0.5 and 0 do.
// The rows alternate, so each one makes the key change state.
TEST(Keyboard, KeysFollowTheirParameter)
{
    Board board(Element(Piano()));
    ASSERT_TRUE(board.layout->Built()) << board.layout->BuildError(board.log);
    KeyboardKey& key = board.Key(50);
    const juce::Rectangle<int> released(2 + 28, 0, 24, 100);
    const juce::Rectangle<int> pressed(28, 0, 26, 100);
    struct Row
    {
        float value;
        bool down;
    };
    const Row rows[] = {{0.5f, true}, {0.f, false}, {3.f, true}, {-1.f, false}};
    for (Row const& row : rows)
    {
        SCOPED_TRACE(row.value);
        board.model.SetFromHost(Id(50), row.value);
        EXPECT_EQ(key.GetToggleState(), row.down);
        EXPECT_EQ(key.getBounds(), row.down ? pressed : released);
        // Toggle state and bounds could change while the picture stays behind, so a pixel in the
        // middle of the image is compared as well.
        EXPECT_EQ(key.GetImageToPaint().getPixelAt(12, 50).getARGB(), row.down ? fixture::kKeyDown : fixture::kKeyUp);
    }
    EXPECT_TRUE(board.model.Calls().empty());  // a change from the host sends nothing back
}

// With fitting, x and width are scaled by keyboard width over image span, and the height becomes
// the keyboard's. For "wide" the factor is 600 / 1200, so a key at 600 with width 600 moves to 300
// with width 300. For "single" it is 88 / 44, which doubles 20 and 24 to 40 and 48.
TEST(Keyboard, FitStretchesTheKeysOverTheKeyboard)
{
    struct Row
    {
        std::string attributes;
        int w, h;
        unsigned note;
        juce::Rectangle<int> released, pressed;
    };
    const std::string wide = Piano("wide", 60, 2);
    const std::string single = Piano("single", 60, 2);
    const Row rows[] = {
        // Images spanning 1200 pixels on 600: half width, the keyboard's full height.
        {wide + " fit='1'", 600, 60, 61, {300, 0, 300, 60}, {300, 0, 300, 60}},
        {wide + " transparency='1' fit='0'", 600, 60, 60, {0, 0, 300, 60}, {0, 0, 300, 60}},
        // "transparency" decides instead of "fit".
        {wide + " transparency='0' fit='1'", 600, 60, 61, {600, 0, 600, 100}, {600, 0, 600, 100}},
        {wide, 600, 60, 61, {600, 0, 600, 100}, {600, 0, 600, 100}},
        // A note with its released image only shows it in both states; 44 pixels on 88.
        {single + " fit='1'", 88, 50, 61, {40, 0, 48, 50}, {40, 0, 48, 50}},
        {single + " fit='1'", 88, 50, 60, {0, 0, 48, 50}, {0, 0, 52, 50}},
        // Five fields: released at x 35 (the pressed image at 0 sets no offset).
        {Piano("five", 60, 1), 100, 100, 60, {35, 0, 24, 100}, {0, 0, 24, 100}},
    };
    for (Row const& row : rows)
    {
        SCOPED_TRACE(row.attributes + " note " + std::to_string(row.note));
        // The root is wide enough for the unfitted keys of "wide", which reach x 1200 although
        // their keyboard is only 600 wide.
        Board board(Element(row.attributes, row.w, row.h), 1300, 140);
        ASSERT_TRUE(board.layout->Built()) << board.layout->BuildError(board.log);
        KeyboardKey& key = board.Key(row.note);
        EXPECT_EQ(key.getBounds(), row.released);
        // The lowest note in these folders is 60, so 60 maps to parameter 100 and 61 to 101.
        const unsigned id = kFirstId + row.note - 60;
        board.model.SetFromHost(id, 1.f);
        EXPECT_EQ(key.getBounds(), row.pressed);
        // Note 61 of "single" has no pressed image, so its released colour is expected even while
        // its parameter is 1.
        const bool onlyUp = row.attributes.find("single") != std::string::npos && row.note == 61;
        EXPECT_EQ(key.GetImageToPaint().getPixelAt(key.getWidth() / 2, key.getHeight() / 2).getARGB(),
                  onlyUp ? fixture::kKeyUp : fixture::kKeyDown);
        board.model.SetFromHost(id, 0.f);
        EXPECT_EQ(key.getBounds(), row.released);
    }
}

TEST(Keyboard, FitOnAKeyboardWithoutWidthOrHeightFailsWithItsText)
{
    // A layout refuses a zero size before the keys are built; a keyboard made in code is
    // only checked when it fits its keys.
    struct Row
    {
        int w, h;
    };
    const Row rows[] = {{0, 60}, {600, 0}};
    FakeParameterModel model;
    // An empty layout serves only to supply the builder that a Keyboard made in code has to be
    // given.
    LayoutFragment layout("", model);
    ASSERT_TRUE(layout.Built());
    for (Row const& row : rows)
    {
        SCOPED_TRACE(std::to_string(row.w) + " x " + std::to_string(row.h));
        // The last two arguments ask for fitting and keep the usual depth order. The path ends
        // with a slash because it goes straight to the constructor.
        Keyboard k("K", std::string(fixture::kKeyboardFolder) + "wide/", kFirstId, 60, 2, &layout.Builder(), true,
                   false);
        k.setSize(row.w, row.h);
        std::string error;
        try
        {
            // The keys are made and fitted in this call, so the size has to be set before it. If
            // nothing is thrown, the error text stays empty and the search below fails.
            k.InitAsynchronouslyAtTheEnd();
        }
        catch (std::exception const& e)
        {
            error = e.what();
        }
        EXPECT_NE(error.find("Keyboard K : fitting the keys needs a width and a height above 0"), std::string::npos)
            << error;
    }
}

TEST(Keyboard, NotesWithoutAKeyChangeNothingAndAreLogged)
{
    Board board(Element(Piano()));
    ASSERT_TRUE(board.layout->Built()) << board.layout->BuildError(board.log);
    Keyboard& k = board.K();
    // Note 99 lies outside 48 to 59. The note-off after it has no current note to release, so
    // neither call may reach the model.
    k.NoteOnMouse(99, 64);
    k.NoteOffMouse();
    EXPECT_TRUE(board.model.Calls().empty());
    EXPECT_EQ(k.GetCurrentKey(), -1);
    const std::string text = board.log.Text();
    EXPECT_NE(text.find("Midi Note sent not enabled on Keyboard\n[LOG] ## inKeyNum = 99\n[LOG] ## mCurrentKey = -1"),
              std::string::npos)
        << text;
    // In the first message the note number stands between these two lines, so this text can match
    // only the message of the note-off.
    EXPECT_NE(text.find("Midi Note sent not enabled on Keyboard\n[LOG] ## mCurrentKey = -1"), std::string::npos);
}

// The file name is well formed, so the note counts and the build succeeds, but there is no picture
// to take a size from. The key still exists and follows its parameter with empty bounds.
TEST(Keyboard, AnImageThatCannotBeDecodedIsLoggedAndItsKeyStaysEmpty)
{
    Board board(Element(Piano("undecodable", 60, 1)));
    ASSERT_TRUE(board.layout->Built()) << board.layout->BuildError(board.log);
    KeyboardKey& key = board.Key(60);
    EXPECT_TRUE(key.getBounds().isEmpty());
    EXPECT_TRUE(board.log.Contains("Keyboard key image could not be loaded : "));
    EXPECT_TRUE(board.log.Contains("bitmap/keyboard/undecodable/key_up_60_bounds_0.png"));
    board.model.SetFromHost(Id(48), 1.f);  // note 60 is the lowest key: parameter kFirstId
    EXPECT_TRUE(key.GetToggleState());
}

TEST(Keyboard, SecondDepthOrderPutsTheMiddleInFront)
{
    FakeParameterModel model;
    LayoutFragment layout("", model);
    ASSERT_TRUE(layout.Built());
    // The last two arguments are swapped against the fitting test: no fitting, and the second
    // depth order.
    Keyboard k("M", std::string(fixture::kKeyboardFolder) + "piano/", kFirstId, 48, 12, &layout.Builder(), false,
               true);
    k.setSize(200, 100);
    k.InitAsynchronouslyAtTheEnd();
    // Front to back: 53 .. 48, then 54 .. 59.
    std::vector<unsigned> order;
    // Children are stored from back to front, so walking down from the last index lists them front
    // to back. The cast to a reference throws if a child is not a key.
    for (int i = k.getNumChildComponents() - 1; i >= 0; --i)
        order.push_back(dynamic_cast<KeyboardKey&>(*k.getChildComponent(i)).GetNote());
    EXPECT_EQ(order, (std::vector<unsigned>{53, 52, 51, 50, 49, 48, 54, 55, 56, 57, 58, 59}));
}

TEST(Keyboard, PictureAtRestAndWithTwoOverlappingKeysDown)
{
    Board board(Element(Piano()));
    ASSERT_TRUE(board.layout->Built()) << board.layout->BuildError(board.log);
    ScreenWindow window(board.layout->Root());
    Keyboard& k = board.K();
    const juce::Point<int> origin = k.getPosition();
    // Turns a key's place in the keyboard into root coordinates and samples 20 pixels into the
    // key. The neighbour in front covers at most its first 12, even when this key is pressed, so
    // the colour read belongs to the key asked for.
    auto at = [&](juce::Image const& shot, KeyboardKey& key) {
        return shot.getPixelAt(origin.x + key.getX() + 20, origin.y + 50).getARGB();
    };
    const juce::Image rest = window.Capture();
    EXPECT_FALSE(window.Screenshot("keyboard_rest").empty());
    EXPECT_EQ(at(rest, board.Key(52)), fixture::kKeyUp);
    EXPECT_EQ(at(rest, board.Key(53)), fixture::kKeyUp);

    // One key goes down through the host and the other through the mouse, so the picture shows
    // both ways at once. 52 lies in front of 53, and 54 must keep its released colour beside them.
    board.model.SetFromHost(Id(53), 0.8f);
    const juce::Point<int> on52 = board.Key(52).getPosition() + Visible(60);
    window.Press(k, on52);
    const juce::Image down = window.Capture();
    EXPECT_FALSE(window.Screenshot("keyboard_two_down").empty());
    EXPECT_EQ(at(down, board.Key(52)), fixture::kKeyDown);
    EXPECT_EQ(at(down, board.Key(53)), fixture::kKeyDown);
    EXPECT_EQ(at(down, board.Key(54)), fixture::kKeyUp);
    window.Release(k, on52);
    EXPECT_FALSE(board.Key(52).GetToggleState());
}
