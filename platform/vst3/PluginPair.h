#pragma once
// A plug-in's processor component and its edit controller as a host holds them: made from a
// factory, initialised, connected, the controller told the component's state, and taken down
// in the reverse order. Part of the host kit (HostKit.h).

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <public.sdk/source/common/memorystream.h>

#include <string>

namespace Velmara
{
namespace Vst3Host
{
template <typename I>
I* QueryInterfaceOf(Steinberg::FUnknown* object)
{
    void* result = nullptr;
    if (object && object->queryInterface(I::iid, &result) == Steinberg::kResultOk)
        return static_cast<I*>(result);
    return nullptr;
}

class PluginPair
{
public:
    struct Options
    {
        // Go on when initialize fails, as hosts do that ignore that answer (the object is
        // still terminated at the end).
        bool keepFailedComponent = false;
        bool keepFailedController = false;
    };

    PluginPair() = default;
    ~PluginPair() { TearDown(); }
    PluginPair(const PluginPair&) = delete;
    PluginPair& operator=(const PluginPair&) = delete;

    // The component of the class, initialised with the context, its processor, and its
    // controller: the component itself, or the class it names, initialised. False with the
    // step that failed in error; what was made is taken down by TearDown.
    bool SetUp(Steinberg::IPluginFactory* factory, const Steinberg::TUID processorClass,
               Steinberg::FUnknown* context, Options options, std::string& error)
    {
        using namespace Steinberg;
        using namespace Steinberg::Vst;
        if (!factory)
        {
            error = "no factory";
            return false;
        }
        void* object = nullptr;
        if (factory->createInstance(processorClass, IComponent::iid, &object) != kResultOk || !object)
        {
            error = "the factory cannot create the component";
            return false;
        }
        mComponent = static_cast<IComponent*>(object);
        mComponentInitializeResult = mComponent->initialize(context);
        if (mComponentInitializeResult != kResultOk && !options.keepFailedComponent)
        {
            error = "component initialize failed";
            return false;
        }
        mComponentInitialized = true;
        mProcessor = QueryInterfaceOf<IAudioProcessor>(mComponent);
        if (!mProcessor)
        {
            error = "the component has no IAudioProcessor";
            return false;
        }
        mController = QueryInterfaceOf<IEditController>(mComponent);
        if (mController)
        {
            mControllerIsComponent = true;
            return true;
        }
        TUID controllerClass;
        if (mComponent->getControllerClassId(controllerClass) != kResultOk)
        {
            error = "the component names no controller class";
            return false;
        }
        object = nullptr;
        if (factory->createInstance(controllerClass, IEditController::iid, &object) != kResultOk || !object)
        {
            error = "the factory cannot create the controller";
            return false;
        }
        mController = static_cast<IEditController*>(object);
        if (mController->initialize(context) != kResultOk && !options.keepFailedController)
        {
            error = "controller initialize failed";
            return false;
        }
        mControllerInitialized = true;
        return true;
    }

    // Connects component and controller, each to the given stand-in of the other when one is
    // given (a host's message thread), else to the other directly. kResultOk without
    // connecting when the controller is the component; kResultFalse when either has no
    // connection point or refuses the other.
    Steinberg::tresult Connect(Steinberg::Vst::IConnectionPoint* toController = nullptr,
                               Steinberg::Vst::IConnectionPoint* toComponent = nullptr)
    {
        using namespace Steinberg;
        using namespace Steinberg::Vst;
        if (mControllerIsComponent)
            return kResultOk;
        mComponentPoint = QueryInterfaceOf<IConnectionPoint>(mComponent);
        mControllerPoint = QueryInterfaceOf<IConnectionPoint>(mController);
        if (!mComponentPoint || !mControllerPoint)
            return kResultFalse;
        mToController = toController ? toController : mControllerPoint;
        mToComponent = toComponent ? toComponent : mComponentPoint;
        tresult const first = mComponentPoint->connect(mToController);
        tresult const second = mControllerPoint->connect(mToComponent);
        return first == kResultOk && second == kResultOk ? kResultOk : kResultFalse;
    }

    // The component's state handed to the controller's setComponentState, as hosts do after
    // loading; a component without state leaves the controller as it is.
    Steinberg::tresult SyncControllerFromComponent()
    {
        using namespace Steinberg;
        if (mControllerIsComponent)
            return kResultOk;
        auto stream = owned(new MemoryStream);
        if (mComponent->getState(stream) != kResultOk)
            return kResultOk;
        stream->seek(0, IBStream::kIBSeekSet, nullptr);
        return mController->setComponentState(stream);
    }

    // Undoes Connect (the connection points are kept until TearDown).
    void Disconnect()
    {
        if (mComponentPoint && mControllerPoint && mToController && mToComponent)
        {
            mComponentPoint->disconnect(mToController);
            mControllerPoint->disconnect(mToComponent);
        }
        mToController = mToComponent = nullptr;
    }

    // Disconnects, then terminates and releases controller, processor and component (each
    // terminated only when it was initialised).
    void TearDown()
    {
        Disconnect();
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
        mControllerInitialized = mComponentInitialized = mControllerIsComponent = false;
    }

    Steinberg::Vst::IComponent* Component() const { return mComponent; }
    Steinberg::Vst::IAudioProcessor* Processor() const { return mProcessor; }
    Steinberg::Vst::IEditController* Controller() const { return mController; }
    bool ControllerIsComponent() const { return mControllerIsComponent; }
    bool Connected() const { return mToController != nullptr; }
    Steinberg::tresult ComponentInitializeResult() const { return mComponentInitializeResult; }

private:
    Steinberg::Vst::IComponent* mComponent = nullptr;
    Steinberg::Vst::IAudioProcessor* mProcessor = nullptr;
    Steinberg::Vst::IEditController* mController = nullptr;
    Steinberg::Vst::IConnectionPoint* mComponentPoint = nullptr;
    Steinberg::Vst::IConnectionPoint* mControllerPoint = nullptr;
    Steinberg::Vst::IConnectionPoint* mToController = nullptr;  // what the component is connected to
    Steinberg::Vst::IConnectionPoint* mToComponent = nullptr;   // what the controller is connected to
    bool mComponentInitialized = false;
    bool mControllerInitialized = false;
    bool mControllerIsComponent = false;
    Steinberg::tresult mComponentInitializeResult = Steinberg::kResultFalse;
};
}  // namespace Vst3Host
}  // namespace Velmara
