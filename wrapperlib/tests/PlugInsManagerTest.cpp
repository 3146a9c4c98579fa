// The engine host: loading each test-engine variant, binding, scaling, destruction order,
// library resolution and the engine's dump files.

#include "EngineHostSupport.h"

#include "PathUtils.h"
#include "Resources.h"
#include "VelmaraProcessor/PlugInHandler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

using namespace enginetest;
using Velmara::Processor::ParameterPacket;
using Velmara::Processor::ParamInfo;
using TestEngine::Call;
namespace fs = std::filesystem;

namespace
{
// Fixture for the tests that load an engine. A manager held in a test body is destroyed before
// TearDown runs, so the content is dropped only once no manager is left.
class EngineHost : public ::testing::Test
{
protected:
    void TearDown() override { DropContent(); }

    // A manager over the content of `variant`, its libraries taken from the engine folder.
    std::unique_ptr<PlugInsManager> Load(std::string const& variant, IParametersModifier* values, bool& loaded)
    {
        // Content is made before the manager in this fixture, so Init and LoadPlugIns run against
        // the variant named here.
        MakeContent(variant);
        auto manager = std::make_unique<PlugInsManager>();
        manager->SetLibraryFolders({EngineFolder()});
        // Init has to succeed even for the broken variants; their failure shows in LoadPlugIns.
        // That result is handed back unchecked because most callers expect it to be false.
        EXPECT_TRUE(manager->Init(values));
        loaded = manager->LoadPlugIns();
        return manager;
    }
};

struct VariantCase
{
    // Name of the test engine, also used as the trace label of the case.
    char const* mVariant;
    char const* mLine; // a record only this failure writes
    // Expected answer of IsInitialized, Process and SetUpProcessing alike. It is separate from the
    // load result, which is false for every case.
    bool mInitialised;
};

TEST_F(EngineHost, EachVariantFailsAtItsOwnStep)
{
    // The rows follow the loading steps in order: library search, factory lookup, factory,
    // processor, init, parameter info. The last row differs, since an engine without parameters
    // makes LoadPlugIns return false but still counts as initialised and accepts blocks.
    VariantCase const cases[] = {
        {"testengine_absent", "could not find the engine ./libtestengine_absent", false},
        {"testengine_nofactory", "| error  | ERROR : ", false},
        {"testengine_nullfactory", "ERROR : Factory could not be created", false},
        {"testengine_nullprocessor", "ERROR : Processor could not be created", false},
        {"testengine_initfails", "could not init the engine ", false},
        {"testengine_paraminfofails", "ERROR : Processor Parameters info can not be accessed", false},
        {"testengine_noparams", "mProcessor->GetInfo().mParameterNumber!=0", true},
    };
    for (VariantCase const& c : cases)
    {
        SCOPED_TRACE(c.mVariant);
        LogCapture log({"process", "internal", "description", "parameters"});
        // Starts as the opposite of the expected result, so a value left unwritten would fail the
        // check.
        bool loaded = true;
        auto manager = Load(c.mVariant, nullptr, loaded);
        EXPECT_FALSE(loaded);
        EXPECT_NE(log.Text().find(c.mLine), std::string::npos) << log.Text();
        // The handler must exist even after a failed load. This is an ASSERT because the lines
        // below dereference it.
        ASSERT_NE(manager->GetHandler(0), nullptr);
        EXPECT_EQ(manager->GetHandler(0)->IsInitialized(), c.mInitialised);
        // Still usable: set-up and blocks are refused, nothing crashes.
        Velmara::Processor::ProcessData data{};
        EXPECT_EQ(manager->GetHandler(0)->Process(data), c.mInitialised);
        EXPECT_EQ(manager->SetUpProcessing({48000.0f}), c.mInitialised);
    }
    {
        // Captures the process channel alone, which shows that the text naming the missing symbol
        // is written there and not just somewhere in the log.
        LogCapture log({"process"});
        bool loaded = true;
        auto manager = Load("testengine_nofactory", nullptr, loaded);
        EXPECT_NE(log.Text().find("ERROR : "), std::string::npos);
        EXPECT_NE(log.Text().find("GetProcessorFactory"), std::string::npos) << "the loader's own text";
    }
    {
        // With no engine parameters, even the gain binding that works for the normal engine finds
        // no name to match.
        LogCapture log({"parameters"});
        bool loaded = true;
        auto manager = Load("testengine_noparams", nullptr, loaded);
        EXPECT_NE(log.Text().find("param gain not found in the engine"), std::string::npos);
    }
}

TEST_F(EngineHost, WorkingEngineLifecycleAndDestructionOrder)
{
    // Declared outside the inner block, so it outlives the manager and can still be read after the
    // engine is destroyed.
    Journal journal("testengine");
    ASSERT_TRUE(journal.mReader);
    {
        bool loaded = false;
        MakeContent("testengine");
        // Declared before the manager and therefore destroyed after it, which keeps the pointer
        // given to Init valid for the manager's whole life.
        FakeValues values;
        auto manager = std::make_unique<PlugInsManager>();
        manager->SetLibraryFolders({EngineFolder()});
        ASSERT_TRUE(manager->Init(&values));
        loaded = manager->LoadPlugIns();
        EXPECT_FALSE(loaded) << "the content names an engine parameter the engine lacks";
        PlugInHandler* handler = manager->GetHandler(0);
        // One unmatched parameter name turns the load result false but leaves the engine
        // initialised, so callers cannot read that result as "no engine".
        ASSERT_TRUE(handler && handler->IsInitialized());
        EXPECT_EQ(handler->GetParameterCount(), 6u);
        EXPECT_EQ(handler->GetInfo()->mParameterNumber, 6u);
        EXPECT_TRUE(manager->SetUpProcessing({48000.0f}));
        // Drops the records of loading and set-up. What the journal holds afterwards comes from
        // the manager's destruction at the end of this block.
        journal.mReader->Clear();
    }
    // Terminate, then the factory, then the processor.
    std::vector<Call> const calls = journal.Calls();
    // The comparison is exact: an extra, repeated or swapped call fails as well as a missing one.
    std::vector<Call> const expected = {Call::kTerminate, Call::kFactoryDeleted, Call::kProcessorDeleted};
    EXPECT_EQ(calls, expected);
}

TEST_F(EngineHost, LibraryIsUnloadedWithTheManager)
{
    {
        bool loaded = false;
        auto manager = Load("testengine_terminatefails", nullptr, loaded);
        ASSERT_TRUE(manager->GetHandler(0)->IsInitialized());
        // RTLD_NOLOAD returns a handle only if the library is already in the process, and does not
        // load it. A successful call raises the reference count, so the handle must be closed
        // again or the library would stay loaded and the last check of this test would fail.
        void* library = dlopen(EngineFile("testengine_terminatefails").c_str(), RTLD_NOW | RTLD_NOLOAD);
        EXPECT_NE(library, nullptr);
        if (library)
            dlclose(library);
        // A refused Terminate leaves the handler initialised. The library must nevertheless be
        // gone once the manager is destroyed, as checked after the block.
        EXPECT_FALSE(manager->GetHandler(0)->Terminate()) << "the engine refuses";
        EXPECT_TRUE(manager->GetHandler(0)->IsInitialized());
    }
    EXPECT_EQ(dlopen(EngineFile("testengine_terminatefails").c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
}

TEST_F(EngineHost, BindingAndValuesSentToTheEngine)
{
    Journal journal("testengine");
    LogCapture log({"parameters", "internal"});
    MakeContent("testengine");
    FakeValues values;
    // These values are set before loading because LoadPlugIns sends them to the engine while it
    // binds the parameters.
    values.SetVstValue(kGain, 0.75f, kControllerIdState);
    values.SetVstValue(kWave, 0.6f, kControllerIdState);
    values.SetVstValue(kMute, 1.0f, kControllerIdState);
    values.SetInternalFloat(kSpare, 0.125f);
    PlugInsManager manager;
    manager.SetLibraryFolders({EngineFolder()});
    ASSERT_TRUE(manager.Init(&values));
    EXPECT_FALSE(manager.LoadPlugIns());

    ParameterDescriptors const& params = *ParameterDescriptors::getInstance();
    // The descriptors now hold the engine's own indices. 0xFFFFFFFF marks a parameter that is
    // bound to no engine index, either because it names none or because the engine lacks the name.
    EXPECT_EQ(params.GetDescriptor(kGain).mProcessorParamIndex, 0u);
    EXPECT_EQ(params.GetDescriptor(kWave).mProcessorParamIndex, 1u);
    EXPECT_EQ(params.GetDescriptor(kMute).mProcessorParamIndex, 2u);
    EXPECT_EQ(params.GetDescriptor(kUnbound).mProcessorParamIndex, 0xFFFFFFFFu);
    EXPECT_EQ(params.GetDescriptor(kMissing).mProcessorParamIndex, 0xFFFFFFFFu);
    EXPECT_EQ(params.GetDescriptor(kCommand).mProcessorParamIndex, 3u);
    EXPECT_EQ(params.GetDescriptor(kSpare).mProcessorParamIndex, 5u);
    uint32_t id = 0;
    // The reverse lookup, from engine index 5 back to the parameter id.
    ASSERT_TRUE(params.FindEngineBinding(0, 5, id));
    EXPECT_EQ(id, kSpare);

    std::string const text = log.Text();
    EXPECT_NE(text.find("the parameter NoName did not provide processor_paramname informations and can't be connected"),
              std::string::npos);
    EXPECT_NE(text.find("param nosuch not found in the engine ./libtestengine.so"), std::string::npos);
    // The command parameter is bound to index 3, but its value is not a float and is not sent.
    // Index 3 is therefore absent from the expected values below.
    EXPECT_NE(text.find("could not init engines value of this param because not float Command param id 2147483654"),
              std::string::npos);
    EXPECT_EQ(text.find("Unbound"), std::string::npos);

    // Every bound float went to the engine once, scaled: wave 0.6 of 4 items is item 2 of 4
    // engine values, mute (2 items, engine count 0) is 1.0.
    std::map<uint32_t, float> sent;
    for (TestEngine::Entry const& entry : journal.mReader->Read(Call::kSetParameter))
    {
        // Checked before the assignment, because the map would otherwise hide a second send to the
        // same index by overwriting the first.
        EXPECT_EQ(sent.count(entry.mIndex), 0u) << entry.mIndex;
        sent[entry.mIndex] = entry.mValue;
    }
    // The engine gets item / (count - 1). Wave: 0.6 * 4 = 2.4, item 2, 2 / 3. Mute: 1.0 is the
    // last of two items, 1 / 1 = 1.
    std::map<uint32_t, float> const expected = {{0, 0.75f}, {1, 2.0f / 3.0f}, {2, 1.0f}, {5, 0.125f}};
    EXPECT_EQ(sent, expected);
}

TEST_F(EngineHost, DuplicatedEngineNamesBindToTheHigherIndex)
{
    bool loaded = false;
    auto manager = Load("testengine_dupnames", nullptr, loaded);
    // This engine also offers gain at index 6, while the normal one has it at 0. The later match
    // replaces the earlier one.
    EXPECT_EQ(ParameterDescriptors::getInstance()->GetDescriptor(kGain).mProcessorParamIndex, 6u);
}

TEST_F(EngineHost, BindingsAreWrittenOncePerProcess)
{
    bool loaded = false;
    auto first = Load("testengine", nullptr, loaded);
    ParameterDescriptors const& params = *ParameterDescriptors::getInstance();
    ASSERT_EQ(params.GetDescriptor(kGain).mProcessorParamIndex, 0u);
    // Plain auto makes a copy, so this is a snapshot that later changes to the descriptors cannot
    // reach.
    auto const bindings = params.EngineBindings();

    // A second instance whose engine disagrees checks the bindings and rewrites nothing.
    ProcessorDescriptors::destroyInstance();
    // Only the processor list is replaced. The parameter descriptors keep the bindings made by the
    // first manager, which is what makes the two engines disagree.
    ProcessorDescriptors::getInstance()->AddDescriptor(EngineRelative("testengine_dupnames"), "main");
    LogCapture log({"internal"});
    PlugInsManager second;
    second.SetLibraryFolders({EngineFolder()});
    ASSERT_TRUE(second.Init(nullptr));
    EXPECT_FALSE(second.LoadPlugIns());
    EXPECT_EQ(params.GetDescriptor(kGain).mProcessorParamIndex, 0u);
    EXPECT_EQ(params.EngineBindings(), bindings);
    EXPECT_NE(log.Text().find("the engine gives index 6 where the process bound 0"), std::string::npos);
    // A disagreement over indices is logged but does not stop the second engine from running.
    EXPECT_TRUE(second.GetHandler(0)->IsInitialized());
}

struct ScaleCase
{
    std::vector<std::string> mItems;
    // Engine value for each item, looked up by item number.
    std::vector<uint32_t> mEngineValues;
    // Number of values the engine reports. With 0 the number of items is used instead.
    uint32_t mValuesNb;
    float mNormalised;
    bool mOk;
    // Compared only when mOk is true.
    float mExpected;
};

TEST(EngineScaling, DiscreteAndContinuousValues)
{
    std::vector<std::string> const two = {"a", "b"};
    std::vector<std::string> const four = {"a", "b", "c", "d"};
    // A value v picks item floor(v * items), limited to the valid range, and the result is its
    // engine value / (count - 1). For {3, 2, 1, 0}, 0.3 * 4 = 1.2 gives item 1, engine value 2,
    // result 2 / 3. With 0.9 the item is 3, which has no entry in {0, 1} and maps to 7 in the row
    // after it, more than a count of 4 allows. A count of one would divide by zero, hence the
    // fixed 0.
    ScaleCase const cases[] = {
        {{}, {}, 0, 0.37f, true, 0.37f},              // continuous: unchanged
        {two, {0, 1}, 0, 0.0f, true, 0.0f},           // 2 items, engine count taken as 2
        {two, {0, 1}, 0, 0.7f, true, 1.0f},
        {four, {0, 1, 2, 3}, 4, 0.6f, true, 2.0f / 3.0f},
        {four, {0, 1, 2, 3}, 4, 1.0f, true, 1.0f},    // the last item
        {four, {0, 1, 2, 3}, 4, -0.5f, true, 0.0f},   // below 0: the first
        {four, {3, 2, 1, 0}, 4, 0.3f, true, 2.0f / 3.0f},
        {four, {0, 1}, 4, 0.9f, false, 0.0f},         // no engine value for item 3
        {four, {0, 1, 2, 7}, 4, 0.9f, false, 0.0f},   // engine value beyond the engine's count
        {{"only"}, {0}, 1, 0.5f, true, 0.0f},         // one value: 0
    };
    // Scaling works from its arguments, so a handler without a loaded engine is enough.
    PlugInHandler handler("none");
    for (ScaleCase const& c : cases)
    {
        ParameterDescriptor descriptor;
        descriptor.mName = "p";
        descriptor.mDiscrete = !c.mItems.empty();
        descriptor.mItemTexts = c.mItems;
        descriptor.mDiscreteProcessorValues = c.mEngineValues;
        ParamInfo info;
        info.Prefill();
        info.mValuesNb = c.mValuesNb;
        // No case expects -7, so a call that reports success without writing the result is
        // noticed.
        float out = -7.0f;
        SCOPED_TRACE(c.mNormalised);
        LogCapture log({"parameters"});
        EXPECT_EQ(handler.ScaleParamValueToIProcessor(descriptor, c.mNormalised, info, out), c.mOk);
        if (c.mOk)
            EXPECT_FLOAT_EQ(out, c.mExpected);
        else
            EXPECT_NE(log.Text().find("wrong value to map"), std::string::npos);
    }
}

TEST_F(EngineHost, PacketsForUnknownIndicesFail)
{
    bool loaded = false;
    auto manager = Load("testengine", nullptr, loaded);
    PlugInHandler const& handler = *manager->GetHandler(0);
    // A copy, so the edits below do not reach the process-wide descriptors.
    ParameterDescriptor descriptor = ParameterDescriptors::getInstance()->GetDescriptor(kWave);
    ParameterPacket packet;
    ASSERT_TRUE(handler.CreateParameterPacket(descriptor, 0.3f, packet));
    EXPECT_EQ(packet.mIndex, 1u);
    EXPECT_EQ(packet.mSampleOffset, 0);
    EXPECT_FLOAT_EQ(packet.mValue, 1.0f / 3.0f);

    // Leaves items 1 to 3 without an engine value. With 0.9 the item is 3, the mapping fails, and
    // the packet carries -1 although the call returns true. A caller has to look at the value to
    // notice.
    descriptor.mDiscreteProcessorValues = {0};
    LogCapture log({"parameters", "process", "internal"});
    ASSERT_TRUE(handler.CreateParameterPacket(descriptor, 0.9f, packet)) << "unmapped values still make a packet";
    EXPECT_FLOAT_EQ(packet.mValue, -1.0f);
    EXPECT_NE(log.Text().find("couldnot map"), std::string::npos);

    // The engine has six parameters, so index 99 has no parameter info. Unlike a failed mapping,
    // this makes no packet, and MakeParameterPacket gives the reason through its error argument.
    descriptor.mProcessorParamIndex = 99;
    EXPECT_FALSE(handler.CreateParameterPacket(descriptor, 0.5f, packet));
    EXPECT_NE(log.Text().find("could not find the right paraminfo"), std::string::npos);
    PacketError error;
    EXPECT_FALSE(handler.MakeParameterPacket(descriptor, 0.5f, packet, error));
    EXPECT_EQ(error, PacketError::kNoParamInfo);
}

TEST(EngineLibraryPath, OnlyInsideTheGivenFolders)
{
    tavrin::test::TempDir bundle;
    tavrin::test::TempDir outside;
    fs::create_directories(bundle.path() / "engines");
    tavrin::test::WriteFile(bundle.path() / "engines" / "libok.so", "x");
    tavrin::test::WriteFile(outside.path() / "libevil.so", "x");
    fs::create_symlink(outside.path() / "libevil.so", bundle.path() / "engines" / "liblink.so");
    // The first two entries cannot match: one is relative, one does not exist. They must be passed
    // over without ending the search, since the library lies under the third.
    std::vector<std::string> const folders = {"relative/", outside.str() + "/nothere/", bundle.str() + "/"};

    std::string out;
    EXPECT_TRUE(PlugInsManager::ResolveEngineLibrary("engines/libok.so", folders, out));
    // The result is the canonical path. The expected side is made canonical too, because the
    // temporary folder may itself be reached through a link.
    EXPECT_EQ(out, fs::canonical(bundle.path() / "engines" / "libok.so").string());
    EXPECT_TRUE(PlugInsManager::ResolveEngineLibrary("./engines/libok.so", folders, out));

    LogCapture log({"description"});
    // "engines/../engines/libok.so" would end at an existing file inside the folder and is still
    // refused: any ".." step rules a path out, wherever it leads.
    std::string const refused[] = {
        "",
        "/abs/libok.so",
        outside.str() + "/libevil.so",
        "../libok.so",
        "engines/../engines/libok.so",
        "engines/..",
        "engines/liblink.so", // a link out of the folder
        "engines",            // not a file
        "engines/libmissing.so",
    };
    for (std::string const& relative : refused)
    {
        // Still holds the path of an earlier success, so it is emptied to show that a refusal
        // writes nothing.
        out.clear();
        EXPECT_FALSE(PlugInsManager::ResolveEngineLibrary(relative, folders, out)) << relative;
        EXPECT_TRUE(out.empty());
    }
    EXPECT_NE(log.Text().find("engine library path refused"), std::string::npos);

    // The current directory is never searched.
    fs::path const cwd = fs::current_path();
    // The current directory belongs to the whole process. The check below is an EXPECT, so a
    // failure still reaches the line that restores it.
    fs::current_path(outside.path());
    EXPECT_FALSE(PlugInsManager::ResolveEngineLibrary("libevil.so", folders, out));
    fs::current_path(cwd);
}

TEST(EngineLibraryPath, DefaultFoldersLeaveOutSharedPlaces)
{
    std::vector<std::string> const folders = PlugInsManager::DefaultLibraryFolders();
    // Fixes the length first, since an empty list would pass the loop below without checking
    // anything.
    ASSERT_EQ(folders.size(), 6u);
    std::string programData;
    ASSERT_TRUE(Velmara::GetLocation(Velmara::Location::kProgramData, programData));
    std::vector<std::string> const all = Velmara::Resources::MakeFolderList(Velmara::GetDyLibFullPath(), programData);
    for (std::string const& folder : folders)
    {
        EXPECT_FALSE(folder.empty()) << "the current directory";
        EXPECT_NE(folder, all[2]) << "the folder that holds the bundle";
        EXPECT_NE(folder, all[3]);
    }
}

TEST(EngineCallbacks, DumpsAreNewFilesWithTheirBytes)
{
    tavrin::test::TempDir dir;
    PlugInHandler handler("none");
    handler.SetDumpFolder(dir.str());
    // Every seventh byte, including the first, is zero. A dump that treated the data as text would
    // stop at once, so the length has to decide.
    std::vector<unsigned char> bytes(1000);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<unsigned char>(i % 7 == 0 ? 0 : i);
    LogCapture log({"external"});
    handler.Dump(bytes.data(), bytes.size());
    handler.Dump(bytes.data(), 3);

    std::vector<fs::path> files;
    for (auto const& entry : fs::directory_iterator(dir.path()))
        files.push_back(entry.path());
    ASSERT_EQ(files.size(), 2u) << "two dumps in one second are both kept";
    // Directory order is unspecified. Sorting by size puts the 1000-byte dump first and the 3-byte
    // one second.
    std::sort(files.begin(), files.end(), [](fs::path const& a, fs::path const& b) { return fs::file_size(a) > fs::file_size(b); });
    EXPECT_EQ(files[0].extension(), ".dumplog");
    std::string const first = tavrin::test::ReadFile(files[0]);
    EXPECT_EQ(std::vector<unsigned char>(first.begin(), first.end()), bytes);
    EXPECT_EQ(fs::file_size(files[1]), 3u);
    struct stat info;
    ASSERT_EQ(stat(files[0].c_str(), &info), 0);
    // Masks off the file type bits and expects read and write for the owner, with nothing for
    // group or others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_NE(log.Text().find("Dump data in file " + dir.str() + "/"), std::string::npos);

    // A dump folder that cannot take files is reported, not written elsewhere.
    tavrin::test::WriteFile(dir.path() / "plain", "x");
    // A regular file in the place of the folder makes opening anything below it fail for every
    // user, which removed permissions would not do for root.
    handler.SetDumpFolder((dir.path() / "plain").string());
    handler.Dump(bytes.data(), 3);
    EXPECT_NE(log.Text().find("File failed to open"), std::string::npos);
}

TEST(EngineCallbacks, LogLevels)
{
    PlugInHandler handler("none");
    LogCapture log({"external"});
    handler.Log128("two", 2);
    handler.Log128("one", 1);
    handler.Log128("zero", 0);
    // A null text must be survived. No line is expected for it, so the test shows just that the
    // call returns.
    handler.Log128(nullptr, 7);
    std::string const text = log.Text();
    EXPECT_NE(text.find("| error  | two"), std::string::npos) << text;
    EXPECT_NE(text.find("| warning | one"), std::string::npos) << text;
    EXPECT_NE(text.find("| notice | zero"), std::string::npos) << text;
}

TEST(EngineCallbacks, PassThroughBeforeInitialisation)
{
    // This handler is never initialised. The calls below must return false and leave their message
    // in the log instead of reaching for an engine.
    PlugInHandler handler("none");
    LogCapture log({"init", "state", "internal", "process"});
    float value = 0.0f;
    EXPECT_FALSE(handler.SetParameter(0, 1.0f));
    EXPECT_FALSE(handler.GetParameter(0, value));
    EXPECT_FALSE(handler.SetUpProcessing({44100.0f}));
    EXPECT_FALSE(handler.SetState("x", 1));
    void* data = nullptr;
    unsigned long size = 0;
    EXPECT_FALSE(handler.GetState(data, size));
    EXPECT_FALSE(handler.Terminate());
    ParamInfo info;
    EXPECT_FALSE(handler.GetParameterInfo(0u, info));
    std::string const text = log.Text();
    for (char const* line : {"PlugInHandler : audio engine not yet initialized", "call SetState before plug engine initialization",
                             "call GetState before plug engine initialization",
                             "ERROR : Handler is not initialized, always call initialize first",
                             " The Pluginhandler is not initialized "})
        EXPECT_NE(text.find(line), std::string::npos) << line;
    // A manager without Init or any loaded engine also refuses set-up.
    PlugInsManager empty;
    EXPECT_FALSE(empty.SetUpProcessing({44100.0f}));
}
}  // namespace
