#pragma once
// Direct in-process test host: one plug-in instance (component, audio processor and edit
// controller) driven straight through the SDK interfaces. It initialises both sides with a
// HostApplication, gives the controller a recording ComponentHandler, connects processor and
// controller (directly or through copying MessageProxy objects), passes the component state
// to the controller, and tears everything down in the order hosts use.

#include "HostObjects.h"
#include "vst3/PluginPair.h"
#include "ProcessBlock.h"

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>

#include <memory>
#include <string>
#include <vector>

namespace tavrin::test::host
{
enum class Connection { kNone, kDirect, kProxy };

class PluginInstance
{
public:
    // Creates the class processorCid of factory and its controller, initialises and connects
    // them; null with the reason in error when a step fails (what was made is torn down).
    // With keepFailedComponent the host goes on when the component's initialize fails, as
    // hosts do that ignore that answer (the component is still terminated at the end).
    // hostName is what the host application answers to getName.
    static std::unique_ptr<PluginInstance> Create(Steinberg::IPluginFactory* factory, const Steinberg::TUID processorCid,
                                                  Connection connection, std::string& error,
                                                  bool keepFailedComponent = false,
                                                  std::u16string hostName = u"Tavrin Direct Host");
    // The component's answer to initialize.
    Steinberg::tresult componentInitializeResult() const { return mComponentInitializeResult; }
    ~PluginInstance();
    PluginInstance(const PluginInstance&) = delete;
    PluginInstance& operator=(const PluginInstance&) = delete;

    Steinberg::Vst::IComponent* component() const { return mComponent; }
    Steinberg::Vst::IAudioProcessor* processor() const { return mProcessor; }
    Steinberg::Vst::IEditController* controller() const { return mController; }
    HostApplication& hostApplication() const { return *mHost; }
    ComponentHandler& componentHandler() const { return *mHandler; }
    // The proxies of a kProxy connection (null otherwise): towards the controller and towards the processor.
    MessageProxy* proxyToController() const { return mToController.get(); }
    MessageProxy* proxyToProcessor() const { return mToProcessor.get(); }

    // setupProcessing with the given values.
    Steinberg::tresult setup(double sampleRate, Steinberg::int32 maxSamples,
                             Steinberg::int32 sampleSize = Steinberg::Vst::kSample32);
    // setActive(true) then setProcessing(true); stop() undoes both.
    Steinberg::tresult start();
    Steinberg::tresult stop();
    Steinberg::tresult process(ProcessBlock& block, Steinberg::int32 numSamples);

    // Component and controller state as bytes; the setters answer the plug-in's result.
    bool getComponentState(std::vector<char>& bytes) const;
    Steinberg::tresult setComponentState(const std::vector<char>& bytes);
    bool getControllerState(std::vector<char>& bytes) const;
    Steinberg::tresult setControllerState(const std::vector<char>& bytes);
    // The component's state handed to the controller's setComponentState, as hosts do after loading.
    Steinberg::tresult syncControllerFromComponent();

    // A message from the host's side to the processor (or controller), as the peer would send it.
    Steinberg::IPtr<Message> makeTextMessage(const std::string& text) const;

private:
    PluginInstance() = default;
    Steinberg::tresult connect(Connection connection);
    void teardown();

    Steinberg::IPtr<HostApplication> mHost;
    Steinberg::IPtr<ComponentHandler> mHandler;
    Steinberg::IPtr<MessageProxy> mToController;
    Steinberg::IPtr<MessageProxy> mToProcessor;
    Velmara::Vst3Host::PluginPair mPair;
    // The pair's objects, while it holds them.
    Steinberg::Vst::IComponent* mComponent = nullptr;
    Steinberg::Vst::IAudioProcessor* mProcessor = nullptr;
    Steinberg::Vst::IEditController* mController = nullptr;
    Steinberg::tresult mComponentInitializeResult = Steinberg::kResultFalse;
    bool mActive = false;
    bool mProcessing = false;
};

// Peak magnitude of count samples.
float Peak(const float* samples, Steinberg::int32 count);
}  // namespace tavrin::test::host
