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
template <typename I>
I* Query(FUnknown* object)
{
    void* result = nullptr;
    if (object && object->queryInterface(I::iid, &result) == kResultOk)
        return static_cast<I*>(result);
    return nullptr;
}

bool ReadStream(MemoryStream& stream, std::vector<char>& bytes)
{
    bytes.assign(stream.getData(), stream.getData() + stream.getSize());
    return true;
}
}  // namespace

std::unique_ptr<PluginInstance> PluginInstance::Create(IPluginFactory* factory, const TUID processorCid,
                                                       Connection connection, std::string& error,
                                                       bool keepFailedComponent)
{
    if (!factory)
    {
        error = "no factory";
        return nullptr;
    }
    std::unique_ptr<PluginInstance> instance(new PluginInstance);
    instance->mHost = owned(new HostApplication);
    instance->mHandler = owned(new ComponentHandler);

    void* object = nullptr;
    if (factory->createInstance(processorCid, IComponent::iid, &object) != kResultOk || !object)
    {
        error = "the factory cannot create the component";
        return nullptr;
    }
    instance->mComponent = static_cast<IComponent*>(object);
    instance->mComponentInitializeResult =
        instance->mComponent->initialize(static_cast<IHostApplication*>(instance->mHost.get()));
    if (instance->mComponentInitializeResult != kResultOk && !keepFailedComponent)
    {
        error = "component initialize failed";
        return nullptr;
    }
    instance->mComponentInitialized = true;
    instance->mProcessor = Query<IAudioProcessor>(instance->mComponent);
    if (!instance->mProcessor)
    {
        error = "the component has no IAudioProcessor";
        return nullptr;
    }

    instance->mController = Query<IEditController>(instance->mComponent);
    if (instance->mController)
        instance->mControllerIsComponent = true;
    else
    {
        TUID controllerCid;
        if (instance->mComponent->getControllerClassId(controllerCid) != kResultOk)
        {
            error = "the component names no controller class";
            return nullptr;
        }
        object = nullptr;
        if (factory->createInstance(controllerCid, IEditController::iid, &object) != kResultOk || !object)
        {
            error = "the factory cannot create the controller";
            return nullptr;
        }
        instance->mController = static_cast<IEditController*>(object);
        if (instance->mController->initialize(static_cast<IHostApplication*>(instance->mHost.get())) != kResultOk)
        {
            error = "controller initialize failed";
            return nullptr;
        }
        instance->mControllerInitialized = true;
    }
    instance->mController->setComponentHandler(instance->mHandler);

    if (!instance->mControllerIsComponent && instance->connect(connection) != kResultOk)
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
    mComponentPoint = Query<IConnectionPoint>(mComponent);
    mControllerPoint = Query<IConnectionPoint>(mController);
    if (!mComponentPoint || !mControllerPoint)
        return kResultFalse;
    if (connection == Connection::kDirect)
    {
        if (mComponentPoint->connect(mControllerPoint) != kResultOk)
            return kResultFalse;
        return mControllerPoint->connect(mComponentPoint);
    }
    mToController = owned(new MessageProxy(mControllerPoint));
    mToProcessor = owned(new MessageProxy(mComponentPoint));
    if (mComponentPoint->connect(mToController) != kResultOk)
        return kResultFalse;
    return mControllerPoint->connect(mToProcessor);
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

    if (mComponentPoint && mControllerPoint)
    {
        if (mToController)
        {
            mComponentPoint->disconnect(mToController);
            mControllerPoint->disconnect(mToProcessor);
        }
        else
        {
            mComponentPoint->disconnect(mControllerPoint);
            mControllerPoint->disconnect(mComponentPoint);
        }
    }
    if (mToController)
        mToController->detach();
    if (mToProcessor)
        mToProcessor->detach();
    if (mComponentPoint)
        mComponentPoint->release();
    if (mControllerPoint)
        mControllerPoint->release();
    mComponentPoint = mControllerPoint = nullptr;

    if (mController)
    {
        mController->setComponentHandler(nullptr);
        if (mControllerInitialized)
            mController->terminate();
        mController->release();
        mController = nullptr;
    }
    if (mProcessor)
    {
        mProcessor->release();
        mProcessor = nullptr;
    }
    if (mComponent)
    {
        if (mComponentInitialized)
            mComponent->terminate();
        mComponent->release();
        mComponent = nullptr;
    }
    mControllerInitialized = mComponentInitialized = false;
}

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
    if (mControllerIsComponent)
        return kResultOk;
    auto stream = owned(new MemoryStream);
    if (mComponent->getState(stream) != kResultOk)
        return kResultOk;  // a component without state leaves the controller as it is
    stream->seek(0, IBStream::kIBSeekSet, nullptr);
    return mController->setComponentState(stream);
}

IPtr<Message> PluginInstance::makeTextMessage(const std::string& text) const
{
    auto message = owned(new Message);
    message->setMessageID("TextMessage");
    std::u16string wide(text.begin(), text.end());
    message->getAttributes()->setString("Text", reinterpret_cast<const TChar*>(wide.c_str()));
    return message;
}

float Peak(const float* samples, int32 count)
{
    float peak = 0.0f;
    for (int32 i = 0; i < count; ++i)
        peak = std::max(peak, std::fabs(samples[i]));
    return peak;
}
}  // namespace tavrin::test::host
