// The file navigator from layout fragments over small temporary folder trees: stepping wraps at
// both ends, a deleted current file, a single file, the wildcard's extension test, folder mode,
// the stem on the selector, refused paths, clicks on its buttons in a real window, the chooser
// under Xvfb and a "mode" that is not a number.

#include "GuiTestSupport.h"
#include "WidgetHarness.h"
#include "widgets/Button.h"
#include "widgets/FileNavigator.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace Velmara::JuceVelmaraLib;
using namespace Velmara::JuceVelmaraLib::DeclarativeUI;
using namespace tavrin::test;
namespace fs = std::filesystem;

namespace
{
using Strings = std::vector<std::string>;
using Names = std::set<std::string>;

std::string Layout(std::string const& attributes)
{
    return "<file_navigator title='N' x='0' y='0' w='240' h='30' " + attributes +
           "><smartcomponent title='file_selector' x='0' y='0' w='170' h='30' bg-color='ff303040' "
           "text-color='ffffffff'/>"
           "<button title='previous_file' x='180' y='3' w='24' h='24' img-path='bitmap/button/' monostable='1'/>"
           "<button title='next_file' x='210' y='3' w='24' h='24' img-path='bitmap/button/' monostable='1'/>"
           "</file_navigator>";
}

// A navigator over a temporary folder of the given files (names ending in "/" are folders).
struct Navigator
{
    Navigator(Strings const& entries, std::string const& attributes = "")
    {
        for (std::string const& entry : entries)
        {
            if (!entry.empty() && entry.back() == '/')
                fs::create_directories(dir.path() / entry);
            else
                WriteFile(dir.path() / entry, "x");
        }
        layout = std::make_unique<LayoutFragment>(Layout(attributes), model, LayoutFragment::Options{240, 30, "", false});
        if (layout->Built())
        {
            probe = std::make_unique<WidgetProbe>(N());
            probe->ListenString(FileNavigator::sSignal_FileChanged);
        }
    }
    FileNavigator& N() const { return layout->Get<FileNavigator>("N"); }
    std::string Path(std::string const& name) const { return (dir.path() / name).string(); }
    std::string Current() const { return fs::path(N().GetCurrentPath()).filename().string(); }
    // The names that stepping by `step` visits from the current one until it comes back.
    Strings Cycle(int step, size_t limit = 10)
    {
        Strings seen;
        const std::string start = N().GetCurrentPath();
        for (size_t i = 0; i < limit; ++i)
        {
            if (!N().SelectNextFile(step))
                break;
            seen.push_back(Current());
            if (N().GetCurrentPath() == start)
                break;
        }
        return seen;
    }

    WidgetLog log;
    TempDir dir;
    FakeParameterModel model;
    std::unique_ptr<LayoutFragment> layout;
    std::unique_ptr<WidgetProbe> probe;
};

// The folder's entries in the order the file system lists them.
Strings Listing(fs::path const& folder)
{
    Strings names;
    for (auto const& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

// Calls `act` with the modal component once one is up: the chooser runs modally inside the
// click that opens it.
void OnceModal(std::function<void(juce::Component&)> act, int delayMs = 100)
{
    juce::Timer::callAfterDelay(delayMs, [act] {
        if (juce::Component* modal = juce::Component::getCurrentlyModalComponent())
            act(*modal);
        else
            OnceModal(act, 50);
    });
}

// The first component of class T in `c` and its descendants, depth first; null when none.
template <class T>
T* FirstOfClass(juce::Component& c)
{
    if (auto* found = dynamic_cast<T*>(&c))
        return found;
    for (juce::Component* child : c.getChildren())
        if (T* found = FirstOfClass<T>(*child))
            return found;
    return nullptr;
}
}  // namespace

TEST(FileNavigator, SteppingCyclesThroughTheFolderBothWays)
{
    Navigator n({"a.wav", "b.wav", "c.wav"}, "wildcard='*.wav'");
    ASSERT_TRUE(n.layout->Built()) << n.layout->BuildError(n.log);
    ASSERT_TRUE(n.N().SelectFile(n.Path("b.wav"), false));
    const Strings forward = n.Cycle(1);
    ASSERT_EQ(forward.size(), 3u);  // every file once, back at the start: it wraps
    EXPECT_EQ(Names(forward.begin(), forward.end()), (Names{"a.wav", "b.wav", "c.wav"}));
    EXPECT_EQ(forward.back(), "b.wav");
    Strings backward = n.Cycle(-1);
    ASSERT_EQ(backward.size(), 3u);
    // Backwards is the same ring the other way round.
    EXPECT_EQ(backward[0], forward[1]);
    EXPECT_EQ(backward[1], forward[0]);
    EXPECT_EQ(n.probe->Events().size(), 6u);
    EXPECT_EQ(n.probe->Events().front(), "FileChanged " + n.Path(forward[0]));
}

TEST(FileNavigator, DeletedCurrentFileStepsFromBeforeTheFirst)
{
    for (int step : {1, -1})
    {
        SCOPED_TRACE(step);
        Navigator n({"a.wav", "b.wav", "c.wav", "gone.wav"}, "wildcard='*.wav'");
        ASSERT_TRUE(n.layout->Built());
        ASSERT_TRUE(n.N().SelectFile(n.Path("gone.wav"), false));
        fs::remove(n.Path("gone.wav"));
        const Strings listed = Listing(n.dir.path());
        ASSERT_EQ(listed.size(), 3u);
        ASSERT_TRUE(n.N().SelectNextFile(step));
        // Position -1 plus the step: the first entry, or the second-to-last.
        EXPECT_EQ(n.Current(), step == 1 ? listed.front() : listed[1]);
    }
}

TEST(FileNavigator, OneMatchingFileIsChosenAgain)
{
    Navigator n({"only.wav", "notes.txt"}, "wildcard='*.wav'");
    ASSERT_TRUE(n.layout->Built());
    ASSERT_TRUE(n.N().SelectFile(n.Path("only.wav"), false));
    EXPECT_TRUE(n.N().NextClicked());
    EXPECT_TRUE(n.N().PreviousClicked());
    EXPECT_EQ(n.probe->Events(), Strings(2, "FileChanged " + n.Path("only.wav")));
}

TEST(FileNavigator, WildcardExtensionsDecideWhatSteppingVisits)
{
    struct Row
    {
        std::string attributes;
        Names visited;
    };
    const Row rows[] = {
        {"wildcard='*.wav;*.aif'", {"a.wav", "b.aif", "README", "NOTES"}},
        {"", {"README", "NOTES"}},  // "*": only files without an extension
        {"wildcard='*.txt'", {"c.txt", "README", "NOTES"}},
    };
    for (Row const& row : rows)
    {
        SCOPED_TRACE(row.attributes);
        Navigator n({"a.wav", "b.aif", "c.txt", "d.mp3", "README", "NOTES", "folder.wav/"}, row.attributes);
        ASSERT_TRUE(n.layout->Built()) << n.layout->BuildError(n.log);
        ASSERT_TRUE(n.N().SelectFile(n.Path("README"), false));
        const Strings seen = n.Cycle(1);
        EXPECT_EQ(seen.size(), row.visited.size());
        EXPECT_EQ(Names(seen.begin(), seen.end()), row.visited);
    }
}

TEST(FileNavigator, FolderModeStepsThroughSiblingFolders)
{
    Navigator n({"A/", "B/", "C/", "file.wav", "A/inside.wav"}, "mode='1'");
    ASSERT_TRUE(n.layout->Built()) << n.layout->BuildError(n.log);
    EXPECT_EQ(n.N().GetMode(), FileNavigator::kFolders);
    EXPECT_FALSE(n.N().SelectFile(n.Path("file.wav"), true));  // not a folder
    ASSERT_TRUE(n.N().SelectFile(n.Path("A"), false));
    const Strings seen = n.Cycle(1);
    EXPECT_EQ(Names(seen.begin(), seen.end()), (Names{"A", "B", "C"}));
    EXPECT_EQ(seen.size(), 3u);
}

TEST(FileNavigator, RefusedPathsChangeNothing)
{
    Navigator n({"Kick 01.wav", "sub/"}, "wildcard='*.wav'");
    ASSERT_TRUE(n.layout->Built());
    ASSERT_TRUE(n.N().SelectFile(n.Path("Kick 01.wav"), true));
    SmartComponent& selector = *n.N().GetFileSelector();
    EXPECT_EQ(selector.mText, "Kick 01");
    EXPECT_EQ(n.probe->Events(), Strings{"FileChanged " + n.Path("Kick 01.wav")});

    for (std::string const& path : {n.Path("sub"), n.Path("missing.wav"), std::string("relative/none.wav")})
    {
        SCOPED_TRACE(path);
        EXPECT_FALSE(n.N().SelectFile(path, true));
        EXPECT_EQ(n.Current(), "Kick 01.wav");
    }
    EXPECT_EQ(n.probe->Events().size(), 1u);

    EXPECT_FALSE(n.N().SelectFile("", true));  // empties
    EXPECT_EQ(selector.mText, FileNavigator::sNoFileText);
    EXPECT_EQ(n.N().GetCurrentPath(), "");
    EXPECT_FALSE(n.N().SelectNextFile(1));  // nothing to step from
    EXPECT_EQ(n.probe->Events().size(), 1u);
}

TEST(FileNavigator, ButtonsStepInAWindowAndTheSelectorShowsTheStem)
{
    Navigator n({"Kick 01.wav", "Snare 02.wav"}, "wildcard='*.wav'");
    ASSERT_TRUE(n.layout->Built());
    ASSERT_NE(n.N().GetNextButton(), nullptr);
    ASSERT_NE(n.N().GetPreviousButton(), nullptr);
    ASSERT_TRUE(n.N().SelectFile(n.Path("Kick 01.wav"), false));
    ScreenWindow window(n.layout->Root());
    window.Click(*n.N().GetNextButton(), {12, 12});
    EXPECT_EQ(n.Current(), "Snare 02.wav");
    EXPECT_EQ(n.N().GetFileSelector()->mText, "Snare 02");
    window.Click(*n.N().GetPreviousButton(), {12, 12});
    EXPECT_EQ(n.Current(), "Kick 01.wav");
    EXPECT_EQ(n.probe->Events(),
              (Strings{"FileChanged " + n.Path("Snare 02.wav"), "FileChanged " + n.Path("Kick 01.wav")}));
    const juce::Image shot = window.Capture();
    EXPECT_FALSE(SavePngArtefact(shot, "widgets/file_navigator").empty());
    int light = 0;  // the stem's white text on the dark selector
    for (int y = 5; y < 25; ++y)
        for (int x = 0; x < 170; ++x)
            light += shot.getPixelAt(x, y).getBrightness() > 0.7f ? 1 : 0;
    EXPECT_GT(light, 20);
}

TEST(FileNavigator, ChooserOpensFromHomeWithItsTitle)
{
    Navigator n({"a.wav"}, "wildcard='*.wav'");
    ASSERT_TRUE(n.layout->Built());
    ScreenWindow window(n.layout->Root());
    std::string title;
    std::string root;
    bool seen = false;
    // Look at the chooser, then cancel it.
    OnceModal([&](juce::Component& modal) {
        seen = true;
        title = modal.getName().toStdString();
        if (auto* browser = FirstOfClass<juce::FileBrowserComponent>(modal))
            root = browser->getRoot().getFullPathName().toStdString();
        // Once it has drawn itself.
        juce::Component::SafePointer<juce::Component> shown(&modal);
        juce::Timer::callAfterDelay(500, [shown] {
            if (shown == nullptr)
                return;
            ScreenshotOnScreen(*shown, "file_navigator_chooser");
            shown->exitModalState(0);
        });
    });
    window.Click(*n.N().GetFileSelector(), {20, 15});
    PumpUntil([&] { return seen && juce::Component::getCurrentlyModalComponent() == nullptr; }, 10000);
    EXPECT_TRUE(seen);
    EXPECT_EQ(title, FileNavigator::sChooserTitle);
    EXPECT_EQ(root, juce::File::getSpecialLocation(juce::File::userHomeDirectory).getFullPathName().toStdString());
    EXPECT_TRUE(n.probe->Events().empty());  // cancelled: nothing chosen
    EXPECT_EQ(n.N().GetCurrentPath(), "");
}

TEST(FileNavigator, APathTypedIntoTheChooserIsChosenAndItsStemShown)
{
    Navigator n({"Loop 07.wav", "other.wav"}, "wildcard='*.wav'");
    ASSERT_TRUE(n.layout->Built());
    ScreenWindow window(n.layout->Root());
    const std::string path = n.Path("Loop 07.wav");
    bool typed = false;
    // Type the path into the chooser's file name box and press Return (the chooser moves to
    // its folder and keeps the name), then Return again to open it.
    OnceModal([&](juce::Component& modal) {
        juce::Component::SafePointer<juce::Component> shown(&modal);
        if (auto* box = FirstOfClass<juce::TextEditor>(modal))
        {
            typed = true;
            for (char c : path)
                SendKey(*box, juce::KeyPress(c, juce::ModifierKeys(), static_cast<juce::juce_wchar>(c)));
            SendKey(*box, juce::KeyPress(juce::KeyPress::returnKey));
            SendKey(*box, juce::KeyPress(juce::KeyPress::returnKey));
        }
        // Never left open, whatever happened above.
        juce::Timer::callAfterDelay(5000, [shown] {
            if (shown != nullptr)
                shown->exitModalState(0);
        });
    });
    window.Click(*n.N().GetFileSelector(), {20, 15});
    PumpUntil([&] { return typed && juce::Component::getCurrentlyModalComponent() == nullptr; }, 10000);
    EXPECT_TRUE(typed);
    EXPECT_EQ(n.probe->Events(), (Strings{"FileChanged " + path}));
    EXPECT_EQ(n.N().GetCurrentPath(), path);
    EXPECT_EQ(n.N().GetFileSelector()->mText, "Loop 07");
}

TEST(FileNavigator, ModeMustBeANumber)
{
    Navigator bad({}, "mode='folders'");
    EXPECT_FALSE(bad.layout->Built());
    EXPECT_EQ(bad.layout->BuildError(bad.log).rfind("file_navigator N: mode: not a number 'folders'", 0), 0u)
        << bad.layout->BuildError(bad.log);

    // Another number selects nothing.
    Navigator other({"a.wav"}, "mode='2'");
    ASSERT_TRUE(other.layout->Built());
    EXPECT_TRUE(other.N().SelectFile(other.Path("a.wav"), false));
    EXPECT_FALSE(other.N().SelectNextFile(1));
    EXPECT_FALSE(other.N().FileSelectorClicked());
}

TEST(FileNavigator, MissingChildrenAreSimplyAbsent)
{
    WidgetLog log;
    FakeParameterModel model;
    LayoutFragment layout("<file_navigator title='N' x='0' y='0' w='100' h='20'>"
                          "<smartcomponent title='next_file' x='0' y='0' w='20' h='20'/></file_navigator>",
                          model);
    ASSERT_TRUE(layout.Built()) << layout.BuildError(log);
    FileNavigator& n = layout.Get<FileNavigator>("N");
    EXPECT_EQ(n.GetFileSelector(), nullptr);
    EXPECT_EQ(n.GetNextButton(), nullptr);  // not a button
    EXPECT_FALSE(n.SelectFile("", true));   // no selector to reset: nothing breaks
}
