// The plug-in's layout builder over a small registry: parameter names to ids, the elements it
// makes itself, and the designer's parameter list file.

#include "../../wrapperlib/tests/GuiParamTestSupport.h"

#include "DeclarativeUI/IParameterController.h"
#include "DeclarativeUI/JucedUIBuilder.h"
#include "DeclarativeUI/SmartComponent.h"
#include "Exception.h"
#include "LogCapture.h"
#include "TestSupport.h"
#include "XmlTools.h"

#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

using namespace Velmara::WrapperLib;

using Velmara::JucedWrapperLib::JucedUIBuilder;
using Velmara::JuceVelmaraLib::DeclarativeUI::kOptionStrictParameters;
using Velmara::JuceVelmaraLib::DeclarativeUI::SmartComponent;

namespace
{
// Host parameters "Gain" (0) and "Wave" (1, three items), then the 2048 MIDI controller
// helpers, then one internal parameter "Zoom".
void FillRegistry()
{
    // The registry is one instance for the whole process, so entries left by an earlier test would
    // shift the ids. Destroying it first makes the next getInstance start empty, and the order of
    // the calls below then decides the ids: Gain gets 0 and Wave gets 1.
    ParameterDescriptors::destroyInstance();
    ParameterDescriptors& registry = *ParameterDescriptors::getInstance();
    ParameterDescriptor gain;
    gain.mName = "Gain";
    gain.mDefaultValue = ParamValue(0.25f);
    registry.AddVstParamDescriptor(gain);
    ParameterDescriptor wave;
    wave.mName = "Wave";
    wave.mItemTexts = {"sine", "saw", "square"};
    wave.mDefaultValue = ParamValue(1.0f);
    registry.AddVstParamDescriptor(wave);
    registry.AddMidiControllerHelpers();
    ParameterDescriptor zoom;
    zoom.mName = "Zoom";
    zoom.mDefaultValue = ParamValue(-2.5f);
    // Internal parameters are numbered apart from the host ones: Zoom is the first of them and
    // gets 0x80000000, however many host parameters and helpers come before it.
    registry.AddInternalParamDescriptor(zoom);
}

// Holds a builder wired to a parameter manager and a root component. The builder receives raw
// pointers to both, while the fixture keeps the ownership.
class JucedUIBuilderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Creating the message manager here makes the test's thread JUCE's message thread before
        // the first component exists.
        juce::MessageManager::getInstance();
        FillRegistry();
        // The manager is built over the registry, so FillRegistry has to run before this line.
        manager = std::make_unique<guiparamtest::TestParamManager>(*ParameterDescriptors::getInstance());
        root = std::make_unique<SmartComponent>("root");
        builder = std::make_unique<JucedUIBuilder>(nullptr, root.get());
        builder->SetParamManager(manager.get());
        builder->SetMidiAssignmentManager(manager->GetMidiAssignmentManager());
    }
    void TearDown() override
    {
        // Taken down in reverse order of use: the builder goes before the root and the manager it
        // points to, and the registry goes last because the manager was built on it.
        builder.reset();
        root.reset();
        manager.reset();
        ParameterDescriptors::destroyInstance();
    }

    std::unique_ptr<guiparamtest::TestParamManager> manager;
    std::unique_ptr<SmartComponent> root;
    std::unique_ptr<JucedUIBuilder> builder;
};

TEST_F(JucedUIBuilderTest, ConvertsDeclaredNamesAndRejectsUnknownOnesWhenStrict)
{
    struct Row
    {
        char const* name;
        // Picks the wording of the exception, "Internal Parameter" or "Vst Parameter". Wave is a
        // host parameter and is still found with the flag set.
        bool internal;
        bool strict;
        uint32_t id;          // expected id when nothing is thrown
        char const* message;  // expected exception text, or null
    };
    Row const rows[] = {
        {"Gain", false, true, 0, nullptr},
        {"Wave", true, false, 1, nullptr},  // the flag only changes the message
        {"Zoom", true, true, 0x80000000u, nullptr},
        {"Missing", false, true, 0, "Vst Parameter (id:Missing,idx:-1) not defined for component knob1"},
        {"Missing", true, true, 0, "Internal Parameter (id:Missing,idx:-1) not defined for component knob1"},
        {"Missing", false, false, 0xFFFFFFFFu, nullptr},
        {"", true, false, 0xFFFFFFFFu, nullptr},
    };
    for (Row const& row : rows)
    {
        SCOPED_TRACE(std::string(row.name) + (row.internal ? " internal" : " host") + (row.strict ? " strict" : ""));
        // Each row sets the options anew, so passing 0 clears the strict flag left by the row
        // before.
        builder->SetOptions(row.strict ? kOptionStrictParameters : 0);
        if (row.message)
        {
            // A try block is used instead of EXPECT_THROW because the text of the exception is
            // checked too.
            try
            {
                builder->ConvertParamStringToId("knob1", row.name, row.internal);
                ADD_FAILURE() << "no exception";
            }
            catch (CException const& e)
            {
                // Searches for the expected text inside what(), so the exception may carry more
                // text around it.
                EXPECT_NE(std::string(e.what()).find(row.message), std::string::npos) << e.what();
            }
        }
        else
        {
            // Without the strict option an unknown or empty name is no error: it converts to
            // 0xFFFFFFFF, which the caller has to tell from a real id.
            EXPECT_EQ(builder->ConvertParamStringToId("knob1", row.name, row.internal), row.id);
        }
    }
}

TEST_F(JucedUIBuilderTest, UnknownSpecificElementIsLoggedAndGivesNothing)
{
    tavrin::test::LogCapture log("description error\n");
    // The parser works in place and its nodes point into this text, so it must be a writable
    // string that lives as long as the document.
    std::string text = "<frobnicator title=\"f1\"/>";
    Velmara::XmlDocument document;
    document.parse<0>(text.data());
    EXPECT_EQ(builder->BuildSpecificComponent(document.first_node(), "f1"), nullptr);
    EXPECT_TRUE(log.Contains("[XML] Node not existing frobnicator title = f1")) << log.Text();
}

TEST_F(JucedUIBuilderTest, ParameterControllerReadsTheManagersParameter)
{
    // The builder returns a raw pointer, and the unique_ptr takes over its ownership.
    std::unique_ptr<Velmara::JuceVelmaraLib::IParameterController> controller(
        builder->CreateParameterController(0, nullptr, nullptr));
    ASSERT_NE(controller, nullptr);
    // 0.25 is the default FillRegistry gave to Gain, which shows that id 0 reached the manager's
    // parameter.
    EXPECT_FLOAT_EQ(controller->GetValue(), 0.25f);

    // Without a manager there is no parameter to bind, and the builder reports that with an
    // exception instead of returning null.
    builder->SetParamManager(nullptr);
    EXPECT_THROW(builder->CreateParameterController(0, nullptr, nullptr), CException);
}

// Points HOME at a temporary folder with a Desktop inside, so that the parameter list is written
// there and not on the real desktop of whoever runs the tests.
class ParamListTest : public JucedUIBuilderTest
{
protected:
    void SetUp() override
    {
        JucedUIBuilderTest::SetUp();
        // The text is copied into a string at once, because the pointer from getenv may no longer
        // be valid after setenv.
        char const* old = std::getenv("HOME");
        if (old)
            oldHome = old;
        setenv("HOME", home.str().c_str(), 1);
        std::filesystem::create_directories(home.path() / "Desktop");
    }
    void TearDown() override
    {
        // An empty saved value stands for a HOME that was not set, so the variable is removed
        // again instead of being set to nothing.
        if (oldHome.empty())
            unsetenv("HOME");
        else
            setenv("HOME", oldHome.c_str(), 1);
        JucedUIBuilderTest::TearDown();
    }
    std::filesystem::path List() const { return home.path() / "Desktop" / "param.txt"; }
    static size_t Count(std::string const& text, std::string const& part)
    {
        size_t n = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++n;
        return n;
    }

    tavrin::test::TempDir home;
    std::string oldHome;
};

TEST_F(ParamListTest, ListsParametersWithOrWithoutTheMidiHelpers)
{
    struct Row
    {
        bool helpers;
        size_t helperLines;
    };
    // Both rows write the same file. The exact counts of the second row hold only if the list is
    // rewritten: 3 + 2048 = 2051 parameter lines, without the 3 of the first row.
    for (Row const row : {Row{false, 0}, Row{true, 2048}})
    {
        SCOPED_TRACE(row.helpers);
        tavrin::test::LogCapture log("gui notice\n");
        builder->LogParametersInfo(row.helpers);
        std::string const text = tavrin::test::ReadFile(List());
        EXPECT_EQ(Count(text, "MIDI CC helper "), row.helperLines);
        EXPECT_EQ(Count(text, "Param: "), 3 + row.helperLines);
        // Left-justified fields; the items follow their parameter; internal ids carry the high bit.
        EXPECT_EQ(text.rfind("Param: Gain                 - Id:0      - Val: 0.25  \n", 0), 0u) << text;
        EXPECT_NE(text.find("Param: Wave                 - Id:1      - Val: 1     \n ---- sine\n ---- saw\n"
                            " ---- square\n"),
                  std::string::npos)
            << text.substr(0, 300);
        // 2147483648 is 0x80000000 in decimal, the id of the first internal parameter.
        EXPECT_NE(text.find("Param: Zoom                 - Id:2147483648 - Val: -2.5  \n"), std::string::npos)
            << text.substr(text.size() - 200);
        if (row.helpers)
            EXPECT_LT(text.rfind("MIDI CC helper "), text.find("Param: Zoom"));
        std::string const logged = log.Text();
        EXPECT_LT(logged.find("Parameters Infos"), logged.find("Parameters Infos Done"));
    }
}

TEST_F(ParamListTest, NeverWritesThroughALinkAndStillLogs)
{
    std::filesystem::path const target = home.path() / "victim.txt";
    tavrin::test::WriteFile(target, "keep");
    // The place where the list would be written is now a link to the other file, so a plain open
    // for writing would replace "keep".
    std::filesystem::create_symlink(target, List());
    tavrin::test::LogCapture log("gui notice\n");
    builder->LogParametersInfo(false);
    EXPECT_EQ(tavrin::test::ReadFile(target), "keep");
    EXPECT_TRUE(log.Contains("Parameters Infos Done"));

    // No desktop folder: nothing written, nothing thrown.
    std::filesystem::remove_all(home.path() / "Desktop");
    EXPECT_NO_THROW(builder->LogParametersInfo(true));
    EXPECT_FALSE(std::filesystem::exists(List()));
}
}  // namespace
