/*
 * Checks how parameter values travel between the plug-in's parameter store, presets, files, VST3
 * streams and the controller. PresetParamWrapper uses its flags to select parameters from the
 * process-wide ParameterDescriptors, then copies values between an IParametersModifier, where they
 * are kept by id, and a PresetData, where they are kept by name. PresetManager adds the current
 * state, the preset list, saving and the optional controller parameters around that path. The
 * fixture rebuilds the shared descriptors for each of its tests, so ids must be taken from its
 * members. Fakes stand in for both the parameter store and the controller, and their records show
 * which values were set and under which controller id.
 */
#include "Exception.h"
#include "Params/InternalParamIds.h"
#include "Preset/ControllerBoundPresetManager.h"
#include "Preset/DefaultPreset.h"
#include "Preset/PresetArchive.h"
#include "Preset/PresetManager.h"
#include "VST3/PresetStream.h"
#include "VelmaraProcessor/ParameterDescriptors.h"

#include "LogCapture.h"
#include "TestSupport.h"

#include <public.sdk/source/common/memorystream.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

using namespace Velmara::WrapperLib;
using Velmara::JuceVelmaraLib::PresetData;
using Velmara::JuceVelmaraLib::PresetDataId;
using tavrin::test::TempDir;
using tavrin::test::WriteFile;

namespace
{
// Values by id, as either side of the plug-in keeps them; every write is recorded.
class TestModifier : public IParametersModifier
{
public:
    // An id without a value reads as 0, so the tests look into mVst itself where "not written" has
    // to differ from 0.
    float GetVstParameterValue(unsigned id) const override { return mVst.count(id) ? mVst.at(id) : 0.f; }
    void SetVstValue(unsigned id, float value, ControllerId cid) override
    {
        mVst[id] = value;
        mWrites.push_back({id, cid});
    }
    void GetInternalParamDataAndSize(unsigned id, unsigned& size, void const*& data) const override
    {
        // An unknown id gives size 0 and a null pointer. Otherwise the pointer refers to bytes
        // owned by the map and holds until that entry is written again.
        const auto found = mInternal.find(id);
        size = found == mInternal.end() ? 0 : static_cast<unsigned>(found->second.size());
        data = found == mInternal.end() ? nullptr : found->second.data();
    }
    bool SetInternalValue(unsigned id, unsigned size, void const* data, ControllerId cid) override
    {
        const char* bytes = static_cast<const char*>(data);
        // The bytes are copied, so the caller's buffer may go away after the call.
        mInternal[id] = std::vector<char>(bytes, bytes + size);
        mWrites.push_back({id, cid});
        return true;
    }
    // Prepares a value for a test. It bypasses mWrites, which therefore holds just the writes made
    // through the interface.
    void SetFloat(unsigned id, float value)
    {
        std::vector<char> bytes(sizeof(float));
        std::memcpy(bytes.data(), &value, sizeof(float));
        mInternal[id] = bytes;
    }
    float Float(unsigned id) const
    {
        float value = 0;
        // Guards the copy below against an entry of another size. A parameter that was never
        // written makes at() throw and fails the test.
        EXPECT_EQ(mInternal.at(id).size(), sizeof(float));
        std::memcpy(&value, mInternal.at(id).data(), sizeof(float));
        return value;
    }

    std::map<unsigned, float> mVst;
    std::map<unsigned, std::vector<char>> mInternal;
    // Writes through the interface in call order, with the controller id they came with. An empty
    // list proves that a refused load touched nothing.
    std::vector<std::pair<unsigned, ControllerId>> mWrites;
};

// A single id of -1 marks a parameter that belongs to no numbered part; 0 and up give the part.
ParameterDescriptor Make(const std::string& name, uint32_t flags, int32_t single, ParamValue value)
{
    ParameterDescriptor d;
    d.mName = name;
    d.mFlags = flags;
    d.mSingleId = single;
    d.mDefaultValue = value;
    return d;
}

class PresetWrapperTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Starts from an empty instance even if an earlier test left descriptors behind, since the
        // instance is shared by the whole process.
        ParameterDescriptors::destroyInstance();
        auto* d = ParameterDescriptors::getInstance();
        // The flags decide which lists a parameter joins below: 0x0B puts it in both the preset
        // and the state list, 0x02 in the preset list alone, and 0x08 in neither.
        gain = d->AddVstParamDescriptor(Make("Gain", 0x0B, -1, ParamValue(0.5f)));
        cut0 = d->AddVstParamDescriptor(Make("Cut0", 0x0B, 0, ParamValue(0.1f)));
        cut1 = d->AddVstParamDescriptor(Make("Cut1", 0x0B, 1, ParamValue(0.2f)));
        presetOnly = d->AddVstParamDescriptor(Make("PresetOnly", 0x02, -1, ParamValue(0.3f)));
        ratio = d->AddInternalParamDescriptor(Make("Ratio", 0x0B, -1, ParamValue(0.75f)));
        // Eight zero bytes of which "def" fills three, so the text is ended by the zeros left
        // over. The size of this default is also the fixed size of the parameter.
        ParamValue text = ParamValue::ZeroedData(8);
        std::memcpy(const_cast<void*>(text.GetData()), "def", 3);
        label = d->AddInternalParamDescriptor(Make("Label", 0x0B, -1, text));
        engineOnly = d->AddInternalParamDescriptor(Make("EngineOnly", 0x08, -1, ParamValue(1.f)));
    }
    void TearDown() override { ParameterDescriptors::destroyInstance(); }

    uint32_t gain = 0, cut0 = 0, cut1 = 0, presetOnly = 0, ratio = 0, label = 0, engineOnly = 0;
};
}  // namespace

TEST_F(PresetWrapperTest, FlagOperationsSelectParametersAndControllerIds)
{
    TestModifier modifier;
    PresetManager manager(modifier, nullptr, {});
    PresetParamWrapper& wrapper = manager.Wrapper();
    EXPECT_TRUE(wrapper.GetParamList().empty());
    EXPECT_EQ(wrapper.GetControllerId(), kControllerIdState);

    // 0x100 selects no parameter. It is there to show that the update calls exchange just the load
    // and save flags and leave other bits alone.
    wrapper.SetFlags(0x100 | kSavedInState);
    wrapper.UpdateFlagsToLoadPreset();
    EXPECT_EQ(wrapper.GetFlags(), 0x100u | kSavedInPreset);
    EXPECT_EQ(wrapper.GetControllerId(), kControllerIdPreset);
    // Internal parameters come before the VST ones, although gain was added first. EngineOnly is
    // missing because it is not saved in presets.
    EXPECT_EQ(wrapper.GetParamList(), (PresetParamWrapper::ParamList{ratio, label, gain, cut0, cut1, presetOnly}));
    wrapper.UpdateFlagsToLoadState();
    EXPECT_EQ(wrapper.GetFlags(), 0x100u | kSavedInState);
    EXPECT_EQ(wrapper.GetControllerId(), kControllerIdState);
    wrapper.UpdateFlagsToSaveInPreset();
    EXPECT_EQ(wrapper.GetControllerId(), kControllerIdPreset);
    // Clears the load and save flags but not foreign bits. With 0x100 alone the list is empty.
    wrapper.ResetFlags();
    EXPECT_EQ(wrapper.GetFlags(), 0x100u);
    EXPECT_TRUE(wrapper.GetParamList().empty());

    // Saved in state and sent to the engine: internal parameters first.
    wrapper.SetFlags(kSavedInState | kTransmittedToProcessor);
    // PresetOnly drops out because it is not saved in the state.
    EXPECT_EQ(wrapper.GetParamList(), (PresetParamWrapper::ParamList{ratio, label, gain, cut0, cut1}));
    EXPECT_EQ(wrapper.GetParamName(label), "Label");
    EXPECT_EQ(wrapper.GetParamSingleId(cut1), 1);
}

TEST_F(PresetWrapperTest, ValuesRoundTripThroughAPreset)
{
    TestModifier source;
    source.mVst = {{gain, 0.25f}, {cut0, 0.5f}, {cut1, 0.125f}, {presetOnly, 0.9f}};
    source.SetFloat(ratio, 0.25f);
    source.mInternal[label] = {'a', 'b', 0, 0, 0, 0, 0, 0};
    PresetManager from(source, nullptr, {});
    from.Wrapper().UpdateFlagsToSaveInPreset();
    const PresetData preset = from.Wrapper().LoadAllParametersIntoPreset();
    // Internal values are stored as text, floats with six decimals, so finer digits do not survive
    // a preset. VST values stay floats.
    EXPECT_EQ(preset.mInternalValues.at("Ratio"), "0.250000");
    // The text ends at the first zero byte; the padding is not stored.
    EXPECT_EQ(preset.mInternalValues.at("Label"), "ab");
    EXPECT_FLOAT_EQ(preset.mVstValues.at("PresetOnly"), 0.9f);

    TestModifier target;
    PresetManager to(target, nullptr, {});
    to.Wrapper().UpdateFlagsToLoadPreset();
    ASSERT_TRUE(to.Wrapper().LoadAllParametersFromPreset(preset));
    // Comparing the whole maps also shows that no additional VST parameter was written.
    EXPECT_EQ(target.mVst, source.mVst);
    EXPECT_FLOAT_EQ(target.Float(ratio), 0.25f);
    // The text with its zero, padded to the parameter's eight bytes.
    EXPECT_EQ(target.mInternal.at(label), (std::vector<char>{'a', 'b', 0, 0, 0, 0, 0, 0}));
    for (const auto& [id, cid] : target.mWrites)
        EXPECT_EQ(cid, kControllerIdPreset) << id;
    // Not saved in presets, so loading one must not give it a value, not even its default.
    EXPECT_EQ(target.mInternal.count(engineOnly), 0u);
}

TEST_F(PresetWrapperTest, MissingAndUnreadableValuesTakeTheirFallbacks)
{
    TestModifier modifier;
    PresetManager manager(modifier, nullptr, {});
    manager.Wrapper().UpdateFlagsToLoadPreset();
    PresetData preset;
    // Gain, the cuts and the label are missing and take their defaults. Ratio is present but
    // unreadable, and that is a different case: it becomes -1, not its default of 0.75.
    preset.mInternalValues = {{"Ratio", "not a number"}};
    LogCapture log({"preset"});
    manager.Wrapper().LoadAllParametersFromPreset(preset);
    EXPECT_FLOAT_EQ(modifier.mVst.at(gain), 0.5f);
    EXPECT_FLOAT_EQ(modifier.mVst.at(cut1), 0.2f);
    EXPECT_FLOAT_EQ(modifier.Float(ratio), -1.0f);
    EXPECT_TRUE(log.Contains("error when loading param Ratio of type float but with default value not a number"));
    EXPECT_EQ(modifier.mInternal.at(label), (std::vector<char>{'d', 'e', 'f', 0, 0, 0, 0, 0}));

    // A text that fills the parameter's eight bytes keeps them all; a longer one is cut.
    for (const char* text : {"01234567", "0123456789"})
    {
        preset.mInternalValues = {{"Label", text}};
        EXPECT_TRUE(manager.Wrapper().LoadAllParametersFromPreset(preset));
        EXPECT_EQ(modifier.mInternal.at(label), (std::vector<char>{'0', '1', '2', '3', '4', '5', '6', '7'})) << text;
    }
}

TEST_F(PresetWrapperTest, ALoadThatCannotApplyAValueSaysSo)
{
    // A parameter side that refuses the label: every other value is still applied.
    class Refusing : public TestModifier
    {
    public:
        // The id to refuse, set by the test once the fixture has handed out the ids.
        unsigned mRefused = 0;
        bool mStoresRefused = false; // stored, but not passed on
        bool SetInternalValue(unsigned id, unsigned size, void const* data, ControllerId cid) override
        {
            if (id == mRefused && !mStoresRefused)
                return false;
            // The base class stores the value first, then the refused id still reports failure. In
            // both modes the loader sees false, so it can tell them apart only by what the
            // parameter holds afterwards.
            return TestModifier::SetInternalValue(id, size, data, cid) && id != mRefused;
        }
    } modifier;
    modifier.mRefused = label;
    PresetManager manager(modifier, nullptr, {});
    manager.Wrapper().UpdateFlagsToLoadPreset();
    PresetData preset;
    preset.mVstValues = {{"Gain", 0.75f}};
    preset.mInternalValues = {{"Label", "abc"}, {"Ratio", "0.5"}};
    LogCapture log({"preset"});
    // One refused value makes the whole result false without stopping the others. The state
    // variants below report it in the same way.
    EXPECT_FALSE(manager.Wrapper().LoadAllParametersFromPreset(preset));
    EXPECT_TRUE(log.Contains("could not apply the value of param Label"));
    EXPECT_FLOAT_EQ(modifier.mVst.at(gain), 0.75f);
    EXPECT_FLOAT_EQ(modifier.Float(ratio), 0.5f);
    EXPECT_FALSE(LoadStateParametersFromPreset(modifier, preset, kSavedInState));
    EXPECT_FALSE(manager.Wrapper().FillCurrentStateFromPreset(preset));

    // A value the parameter holds although passing it on failed counts as applied.
    modifier.mStoresRefused = true;
    EXPECT_TRUE(manager.Wrapper().LoadAllParametersFromPreset(preset));
    EXPECT_EQ(modifier.mInternal.at(label), (std::vector<char>{'a', 'b', 'c', 0, 0, 0, 0, 0}));
}

TEST_F(PresetWrapperTest, SingleStateLeavesPartsAboveZeroOut)
{
    TestModifier modifier;
    modifier.mVst = {{cut0, 0.4f}, {cut1, 0.6f}};
    PresetManager manager(modifier, nullptr, {});
    manager.Wrapper().UpdateFlagsToSaveInPreset();
    // In single state, parameters with a single id above 0 are left out. Here that is Cut1; Cut0
    // has id 0 and stays, as do those with -1.
    manager.SetSingleState(true);
    PresetData preset = manager.Wrapper().LoadAllParametersIntoPreset();
    EXPECT_EQ(preset.mVstValues.count("Cut1"), 0u);
    EXPECT_EQ(preset.mVstValues.count("Cut0"), 1u);
    // Put in by hand, since saving left it out, to show that loading skips it too. Cut1 keeps 0.6
    // and gets neither the preset's 0.9 nor its default of 0.2.
    preset.mVstValues["Cut1"] = 0.9f;
    manager.Wrapper().LoadAllParametersFromPreset(preset);
    EXPECT_FLOAT_EQ(modifier.mVst.at(cut1), 0.6f);
}

TEST_F(PresetWrapperTest, SoundDesignMarkerKeepsTheFactoryFlagOfSavedPresets)
{
    for (const bool marker : {false, true})
    {
        TempDir dir;
        const std::string resources = dir.str() + "/res/";
        // The file is empty: its presence in a resource folder is what counts. It is written
        // before the manager is built with that folder.
        if (marker)
            WriteFile(dir.path() / "res" / kSoundDesignModeFile, "");
        TestModifier modifier;
        PresetManager manager(modifier, nullptr, {resources});
        EXPECT_EQ(manager.IsSoundDesignModeActive(), marker);
        manager.mPresetFolder = dir.str() + "/presets";
        // The id claims to be a factory preset in both runs. Without the marker, Save clears that
        // flag and writes below User; with it, the flag stays and the file goes below Factory.
        manager.mCurrentState.mData.mId = PresetDataId("Init", "Init", "Keys", true);
        ASSERT_TRUE(manager.Save(manager.mCurrentState.mData));
        EXPECT_EQ(manager.mCurrentState.mData.mId.mIsFactory, marker);
        EXPECT_EQ(std::filesystem::exists(dir.path() / "presets/Factory/Init/Init"), marker);
        EXPECT_EQ(std::filesystem::exists(dir.path() / "presets/User/Init/Init"), !marker);
    }
}

TEST_F(PresetWrapperTest, PushOnCurrentStateTakesThePartIds)
{
    TestModifier modifier;
    PresetManager manager(modifier, nullptr, {});
    PresetData restored;
    restored.mChildren = {{"A", "B", "T", false}, {"C", "B", "T", true}};
    manager.PushOnCurrentState(restored);
    EXPECT_EQ(manager.mCurrentState.mData.mChildren, restored.mChildren);
    // Passes the manager its own data. An implementation that emptied the target before copying
    // would lose the part ids here.
    manager.PushOnCurrentState(manager.mCurrentState.mData);
    EXPECT_EQ(manager.mCurrentState.mData.mChildren, restored.mChildren);
}

TEST_F(PresetWrapperTest, DefaultPresetOfTheLayoutFile)
{
    TempDir dir;
    // The presets below have the factory flag, so SaveToFile places them under this folder, for
    // example Factory/Basics/Init.
    const std::string factory = dir.str() + "/Factory";
    PresetData single;
    single.mId = PresetDataId("Init", "Basics", "Keys", true);
    single.mVstValues = {{"Gain", 0.8f}, {"PresetOnly", 0.7f}};
    ASSERT_TRUE(single.SaveToFile(dir.str()));
    PresetData embedded = single;
    embedded.mId.mName = "Embedded";
    embedded.mMode = PresetData::kModeMultiEmbedded;
    ASSERT_TRUE(embedded.SaveToFile(dir.str()));
    PresetData linked = single;
    linked.mId.mName = "Linked";
    linked.mMode = PresetData::kModeMultiLinked;
    ASSERT_TRUE(linked.SaveToFile(dir.str()));
    // Lies where a preset of that name would be, so it is found and then fails on its content, not
    // on its absence.
    WriteFile(dir.path() / "Factory/Basics/Broken", "not an archive");

    // Each call overwrites the same gui.xml, so a returned path stands for the latest element
    // only.
    const auto layout = [&](const std::string& element) {
        const std::string path = dir.str() + "/gui.xml";
        WriteFile(path, "<?xml version=\"1.0\"?><rootnode version=\"1.0.0\">" + element + "</rootnode>");
        return path;
    };
    // The id that InitFromPreset returns when it applies nothing.
    const PresetDataId empty("", "", "Unknown", false);
    struct Case
    {
        const char* what;
        const char* element;  // null: no layout file
        const char* logged;
        bool whole = false;   // the element is the whole file
    };
    // These cases are reported in the log and by the empty id, not by an exception. The bank ".."
    // would lead out of the Factory folder, so it is turned down as a name before it can be used
    // as a path.
    const Case refused[] = {
        {"no layout", nullptr, "GUI XML file not found for default preset initialization "},
        {"empty layout", "", "GUI XML file not found for default preset initialization ", true},
        {"malformed layout", "<rootnode><default_preset", "GUI XML file not found for default preset initialization ",
         true},
        {"layout without rootnode", "<other/>", "GUI XML file not found for default preset initialization ", true},
        {"no element", "<constants/>", "No default preset specified (Node default_preset, Attribute bank and preset)"},
        {"missing file", "<default_preset bank=\"Basics\" preset=\"Gone\"/>", "Load preset failed [File not found] "},
        {"broken file", "<default_preset bank=\"Basics\" preset=\"Broken\"/>",
         "Load preset failed [Invalid file content] "},
        {"name that is not a file", "<default_preset bank=\"..\" preset=\"Init\"/>",
         "Load preset failed [not a file name] "},
    };
    for (const auto& c : refused)
    {
        // A new modifier for each case, so the check for no writes cannot be disturbed by an
        // earlier one.
        TestModifier modifier;
        std::string path = c.element ? layout(c.element) : dir.str() + "/none.xml";
        if (c.whole)
            WriteFile(path, c.element);
        LogCapture log({"init"});
        EXPECT_EQ(InitFromPreset(modifier, path, factory), empty) << c.what;
        EXPECT_TRUE(log.Contains(c.logged)) << c.what << "\n" << log.Text();
        EXPECT_TRUE(modifier.mWrites.empty()) << c.what;
    }

    TestModifier modifier;
    // An element that is there but lacks an attribute, or that names a linked multi preset, throws
    // instead of returning the empty id. The final check shows that both happen before any value
    // is written.
    EXPECT_THROW(InitFromPreset(modifier, layout("<default_preset bank=\"Basics\"/>"), factory), CException);
    EXPECT_THROW(InitFromPreset(modifier, layout("<default_preset bank=\"Basics\" preset=\"Linked\"/>"), factory),
                 CException);
    EXPECT_TRUE(modifier.mWrites.empty());

    // An embedded multi preset is accepted like a single one; its own values are applied.
    for (const char* name : {"Init", "Embedded"})
    {
        TestModifier applied;
        const std::string element = std::string("<default_preset bank=\"Basics\" preset=\"") + name + "\"/>";
        const PresetDataId id = InitFromPreset(applied, layout(element), factory);
        EXPECT_EQ(id, PresetDataId(name, "Basics", "Keys", true));
        EXPECT_FLOAT_EQ(applied.mVst.at(gain), 0.8f);
        EXPECT_FLOAT_EQ(applied.mVst.at(cut0), 0.1f) << "missing from the preset: its default";
        EXPECT_EQ(applied.mVst.count(presetOnly), 0u) << "not saved in state: untouched";
        // Although the values come from a preset, they are written with the state's controller id,
        // and with the state's choice of parameters.
        for (const auto& [pid, cid] : applied.mWrites)
            EXPECT_EQ(cid, kControllerIdState) << pid;
    }
}

TEST(PresetStream, ArchivesGoThroughVst3StreamsUnchanged)
{
    PresetData preset;
    preset.mId = PresetDataId("Init", "Basics", "Keys", true);
    preset.mVstValues = {{"Gain", 0.8f}};
    preset.mInternalValues = {{"Label", "x y"}};
    const std::string archive = Velmara::JuceVelmaraLib::PresetArchiveText(preset);

    Steinberg::MemoryStream stream;
    const char header[] = "HOSTHEADER";
    // Ten bytes of foreign data without the closing zero. The archive must be written from the
    // current position on, leaving what precedes it alone.
    stream.write(const_cast<char*>(header), 10, nullptr);
    stream << preset;
    EXPECT_EQ(std::string(stream.getData() + 10, stream.getSize() - 10), archive);

    // Reading also starts at the current position, so the caller has to move past the header
    // first.
    stream.seek(10, Steinberg::IBStream::kIBSeekSet, nullptr);
    PresetData read;
    // The operator points at its target in both directions: a stream on the left is written, a
    // preset on the left is read.
    read << stream;
    EXPECT_EQ(read, preset);

    // A truncated state is refused and leaves the preset as it was.
    Steinberg::MemoryStream truncated;
    truncated.write(const_cast<char*>(archive.data()), static_cast<Steinberg::int32>(archive.size() / 2), nullptr);
    truncated.seek(0, Steinberg::IBStream::kIBSeekSet, nullptr);
    EXPECT_THROW(read << truncated, CException);
    // The preset still equals the one read before, so the archive must be checked completely
    // before anything is assigned. An empty stream is treated in the same way.
    EXPECT_EQ(read, preset);
    Steinberg::MemoryStream empty;
    EXPECT_THROW(read << empty, CException);
    EXPECT_EQ(read, preset);
}

namespace
{
// Takes at most `room` bytes in all.
class ShortStream : public Steinberg::MemoryStream
{
public:
    explicit ShortStream(Steinberg::int32 room) : mRoom(room) {}
    Steinberg::tresult PLUGIN_API write(void* buffer, Steinberg::int32 numBytes, Steinberg::int32* written) override
    {
        // A write beyond the room is cut, not refused. The base class reports success for the
        // shortened write, so the count in written is what reveals the loss.
        const Steinberg::int32 taken = std::min(numBytes, mRoom);
        mRoom -= taken;
        return MemoryStream::write(buffer, taken, written);
    }

private:
    Steinberg::int32 mRoom;
};
}  // namespace

TEST(PresetStream, HostStateRefusesAStreamThatTakesFewerBytes)
{
    PresetData preset;
    preset.mVstValues = {{"Gain", 0.8f}};
    const std::string archive = Velmara::JuceVelmaraLib::PresetArchiveText(preset);
    LogCapture log({"preset"});
    // Room for exactly the archive, which must pass. The stream below has one byte less and must
    // fail, so the limit is tested from both sides.
    ShortStream whole(static_cast<Steinberg::int32>(archive.size()));
    EXPECT_TRUE(WriteHostState(whole, preset, "unused.bin"));
    // The host state is the plain archive, with nothing before or after it.
    EXPECT_EQ(std::string(whole.getData(), whole.getSize()), archive);
    EXPECT_FALSE(log.Contains("error while writing in IBstream"));
    ShortStream shorter(static_cast<Steinberg::int32>(archive.size()) - 1);
    EXPECT_FALSE(WriteHostState(shorter, preset, "unused.bin"));
    EXPECT_TRUE(log.Contains("error while writing in IBstream"));
}

namespace
{
// Knows some of the optional internal parameters and records what the manager sets.
class TestController : public IPresetManagerController
{
public:
    // For an unknown name the id is left as it was, so callers must look at the result before
    // using it.
    bool GetOptionalParamId(std::string const& name, unsigned& id) const override
    {
        const auto found = mOptional.find(name);
        if (found == mOptional.end())
            return false;
        id = found->second;
        return true;
    }
    bool SetParamFromX(ControllerId cid, unsigned id, ParamValue const& value, bool) override
    {
        // Records the float form of the value in call order. The result is true in every case, so
        // a refusing controller is not covered by this fake.
        mCalls.push_back({id, value.GetFloat(), cid});
        return true;
    }
    struct Call
    {
        unsigned id;
        float value;
        ControllerId cid;
    };
    std::map<std::string, unsigned> mOptional;
    std::vector<Call> mCalls;
};
}  // namespace

TEST_F(PresetWrapperTest, ControllerOptionalParametersFollowLoadSaveAndMode)
{
    TempDir dir;
    TestModifier modifier;
    TestController controller;
    controller.mOptional = {{"PresetLoading", 11}, {"BuildNumber", 12}, {"PresetMode", 13}};
    PresetManager manager(modifier, &controller, {});
    manager.mPresetFolder = dir.str();
    PresetData embedded;
    embedded.mId = PresetDataId("Layer", "Bank", "Keys", false);
    embedded.mMode = PresetData::kModeMultiEmbedded;
    // The preset goes into the list but not into a file, so Load has to work from memory.
    manager.mPresetList.Insert(embedded);

    ASSERT_TRUE(manager.Load(embedded));
    // At least three calls: loading on, the mode, loading off. This must be an ASSERT, because
    // front() and back() need a list that is not empty.
    ASSERT_GE(controller.mCalls.size(), 3u);
    EXPECT_EQ(controller.mCalls.front().id, 11u);
    EXPECT_FLOAT_EQ(controller.mCalls.front().value, 1.0f);
    EXPECT_EQ(controller.mCalls.front().cid, kControllerIdInternal);
    // The loading parameter encloses everything else: 1 comes first and 0 last, so the controller
    // sees the mode change while loading is still marked.
    EXPECT_EQ(controller.mCalls.back().id, 11u);
    EXPECT_FLOAT_EQ(controller.mCalls.back().value, 0.0f);
    // Searched by id, because other calls may lie between the first and the last. The mode is sent
    // with the preset's controller id, the loading mark with the internal one.
    const auto mode = std::find_if(controller.mCalls.begin(), controller.mCalls.end(),
                                   [](const TestController::Call& c) { return c.id == 13; });
    ASSERT_NE(mode, controller.mCalls.end());
    EXPECT_FLOAT_EQ(mode->value, 1.0f);
    EXPECT_EQ(mode->cid, kControllerIdPreset);
    EXPECT_FALSE(manager.IsLoadingPreset());

    // Emptied so that front() is the first call made by Save, not one left from Load.
    controller.mCalls.clear();
    ASSERT_TRUE(manager.Save(manager.mCurrentState.mData));
    ASSERT_FALSE(controller.mCalls.empty());
    EXPECT_EQ(controller.mCalls.front().id, 12u);
    EXPECT_FLOAT_EQ(controller.mCalls.front().value, 0.00009f);

    // Without the optional parameters nothing is set.
    TestController bare;
    PresetManager plain(modifier, &bare, {});
    plain.mPresetList.Insert(embedded);
    ASSERT_TRUE(plain.Load(embedded));
    plain.SetCurrentPreset(embedded.mId);
    EXPECT_TRUE(bare.mCalls.empty());
}

TEST_F(PresetWrapperTest, ControllerBoundManagerServesTheControllerInterface)
{
    TempDir dir;
    PresetData lead;
    lead.mId = PresetDataId("Lead", "Mine", "Keys", false);
    lead.mVstValues = {{"Gain", 0.7f}};
    lead.mChildren = {};
    ASSERT_TRUE(lead.SaveToFile(dir.str()));

    TestModifier modifier;
    TestController controller;
    controller.mOptional = {{"PresetMode", 13}};
    auto bound = std::make_unique<ControllerBoundPresetManager>(modifier, &controller, std::vector<std::string>{});
    // Taken before ownership moves to the interface pointer. It reaches members that the interface
    // does not offer and stays valid as long as held lives.
    ControllerBoundPresetManager* manager = bound.get();
    std::unique_ptr<IControllerPresetManager> held = std::move(bound);

    // Setting the folder and filling the list are separate calls. The folder comes first, as the
    // refresh reads the presets from it.
    held->SetPresetRootFolder(dir.str());
    held->RefreshLibraryCache();
    ASSERT_EQ(manager->mPresetList.mPresets.size(), 1u);
    // Called through the interface, yet it has to end in the plug-in manager's version, which
    // tells the controller about the mode.
    held->SetCurrentPreset(lead.mId);
    EXPECT_EQ(held->GetCurrentPresetId(), lead.mId);
    EXPECT_FALSE(controller.mCalls.empty()) << "the plug-in manager's SetCurrentPreset runs";
    // A change to one parameter marks the current state as modified.
    held->ModifyParameter(gain);
    EXPECT_TRUE(manager->mCurrentState.mModified);
    PresetData restored;
    restored.mChildren = {{"A", "B", "T", false}};
    held->PushOnCurrentState(restored);
    EXPECT_EQ(manager->mCurrentState.mData.mChildren, restored.mChildren);
    // Load also works on the bound manager and carries the file's values through to the modifier.
    ASSERT_TRUE(manager->Load(lead));
    EXPECT_FLOAT_EQ(modifier.mVst.at(gain), 0.7f);
}
