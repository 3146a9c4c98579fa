/*
 * Hosts one plug-in inside a test: creates it from a factory, connects its component and
 * controller, runs blocks through it and moves its state in and out as bytes. The PluginPair does
 * the creation and the release, and the instance adds the host objects, the message proxies and
 * the processing state. A caller gets an instance from Create, then calls setup and start before
 * process, and stop afterwards; the destructor does whatever of the shutdown is left.
 */
#include "DirectHost.h"

#include <public.sdk/source/common/memorystream.h>
#include <pluginterfaces/base/ustring.h>

#include <cmath>
#include <cstring>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace tavrin::test::host
{
namespace
{
// Takes the stream's whole content whatever its position, so no seek is needed after getState.
bool ReadStream(MemoryStream& stream, std::vector<char>& bytes)
{
    bytes.assign(stream.getData(), stream.getData() + stream.getSize());
    return true;
}
}  // namespace

std::unique_ptr<PluginInstance> PluginInstance::Create(IPluginFactory* factory, const TUID processorCid,
                                                       Connection connection, std::string& error,
                                                       bool keepFailedComponent, std::u16string hostName)
{
    if (!factory)
    {
        error = "no factory";
        return nullptr;
    }
    // Held by unique_ptr from here on, so the early returns below run the destructor, which takes
    // down what was made so far.
    std::unique_ptr<PluginInstance> instance(new PluginInstance);
    instance->mHost = owned(new HostApplication(std::move(hostName)));
    instance->mHandler = owned(new ComponentHandler);

    Velmara::Vst3Host::PluginPair::Options options;
    options.keepFailedComponent = keepFailedComponent;
    const bool made = instance->mPair.SetUp(factory, processorCid,
                                            static_cast<IHostApplication*>(instance->mHost.get()), options, error);
    instance->mComponent = instance->mPair.Component();
    instance->mProcessor = instance->mPair.Processor();
    instance->mController = instance->mPair.Controller();
    // With keepFailedComponent a pair can be made although initialize failed; this keeps that
    // answer.
    instance->mComponentInitializeResult = instance->mPair.ComponentInitializeResult();
    if (!made)
        return nullptr;
    instance->mController->setComponentHandler(instance->mHandler);

    if (!instance->mPair.ControllerIsComponent() && instance->connect(connection) != kResultOk)
    {
        error = "connection of processor and controller failed";
        return nullptr;
    }
    if (instance->syncControllerFromComponent() != kResultOk)
    {
        error = "the controller refused the component state";
        return nullptr;
    }
    return instance;
}

tresult PluginInstance::connect(Connection connection)
{
    if (connection == Connection::kNone)
        return kResultOk;
    if (connection == Connection::kDirect)
        return mPair.Connect();
    // QueryInterfaceOf returns a reference that has to be released here on both paths, also when
    // only one of the two points was found.
    auto* componentPoint = Velmara::Vst3Host::QueryInterfaceOf<IConnectionPoint>(mComponent);
    auto* controllerPoint = Velmara::Vst3Host::QueryInterfaceOf<IConnectionPoint>(mController);
    if (!componentPoint || !controllerPoint)
    {
        if (componentPoint)
            componentPoint->release();
        if (controllerPoint)
            controllerPoint->release();
        return kResultFalse;
    }
    // Each proxy is named after the side it leads to and wraps that side's point: the component is
    // connected to mToController, the controller to mToProcessor.
    mToController = owned(new MessageProxy(controllerPoint));
    mToProcessor = owned(new MessageProxy(componentPoint));
    // The pair queries both points again in Connect and keeps those references itself.
    componentPoint->release();
    controllerPoint->release();
    return mPair.Connect(mToController, mToProcessor);
}

PluginInstance::~PluginInstance()
{
    teardown();
}

void PluginInstance::teardown()
{
    if (mProcessing && mProcessor)
        mProcessor->setProcessing(false);
    if (mActive && mComponent)
        mComponent->setActive(false);
    mProcessing = mActive = false;

    // Both sides are disconnected from the proxies before these are detached; the pair's TearDown
    // then finds nothing left to disconnect.
    mPair.Disconnect();
    if (mToController)
        mToController->detach();
    if (mToProcessor)
        mToProcessor->detach();
    mComponent = nullptr;
    mProcessor = nullptr;
    mController = nullptr;
    mPair.TearDown();
}

// Call it before start, since VST 3 expects setupProcessing while the component is inactive.
tresult PluginInstance::setup(double sampleRate, int32 maxSamples, int32 sampleSize)
{
    ProcessSetup setup{};
    setup.processMode = kRealtime;
    setup.symbolicSampleSize = sampleSize;
    setup.maxSamplesPerBlock = maxSamples;
    setup.sampleRate = sampleRate;
    return mProcessor->setupProcessing(setup);
}

tresult PluginInstance::start()
{
    tresult result = mComponent->setActive(true);
    if (result != kResultOk)
        return result;
    // Recorded before setProcessing is tried, so that stop or teardown deactivates the component
    // even when that call fails.
    mActive = true;
    result = mProcessor->setProcessing(true);
    mProcessing = result == kResultOk;
    return result;
}

tresult PluginInstance::stop()
{
    tresult result = kResultOk;
    if (mProcessing)
        result = mProcessor->setProcessing(false);
    mProcessing = false;
    if (mActive)
    {
        const tresult deactivated = mComponent->setActive(false);
        // The first failure wins: if setProcessing fails and setActive succeeds, the failure is
        // returned, but the component has been deactivated all the same.
        if (result == kResultOk)
            result = deactivated;
    }
    mActive = false;
    return result;
}

tresult PluginInstance::process(ProcessBlock& block, int32 numSamples)
{
    return mProcessor->process(block.data(numSamples));
}

bool PluginInstance::getComponentState(std::vector<char>& bytes) const
{
    auto stream = owned(new MemoryStream);
    if (mComponent->getState(stream) != kResultOk)
        return false;
    return ReadStream(*stream, bytes);
}

tresult PluginInstance::setComponentState(const std::vector<char>& bytes)
{
    auto stream = owned(new MemoryStream);
    int32 written = 0;
    stream->write(const_cast<char*>(bytes.data()), static_cast<int32>(bytes.size()), &written);
    // Writing leaves the position at the end; without the seek setState would find nothing to
    // read.
    stream->seek(0, IBStream::kIBSeekSet, nullptr);
    return mComponent->setState(stream);
}

bool PluginInstance::getControllerState(std::vector<char>& bytes) const
{
    auto stream = owned(new MemoryStream);
    if (mController->getState(stream) != kResultOk)
        return false;
    return ReadStream(*stream, bytes);
}

tresult PluginInstance::setControllerState(const std::vector<char>& bytes)
{
    auto stream = owned(new MemoryStream);
    int32 written = 0;
    stream->write(const_cast<char*>(bytes.data()), static_cast<int32>(bytes.size()), &written);
    stream->seek(0, IBStream::kIBSeekSet, nullptr);
    return mController->setState(stream);
}

tresult PluginInstance::syncControllerFromComponent()
{
    // kResultOk also comes back when the component gives no state, so it does not prove that
    // setComponentState was called.
    return mPair.SyncControllerFromComponent();
}

IPtr<Message> PluginInstance::makeTextMessage(const std::string& text) const
{
    auto message = owned(new Message);
    message->setMessageID("TextMessage");
    std::u16string wide(text.begin(), text.end());
    message->getAttributes()->setString("Text", reinterpret_cast<const TChar*>(wide.c_str()));
    return message;
}

// Starts from zero, so a count of 0 gives 0; samples 0.2 and -0.7 give 0.7.
float Peak(const float* samples, int32 count)
{
    float peak = 0.0f;
    for (int32 i = 0; i < count; ++i)
        peak = std::max(peak, std::fabs(samples[i]));
    return peak;
}
}  // namespace tavrin::test::host
